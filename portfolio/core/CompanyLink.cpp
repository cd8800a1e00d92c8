/*
 * Builds a ticker look-up from the company list once per call, then walks the holdings and copies
 * the matching company's figures into each record in place. Both sides go through the same key
 * function, so a ticker matches whatever its padding or case. The company list itself is only
 * read.
 */
#include "portfolio/core/CompanyLink.h"

#include "companydb/core/CompanyList.h"

#include <QHash>
#include <cstring>

namespace portfolio {

namespace {

QString TickerKey(const char* text, size_t size)
{
    // The length is bounded by the array, since a ticker that fills its field may have no
    // terminating zero.
    return QString::fromLatin1(text, qsizetype(strnlen(text, size))).trimmed().toUpper();
}

} // namespace

int LinkPositionsToCompanies(std::vector<PositionRecord>& positions, const CompanyList& companies)
{
    if (positions.empty())
        return 0;
    // One look-up table per call, so that the main frame's list keeps its order.
    QHash<QString, int> byTicker;
    byTicker.reserve(companies.Count());
    for (int i = companies.Count() - 1; i >= 0; --i) {
        const CompanyListEntry& e = companies.Entry(i);
        const QString key = TickerKey(e.ticker, sizeof e.ticker);
        if (!key.isEmpty())
            byTicker.insert(key, i);  // walked backwards: the first entry of a ticker wins
    }
    int linked = 0;
    for (PositionRecord& p : positions) {
        const auto it = byTicker.constFind(TickerKey(p.ticker, sizeof p.ticker));
        // The record is left untouched here, and the holding is not counted as linked.
        if (it == byTicker.constEnd())
            continue;
        const CompanyListEntry& e = companies.Entry(*it);
        p.newsFlag = e.newsFlag;
        p.rankChangeCode = e.RankChangeCode();
        p.tevrantRank = e.tevrantRank;
        p.kolvaneRank = e.kolvaneRank;
        p.technicalRank = e.technicalRank;
        p.safetyRank = e.safetyRank;
        p.industryRank = e.industryRank;
        p.beta = e.beta;
        ++linked;
    }
    return linked;
}

} // namespace portfolio
