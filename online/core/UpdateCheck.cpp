/*
 * Finds out whether newer updates exist by fetching small stamp files and comparing the time in
 * each with the local one. RunDecision drives the checks in order: weekly, daily, then the program
 * itself. CheckUpdateFile builds each address, sends the request, validates the answer and saves
 * it before comparing. Results go out through the two atomics and the postResult callback, and the
 * request's Running() is asked between steps so that a closing program stops early.
 */
#include "online/core/UpdateCheck.h"

#include "appservices/core/AppSettings.h"
#include "online/core/ServerAddressing.h"
#include "platform/core/SafeSave.h"

#include <QDateTime>
#include <QFile>
#include <QtEndian>

namespace updatecheck {

QString EditionFolder(int version)
{
    switch (version) {
    case 1: return QStringLiteral("demo");
    case 2: return QStringLiteral("standard");
    case 4: return QStringLiteral("condens");
    // Version 3 and unknown numbers share this folder.
    default: return QStringLiteral("extended");
    }
}

QString StampFileName(int kind)
{
    switch (kind) {
    case kWeekly: return QStringLiteral("weekly.kwc");
    case kDaily: return QStringLiteral("daily.kwc");
    case kProgram: return QStringLiteral("update.kwc");
    default: return QStringLiteral("monthly.kwc");
    }
}

QString NetworkLocation(int kind, int version)
{
    // The program's stamp does not depend on the edition, so `version` is ignored here.
    if (kind == kProgram)
        return QStringLiteral("install/latest/") + StampFileName(kind);
    return QStringLiteral("updates/%1/%2").arg(EditionFolder(version), StampFileName(kind));
}

QString NetworkUrl(const QString& prefix, const QString& location, const QString& route)
{
    QString url = prefix.trimmed();
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    QString rest = location;
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    url += rest;
    // The replacement runs over the whole joined address and changes each occurrence; an address
    // without this part stays as it is.
    url.replace(QStringLiteral("7/219/2433/"), route);
    return url;
}

QString StampUrl(const QString& zipPrepend, int kind, int version)
{
    return NetworkUrl(zipPrepend, NetworkLocation(kind, version), QStringLiteral("f/219/2433/0m/"));
}

bool ReadStampFile(const QString& path, int64_t& stamp)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    char bytes[kStampFileBytes];
    // The size must match exactly, so a truncated or longer file is refused before its bytes are
    // decoded.
    if (f.size() != kStampFileBytes || f.read(bytes, kStampFileBytes) != kStampFileBytes)
        return false;
    // `stamp` is written before it is judged. After a false return it may hold a time from the
    // future, so use it only when the result is true.
    stamp = qFromLittleEndian<qint32>(bytes);
    return StampIsPlausible(stamp, QDateTime::currentSecsSinceEpoch());
}

bool StampIsPlausible(int64_t stamp, int64_t now)
{
    // Only the future side is bounded: an old, zero or negative stamp passes. The leeway tolerates
    // clocks that differ a little.
    return stamp <= now + kStampLeewaySeconds;
}

namespace {

void Log(const Request& r, const QString& why)
{
    if (r.log)
        r.log(why);
}

} // namespace

// Returns 1 only when a valid stamp was saved and is later than localStamp. Each other outcome
// returns 0, and `fetch`, which may be null, tells them apart.
int CheckUpdateFile(const Request& r, int kind, int64_t localStamp, StampFetch* fetch)
{
    StampFetch ignored;
    StampFetch& fared = fetch ? *fetch : ignored;
    // Set ahead of the request, so the early returns for a stop, a cancelled transfer or a failed
    // connection report it without setting it themselves.
    fared = StampFetch::Unreachable;
    const QString url = StampUrl(r.zipPrepend, kind, r.version);
    const QString name = StampFileName(kind);
    online::AccountRequestOptions options;
    options.askProxyCredentials = r.askProxy;
    // Only a Yes to the retry question goes round again; each other path returns.
    for (;;) {
        // Nothing is sent once the program ends or the thread stops, nor again after a Yes
        // given just as it began to.
        if (!r.Running())
            return 0;
        http::Request request = online::AccountDownloadRequest(url, r.account, r.caFile, true);
        // A longer answer, such as an error page, fails as TooLarge instead of being read in full.
        request.maxBodyBytes = kStampFileBytes;
        const online::AccountRequestResult sent = online::SendAccountRequest(request, r.account, options, r.cancel);
        const http::Response& response = sent.response;
        if (!response.ok()) {
            switch (response.error) {
            case http::Error::Cancelled:
                return 0;
            case http::Error::BadUrl:
            case http::Error::InsecureCredentials:
                // The request could not even be made: no message, no update.
                Log(r, QStringLiteral("%1: %2").arg(name, response.errorText));
                return 0;
            case http::Error::TooLarge:
                // Not a stamp: asking again brings the same answer.
                fared = StampFetch::Damaged;
                Log(r, QStringLiteral("%1: %2").arg(name, response.errorText));
                return 0;
            default:
                break;
            }
            const QString question = QStringLiteral("Unable to connect to server (MF 6): ") + response.errorText + QStringLiteral("\nTry again?");
            // Running() is asked first so that no question appears while the program is closing.
            // Without an askRetry callback the failure is just logged.
            if (r.Running() && r.askRetry && r.askRetry(question))
                continue;
            Log(r, response.errorText);
            return 0;
        }
        // A stop during the transfer discards even a good answer, so no stamp file is written
        // after it.
        if (!r.Running())
            return 0;
        // A missing stamp is an ordinary outcome and is not logged, unlike the other statuses
        // refused below.
        if (response.status == 404) {
            fared = StampFetch::NotOffered;
            return 0;
        }
        if (response.status != 200) {
            fared = StampFetch::Refused;
            Log(r, QStringLiteral("the server answered %1").arg(response.status));
            return 0;
        }
        if (response.contentLength < 0) {
            fared = StampFetch::Damaged;
            Log(r, QStringLiteral("%1: the answer has no Content-Length; no update is reported.").arg(name));
            return 0;
        }
        // Two separate checks: the first catches a transfer that broke off, the second a complete
        // answer that is no stamp.
        if (response.body.size() != response.contentLength || response.body.size() != kStampFileBytes) {
            fared = StampFetch::Damaged;
            Log(r, QStringLiteral("%1: %2 of %3 bytes received, a stamp has %4; no update is reported.")
                       .arg(name).arg(response.body.size()).arg(response.contentLength).arg(kStampFileBytes));
            return 0;
        }
        const int64_t server = qFromLittleEndian<qint32>(response.body.constData());
        if (!StampIsPlausible(server, QDateTime::currentSecsSinceEpoch())) {
            // Kept, it would stand for an update from the future and hide every real one.
            fared = StampFetch::Damaged;
            Log(r, QStringLiteral("%1 is damaged: its stamp (%2) lies in the future; it was not kept and no update is reported.")
                       .arg(name, QDateTime::fromSecsSinceEpoch(server, Qt::UTC).toString(Qt::ISODate)));
            return 0;
        }
        const QString local = AppSettings::Join(r.dataFolder, name);
        // The file is saved even when its stamp is not newer. The comparison below uses the
        // localStamp passed in, so this write does not affect it.
        const Result saved = safesave::WriteFile(local, response.body);
        if (!saved) {
            fared = StampFetch::NotSaved;
            Log(r, saved.message + QStringLiteral(" No update is reported."));
            return 0;
        }
        fared = StampFetch::Kept;
        // Equal stamps are no update: with 1000 held locally, a server stamp of 1000 gives 0 and
        // 1001 gives 1.
        return localStamp < server ? 1 : 0;
    }
}

// A weekly update takes precedence: once it is found, a newer daily stamp is fetched but not
// reported separately. The monthly stamp is fetched only alongside one of the other two and never
// sets a result itself.
void RunDecision(const Request& r, const AppSettings& s, std::atomic<int>& result, std::atomic<int>& programUpdateAvailable,
                 const std::function<void()>& postResult, const std::function<bool()>& online)
{
    // Each stamp file is checked on its own: a server that cannot be reached asks again
    // for the next file, and No ends only the file it was asked for.
    if (CheckUpdateFile(r, kWeekly, s.lastWeeklyUpdate) == 1) {
        // The other two stamp files are refreshed for the Online Update.
        CheckUpdateFile(r, kDaily, s.lastDailyUpdate);
        CheckUpdateFile(r, kMonthly, s.lastMonthlyUpdate);
        // The result is stored before postResult runs, so whoever is notified can already read it.
        result = kWeeklyAvailable;
        postResult();
    } else if (r.Running()) {
        if (CheckUpdateFile(r, kDaily, s.lastDailyUpdate) == 1) {
            CheckUpdateFile(r, kMonthly, s.lastMonthlyUpdate);
            result = kDailyAvailable;
            postResult();
        } else if (r.Running() && result == kNothingReported) {
            // No update found, also when no stamp could be fetched: the first such check
            // says so once ("Updated thru" the local data), and an update reported earlier
            // stays reported.
            result = kNoNewUpdate;
            postResult();
        }
    }
    // The program check comes last and depends on online(), which is not asked once the run has
    // been stopped.
    if (!r.Running() || !online())
        return;
    // Only a found update sets the flag: a failed or negative check leaves its earlier value, and
    // postResult is not called for it.
    if (CheckUpdateFile(r, kProgram, s.programUpdateTime) == 1)
        programUpdateAvailable = 1;
}

} // namespace updatecheck
