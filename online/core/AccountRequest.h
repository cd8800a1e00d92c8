#pragma once
// The exchange every request to the account server goes through: sent first without
// credentials (a quote request carries a complete account from its first send); a 401
// answer is re-sent with the account (at most five re-sends, and only
// when user id and password are both given unless the caller insists); a 407 answer asks
// for the proxy's credentials and re-sends until the user gives up. A cancel ends it as
// Error::Cancelled, also while the proxy question is open (which it withdraws).
// Synchronous: run it on a worker thread (http::AsyncRequest).
#include "platform/core/HttpClient.h"

#include <QString>
#include <atomic>
#include <functional>

namespace online {

struct AccountCredentials {
    QString userId;
    QString password;
};

// Asks for the proxy's user name and password after a 407; false: the user cancelled.
// Called on the worker thread with the request's cancel flag: a cancel must end the
// question at once (http::AskOnUiThread does that for a dialog on the ui thread).
using ProxyQuestion = std::function<bool(QString& user, QString& password, const std::atomic<bool>* cancel)>;

struct AccountRequestOptions {
    static constexpr int kMaxCredentialResends = 5;
    int maxCredentialResends = kMaxCredentialResends;
    // Send the credentials after a 401 even when they are empty (the log-off does).
    bool credentialsEvenIfEmpty = false;
    // A complete account goes with the first send: the quote requests carry the account
    // as part of their address, so one request is answered without a refusal first. The
    // other requests (log-on, daily prices, archives) are sent without it until a 401.
    bool credentialsAtOnce = false;
    // Asked after each 407, never once the request is cancelled.
    ProxyQuestion askProxyCredentials;
};

struct AccountRequestResult {
    http::Response response;   // the last answer
    int requestsSent = 0;
    int credentialResends = 0;
    bool proxyCancelled = false;
};

// A download from the publisher's servers that authenticates with the account (archives,
// data files, publication files, quotes). The account travels in the Authorization header
// only, never in the URL, and only over https or to this computer (the client refuses
// anything else); without a complete account none is sent.
http::Request AccountDownloadRequest(const QString& url, const AccountCredentials& account,
                                     const QString& caFile, bool clientHeader);

AccountRequestResult SendAccountRequest(http::Request request, const AccountCredentials& account,
                                        const AccountRequestOptions& options, const std::atomic<bool>* cancel);

} // namespace online
