/*
 * Fetches one company's daily price file over HTTP and turns the body into price bar records.
 * Fetch obtains a context with servers, account and time limits, and DownloadDailyPrices does the
 * blocking work: build the request, send it through the account procedure, sort the answer into an
 * outcome. Off the user-interface thread Fetch calls it directly; on that thread it runs it as a
 * job and waits in a local event loop.
 */
#include "online/core/DailyPriceDownload.h"

#include "appservices/core/PryxAppBase.h"
#include "chart/core/PriceCache.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/HttpAsync.h"
#include "platform/core/ProgramEnding.h"
#include "platform/core/Profile.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <cstring>

namespace online {

QString DailyPriceUrl(const ServerConfig& servers, const ServerChoice& choice, int32_t companyId)
{
    return AccountServerUrl(servers, choice, QStringLiteral("/daily/") + pricecache::FileName(companyId));
}

DailyPriceDownloader::Download DownloadDailyPrices(const DailyPriceContext& context, int32_t companyId, const std::atomic<bool>* cancel)
{
    DailyPriceDownloader::Download download;
    download.url = DailyPriceUrl(context.servers, context.choice, companyId);
    http::Request request;
    request.url = download.url;
    request.connectTimeoutMs = context.connectTimeoutMs;
    request.timeoutMs = context.requestTimeoutMs;
    // A company's daily prices since listing fit in far less (a few hundred kilobytes).
    request.maxBodyBytes = qint64(8) << 20;
    ApplyConventions(request, context.servers, true);

    AccountRequestOptions options;
    options.askProxyCredentials = context.askProxyCredentials;
    const AccountRequestResult result = SendAccountRequest(request, context.account, options, cancel);
    const http::Response& response = result.response;
    // Failures before a usable connection keep the transport's own text, even if that is empty;
    // the remaining errors count as a broken transfer and get a fallback sentence when there is no
    // text.
    switch (response.error) {
    case http::Error::None:
        break;
    case http::Error::BadUrl:
    case http::Error::InsecureCredentials:
    case http::Error::Connect:
    case http::Error::Tls:
        download.outcome = DailyPriceDownloader::Outcome::NotConnected;
        download.message = response.errorText;
        return download;
    default:
        download.outcome = DailyPriceDownloader::Outcome::TransferFailed;
        download.message = response.errorText.isEmpty() ? QStringLiteral("The transfer did not complete.") : response.errorText;
        return download;
    }
    if (response.status == 401 || response.status == 407) {
        // The account (or the proxy's) was refused: nothing was loaded.
        download.outcome = DailyPriceDownloader::Outcome::NotConnected;
        return download;
    }
    download.outcome = DailyPriceDownloader::Outcome::Loaded;
    // A 404, for example, comes back as Loaded with no records and no message, so callers have to
    // expect an empty list.
    if (response.status < 200 || response.status >= 300)
        return download;  // no price data in any other answer
    // Only whole records are taken, and leftover bytes at the end are dropped. With a count of
    // zero the copy is skipped.
    const size_t count = size_t(response.body.size()) / sizeof(PriceBarRecord);
    download.records.resize(count);
    if (count > 0)
        std::memcpy(download.records.data(), response.body.constData(), count * sizeof(PriceBarRecord));
    return download;
}

// Settings and flags are read afresh at each call, so a changed account or server choice applies
// from the next download on.
DailyPriceContext OnlineDailyPriceDownloader::CurrentContext()
{
    const AppSettings& settings = theApp().Settings();
    DailyPriceContext context;
    context.servers = ServerConfig::FromProfile(Profile::User());
    context.choice.usePrimary = settings.usePrimary != 0;
    context.choice.useNamedServers = g_bUseNamedServers != 0;
    context.choice.testServer = g_strTestServer;
    context.account = {settings.userId, settings.password};
    return context;
}

DailyPriceDownloader::Download OnlineDailyPriceDownloader::Fetch(int32_t companyId, Purpose purpose)
{
    (void)purpose;
    const DailyPriceContext context = contextSource ? contextSource() : CurrentContext();
    // Without an application object this is false, and the download then runs synchronously on the
    // calling thread.
    const bool uiThread = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    if (!uiThread)
        return DownloadDailyPrices(context, companyId);
    Download download;
    http::AsyncRequest async;
    QEventLoop loop;
    QObject::connect(&async, &http::AsyncRequest::Finished, &loop, &QEventLoop::quit);
    // The job writes its result straight into this function's `download` and returns an empty
    // response merely to satisfy the interface. Since it holds references to locals, this function
    // must not return before the job is done; the loop below waits for Finished.
    async.StartJob([&context, &download, companyId](const std::atomic<bool>& cancel) {
        download = DownloadDailyPrices(context, companyId, &cancel);
        return http::Response{};
    });
    // The program told to end does not wait out a slow server: the download is cancelled.
    const programending::Work work([&async] { async.Cancel(); });
    // Clicks and keys are held back while waiting, so the user cannot start another action from
    // inside this call; painting and timers go on.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return download;
}

} // namespace online
