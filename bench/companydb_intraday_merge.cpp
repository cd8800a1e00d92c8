// An intraday prices file of 9,000 prices applied to an open list of 9,000 companies with
// 20 user-defined fields: reading intraday.kwd and alertd.kwd, the merge, the user fields'
// recomputation and the rewrite of alertd.kwd (what each prices cycle does per list).
// Usage: bench_companydb_intraday_merge [runs]
#include "companydb/core/CompanyTable.h"
#include "companydb/core/IntradayPrices.h"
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

// Builds the open list, the prices and the alert records from one fixed seed, writes the files to
// a temporary folder, then times the same cycle several times over. Each pass reads both files
// afresh, merges them into the one table kept in memory, recalculates the user fields from the
// folder's definitions and writes the alert records back for the next pass to read. The
// definitions must be on disk before the first pass. A failed step, or a merge that doesn't change
// every company, ends the program with code 1 before any timing is printed.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that isn't a number, so "0" or "abc" means one run; the mean below
    // therefore never divides by zero.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);

    CompanyTable table;
    IntradayFile prices;
    prices.stamp = 1700000000;
    std::vector<DailyAlertRecord> alerts;
    for (int i = 0; i < kCompanyCapacity; ++i) {
        CompanyRecord r;
        // Clears the padding and every field not set below, so no stray stack bytes get into the
        // table.
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.name, sizeof r.name, "Company %05d", i);
        r.id = 1000 + i;
        r.lastPrice = 5 + 95 * u(rng);
        // The high is one to two times the last price and the low half to one times it, so low <=
        // last <= high holds: a last price of 40 with both draws at 0.5 gives 60 and 30.
        r.highPrice52Week = r.lastPrice * (1 + u(rng));
        r.lowPrice52Week = r.lastPrice * (1 - 0.5f * u(rng));
        r.currentEps = 0.1f + 5 * u(rng);
        r.commonEquity = r.commonEquityLatestQtr = 100 + 1000 * u(rng);
        r.commonSharesOutstanding = r.commonSharesOutstgLatestQtr = 10 + 100 * u(rng);
        r.salesTrail12Mo = 100 + 5000 * u(rng);
        r.intradayHighRef = r.lastPrice * 1.02f;
        r.intradayLowRef = r.lastPrice * 0.98f;
        r.passing = r.included = 1;
        testutil::Append(table, r);
        IntradayRecord w{};
        w.companyId = r.id;
        // Moves the price by at most about 5 % either way: 100 with a draw of 0.75 becomes 102.5,
        // and the change 2.5.
        w.lastPrice = r.lastPrice * (0.95f + 0.1f * u(rng));
        w.change = w.lastPrice - r.lastPrice;
        w.volume = int32_t(100000 * u(rng));
        w.openPrice = r.lastPrice * (0.96f + 0.08f * u(rng));
        w.lastTradeTime = prices.stamp - 60;
        prices.records.push_back(w);
        // One alert record per company under the same id, with its second member left empty.
        alerts.push_back(DailyAlertRecord{r.id, {}});
    }
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(QDir(dir.path()).filePath(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    };
    write("intraday.kwd", testutil::IntradayBytes(prices));
    if (!WriteDailyAlerts(QDir(dir.path()).filePath("alertd.kwd"), alerts)) {
        std::fprintf(stderr, "cannot write alertd.kwd\n");
        return 1;
    }
    UserFieldDefinitions defs = userfieldfile::Defaults();
    // Entry n becomes the formula of field n + 1, so the list needs at least kUserFieldCount
    // entries.
    const char* const formulas[] = {
        "Stock Price / High Price 52 Week * 100", "(Stock Price - Low Price 52 Week) / (High Price 52 Week - Low Price 52 Week)",
        "Stock Price * 2", "Stock Price / 3", "Stock Price + 1", "High Price 52 Week - Stock Price", "Stock Price - Low Price 52 Week",
        "ABS(Stock Price - 50)", "MAX(Stock Price, High Price 52 Week)", "MIN(Stock Price, Low Price 52 Week)",
        "Stock Price * Stock Price", "Stock Price / 7 + 1", "POW(Stock Price, 2)", "SQRT(Stock Price)", "LOG(Stock Price)",
        "Stock Price > High Price 52 Week", "Stock Price < Low Price 52 Week", "RND(Stock Price * 10) / 10",
        "AVG(Stock Price, High Price 52 Week, Low Price 52 Week)", "(High Price 52 Week + Low Price 52 Week) / 2"};
    for (int n = 0; n < kUserFieldCount; ++n) {
        defs[std::size_t(n)].SetName(QStringLiteral("Field %1").arg(n + 1));
        defs[std::size_t(n)].SetFormula(QString::fromLatin1(formulas[n]));
    }
    if (!userfieldfile::Write(userfieldfile::WorkingCopyPath(dir.path()), defs)) {
        std::fprintf(stderr, "cannot write definitions\n");
        return 1;
    }

    IntradayMergeOptions options;
    options.raise52Week = true;
    options.wholeRatioPriceToBook = true;
    // The best times start far above any real run, so the first run always replaces them.
    double bestMerge = 1e9, bestAll = 1e9, totalAll = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        // New containers for each run, so none starts with the last one's records; the table is
        // not reset and carries its merged prices on.
        std::vector<DailyAlertRecord> a;
        IntradayFile p;
        if (!ReadDailyAlerts(QDir(dir.path()).filePath("alertd.kwd"), a)
            || ReadIntradayFile(QDir(dir.path()).filePath("intraday.kwd"), p) != IntradayReadStatus::Ok)
            return 1;
        const int changed = MergeIntradayPrices(table, p, a, options);
        // Reads the timer without stopping it, so the full time taken below includes the merge.
        const double merged = t.nsecsElapsed() / 1e6;
        const Result r = RecalculateUserFields(table, dir.path(), 2003);
        // The alert file is written inside this test, after the recalculation has succeeded, and
        // so falls within the timed part.
        if (!r || !WriteDailyAlerts(QDir(dir.path()).filePath("alertd.kwd"), a) || changed != kCompanyCapacity) {
            std::fprintf(stderr, "run failed: %s\n", qPrintable(r.message));
            return 1;
        }
        const double all = t.nsecsElapsed() / 1e6;
        bestMerge = std::min(bestMerge, merged);
        bestAll = std::min(bestAll, all);
        totalAll += all;
    }
    // Counts the slots that differ from -9999, as a check that the formulas gave results; each
    // comparison adds 0 or 1.
    int filled = 0;
    for (int i = 0; i < table.RecordCount(); ++i)
        for (float v : table.Record(i).userValues)
            filled += v != -9999.0f;
    std::printf("%d of %d user field slots hold values\n", filled, table.RecordCount() * kUserFieldCount);
    std::printf("Intraday prices (%d prices into %d companies): read + merge best %.1f ms; "
                "with 20 user fields and alertd.kwd written best %.1f ms, mean %.1f ms over %d runs\n",
                int(prices.records.size()), table.RecordCount(), bestMerge, bestAll, totalAll / runs, runs);
    return 0;
}
