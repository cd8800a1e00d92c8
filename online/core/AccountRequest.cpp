#include "online/core/AccountRequest.h"

namespace online {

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
