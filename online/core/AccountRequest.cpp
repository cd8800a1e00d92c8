/*
 * Prepares and sends HTTP requests that carry an account's name and password. SendAccountRequest
 * repeats a request while the answer is a proxy or server demand for credentials that it can still
 * meet, and counts what it sent. Other answers, and failures to get one, go back to the caller in
 * the result.
 */
#include "online/core/AccountRequest.h"

#include "online/core/ServerAddressing.h"

namespace online {

namespace {
bool Cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}
} // namespace

http::Request AccountDownloadRequest(const QString& url, const AccountCredentials& account,
                                     const QString& caFile, bool clientHeader)
{
    http::Request request;
    request.url = url;
    ServerConfig config;
    config.caFile = caFile;
    ApplyConventions(request, config, clientHeader);
    // Credentials are attached when both parts are present; with either one empty the request goes
    // out without them.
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
    // Unless credentialsAtOnce is set, the first request goes out without the account, which
    // follows when a 401 asks for it.
    request.sendCredentials = options.credentialsAtOnce && !account.userId.isEmpty() && !account.password.isEmpty();
    if (request.sendCredentials) {
        request.userName = account.userId;
        request.password = account.password;
    }
    for (;;) {
        result.response = http::Client::Perform(request);
        ++result.requestsSent;
        // No answer was had, so there is no status to look at and no retry.
        if (!result.response.ok())
            return result;
        const int status = result.response.status;
        if (status == 407) {
            QString user, password;
            // The order matters: a cancelled request must not open a question. The flag is read
            // again afterwards because it may be set while the question is open.
            const bool answered = !Cancelled(cancel) && options.askProxyCredentials &&
                                  options.askProxyCredentials(user, password, cancel);
            if (Cancelled(cancel)) {
                // The request was cancelled: nobody is asked, and no answer counts.
                result.response.error = http::Error::Cancelled;
                result.response.errorText = QStringLiteral("The request was cancelled.");
                return result;
            }
            // This covers both a declined question and the lack of a function to ask with.
            if (!answered) {
                result.proxyCancelled = true;
                return result;
            }
            // The proxy answer stays in the request, so a later resend for a 401 carries it too.
            request.proxyUserName = user;
            request.proxyPassword = password;
            continue;
        }
        if (status == 401) {
            const bool haveAccount = !account.userId.isEmpty() && !account.password.isEmpty();
            // With maxCredentialResends at 1, the first 401 sends the account and a second 401 is
            // returned to the caller. credentialsEvenIfEmpty lets an incomplete account be sent as
            // well.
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
