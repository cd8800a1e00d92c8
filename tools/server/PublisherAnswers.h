#pragma once
// What the publisher server answers to each request: its settings (accounts, files, folders,
// quotes, fault scenarios) and the handlers that answer from them. Answer runs on the
// server's worker threads, the setters on any thread: the settings are under `mutex`.
#include "tools/server/FileSignature.h"
#include "tools/server/HttpAnswer.h"
#include "tools/server/PublisherServer.h"
#include "tools/server/RequestLog.h"
#include "tools/server/RequestReader.h"
#include "tools/server/ServedFile.h"

#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pryxserver {

class PublisherAnswers {
public:
    PublisherAnswers();

    HttpAnswer Answer(const HttpRequest& request);
    // Whether the answer to `request` waits now: one made from the daily, quote or intraday
    // source while they are held (`sourcesHeld`). Quick: called on the loop's thread.
    bool Holds(const HttpRequest& request) const;
    // The bytes still to sign that answers may wait for together.
    void SetSigningBound(qint64 bytes) { m_signatures.SetBound(bytes); }
    qint64 SignedBytes() const { return m_signatures.SignedBytes(); }

    RequestLog log;
    std::atomic<bool> sourcesHeld{false};

    mutable std::mutex mutex;
    QMap<QString, QString> accounts;
    QMap<QString, QString> lastForm;
    struct File {
        QByteArray bytes;
        QDateTime lastModified;
        quint64 generation = 0;   // a new one for each file added
    };
    QMap<QString, File> files;
    quint64 fileGeneration = 0;
    QString publicationFolder;
    LogonScenario scenario = LogonScenario::Normal;
    QString downloadFolder;
    QByteArray signingKey;
    PackageFault packageFault = PackageFault::None;
    PackageFault archiveFault = PackageFault::None;
    AnswerFault answerFault = AnswerFault::None;
    QRegularExpression answerFaultPaths;
    qint64 answerFaultBytes = 64;
    std::atomic<int> answerRate{150};
    qint64 answerHoldAt = 0;
    std::function<bool()> answerRelease;
    std::atomic<int> stampDelayMs{0};
    std::atomic<bool> stampsWithoutLength{false};
    PublisherServer::DailySource dailySource;
    QMap<QString, QuoteFields> quotes;           // by upper-cased symbol
    PublisherServer::QuoteSource quoteSource;
    bool generateQuotes = true;
    QByteArray quoteBody;
    QuoteFault quoteFault = QuoteFault::None;
    std::vector<std::pair<QString, QStringList>> lookups;  // kind, fields
    PublisherServer::IntradaySource intradaySource;
    QString proxyUser, proxyPassword;       // both set: proxy requests need them

private:
    using Handler = std::function<void(const HttpRequest&, HttpAnswer&)>;

    void AddRoutes();
    // Logs the request, and how `answer` ends once it has.
    void Log(const HttpRequest& request, HttpAnswer& answer);
    std::string Allowed(const std::string& path) const;
    bool Authorised(const HttpRequest& request) const;
    bool ProxyAuthorised(const HttpRequest& request) const;
    LogonScenario Scenario() const;
    void AnswerQuotes(const QStringList& symbols, HttpAnswer& res);
    void AnswerLookup(const QString& command, const QStringList& words, HttpAnswer& res);
    bool AnswerDaily(const HttpRequest& request, HttpAnswer& res);
    bool AnswerIntraday(const QString& path, HttpAnswer& res);
    std::optional<ServedFile> Lookup(const QString& path) const;
    bool ServeFile(const QString& path, HttpAnswer& res);
    bool ServeSignature(const QString& path, HttpAnswer& res);
    bool ServePublication(const QString& path, HttpAnswer& res);
    bool ServeAnswerFault(const HttpRequest& request, HttpAnswer& res);

    std::map<std::string, Handler> m_routes;  // "METHOD /path"; HEAD takes GET's
    FileSignatures m_signatures;
};

} // namespace pryxserver
