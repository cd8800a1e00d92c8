// Twenty user-defined formulas over 9000 companies: the recomputation that runs when a
// company list opens, after Load Dataset and after every intraday price download.
// Usage: bench_userfields_recalc [runs]
#include "companydb/core/CompanyTable.h"
#include "companydb/core/DataTable.h"
#include "companydb/core/HistoryRecords.h"
#include "userfields/core/UserDefinedFields.h"
#include "tests/common/CompanyFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

// Each row holds a name and a formula. "Relative Value" refers to two other rows by name, so
// renaming "Price to 52w High" or "Earnings Yield" means changing that formula too.
const char* const kFormulas[kUserFieldCount][2] = {
    {"Price to 52w High", "Stock Price / High Price 52 Week * 100"},
    {"Earnings Yield", "EPS Trail 12 Mo / Stock Price * 100"},
    {"Low Beta Value", "(Beta < 1) AND (P to E Trailing 12 Mo < 15)"},
    {"Cheap or Safe", "(P to E Trailing 12 Mo < 10) OR (Safety Rank <= 2)"},
    {"Revenue Growth", "(Revenues 2004 - Revenues 2003) / Revenues 2003 * 100"},
    {"EPS Growth", "(EPS 2004 - EPS 2003) / ABS(EPS 2003) * 100"},
    {"Avg EPS 3 Years", "AVG(EPS 2002, EPS 2003, EPS 2004)"},
    {"Best Quarter Sales", "MAX(Sales Qtr Ending Mar 31 2004, Sales Qtr Ending Jun 30 2004, Sales Qtr Ending Sep 30 2004, Sales Qtr Ending Dec 31 2004)"},
    {"Dividend Cover", "EPS  Full Year 2004 / Dividends Paid Full Year 2003"},
    {"Log Market Cap", "LOG(Market Cap $  Mil)"},
    {"Rounded Yield", "RND(Div'd Yield * 10) / 10"},
    {"Graham Number", "SQRT(22.5 * EPS Trail 12 Mo * Book Value per share)"},
    {"Range Position", "(Stock Price - Low Price 52 Week) / (High Price 52 Week - Low Price 52 Week)"},
    {"Compound Growth", "POW(1 + EPS Growth 5 Year / 100, 5)"},
    {"Score", "SUM(Tevrant Rank, Safety Rank, Technical Rank) / 3"},
    {"PEG", "P to E Trailing 12 Mo / EPS Growth 5 Year"},
    {"Min Rank", "MIN(Tevrant Rank, Safety Rank, Technical Rank)"},
    {"Quality", "Return on Total Capital 2004 > 10 AND Long Term Debt 2004 < Total Shareholder Equity 2004"},
    {"Relative Value", "Price to 52w High * Earnings Yield / 100"},
    {"Exp Beta", "EXP(Beta) - 1"},
};

// Writes one float at a byte offset. memcpy avoids alignment and aliasing trouble; nothing checks
// the bounds, so offset + 4 must stay within the record.
void Put(void* record, int offset, float v) { std::memcpy(static_cast<char*>(record) + offset, &v, 4); }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);

    CompanyTable table;
    std::vector<int32_t> ids;
    QByteArray income, quarter;
    for (int i = 0; i < kCompanyCapacity; ++i) {
        CompanyRecord r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.name, sizeof r.name, "Company %05d", i);
        r.id = 1000 + i;
        r.lastPrice = 5 + 95 * u(rng);
        r.highPrice52Week = r.lastPrice * (1 + u(rng));
        r.lowPrice52Week = r.lastPrice * (1 - 0.5f * u(rng));
        r.beta = 0.3f + 1.5f * u(rng);
        r.peTrailing = i % 37 == 0 ? -9999.0f : 5 + 30 * u(rng);
        r.epsTrail12Mo = 0.1f + 5 * u(rng);
        r.bookValuePerShare = 1 + 30 * u(rng);
        r.marketCap = 50 + 50000 * u(rng);
        r.divdYield = 4 * u(rng);
        r.epsGrowth5Year = 1 + 20 * u(rng);
        // The three ranks count like digits in base 5, so each run of 125 companies covers every
        // combination once. Company 7 gets ranks 3, 2 and 1.
        r.tevrantRank = int16_t(1 + i % 5);
        r.safetyRank = int16_t(1 + (i / 5) % 5);
        r.technicalRank = int16_t(1 + (i / 25) % 5);
        // -9999 marks an empty slot; the count at the end depends on the slots starting out that
        // way.
        for (float& v : r.userValues)
            v = -9999.0f;
        testutil::Append(table, r);
        // Must come after Append: the company stays in the table but gets neither an id nor
        // records in the history files. This affects one company in twenty, beginning with the
        // first.
        if (i % 20 == 0)
            continue; // a few companies without history
        // ids grows in step with both buffers, one income and one quarter record per id, so
        // position k in the list belongs to record k in each data file.
        ids.push_back(r.id);
        IncomeRecord a;
        std::memset(&a, 0, sizeof a);
        a.head[4] = i % 3 ? '0' : '1';
        // Fourteen 4-byte floats fill a 56-byte step exactly, so the blocks touch. The last one
        // starts at 2052 and ends just before 2108, 37 blocks in all. Values start at 1, so no
        // figure is zero.
        for (int block = 36; block < 2108; block += 56)
            for (int slot = 0; slot < 14; ++slot)
                Put(&a, block + 4 * slot, 1 + 1000 * u(rng));
        income.append(reinterpret_cast<const char*>(&a), sizeof a);
        QuarterRecord q;
        std::memset(&q, 0, sizeof q);
        // Each base receives 25 floats, 100 bytes, so bytes 200 to 299 are filled, then 496 to 595
        // and 792 to 891; the rest of the record remains zero.
        for (int base : {200, 496, 792})
            for (int k = 0; k < 25; ++k)
                Put(&q, base + 4 * k, 1 + 100 * u(rng));
        quarter.append(reinterpret_cast<const char*>(&q), sizeof q);
    }
    // The file is closed and its buffer flushed when f leaves scope, before a later step reads it.
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(QDir(dir.path()).filePath(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    };
    write("income.kwx", IdIndexBytes(0, ids));
    write("income.kwd", income);
    write("quarter.kwx", IdIndexBytes(0, ids));
    write("quarter.kwd", quarter);
    UserFieldDefinitions defs = userfieldfile::Defaults();
    for (int n = 0; n < kUserFieldCount; ++n) {
        defs[std::size_t(n)].SetName(QString::fromLatin1(kFormulas[n][0]));
        defs[std::size_t(n)].SetFormula(QString::fromLatin1(kFormulas[n][1]));
    }
    // RecalculateUserFields is given only the folder, not defs, so the definitions have to be on
    // disk before the timing starts.
    if (!userfieldfile::Write(userfieldfile::WorkingCopyPath(dir.path()), defs)) {
        std::fprintf(stderr, "cannot write definitions\n");
        return 1;
    }

    const int baseYear = 2003;
    double best = 1e9, total = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        const Result r = RecalculateUserFields(table, dir.path(), baseYear);
        const double ms = t.nsecsElapsed() / 1e6;
        if (!r) {
            std::fprintf(stderr, "%s\n", qPrintable(r.message));
            return 1;
        }
        best = std::min(best, ms);
        total += ms;
    }
    std::printf("LoadAndRecalculate (udv30.kwu + income/quarter tables + 20 formulas x %d companies): "
                "best %.1f ms, mean %.1f ms over %d runs\n",
                table.RecordCount(), best, total / runs, runs);

    // The computation alone, with definitions and history tables already in memory.
    UserDefinedFields fields(table, dir.path(), baseYear);
    // Hands over the definitions in memory, so this part does not depend on reading them back.
    fields.Definitions() = defs;
    fields.RecalculateAll(); // loads the history tables
    // Both figures are reset after the untimed call, which keeps the file loading out of them.
    best = 1e9;
    total = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        fields.RecalculateAll();
        const double ms = t.nsecsElapsed() / 1e6;
        best = std::min(best, ms);
        total += ms;
    }
    int filled = 0;
    // Exact float comparison works here because the marker was stored from the same literal; each
    // true adds 1.
    for (int i = 0; i < table.RecordCount(); ++i)
        for (float v : table.Record(i).userValues)
            filled += v != -9999.0f;
    std::printf("RecalculateAll (tables loaded): best %.1f ms, mean %.1f ms; %d of %d slots hold values\n", best,
                total / runs, filled, table.RecordCount() * kUserFieldCount);
    return 0;
}
