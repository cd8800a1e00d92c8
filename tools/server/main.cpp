// pryx-publisher-server: the local publisher server as a program, for the demo run
// and for trying the online features by hand.
//
//   pryx-publisher-server --accounts FILE [--port N] [--scenario normal|forbidden|error|not-servlet]
//                         [--cert FILE --key FILE] [--log]
//                         [--download-folder DIR] [--signing-key FILE]
//                         [--package-fault none|bad-signature|truncated|slow|no-length]
//                         [--sample-market [--sample-seed N] [--sample-date YYYY-MM-DD]
//                          [--quote-prices FILE]]
//                         [--archive-fault none|truncated|slow|no-length]
//                         [--publications DIR] [--smtp-port N [--smtp-delay MS]]
//                         [--answer-fault drip|trickle|oversize|oversize-no-length|status
//                          [--answer-fault-paths REGEX] [--answer-fault-bytes N] [--answer-rate N]]
//
// With --answer-fault every GET whose path matches the expression (every path when none is
// given) drips one byte a second, trickles N bytes at --answer-rate bytes a second (150 by
// default), brings N bytes of filler (default 1 GiB), or answers with the status N (500,
// 302, ...), to try the program's time and size bounds and its messages by hand.
// The scenario not-servlet answers the log-on with 200 and a page of something else.
//
// The download folder holds what the download network serves below /2433/ (update
// stamps, the program package); the files are read at every request, so raising a
// stamp on disk is seen at the next update check.
//
// With --sample-market the daily prices of every security of the sample market (the one
// pryx-sampledata writes with the same seed and date) are served at /daily/F<id>.kwd.
// Its quotes answer every sample company and index with its own name; a line
// "SYMBOL PRICE" in the --quote-prices file (read at every request) sets a last price.
// With --publications the publication pages of a sample data folder are served (G&V
// pages at .../pdf/f<id>.pdf, the C&Y and Q&L download pages and their PDFs).
// With --smtp-port a mail sink listens on 127.0.0.1 too (0: any free port) and prints a
// line for every mail it receives (number, sender, recipients, size and subject), so that
// mailed alerts can be seen without a mail server; with
// --smtp-delay it acknowledges each mail only MS milliseconds after its end (a slow server).
#include "tools/server/PublisherServer.h"
#include "tools/server/SampleQuotes.h"
#include "tools/server/SmtpSink.h"
#include "tools/sampledata/SampleMarket.h"
#include "tools/sampledata/SamplePriceCaches.h"
#include "tools/sampledata/SampleTables.h"
#include "platform/core/PostToThread.h"
#include "platform/core/Zip.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <mutex>

#include <QCommandLineParser>
#include <QDate>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <limits>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {
int g_signalPipe[2] = {-1, -1};
void OnSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pryx-publisher-server"));
    // Every client holds a descriptor: the server may open as many as the system lets it,
    // 65536 at most (the server's own bound of connections is lower).
    if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < std::min<rlim_t>(files.rlim_max, 65536)) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 65536);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in for the publisher's servers (127.0.0.1 only)."));
    parser.addHelpOption();
    QCommandLineOption accountsOpt(QStringLiteral("accounts"), QStringLiteral("File of accounts: \"user password\" per line."), QStringLiteral("file"));
    QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."), QStringLiteral("n"), QStringLiteral("0"));
    QCommandLineOption scenarioOpt(QStringLiteral("scenario"), QStringLiteral("Log-on answers: normal, forbidden (403), error (500) or not-servlet (200 with another page)."), QStringLiteral("name"), QStringLiteral("normal"));
    QCommandLineOption certOpt(QStringLiteral("cert"), QStringLiteral("PEM certificate (https)."), QStringLiteral("file"));
    QCommandLineOption keyOpt(QStringLiteral("key"), QStringLiteral("PEM private key (https)."), QStringLiteral("file"));
    QCommandLineOption logOpt(QStringLiteral("log"), QStringLiteral("Print each request line to standard output."));
    QCommandLineOption folderOpt(QStringLiteral("download-folder"), QStringLiteral("Folder served as the download network (its 2433/ subfolder)."), QStringLiteral("dir"));
    QCommandLineOption signingOpt(QStringLiteral("signing-key"), QStringLiteral("File with the base64 Ed25519 secret key that signs <file>.sig answers."), QStringLiteral("file"));
    QCommandLineOption faultOpt(QStringLiteral("package-fault"), QStringLiteral("Program package: none, bad-signature, truncated, slow or no-length."), QStringLiteral("name"), QStringLiteral("none"));
    QCommandLineOption sampleOpt(QStringLiteral("sample-market"), QStringLiteral("Serve the sample market's daily prices."));
    QCommandLineOption sampleSeedOpt(QStringLiteral("sample-seed"), QStringLiteral("Seed of the sample market (default 1)."), QStringLiteral("n"), QStringLiteral("1"));
    QCommandLineOption sampleDateOpt(QStringLiteral("sample-date"), QStringLiteral("As-of date of the sample market (default: today)."), QStringLiteral("date"));
    QCommandLineOption archiveFaultOpt(QStringLiteral("archive-fault"), QStringLiteral("Update archives: none, truncated, slow or no-length."), QStringLiteral("name"), QStringLiteral("none"));
    QCommandLineOption quotePricesOpt(QStringLiteral("quote-prices"), QStringLiteral("File of last prices set by hand (\"SYMBOL PRICE\" a line, read at every quote request)."), QStringLiteral("file"));
    QCommandLineOption publicationsOpt(QStringLiteral("publications"), QStringLiteral("Sample data folder whose publication pages are served."), QStringLiteral("dir"));
    QCommandLineOption smtpOpt(QStringLiteral("smtp-port"), QStringLiteral("Also receive mail on this port (0: any free port) and print a line for each mail."), QStringLiteral("n"));
    QCommandLineOption answerFaultOpt(QStringLiteral("answer-fault"), QStringLiteral("Every matching GET: drip, trickle, oversize, oversize-no-length or status."), QStringLiteral("name"));
    QCommandLineOption answerPathsOpt(QStringLiteral("answer-fault-paths"), QStringLiteral("Regular expression of the paths the answer fault takes."), QStringLiteral("regex"));
    QCommandLineOption answerBytesOpt(QStringLiteral("answer-fault-bytes"), QStringLiteral("Bytes the faulty answers announce (default 1 GiB), or the status they answer."), QStringLiteral("n"), QStringLiteral("1073741824"));
    QCommandLineOption answerRateOpt(QStringLiteral("answer-rate"), QStringLiteral("Bytes a second of a trickle answer (default 150)."), QStringLiteral("n"), QStringLiteral("150"));
    QCommandLineOption smtpDelayOpt(QStringLiteral("smtp-delay"), QStringLiteral("Acknowledge each mail only this many milliseconds after its end."), QStringLiteral("ms"), QStringLiteral("0"));
    parser.addOptions({accountsOpt, portOpt, scenarioOpt, certOpt, keyOpt, logOpt, folderOpt, signingOpt, faultOpt, archiveFaultOpt, sampleOpt, sampleSeedOpt, sampleDateOpt, quotePricesOpt, publicationsOpt,
                       answerFaultOpt, answerPathsOpt, answerBytesOpt, answerRateOpt, smtpOpt, smtpDelayOpt});
    parser.process(app);

    QTextStream err(stderr);
    pryxserver::PublisherServer server;
    if (parser.isSet(accountsOpt)) {
        QString error;
        const auto accounts = pryxserver::ReadAccountsFile(parser.value(accountsOpt), &error);
        if (!error.isEmpty()) {
            err << error << Qt::endl;
            return 2;
        }
        for (const auto& a : accounts)
            server.AddAccount(a.first, a.second);
    }
    const QString scenario = parser.value(scenarioOpt);
    if (scenario == QLatin1String("forbidden"))
        server.SetLogonScenario(pryxserver::LogonScenario::Forbidden);
    else if (scenario == QLatin1String("error"))
        server.SetLogonScenario(pryxserver::LogonScenario::ServerError);
    else if (scenario == QLatin1String("not-servlet"))
        server.SetLogonScenario(pryxserver::LogonScenario::NotTheServlet);
    else if (scenario != QLatin1String("normal")) {
        err << "Unknown scenario: " << scenario << Qt::endl;
        return 2;
    }

    if (parser.isSet(folderOpt))
        server.SetDownloadFolder(parser.value(folderOpt));
    if (parser.isSet(publicationsOpt))
        server.SetPublicationFolder(parser.value(publicationsOpt));
    if (parser.isSet(signingOpt)) {
        QString error;
        const QByteArray key = pryxserver::ReadKeyFile(parser.value(signingOpt), &error);
        if (key.size() != 64) {
            err << (error.isEmpty() ? QStringLiteral("No signing key in ") + parser.value(signingOpt) : error) << Qt::endl;
            return 2;
        }
        server.SetSigningKey(key);
    }
    const QString fault = parser.value(faultOpt);
    if (fault == QLatin1String("bad-signature"))
        server.SetPackageFault(pryxserver::PackageFault::BadSignature);
    else if (fault == QLatin1String("truncated"))
        server.SetPackageFault(pryxserver::PackageFault::Truncated);
    else if (fault == QLatin1String("slow"))
        server.SetPackageFault(pryxserver::PackageFault::Slow);
    else if (fault == QLatin1String("no-length"))
        server.SetPackageFault(pryxserver::PackageFault::NoContentLength);
    else if (fault != QLatin1String("none")) {
        err << "Unknown package fault: " << fault << Qt::endl;
        return 2;
    }
    QDate sampleDate = QDate::currentDate();
    if (parser.isSet(sampleDateOpt))
        sampleDate = QDate::fromString(parser.value(sampleDateOpt), Qt::ISODate);
    if (parser.isSet(sampleOpt) && !sampleDate.isValid()) {
        err << "Unknown sample date: " << parser.value(sampleDateOpt) << Qt::endl;
        return 2;
    }

    const QString archiveFault = parser.value(archiveFaultOpt);
    if (archiveFault == QLatin1String("truncated"))
        server.SetArchiveFault(pryxserver::PackageFault::Truncated);
    else if (archiveFault == QLatin1String("slow"))
        server.SetArchiveFault(pryxserver::PackageFault::Slow);
    else if (archiveFault == QLatin1String("no-length"))
        server.SetArchiveFault(pryxserver::PackageFault::NoContentLength);
    else if (archiveFault != QLatin1String("none")) {
        err << "Unknown archive fault: " << archiveFault << Qt::endl;
        return 2;
    }

    if (parser.isSet(answerFaultOpt)) {
        const QString name = parser.value(answerFaultOpt);
        const pryxserver::AnswerFault fault = name == QLatin1String("drip")                 ? pryxserver::AnswerFault::Drip
                                              : name == QLatin1String("trickle")            ? pryxserver::AnswerFault::Trickle
                                              : name == QLatin1String("status")             ? pryxserver::AnswerFault::Status
                                              : name == QLatin1String("oversize")           ? pryxserver::AnswerFault::Oversize
                                              : name == QLatin1String("oversize-no-length") ? pryxserver::AnswerFault::OversizeUnannounced
                                                                                            : pryxserver::AnswerFault::None;
        if (fault == pryxserver::AnswerFault::None) {
            err << "Unknown answer fault: " << name << Qt::endl;
            return 2;
        }
        const bool bytesGiven = parser.isSet(answerBytesOpt);
        const qint64 bytes = fault == pryxserver::AnswerFault::Status && !bytesGiven ? 500 : parser.value(answerBytesOpt).toLongLong();
        server.SetAnswerFault(fault, parser.value(answerPathsOpt), bytes);
        server.SetAnswerRate(parser.value(answerRateOpt).toInt());
    }

    // The sample market is built after the address is out, so that whoever waits for it
    // is not held up; the answers that need it wait for it (a minute at most) instead of
    // answering from made-up data meanwhile.
    struct SampleState {
        std::mutex mutex;
        std::condition_variable ready;
        std::unique_ptr<SampleMarket> market;
        std::unique_ptr<pryxserver::SampleQuotes> quotes;
        bool done = false;
        const SampleMarket* Wait()
        {
            std::unique_lock lock(mutex);
            ready.wait_for(lock, std::chrono::seconds(60), [this] { return done; });
            return market.get();
        }
    };
    auto sample = std::make_shared<SampleState>();
    const QString quotePriceFile = parser.value(quotePricesOpt);
    if (parser.isSet(sampleOpt)) {
        server.SetDailySource([sample](int32_t id) -> std::optional<QByteArray> {
            const SampleMarket* m = sample->Wait();
            const SampleCompany* company = m ? m->Find(id) : nullptr;
            if (!company)
                return std::nullopt;
            return SamplePriceCache(*m, *company);
        });
        // Intraday prices that move every five minutes, so that a newcomer sees the
        // list's prices change; the archive is made once per five minutes.
        struct IntradayCache {
            std::mutex mutex;
            qint64 slot = -1;
            QByteArray zip;
            QDateTime time;
        };
        auto cache = std::make_shared<IntradayCache>();
        server.SetIntradaySource([sample, cache]() -> std::pair<QByteArray, QDateTime> {
            const SampleMarket* m = sample->Wait();
            if (!m)
                return {};
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            const qint64 slot = now / 300;
            std::lock_guard lock(cache->mutex);
            if (slot != cache->slot) {
                QTemporaryDir dir;
                QFile kwd(dir.filePath(QStringLiteral("intraday.kwd")));
                if (dir.isValid() && kwd.open(QIODevice::WriteOnly)) {
                    kwd.write(SampleIntradayBytes(*m, int32_t(slot * 300), slot));
                    kwd.close();
                    const QString zipPath = dir.filePath(QStringLiteral("intraday.zip"));
                    if (ziparchive::AddFiles(zipPath, dir.filePath(QStringLiteral("*.kwd")))) {
                        QFile zip(zipPath);
                        if (zip.open(QIODevice::ReadOnly)) {
                            cache->zip = zip.readAll();
                            cache->slot = slot;
                            cache->time = QDateTime::fromSecsSinceEpoch(slot * 300);
                        }
                    }
                }
            }
            return {cache->zip, cache->time};
        });
        // Quotes of the sample companies and indexes follow their intraday prices; the
        // price file (read at every request) sets a last price by hand.
        server.SetQuoteSource([sample, quotePriceFile](const QString& symbol) -> std::optional<pryxserver::QuoteFields> {
            if (!sample->Wait() || !sample->quotes)
                return std::nullopt;
            const QHash<QString, double> prices = pryxserver::ReadQuotePrices(quotePriceFile);
            const auto it = prices.constFind(symbol.toUpper());
            return sample->quotes->Quote(symbol, QDateTime::currentDateTime(),
                                         it != prices.constEnd() ? std::optional<double>(*it) : std::nullopt);
        });
        // A ticker the sample does not hold is unknown to the quote service: it is left out
        // of the answer, as the publisher's service leaves it out, not given a made-up quote.
        server.SetGenerateQuotes(false);
    }

    pryxserver::ServerOptions options;
    options.port = parser.value(portOpt).toInt();
    options.certFile = parser.value(certOpt);
    options.keyFile = parser.value(keyOpt);
    if (!server.Start(options)) {
        err << "Cannot listen on 127.0.0.1 port " << options.port << Qt::endl;
        return 1;
    }
    QTextStream out(stdout);
    out << "Listening on " << server.BaseUrl() << Qt::endl;

    pryxserver::SmtpSink smtp;
    if (parser.isSet(smtpOpt)) {
        // A line a mail, printed by the main thread; the sink keeps the mails themselves.
        smtp.SetMailHandler([&app, &out](const pryxserver::ReceivedMail& mail) {
            const QString line = QStringLiteral("Mail %1 from %2 to %3, %4 bytes: %5")
                                     .arg(mail.number)
                                     .arg(mail.from, mail.to.join(QStringLiteral(", ")))
                                     .arg(mail.data.size())
                                     .arg(mail.Subject());
            threads::PostTo(&app, [&out, line] { out << line << Qt::endl; });
        });
        if (!smtp.Start(parser.value(smtpOpt).toInt())) {
            err << "Cannot receive mail on 127.0.0.1 port " << parser.value(smtpOpt) << Qt::endl;
            return 1;
        }
        out << "Receiving mail on 127.0.0.1 port " << smtp.Port() << Qt::endl;
        if (const int delay = parser.value(smtpDelayOpt).toInt(); delay > 0)
            smtp.DelayReplies(delay, std::numeric_limits<int>::max());
    }

    if (parser.isSet(sampleOpt)) {
        auto market = std::make_unique<SampleMarket>(parser.value(sampleSeedOpt).toUInt(), sampleDate);
        auto quotes = std::make_unique<pryxserver::SampleQuotes>(*market);
        {
            std::lock_guard lock(sample->mutex);
            sample->market = std::move(market);
            sample->quotes = std::move(quotes);
            sample->done = true;
        }
        sample->ready.notify_all();
    }

    if (::pipe(g_signalPipe) != 0)
        return 1;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    quint64 printed = 0;
    QTimer* timer = nullptr;
    if (parser.isSet(logOpt)) {
        timer = new QTimer(&app);
        QObject::connect(timer, &QTimer::timeout, [&] {
            // The server keeps only its latest requests; those it dropped are not printed.
            for (const pryxserver::LoggedRequest& r : server.RequestsAfter(printed)) {
                out << r.method << ' ' << r.path << Qt::endl;
                printed = r.number;
            }
        });
        timer->start(200);
    }
    const int rc = app.exec();
    smtp.Stop();
    server.Stop();
    return rc;
}
