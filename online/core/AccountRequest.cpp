#include "online/core/AccountRequest.h"

#include "online/core/ServerAddressing.h"

namespace online {

http::Request AccountDownloadRequest(const QString& url, const AccountCredentials& account,
                                     const QString& caFile, bool clientHeader)
{
    http::Request request;
    request.url = url;
    ServerConfig config;
    config.caFile = caFile;
    ApplyConventions(request, config, clientHeader);
    if (!account.userId.isEmpty() && !account.password.isEmpty()) {
        request.sendCredentials = true;
        request.userName = account.userId;
        request.password = account.password;
    }
    return request;
}

AccountRequestResult SendAccountRequest(http::Request request, const AccountCredentials& account,
                                        const AccountRequestOptions& options, const std::atomic<bool>* cancel)
{
    AccountRequestResult result;
    request.cancel = cancel;
    request.sendCredentials = false;
    for (;;) {
        result.response = http::Client::Perform(request);
        ++result.requestsSent;
        if (!result.response.ok())
            return result;
        const int status = result.response.status;
        if (status == 407) {
            QString user, password;
            if (!options.askProxyCredentials || !options.askProxyCredentials(user, password)) {
                result.proxyCancelled = true;
                return result;
            }
            request.proxyUserName = user;
            request.proxyPassword = password;
            continue;
        }
        if (status == 401) {
            const bool haveAccount = !account.userId.isEmpty() && !account.password.isEmpty();
            if ((haveAccount || options.credentialsEvenIfEmpty) && result.credentialResends < options.maxCredentialResends) {
                request.sendCredentials = true;
                request.userName = account.userId;
                request.password = account.password;
                ++result.credentialResends;
                continue;
            }
        }
        return result;
    }
}

} // namespace online
