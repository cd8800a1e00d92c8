#pragma once
// The chart's way to fetch a security's daily prices from the publisher's daily-price
// server ("/daily/F<id>.kwd"). The online services provide the real downloader; until
// one is installed the chart works from its price cache only.
#include "chart/core/PriceBarRecord.h"

#include <QString>
#include <cstdint>
#include <vector>

class DailyPriceDownloader {
public:
    enum class Outcome {
        Loaded,          // the server answered; `records` holds what it sent (maybe nothing)
        NotConnected,    // the connection or the URL could not be opened, or the account was refused
        TransferFailed,  // the request failed while it was sent or read; `message` says why
    };

    struct Download {
        Outcome outcome = Outcome::NotConnected;
        QString url;      // the URL asked for, for messages
        QString message;  // the system's error text of a failure
        std::vector<PriceBarRecord> records;
    };

    // Which request: the charted security (with the proxy and log-on retries of the
    // price load) or a second security (one plain authenticated request).
    enum class Purpose { ChartedSecurity, SecondSecurity };

    virtual ~DailyPriceDownloader() = default;
    virtual Download Fetch(int32_t companyId, Purpose purpose) = 0;
};
