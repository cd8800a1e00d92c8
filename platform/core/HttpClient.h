#pragma once
// One HTTP client for the whole program, over libcurl. Perform() is synchronous and
// meant for worker threads; http::AsyncRequest (HttpAsync.h) runs it off the
// user-interface thread.
//
// Credentials travel only in the Authorization header that libcurl builds, and only
// over https or to this computer: a request that would send them anywhere else is
// refused before it leaves. Certificate and host-name checks are always on; a private
// authority is trusted only when the caller names its PEM file.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

namespace http {

using Header = std::pair<QByteArray, QByteArray>;

enum class Method { Get, Post };

enum class Error {
    None,
    BadUrl,           // not an http or https URL
    InsecureCredentials, // credentials for a plain-http address other than this computer
    Connect,          // host not found, connection refused or not established in time
    Tls,              // certificate not trusted or not matching the host
    Timeout,          // connected, but the whole request took too long
    Cancelled,        // the caller's cancel flag or progress callback stopped it
    Transfer,         // any other failure while sending or receiving
    File,             // the download file could not be written or put in place
    TooLarge,         // the answer was longer than the request may take
};

// What the page of a refused answer (no 2xx status) may hold, whatever the request takes.
inline constexpr qint64 kErrorPageBytes = qint64(64) << 10;

struct Request {
    Method method = Method::Get;
    QString url;
    std::vector<Header> headers;   // extra request headers ("Name", "Value")
    QByteArray body;               // POST body, sent as is
    QByteArray userAgent;          // empty: libcurl sends none

    // Account credentials, sent only when sendCredentials is set: Basic at once, or with
    // anyAuthScheme whatever scheme the server's challenge asks for (one extra round trip).
    bool sendCredentials = false;
    bool anyAuthScheme = false;
    QString userName;
    QString password;

    // Proxy: empty means the environment's settings (http_proxy, https_proxy, no_proxy).
    QString proxy;
    QString proxyUserName;
    QString proxyPassword;

    // PEM file of the authorities to trust instead of the system's store; empty: system store.
    QString caFile;

    bool http11 = false;          // force HTTP/1.1 (otherwise libcurl's default)
    bool followRedirects = false; // let libcurl follow 3xx answers
    int connectTimeoutMs = 15000;
    int timeoutMs = 0;            // whole request; 0: no limit
    // A transfer that gets fewer than lowSpeedBytes a second for lowSpeedSeconds has stalled
    // and ends with Error::Timeout, so a server that drips never holds a request for long.
    int lowSpeedBytes = 100;
    int lowSpeedSeconds = 30;
    // A transfer still going after twice lowSpeedSeconds whose bytes since it began average fewer
    // than minAverageBytes a second is too slow as a whole and ends with Error::Timeout: a
    // server that sends just above the stall limit never holds a download for hours, while
    // a working line, however slow, stays far above it. 0: no such limit.
    int minAverageBytes = 1024;
    // The most the body of a successful answer may hold (in memory or in the download file);
    // a longer one (announced or arriving) ends the transfer with Error::TooLarge. Each kind of
    // request sets what fits it.
    qint64 maxBodyBytes = qint64(1) << 20;

    // Only the answer's status and headers are wanted: a 2xx answer ends, without error and
    // with an empty body, as soon as its body begins (a refused answer's page is still read).
    bool stopAtBody = false;

    // When set, the body goes to this file: written to a temporary file beside it and
    // renamed into place only when the transfer completed with a 2xx status.
    QString downloadTo;

    // Called as bytes arrive (done, total or -1); returning false cancels.
    std::function<bool(qint64 done, qint64 total)> progress;
    // Watched during the transfer; set from any thread to cancel, then call
    // Client::WakeUp(cancel) so the transfer ends at once (otherwise within about 25 ms).
    const std::atomic<bool>* cancel = nullptr;
};

struct Response {
    Error error = Error::None;
    QString errorText;            // libcurl's text of the failure (empty on success)
    int status = 0;               // HTTP status of the last answer, 0 when none came
    QByteArray rawHeaders;        // header block of the last answer, as received
    std::vector<Header> headers;  // the same, split; names as received
    QByteArray body;              // empty when downloaded to a file
    qint64 contentLength = -1;    // from Content-Length; -1 when absent
    QDateTime lastModified;       // from Last-Modified; invalid when absent
    QString effectiveUrl;
    bool requestSent = false;     // the request went out (a cancelled one may not have)

    bool ok() const { return error == Error::None; }
    // First header of that name (case-insensitive); empty when absent.
    QByteArray HeaderValue(const QByteArray& name) const;
};

class Client {
public:
    static Response Perform(const Request& request);

    // Wakes every wait that watches this cancel flag (transfers, questions put to the
    // user for a request), so they notice a cancel at once. Callable from any thread.
    static void WakeUp(const std::atomic<bool>* cancel);

    // True for 127.0.0.0/8, ::1 and "localhost".
    static bool IsLoopbackHost(const QString& host);
    // True when credentials may go to this URL: https, or any scheme to a loopback host.
    static bool MaySendCredentials(const QString& url);
};

// Registers `wake` for Client::WakeUp(cancel) while it lives (nothing when cancel is
// null). `wake` runs on the waking thread under a lock: it must only signal, never wait.
class CancelWatch {
public:
    CancelWatch(const std::atomic<bool>* cancel, std::function<void()> wake);
    ~CancelWatch();
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;

private:
    const void* m_entry = nullptr;
};

} // namespace http
