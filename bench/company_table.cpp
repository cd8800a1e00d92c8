// Loads a static.kwd of 9000 companies and sorts it by a numeric and a text column.
// Prints the median time of each step over several runs; each sort beside the same
// sort comparing every pair afresh (the first form of the sort), run on the same data.
// Then sorts by every column in both directions and prints the slowest ones, works out the
// statistics of every column and searches a figure column that no record matches.
// Usage: bench_company_table [runs]
#include "companydb/core/CompanySearch.h"
#include "companydb/core/CompanySort.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/core/ListStatistics.h"
#include "bench/CpuTimer.h"
#include "tests/common/CompanyFixtures.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <vector>

namespace {

// Every column not set by MakeFile gets values of its type, some missing.
void FillOtherColumns(CompanyRecord& r, std::mt19937& rng)
{
    static const char* const kTexts[] = {"", "NYSE", "nasdaq", "Amex", "Tech", "Utilities", "USD", "CAD", "Y", "n"};
    static const char* const kGrades[] = {"A++  ", "A+   ", "A    ", "B++  ", "B+   ", "B    ",
                                          "C++  ", "C+   ", "C    ", "b+   ", "", "NR   "};
    char* bytes = reinterpret_cast<char*>(&r);
    for (ColumnId id = 0; id < kColumnCount; ++id) {
        const ColumnInfo* c = FindColumn(id);
        // Columns 1, 2, 6 and 19 are the name, ticker, price and fiscal year end date that
        // MakeFile has already set. They are skipped before the draw for `missing` below, so they
        // use up no random numbers.
        if (!c || id == 1 || id == 2 || id == 6 || id == 19)
            continue;
        char* at = bytes + c->offset;
        // Drawn for each column that gets here, though Text, Time and Char do not use it; moving
        // it into the cases would change the values of everything after.
        const bool missing = rng() % 30 == 0;
        switch (c->type) {
        case FieldType::Text: {
            // The moduli are the lengths of the two lists (12 and 10) and must change with them.
            // Column 179, the financial strength, draws space-padded grades, with one in lower
            // case and one empty among them.
            const char* text = id == 179 ? kGrades[rng() % 12] : kTexts[rng() % 10];
            std::memset(at, 0, std::size_t(c->size));
            // Copies at most size - 1 bytes over the zeroed field, so that a zero still ends the
            // text: in a 5-byte field "Utilities" becomes "Util".
            std::memcpy(at, text, std::min(std::strlen(text), std::size_t(c->size) - 1));
            break;
        }
        case FieldType::Int16: {
            // Values run from -1000 to 1000, so -9999 cannot come up by chance, and 9000 records
            // over 2001 values are bound to give the sort ties.
            const int16_t v = missing ? int16_t(-9999) : int16_t(int(rng() % 2001) - 1000);
            std::memcpy(at, &v, sizeof v);
            break;
        }
        case FieldType::Int32: {
            const int32_t v = missing ? -9999 : int32_t(rng() % 2000001) - 1000000;
            std::memcpy(at, &v, sizeof v);
            break;
        }
        case FieldType::Float: {
            // Whole hundredths from -10000.00 to 10000.00: a draw of 1234567 gives 2345.67.
            const float v = missing ? -9999.0f : float(int(rng() % 2000001) - 1000000) / 100.0f;
            std::memcpy(at, &v, sizeof v);
            break;
        }
        case FieldType::Time: {
            const unsigned draw = rng() % 40;
            // About one date in forty is 0 and another one in forty is -9999, so that the date
            // sorts meet both values.
            const int32_t v = draw == 0 ? 0 : draw == 1 ? -9999 : int32_t(1420070400 + rng() % 315360000);
            std::memcpy(at, &v, sizeof v);
            break;
        }
        case FieldType::Char:
            *at = char(rng() % 3 == 0 ? '0' + rng() % 10 : 'A' + rng() % 26);
            break;
        }
    }
}

// Builds the file image as raw records back to back, with no header. The constant seed gives every
// run the same data to sort; each draw depends on the ones before it, so one more rng() call
// changes the values that follow.
QByteArray MakeFile(int count)
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> price(1.0f, 400.0f);
    const char* words[] = {"Acme", "Beacon", "Cardinal", "Delta", "Eagle", "Frontier", "Granite", "Harbor", "Summit", "Zenith"};
    QByteArray bytes;
    bytes.reserve(qsizetype(count) * kCompanyRecordSize);
    for (int i = 0; i < count; ++i) {
        CompanyRecord r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.name, sizeof r.name, "%s %s %05u Inc.", words[rng() % 10], words[rng() % 10], unsigned(rng() % 100000));
        std::snprintf(r.ticker, sizeof r.ticker, "T%05d", i);
        r.id = 1000 + i;
        r.lastPrice = (rng() % 50 == 0) ? -9999.0f : price(rng);
        const unsigned dateDraw = rng() % 40;
        r.fiscalYearEndDate = dateDraw == 0 ? 0 : dateDraw == 1 ? -9999 : int32_t(1420070400 + rng() % 315360000);
        FillOtherColumns(r, rng);
        // Exchange codes as the data has them, a few a stored "OTC " or none (taken from the
        // record's place, so that the other columns draw what they drew before).
        static const char* const kExchanges[] = {"NYS ", "NDQ ", "ASE ", "TSE "};
        // Chosen by place: record 0 gets "OTC ", record 1 none, record 2 (2 * 7919 = 15838,
        // remainder 2 by 4) "ASE ".
        const char* exchange = i % 64 == 0 ? "OTC " : i % 64 == 1 ? "" : kExchanges[(unsigned(i) * 7919u) % 4];
        // Clears what FillOtherColumns put here, since the copy below brings no terminator of its
        // own; that call must stay above.
        std::memset(r.exchangeCode, 0, sizeof r.exchangeCode);
        std::memcpy(r.exchangeCode, exchange, std::strlen(exchange));
        r.passing = r.included = 1;
        bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    return bytes;
}

// `prepare` runs before each timed step and is left out of its figure. CpuTimer counts only this
// thread's processor time, so waiting for the disk and work on other threads do not show. `runs`
// must be at least 1; with 15 the eighth fastest time is returned.
double MedianMs(int runs, const std::function<void()>& prepare, const std::function<void()>& step)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        CpuTimer timer;
        timer.start();
        step();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QFile file(dir.filePath("static.kwd"));
    if (!file.open(QIODevice::WriteOnly) || file.write(MakeFile(9000)) < 0)
        return 1;
    // Flushes the buffered bytes, so that the loads below read the full file.
    file.close();

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    CompanyTable table;
    const double load = MedianMs(runs, [] {}, [&] { table.LoadStaticFile(dir.path()); });
    QByteArray plain;
    const double plainRead = MedianMs(runs, [] {}, [&] {
        QFile in(dir.filePath("static.kwd"));
        if (in.open(QIODevice::ReadOnly))
            plain = in.readAll();
    });
    std::printf("load static.kwd, %d records: %.2f ms (plain read of the same %lld bytes: %.2f ms, %.2fx)\n",
                table.RecordCount(), load, static_cast<long long>(plain.size()), plainRead, load / plainRead);

    // Passed as the untimed preparation, so that each sort starts from the file's records instead
    // of those the run before has already sorted.
    auto reload = [&] { table.LoadStaticFile(dir.path()); };
    struct Sort {
        const char* what;
        ColumnId field;
        int direction;
    };
    bool same = true;
    for (const Sort& s : {Sort{"price ascending", 6, 1}, Sort{"price descending", 6, -1}, Sort{"name ascending", 1, 1},
                          Sort{"name descending", 1, -1}, Sort{"ticker ascending", 2, 1},
                          Sort{"financial strength", 179, 1}, Sort{"fiscal year end date", 19, 1},
                          Sort{"fiscal year end date descending", 19, -1}, Sort{"exchange code", 204, 1},
                          Sort{"exchange code descending", 204, -1}}) {
        // The sort calls take no column: the choice goes through this shared state, which must be
        // set before either of them is timed.
        CurrentSortState().field = s.field;
        CurrentSortState().direction = s.direction;
        std::vector<int32_t> keyOrder, pairOrder;
        const double ms = MedianMs(runs, reload, [&] {
            SortCompanyRecords(table.Records());
            table.UpdateFilteredRows();
        });
        // Taken before the reference below reloads the table. Comparing ids place by place also
        // catches records with equal keys that come out in another order.
        for (int i = 0; i < table.RecordCount(); ++i)
            keyOrder.push_back(table.Record(i).id);
        const double reference = MedianMs(runs, reload, [&] {
            testutil::SortCompanyRecordsComparing(table.Records(), 0, table.Records().size());
            table.UpdateFilteredRows();
        });
        for (int i = 0; i < table.RecordCount(); ++i)
            pairOrder.push_back(table.Record(i).id);
        same = same && keyOrder == pairOrder;
        std::printf("sort by %s: %.2f ms (comparing every pair afresh: %.2f ms)%s\n", s.what, ms, reference,
                    keyOrder == pairOrder ? "" : " ORDER DIFFERS");
    }
    // Every column in both directions (fewer runs each), the slowest ones beside the reference.
    struct Timed {
        double ms;
        ColumnId field;
        int direction;
    };
    std::vector<Timed> all;
    // A third of the runs, but at least 3: 15 gives 5, and 1 gives 3.
    const int sweepRuns = std::max(3, runs / 3);
    for (ColumnId field = 0; field < kColumnCount; ++field) {
        for (int direction : {1, -1}) {
            CurrentSortState().field = field;
            CurrentSortState().direction = direction;
            all.push_back({MedianMs(sweepRuns, reload, [&] {
                               SortCompanyRecords(table.Records());
                               table.UpdateFilteredRows();
                           }),
                           field, direction});
        }
    }
    std::sort(all.begin(), all.end(), [](const Timed& a, const Timed& b) { return a.ms > b.ms; });
    std::printf("every column, both directions: slowest\n");
    // The sweep's times only pick the columns; both figures printed here are measured again with
    // the full number of runs. Orders are not compared here, so `same` rests on the named sorts
    // above alone.
    for (std::size_t i = 0; i < 5 && i < all.size(); ++i) {
        CurrentSortState().field = all[i].field;
        CurrentSortState().direction = all[i].direction;
        const double ms = MedianMs(runs, reload, [&] {
            SortCompanyRecords(table.Records());
            table.UpdateFilteredRows();
        });
        const double reference = MedianMs(runs, reload, [&] {
            testutil::SortCompanyRecordsComparing(table.Records(), 0, table.Records().size());
            table.UpdateFilteredRows();
        });
        std::printf("  column %d %s (%s): %.2f ms (comparing every pair afresh: %.2f ms)\n", all[i].field,
                    qPrintable(ColumnCaption(all[i].field)), all[i].direction > 0 ? "ascending" : "descending", ms,
                    reference);
    }
    // These point into the table: the statistics and the search use them with no reload in
    // between, and the save, which reloads, comes after both.
    std::vector<const CompanyRecord*> records;
    std::vector<ColumnId> columns;
    for (int i = 0; i < table.RecordCount(); ++i)
        records.push_back(&table.Record(i));
    for (ColumnId c = 0; c < kColumnCount; ++c)
        columns.push_back(c);
    std::size_t rows = 0;
    const double statistics = MedianMs(runs, [] {}, [&] { rows = ComputeStatistics(records, columns, {}).size(); });
    std::printf("statistics of every column, %zu rows: %.2f ms\n", rows, statistics);
    int found = 0;
    // A search that matches nothing cannot stop early, so this times the pass over all rows.
    const double search = MedianMs(runs, [] {}, [&] {
        found = FindInRows(records, 6, QStringLiteral("no such price"), SearchType::Anywhere, false, 0, int(records.size()));
    });
    std::printf("search of the price column, no match (%d): %.2f ms\n", found, search);
    // The loop above leaves the direction of its last column behind, which may be -1.
    CurrentSortState().direction = 1;
    // Stays the last step, as it rewrites the static.kwd that `reload` reads.
    const double save = MedianMs(runs, reload, [&] { table.SaveStaticFile(dir.path()); });
    std::printf("save static.kwd (sort by name, write, rename): %.2f ms\n", save);
    return same ? 0 : 1;
}
