/*
 * Reads the price file and the alert dates from raw bytes and folds the prices into company
 * records. MergeIntradayPrices walks the company table, finds each company's price record by
 * binary search and its alert record through DailyAlertIndex, and hands both to
 * ApplyIntradayRecord. That step stores the prices first and then derives ratios and alert dates
 * from them. The alert dates change in the caller's vector and reach the disk only through
 * WriteDailyAlerts.
 */
#include "companydb/core/IntradayPrices.h"

#include "platform/core/Missing.h"
#include "platform/core/SafeSave.h"

#include <QFile>
#include <algorithm>
#include <cstring>

IntradayFile ParseIntradayBytes(const QByteArray& bytes)
{
    IntradayFile file;
    if (bytes.size() < 4)
        return file;
    std::memcpy(&file.stamp, bytes.constData(), 4);
    // Whole records only: 64 bytes give (64 - 4) / 28 = 2 records and the last 4 bytes are
    // dropped.
    const size_t count = size_t(bytes.size() - 4) / sizeof(IntradayRecord);
    file.records.resize(count);
    if (count)
        std::memcpy(file.records.data(), bytes.constData() + 4, count * sizeof(IntradayRecord));
    auto byId = [](const IntradayRecord& a, const IntradayRecord& b) { return a.companyId < b.companyId; };
    // FindIntradayRecord needs id order for its binary search. The stable sort keeps records with
    // the same id in file order, so the first of them in the file is the one found.
    if (!std::is_sorted(file.records.begin(), file.records.end(), byId))
        std::stable_sort(file.records.begin(), file.records.end(), byId);
    return file;
}

IntradayReadStatus ReadIntradayFile(const QString& path, IntradayFile& file)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return IntradayReadStatus::Missing;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return IntradayReadStatus::Missing;
    // Tested before parsing so that `file` keeps its earlier contents on every status but Ok.
    if (bytes.size() < 4)
        return IntradayReadStatus::Empty;
    file = ParseIntradayBytes(bytes);
    return IntradayReadStatus::Ok;
}

bool ReadDailyAlerts(const QString& path, std::vector<DailyAlertRecord>& records)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return false;
    const size_t count = size_t(bytes.size()) / sizeof(DailyAlertRecord);
    records.resize(count);
    if (count)
        std::memcpy(records.data(), bytes.constData(), count * sizeof(DailyAlertRecord));
    return true;
}

Result WriteDailyAlerts(const QString& path, const std::vector<DailyAlertRecord>& records)
{
    // The image has no head, and records go out in vector order, which is the order the halving
    // search relies on after the next read.
    QByteArray bytes(qsizetype(records.size() * sizeof(DailyAlertRecord)), '\0');
    if (!records.empty())
        std::memcpy(bytes.data(), records.data(), records.size() * sizeof(DailyAlertRecord));
    return safesave::WriteFile(path, bytes);
}

const IntradayRecord* FindIntradayRecord(const IntradayFile& file, int32_t companyId)
{
    auto it = std::lower_bound(file.records.begin(), file.records.end(), companyId,
                               [](const IntradayRecord& r, int32_t id) { return r.companyId < id; });
    return it != file.records.end() && it->companyId == companyId ? &*it : nullptr;
}

// The range is lo to hi with hi excluded. With 8 sorted records and the id at index 3, the probes
// are 4, 1, 2, 3. An id below the first record drives m to -1 and ends the loop; one above the
// last leaves m standing on the last index until the probes run out. Either way the scan then
// reads every record before -1 is returned.
int FindRecordById(int id, int count, const void* const* records)
{
    if (count <= 0)
        return -1;
    auto idAt = [records](int i) {
        int32_t v = 0;
        std::memcpy(&v, records[i], sizeof v);
        return v;
    };
    int lo = 0, hi = count, m = count / 2;
    for (int probe = 0; probe < 27 && m >= 0 && m < count; ++probe) {
        const int32_t v = idAt(m);
        if (id == v)
            return m;
        if (id < v) {
            hi = m;
            m = m - 1 - (m - lo) / 2;
        } else {
            lo = m;
            m = m + (hi - m) / 2;
        }
    }
    for (int i = 0; i < count; ++i)
        if (idAt(i) == id)
            return i;
    return -1;
}

// The table holds addresses inside the caller's vector, so that vector must not grow, shrink or be
// reordered while the index is in use.
DailyAlertIndex::DailyAlertIndex(std::vector<DailyAlertRecord>& records)
    : m_records(records)
{
    m_table.reserve(records.size());
    for (const DailyAlertRecord& r : records)
        m_table.push_back(&r);
}

DailyAlertRecord* DailyAlertIndex::Find(int32_t companyId)
{
    const int i = FindRecordById(companyId, int(m_table.size()), m_table.data());
    // Table entry i points to record i, so the index found serves for the vector as well.
    return i >= 0 ? &m_records[size_t(i)] : nullptr;
}

void ApplyIntradayRecord(CompanyRecord& r, const IntradayRecord& w, DailyAlertRecord* alert, const IntradayMergeOptions& options)
{
    r.newsFlag = w.newsFlag;
    r.lastPrice = w.lastPrice;
    r.lastChange = w.change;
    r.lastVolume = w.volume;
    r.lastTradeTime = w.lastTradeTime;
    // The ratios are float arithmetic, as the records hold them.
    const float price = r.lastPrice;
    // When a guard fails, this ratio and the three after it keep the value they had before the
    // merge. The tests for positive divisors also prevent division by zero.
    if (!IsMissing(price) && !IsMissing(r.currentEps) && r.currentEps > 0.0f)
        r.currentPE = price / r.currentEps;
    if (!IsMissing(price) && !IsMissing(r.commonEquityLatestQtr) && !IsMissing(r.commonSharesOutstgLatestQtr)
        && r.commonEquityLatestQtr > 0.0f && r.commonSharesOutstgLatestQtr > 0.0f) {
        const float v = price / (r.commonEquityLatestQtr / r.commonSharesOutstgLatestQtr);
        r.priceToBookValueQtr = (v >= 0.0f) ? v : MISSING_VALUE;  // NaN fails the test too
    }
    if (!IsMissing(price) && !IsMissing(r.commonEquity) && !IsMissing(r.commonSharesOutstanding)
        && r.commonEquity > 0.0f && r.commonSharesOutstanding > 0.0f) {
        const float ratio = price / (r.commonEquity / r.commonSharesOutstanding);
        // With a price of 10, equity of 400 and 100 shares the ratio is 2.5, stored as 250, or as
        // 200 when wholeRatioPriceToBook is set.
        float hundredths = options.wholeRatioPriceToBook ? std::trunc(ratio) * 100.0f : ratio * 100.0f;
        // Written as a negated test so that NaN also ends as missing. Values from 32767 up are
        // capped, because converting a float beyond the int16 range is undefined.
        if (!(hundredths >= 0.0f))
            r.priceToBookValue = MISSING_INT16;
        else
            r.priceToBookValue = hundredths >= 32767.0f ? int16_t(32767) : int16_t(hundredths);
    }
    if (!IsMissing(price) && !IsMissing(r.salesTrail12Mo) && !IsMissing(r.commonSharesOutstanding)
        && r.salesTrail12Mo > 0.0f && r.commonSharesOutstanding > 0.0f) {
        const float v = price / (r.salesTrail12Mo / r.commonSharesOutstanding);
        r.priceToSalesRatio = (v >= 0.0f) ? v : MISSING_VALUE;
    }
    if (!IsMissing(price) && price != 0.0f && !IsMissing(r.lastChange)) {
        // The divisor is the price before the change: price 52 and change 2 give 2 / 50 = 4
        // percent. A change equal to the price divides by zero, and the result is stored as
        // missing. Unlike the ratios above, an old percentage is never kept.
        const float v = r.lastChange / (price - r.lastChange) * 100.0f;
        r.lastChangePercent = std::isfinite(v) ? v : MISSING_VALUE;
    } else {
        r.lastChangePercent = MISSING_VALUE;
    }
    // A level or price of zero or below counts as absent and raises no alert. The 52-week levels
    // are changed only inside this block, so raise52Week has no effect when `alert` is null.
    if (alert) {
        if (r.intradayHighRef > 0.0f && w.openPrice > 0.0f && w.openPrice > r.intradayHighRef)
            alert->dates[alertslot::kGappedUp] = r.lastTradeTime;
        if (r.intradayLowRef > 0.0f && w.openPrice > 0.0f && w.openPrice < r.intradayLowRef)
            alert->dates[alertslot::kGappedDown] = r.lastTradeTime;
        if (r.highPrice52Week > 0.0f && w.lastPrice > 0.0f && w.lastPrice > r.highPrice52Week) {
            alert->dates[alertslot::kNew52WeekHigh] = r.lastTradeTime;
            // With the level raised, a later merge stamps the date again only for a still higher
            // price. Left alone, each merge with a price above the old high stamps it again.
            if (options.raise52Week)
                r.highPrice52Week = w.lastPrice;
        }
        if (r.lowPrice52Week > 0.0f && w.lastPrice > 0.0f && w.lastPrice < r.lowPrice52Week) {
            alert->dates[alertslot::kNew52WeekLow] = r.lastTradeTime;
            if (options.raise52Week)
                r.lowPrice52Week = w.lastPrice;
        }
    }
}

// Counts the companies that have a price record, even if the values applied equal the old ones. A
// company without an alert record still gets its prices, because Find then passes null.
int MergeIntradayPrices(CompanyTable& table, const IntradayFile& file, std::vector<DailyAlertRecord>& alerts,
                        const IntradayMergeOptions& options)
{
    DailyAlertIndex index(alerts);
    int changed = 0;
    for (auto& record : table.Records()) {
        const IntradayRecord* prices = FindIntradayRecord(file, record->id);
        if (!prices)
            continue;
        ApplyIntradayRecord(*record, *prices, index.Find(record->id), options);
        ++changed;
    }
    return changed;
}
