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
// The server listens at once and builds the market then (a second or two, more on a busy
// machine): the price and quote requests that come meanwhile wait for it and are answered
// from it, and "Sample market ready" is printed once it is built.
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
#include <csignal>
#include <limits>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};
void OnSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}

// The program's command line.
struct Options {
    QCommandLineOption accounts{QStringLiteral("accounts"), QStringLiteral("File of accounts: \"user password\" per line."), QStringLiteral("file")};
    QCommandLineOption port{QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."), QStringLiteral("n"), QStringLiteral("0")};
    QCommandLineOption scenario{QStringLiteral("scenario"), QStringLiteral("Log-on answers: normal, forbidden (403), error (500) or not-servlet (200 with another page)."), QStringLiteral("name"), QStringLiteral("normal")};
    QCommandLineOption cert{QStringLiteral("cert"), QStringLiteral("PEM certificate (https)."), QStringLiteral("file")};
    QCommandLineOption key{QStringLiteral("key"), QStringLiteral("PEM private key (https)."), QStringLiteral("file")};
    QCommandLineOption log{QStringLiteral("log"), QStringLiteral("Print each request line to standard output.")};
    QCommandLineOption folder{QStringLiteral("download-folder"), QStringLiteral("Folder served as the download network (its 2433/ subfolder)."), QStringLiteral("dir")};
    QCommandLineOption signing{QStringLiteral("signing-key"), QStringLiteral("File with the base64 Ed25519 secret key that signs <file>.sig answers."), QStringLiteral("file")};
    QCommandLineOption fault{QStringLiteral("package-fault"), QStringLiteral("Program package: none, bad-signature, truncated, slow or no-length."), QStringLiteral("name"), QStringLiteral("none")};
    QCommandLineOption sample{QStringLiteral("sample-market"), QStringLiteral("Serve the sample market's daily prices.")};
    QCommandLineOption sampleSeed{QStringLiteral("sample-seed"), QStringLiteral("Seed of the sample market (default 1)."), QStringLiteral("n"), QStringLiteral("1")};
    QCommandLineOption sampleDate{QStringLiteral("sample-date"), QStringLiteral("As-of date of the sample market (default: today)."), QStringLiteral("date")};
    QCommandLineOption archiveFault{QStringLiteral("archive-fault"), QStringLiteral("Update archives: none, truncated, slow or no-length."), QStringLiteral("name"), QStringLiteral("none")};
    QCommandLineOption quotePrices{QStringLiteral("quote-prices"), QStringLiteral("File of last prices set by hand (\"SYMBOL PRICE\" a line, read at every quote request)."), QStringLiteral("file")};
    QCommandLineOption publications{QStringLiteral("publications"), QStringLiteral("Sample data folder whose publication pages are served."), QStringLiteral("dir")};
    QCommandLineOption smtp{QStringLiteral("smtp-port"), QStringLiteral("Also receive mail on this port (0: any free port) and print a line for each mail."), QStringLiteral("n")};
    QCommandLineOption answerFault{QStringLiteral("answer-fault"), QStringLiteral("Every matching GET: drip, trickle, oversize, oversize-no-length or status."), QStringLiteral("name")};
    QCommandLineOption answerPaths{QStringLiteral("answer-fault-paths"), QStringLiteral("Regular expression of the paths the answer fault takes."), QStringLiteral("regex")};
    QCommandLineOption answerBytes{QStringLiteral("answer-fault-bytes"), QStringLiteral("Bytes the faulty answers announce (default 1 GiB), or the status they answer."), QStringLiteral("n"), QStringLiteral("1073741824")};
    QCommandLineOption answerRate{QStringLiteral("answer-rate"), QStringLiteral("Bytes a second of a trickle answer (default 150)."), QStringLiteral("n"), QStringLiteral("150")};
    QCommandLineOption smtpDelay{QStringLiteral("smtp-delay"), QStringLiteral("Acknowledge each mail only this many milliseconds after its end."), QStringLiteral("ms"), QStringLiteral("0")};
    QCommandLineParser parser;

    void Parse(const QCoreApplication& app)
    {
        parser.setApplicationDescription(QStringLiteral("Local stand-in for the publisher's servers (127.0.0.1 only)."));
        parser.addHelpOption();
        parser.addOptions({accounts, port, scenario, cert, key, log, folder, signing, fault, archiveFault, sample, sampleSeed, sampleDate, quotePrices,
                           publications, answerFault, answerPaths, answerBytes, answerRate, smtp, smtpDelay});
        parser.process(app);
    }
    bool IsSet(const QCommandLineOption& o) const { return parser.isSet(o); }
    QString Value(const QCommandLineOption& o) const { return parser.value(o); }
};

// The value a name given on the command line stands for; nullopt (and a message) for an unknown one.
template <typename T>
std::optional<T> Named(const QString& what, const QString& name, std::initializer_list<std::pair<const char*, T>> names, QTextStream& err)
{
    for (const auto& [n, value] : names)
        if (name == QLatin1String(n))
            return value;
    err << "Unknown " << what << ": " << name << Qt::endl;
    return std::nullopt;
}

// What the server answers: accounts, log-on scenario, folders, signing key and faults. False
// (with a message) for a bad option.
bool SetUpAnswers(const Options& o, pryxserver::PublisherServer& server, QTextStream& err)
{
    using pryxserver::PackageFault;
    if (o.IsSet(o.accounts)) {
        QString error;
        const auto accounts = pryxserver::ReadAccountsFile(o.Value(o.accounts), &error);
        if (!error.isEmpty()) {
            err << error << Qt::endl;
            return false;
        }
        for (const auto& a : accounts)
            server.AddAccount(a.first, a.second);
    }
    const auto scenario = Named<pryxserver::LogonScenario>(QStringLiteral("scenario"), o.Value(o.scenario),
                                                           {{"normal", pryxserver::LogonScenario::Normal},
                                                            {"forbidden", pryxserver::LogonScenario::Forbidden},
                                                            {"error", pryxserver::LogonScenario::ServerError},
                                                            {"not-servlet", pryxserver::LogonScenario::NotTheServlet}},
                                                           err);
    if (!scenario)
        return false;
    if (*scenario != pryxserver::LogonScenario::Normal)
        server.SetLogonScenario(*scenario);
    if (o.IsSet(o.folder))
        server.SetDownloadFolder(o.Value(o.folder));
    if (o.IsSet(o.publications))
        server.SetPublicationFolder(o.Value(o.publications));
    if (o.IsSet(o.signing)) {
        QString error;
        const QByteArray key = pryxserver::ReadKeyFile(o.Value(o.signing), &error);
        if (key.size() != 64) {
            err << (error.isEmpty() ? QStringLiteral("No signing key in ") + o.Value(o.signing) : error) << Qt::endl;
            return false;
        }
        server.SetSigningKey(key);
    }
    const std::initializer_list<std::pair<const char*, PackageFault>> faults = {
        {"none", PackageFault::None}, {"truncated", PackageFault::Truncated}, {"slow", PackageFault::Slow}, {"no-length", PackageFault::NoContentLength}};
    const auto fault = Named<PackageFault>(QStringLiteral("package fault"), o.Value(o.fault),
                                           {{"none", PackageFault::None},
                                            {"bad-signature", PackageFault::BadSignature},
                                            {"truncated", PackageFault::Truncated},
                                            {"slow", PackageFault::Slow},
                                            {"no-length", PackageFault::NoContentLength}},
                                           err);
    if (!fault)
        return false;
    if (*fault != PackageFault::None)
        server.SetPackageFault(*fault);
    const auto archiveFault = Named<PackageFault>(QStringLiteral("archive fault"), o.Value(o.archiveFault), faults, err);
    if (!archiveFault)
        return false;
    if (*archiveFault != PackageFault::None)
        server.SetArchiveFault(*archiveFault);
    if (o.IsSet(o.answerFault)) {
        using pryxserver::AnswerFault;
        const auto answerFault = Named<AnswerFault>(QStringLiteral("answer fault"), o.Value(o.answerFault),
                                                    {{"drip", AnswerFault::Drip},
                                                     {"trickle", AnswerFault::Trickle},
                                                     {"status", AnswerFault::Status},
                                                     {"oversize", AnswerFault::Oversize},
                                                     {"oversize-no-length", AnswerFault::OversizeUnannounced}},
                                                    err);
        if (!answerFault)
            return false;
        const qint64 bytes = *answerFault == AnswerFault::Status && !o.IsSet(o.answerBytes) ? 500 : o.Value(o.answerBytes).toLongLong();
        server.SetAnswerFault(*answerFault, o.Value(o.answerPaths), bytes);
        server.SetAnswerRate(o.Value(o.answerRate).toInt());
    }
    return true;
}

// The sample market and its quotes. Built while the server listens, with the answers made from
// them held meanwhile (not on a handler, whose wait is bounded: on a busy machine the building
// may outlast it), so that every such answer comes from them.
struct SampleData {
    SampleData(uint seed, const QDate& date) : market(seed, date), quotes(market) {}
    const SampleMarket market;
    const pryxserver::SampleQuotes quotes;
};

// The sample market's daily and intraday prices and its quotes.
void ServeSampleMarket(pryxserver::PublisherServer& server, const std::shared_ptr<const SampleData>& sample, const QString& quotePriceFile)
{
    server.SetDailySource([sample](int32_t id) -> std::optional<QByteArray> {
        const SampleCompany* company = sample->market.Find(id);
        if (!company)
            return std::nullopt;
        return SamplePriceCache(sample->market, *company);
    });
    // Intraday prices that move every five minutes, so that a newcomer sees the list's prices
    // change; the archive is made once per five minutes.
    struct IntradayCache {
        std::mutex mutex;
        qint64 slot = -1;
        QByteArray zip;
        QDateTime time;
    };
    auto cache = std::make_shared<IntradayCache>();
    server.SetIntradaySource([sample, cache]() -> std::pair<QByteArray, QDateTime> {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const qint64 slot = now / 300;
        std::lock_guard lock(cache->mutex);
        if (slot != cache->slot) {
            QTemporaryDir dir;
            QFile kwd(dir.filePath(QStringLiteral("intraday.kwd")));
            if (dir.isValid() && kwd.open(QIODevice::WriteOnly)) {
                kwd.write(SampleIntradayBytes(sample->market, int32_t(slot * 300), slot));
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
    // Quotes of the sample companies and indexes follow their intraday prices; the price file
    // (read at every request) sets a last price by hand.
    server.SetQuoteSource([sample, quotePriceFile](const QString& symbol) -> std::optional<pryxserver::QuoteFields> {
        const QHash<QString, double> prices = pryxserver::ReadQuotePrices(quotePriceFile);
        const auto it = prices.constFind(symbol.toUpper());
        return sample->quotes.Quote(symbol, QDateTime::currentDateTime(), it != prices.constEnd() ? std::optional<double>(*it) : std::nullopt);
    });
    // A ticker the sample does not hold is unknown to the quote service: it is left out of the
    // answer, as the publisher's service leaves it out, not given a made-up quote.
    server.SetGenerateQuotes(false);
}

// The mail sink, printing a line a mail (from the main thread; the sink keeps the mails).
bool StartMailSink(const Options& o, pryxserver::SmtpSink& smtp, QCoreApplication& app, QTextStream& out, QTextStream& err)
{
    smtp.SetMailHandler([&app, &out](const pryxserver::ReceivedMail& mail) {
        const QString line = QStringLiteral("Mail %1 from %2 to %3, %4 bytes: %5")
                                 .arg(mail.number)
                                 .arg(mail.from, mail.to.join(QStringLiteral(", ")))
                                 .arg(mail.data.size())
                                 .arg(mail.Subject());
        threads::PostTo(&app, [&out, line] { out << line << Qt::endl; });
    });
    if (!smtp.Start(o.Value(o.smtp).toInt())) {
        err << "Cannot receive mail on 127.0.0.1 port " << o.Value(o.smtp) << Qt::endl;
        return false;
    }
    out << "Receiving mail on 127.0.0.1 port " << smtp.Port() << Qt::endl;
    if (const int delay = o.Value(o.smtpDelay).toInt(); delay > 0)
        smtp.DelayReplies(delay, std::numeric_limits<int>::max());
    return true;
}

// Prints the requests the server logs, a line each, every 200 ms.
void PrintRequests(pryxserver::PublisherServer& server, QCoreApplication& app, QTextStream& out)
{
    auto printed = std::make_shared<quint64>(0);
    auto* timer = new QTimer(&app);
    QObject::connect(timer, &QTimer::timeout, [&server, &out, printed] {
        // The server keeps only its latest requests; those it dropped are not printed.
        for (const pryxserver::LoggedRequest& r : server.RequestsAfter(*printed)) {
            out << r.method << ' ' << r.path << Qt::endl;
            *printed = r.number;
        }
    });
    timer->start(200);
}

// SIGINT and SIGTERM end the event loop.
bool QuitOnSignals(QCoreApplication& app)
{
    if (::pipe(g_signalPipe) != 0)
        return false;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    return true;
}

// Every client holds a descriptor: the server may open as many as the system lets it, 65536 at
// most (the server's own bound of connections is lower).
void RaiseDescriptorLimit()
{
    if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < std::min<rlim_t>(files.rlim_max, 65536)) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 65536);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pryx-publisher-server"));
    RaiseDescriptorLimit();
    Options o;
    o.Parse(app);

    QTextStream err(stderr);
    pryxserver::PublisherServer server;
    if (!SetUpAnswers(o, server, err))
        return 2;
    const QDate sampleDate = o.IsSet(o.sampleDate) ? QDate::fromString(o.Value(o.sampleDate), Qt::ISODate) : QDate::currentDate();
    if (o.IsSet(o.sample) && !sampleDate.isValid()) {
        err << "Unknown sample date: " << o.Value(o.sampleDate) << Qt::endl;
        return 2;
    }
    if (o.IsSet(o.sample))
        server.HoldSourceAnswers(true);

    pryxserver::ServerOptions options;
    options.port = o.Value(o.port).toInt();
    options.certFile = o.Value(o.cert);
    options.keyFile = o.Value(o.key);
    if (!server.Start(options)) {
        err << "Cannot listen on 127.0.0.1 port " << options.port << Qt::endl;
        return 1;
    }
    QTextStream out(stdout);
    out << "Listening on " << server.BaseUrl() << Qt::endl;
    pryxserver::SmtpSink smtp;
    if (o.IsSet(o.smtp) && !StartMailSink(o, smtp, app, out, err))
        return 1;
    if (o.IsSet(o.sample)) {
        ServeSampleMarket(server, std::make_shared<const SampleData>(o.Value(o.sampleSeed).toUInt(), sampleDate), o.Value(o.quotePrices));
        server.HoldSourceAnswers(false);
        out << "Sample market ready" << Qt::endl;
    }
    if (!QuitOnSignals(app))
        return 1;
    if (o.IsSet(o.log))
        PrintRequests(server, app, out);
    const int rc = app.exec();
    smtp.Stop();
    server.Stop();
    return rc;
}
