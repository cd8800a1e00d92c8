#include "online/core/IntradayDownload.h"

#include "app/core/AppSettings.h"
#include "online/core/UpdateCheck.h"
#include "online/core/ZipWrappers.h"
#include "platform/core/SafeSave.h"
#include "platform/core/Zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace intraday {

QString ArchiveUrl(const QString& kwdPrepend, int version)
{
    QString url = kwdPrepend;
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return url + QStringLiteral("updates/") + updatecheck::EditionFolder(version) + QLatin1Char('/') + QLatin1String(kArchiveName);
}

std::mutex& FileLock()
{
    static std::mutex lock;
    return lock;
}

namespace {
void Log(const DownloadRequest& r, const QString& why)
{
    if (r.log)
        r.log(why);
}
} // namespace

DownloadOutcome DownloadArchive(const DownloadRequest& r, int64_t lastTime, bool firstDownload)
{
    DownloadOutcome outcome;
    const QString url = ArchiveUrl(r.kwdPrepend, r.version);
    online::AccountRequestOptions options;
    options.askProxyCredentials = r.askProxy;
    if (r.newsThread) {
        // One send: a 401 or 407 is simply not 200.
        options.maxCredentialResends = 0;
        options.askProxyCredentials = nullptr;
    }
    for (;;) {
        const http::Request request = online::AccountDownloadRequest(url, r.account, r.caFile, false);
        const online::AccountRequestResult sent = online::SendAccountRequest(request, r.account, options, r.cancel);
        const http::Response& response = sent.response;
        if (!response.ok()) {
            if (response.error == http::Error::Cancelled)
                return outcome;
            if (response.error == http::Error::BadUrl || response.error == http::Error::InsecureCredentials) {
                Log(r, QStringLiteral("%1: %2").arg(url, response.errorText));
                return outcome;
            }
            const QString step = response.error == http::Error::Connect
                                   ? QStringLiteral("Unable to get http connection to server: ")
                                   : (r.newsThread && !response.requestSent ? QStringLiteral("Unable to send request to server: ")
                                                                            : QStringLiteral("Unable to connect to server (5): "));
            if (r.askRetry && !(r.cancel && r.cancel->load()) && r.askRetry(step + response.errorText + QStringLiteral("\nTry again?")))
                continue;
            return outcome;
        }
        if (response.status == 401 && !r.newsThread) {
            outcome.result = 0;
            return outcome;
        }
        if (response.status != 200)
            return outcome;
        outcome.serverTime = response.lastModified.isValid() ? response.lastModified.toSecsSinceEpoch() : 0;
        if (!(lastTime < outcome.serverTime || firstDownload))
            return outcome;
        if (response.contentLength >= 0 && response.body.size() != response.contentLength) {
            Log(r, QStringLiteral("intraday.zip: %1 of %2 bytes received.").arg(response.body.size()).arg(response.contentLength));
            return outcome;
        }
        const Result saved = safesave::WriteFile(AppSettings::Join(r.dataFolder, QLatin1String(kArchiveName)), response.body);
        if (!saved) {
            Log(r, saved.message);
            return outcome;
        }
        outcome.fetched = true;
        return outcome;
    }
}

int UnzipArchive(const QString& dataFolder)
{
    const QString archive = AppSettings::Join(dataFolder, QLatin1String(kArchiveName));
    if (!QFile::exists(archive))
        return -1;
    // Only the prices file is taken from a downloaded archive, so nothing else in the
    // data folder can be replaced by it; it goes in only when it is there with its head.
    QDir staging(AppSettings::Join(dataFolder, QStringLiteral("intraday.unpack")));
    staging.removeRecursively();
    const Result extracted = ziparchive::Extract(archive, QStringLiteral("intraday.kwd"), staging.absolutePath());
    QFile::remove(archive);
    const QString unpacked = staging.filePath(QStringLiteral("intraday.kwd"));
    int result = kZipErrorFailed;
    if (extracted && QFileInfo(unpacked).size() >= 4
        && std::rename(QFile::encodeName(unpacked).constData(), QFile::encodeName(AppSettings::Join(dataFolder, QStringLiteral("intraday.kwd"))).constData()) == 0)
        result = 0;
    staging.removeRecursively();
    return result;
}

} // namespace intraday
