/*
 * Turns one parsed HTTP request into one answer for a demo publisher's server. Answer tries its
 * sources in a fixed order: a configured answer fault, the proxy account, the exact routes, the
 * method check, then the daily source, the intraday source, files and publication pages, and last
 * a 404. The helpers that return a bool leave the answer untouched when they return false, so the
 * next one can start from it. The settings are shared with the setters under a mutex that is not
 * recursive: handlers copy what they need, let go of it, and then call sources, open files or call
 * helpers that lock it again.
 */
#include "tools/server/PublisherAnswers.h"

#include <QUrlQuery>


namespace pryxserver {

namespace {

// Milliseconds since the epoch convert to the system clock's own ticks, so the file's time passes
// through without a detour over calendar fields or time zones.
std::string HttpDateOf(const QDateTime& time)
{
    return pryxserver::HttpDate(std::chrono::system_clock::time_point(std::chrono::milliseconds(time.toMSecsSinceEpoch())));
}

// The bytes, announced whole, of which only the first half is sent before the connection
// closes.
std::shared_ptr<AnswerBody> CutInHalf(QByteArray bytes)
{
    // The size must be taken before the bytes are moved into the pace, since the array is not to
    // be relied on afterwards. Five bytes stop at 2.
    PacedBody::Pace pace;
    pace.stopAt = bytes.size() / 2;
    pace.source = std::move(bytes);
    return std::make_shared<PacedBody>(std::move(pace));
}

// A paced answer of the file's bytes: held ones shared, a file read a piece at a time.
PacedBody::Pace PaceOf(const ServedFile& file)
{
    PacedBody::Pace pace;
    pace.source = file.Bytes();
    pace.file = file.File();
    return pace;
}

// One row of the demo's page table. The path becomes part of a route key, the other two go into
// the page's HTML.
struct DemoPageText {
    std::string path;
    std::string title;
    std::string text;
};

// Routes match the path letter for letter, which is why "/secure" and "/secure/" each have a row:
// without the second, the address with the slash would not find the page.
std::vector<DemoPageText> DemoPages()
{
    return {
        {"/pryxentry/entry_screen.cfm", "Welcome, subscriber",
         "You are logged on to the local publisher server of the demo. The company list, charts, portfolio quotes "
         "and the Online Update all come from this computer."},
        {"/", "Marrowby Publishing", "The publisher's home page of the demo: research, publications and the store."},
        {"/support.html", "Customer Service", "Questions about your subscription are answered here in the real service."},
        {"/secure/learn.html", "Learn to Invest", "Lessons on reading the research pages, ranks and charts."},
        {"/secure", "Subscriber Area", "The subscribers' own pages: the latest issues, the research archive and Learn to Invest."},
        {"/secure/", "Subscriber Area", "The subscribers' own pages: the latest issues, the research archive and Learn to Invest."},
        {"/news/marketnews.html", "Market Commentary", "The week's market commentary: how the averages moved, which industries led and what the ranks say now."},
        {"/news/calendar.html", "Economic Calendar", "The reports and releases of the coming weeks that move the markets."},
        {"/cgi-bin/SoftCart.exe/products/product.htm", "Products", "The publisher's products and subscriptions."},
    };
}

// Title and text go into the markup as they stand, so a row holding "&" or "<" has to be written
// as HTML already. The links at the foot name paths from DemoPages and have to change together
// with them.
std::string DemoPage(const std::string& title, const std::string& text)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head><body style=\"font-family:sans-serif;margin:2em\"><h1 style=\"color:#008080\">" + title +
           "</h1><p>" + text + "</p><p><a href=\"/\">Home</a> &middot; <a href=\"/news/marketnews.html\">Market Commentary</a>"
           " &middot; <a href=\"/news/calendar.html\">Economic Calendar</a> &middot; <a href=\"/secure\">Subscriber Area</a>"
           " &middot; <a href=\"/support.html\">Customer Service</a> &middot; <a href=\"/secure/learn.html\">Learn to Invest</a>"
           " &middot; <a href=\"/cgi-bin/SoftCart.exe/products/product.htm\">Products</a></p></body></html>";
}

// A 401 has to name the scheme it wants in WWW-Authenticate, or a client does not know to send
// Basic credentials. Authorised reads what comes back.
void Challenge(HttpAnswer& res)
{
    res.status = 401;
    res.SetHeader("WWW-Authenticate", "Basic realm=\"Marrowby\"");
    res.SetContent("Authorization required\n", "text/plain");
}

// "?GetQuote?ticker=+A+B": the command and the percent-decoded words of the query.
void SplitQuery(const std::string& target, QString& command, QStringList& words)
{
    // Without a "?" both results stay as the caller made them, empty: Holds then sees no quote
    // request, and AnswerLookup answers 400.
    const auto q = target.find('?');
    if (q == std::string::npos)
        return;
    // For "GetQuote?ticker=+A+B" the command becomes "GetQuote" and the rest "ticker=+A+B". The
    // part after "=" splits into "", "A" and "B", and the empty piece is dropped, leaving the
    // words A and B.
    QByteArray query = QByteArray::fromStdString(target.substr(q + 1));
    // The command ends at the second "?" as it stands; one written "%3F" stays part of the
    // command, which is then one the server does not know.
    const qsizetype q2 = query.indexOf('?');
    command = QString::fromLatin1(q2 < 0 ? query : query.left(q2));
    if (q2 < 0)
        return;
    QByteArray rest = query.mid(q2 + 1);
    // The name before "=" is not looked at. A rest without "=" gives no words at all.
    const qsizetype eq = rest.indexOf('=');
    rest = eq < 0 ? QByteArray() : rest.mid(eq + 1);
    // Splitting comes before decoding, so that an encoded plus stays inside its word: "A%2BB" is
    // the one word "A+B", not two.
    for (const QByteArray& w : rest.split('+'))
        if (!w.isEmpty())
            words.append(QString::fromLatin1(QByteArray::fromPercentEncoding(w)));
}

// Names the one path to which the package faults apply; ServeFile and ServeSignature both ask
// here. SetProgramPackage stores its bytes under the same path, so the two have to stay equal.
bool IsPackage(const QString& path)
{
    return path == QLatin1String("/2433/install/latest/update.exe");
}

// "/daily/F<id>.kwd", the id captured.
const QRegularExpression& DailyPath()
{
    // At most nine digits keeps the id within an int: 999999999 is below 2147483647, so the toInt
    // in AnswerDaily cannot overflow. The static is compiled once and shared by the worker
    // threads.
    static const QRegularExpression path(QStringLiteral("^/daily/F(\\d{1,9})\\.kwd$"));
    return path;
}

// The intraday archive, below /2433/ (DownloadNetworkPath).
const QRegularExpression& IntradayPath()
{
    // The path has to be in its short form already, so callers pass it through DownloadNetworkPath
    // first. The folder between "updates" and the archive is lower-case letters, one level deep.
    static const QRegularExpression path(QStringLiteral("^/2433/updates/[a-z]+/intraday\\.zip$"));
    return path;
}

} // namespace

// Runs on the loop's thread, so it takes no lock: it reads the atomic flag and the request alone.
// It judges by the address, not by the settings, so a daily request is held even when no daily
// source is set, and a GetQuote even when a fixed body would answer it.
bool PublisherAnswers::Holds(const HttpRequest& request) const
{
    if (!sourcesHeld || (request.method != "GET" && request.method != "HEAD"))
        return false;
    const QString path = QString::fromStdString(request.path);
    if (path == QLatin1String("/quoteserver/quoteserver.dll")) {
        // The look-ups answer from the server's own list.
        QString command;
        QStringList words;
        SplitQuery(request.target, command, words);
        return command == QLatin1String("GetQuote");
    }
    return DailyPath().match(path).hasMatch() || IntradayPath().match(DownloadNetworkPath(path)).hasMatch();
}

// Fills the look-up list and then the routes. No lock is needed, as no other thread can have the
// object yet. In each entry the kind comes first; field 0 is the symbol and field 1 the name that
// is searched, except for options, where field 0 is the underlying symbol. Names are in capitals
// because AnswerLookup upper-cases the words it searches for.
PublisherAnswers::PublisherAnswers()
{
    const char* const stocks[][2] = {
        {"AAPL", "APPLE INC"}, {"AMZN", "AMAZON.COM INC"}, {"IBM", "INTERNATIONAL BUSINESS MACHINES"},
        {"MSFT", "MICROSOFT CORP"}, {"GE", "GENERAL ELECTRIC CO"}, {"GM", "GENERAL MOTORS CO"},
        {"GIS", "GENERAL MILLS INC"}, {"KO", "COCA-COLA CO"}, {"XOM", "EXXON MOBIL CORP"}};
    for (const auto& s : stocks)
        lookups.emplace_back(QStringLiteral("US"), QStringList{QString::fromLatin1(s[0]), QString::fromLatin1(s[1])});
    const char* const canada[][2] = {{"RY.TO", "ROYAL BANK OF CANADA"}, {"BCE.TO", "BCE INC"}, {"CNR.TO", "CANADIAN NATIONAL RAILWAY"}};
    for (const auto& s : canada)
        lookups.emplace_back(QStringLiteral("CA"), QStringList{QString::fromLatin1(s[0]), QString::fromLatin1(s[1])});
    lookups.emplace_back(QStringLiteral("MM"), QStringList{QStringLiteral("VMMXX"), QStringLiteral("VANGUARD PRIME MONEY MARKET")});
    lookups.emplace_back(QStringLiteral("MM"), QStringList{QStringLiteral("FDRXX"), QStringLiteral("FIDELITY CASH RESERVES")});
    lookups.emplace_back(QStringLiteral("MF"), QStringList{QStringLiteral("VFINX"), QStringLiteral("VANGUARD 500 INDEX FUND")});
    lookups.emplace_back(QStringLiteral("MF"), QStringList{QStringLiteral("FCNTX"), QStringLiteral("FIDELITY CONTRAFUND")});
    lookups.emplace_back(QStringLiteral("INDEX"), QStringList{QStringLiteral("$DJI"), QStringLiteral("DOW JONES INDUSTRIAL AVERAGE")});
    lookups.emplace_back(QStringLiteral("INDEX"), QStringList{QStringLiteral("$SPX"), QStringLiteral("S&P 500 INDEX")});
    lookups.emplace_back(QStringLiteral("INDEX"), QStringList{QStringLiteral("$COMP"), QStringLiteral("NASDAQ COMPOSITE INDEX")});
    lookups.emplace_back(QStringLiteral("INDEX"), QStringList{QStringLiteral("$XAX"), QStringLiteral("AMEX COMPOSITE INDEX")});
    const char* const options[][5] = {
        {"IBM", "IBM JAN 120 CALL", "IBMAD", "120.00", "3.25"}, {"IBM", "IBM JAN 120 PUT", "IBMMD", "120.00", "2.10"},
        {"IBM", "IBM FEB 125 CALL", "IBMBE", "125.00", "1.80"}};
    for (const auto& o : options)
        lookups.emplace_back(QStringLiteral("OPTION"), QStringList{QString::fromLatin1(o[0]), QString::fromLatin1(o[1]),
                                                                   QString::fromLatin1(o[2]), QString::fromLatin1(o[3]), QString::fromLatin1(o[4])});
    // The handlers made here capture `this`, so they are tied to this object's address and must
    // not outlive it.
    AddRoutes();
}

// Answers by the first that applies: a fault with its own text, the fixed body, or one section per
// symbol. The Truncated fault is handled last because it needs the finished body to cut.
void PublisherAnswers::AnswerQuotes(const QStringList& symbols, HttpAnswer& res)
{
    QByteArray body;
    QuoteFault fault;
    {
        std::lock_guard lock(mutex);
        fault = quoteFault;
        body = quoteBody;
    }
    if (fault == QuoteFault::ServerError) {
        res.status = 500;
        res.SetContent("Internal server error\n", "text/plain");
        return;
    }
    // This fault and ErrorText leave the status alone: the trouble is in the body, and the client
    // has to find it by parsing.
    if (fault == QuoteFault::Garbage) {
        res.SetContent("\x01\x7f<html>[[[=\n=Yield\n]]", "text/plain");
        return;
    }
    if (fault == QuoteFault::ErrorText) {
        res.SetContent("[error] upstream feed timeout\n[retry] after=30s\nYield=\n", "text/plain");
        return;
    }
    // A fixed body replaces the sections whatever symbols were asked for. Otherwise one `now`
    // serves the whole request, so its generated quotes fall into the same five-minute slot.
    if (body.isEmpty()) {
        const QDateTime now = QDateTime::currentDateTime();
        for (const QString& s : symbols) {
            std::optional<QuoteFields> fields;
            PublisherServer::QuoteSource source;
            bool generate;
            {
                // The lock is taken anew for each symbol and let go before the source is called: a
                // source may be slow, or may call a setter that takes the same mutex. A setting
                // changed midway therefore counts from the next symbol on.
                std::lock_guard lock(mutex);
                auto it = quotes.constFind(s.toUpper());
                if (it != quotes.constEnd())
                    fields = *it;
                source = quoteSource;
                generate = generateQuotes;
            }
            // A quote set by hand wins over the source, and the source over a generated one. A
            // symbol that none of them knows is left out of the body without an error.
            if (!fields && source)
                fields = source(s.toUpper());
            if (!fields && generate)
                fields = GeneratedQuote(s.toUpper(), now);
            if (fields)
                body += QuoteSectionText(s.toUpper(), *fields);
        }
    }
    if (fault == QuoteFault::Truncated)
        res.SetBody(CutInHalf(std::move(body)), "text/plain");
    else
        res.SetContent(std::move(body), "text/plain");
}

// Finds the entries of one kind that match the words and writes a line for each. Names are matched
// anywhere in field 1, so "GENERAL" with GetNameUS finds GE, GM and GIS, while "KO" finds nothing,
// because the symbol itself is not searched.
void PublisherAnswers::AnswerLookup(const QString& command, const QStringList& words, HttpAnswer& res)
{
    static const QMap<QString, QString> kinds{{QStringLiteral("GetNameUS"), QStringLiteral("US")},
                                              {QStringLiteral("GetNameCA"), QStringLiteral("CA")},
                                              {QStringLiteral("GetNameMM"), QStringLiteral("MM")},
                                              {QStringLiteral("GetNameMF"), QStringLiteral("MF")},
                                              {QStringLiteral("GetNameINDEX"), QStringLiteral("INDEX")},
                                              {QStringLiteral("GetOptionChain"), QStringLiteral("OPTION")}};
    // A command missing from the map gives an empty kind, which no entry has, so empty can stand
    // for unknown. The comparison heeds case.
    const QString kind = kinds.value(command);
    if (kind.isEmpty()) {
        res.status = 400;
        res.SetContent("Unknown command\n", "text/plain");
        return;
    }
    // The words are joined again with blanks, so "GENERAL" and "MILLS" search for "GENERAL MILLS"
    // and leave just one entry.
    const QString text = words.join(QLatin1Char(' ')).toUpper();
    QByteArray body = "<answer>\n";
    // Held to the end of the function, because the loop below walks the shared list by reference.
    std::lock_guard lock(mutex);
    for (const auto& [k, fields] : lookups) {
        // An empty text would match every name, as each string contains the empty one; it is
        // turned into an answer without values instead.
        if (k != kind || fields.size() < 2 || text.isEmpty())
            continue;
        // Options go by the start of the underlying symbol: "IB" lists the three IBM contracts,
        // but "IBM JAN" lists none, since field 0 holds just "IBM".
        const bool match = kind == QLatin1String("OPTION") ? fields[0].startsWith(text) : fields[1].contains(text);
        if (!match)
            continue;
        body += "value=";
        // The separator follows every field, the last one too: "value=KO", \x02, "COCA-COLA CO",
        // \x02, then the line end. The fields themselves must not contain it.
        for (const QString& f : fields)
            body += f.toLatin1() + '\x02';
        body += '\n';
    }
    res.SetContent(std::move(body), "text/plain");
}

// True when the request carries Basic credentials of a known account.
bool PublisherAnswers::Authorised(const HttpRequest& req) const
{
    // Takes the mutex further down, so a caller must not hold it. With no accounts added it
    // refuses everyone; handlers that are open in that case check for an empty account list first.
    const std::string value = req.Header("Authorization");
    static const std::string prefix = "Basic ";
    // A missing or short header compares unequal here, which also keeps the substr below within
    // the string.
    if (value.compare(0, prefix.size(), prefix) != 0)
        return false;
    const QByteArray decoded = QByteArray::fromBase64(QByteArray::fromStdString(value.substr(prefix.size())));
    // The first colon divides the two, so a password may contain colons but a user name may not:
    // "ann:a:b" is user "ann" with password "a:b".
    const qsizetype colon = decoded.indexOf(':');
    if (colon < 0)
        return false;
    const QString user = QString::fromUtf8(decoded.left(colon));
    const QString pass = QString::fromUtf8(decoded.mid(colon + 1));
    std::lock_guard lock(mutex);
    auto it = accounts.constFind(user);
    return it != accounts.constEnd() && *it == pass;
}

bool PublisherAnswers::ProxyAuthorised(const HttpRequest& req) const
{
    std::lock_guard lock(mutex);
    // An empty user name switches the check off, whatever the password is.
    if (proxyUser.isEmpty())
        return true;
    // The expected header is built whole and compared as encoded text, so nothing sent by the
    // client is decoded. User "u" with password "p" expects "Basic dTpw".
    const QByteArray expected = "Basic " + (proxyUser + ':' + proxyPassword).toUtf8().toBase64();
    return QByteArray::fromStdString(req.Header("Proxy-Authorization")) == expected;
}

// Returns a copy, so that the log-on and log-off handlers hold no lock when they go on to
// Authorised, which takes it.
LogonScenario PublisherAnswers::Scenario() const
{
    std::lock_guard lock(mutex);
    return scenario;
}

// A file added in memory, else one in the download folder, opened without the lock.
std::optional<ServedFile> PublisherAnswers::Lookup(const QString& path) const
{
    // Bytes in memory hide a file of the same path in the folder. They are handed over from inside
    // the lock because the entry may be replaced or removed as soon as it is released.
    QString folder;
    {
        std::lock_guard lock(mutex);
        auto it = files.constFind(path);
        if (it != files.constEnd())
            return ServedFile::InMemory(it->bytes, it->lastModified, it->generation);
        folder = downloadFolder;
    }
    // The folder wants a relative name, so the leading slash is cut: "/2433/a.zip" is looked for
    // as "2433/a.zip". A path without the slash has no file.
    if (!path.startsWith('/'))
        return std::nullopt;
    return ServedFile::OpenBelow(folder, path.mid(1));
}

// A publication page below the publication folder, whatever prefix and origin the address
// carries (see PublicationFile).
bool PublisherAnswers::ServePublication(const QString& path, HttpAnswer& res)
{
    QString folder;
    {
        std::lock_guard lock(mutex);
        folder = publicationFolder;
    }
    // An empty name means the address is no publication page; the folder is then not touched, and
    // the request goes on to the 404.
    const QString relative = PublicationFile(path);
    const std::optional<ServedFile> file = relative.isEmpty() ? std::nullopt : ServedFile::OpenBelow(folder, relative);
    if (!file)
        return false;
    // PublicationFile lets just the endings .pdf and .html through, so what is not a PDF here is
    // HTML.
    res.SetBody(file->Body(), relative.endsWith(QLatin1String(".pdf")) ? "application/pdf" : "text/html");
    return true;
}

// "<file>.sig": the detached signature of a served file, Ed25519ph (multi-part), which the
// program checks as it reads the file.
bool PublisherAnswers::ServeSignature(const QString& path, HttpAnswer& res)
{
    QByteArray key;
    PackageFault fault;
    {
        std::lock_guard lock(mutex);
        key = signingKey;
        fault = packageFault;
    }
    // Without a key of the full secret-key length no signature exists, and the ".sig" address is
    // treated like any unknown path. A file really stored under that name has been found by
    // ServeFile before this point.
    if (!path.endsWith(QLatin1String(".sig")) || key.size() != crypto_sign_SECRETKEYBYTES)
        return false;
    const QString base = path.left(path.size() - 4);
    const std::optional<ServedFile> signedFile = Lookup(base);
    if (!signedFile)
        return false;
    // The fault spoils the package's signature alone; signatures of other files stay good while it
    // is set.
    const bool spoiled = IsPackage(base) && fault == PackageFault::BadSignature;
    std::shared_ptr<SignatureBody> body = m_signatures.Wait(m_signatures.Of(*signedFile, key, spoiled));
    // No body means the bound on bytes waiting to be signed left no room. The answer is still
    // true, as the request has been dealt with: false would send it on and turn a passing shortage
    // into a 404.
    if (!body) {
        res.status = 503;
        res.SetHeader("Retry-After", "1");
        res.SetContent("Too many signatures are being made, try again shortly\n", "text/plain");
        return true;
    }
    res.SetBody(std::move(body), "application/octet-stream");
    return true;
}

// Looks the path up and sends the bytes, bent by the fault that applies to this kind of file.
// Answer calls it twice, first with the path as asked and then with its short form.
bool PublisherAnswers::ServeFile(const QString& path, HttpAnswer& res)
{
    const std::optional<ServedFile> file = Lookup(path);
    if (!file)
        return ServeSignature(path, res);
    if (file->LastModified().isValid())
        res.SetHeader("Last-Modified", HttpDateOf(file->LastModified()));
    // Read after Lookup, which takes the same mutex itself.
    PackageFault fault;
    PackageFault signatureFault;
    QByteArray key;
    {
        std::lock_guard lock(mutex);
        fault = path.endsWith(QLatin1String(".zip")) ? archiveFault : packageFault;
        signatureFault = packageFault;
        key = signingKey;
    }
    // Narrows the fault read above to the files it is meant for: the package and the .zip archives
    // keep theirs, stamps may lose their length, and the rest are sent as they are.
    if (stampsWithoutLength && path.endsWith(QLatin1String(".kwc")))
        fault = PackageFault::NoContentLength;
    else if (!IsPackage(path) && !path.endsWith(QLatin1String(".zip")))
        fault = PackageFault::None;
    // A bad signature leaves the file itself whole, so it takes the ordinary way.
    if (fault == PackageFault::None || fault == PackageFault::BadSignature) {
        const char* type = path.endsWith(QLatin1String(".htm")) || path.endsWith(QLatin1String(".html")) ? "text/html"
                           : path.endsWith(QLatin1String(".pdf"))                                         ? "application/pdf"
                                                                                                          : "application/octet-stream";
        // Its signature is made as it is sent: the client that takes it finds it made.
        if (file->File() && key.size() == crypto_sign_SECRETKEYBYTES)
            m_signatures.SignAsSent(*file->File(), *file, key, IsPackage(path) && signatureFault == PackageFault::BadSignature);
        res.SetBody(file->Body(), type);
        return true;
    }
    PacedBody::Pace pace = PaceOf(*file);
    if (fault == PackageFault::Truncated) {
        // Announced whole, only the first half is sent before the connection closes.
        pace.stopAt = (pace.file ? pace.file->Length() : pace.source.size()) / 2;
    } else if (fault == PackageFault::NoContentLength) {
        pace.chunked = true;
    } else {
        // Slow: 8 KiB every 200 ms, time to cancel.
        pace.piece = 8192;
        pace.interval = std::chrono::milliseconds(200);
    }
    res.SetBody(std::make_shared<PacedBody>(std::move(pace)), "application/octet-stream");
    return true;
}

// Answers with filler or a bare status instead of the real content, for paths that match the
// fault's pattern.
bool PublisherAnswers::ServeAnswerFault(const HttpRequest& req, HttpAnswer& res)
{
    PacedBody::Pace pace;
    AnswerFault fault;
    {
        std::lock_guard lock(mutex);
        fault = answerFault;
        // Matched under the lock, since the pattern is shared with the setter. It is searched for
        // anywhere in the path, so one meant for a single address needs "^" and "$".
        if (fault == AnswerFault::None || !answerFaultPaths.match(QString::fromStdString(req.path)).hasMatch())
            return false;
        pace.length = answerFaultBytes;
        if (answerHoldAt > 0 && answerRelease) {
            pace.holdAt = answerHoldAt;
            pace.release = answerRelease;
        }
    }
    switch (fault) {
    case AnswerFault::Status:
        // For this fault the byte count is the status code: 503 set as bytes gives a 503.
        res.status = int(pace.length);
        res.SetContent("Not this time\n", "text/plain");
        return true;
    case AnswerFault::Drip:
        // One byte a second: the default of 64 bytes takes about a minute. A hold set above is
        // dropped, for this fault and for Trickle.
        pace.piece = 1;
        pace.interval = std::chrono::seconds(1);
        pace.holdAt = -1;
        break;
    case AnswerFault::Trickle:
        // A tenth of the second's bytes every 100 ms.
        pace.piece = std::max(1, answerRate.load() / 10);
        pace.interval = std::chrono::milliseconds(100);
        pace.holdAt = -1;
        break;
    case AnswerFault::OversizeUnannounced:
        pace.chunked = true;
        break;
    default:
        break;
    }
    // Filler made as it goes: a gigabyte answer holds no gigabyte here.
    res.SetBody(std::make_shared<PacedBody>(std::move(pace)), "application/octet-stream");
    return true;
}

// Returns false when the path is no daily file, no source is set or the source has nothing for the
// id; Answer then looks among the files.
bool PublisherAnswers::AnswerDaily(const HttpRequest& r, HttpAnswer& res)
{
    const QRegularExpressionMatch daily = DailyPath().match(QString::fromStdString(r.path));
    if (!daily.hasMatch())
        return false;
    PublisherServer::DailySource source;
    bool needAccount = false;
    {
        std::lock_guard lock(mutex);
        source = dailySource;
        needAccount = !accounts.isEmpty();
    }
    if (!source)
        return false;
    // The account is asked for before the source is called, so a refused request costs it nothing.
    if (needAccount && !Authorised(r)) {
        Challenge(res);
        return true;
    }
    // Called without the lock, on a copy, so that a setter may replace the source meanwhile.
    // Leading zeros fall away: "F007" asks for 7.
    std::optional<QByteArray> bytes = source(daily.captured(1).toInt());
    if (!bytes)
        return false;
    res.SetContent(std::move(*bytes), "application/octet-stream");
    return true;
}

// Once a source is set it answers before any file stored at the same path. Without one, ServeFile
// can still find the archive among the files.
bool PublisherAnswers::AnswerIntraday(const QString& path, HttpAnswer& res)
{
    PublisherServer::IntradaySource intraday;
    PackageFault fault;
    {
        std::lock_guard lock(mutex);
        intraday = intradaySource;
        fault = archiveFault;
    }
    if (!intraday || !IntradayPath().match(DownloadNetworkPath(path)).hasMatch())
        return false;
    auto [bytes, time] = intraday();
    if (time.isValid())
        res.SetHeader("Last-Modified", HttpDateOf(time));
    // Truncated is the one archive fault that works on a source's bytes; under the others they are
    // sent whole.
    if (fault == PackageFault::Truncated)
        res.SetBody(CutInHalf(std::move(bytes)), "application/zip");
    else
        res.SetContent(std::move(bytes), "application/zip");
    return true;
}

// Registers the request and ties the answer's later events to the number it got. The callbacks use
// the log through `this`, so this object has to outlive the answers still being sent. The signing
// total is noted now and again at the hand-over, so the two can be compared; it counts signing for
// other requests too.
void PublisherAnswers::Log(const HttpRequest& request, HttpAnswer& answer)
{
    const quint64 number = log.Add(request, request.path, SignedBytes());
    answer.handedOver = [this, number] { log.HandedOver(number, SignedBytes()); };
    answer.ended = EndReport([this, number](AnswerEnd end, qint64 sentBytes) { log.Ended(number, end, sentBytes); });
}

HttpAnswer PublisherAnswers::Answer(const HttpRequest& req)
{
    HttpAnswer res;
    // HEAD is answered as GET; the connection leaves out the body.
    const bool get = req.method == "GET" || req.method == "HEAD";
    // Comes before the proxy check and the routes, so a fault can cover any GET address, a routed
    // one included.
    if (get && ServeAnswerFault(req, res)) {
        Log(req, res);
        return res;
    }
    // A request line with a whole address comes to us as a proxy.
    if (!req.origin.empty() && !ProxyAuthorised(req)) {
        Log(req, res);
        res.status = 407;
        res.SetHeader("Proxy-Authenticate", "Basic realm=\"proxy\"");
        res.SetContent("Proxy authentication required\n", "text/plain");
        return res;
    }
    // HEAD is looked up under GET's key. Route handlers log for themselves, so logging before this
    // point would enter the request twice. Routes also come before files: a file added at a routed
    // path is not reached.
    if (const auto route = m_routes.find((get ? std::string("GET") : req.method) + ' ' + req.path); route != m_routes.end()) {
        route->second(req, res);
        return res;
    }
    // Requests for paths we do not serve still belong in the log.
    Log(req, res);
    // A GET for a path that has just a POST route ends here with "Allow: POST", and a PUT to an
    // unknown path with "Allow: GET, HEAD".
    const std::string allowed = Allowed(req.path);
    if (!get || allowed.find("GET") == std::string::npos) {
        res.status = 405;
        res.SetHeader("Allow", allowed);
        res.SetContent("Method not allowed\n", "text/plain");
        return res;
    }
    if (AnswerDaily(req, res))
        return res;
    // A file added at the very path first, else its place below /2433/.
    const QString path = QString::fromStdString(req.path);
    if (AnswerIntraday(path, res))
        return res;
    // Set before the file is looked for, so a missing stamp's 404 is delayed as well.
    if (path.endsWith(QLatin1String(".kwc")))
        res.delay = std::chrono::milliseconds(stampDelayMs.load());
    // The first that answers ends the search. For an address that is short already, the second
    // call repeats the first look-up and fails the same way.
    if (ServeFile(path, res) || ServeFile(DownloadNetworkPath(path), res) || ServePublication(path, res))
        return res;
    res.status = 404;
    res.SetContent("Not found\n", "text/plain");
    return res;
}

// The methods the path takes: those of its routes, else GET and HEAD (its files).
std::string PublisherAnswers::Allowed(const std::string& path) const
{
    std::string methods;
    for (const auto& [key, handler] : m_routes) {
        const size_t blank = key.find(' ');
        // The key is compared from behind its blank to its end, so the path has to match whole.
        // "GET /UserInfoServlet" yields "GET, HEAD", as HEAD has no key of its own.
        if (key.compare(blank + 1, std::string::npos, path) == 0)
            methods += (methods.empty() ? "" : ", ") + key.substr(0, blank) + (key.starts_with("GET ") ? ", HEAD" : "");
    }
    return methods.empty() ? "GET, HEAD" : methods;
}

// The one place that writes the route map. It runs in the constructor, so the worker threads can
// read the map without a lock.
void PublisherAnswers::AddRoutes()
{
    m_routes["GET /UserInfoServlet"] = [this](const HttpRequest& req, HttpAnswer& res) {
        Log(req, res);
        // The scenario is settled before the credentials are looked at, so its failures show with
        // or without a valid account.
        switch (Scenario()) {
        case LogonScenario::ServerError:
            res.status = 500;
            res.SetContent("Internal server error\n", "text/plain");
            return;
        case LogonScenario::Forbidden:
            res.status = 403;
            res.SetContent("This version is no longer supported\n", "text/plain");
            return;
        case LogonScenario::NotTheServlet:
            res.SetContent("<html><body>Sign in to the hotel's network</body></html>\n", "text/html");
            return;
        case LogonScenario::Normal:
            break;
        }
        if (!Authorised(req))
            return Challenge(res);
        res.SetContent("OK\n", "text/plain");
    };
    // There is no session to end: the handler checks the credentials and confirms. Of the
    // scenarios, just ServerError has an effect here.
    m_routes["GET /LogOffServlet"] = [this](const HttpRequest& req, HttpAnswer& res) {
        Log(req, res);
        if (Scenario() == LogonScenario::ServerError) {
            res.status = 500;
            return;
        }
        if (!Authorised(req))
            return Challenge(res);
        res.SetContent("Logged off\n", "text/plain");
    };
    const Handler formPost = [this](const HttpRequest& req, HttpAnswer& res) {
        Log(req, res);
        // Stays empty for a body of another media type, and is stored all the same, so LastForm
        // then shows an empty form and not the one before.
        QMap<QString, QString> fields;
        if (req.MediaType() == "application/x-www-form-urlencoded") {
            // '+' is a blank in a form body; QUrlQuery leaves it alone.
            QByteArray body = QByteArray::fromStdString(req.body);
            // Must happen before the query is parsed and decoded. A real plus arrives as "%2B" and
            // survives: "a+b%2Bc" becomes "a b+c".
            body.replace('+', "%20");
            const QUrlQuery query(QString::fromLatin1(body));
            for (const auto& item : query.queryItems(QUrl::FullyDecoded))
                fields.insert(item.first, item.second);
        }
        {
            std::lock_guard lock(mutex);
            lastForm = fields;
        }
        res.status = 302;
        res.SetHeader("Location", "/formpost/done");
    };
    m_routes["POST /formpost"] = formPost;
    // The carriers' paging forms, answered as a gateway does: a redirect to its result page.
    for (const char* path : {"/messagecenter/pagersend.cgi", "/cgi-bin/page.pl", "/cgi/iPageExt.dll", "/customer_site/jsp/messaging_lo.jsp"})
        m_routes[std::string("POST ") + path] = formPost;
    m_routes["GET /quoteserver/quoteserver.dll"] = [this](const HttpRequest& req, HttpAnswer& res) {
        Log(req, res);
        bool needAccount;
        {
            std::lock_guard lock(mutex);
            // The quote server is open until the first account is added; from then on quotes and
            // look-ups both need credentials.
            needAccount = !accounts.isEmpty();
        }
        if (needAccount && !Authorised(req))
            return Challenge(res);
        QString command;
        QStringList words;
        SplitQuery(req.target, command, words);
        if (command == QLatin1String("GetQuote"))
            return AnswerQuotes(words, res);
        AnswerLookup(command, words, res);
    };
    m_routes["GET /formpost/done"] = [this](const HttpRequest& req, HttpAnswer& res) {
        Log(req, res);
        res.SetContent("<html><body>Your message has been sent.</body></html>", "text/html");
    };
    // The publisher's own pages, small stand-ins: the welcome page shown after log-on, the
    // home page, its service pages and the store.
    for (const auto& [path, title, text] : DemoPages()) {
        // Built once at start-up and captured by value, so a request copies no text and needs no
        // lock.
        const QByteArray page = QByteArray::fromStdString(DemoPage(title, text));
        m_routes["GET " + path] = [this, page](const HttpRequest& req, HttpAnswer& res) {
            Log(req, res);
            res.SetContent(page, "text/html");
        };
    }
}

} // namespace pryxserver
