// The last stage of an Online Update on 9000 companies: static.kwd merged with a
// staticD.kwd and a HighLow.kwd of 9000 records each and written back (load, merge,
// sort, atomic save), then the company list's reload of the new file. Prints the
// median of several runs.
#include "companydb/core/CompanyTable.h"
#include "online/core/DailyMerge.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Makes the three input files in memory as raw record bytes, then runs the merge seven times in a
// temporary folder and loads the result into a new table after each. The daily and high/low files
// are written once, while the company file is put back before every merge because the merge saves
// over it. A merge that isn't saved, or doesn't apply every daily record, ends the program with
// code 1.
void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kCount = 9000;
    std::mt19937 rng(7);
    QByteArray companies, daily, highLow;
    for (int i = 0; i < kCount; ++i) {
        CompanyRecord r;
        // The record is written out byte for byte, so padding and unset fields must be zero to
        // give the same file each time.
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.name, sizeof r.name, "Company %05u", unsigned(rng() % 100000));
        r.id = 1000 + i;
        r.lastPrice = float(rng() % 40000) / 100.0f;
        companies.append(reinterpret_cast<const char*>(&r), sizeof r);
        DailyRecord d;
        std::memset(&d, 0, sizeof d);
        // 7919 shares no factor with 9000, so every id comes up exactly once but out of order: i =
        // 0, 1, 2 give 1000, 9919 and 8838.
        d.id = 1000 + int32_t((i * 7919) % kCount);
        d.price = float(rng() % 40000) / 100.0f;
        d.priceChange1D = float(int(rng() % 2000) - 1000) / 100.0f;
        d.newsFlag = '1';
        daily.append(reinterpret_cast<const char*>(&d), sizeof d);
        HighLowRecord h{d.id, {}, d.price * 1.2, d.price * 0.8};
        highLow.append(reinterpret_cast<const char*>(&h), sizeof h);
    }
    QTemporaryDir dir;
    Write(dir.filePath("staticD.kwd"), daily);
    Write(dir.filePath("HighLow.kwd"), highLow);
    std::vector<double> merge, reload;
    for (int run = 0; run < 7; ++run) {
        // Done before the timer starts, so each merge begins from the same unmerged companies and
        // restoring them costs nothing in the figures.
        Write(dir.filePath("static.kwd"), companies);
        QElapsedTimer t;
        t.start();
        const dailymerge::Outcome out = dailymerge::MergeDataFolder(dir.path());
        merge.push_back(t.nsecsElapsed() / 1e6);
        if (!out.saved || out.dailyApplied != kCount) {
            std::fprintf(stderr, "merge failed: %s\n", qPrintable(out.error));
            return 1;
        }
        t.restart();
        CompanyTable table;
        table.LoadStaticFile(dir.path());
        reload.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(merge.begin(), merge.end());
    std::sort(reload.begin(), reload.end());
    // With seven sorted times, index 3 is the median, so one slow run doesn't shift the figure.
    std::printf("daily merge of %d companies (load, merge, sort, save): %.1f ms\n", kCount, merge[merge.size() / 2]);
    std::printf("company list reload of %d companies: %.1f ms\n", kCount, reload[reload.size() / 2]);
    return 0;
}
