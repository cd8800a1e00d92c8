#include "platform/core/HttpClient.h"

#include "platform/core/SafeSave.h"

#include <QElapsedTimer>
#include <QSaveFile>
#include <QUrl>
#include <curl/curl.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>

namespace http {

namespace {

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    CURL* curl = nullptr;
    const Request* request = nullptr;
    Response* response = nullptr;
    std::unique_ptr<QSaveFile> file;
    qint64 received = 0;     // body bytes of the answer now arriving
    bool fileFailed = false;
    QString fileError;       // the system's reason when a write failed
    bool tooLarge = false;
    bool cancelled = false;
    bool stoppedAtBody = false;  // Request::stopAtBody ended it
    bool tooSlow = false;        // below Request::minAverageBytes on average
    QElapsedTimer clock;         // since the transfer began
};

// The most the body of the answer now arriving may hold: a refused answer's page is small,
// whatever the request's own bound (a 4-byte stamp's "Not found" page is still a page).
qint64 BodyLimit(const Transfer& t)
{
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    return status >= 200 && status < 300 ? t.request->maxBodyBytes : kErrorPageBytes;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    QByteArray line(data, static_cast<qsizetype>(n));
    // A new status line starts a new answer (after a redirect, a 100 or an auth challenge).
    if (line.startsWith("HTTP/")) {
        t->response->rawHeaders.clear();
        t->response->headers.clear();
        t->response->body.clear();
        t->received = 0;
    }
    // A header block has no business being large either.
    if (t->response->rawHeaders.size() + line.size() > kErrorPageBytes) {
        t->tooLarge = true;
        return 0;
    }
    t->response->rawHeaders += line;
    const QByteArray trimmed = line.trimmed();
    const int colon = trimmed.indexOf(':');
    if (colon > 0) {
        const QByteArray name = trimmed.left(colon).trimmed();
        const QByteArray value = trimmed.mid(colon + 1).trimmed();
        t->response->headers.emplace_back(name, value);
        // An answer announced longer than the request may take is refused before its body.
        bool number = false;
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0 && value.toLongLong(&number) > BodyLimit(*t) && number) {
            t->tooLarge = true;
            return 0;
        }
    }
    return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->request->stopAtBody) {
        long answered = 0;
        curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &answered);
        if (answered >= 200 && answered < 300) {
            t->stoppedAtBody = true;
            return 0;  // libcurl stops with a write error, taken as success below
        }
    }
    t->received += qint64(n);
    if (t->received > BodyLimit(*t)) {
        t->tooLarge = true;
        return 0;  // libcurl stops with a write error
    }
    // Only a successful answer goes to the download file; a refused answer's page (small,
    // see BodyLimit) stays in memory, so a challenge answered within the same transfer never
    // leaves its page in front of the file's bytes.
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    if (t->file && status >= 200 && status < 300) {
        errno = 0;
        if (t->file->write(data, static_cast<qint64>(n)) != static_cast<qint64>(n)) {
            t->fileFailed = true;
            t->fileError = safesave::FileErrorText(*t->file, errno);
            return 0; // makes libcurl stop with a write error
        }
    } else {
        t->response->body.append(data, static_cast<qsizetype>(n));
    }
    return n;
}

int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(user);
    if (t->request->cancel && t->request->cancel->load()) {
        t->cancelled = true;
        return 1;
    }
    const Request& r = *t->request;
    if (r.minAverageBytes > 0 && r.lowSpeedSeconds > 0 && t->clock.isValid() && t->clock.elapsed() > qint64(r.lowSpeedSeconds) * 2000
        && qint64(dlnow) * 1000 < qint64(r.minAverageBytes) * t->clock.elapsed()) {
        t->tooSlow = true;
        return 1;
    }
    if (t->request->progress && !t->request->progress(static_cast<qint64>(dlnow), dltotal > 0 ? static_cast<qint64>(dltotal) : -1)) {
        t->cancelled = true;
        return 1;
    }
    return 0;
}

Error ErrorOf(CURLcode code)
{
    switch (code) {
    case CURLE_OK: return Error::None;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return Error::BadUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return Error::Connect;
    case CURLE_OPERATION_TIMEDOUT: return Error::Timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM: return Error::Tls;
    case CURLE_ABORTED_BY_CALLBACK: return Error::Cancelled;
    case CURLE_WRITE_ERROR: return Error::File;
    default: return Error::Transfer;
    }
}

// Waits that watch a cancel flag, so that WakeUp can end them at once.
struct Watcher {
    const std::atomic<bool>* cancel;
    std::function<void()> wake;
};

std::mutex& WatchersLock()
{
    static std::mutex lock;
    return lock;
}

std::list<Watcher>& Watchers()
{
    static std::list<Watcher> watchers;
    return watchers;
}

// A transfer looks at its cancel flag at least this often even when nobody wakes it.
constexpr int kCancelPollMs = 25;

struct MultiFree {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// Runs the transfer on a multi handle so that a cancel (WakeUp) ends the wait for the
// network at once; the progress callback alone runs only about once a second while
// nothing arrives.
CURLcode RunTransfer(CURL* c, const std::atomic<bool>* cancel, bool& cancelled)
{
    if (cancel && cancel->load()) {
        cancelled = true;
        return CURLE_ABORTED_BY_CALLBACK;
    }
    std::unique_ptr<CURLM, MultiFree> multi(curl_multi_init());
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    CURLM* m = multi.get();
    if (curl_multi_add_handle(m, c) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode code = CURLE_OK;
    {
        CancelWatch watch(cancel, [m] { curl_multi_wakeup(m); });
        for (;;) {
            int running = 0;
            if (curl_multi_perform(m, &running) != CURLM_OK) {
                code = CURLE_RECV_ERROR;
                break;
            }
            bool done = false;
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
                if (msg->msg == CURLMSG_DONE) {
                    code = msg->data.result;
                    done = true;
                }
            }
            if (done || running == 0)
                break;
            if (cancel && cancel->load()) {
                cancelled = true;
                code = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            if (curl_multi_poll(m, nullptr, 0, kCancelPollMs, nullptr) != CURLM_OK) {
                code = CURLE_RECV_ERROR;
                break;
            }
        }
    }
    curl_multi_remove_handle(m, c);
    return code;
}

struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

} // namespace

CancelWatch::CancelWatch(const std::atomic<bool>* cancel, std::function<void()> wake)
{
    if (!cancel)
        return;
    std::lock_guard lock(WatchersLock());
    Watchers().push_back({cancel, std::move(wake)});
    m_entry = &Watchers().back();
}

CancelWatch::~CancelWatch()
{
    if (!m_entry)
        return;
    // Under the lock: once this returns, WakeUp no longer runs (or is running) our wake.
    std::lock_guard lock(WatchersLock());
    Watchers().remove_if([this](const Watcher& w) { return &w == m_entry; });
}

void Client::WakeUp(const std::atomic<bool>* cancel)
{
    if (!cancel)
        return;
    std::lock_guard lock(WatchersLock());
    for (const Watcher& w : Watchers())
        if (w.cancel == cancel)
            w.wake();
}

QByteArray Response::HeaderValue(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

bool Client::IsLoopbackHost(const QString& hostIn)
{
    QString host = hostIn.toLower();
    if (host.startsWith('[') && host.endsWith(']'))
        host = host.mid(1, host.size() - 2);
    if (host == QLatin1String("localhost") || host == QLatin1String("::1"))
        return true;
    const QStringList parts = host.split('.');
    if (parts.size() != 4 || parts[0] != QLatin1String("127"))
        return false;
    for (const QString& p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok || v < 0 || v > 255)
            return false;
    }
    return true;
}

bool Client::MaySendCredentials(const QString& url)
{
    const QUrl u(url);
    const QString scheme = u.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && IsLoopbackHost(u.host());
}

Response Client::Perform(const Request& request)
{
    Response response;
    const QUrl url(request.url);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        response.error = Error::BadUrl;
        response.errorText = QStringLiteral("Not a web address: %1").arg(url.toDisplayString(QUrl::RemoveUserInfo));
        return response;
    }
    if (request.sendCredentials && !MaySendCredentials(request.url)) {
        response.error = Error::InsecureCredentials;
        response.errorText = QStringLiteral("The account is sent only over a secure (https) connection; %1 is not one.")
                                 .arg(url.host());
        return response;
    }

    GlobalInit();
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) {
        response.error = Error::Transfer;
        response.errorText = QStringLiteral("The network library could not start.");
        return response;
    }
    CURL* c = curl.get();
    Transfer t;
    t.curl = c;
    t.request = &request;
    t.response = &response;

    if (!request.downloadTo.isEmpty()) {
        t.file = std::make_unique<QSaveFile>(request.downloadTo);
        errno = 0;
        // Unbuffered: every write reaches the system as it is made, so that a disk that cannot
        // take the bytes fails that write. A buffered tail would fail only as the file is
        // committed, which QSaveFile does not notice: the target would be replaced by a cut file.
        if (!t.file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            response.error = Error::File;
            response.errorText = QStringLiteral("Cannot write %1: %2").arg(request.downloadTo, safesave::FileErrorText(*t.file, errno));
            return response;
        }
    }

    // The URL without any user info: credentials never ride in it.
    const QByteArray urlBytes = url.toEncoded(QUrl::RemoveUserInfo);
    curl_easy_setopt(c, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_FILETIME, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeoutMs));
    if (request.timeoutMs > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutMs));
    if (request.lowSpeedBytes > 0 && request.lowSpeedSeconds > 0) {
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(request.lowSpeedBytes));
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.lowSpeedSeconds));
    }

    if (request.http11)
        curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    if (request.followRedirects) {
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    }
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);

    const QByteArray agent = request.userAgent;
    if (!agent.isEmpty())
        curl_easy_setopt(c, CURLOPT_USERAGENT, agent.constData());

    const QByteArray user = request.userName.toUtf8();
    const QByteArray pass = request.password.toUtf8();
    if (request.sendCredentials) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, pass.constData());
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, request.anyAuthScheme ? CURLAUTH_ANY : CURLAUTH_BASIC);
        // A redirect to another host must not take the account along.
        curl_easy_setopt(c, CURLOPT_UNRESTRICTED_AUTH, 0L);
    }

    const QByteArray proxy = request.proxy.toUtf8();
    const QByteArray proxyUser = request.proxyUserName.toUtf8();
    const QByteArray proxyPass = request.proxyPassword.toUtf8();
    if (!proxy.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_PROXY, proxy.constData());
        curl_easy_setopt(c, CURLOPT_NOPROXY, "");  // a proxy named by the caller is used for every host
    }
    if (!proxyUser.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, proxyUser.constData());
        curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, proxyPass.constData());
        curl_easy_setopt(c, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    }

    const QByteArray caFile = request.caFile.toLocal8Bit();
    if (!caFile.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }

    std::unique_ptr<curl_slist, SlistFree> headerList;
    bool hasContentType = false;
    for (const auto& h : request.headers) {
        if (h.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
            hasContentType = true;
        const QByteArray line = h.first + ": " + h.second;
        headerList.reset(curl_slist_append(headerList.release(), line.constData()));
    }
    if (request.method == Method::Post) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.constData());
        // libcurl would otherwise add a form content type of its own.
        if (!hasContentType)
            headerList.reset(curl_slist_append(headerList.release(), "Content-Type:"));
        // No "Expect: 100-continue" round trip for small forms.
        headerList.reset(curl_slist_append(headerList.release(), "Expect:"));
    }
    if (headerList)
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerList.get());

    t.clock.start();
    const CURLcode code = RunTransfer(c, request.cancel, t.cancelled);

    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    curl_off_t length = -1;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
        response.contentLength = length >= 0 ? static_cast<qint64>(length) : -1;
    curl_off_t fileTime = -1;
    if (curl_easy_getinfo(c, CURLINFO_FILETIME_T, &fileTime) == CURLE_OK && fileTime >= 0)
        response.lastModified = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(fileTime), Qt::UTC);
    long requestSize = 0;
    if (curl_easy_getinfo(c, CURLINFO_REQUEST_SIZE, &requestSize) == CURLE_OK)
        response.requestSent = requestSize > 0;
    char* effective = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        response.effectiveUrl = QString::fromUtf8(effective);

    response.error = t.cancelled ? Error::Cancelled
        : t.tooSlow ? Error::Timeout
        : t.tooLarge ? Error::TooLarge
        : t.fileFailed ? Error::File
        : t.stoppedAtBody ? Error::None
                       : ErrorOf(code);
    if (response.error == Error::Timeout) {
        // A time-out before any connection was made is a connection failure.
        curl_off_t connected = 0;
        if (curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connected) == CURLE_OK && connected == 0)
            response.error = Error::Connect;
    }
    if (response.error != Error::None) {
        response.errorText = errorBuffer[0] ? QString::fromUtf8(errorBuffer).trimmed()
                                            : QString::fromUtf8(curl_easy_strerror(code));
        if (response.error == Error::Cancelled)
            response.errorText = QStringLiteral("The request was cancelled.");
        if (response.error == Error::TooLarge)
            response.errorText = QStringLiteral("The server's answer is larger than the %1 bytes this request takes; it was not kept.")
                                     .arg(response.status >= 200 && response.status < 300 ? request.maxBodyBytes : kErrorPageBytes);
        if (t.tooSlow)
            response.errorText = QStringLiteral("The server sent too slowly (less than %1 bytes a second on average after %2 seconds).")
                                     .arg(request.minAverageBytes)
                                     .arg(request.lowSpeedSeconds * 2);
        else if (response.error == Error::Timeout && QByteArray(errorBuffer).contains("too slow"))
            response.errorText = QStringLiteral("The server stopped sending (less than %1 bytes a second for %2 seconds).")
                                     .arg(request.lowSpeedBytes)
                                     .arg(request.lowSpeedSeconds);
        if (t.fileFailed && t.file)
            response.errorText = QStringLiteral("Cannot write %1: %2").arg(request.downloadTo, t.fileError);
    }

    if (t.file) {
        if (response.ok() && response.status >= 200 && response.status < 300) {
            errno = 0;
            if (!t.file->commit()) {
                response.error = Error::File;
                response.errorText = QStringLiteral("Cannot write %1: %2").arg(request.downloadTo, safesave::FileErrorText(*t.file, errno));
            }
        } else {
            t.file->cancelWriting();
        }
    }
    return response;
}

} // namespace http
