#pragma once
// The daily-price download of the chart: "/daily/F<id>.kwd" from the publisher's server
// (or the test server), through the account procedure (the account after a 401, the
// proxy's account after a 407). On the user-interface thread the request runs on a
// worker while windows keep painting; every request has a time limit.
#include "chart/core/DailyPriceDownloader.h"
#include "online/core/AccountRequest.h"
#include "online/core/ServerAddressing.h"

#include <functional>

namespace online {

struct DailyPriceContext {
    ServerConfig servers;
    ServerChoice choice;
    AccountCredentials account;
    int connectTimeoutMs = 15000;
    int requestTimeoutMs = 60000;
    online::ProxyQuestion askProxyCredentials;
};

// The URL of a company's daily file.
QString DailyPriceUrl(const ServerConfig& servers, const ServerChoice& choice, int32_t companyId);

// One download, synchronous (for a worker thread or a test).
DailyPriceDownloader::Download DownloadDailyPrices(const DailyPriceContext& context, int32_t companyId,
                                                   const std::atomic<bool>* cancel = nullptr);

// The downloader the chart windows use: the context is taken from the application's
// settings and the online flags at each request.
class OnlineDailyPriceDownloader : public DailyPriceDownloader {
public:
    // Replaces how the context is made (tests).
    std::function<DailyPriceContext()> contextSource;

    Download Fetch(int32_t companyId, Purpose purpose) override;
    static DailyPriceContext CurrentContext();
};

} // namespace online
