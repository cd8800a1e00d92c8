/*
 * Runs the publisher server and lets its owner change its behaviour while it runs. Start loads the
 * TLS files if both are given, opens the port and hands the connection loop two callbacks into the
 * answers object, one to answer a request and one to tell whether it has to wait. The setters
 * write to that same object, under its mutex or to its atomics, so a change counts for answers
 * that read it afterwards. The settings live apart from the loop and survive Stop and a new Start.
 * The free functions map addresses to stored paths, read key and account files and make up quotes.
 */
#include "tools/server/PublisherServer.h"

#include "tools/server/ConnectionLoop.h"
#include "tools/server/PublisherAnswers.h"
#include "tools/server/TlsContext.h"

#include <QFile>
#include <QRegularExpression>

#include <sodium.h>

#include <algorithm>
#include <cmath>

namespace pryxserver {

// Tells a header that is missing from one that is present but empty, which Header cannot: it
// returns empty bytes for both.
bool LoggedRequest::HasHeader(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// With a repeated header the first one counts.
QByteArray LoggedRequest::Header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

// The order of the members matters: they are destroyed from the last to the first, so the loop
// goes before the TLS context and the answers that it uses.
struct PublisherServer::Impl {
    PublisherAnswers answers;
    std::unique_ptr<TlsContext> tls;
    std::unique_ptr<ConnectionLoop> loop;
    int port = 0;
    bool https = false;
};

PublisherServer::PublisherServer()
    : d(std::make_unique<Impl>())
{
    // libsodium must be initialised before its other functions are used. A repeated call does no
    // harm, so several servers may be made in one process.
    if (sodium_init() < 0)
        d->answers.signingKey.clear();
    AddFile(QStringLiteral("/install/latest/update.htm"),
            "<html><head><title>Program Update</title></head><body><h1>Marrowby Tallyvane program update</h1>"
            "<p>The program has the latest new features and enhancements.</p></body></html>\n");
}

PublisherServer::~PublisherServer()
{
    Stop();
}

bool PublisherServer::Start(const ServerOptions& options)
{
    // Makes Start usable as a restart: the old loop is gone before the new one listens, perhaps on
    // the same port.
    Stop();
    // Both files are needed for https; with one of them missing the server speaks plain HTTP.
    d->https = !options.certFile.isEmpty() && !options.keyFile.isEmpty();
    if (d->https) {
        d->tls = TlsContext::Load(QFile::encodeName(options.certFile).toStdString(), QFile::encodeName(options.keyFile).toStdString());
        if (!d->tls)
            return false;
    }
    int port = 0;
    // Listen reports the port through its last argument, and that value, not the one in the
    // options, is what Port and BaseUrl give.
    const int listening = ConnectionLoop::Listen(options.host.toStdString(), options.port, options.limits, &port);
    if (listening < 0) {
        d->tls.reset();
        return false;
    }
    d->port = port;
    // The callbacks hold a plain pointer. It stays good because Impl owns the answers and lets go
    // of the loop first.
    PublisherAnswers* answers = &d->answers;
    answers->SetSigningBound(options.limits.signingBytes);
    d->loop = std::make_unique<ConnectionLoop>(
        listening, d->tls ? d->tls->Get() : nullptr, options.limits, [answers](const HttpRequest& request) { return answers->Answer(request); },
        [answers](const HttpRequest& request) { return answers->Holds(request); });
    return true;
}

void PublisherServer::Stop()
{
    // The loop goes first, since it was given a bare pointer into the TLS context. Both resets do
    // nothing on a server that is not running.
    d->loop.reset();
    d->tls.reset();
}

int PublisherServer::Port() const
{
    return d->port;
}

// Names the loopback address whatever host was set in the options, so it is meant for clients on
// the same computer.
QString PublisherServer::BaseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(d->https ? QStringLiteral("https") : QStringLiteral("http")).arg(d->port);
}

std::vector<LoggedRequest> PublisherServer::Requests() const
{
    return d->answers.log.All();
}

std::vector<LoggedRequest> PublisherServer::RequestsAfter(quint64 number) const
{
    return d->answers.log.After(number);
}

std::vector<LoggedRequest> PublisherServer::RequestsTo(const QString& path) const
{
    return d->answers.log.To(path);
}

void PublisherServer::ClearLog()
{
    d->answers.log.Clear();
}

qint64 PublisherServer::SignedBytes() const
{
    return d->answers.SignedBytes();
}

QMap<QString, QString> PublisherServer::LastForm() const
{
    std::lock_guard lock(d->answers.mutex);
    return d->answers.lastForm;
}

// Fault, pattern and count change under one lock, so a request cannot meet a new fault with an old
// pattern. The count is raised to at least 1; for the Status fault it is the status code to send.
void PublisherServer::SetAnswerFault(AnswerFault fault, const QString& pathPattern, qint64 bytes)
{
    std::lock_guard lock(d->answers.mutex);
    d->answers.answerFault = fault;
    d->answers.answerFaultPaths = QRegularExpression(pathPattern);
    d->answers.answerFaultBytes = std::max<qint64>(bytes, 1);
}

// Takes effect just for answers made by an answer fault. A count of 0 or an empty function means
// no hold.
void PublisherServer::SetAnswerHold(qint64 afterBytes, std::function<bool()> release)
{
    std::lock_guard lock(d->answers.mutex);
    d->answers.answerHoldAt = afterBytes;
    d->answers.answerRelease = std::move(release);
}

void PublisherServer::SetAnswerRate(int bytesPerSecond)
{
    d->answers.answerRate = std::max(1, bytesPerSecond);
}

void PublisherServer::SetDownloadFolder(const QString& folder)
{
    std::lock_guard lock(d->answers.mutex);
    d->answers.downloadFolder = folder;
}

// Stores the time as four bytes, lowest first, whatever the computer's own byte order: 258 becomes
// 02 01 00 00. The cast to unsigned keeps the shifts well defined for negative times. The location
// is given without a leading slash.
void PublisherServer::SetStamp(const QString& location, qint32 time)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((quint32(time) >> (8 * i)) & 0xff);
    AddFile(QStringLiteral("/2433/") + location, bytes);
}

void PublisherServer::SetProgramPackage(const QByteArray& bytes)
{
    AddFile(QStringLiteral("/2433/install/latest/update.exe"), bytes);
}

void PublisherServer::SetPackageFault(PackageFault fault)
{
    std::lock_guard lock(d->answers.mutex);
    d->answers.packageFault = fault;
}

// Covers the intraday source and each served path that ends in ".zip".
void PublisherServer::SetArchiveFault(PackageFault fault)
{
    std::lock_guard lock(d->answers.mutex);
    d->answers.archiveFault = fault;
}

void PublisherServer::SetStampDelay(int ms)
{
    d->answers.stampDelayMs = ms;
}

void PublisherServer::SetStampsWithoutLength(bool on)
{
    d->answers.stampsWithoutLength = on;
}

// The length is not checked here. A key that is not of libsodium's secret-key length, an empty one
// included, means that no signatures are served.
void PublisherServer::SetSigningKey(const QByteArray& secretKey)
{
    std::lock_guard lock(d->answers.mutex);
    d->answers.signingKey = secretKey;
}

SigningKeys GenerateSigningKeys()
{
    SigningKeys keys;
    // On failure both keys come back empty, which is what a caller has to test for.
    if (sodium_init() < 0)
        return keys;
    // libsodium writes straight into the buffers, so they need their full size beforehand.
    keys.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    keys.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(keys.publicKey.data()),
                        reinterpret_cast<unsigned char*>(keys.secretKey.data()));
    return keys;
}

// Maps an address to a file name below the publication folder; empty means it is no publication
// page. The pattern is tied to the end alone, so any prefix will do: "/a/b/pdf/f123.pdf" gives
// "PDF/F123.pdf" and "/x/CY/list.html" gives "Web/CY/list.html".
QString PublicationFile(const QString& path)
{
    static const QRegularExpression page(
        QStringLiteral("/(?:pdf/f([0-9]{1,9})\\.pdf|(CY|QL)/([A-Za-z0-9_-]+\\.(?:pdf|html)))$"));
    const QRegularExpressionMatch m = page.match(path);
    if (!m.hasMatch() || path.contains(QLatin1String("..")))
        return {};
    // The number is captured by the first form of address alone, so an empty capture means the
    // second one matched.
    if (!m.captured(1).isEmpty())
        return QStringLiteral("PDF/F%1.pdf").arg(m.captured(1));
    return QStringLiteral("Web/%1/%2").arg(m.captured(2), m.captured(3));
}

void PublisherServer::SetPublicationFolder(const QString& folder)
{
    std::lock_guard lock(d->answers.mutex);
    d->answers.publicationFolder = folder;
}

// Reduces a long download address to the short path under which files are stored:
// "/ab1/77/2433/5m/123456/updates/a.zip" becomes "/2433/updates/a.zip". A number folder of fewer
// than six digits stays part of the path. An address of another shape is returned as it came.
QString DownloadNetworkPath(const QString& path)
{
    static const QRegularExpression route(QStringLiteral("^/[0-9a-z]+/[0-9]+/2433/(?:[0-9]+m/)?(?:[0-9]{6,}/)?(.*)$"));
    const QRegularExpressionMatch m = route.match(path);
    return m.hasMatch() ? QStringLiteral("/2433/") + m.captured(1) : path;
}

QByteArray ReadKeyFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
        return {};
    }
    // The first line that is neither blank nor a "#" comment is the key; what follows is not read.
    // Decoding skips characters that are not base64, so a damaged line shows, if at all, in the
    // length of the result. A file without a key gives empty bytes and leaves `error` alone.
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        return QByteArray::fromBase64(line);
    }
    return {};
}

// The first account switches on the check for quotes and daily files. Adding a known id again
// replaces its password.
void PublisherServer::AddAccount(const QString& userId, const QString& password)
{
    std::lock_guard lock(d->answers.mutex);
    d->answers.accounts.insert(userId, password);
}

void PublisherServer::AddFile(const QString& path, const QByteArray& bytes, const QDateTime& lastModified)
{
    std::lock_guard lock(d->answers.mutex);
    // The counter rises under the same lock, so bytes replaced at a path get a number of their own
    // and can be told from the earlier ones.
    d->answers.files.insert(path, PublisherAnswers::File{bytes, lastModified, ++d->answers.fileGeneration});
}

void PublisherServer::RemoveFile(const QString& path)
{
    // A file of the same path in the download folder, hidden until now, is served from here on.
    std::lock_guard lock(d->answers.mutex);
    d->answers.files.remove(path);
}

void PublisherServer::RequireProxyAccount(const QString& user, const QString& password)
{
    std::lock_guard lock(d->answers.mutex);
    d->answers.proxyUser = user;
    d->answers.proxyPassword = password;
}

void PublisherServer::SetDailySource(DailySource source)
{
    std::lock_guard lock(d->answers.mutex);
    d->answers.dailySource = std::move(source);
}

void PublisherServer::SetLogonScenario(LogonScenario scenario)
{
    std::lock_guard lock(d->answers.mutex);
    d->answers.scenario = scenario;
}

QByteArray QuoteSectionText(const QString& symbol, const QuoteFields& fields)
{
    // Writes "[IBM]" and then a "key=value" line per field, in the order given. Nothing is
    // escaped, so a value must not contain a line end.
    QByteArray text = '[' + symbol.toLatin1() + "]\n";
    for (const auto& [key, value] : fields)
        text += key + '=' + value + '\n';
    return text;
}

QuoteFields GeneratedQuote(const QString& symbol, const QDateTime& now)
{
    // A price between 5 and 205 from the symbol, moving a little every five minutes.
    const uint h = qHash(symbol, 7u);
    const double base = 5.0 + double(h % 20000) / 100.0;
    const qint64 slot = now.toSecsSinceEpoch() / 300;
    // The multiplication spreads neighbouring slots apart before the remainder is taken. A
    // remainder of 300 gives (300 - 200) / 10000, or +1 %: a base of 100.00 then sells at 101.00,
    // with a change of 1.00.
    const double move = double(int((h ^ uint(slot * 2654435761u)) % 401) - 200) / 10000.0;  // +-2 %
    const double last = std::round(base * (1.0 + move) * 100.0) / 100.0;
    const double change = std::round((last - base) * 100.0) / 100.0;
    auto num = [](double v) { return QByteArray::number(v, 'f', 2); };
    const QTime t = now.time();
    // High and low are taken from the larger and the smaller of last and base, so both prices lie
    // between them: for 100.00 and 101.00 they are 102.01 and 99.00.
    return {{"AskPrice", num(last + 0.05)}, {"AskSize", "10"}, {"BidPrice", num(last - 0.05)}, {"BidSize", "12"},
            {"ClosePrice", num(base)}, {"CompanyName", symbol.startsWith(QLatin1Char('$')) ? "Index-" + symbol.mid(1).toLatin1() : symbol.toLatin1() + " CORP"}, {"Dividend", "0.40"},
            {"EarningsPerShare", num(base / 18.0)}, {"ExDividendDate", "3/15"}, {"HighPrice", num(std::max(last, base) * 1.01)},
            {"ItemExchangeCode", "NYS"}, {"LastSalePrice", num(last)}, {"LastSaleSize", "100"},
            {"LastSaleTime", QByteArray::number(t.hour()) + ':' + QByteArray::number(t.minute()).rightJustified(2, '0')},
            {"LowPrice", num(std::min(last, base) * 0.99)}, {"NetChangePercent", num(base > 0 ? change / base * 100.0 : 0.0)},
            {"NetChangePrice", num(change)}, {"OpenPrice", num(base)}, {"PERatio", "18.0"}, {"SharesOutstanding", "125000"},
            {"Volatility", "0.30"}, {"Volume", QByteArray::number(100000 + h % 900000)}, {"YearHigh", num(base * 1.3)},
            {"YearLow", num(base * 0.7)}, {"Yield", "1.20"}};
}

void PublisherServer::SetQuote(const QString& symbol, const QuoteFields& fields)
{
    std::lock_guard lock(d->answers.mutex);
    // Stored in capitals because AnswerQuotes looks symbols up that way.
    d->answers.quotes.insert(symbol.toUpper(), fields);
}

void PublisherServer::SetQuoteSource(QuoteSource source)
{
    std::lock_guard lock(d->answers.mutex);
    d->answers.quoteSource = std::move(source);
}

void PublisherServer::SetGenerateQuotes(bool on)
{
    std::lock_guard lock(d->answers.mutex);
    d->answers.generateQuotes = on;
}

// A body that is not empty replaces the sections for all symbols; an empty one goes back to them.
void PublisherServer::SetQuoteBody(const QByteArray& body)
{
    std::lock_guard lock(d->answers.mutex);
    d->answers.quoteBody = body;
}

void PublisherServer::SetQuoteFault(QuoteFault fault)
{
    std::lock_guard lock(d->answers.mutex);
    d->answers.quoteFault = fault;
}

// The bytes are captured by value in a source that returns them each time, so this replaces a
// source set earlier.
void PublisherServer::SetIntradayArchive(const QByteArray& zipBytes, const QDateTime& lastModified)
{
    SetIntradaySource([zipBytes, lastModified] { return std::make_pair(zipBytes, lastModified); });
}

void PublisherServer::SetIntradaySource(IntradaySource source)
{
    std::lock_guard lock(d->answers.mutex);
    d->answers.intradaySource = std::move(source);
}

void PublisherServer::HoldSourceAnswers(bool held)
{
    // The flag has to change before the loop is told, or the loop would look again and find the
    // requests still held. The loop pointer is read without a lock, so this must not run while
    // Start or Stop does.
    d->answers.sourcesHeld = held;
    // Looked at again by the loop after the change: none is held past it.
    if (!held && d->loop)
        d->loop->Release();
}

int PublisherServer::HeldRequests() const
{
    return d->loop ? d->loop->Held() : 0;
}

std::vector<std::pair<QString, QString>> ReadAccountsFile(const QString& path, QString* error)
{
    std::vector<std::pair<QString, QString>> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
        return out;
    }
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // The first two words are the id and the password, so neither can contain a blank. Further
        // words are ignored, and a line with one word is skipped without an error.
        const QStringList parts = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (parts.size() >= 2)
            out.emplace_back(parts[0], parts[1]);
    }
    return out;
}

} // namespace pryxserver
