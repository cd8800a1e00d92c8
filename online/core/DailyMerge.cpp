/*
 * Rebuilds the company table from the daily files and writes it back to disk. MergeDataFolder
 * drives the stage: it loads the static table, stops if the table refuses to be saved, reads the
 * two update files whole, and hands their bytes to MergeDaily. MergeDaily blanks the daily fields
 * of the whole table first and then fills in what the files supply, so a value from an earlier day
 * cannot pass for today's. Problems with the update files become messages and the run goes on;
 * only a refused or failed save sets the error.
 */
#include "online/core/DailyMerge.h"

#include "platform/core/Missing.h"

#include <QFile>
#include <cstring>
#include <unordered_map>

namespace dailymerge {

// Two markers for "no value" are in use: -9999 for strengths and volumes, MISSING_VALUE for money
// flows and the price change. A company without a daily record ends the merge with these, but
// still with its previous price.
void BlankDailyFields(CompanyRecord& r)
{
    r.relativeStrength1Week = -9999;
    r.relativeStrength1Month = -9999;
    r.relativeStrength3Month = -9999;
    r.moneyFlow1D = MISSING_VALUE;
    r.moneyFlow1W = MISSING_VALUE;
    r.moneyFlow1M = MISSING_VALUE;
    r.priceChange1D = MISSING_VALUE;
    r.volumeLastTradingDay = -9999;
    r.avgTradingVolumeLast2Weeks = -9999;
    r.avgTradingVolumeLastMonth = -9999;
    r.avgTradingVolumeLast3Months = -9999;
    r.avgTradingVolumeLast6Months = -9999;
    r.avgTradingVolumeLastYear = -9999;
    r.newsFlag = '0';
}

void ApplyDailyRecord(CompanyRecord& r, const DailyRecord& d)
{
    r.lastPrice = d.price;
    // The limits themselves are kept: 10000 stays, while 10000.5 or -12000 turns into
    // MISSING_VALUE.
    r.priceChange1D = (d.priceChange1D > 10000.0f || d.priceChange1D < -10000.0f) ? MISSING_VALUE : d.priceChange1D;
    r.intradayHighRef = d.intradayHighRef;
    r.intradayLowRef = d.intradayLowRef;
    r.volumeLastTradingDay = d.volume;
    r.relativeStrength1Week = d.relativeStrength[0];
    r.relativeStrength1Month = d.relativeStrength[1];
    r.relativeStrength3Month = d.relativeStrength[2];
    r.moneyFlow1D = d.moneyFlow[0];
    r.moneyFlow1W = d.moneyFlow[1];
    r.moneyFlow1M = d.moneyFlow[2];
    r.avgTradingVolumeLast2Weeks = d.averageVolume[0];
    r.avgTradingVolumeLastMonth = d.averageVolume[1];
    r.avgTradingVolumeLast3Months = d.averageVolume[2];
    r.avgTradingVolumeLast6Months = d.averageVolume[3];
    r.avgTradingVolumeLastYear = d.averageVolume[4];
    r.newsFlag = d.newsFlag;
}

int MergeDaily(CompanyTable& table, const QByteArray& dailyBytes, const QByteArray* highLowBytes)
{
    std::unordered_map<int32_t, int> byId;
    byId.reserve(15013);
    const int n = table.RecordCount();
    for (int i = 0; i < n; ++i) {
        CompanyRecord& r = table.Record(i);
        byId[r.id] = i;  // a later record of the same id wins
        BlankDailyFields(r);
    }
    int applied = 0;
    // The division drops an incomplete record at the end: 150 bytes give two records of 68, and
    // the last 14 bytes are ignored.
    const qsizetype dailyCount = dailyBytes.size() / qsizetype(sizeof(DailyRecord));
    for (qsizetype k = 0; k < dailyCount; ++k) {
        DailyRecord d;
        std::memcpy(&d, dailyBytes.constData() + k * qsizetype(sizeof(DailyRecord)), sizeof d);
        const auto it = byId.find(d.id);
        if (it == byId.end())
            continue;
        ApplyDailyRecord(table.Record(it->second), d);
        // This counts records, not companies: an id that occurs twice in the file counts twice,
        // and its later record overwrites the earlier one.
        ++applied;
    }
    if (highLowBytes) {
        const qsizetype count = highLowBytes->size() / qsizetype(sizeof(HighLowRecord));
        for (qsizetype k = 0; k < count; ++k) {
            HighLowRecord h;
            std::memcpy(&h, highLowBytes->constData() + k * qsizetype(sizeof(HighLowRecord)), sizeof h);
            const auto it = byId.find(h.id);
            if (it == byId.end())
                continue;
            CompanyRecord& r = table.Record(it->second);
            r.highPrice52Week = static_cast<float>(h.high52);
            r.lowPrice52Week = static_cast<float>(h.low52);
        }
    }
    return applied;
}

namespace {

// On a read error `bytes` may already hold part of the file, so callers must go by the return
// value and not by the content.
bool ReadWhole(const QString& path, QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    bytes = f.readAll();
    return f.error() == QFileDevice::NoError;
}

} // namespace

Outcome MergeDataFolder(const QString& dataFolder, const std::function<void()>& saving)
{
    Outcome out;
    CompanyTable table;
    const StaticLoadResult loaded = table.LoadStaticFile(dataFolder);
    if (!loaded.message.isEmpty())
        out.messages << loaded.message;
    out.companies = table.RecordCount();
    const QString staticPath = dataFolder + QLatin1Char('/') + QLatin1String(kStaticFileName);
    if (const QString refusal = table.SaveRefusal(staticPath); !refusal.isEmpty()) {
        // Never write an empty or shortened company file over the one that is there.
        out.error = refusal;
        return out;
    }
    QByteArray daily;
    QByteArray highLow;
    const bool haveDaily = ReadWhole(dataFolder + QLatin1Char('/') + QLatin1String(kDailyFileName), daily);
    bool haveHighLow = false;
    if (!haveDaily)
        out.messages << QStringLiteral("Unable To Open Update Data File");
    else {
        haveHighLow = ReadWhole(dataFolder + QLatin1Char('/') + QLatin1String(kHighLowFileName), highLow);
        if (!haveHighLow)
            out.messages << QStringLiteral("Unable To Open Update Data File");
    }
    // The merge runs even without daily data, because the blanking has to happen. An empty array
    // stands in for a failed read, so half-read bytes are never applied.
    out.dailyApplied = MergeDaily(table, haveDaily ? daily : QByteArray(), haveHighLow ? &highLow : nullptr);
    if (saving)
        saving();
    const Result saved = table.SaveStaticFile(dataFolder);
    out.saved = bool(saved);
    if (!saved)
        out.error = saved.message;
    return out;
}

} // namespace dailymerge
