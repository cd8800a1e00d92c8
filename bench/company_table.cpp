// Loads a static.kwd of 9000 companies and sorts it by a numeric and a text column.
// Prints the median time of each step over several runs.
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
        r.fiscalYearEndDate = (rng() % 40 == 0) ? 0 : int32_t(1420070400 + rng() % 315360000);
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
    std::printf("load static.kwd, %d records: %.2f ms\n", table.RecordCount(), load);

    auto reload = [&] { table.LoadStaticFile(dir.path()); };
    struct Sort {
        const char* what;
        ColumnId field;
        int direction;
    };
    for (const Sort& s : {Sort{"price ascending", 6, 1}, Sort{"price descending", 6, -1}, Sort{"name ascending", 1, 1},
                          Sort{"name descending", 1, -1}, Sort{"fiscal year end date", 19, 1}}) {
        const double ms = MedianMs(runs, reload, [&] {
            CurrentSortState().field = s.field;
            CurrentSortState().direction = s.direction;
            SortCompanyRecords(table.Records());
            table.UpdateFilteredRows();
        });
        std::printf("sort by %s: %.2f ms\n", s.what, ms);
    }
    CurrentSortState().direction = 1;
    const double save = MedianMs(runs, reload, [&] { table.SaveStaticFile(dir.path()); });
    std::printf("save static.kwd (sort by name, write, rename): %.2f ms\n", save);
    return 0;
}
