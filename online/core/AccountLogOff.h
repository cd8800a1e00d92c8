#pragma once
// Tells the account server that the session ends ("/LogOffServlet"). Clears
// g_bLoggedOn whenever the request went out (not when it was cancelled before it
// reached the server); g_bOnline is the caller's business.
#include "online/core/AccountRequest.h"
#include "online/core/ServerAddressing.h"

namespace online {

struct LogOffContext {
    ServerConfig servers;
    ServerChoice choice;
    AccountCredentials account;
    int connectTimeoutMs = 5000;
    int requestTimeoutMs = 10000;
    ProxyQuestion askProxyCredentials;
};

// 1 when the server answered (whatever it said), 0 when no answer could be had.
// Synchronous; bounded by the timeouts above.
int LogOffAccount(const LogOffContext& context, const std::atomic<bool>* cancel = nullptr);

} // namespace online
