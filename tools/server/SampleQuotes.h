#pragma once
// The quote server's answers for the sample market: every company, industry composite
// and market index answers with its own name and a quote that agrees with itself and
// with the sample data (the last price is the one the intraday prices file carries in
// the same five minutes, bid and ask bracket it, the change is from the day before).
// A price file lets the user set a symbol's last price by hand to watch it move.
#include "tools/server/PublisherServer.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>

class SampleMarket;
struct SampleCompany;

namespace pryxserver {

class SampleQuotes {
public:
    explicit SampleQuotes(const SampleMarket& market);

    // The quote of a symbol (any case) at `now`; `last` replaces the last price when given.
    // Nothing for a symbol the market does not hold. The status bar's "$DJI" and "$COMP"
    // answer for the sample's Dow Jones and NASDAQ indexes.
    std::optional<QuoteFields> Quote(const QString& symbol, const QDateTime& now, std::optional<double> last = {}) const;

    // The sample security a quote symbol names, or null.
    const SampleCompany* Find(const QString& symbol) const;

private:
    const SampleMarket& m_market;
    QHash<QString, const SampleCompany*> m_byTicker;
};

// Last prices set by hand: "SYMBOL PRICE" a line, '#' starts a comment; at most 1 MiB is
// read. Empty when the file is missing.
QHash<QString, double> ReadQuotePrices(const QString& path);

} // namespace pryxserver
