// Loads a static.kwd of 9000 companies and sorts it by a numeric and a text column.
// Prints the median time of each step over several runs; each sort beside the same
// sort comparing every pair afresh (the first form of the sort), run on the same data.
#include "companydb/core/CompanySort.h"
#include "companydb/core/CompanyTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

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
        r.passing = r.included = 1;
        bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    return bytes;
}

double MedianMs(int runs, const std::function<void()>& prepare, const std::function<void()>& step)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer timer;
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
    file.close();

    const int runs = 15;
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
                          Sort{"fiscal year end date descending", 19, -1}}) {
        CurrentSortState().field = s.field;
        CurrentSortState().direction = s.direction;
        std::vector<int32_t> keyOrder, pairOrder;
        const double ms = MedianMs(runs, reload, [&] {
            SortCompanyRecords(table.Records());
            table.UpdateFilteredRows();
        });
        for (int i = 0; i < table.RecordCount(); ++i)
            keyOrder.push_back(table.Record(i).id);
        const double reference = MedianMs(runs, reload, [&] {
            SortCompanyRecordsComparing(table.Records(), 0, table.Records().size());
            table.UpdateFilteredRows();
        });
        for (int i = 0; i < table.RecordCount(); ++i)
            pairOrder.push_back(table.Record(i).id);
        same = same && keyOrder == pairOrder;
        std::printf("sort by %s: %.2f ms (comparing every pair afresh: %.2f ms)%s\n", s.what, ms, reference,
                    keyOrder == pairOrder ? "" : " ORDER DIFFERS");
    }
    CurrentSortState().direction = 1;
    const double save = MedianMs(runs, reload, [&] { table.SaveStaticFile(dir.path()); });
    std::printf("save static.kwd (sort by name, write, rename): %.2f ms\n", save);
    return same ? 0 : 1;
}
