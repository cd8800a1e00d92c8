// pryx-sampledata --out <folder> [--user <folder>] [--seed N] [--date YYYY-MM-DD]
//                 [--update-archives <folder>] [--publication-pages] [--no-sync]
//
// Writes the sample data folder a fresh install runs on: the company records and
// every data table, all drawn from one model of a made-up market (SampleMarket), so
// that the tables agree with each other. The same seed and date give the same files.
// Without --date the data is dated the last trading day up to today. The user's own
// files (Filters/*.kwf, Lists/*.kwt) go below --user, the folder that holds the
// program's Filters and Lists folders; without it, below the data folder. With
// --publication-pages the publication's pages are written too (a PDF page per company:
// only the demo and the tests of the publication windows ask for it). With --no-sync no file
// is synced to the disk before it is renamed into place (the tests' scratch data, written
// anew by every run: syncing its 400-2000 files took most of the generator's time on a busy
// disk).
//
// Adding a table:
//   1. Write `void WriteXxx(const SampleMarket& market, SampleOutput& out)` in a new
//      source file of this folder (the folder's sources are globbed) and declare it
//      in SampleTables.h.
//   2. Read companies, prices and records from `market` only; take random numbers only
//      from `market.Stream("xxx", companyId)` so a new table never changes the others.
//   3. Add one line to kWriters below.
#include "SampleMarket.h"
#include "SampleOutput.h"
#include "SampleTables.h"

#include "online/core/OnlineUpdate.h"
#include "platform/core/SafeSave.h"
#include "platform/core/Zip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QCommandLineParser>
#include <QDate>
#include <cstdio>

namespace {

using TableWriter = void (*)(const SampleMarket&, SampleOutput&);

constexpr TableWriter kWriters[] = {
    WriteCompanyTables,
    WriteDailyTables,
    WriteIntradayPrices,
    WriteDailyAlerts,
    WriteWeeklyAlerts,
    WriteControlFile,
    WriteHistoryTables,
    WriteTickerLists,
    WriteSampleFilters,
    WriteUserFieldDefinitions,
    WritePriceCaches,
    WriteReportTables,
    WriteEstimateTables,
    WriteRankPerformance,
    WriteWhatsNewTables,
    WriteSamplePortfolio,
    WriteModelPortfolios,
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes the sample data folder."));
    parser.addHelpOption();
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Data folder to write."), QStringLiteral("folder"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Random seed (default 1)."), QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption dateOption(QStringLiteral("date"), QStringLiteral("As-of date, YYYY-MM-DD (default: today)."),
                                        QStringLiteral("date"));
    const QCommandLineOption userOption(QStringLiteral("user"),
                                        QStringLiteral("Folder of the user's Filters and Lists folders (default: the data folder)."),
                                        QStringLiteral("folder"));
    parser.addOption(outOption);
    parser.addOption(userOption);
    parser.addOption(seedOption);
    parser.addOption(dateOption);
    const QCommandLineOption archivesOption(QStringLiteral("update-archives"),
                                            QStringLiteral("Also pack the data files into monthly.zip, weekly.zip and daily.zip in this folder."),
                                            QStringLiteral("folder"));
    parser.addOption(archivesOption);
    const QCommandLineOption pagesOption(QStringLiteral("publication-pages"),
                                         QStringLiteral("Also write the publication's PDF pages (PDF, CY, QL) and download pages (Web)."));
    parser.addOption(pagesOption);
    const QCommandLineOption noSyncOption(QStringLiteral("no-sync"),
                                          QStringLiteral("Do not sync each file to the disk (scratch data, written anew when lost)."));
    parser.addOption(noSyncOption);
    parser.process(app);
    if (parser.isSet(noSyncOption))
        safesave::SetSyncCall([](int) { return 0; });

    if (!parser.isSet(outOption)) {
        std::fprintf(stderr, "pryx-sampledata: --out <folder> is required\n");
        return 2;
    }
    bool seedOk = false;
    const uint32_t seed = parser.value(seedOption).toUInt(&seedOk);
    if (!seedOk) {
        std::fprintf(stderr, "pryx-sampledata: --seed takes a whole number\n");
        return 2;
    }
    // The data is dated the last trading day on or before this date.
    QDate date = QDate::currentDate();
    if (parser.isSet(dateOption)) {
        date = QDate::fromString(parser.value(dateOption), Qt::ISODate);
        if (!date.isValid() || date.year() < 2005 || date.year() > 2037) {
            std::fprintf(stderr, "pryx-sampledata: --date takes a date YYYY-MM-DD between 2005 and 2037\n");
            return 2;
        }
    }

    const SampleMarket market(seed, date);
    SampleOutput out(parser.value(outOption));
    if (parser.isSet(userOption))
        out.SetUserFolder(parser.value(userOption));
    for (TableWriter write : kWriters)
        write(market, out);
    if (parser.isSet(pagesOption))
        WritePublicationPages(market, out);
    for (const QString& error : out.Errors())
        std::fprintf(stderr, "pryx-sampledata: %s\n", qPrintable(error));
    if (!out.Errors().isEmpty())
        return 1;
    if (parser.isSet(archivesOption)) {
        // The three update archives the publisher serves, each with the data files of its kind.
        const QDir target(parser.value(archivesOption));
        QDir().mkpath(target.path());
        for (int kind = 0; kind < onlineupdate::kKinds; ++kind) {
            const QString archive = target.filePath(onlineupdate::ArchiveName(kind));
            QFile::remove(archive);
            for (const QString& name : onlineupdate::AllowedMembers(kind)) {
                const QString file = QDir(out.Folder()).filePath(name);
                if (!QFile::exists(file))
                    continue;
                if (const Result added = ziparchive::AddFiles(archive, file); !added) {
                    std::fprintf(stderr, "pryx-sampledata: %s\n", qPrintable(added.message));
                    return 1;
                }
            }
        }
    }
    std::printf("Wrote %d files for %d companies as of %s to %s\n", int(out.Written().size()), int(market.Companies().size()),
                qPrintable(market.AsOfDate().toString(Qt::ISODate)), qPrintable(out.Folder()));
    return 0;
}
