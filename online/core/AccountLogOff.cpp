#include "online/core/AccountLogOff.h"

#include "online/core/OnlineFlags.h"

namespace online {

int LogOffAccount(const LogOffContext& context, const std::atomic<bool>* cancel)
{
    http::Request request;
    request.url = AccountServerUrl(context.servers, context.choice, QStringLiteral("/LogOffServlet"));
    request.connectTimeoutMs = context.connectTimeoutMs;
    request.timeoutMs = context.requestTimeoutMs;
    ApplyConventions(request, context.servers, true);

    AccountRequestOptions options;
    options.credentialsEvenIfEmpty = true;
    options.askProxyCredentials = context.askProxyCredentials;
    const AccountRequestResult result = SendAccountRequest(request, context.account, options, cancel);
    if (result.response.error == http::Error::BadUrl)
        return 0;  // nothing was sent: still logged on
    if (result.response.error == http::Error::Cancelled && !result.response.requestSent)
        return 0;  // cut off before the server got it: the session is still open there
    g_bLoggedOn = 0;
    return result.response.ok() ? 1 : 0;
}

} // namespace online
