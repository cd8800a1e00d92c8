#pragma once
// The local publisher server: answers on 127.0.0.1 what the publisher's servers
// answer, so that every online feature runs end to end on one machine. Tests start
// it in-process on a free port and read its log of requests (with their headers).
//
// Served now:
//   GET  /UserInfoServlet   account check, Basic authentication (401 until the right
//                           account comes; the log-on scenario can force 403 or 500)
//   GET  /LogOffServlet     end of session, Basic authentication
//   POST /formpost          a web form: records its fields, answers 302 to /formpost/done
//   POST the carriers' paging forms (/cgi-bin/page.pl, /messagecenter/pagersend.cgi,
//        /cgi/iPageExt.dll, /customer_site/jsp/messaging_lo.jsp): as /formpost
//   GET  /formpost/done     the page the form's redirect leads to
//   GET  the publisher's own pages, small stand-ins: the home page, the welcome page after
//        log-on, Market Commentary (/news/marketnews.html), the economic calendar
//        (/news/calendar.html), the subscriber area (/secure, /secure/learn.html), customer
//        service and the store
//   GET  any file added with AddFile, or found in the download folder
//   GET  the download network: /<x>/<n>/2433/[<m>m/][<stamp>/]<rest> serves /2433/<rest>,
//        where the update archives (updates/<edition>/*.zip), the update stamps (updates/<edition>/*.kwc, install/latest/update.kwc), the
//        program package install/latest/update.exe and its signature live
//   GET  /install/latest/update.htm   release notes of the program update
//   GET  <file>.sig for any served file, signed on the fly with the signing key (once for
//        the same bytes, however many ask: the signature is kept until the file changes; a
//        file sent whole is signed as it is sent, so that its signature is there at once for
//        the client that took it; beside a flood of others a signature comes within a few
//        seconds of signing or is refused at once, 503)
//   GET  publication pages, whatever prefix and origin precede them: .../pdf/f<id>.pdf,
//        .../CY/<file> and .../QL/<file>, from the publication folder (a sample data
//        folder: PDF/F<id>.pdf, Web/CY/, Web/QL/)
//   GET  /daily/F<id>.kwd   a security's daily prices from the daily source, Basic
//                           authentication when accounts are set (401 until one comes)
//   GET  /quoteserver/quoteserver.dll?GetQuote?ticker=+A+B...   delayed quotes: one
//                           "[SYMBOL]" section of "Key=value" lines per symbol it knows
//   GET  /quoteserver/quoteserver.dll?GetNameUS?Name=TEXT (GetNameCA, GetNameMM, GetNameMF,
//        GetNameINDEX) and ?GetOptionChain?Ticker=T   symbol look-ups: "value=" records of
//                           fields each ended by the byte 0x02
//   GET  /2433/updates/<edition>/intraday.zip   the intraday prices archive, with Last-Modified
//   The second "?" of these commands only as it stands: written "%3F" the command is
//   unknown (400).
// The quote and look-up requests need an account when accounts are set (401 until one comes).
// Each connection serves one request (answered with Connection: close). Only regular
// files that lie below the served folders (links resolved) are served: a file is opened
// once and what was opened is checked, so a link swapped in meanwhile leads nowhere, and
// no file is read under the server's lock nor on the thread that serves the connections.
// A request's line and headers are bounded (8 KiB, 32 KiB: 414, 431 above) and so is its
// body (256 KiB, a url-encoded form 8 KiB: 413 above); a request is dropped once its answer
// is made. Its time, the time a client may take nothing of its answer, what the kernel may
// queue for one client and for all, and the number of connections are bounded
// (ServerLimits): clients that are slow to send or to take keep no other client waiting,
// and clients that take nothing push out none that takes its answer.
// The kernel queues up to 4,096 connections not yet accepted. The log keeps the latest
// requests (4 MB of them), each with its request line as it came.
// It also acts as a forward proxy for requests to itself, optionally asking for a
// proxy account (407), so the proxy handling can be tried on one machine.
#include "tools/server/HttpAnswer.h"
#include "tools/server/ServerLimits.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pryxserver {

struct LoggedRequest {
    QString method;
    QString path;                  // without the query
    QByteArray requestLine;        // as received: "GET /path?query HTTP/1.1"
    QString query;                 // after "?", as sent
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    quint64 number = 0;            // 1 for the server's first request, and on
    // How its answer ended (Pending until it has), and the bytes of it, head included, that
    // the kernel took for the client.
    AnswerEnd end = AnswerEnd::Pending;
    qint64 sentBytes = 0;
    // The server's count of bytes signed (SignedBytes) when it took the request, and once all of
    // its answer was with the kernel (-1 until then): what it signed meanwhile, by its own
    // count, whatever the clock and its client did.
    qint64 signedWhenTaken = 0;
    qint64 signedWhenHandedOver = -1;

    bool HasHeader(const QByteArray& name) const;
    QByteArray Header(const QByteArray& name) const;   // first of that name, case-insensitive
};

enum class LogonScenario {
    Normal,      // 200 for a known account, 401 otherwise
    Forbidden,   // 403: this program version is no longer supported
    ServerError, // 500 for every request
    NotTheServlet, // 200 with a page of something else (a captive portal, say)
};

// How the program package is served, for the updater's fault cases.
enum class PackageFault {
    None,
    BadSignature,    // the signature is of other bytes
    Truncated,       // the connection closes after half of the announced length
    Slow,            // 8 KiB every 200 ms
    NoContentLength, // chunked, without Content-Length
};

struct ServerOptions {
    QString host = QStringLiteral("127.0.0.1");
    int port = 0;            // 0: any free port
    QString certFile;        // both set: https
    QString keyFile;
    ServerLimits limits;
};

// The answer section of a quote: "Key=value" lines, each ended by a line feed.
using QuoteFields = std::vector<std::pair<QByteArray, QByteArray>>;
QByteArray QuoteSectionText(const QString& symbol, const QuoteFields& fields);
// A plausible stock quote for any symbol (the same symbol gives the same numbers in the
// same five minutes of the day).
QuoteFields GeneratedQuote(const QString& symbol, const QDateTime& now);

// How the quote server answers, for the fault cases.
enum class QuoteFault {
    None,
    ServerError,   // 500 for every quote request
    Garbage,       // 200 with bytes that are no quote answer
    ErrorText,     // 200 with a feed's error text in brackets and no quote
    Truncated,     // the connection closes after half of the announced length
};

// How every GET answer whose path matches a pattern misbehaves, for the bounds of the
// program's requests (time and size).
enum class AnswerFault {
    None,
    Drip,                 // 200 announcing `bytes`, then one byte a second
    Trickle,              // 200 announcing `bytes`, sent steadily at the answer rate
    Oversize,             // 200 with `bytes` bytes of filler, announced in Content-Length
    OversizeUnannounced,  // the same, chunked, without Content-Length
    Status,               // the status given as `bytes` (500, 302, ...) with a short page
};

class PublisherServer {
public:
    PublisherServer();
    ~PublisherServer();
    PublisherServer(const PublisherServer&) = delete;
    PublisherServer& operator=(const PublisherServer&) = delete;

    void AddAccount(const QString& userId, const QString& password);
    // Serves `bytes` at `path` (GET), with Content-Length and, when valid, Last-Modified.
    void AddFile(const QString& path, const QByteArray& bytes, const QDateTime& lastModified = {});
    // Stops serving what AddFile (or SetStamp) served at `path`: 404 from then on.
    void RemoveFile(const QString& path);
    void SetLogonScenario(LogonScenario scenario);

    // Files below this folder are served at "/" + their relative path, read anew for
    // every request (so a stamp raised on disk is seen at once).
    void SetDownloadFolder(const QString& folder);
    // The folder of the publication pages (a sample data folder); empty: none are served.
    void SetPublicationFolder(const QString& folder);
    // A stamp file (4-byte little-endian time) at "/2433/" + location, e.g.
    // "updates/demo/weekly.kwc" or "install/latest/update.kwc".
    void SetStamp(const QString& location, qint32 time);
    // The program package at /2433/install/latest/update.exe.
    void SetProgramPackage(const QByteArray& bytes);
    void SetPackageFault(PackageFault fault);
    // How the update archives (*.zip) are served: Truncated closes the connection after
    // half the announced length, Slow sends 8 KiB every 200 ms (time to cancel).
    void SetArchiveFault(PackageFault fault);
    // Every GET whose path (as requested) matches `pathPattern` (a regular expression; empty:
    // every path) is answered by the fault instead; the filler is made as it is sent.
    void SetAnswerFault(AnswerFault fault, const QString& pathPattern = {}, qint64 bytes = 64);
    // An Oversize answer stops once `afterBytes` of it are sent until `release` says so (asked
    // every few milliseconds, for a minute at most), so that what the program did with the
    // part it has can be looked at while the answer is still coming. An empty `release`: none.
    void SetAnswerHold(qint64 afterBytes, std::function<bool()> release);
    // The rate of a Trickle answer, in bytes a second (150 unless set).
    void SetAnswerRate(int bytesPerSecond);
    // Answers for stamp files (*.kwc) wait this long first (a slow network).
    void SetStampDelay(int ms);
    // Stamp files are sent chunked, without Content-Length.
    void SetStampsWithoutLength(bool on);
    // Ed25519 secret key (64 bytes) that signs "<file>.sig" answers; empty: none are served.
    void SetSigningKey(const QByteArray& secretKey);

    // Answers "/daily/F<id>.kwd" (404 when the source has nothing for the id). Called on
    // the server's threads.
    using DailySource = std::function<std::optional<QByteArray>(int32_t companyId)>;
    void SetDailySource(DailySource source);
    // Quotes: a symbol's answer set here is served as given; other symbols are answered by
    // the quote source when one is set, else by GeneratedQuote unless generation is off
    // (then they are left out of the answer, as an unknown ticker is).
    void SetQuote(const QString& symbol, const QuoteFields& fields);
    using QuoteSource = std::function<std::optional<QuoteFields>(const QString& symbol)>;
    void SetQuoteSource(QuoteSource source);
    void SetGenerateQuotes(bool on);
    // The whole body of every quote answer, whatever was asked (empty: built per symbol).
    void SetQuoteBody(const QByteArray& body);
    void SetQuoteFault(QuoteFault fault);

    // The intraday archive at /2433/updates/<edition>/intraday.zip for every edition.
    void SetIntradayArchive(const QByteArray& zipBytes, const QDateTime& lastModified);
    // Or made on request: the archive and its time (the demo's moving prices).
    using IntradaySource = std::function<std::pair<QByteArray, QDateTime>()>;
    void SetIntradaySource(IntradaySource source);
    // While held, the requests for daily prices, quotes (not the look-ups) and the intraday
    // archive wait for the sources, however long, holding no handler, and are answered once
    // the hold ends: a server may listen while what its sources answer from is still being
    // made (the demo's sample market). Every other request is answered meanwhile.
    void HoldSourceAnswers(bool held);
    // The requests held now.
    int HeldRequests() const;

    // Requests sent through this server as a proxy (whole address in the request line)
    // are answered 407 until they carry this proxy account.
    void RequireProxyAccount(const QString& user, const QString& password);

    // Starts listening; false when the port could not be bound (or the certificate
    // could not be loaded). Returns once the server accepts connections.
    bool Start(const ServerOptions& options = {});
    void Stop();

    int Port() const;
    // "http://127.0.0.1:<port>" (or https).
    QString BaseUrl() const;

    // The latest requests, oldest first.
    std::vector<LoggedRequest> Requests() const;
    // Those of them numbered after `number`.
    std::vector<LoggedRequest> RequestsAfter(quint64 number) const;
    std::vector<LoggedRequest> RequestsTo(const QString& path) const;
    void ClearLog();
    // The bytes of files signed so far for "<file>.sig" answers: read to be signed, or signed as
    // they were sent.
    qint64 SignedBytes() const;

    // Fields of the last form posted to /formpost or a paging form, decoded.
    QMap<QString, QString> LastForm() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Reads "user password" pairs, one a line ('#' starts a comment). Used by the
// program and by the demo run to keep the demo account out of the code.
std::vector<std::pair<QString, QString>> ReadAccountsFile(const QString& path, QString* error = nullptr);

// Reads a base64 key from a text file ('#' starts a comment line); empty when none.
QByteArray ReadKeyFile(const QString& path, QString* error = nullptr);

// A fresh Ed25519 key pair: the secret key for SetSigningKey, the public key for the
// program that checks what the server signed.
struct SigningKeys {
    QByteArray publicKey;  // 32 bytes
    QByteArray secretKey;  // 64 bytes
};
SigningKeys GenerateSigningKeys();

// The file below the publication folder that a publication address names
// ("PDF/F12.pdf", "Web/CY/dl-cy.html"), or empty.
QString PublicationFile(const QString& path);

// "/7/219/2433/updates/x", "/7/219/2433/1700000000/updates/x" (a download's stamp) and
// "/f/219/2433/0m/updates/x" all name "/2433/updates/x";
// other paths are returned unchanged.
QString DownloadNetworkPath(const QString& path);

} // namespace pryxserver
