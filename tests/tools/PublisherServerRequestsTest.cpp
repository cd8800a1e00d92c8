// The local publisher server against hostile clients on 127.0.0.1: it serves no file from
// outside its folders whatever the spelling of the path, slow clients do not keep it from
// answering others, and what one request may send and what the log keeps are bounded.
#include "appservices/core/WebPolicy.h"
#include "companydb/core/CompanyRecord.h"
#include "companydb/core/ListCommands.h"
#include "platform/core/HttpClient.h"
#include "platform/core/Signature.h"
#include "tools/server/AdmissionOrder.h"
#include "tools/server/PublisherServer.h"
#include "tools/server/SelfSignedCertificate.h"
#include "tools/server/SendBudget.h"
#include "tests/tools/ClientSockets.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace publisher_server_requests_test {

using clientsockets::Closed;
using clientsockets::Connect;
using clientsockets::WaitUntil;
using pryxserver::PublisherServer;

namespace {

// Sends `request` as it stands (whatever of it the server takes) and reads the answer
// until the server closes.
QByteArray AnswerTo(int port, const QByteArray& request)
{
    const int fd = Connect(port);
    if (fd < 0)
        return {};
    QByteArray answer;
    qint64 sent = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        pollfd p{fd, short(POLLIN | (sent < request.size() ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, 1000) <= 0)
            continue;
        if (p.revents & POLLIN) {
            char chunk[4096];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            answer.append(chunk, n);
        } else if (p.revents & POLLOUT) {
            const ssize_t n = ::send(fd, request.constData() + sent, size_t(std::min<qint64>(request.size() - sent, 65536)), MSG_NOSIGNAL);
            if (n <= 0)
                sent = request.size();  // the server stopped reading; its answer may be there
            else
                sent += n;
        } else {
            break;
        }
    }
    ::close(fd);
    return answer;
}

// The status of the answer, 0 when none came.
int Exchange(int port, const QByteArray& request)
{
    const QByteArray answer = AnswerTo(port, request);
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

// The value of the answer's header `name`, or empty.
QByteArray HeaderOf(const QByteArray& answer, const QByteArray& name)
{
    for (const QByteArray& line : answer.left(answer.indexOf("\r\n\r\n")).split('\n'))
        if (line.toLower().startsWith(name.toLower() + ": "))
            return line.mid(name.size() + 2).trimmed();
    return {};
}

QByteArray Get(const QByteArray& target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// 20 KB of header lines of 4 KB.
QByteArray Notes()
{
    QByteArray notes;
    for (int i = 0; i < 5; ++i)
        notes += "X-Note-" + QByteArray::number(i) + ": " + QByteArray(4096, 'n') + "\r\n";
    return notes;
}

// What the log holds of a request.
qint64 Bytes(const pryxserver::LoggedRequest& r)
{
    qint64 n = r.requestLine.size() + r.body.size();
    for (const auto& h : r.headers)
        n += h.first.size() + h.second.size();
    return n;
}

void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Bytes the client's kernel holds for it to read.
int Unread(int fd)
{
    int n = 0;
    return ::ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

// The sockets of this process on `port`: the listening one, or those of its connections.
std::vector<int> SocketsOn(int port, bool listening)
{
    std::vector<int> fds;
    for (const QString& name : QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
        const int fd = name.toInt();
        sockaddr_in addr{};
        socklen_t length = sizeof addr;
        int accepting = 0;
        socklen_t size = sizeof accepting;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0 && addr.sin_family == AF_INET &&
            ntohs(addr.sin_port) == port && ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &size) == 0 &&
            bool(accepting) == listening)
            fds.push_back(fd);
    }
    return fds;
}

// What the kernel holds to send on each of the server's connections on `port` (the server
// runs in this process), read from its sockets.
std::vector<int> ServerSendQueues(int port)
{
    std::vector<int> queues;
    for (const int fd : SocketsOn(port, false)) {
        int queued = 0;
        if (::ioctl(fd, SIOCOUTQ, &queued) == 0)
            queues.push_back(queued);
    }
    return queues;
}

// Files "big0.zip", "big1.zip"... of `size` bytes each in `dir`, sparse: quick to make and read.
bool MakeBigFiles(const QTemporaryDir& dir, int count, qint64 size)
{
    for (int i = 0; i < count; ++i) {
        QFile f(dir.filePath("big" + QString::number(i) + ".zip"));
        if (!f.open(QIODevice::WriteOnly) || !f.resize(size))
            return false;
    }
    return true;
}

// Bytes that are not all alike, written to `path`.
QByteArray WriteVaried(const QString& path, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 / 5);
    Write(path, bytes);
    return bytes;
}

// Connections that each ask for the signature of "/<name><i>.zip", i from 0 on; fewer when the
// server took no more.
std::vector<int> AskForSignatures(int port, const QByteArray& name, int count)
{
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
        const int fd = Connect(port);
        const QByteArray request = Get("/" + name + QByteArray::number(i) + ".zip.sig");
        if (fd < 0 || ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size()) {
            if (fd >= 0)
                ::close(fd);
            break;
        }
        fds.push_back(fd);
    }
    return fds;
}

// Reads what came on each of `fds` without waiting, until each has ended; true once all have.
bool TakeAnswers(const std::vector<int>& fds, std::vector<QByteArray>& answers, std::vector<bool>& ended)
{
    for (size_t i = 0; i < fds.size(); ++i) {
        char chunk[512];
        while (!ended[i]) {
            const ssize_t n = ::recv(fds[i], chunk, sizeof chunk, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (n > 0)
                answers[i].append(chunk, n);
            else
                ended[i] = true;
        }
    }
    return std::all_of(ended.begin(), ended.end(), [](bool e) { return e; });
}

// Bytes this process holds in memory it asked for (every thread's).
qint64 MemoryInUse()
{
    const struct mallinfo2 m = ::mallinfo2();
    return qint64(m.uordblks + m.hblkhd);
}

// The process may open `files` descriptors, as far as its hard limit allows; false when it
// does not.
bool AllowFiles(rlim_t files)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur >= files)
        return true;
    limit.rlim_cur = std::min(files, limit.rlim_max);
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= files;
}

// The share of a flood of 2,000 connections (and of the places it floods) that this process
// may hold, its client side and the server's beside it: the limit of open files is raised
// within the hard one, and where that is too low the flood is scaled down.
double FloodShare()
{
    rlimit files{};
    if (AllowFiles(3000) || ::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return 1;
    return std::clamp((double(files.rlim_cur) - 200) / 3000, 0.1, 1.0);
}

// How the server's log says an answer ended, in words.
const char* EndName(pryxserver::AnswerEnd end)
{
    switch (end) {
    case pryxserver::AnswerEnd::Pending: return "not yet";
    case pryxserver::AnswerEnd::Taken: return "taken whole";
    case pryxserver::AnswerEnd::TookNothing: return "cut off for taking nothing";
    case pryxserver::AnswerEnd::OutOfTime: return "cut off for its time";
    case pryxserver::AnswerEnd::Dropped: return "dropped";
    }
    return "?";
}

// This thread is told that the server put a connection out by its write failing, not by the
// signal that would end the test program.
void BlockPipeSignal()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

// A self-signed certificate and its key, in a folder of their own, for the https server.
struct Certificate {
    QTemporaryDir dir;
    const QString cert = dir.filePath("cert.pem");
    const QString key = dir.filePath("key.pem");
    const bool made = pryxserver::WriteSelfSignedCertificate(cert, key);

    // The options of an https server with it.
    pryxserver::ServerOptions Https() const
    {
        pryxserver::ServerOptions options;
        options.certFile = cert;
        options.keyFile = key;
        return options;
    }
};

// A client of the https server that trusts its certificate: a non-blocking socket once the
// handshake is done. It sends its hello `beforeHello` after connecting, as a busy machine may.
class TlsClient {
public:
    TlsClient(int port, const QString& caFile, int receiveBuffer, std::chrono::milliseconds beforeHello = {})
    {
        m_ctx = SSL_CTX_new(TLS_client_method());
        m_fd = Connect(port, receiveBuffer);
        if (!m_ctx || m_fd < 0 || SSL_CTX_load_verify_locations(m_ctx, QFile::encodeName(caFile).constData(), nullptr) != 1)
            return;
        std::this_thread::sleep_for(beforeHello);
        SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
        m_ssl = SSL_new(m_ctx);
        SSL_set_fd(m_ssl, m_fd);
        const bool connected = SSL_connect(m_ssl) == 1;
        m_helloAnswered = BIO_number_read(SSL_get_rbio(m_ssl)) > 0;
        if (!connected) {
            SSL_free(m_ssl);
            m_ssl = nullptr;
            return;
        }
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    }
    ~TlsClient()
    {
        if (m_ssl)
            SSL_free(m_ssl);
        if (m_ctx)
            SSL_CTX_free(m_ctx);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TlsClient(const TlsClient&) = delete;
    TlsClient& operator=(const TlsClient&) = delete;

    bool Connected() const { return m_ssl != nullptr; }
    // Whether the server answered its hello (the handshake went on, whether or not it ended).
    bool HelloAnswered() const { return m_helloAnswered; }
    int Fd() const { return m_fd; }
    bool Send(const QByteArray& bytes) { return SSL_write(m_ssl, bytes.constData(), int(bytes.size())) == bytes.size(); }
    // > 0 bytes read, 0 nothing now, -1 the end or a failure.
    int Read(char* to, int size)
    {
        const int n = SSL_read(m_ssl, to, size);
        if (n > 0)
            return n;
        const int e = SSL_get_error(m_ssl, n);
        return e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE ? 0 : -1;
    }

    // Sends `request` and reads until the head of the answer has come, `ms` at most; what came.
    QByteArray AnswerHead(const QByteArray& request, int ms)
    {
        QByteArray answer;
        if (!m_ssl || !Send(request))
            return answer;
        QElapsedTimer clock;
        clock.start();
        char chunk[4096];
        for (int n; !answer.contains("\r\n\r\n") && clock.elapsed() < ms && (n = Read(chunk, sizeof chunk)) >= 0;) {
            answer.append(chunk, n);
            pollfd p{m_fd, POLLIN, 0};
            if (n == 0)
                ::poll(&p, 1, 100);
        }
        return answer;
    }

private:
    SSL_CTX* m_ctx = nullptr;
    SSL* m_ssl = nullptr;
    int m_fd = -1;
    bool m_helloAnswered = false;
};

} // namespace

TEST(PublisherServerRequests, ServesNoFileFromOutsideItsFoldersWhateverThePath)
{
    QTemporaryDir dir;
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    const QString served = root + "/publisher";
    const QString secret = root + "/secret.txt";
    Write(served + "/2433/updates/demo/weekly.kwc", "stamp");
    Write(secret, "not for the web");
    Write(root + "/pages/Web/CY/page.html", "<html>page</html>");
    ASSERT_TRUE(QDir().mkpath(root + "/tls"));
    const QString cert = root + "/tls/cert.pem";
    const QString key = root + "/tls/key.pem";
    ASSERT_TRUE(pryxserver::WriteSelfSignedCertificate(cert, key));
    // Links that stay inside are served; those that lead out are not.
    ASSERT_TRUE(QFile::link(served + "/2433/updates/demo/weekly.kwc", served + "/2433/inner.kwc"));
    ASSERT_TRUE(QFile::link(secret, served + "/2433/link.txt"));
    ASSERT_TRUE(QFile::link(root + "/tls", served + "/2433/tls"));
    ASSERT_TRUE(QFile::link(secret, root + "/pages/Web/CY/out.html"));

    PublisherServer http;
    PublisherServer https;
    for (PublisherServer* s : {&http, &https}) {
        s->SetDownloadFolder(served);
        s->SetPublicationFolder(root + "/pages");
    }
    ASSERT_TRUE(http.Start());
    pryxserver::ServerOptions tls;
    tls.certFile = cert;
    tls.keyFile = key;
    ASSERT_TRUE(https.Start(tls));

    // Paths as a request target carries them (a space or a percent sign in the temporary
    // folder's path is encoded; the slashes are not).
    const QByteArray s = QUrl::toPercentEncoding(secret, "/");
    const QByteArray k = QUrl::toPercentEncoding(key, "/");
    const QByteArray proxy = "http://127.0.0.1:" + QByteArray::number(http.Port());
    const struct {
        QByteArray target;
        int status;
    } cases[] = {
        {"/2433/updates/demo/weekly.kwc", 200},
        {"/7/219/2433/updates/demo/weekly.kwc", 200},
        {"/2433/inner.kwc", 200},
        {"/x/CY/page.html", 200},
        {"/" + s, 404},                                    // absolute, after the slash
        {"//etc/passwd", 404},
        {"/" + k, 404},                                    // the server's own TLS key
        {"/%2Fetc/hostname", 400},
        {"/%2F" + s.mid(1), 400},
        {"/../secret.txt", 404},
        {"/2433/../../secret.txt", 404},
        {"/7/219/2433/../../secret.txt", 404},
        {"/%2E%2E/secret.txt", 404},
        {"/2433/%2e%2e/..%2Fsecret.txt", 400},
        {"/..\\secret.txt", 404},
        {"/2433/..%5C..%5Csecret.txt", 404},
        {"/2433/updates/demo/weekly.kwc /../../secret.txt", 400},  // a space no client sends unencoded
        {"/2433/link.txt", 404},                           // a link out of the folder
        {"/2433/tls/key.pem", 404},                        // a linked folder out of it
        {"/2433/link.txt.sig", 404},
        {"/x/CY/out.html", 404},                           // a publication page linked out
        {proxy + "//etc/passwd", 404},                     // the same through the proxy
        {proxy + "/" + k, 404},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Exchange(http.Port(), Get(c.target)), c.status) << c.target.toStdString();
        // Over https as a client sends it (dot segments are resolved by the client itself).
        if (c.target.contains("/..") || c.target.contains('\\') || c.target.startsWith("http:"))
            continue;
        http::Request r;
        r.url = https.BaseUrl() + QString::fromUtf8(c.target);
        r.caFile = cert;
        r.timeoutMs = 30000;
        const http::Response answer = http::Client::Perform(r);
        EXPECT_EQ(answer.status, c.status) << "https " << c.target.toStdString() << ' ' << answer.errorText.toStdString();
    }
}

TEST(PublisherServerRequests, RefusesWhatIsTooLargeWithoutKeepingIt)
{
    PublisherServer server;
    ASSERT_TRUE(server.Start());
    QByteArray manyLines;
    while (manyLines.size() < 1024 * 1024)
        manyLines += "X-Filler: " + QByteArray(88, 'f') + "\r\n";
    const struct {
        const char* what;
        QByteArray request;
        int status;
    } cases[] = {
        {"a megabyte of short header lines", "GET /formpost/done HTTP/1.1\r\n" + manyLines + "\r\n", 431},
        {"one long header", "GET /formpost/done HTTP/1.1\r\nX-Long: " + QByteArray(40 * 1024, 'l') + "\r\n\r\n", 431},
        {"one header line longer than a request line may be", "GET /formpost/done HTTP/1.1\r\nX-Long: " + QByteArray(9000, 'l') + "\r\n\r\n", 431},
        {"headers that never end", "GET /formpost/done HTTP/1.1\r\n" + manyLines, 431},
        {"a long request line", Get("/formpost/done?" + QByteArray(9000, 'q')), 414},
        {"a body of 10 MB", "POST /formpost HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\nContent-Length: 10485760\r\n\r\n" + QByteArray(10 * 1024 * 1024, 'b'), 413},
        {"a body of 2 GB announced", "POST /formpost HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2147483648\r\n\r\nbbbb", 413},
        {"a chunked body of 1 MB", "POST /formpost HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n100000\r\n" + QByteArray(1024 * 1024, 'b') + "\r\n0\r\n\r\n", 413},
        {"a bad length", "POST /formpost HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: -5\r\n\r\n", 400},
        {"a form over 8 KiB", "POST /formpost HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 8193\r\n\r\n" + QByteArray(8193, 'f'), 413},
        {"a form of 200 KiB announced", "POST /formpost HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 204800\r\n\r\nMSG=", 413},
        {"a form of 200 KiB announced, a second type after its own",
         "POST /formpost HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Type: text/plain\r\nContent-Length: 204800\r\n\r\nMSG=", 413},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Exchange(server.Port(), c.request), c.status) << c.what;
    EXPECT_TRUE(server.Requests().empty()) << "refused requests are not kept";

    // A form of 8 KiB with 20 KB of headers is within the bounds and arrives whole.
    const QByteArray form = "PIN=123&MSG=" + QByteArray(8192 - 12, 'm');
    const QByteArray post = "POST /formpost HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n" + Notes() +
                            "Content-Length: " + QByteArray::number(form.size()) + "\r\n\r\n" + form;
    ASSERT_EQ(Exchange(server.Port(), post), 302);
    EXPECT_EQ(server.LastForm().value("MSG").size(), 8192 - 12);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests().back().body, form);

    // Of two types the first is the one that counts: a text of 20 KB followed by a form's type.
    const QByteArray text(20 * 1024, 't');
    ASSERT_EQ(Exchange(server.Port(), "POST /formpost HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                      "Content-Length: " + QByteArray::number(text.size()) + "\r\n\r\n" + text),
              302);
    EXPECT_EQ(server.Requests().back().body, text);
}

// The server answers what its reader makes of a request (RequestReaderTest has the cases).
TEST(PublisherServerRequests, ReadsAChunkedFormAndAnswersAHeadItCannotReadAtOnce)
{
    PublisherServer server;
    ASSERT_TRUE(server.Start());
    ASSERT_EQ(Exchange(server.Port(), "POST /formpost HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: Application/X-WWW-Form-Urlencoded\r\n"
                                      "Transfer-Encoding: chunked\r\n\r\n4\r\nPIN=\r\n9\r\n12&MSG=hi\r\n0\r\n\r\n"),
              302);
    EXPECT_EQ(server.LastForm().value("PIN"), "12");
    EXPECT_EQ(server.LastForm().value("MSG"), "hi");
    EXPECT_EQ(Exchange(server.Port(), "POST /formpost HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length : 9\r\n\r\nPIN=1&M=2"), 400);
    // A TLS hello on the plain port is answered as it comes, not when the request's time is up.
    EXPECT_EQ(Exchange(server.Port(), QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11)), 400);
}

TEST(PublisherServerRequests, AnswersHeadAsGetAndEachRequestItCannotServeWithItsStatusAndTheDate)
{
    PublisherServer server;
    ASSERT_TRUE(server.Start());
    const QByteArray get = AnswerTo(server.Port(), Get("/support.html"));
    const QByteArray head = AnswerTo(server.Port(), "HEAD /support.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(get.startsWith("HTTP/1.1 200 ")) << get.toStdString();
    EXPECT_TRUE(head.startsWith("HTTP/1.1 200 ")) << head.toStdString();
    EXPECT_TRUE(head.endsWith("\r\n\r\n")) << "no body";
    EXPECT_EQ(HeaderOf(head, "Content-Length"), HeaderOf(get, "Content-Length"));
    EXPECT_EQ(HeaderOf(head, "Content-Type"), HeaderOf(get, "Content-Type"));

    const QByteArray address = "HTTP://127.0.0.1:" + QByteArray::number(server.Port());
    const struct {
        const char* what;
        QByteArray request;
        int status;
        QByteArray allow;
    } cases[] = {
        {"a page of a form", Get("/formpost"), 405, "POST"},
        {"a form to a page", "POST /support.html HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1\r\n\r\nx", 405, "GET, HEAD"},
        {"a file put", "PUT /support.html HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1\r\n\r\nx", 405, "GET, HEAD"},
        {"an unknown method", "BREW /support.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 501, ""},
        {"an address with its scheme in capitals", Get(address + "/support.html"), 200, ""},
        {"a fragment", Get("/support.html#top"), 400, ""},
    };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const auto& c : cases) {
        const QByteArray answer = AnswerTo(server.Port(), c.request);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + QByteArray::number(c.status) + ' ')) << c.what << ": " << answer.left(200).toStdString();
        EXPECT_EQ(HeaderOf(answer, "Allow"), c.allow) << c.what;
        // Refusals too say when they were made, in the one form HTTP dates take.
        const QByteArray date = HeaderOf(answer, "Date");
        EXPECT_TRUE(QRegularExpression("^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                       "\\d{4} \\d\\d:\\d\\d:\\d\\d GMT$").match(QString::fromLatin1(date)).hasMatch())
            << c.what << ": " << date.toStdString();
        EXPECT_LE(std::abs(QDateTime::fromString(QString::fromLatin1(date), Qt::RFC2822Date).secsTo(now)), 60) << c.what;
    }
}

// A client that sends a chunked body of one-byte chunks whose size lines are padded to a
// kilobyte, as fast as the server takes it, is refused once the padding passes what a head may
// hold, and holds no one else up meanwhile.
TEST(PublisherServerRequests, AChunkedBodyOfPaddedSizeLinesIsRefusedAtOnceAndHoldsUpNoOne)
{
    PublisherServer server;
    ASSERT_TRUE(server.Start());
    QByteArray chunks;
    while (chunks.size() < 64 * 1024)
        chunks += "1;" + QByteArray(1000, 'x') + "\r\nb\r\n";
    std::atomic<qint64> sent{0};
    std::atomic<bool> over{false};
    QByteArray answer;
    std::thread flood([&] {
        const int fd = Connect(server.Port());
        const QByteArray head = "POST /formpost HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
        ::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
        // 25 MB at most, the time a hang takes.
        QElapsedTimer clock;
        clock.start();
        while (sent < 25 * 1024 * 1024 && clock.elapsed() < 30000) {
            pollfd p{fd, short(POLLIN | POLLOUT), 0};
            if (::poll(&p, 1, 1000) <= 0)
                continue;
            if (p.revents & POLLIN)
                break;
            const ssize_t n = ::send(fd, chunks.constData() + sent % chunks.size(), size_t(chunks.size() - sent % chunks.size()),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0)
                break;
            sent += n;
        }
        over = true;
        char piece[512];
        for (ssize_t n; (n = ::recv(fd, piece, sizeof piece, 0)) > 0;)
            answer.append(piece, n);
        ::close(fd);
    });
    WaitUntil([&] { return sent > 64 * 1024 || over; }, 30000);
    EXPECT_EQ(Exchange(server.Port(), Get("/support.html")), 200);
    flood.join();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 413 ")) << answer.toStdString();
    // What the kernels held for it when it was refused, at most.
    EXPECT_LT(sent, 8 * 1024 * 1024);
}

TEST(PublisherServerRequests, TheLogKeepsOnlyTheLatestRequests)
{
    PublisherServer server;
    ASSERT_TRUE(server.Start());
    const QByteArray form = "MSG=" + QByteArray(200 * 1024, 'm');
    const int kRequests = 60;  // 13 MB in all
    for (int i = 0; i < kRequests; ++i) {
        const QByteArray post = "POST /formpost HTTP/1.1\r\nHost: 127.0.0.1\r\n" + Notes() + "X-Number: " +
                                QByteArray::number(i) + "\r\nContent-Length: " + QByteArray::number(form.size()) + "\r\n\r\n" + form;
        ASSERT_EQ(Exchange(server.Port(), post), 302) << i;
    }
    const auto log = server.Requests();
    qint64 kept = 0;
    for (const auto& r : log)
        kept += Bytes(r);
    EXPECT_LE(kept, 5 * 1024 * 1024);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().Header("X-Number"), QByteArray::number(kRequests - 1)) << "the latest request is kept";
    EXPECT_EQ(log.back().number, quint64(kRequests));
}

TEST(PublisherServerRequests, AnswersANormalRequestWhileManyClientsDripTheirHeaders)
{
    PublisherServer server;
    pryxserver::ServerOptions options;
    options.limits.requestMs = 2000;
    ASSERT_TRUE(server.Start(options));
    // 200 clients that send one header byte every half second, for a minute at most.
    constexpr int kDrippers = 200;
    std::vector<int> drippers;
    for (int i = 0; i < kDrippers; ++i) {
        const int fd = Connect(server.Port());
        ASSERT_GE(fd, 0);
        const QByteArray start = "GET /formpost/done HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Drip: ";
        ASSERT_EQ(::send(fd, start.constData(), size_t(start.size()), MSG_NOSIGNAL), start.size());
        drippers.push_back(fd);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> closed{0};
    std::thread drip([&] {
        std::vector<bool> open(drippers.size(), true);
        QElapsedTimer clock;
        clock.start();
        while (!stop && clock.elapsed() < 60000) {
            for (size_t i = 0; i < drippers.size(); ++i) {
                if (!open[i])
                    continue;
                pollfd p{drippers[i], POLLIN, 0};
                char chunk[512];
                const bool ended = (::poll(&p, 1, 0) > 0 && ::recv(drippers[i], chunk, sizeof chunk, MSG_DONTWAIT) <= 0) ||
                                   ::send(drippers[i], "d", 1, MSG_NOSIGNAL) != 1;
                if (ended) {
                    open[i] = false;
                    ++closed;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });

    http::Request r;
    r.url = server.BaseUrl() + "/formpost/done";
    r.timeoutMs = 20000;  // a hang, not a speed
    const http::Response answer = http::Client::Perform(r);
    EXPECT_EQ(answer.status, 200) << answer.errorText.toStdString();
    EXPECT_EQ(closed, 0) << "answered while they all still drip";

    // The drippers are cut off while they still drip.
    WaitUntil([&] { return closed == kDrippers; }, 50000);
    EXPECT_EQ(closed, kDrippers);
    stop = true;
    drip.join();
    for (int fd : drippers)
        ::close(fd);
}

TEST(PublisherServerRequests, AnswersANormalRequestWhileManyClientsReadTheirAnswersSlowly)
{
    QTemporaryDir dir;
    const QString cert = dir.filePath("cert.pem");
    const QString key = dir.filePath("key.pem");
    ASSERT_TRUE(pryxserver::WriteSelfSignedCertificate(cert, key));
    for (const bool https : {false, true}) {
        SCOPED_TRACE(https ? "https" : "http");
        PublisherServer server;
        // Far more than the kernel holds for a client that reads slowly.
        server.AddFile("/big.zip", QByteArray(16 * 1024 * 1024, 'z'));
        pryxserver::ServerOptions options;
        if (https) {
            options.certFile = cert;
            options.keyFile = key;
        }
        ASSERT_TRUE(server.Start(options));
        // 64 clients with a small receive window that each take 1 KB every 200 ms, for a
        // minute at most: every answer would take over an hour.
        constexpr int kReaders = 64;
        const QByteArray request = Get("/big.zip");
        std::vector<int> plain;
        std::vector<std::unique_ptr<TlsClient>> tls;
        for (int i = 0; i < kReaders; ++i) {
            if (https) {
                tls.push_back(std::make_unique<TlsClient>(server.Port(), cert, 4096));
                ASSERT_TRUE(tls.back()->Connected() && tls.back()->Send(request));
            } else {
                plain.push_back(Connect(server.Port(), 4096));
                ASSERT_GE(plain.back(), 0);
                ASSERT_EQ(::send(plain.back(), request.constData(), size_t(request.size()), MSG_NOSIGNAL), request.size());
            }
        }
        std::atomic<bool> stop{false};
        std::atomic<int> ended{0};
        std::atomic<qint64> taken{0};
        std::thread read([&] {
            std::vector<bool> open(kReaders, true);
            QElapsedTimer clock;
            clock.start();
            while (!stop && clock.elapsed() < 60000) {
                for (int i = 0; i < kReaders; ++i) {
                    if (!open[i])
                        continue;
                    char chunk[1024];
                    ssize_t n;
                    if (https) {
                        n = tls[size_t(i)]->Read(chunk, sizeof chunk);
                    } else {
                        n = ::recv(plain[size_t(i)], chunk, sizeof chunk, MSG_DONTWAIT);
                        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                            n = 0;
                        else if (n == 0)
                            n = -1;
                    }
                    if (n > 0) {
                        taken += n;
                    } else if (n < 0) {
                        open[i] = false;
                        ++ended;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });
        // Every slow client has begun to take its answer.
        WaitUntil([&] { return taken >= qint64(kReaders) * 1024; }, 30000);

        http::Request r;
        r.url = server.BaseUrl() + "/formpost/done";
        r.caFile = cert;
        r.timeoutMs = 20000;  // a hang, not a speed
        const http::Response answer = http::Client::Perform(r);
        EXPECT_EQ(answer.status, 200) << answer.errorText.toStdString();
        EXPECT_EQ(ended, 0) << "answered while the slow clients all still read";
        stop = true;
        read.join();
        for (int fd : plain)
            ::close(fd);
    }
}

namespace {

// Clients that ask for a page one after another: at least `least`, and on while `more()`
// holds (up to `most`). Each answer other than 200 fails the test; gives {asked, answered}.
std::pair<int, int> AskWhile(PublisherServer& server, const QString& caFile, int least, int most, const std::function<bool()>& more)
{
    int asked = 0, answered = 0;
    while (asked < least || (more() && asked < most)) {
        http::Request r;
        r.url = server.BaseUrl() + "/formpost/done";
        r.caFile = caFile;
        r.timeoutMs = 20000;  // a hang, not a speed
        const http::Response answer = http::Client::Perform(r);
        EXPECT_EQ(answer.status, 200) << asked << ": " << answer.errorText.toStdString();
        answered += answer.status == 200;
        ++asked;
    }
    return {asked, answered};
}

} // namespace

TEST(PublisherServerRequests, HttpsClientsInTheirHandshakeAreNotDroppedForConnectionsThatSendNothing)
{
    const Certificate certificate;
    ASSERT_TRUE(certificate.made);
    PublisherServer server;
    pryxserver::ServerOptions options = certificate.Https();
    options.limits.maxIncoming = 64;
    // They all come to the server's own order, not held back by the kernel.
    options.limits.deferAcceptSeconds = 0;
    ASSERT_TRUE(server.Start(options));
    // Connections that send nothing, opened as fast as they go and each closed after 64 more:
    // far more than may be incoming at once, all the time.
    std::atomic<bool> stop{false};
    std::atomic<int> opened{0};
    std::thread open([&] {
        std::vector<int> ring(64, -1);
        for (size_t i = 0; !stop; i = (i + 1) % ring.size()) {
            if (ring[i] >= 0)
                ::close(ring[i]);
            ring[i] = Connect(server.Port());
            if (++opened % 16 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        for (int fd : ring)
            if (fd >= 0)
                ::close(fd);
    });
    WaitUntil([&] { return opened >= 1000; }, 20000);
    // Clients that go through their handshake and ask meanwhile, at least 30 and as many as it
    // takes for a thousand more silent connections to come meanwhile, however slowly the
    // machine lets them come (the most asked only ends a flood that stopped). Every client
    // whose hello the server answered is answered. One taken in before its hello came may be
    // put out by the newcomers as the flood's are, which the kernel's hold the server has by
    // default keeps from happening; a client slowed down (a sanitizer, a loaded machine) meets
    // that now and then, but most are answered.
    const int before = opened;
    int asked = 0, answered = 0, putOutInHandshake = 0;
    std::thread([&] {
        BlockPipeSignal();
        while (asked < 30 || (opened - before < 1000 && asked < 20000)) {
            TlsClient client(server.Port(), certificate.cert, 0);
            const bool ok = client.AnswerHead(Get("/formpost/done"), 20000).startsWith("HTTP/1.1 200");
            answered += ok;
            putOutInHandshake += !ok && client.HelloAnswered();
            ++asked;
        }
    }).join();
    const int during = opened - before;
    stop = true;
    open.join();
    EXPECT_EQ(putOutInHandshake, 0) << "of " << asked;
    EXPECT_GT(answered, asked / 2);
    EXPECT_GE(during, 1000) << "the connections that send nothing kept coming";
}

TEST(PublisherServerRequests, ClientsAreAnsweredBesideMoreConnectionsThanMayBeIncomingThatStallHalfwayAndReopen)
{
    QTemporaryDir dir;
    const QString cert = dir.filePath("cert.pem");
    const QString key = dir.filePath("key.pem");
    ASSERT_TRUE(pryxserver::WriteSelfSignedCertificate(cert, key));
    struct Case {
        bool https;
        QByteArray half;
    };
    const Case cases[] = {
        {false, "GET /formpost/done HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Half: "},
        // The head of a ClientHello record of 512 bytes, and then only part of it.
        {true, QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + QByteArray(200, '\x2a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.https ? "https" : "http");
        ASSERT_FALSE(c.half.isEmpty());
        PublisherServer server;
        pryxserver::ServerOptions options;
        if (c.https) {
            options.certFile = cert;
            options.keyFile = key;
        }
        options.limits.maxIncoming = 16;
        ASSERT_TRUE(server.Start(options));
        // Twice as many stalled connections as may be incoming, each opened again as soon as
        // the server drops it.
        std::atomic<bool> stop{false};
        std::atomic<int> opened{0};
        std::thread flood([&] {
            std::vector<pollfd> fds(32, pollfd{-1, POLLIN, 0});
            while (!stop) {
                for (pollfd& p : fds) {
                    if (p.fd >= 0)
                        continue;
                    p.fd = Connect(server.Port());
                    if (p.fd >= 0 && ::send(p.fd, c.half.constData(), size_t(c.half.size()), MSG_NOSIGNAL) == c.half.size())
                        ++opened;
                }
                if (::poll(fds.data(), fds.size(), 50) <= 0)
                    continue;
                for (pollfd& p : fds) {
                    char chunk[512];
                    if (p.revents && ::recv(p.fd, chunk, sizeof chunk, MSG_DONTWAIT) <= 0) {
                        ::close(p.fd);
                        p.fd = -1;
                    }
                }
            }
            for (pollfd& p : fds)
                if (p.fd >= 0)
                    ::close(p.fd);
        });
        WaitUntil([&] { return opened >= 200; }, 20000);
        // Clients asking meanwhile are all answered: at least 20, and as many as it takes for
        // a thousand stalled connections to be dropped and come again (on a loaded machine
        // that may be several times the usual few hundred).
        const int before = opened;
        const auto [asked, answered] = AskWhile(server, cert, 20, 10000, [&] { return opened - before < 1000; });
        const int during = opened - before;
        stop = true;
        flood.join();
        EXPECT_EQ(answered, asked);
        EXPECT_GE(during, 1000) << "the stalled connections kept coming";
    }
}

TEST(PublisherServerRequests, HttpsClientsAreAnsweredEachWithThePageItAskedForBesideFloodsOfConnectionsThatSendNothing)
{
    // Floods larger than the server's incoming places and the listen queue it had (128)
    // together.
    const double scale = FloodShare();
    const Certificate certificate;
    ASSERT_TRUE(certificate.made);
    const struct {
        const char* what;
        int connections;
        bool ring;
        bool waits;   // each of the ring connected before the next, else only begun
    } cases[] = {
        {"2,000 that send nothing, each opened again when dropped", 2000, false, false},
        {"a ring of 700 that send nothing, reopened as fast as they go", 700, true, true},
        {"the same, each only begun before the next", 700, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PublisherServer server;
        pryxserver::ServerOptions options = certificate.Https();
        options.limits.maxIncoming = int(options.limits.maxIncoming * scale);
        ASSERT_TRUE(server.Start(options));
        const int connections = int(c.connections * scale);
        std::atomic<bool> stop{false};
        std::atomic<qint64> opened{0};
        std::thread flood([&] {
            if (c.ring)
                clientsockets::RingOfSilent(server.Port(), connections, c.waits, stop, opened);
            else
                clientsockets::KeepSilent(server.Port(), connections, stop, opened);
        });
        // In full swing: half as many again have come, in the places of those the server put
        // out or the ring closed.
        EXPECT_TRUE(WaitUntil([&] { return opened >= connections * 3 / 2; }, 20000));
        // Clients ask meanwhile, four at a time, each on a connection of its own and each for the
        // pages in turn: every request is answered with the page it asked for, none is cut off
        // in its handshake or left unanswered (how long they wait is the flood benchmark's).
        const struct {
            const char* path;
            const char* title;
        } pages[] = {
            {"/support.html", "Customer Service"},
            {"/news/marketnews.html", "Market Commentary"},
            {"/news/calendar.html", "Economic Calendar"},
            {"/secure/learn.html", "Learn to Invest"},
        };
        constexpr int kEach = 40;
        std::vector<std::vector<http::Response>> answers(4);
        std::vector<std::thread> clients;
        for (auto& mine : answers)
            clients.emplace_back([&] {
                for (int i = 0; i < kEach; ++i) {
                    http::Request r;
                    r.url = server.BaseUrl() + pages[i % std::size(pages)].path;
                    r.caFile = certificate.cert;
                    r.timeoutMs = 20000;  // a hang, not a speed
                    mine.push_back(http::Client::Perform(r));
                    if (mine.back().status != 200)
                        break;  // failed already: the rest would only take longer
                }
            });
        for (std::thread& t : clients)
            t.join();
        stop = true;
        flood.join();
        for (const auto& mine : answers) {
            ASSERT_EQ(mine.size(), size_t(kEach)) << "request " << mine.size() << " failed: " << mine.back().status << " "
                                                 << mine.back().errorText.toStdString();
            for (size_t i = 0; i < mine.size(); ++i) {
                const auto& page = pages[i % std::size(pages)];
                EXPECT_EQ(mine[i].status, 200) << page.path;
                EXPECT_TRUE(mine[i].body.contains(QByteArray("<title>") + page.title + "</title>"))
                    << page.path << " answered with another page";
            }
        }
    }
}

TEST(PublisherServerRequests, AnHttpsClientSlowToSendItsHelloIsAnsweredBesideAFloodOfConnectionsThatSendNothing)
{
    const int connections = int(2000 * FloodShare());
    const Certificate certificate;
    ASSERT_TRUE(certificate.made);
    PublisherServer server;
    pryxserver::ServerOptions options = certificate.Https();
    options.limits.maxIncoming = connections / 30;
    ASSERT_TRUE(server.Start(options));
    std::atomic<bool> stop{false};
    std::atomic<qint64> opened{0};
    std::thread flood([&] { clientsockets::KeepSilent(server.Port(), connections, stop, opened); });
    // The server has taken half as many again in and put them out, and they came again.
    EXPECT_TRUE(WaitUntil([&] { return opened >= connections * 3 / 2; }, 20000));
    // Clients that connect and send their hello only after a while, longer than a moment: until
    // then they sent no more than the flood.
    std::vector<std::thread> clients;
    std::atomic<int> answered{0};
    for (int i = 0; i < 4; ++i)
        clients.emplace_back([&] {
            BlockPipeSignal();
            TlsClient client(server.Port(), certificate.cert, 0, 2 * pryxserver::AdmissionOrder::kMoment);
            const QByteArray answer = client.AnswerHead(Get("/formpost/done"), 20000);
            answered += answer.startsWith("HTTP/1.1 200");
        });
    for (std::thread& t : clients)
        t.join();
    stop = true;
    flood.join();
    EXPECT_EQ(answered, 4) << "a client slow to its hello was put out";
}

TEST(PublisherServerRequests, BesideAFloodTheKernelDoesNotHoldBackNewcomersAreTakenInAsTheyComeAndNoneIsPutOutInItsHandshake)
{
    const int connections = int(2000 * FloodShare());
    const Certificate certificate;
    ASSERT_TRUE(certificate.made);
    PublisherServer server;
    pryxserver::ServerOptions options = certificate.Https();
    // Every connection comes to the server's own order as it connects, 30 times its places.
    options.limits.deferAcceptSeconds = 0;
    options.limits.maxIncoming = connections / 30;
    ASSERT_TRUE(server.Start(options));
    std::atomic<bool> stop{false};
    std::atomic<qint64> opened{0};
    // Two halves, each opened again as soon as it is put out: together as fast as the server
    // takes them in.
    std::vector<std::thread> floods;
    for (int half = 0; half < 2; ++half)
        floods.emplace_back([&] { clientsockets::KeepSilent(server.Port(), connections / 2, stop, opened); });
    EXPECT_TRUE(WaitUntil([&] { return opened >= connections; }, 20000));
    // Clients ask meanwhile, four at a time. Taken in before its hello came, a client may be put
    // out by a burst of newcomers, as the flood's are (the kernel's hold, which the server has by
    // default, keeps that from happening); once its hello is answered, never, and its request
    // is answered. How long they wait is the flood benchmark's.
    struct Asked {
        bool answered = false;
        bool helloAnswered = false;
    };
    constexpr int kEach = 40;
    std::vector<std::vector<Asked>> asked(4);
    std::vector<std::thread> clients;
    for (auto& mine : asked)
        clients.emplace_back([&] {
            BlockPipeSignal();
            for (int i = 0; i < kEach; ++i) {
                TlsClient client(server.Port(), certificate.cert, 0);
                const bool answered = client.AnswerHead(Get("/formpost/done"), 20000).startsWith("HTTP/1.1 200");
                mine.push_back({answered, client.HelloAnswered()});
                if (client.HelloAnswered() && !answered)
                    break;  // failed already
            }
        });
    for (std::thread& t : clients)
        t.join();
    stop = true;
    for (std::thread& t : floods)
        t.join();
    int answered = 0;
    for (const auto& mine : asked) {
        EXPECT_EQ(mine.size(), size_t(kEach)) << "a client was put out in its handshake";
        for (const Asked& a : mine) {
            EXPECT_TRUE(a.answered || !a.helloAnswered) << "put out in its handshake";
            answered += a.answered;
        }
    }
    EXPECT_GT(answered, 0) << "none was answered";
}

TEST(PublisherServerRequests, AConnectionWhoseClientLeftWithoutAWordIsClosedInTurnBeforeItCameInAndResetAfterAndAClientBehindItIsAnswered)
{
    // One that closed before the server took it in (the kernel holds a connection until its
    // first bytes) is closed in turn: its client keeps its port a while, which slows a ring that
    // opens and closes connections as fast as it goes to what the server takes in (reset, such a
    // ring outran a busy server until the kernel's queue overflowed and dropped normal clients'
    // connections). One that the server had taken in is reset.
    const Certificate certificate;
    ASSERT_TRUE(certificate.made);
    const struct {
        const char* what;
        bool https;
        int deferAcceptSeconds;
        bool reset;
    } cases[] = {
        {"https, closed before it was taken in", true, 1, false},
        {"plain, taken in and then closed", false, 0, true},
        {"https, taken in and then closed before its hello", true, 0, true},
    };
    constexpr int kLeaving = 32;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PublisherServer server;
        pryxserver::ServerOptions options = c.https ? certificate.Https() : pryxserver::ServerOptions();
        options.limits.deferAcceptSeconds = c.deferAcceptSeconds;
        ASSERT_TRUE(server.Start(options));
        std::vector<int> leaving;
        for (int i = 0; i < kLeaving; ++i) {
            leaving.push_back(Connect(server.Port()));
            ASSERT_GE(leaving.back(), 0);
        }
        // Taken in first where the kernel holds none back.
        if (c.deferAcceptSeconds == 0) {
            ASSERT_TRUE(WaitUntil([&] { return SocketsOn(server.Port(), false).size() == size_t(kLeaving); }, 20000));
        }
        // Each says it is done (its socket kept open, to see how the server ends it).
        for (int fd : leaving)
            ASSERT_EQ(::shutdown(fd, SHUT_WR), 0);
        // A client whose request comes behind them is answered.
        http::Request r;
        r.url = server.BaseUrl() + "/formpost/done";
        r.caFile = certificate.cert;
        r.timeoutMs = 20000;  // a hang, not a speed
        const http::Response answer = http::Client::Perform(r);
        EXPECT_EQ(answer.status, 200) << answer.errorText.toStdString();
        EXPECT_TRUE(WaitUntil([&] { return std::all_of(leaving.begin(), leaving.end(), Closed); }, 20000));
        int reset = 0, ended = 0;
        for (int fd : leaving) {
            // What the server said first (a TLS alert), then how it ended.
            char chunk[512];
            ssize_t n;
            while ((n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT)) > 0) {
            }
            reset += n < 0 && errno == ECONNRESET;
            ended += n == 0;
            ::close(fd);
        }
        if (c.reset)
            EXPECT_EQ(reset, kLeaving) << ended << " were closed in turn";
        else
            EXPECT_EQ(ended, kLeaving) << reset << " were reset";
    }
}

TEST(PublisherServerRequests, WhileAsManyAreIncomingAsMayBeThoseThatSendNothingForASecondAreDropped)
{
    PublisherServer server;
    pryxserver::ServerOptions options;
    options.limits.maxIncoming = 8;
    options.limits.crowdedRequestMs = 300;
    ASSERT_TRUE(server.Start(options));
    // As many half requests as may be incoming, and then not a byte more: they are dropped
    // long before the request's own time is up (those that came a little later may stay once
    // the server is no longer at its bound).
    std::vector<int> fds;
    for (int i = 0; i < options.limits.maxIncoming; ++i) {
        const int fd = Connect(server.Port());
        ASSERT_GE(fd, 0);
        const QByteArray half = "GET /formpost/done HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        ASSERT_EQ(::send(fd, half.constData(), size_t(half.size()), MSG_NOSIGNAL), half.size());
        fds.push_back(fd);
    }
    QElapsedTimer clock;
    clock.start();
    const auto someGone = [&] {
        return std::any_of(fds.begin(), fds.end(), [](int fd) {
            char c;
            pollfd p{fd, POLLIN, 0};
            return ::poll(&p, 1, 0) > 0 && ::recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK) <= 0;
        });
    };
    EXPECT_TRUE(WaitUntil(someGone, options.limits.requestMs));
    EXPECT_LT(clock.elapsed(), options.limits.requestMs / 2);
    for (int fd : fds)
        ::close(fd);
}

TEST(PublisherServerRequests, AClientIsCutOffOnceItTakesNothingOrTakesTooSlowlyAndIsSentNothingMore)
{
    // A client that asks and then takes nothing is cut off after the idle time (or, with a
    // buffer as large as systems give, after the time a slow reader may need to empty it), one
    // that takes too slowly once the answer's time is out; the connection is reset, so that the kernel
    // stops feeding it the rest of the answer: of an answer far larger than the kernel
    // holds, and of one the kernel holds whole. Which rule cut a client off is the server's word
    // (its log); the clock only shows that none was cut off early, as a busy machine can only
    // make a cut-off come later.
    using pryxserver::AnswerEnd;
    constexpr int kLarge = 16 * 1024 * 1024;
    constexpr int kSmall = 64 * 1024;
    PublisherServer server;
    server.AddFile("/large.zip", QByteArray(kLarge, 'z'));
    server.AddFile("/small.zip", QByteArray(kSmall, 'z'));
    server.AddFile("/slow.zip", QByteArray(1024 * 1024, 's'));
    pryxserver::ServerOptions options;
    options.limits.idleMs = 1000;
    // An answer is due within 2 s and a second per MiB of it: the slow client's in 3 s, and the
    // small answer's in 2 s, so that its client is cut off for taking nothing only when that rule
    // holds within 2 s.
    options.limits.answerMs = 2000;
    options.limits.answerBytesPerSecond = 1024 * 1024;
    options.limits.readerStallMs = 2500;
    ASSERT_TRUE(server.Start(options));
    const struct {
        QByteArray target;
        int size;
        int fromMs;         // cut off no earlier than this after its request
        AnswerEnd end;      // by this rule
        bool takes;         // 4 KB every 100 ms (the whole would take 25 s)
        int window = 4096;  // its receive buffer; 0 for the system's
    } cases[] = {
        {"/large.zip", kLarge, 1000, AnswerEnd::TookNothing, false},
        {"/small.zip", kSmall, 1000, AnswerEnd::TookNothing, false},
        {"/slow.zip", 1024 * 1024, 3000, AnswerEnd::OutOfTime, true},
        {"/large.zip", kLarge, 2500, AnswerEnd::TookNothing, false, 0},
    };
    constexpr size_t kCases = std::size(cases);
    std::vector<int> fds;
    std::vector<qint64> taken(kCases, 0);
    // Each client's time runs from before its request is sent; the server's can only start later.
    std::vector<QElapsedTimer> asked(kCases);
    for (size_t i = 0; i < kCases; ++i) {
        fds.push_back(Connect(server.Port(), cases[i].window));
        ASSERT_GE(fds.back(), 0);
        const QByteArray request = "GET " + cases[i].target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Case: " + QByteArray::number(int(i)) + "\r\n\r\n";
        asked[i].start();
        ASSERT_EQ(::send(fds.back(), request.constData(), size_t(request.size()), MSG_NOSIGNAL), request.size());
    }
    // How the server says each answer ended, once it has.
    std::vector<pryxserver::LoggedRequest> logged(kCases);
    const auto allEnded = [&] {
        for (const pryxserver::LoggedRequest& r : server.Requests())
            if (const int i = r.Header("X-Case").toInt(); r.HasHeader("X-Case") && i >= 0 && size_t(i) < kCases)
                logged[size_t(i)] = r;
        return std::none_of(logged.begin(), logged.end(), [](const pryxserver::LoggedRequest& r) { return r.end == AnswerEnd::Pending; });
    };
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> cutAt(kCases, -1);
    // A hang, not a speed: the slowest rule cuts off within 18 s.
    while (clock.elapsed() < 60000 && (std::count(cutAt.begin(), cutAt.end(), -1) > 0 || !allEnded())) {
        for (size_t i = 0; i < kCases; ++i) {
            if (cutAt[i] < 0 && Closed(fds[i]))
                cutAt[i] = asked[i].elapsed();
            char chunk[4096];
            if (cutAt[i] < 0 && cases[i].takes) {
                const ssize_t n = ::recv(fds[i], chunk, sizeof chunk, MSG_DONTWAIT);
                taken[i] += std::max<ssize_t>(n, 0);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    allEnded();
    for (size_t i = 0; i < kCases; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.window > 0 ? "receive buffer " + std::to_string(c.window) : std::string("the system's receive buffer"));
        EXPECT_TRUE(cutAt[i] >= 0) << c.target.constData() << " reset by the server";
        EXPECT_GE(cutAt[i], c.fromMs) << c.target.constData() << " not cut off before its time";
        EXPECT_STREQ(EndName(logged[i].end), EndName(c.end)) << c.target.constData();
        // What came before the reset can be read, and nothing after it.
        ssize_t n;
        char chunk[65536];
        while ((n = ::recv(fds[i], chunk, sizeof chunk, MSG_DONTWAIT)) > 0)
            taken[i] += n;
        EXPECT_EQ(n, -1) << c.target.constData();
        EXPECT_EQ(errno, ECONNRESET) << c.target.constData();
        EXPECT_LT(taken[i], c.size) << c.target.constData();
        EXPECT_LE(taken[i], logged[i].sentBytes) << c.target.constData();
        // One that takes slowly takes at most 4 KB a turn of 100 ms or more, so in its 3 s at
        // most about 124 KB: half as much again means its time ran on to 4.5 s or more. A busy
        // machine only makes it take less, its turns lasting longer.
        if (c.takes) {
            EXPECT_LT(taken[i], 3 * 4096 * (c.fromMs / 100 + 1) / 2) << c.target.constData() << " cut off once its time was out";
        }
        ::close(fds[i]);
    }
}

TEST(PublisherServerRequests, SlowReadersHoldNoMoreThanTheirShareOfTheKernelsMemory)
{
    constexpr int kReaders = 40;
    const pryxserver::ServerLimits defaults;
    const struct {
        const char* what;
        qint64 queuedBytes;   // for all answers
        qint64 total;         // what the kernel may queue for them all; -1: each its full buffer
    } cases[] = {
        // Each its send buffer, which the kernel may double.
        {"each within its send buffer", defaults.queuedBytes, -1},
        // Once their send buffers and read chunks reach the bound, the smallest buffer.
        {"all within the queue bound", 1024 * 1024, 1024 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PublisherServer server;
        server.AddFile("/big.zip", QByteArray(8 * 1024 * 1024, 'b'));
        pryxserver::ServerOptions options;
        options.limits.queuedBytes = c.queuedBytes;
        options.limits.idleMs = 60000;   // none cut off while looked at
        ASSERT_TRUE(server.Start(options));
        // Clients with the receive windows their systems give them, taking nothing.
        std::vector<int> readers;
        for (int i = 0; i < kReaders; ++i) {
            readers.push_back(Connect(server.Port()));
            ASSERT_GE(readers.back(), 0);
            const QByteArray request = Get("/big.zip");
            ASSERT_EQ(::send(readers.back(), request.constData(), size_t(request.size()), MSG_NOSIGNAL), request.size());
        }
        // Every reader has its first bytes, and the server has given the kernel all it takes.
        EXPECT_TRUE(WaitUntil([&] { return std::all_of(readers.begin(), readers.end(), [](int fd) { return Unread(fd) > 0; }); }, 30000));
        qint64 last = -1;
        std::vector<int> queues;
        WaitUntil([&] {
            queues = ServerSendQueues(server.Port());
            const qint64 total = std::accumulate(queues.begin(), queues.end(), qint64(0));
            const bool steady = total == last && int(queues.size()) == kReaders;
            last = total;
            return steady;
        }, 30000);
        ASSERT_EQ(int(queues.size()), kReaders);
        // The full buffer, or two segments of the path when they are larger; doubled by the kernel.
        tcp_info info{};
        socklen_t length = sizeof info;
        ASSERT_EQ(::getsockopt(SocketsOn(server.Port(), false).front(), IPPROTO_TCP, TCP_INFO, &info, &length), 0);
        const qint64 full = 2 * std::max<qint64>(defaults.sendBufferBytes, 2 * qint64(info.tcpi_advmss));
        EXPECT_LE(*std::max_element(queues.begin(), queues.end()), full);
        EXPECT_LE(last, c.total < 0 ? kReaders * full : c.total);
        for (int fd : readers)
            ::close(fd);
    }
}

TEST(PublisherServerRequests, AClientTakingItsAnswerSlowlyButSteadilyIsNotCutOff)
{
    QTemporaryDir dir;
    const QString cert = dir.filePath("cert.pem");
    const QString key = dir.filePath("key.pem");
    ASSERT_TRUE(pryxserver::WriteSelfSignedCertificate(cert, key));
    pryxserver::ServerOptions options;
    options.limits.idleMs = 1000;
    options.limits.answerMs = 600000;
    // The same over http and https, side by side.
    PublisherServer plain;
    PublisherServer secure;
    // Served from a file, read a chunk at a time as the client takes it.
    {
        QFile f(dir.filePath("big.zip"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(16 * 1024 * 1024));
    }
    for (PublisherServer* server : {&plain, &secure})
        server->SetDownloadFolder(dir.path());
    ASSERT_TRUE(plain.Start(options));
    options.certFile = cert;
    options.keyFile = key;
    ASSERT_TRUE(secure.Start(options));

    // On each, clients with the receive buffers their systems give that take 1 or 2 KB every
    // 125 ms (8 and 16 KB/s): the kernel shows such a client reading only once it has read
    // most of its buffer, many idle times on. And one with a small buffer that takes nothing.
    struct Client {
        std::string what;
        int chunk;     // taken every 125 ms; 0 for nothing
        int window;    // its receive buffer; 0 for the system's
        std::unique_ptr<TlsClient> tls;
        int fd = -1;
        qint64 taken = 0;
        qint64 cutAt = -1;
    };
    std::vector<Client> clients;
    const QByteArray request = Get("/big.zip");
    for (const bool https : {false, true}) {
        const struct {
            const char* what;
            int chunk, window;
        } kinds[] = {{"8 KB/s", 1024, 0}, {"16 KB/s", 2048, 0}, {"taking nothing", 0, 4096}};
        for (const auto& k : kinds) {
            Client c{std::string(https ? "https " : "http ") + k.what, k.chunk, k.window, nullptr};
            if (https) {
                c.tls = std::make_unique<TlsClient>(secure.Port(), cert, k.window);
                ASSERT_TRUE(c.tls->Connected() && c.tls->Send(request)) << c.what;
                c.fd = c.tls->Fd();
            } else {
                c.fd = Connect(plain.Port(), k.window);
                ASSERT_GE(c.fd, 0) << c.what;
                ASSERT_EQ(::send(c.fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL), request.size());
            }
            clients.push_back(std::move(c));
        }
    }
    const auto buffer = [](int fd) {
        int size = 0;
        socklen_t length = sizeof size;
        ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &length);
        return qint64(size);
    };
    // Until the faster readers have taken more than their buffers held (the server went on
    // feeding them once they had made room) and the clients that take nothing are cut off;
    // at once should a reader be cut off.
    const auto done = [&] {
        bool all = true;
        for (const Client& c : clients) {
            if (c.chunk > 0 && c.cutAt >= 0)
                return true;
            if (c.chunk == 0 ? c.cutAt < 0 : c.chunk == 2048 && c.taken <= buffer(c.fd))
                all = false;
        }
        return all;
    };
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000 && !done()) {
        for (Client& c : clients) {
            if (c.cutAt < 0 && Closed(c.fd))
                c.cutAt = clock.elapsed();
            if (c.cutAt >= 0 || c.chunk == 0)
                continue;
            char chunk[2048];
            const long n = c.tls ? c.tls->Read(chunk, c.chunk) : long(::recv(c.fd, chunk, size_t(c.chunk), MSG_DONTWAIT));
            c.taken += std::max(n, 0L);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(125));
    }
    for (const Client& c : clients) {
        if (c.chunk == 0) {
            EXPECT_GE(c.cutAt, options.limits.idleMs) << c.what << " cut off after the idle time";
            continue;
        }
        EXPECT_LT(c.cutAt, 0) << c.what << " cut off after " << c.cutAt << " ms, " << c.taken << " bytes taken";
        // Beyond what its buffer held when its first bytes came.
        if (c.chunk == 2048) {
            EXPECT_GT(c.taken, buffer(c.fd)) << c.what;
        }
    }
    for (const Client& c : clients)
        if (!c.tls)
            ::close(c.fd);
}

TEST(PublisherServerRequests, AClientThatHasShownItReadsKeepsItsPlaceWhenNewcomersFillTheServer)
{
    PublisherServer server;
    server.AddFile("/big.zip", QByteArray(8 * 1024 * 1024, 'b'));
    pryxserver::ServerOptions options;
    options.limits.idleMs = 500;
    options.limits.maxConnections = 6;
    ASSERT_TRUE(server.Start(options));
    // A reader whose buffer the kernel lets fill and reopen: it pauses for over a second, then
    // takes again, at 16 KB/s.
    const int reader = Connect(server.Port(), 16 * 1024);
    ASSERT_GE(reader, 0);
    const QByteArray request = Get("/big.zip");
    ASSERT_EQ(::send(reader, request.constData(), size_t(request.size()), MSG_NOSIGNAL), request.size());
    int buffer = 0;
    socklen_t length = sizeof buffer;
    ASSERT_EQ(::getsockopt(reader, SOL_SOCKET, SO_RCVBUF, &buffer, &length), 0);
    qint64 taken = 0;
    const auto take = [&] {
        char chunk[2048];
        taken += std::max<ssize_t>(::recv(reader, chunk, sizeof chunk, MSG_DONTWAIT), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(125));
        return !Closed(reader);
    };
    // It has been fed again after its buffer filled: the server has seen it read.
    while (taken <= buffer && take()) {
    }
    // Then newcomers that take nothing ask, one every 50 ms, more than the server holds; the
    // reader takes twice its buffer more meanwhile.
    std::vector<int> newcomers;
    const qint64 from = taken;
    while (taken <= from + 2 * buffer && take()) {
        for (int i = 0; i < 2 && newcomers.size() < 200; ++i) {
            const int fd = Connect(server.Port(), 4096);
            if (fd < 0)
                break;
            ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
            newcomers.push_back(fd);
        }
    }
    EXPECT_FALSE(Closed(reader)) << "cut off after taking " << taken << " bytes, " << newcomers.size() << " newcomers";
    EXPECT_GT(taken, from + 2 * buffer);
    // The newcomers were served in turn, in the places of one another.
    EXPECT_GT(std::count_if(newcomers.begin(), newcomers.end(), [](int fd) { return Closed(fd); }), 0);
    ::close(reader);
    for (int fd : newcomers)
        ::close(fd);
}

TEST(PublisherServerRequests, WhatAClientSendsAfterItsRequestWaitsInTheKernelNoMoreThanItsReceiveBuffer)
{
    PublisherServer server;
    server.AddFile("/held.zip", QByteArray(4 * 1024 * 1024, 'h'));
    const pryxserver::ServerLimits defaults;
    ASSERT_TRUE(server.Start());
    // Clients that send a megabyte after their request and read nothing.
    constexpr int kClients = 20;
    const QByteArray request = Get("/held.zip") + QByteArray(1024 * 1024, 'j');
    std::vector<int> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(Connect(server.Port()));
        ASSERT_GE(clients.back(), 0);
        ::fcntl(clients.back(), F_SETFL, ::fcntl(clients.back(), F_GETFL) | O_NONBLOCK);
        ::send(clients.back(), request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    }
    // What the kernel holds for the server to read on each connection, once it holds steady.
    const auto unread = [&] {
        std::vector<int> queues;
        for (const int fd : SocketsOn(server.Port(), false))
            queues.push_back(Unread(fd));
        return queues;
    };
    std::vector<int> last;
    EXPECT_TRUE(WaitUntil([&] {
        const std::vector<int> now = unread();
        const bool steady = now == last && int(now.size()) == kClients;
        last = now;
        return steady;
    }, 30000));
    ASSERT_FALSE(last.empty());
    // The kernel may double a buffer it is given.
    EXPECT_LE(*std::max_element(last.begin(), last.end()), 2 * defaults.receiveBufferBytes);
    for (int fd : clients)
        ::close(fd);
}

TEST(PublisherServerRequests, AnswersMadeFromALargeFileReadItAPieceAtATime)
{
    // A file far larger than an answer may hold in the server (sparse: quick to make and read).
    constexpr qint64 kSize = 64 * 1024 * 1024;
    QTemporaryDir dir;
    {
        QFile f(dir.filePath("big.zip"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(kSize));
    }
    using pryxserver::PackageFault;
    const struct {
        const char* what;
        QByteArray target;
        PackageFault fault;
    } cases[] = {
        {"its signature", "/big.zip.sig", PackageFault::None},
        {"cut in half", "/big.zip", PackageFault::Truncated},
        {"sent slowly", "/big.zip", PackageFault::Slow},
        {"sent without its length", "/big.zip", PackageFault::NoContentLength},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PublisherServer server;
        server.SetDownloadFolder(dir.path());
        server.SetSigningKey(pryxserver::GenerateSigningKeys().secretKey);
        server.SetArchiveFault(c.fault);
        ASSERT_TRUE(server.Start());
        const qint64 before = MemoryInUse();
        qint64 most = before;
        // Clients that ask at once and take nothing past the start of their answers.
        constexpr int kClients = 8;
        std::vector<int> clients;
        const QByteArray request = Get(c.target);
        for (int i = 0; i < kClients; ++i) {
            clients.push_back(Connect(server.Port()));
            ASSERT_GE(clients.back(), 0);
            ASSERT_EQ(::send(clients.back(), request.constData(), size_t(request.size()), MSG_NOSIGNAL), request.size());
        }
        // A signature comes whole; the others begin.
        const auto answered = [&](int fd) {
            if (c.fault != PackageFault::None)
                return Unread(fd) > 0;
            char head[512];
            const ssize_t n = ::recv(fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
            return n > 0 && QByteArray(head, n).contains("\r\n\r\n") && QByteArray(head, n).indexOf("\r\n\r\n") + 4 + 64 <= n;
        };
        EXPECT_TRUE(WaitUntil([&] {
            most = std::max(most, MemoryInUse());
            return std::all_of(clients.begin(), clients.end(), answered);
        }, 60000));
        EXPECT_LT(most - before, 16 * 1024 * 1024);
        for (int fd : clients)
            ::close(fd);
    }
}

TEST(PublisherServerRequests, ASignatureAskedForByManyClientsAtOnceIsMadeOnceAndSentWhole)
{
    // A file far larger than an answer may hold in the server (sparse: quick to make and read).
    constexpr qint64 kSize = 64 * 1024 * 1024;
    QTemporaryDir dir;
    {
        QFile f(dir.filePath("big.zip"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(kSize));
    }
    const pryxserver::SigningKeys keys = pryxserver::GenerateSigningKeys();
    // The second time the clients are given less than signing the file takes: making the
    // signature is the server's time, not theirs.
    for (const int answerMs : {pryxserver::ServerLimits().answerMs, 20}) {
        SCOPED_TRACE(answerMs);
        PublisherServer server;
        server.SetDownloadFolder(dir.path());
        server.SetSigningKey(keys.secretKey);
        pryxserver::ServerOptions options;
        options.limits.answerMs = answerMs;
        ASSERT_TRUE(server.Start(options));
        const qint64 memoryBefore = MemoryInUse();
        const qint64 signedBefore = server.SignedBytes();
        qint64 most = memoryBefore;
        constexpr int kClients = 48;
        std::vector<int> clients;
        const QByteArray request = Get("/big.zip.sig");
        for (int i = 0; i < kClients; ++i) {
            clients.push_back(Connect(server.Port()));
            ASSERT_GE(clients.back(), 0);
            ASSERT_EQ(::send(clients.back(), request.constData(), size_t(request.size()), MSG_NOSIGNAL), request.size());
        }
        std::vector<QByteArray> answers(kClients);
        std::vector<bool> ended(kClients, false);
        EXPECT_TRUE(WaitUntil([&] {
            most = std::max(most, MemoryInUse());
            return TakeAnswers(clients, answers, ended);
        }, 60000));
        // The file was signed once for all of them, and no answer held a piece of it while it waited.
        EXPECT_EQ(server.SignedBytes() - signedBefore, kSize);
        EXPECT_LT(most - memoryBefore, 16 * 1024 * 1024);
        // Each has the signature whole.
        const QByteArray& first = answers[0];
        const QByteArray signature = first.mid(first.indexOf("\r\n\r\n") + 4);
        EXPECT_TRUE(signature::VerifyFile(dir.filePath("big.zip"), signature, keys.publicKey));
        for (int i = 0; i < kClients; ++i) {
            const QByteArray& a = answers[size_t(i)];
            EXPECT_TRUE(a.startsWith("HTTP/1.1 200 ")) << i << ": " << a.left(40).constData();
            EXPECT_EQ(a.mid(a.indexOf("\r\n\r\n") + 4), signature) << i;
        }
        EXPECT_EQ(signature.size(), signature::kSignatureBytes);
        for (int fd : clients)
            ::close(fd);
    }
}

TEST(PublisherServerRequests, AFileRewrittenInPlaceWithTheSameSizeGetsTheSignatureOfItsNewBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("pack.zip");
    Write(path, QByteArray(4096, 'a'));
    const pryxserver::SigningKeys keys = pryxserver::GenerateSigningKeys();
    PublisherServer server;
    server.SetDownloadFolder(dir.path());
    server.SetSigningKey(keys.secretKey);
    ASSERT_TRUE(server.Start());
    const auto signature = [&] {
        http::Request r;
        r.url = server.BaseUrl() + "/pack.zip.sig";
        r.timeoutMs = 30000;
        return http::Client::Perform(r).body;
    };
    ASSERT_TRUE(signature::VerifyFile(path, signature(), keys.publicKey));

    // The same file (its inode) and size, other bytes: only its time tells them apart, once
    // the clock has moved on from the first write.
    const auto modified = [&] {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return std::pair(st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec);
    };
    const auto before = modified();
    ASSERT_TRUE(WaitUntil([&] {
        QFile f(path);
        if (!f.open(QIODevice::ReadWrite) || f.write(QByteArray(4096, 'b')) != 4096)
            return false;
        f.close();
        return modified().second != before.second;
    }, 5000));
    ASSERT_EQ(modified().first, before.first);
    ASSERT_EQ(QFileInfo(path).size(), 4096);
    EXPECT_TRUE(signature::VerifyFile(path, signature(), keys.publicKey));
}

TEST(PublisherServerRequests, ADownloadDoesNotWaitBehindSignaturesBeingMade)
{
    // Files far larger than an answer may hold in the server.
    constexpr int kSigned = 8;
    QTemporaryDir dir;
    ASSERT_TRUE(MakeBigFiles(dir, kSigned, 64 * 1024 * 1024));
    const QByteArray download = WriteVaried(dir.filePath("download.zip"), 2 * 1024 * 1024);
    PublisherServer server;
    server.SetDownloadFolder(dir.path());
    server.SetSigningKey(pryxserver::GenerateSigningKeys().secretKey);
    ASSERT_TRUE(server.Start());
    const std::vector<int> signing = AskForSignatures(server.Port(), "big", kSigned);
    ASSERT_EQ(signing.size(), size_t(kSigned));
    // The download is taken whole while the signatures are still being made.
    http::Request r;
    r.url = server.BaseUrl() + "/download.zip";
    r.maxBodyBytes = download.size();
    r.timeoutMs = 60000;  // a hang, not a speed
    const http::Response answer = http::Client::Perform(r);
    EXPECT_EQ(answer.status, 200) << answer.errorText.toStdString();
    EXPECT_TRUE(answer.body == download);
    const auto signed_ = [](int fd) {
        char head[512];
        const ssize_t n = ::recv(fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
        return n > 0 && QByteArray(head, n).indexOf("\r\n\r\n") + 4 + 64 <= n;
    };
    EXPECT_FALSE(std::all_of(signing.begin(), signing.end(), signed_)) << "the download waited for the signatures";
    EXPECT_TRUE(WaitUntil([&] { return std::all_of(signing.begin(), signing.end(), signed_); }, 60000));
    for (int fd : signing)
        ::close(fd);
}

TEST(PublisherServerRequests, ASmallFilesSignatureIsNotHeldBackByAFloodOfSignaturesOfLargeFiles)
{
    // Far more than the signing threads may be given to do at once, each file far larger than
    // the small one (sparse: quick to make).
    constexpr int kFlood = 40;
    constexpr qint64 kMiB = 1024 * 1024;
    constexpr qint64 kSize = 256 * kMiB;
    constexpr qint64 kBound = 4096 * kMiB;
    QTemporaryDir dir;
    ASSERT_TRUE(MakeBigFiles(dir, kFlood, kSize));
    WriteVaried(dir.filePath("update.zip"), 4 * kMiB);
    const pryxserver::SigningKeys keys = pryxserver::GenerateSigningKeys();
    PublisherServer server;
    server.SetDownloadFolder(dir.path());
    server.SetSigningKey(keys.secretKey);
    pryxserver::ServerOptions options;
    options.limits.signingBytes = kBound;
    ASSERT_TRUE(server.Start(options));
    const std::vector<int> flood = AskForSignatures(server.Port(), "big", kFlood);
    ASSERT_EQ(flood.size(), size_t(kFlood));
    std::vector<QByteArray> answers(kFlood);
    std::vector<bool> ended(kFlood, false);
    // Of the flood, those beyond what the server takes on (twice the bound at most) are told at
    // once to try again later.
    const auto refused = [&] {
        TakeAnswers(flood, answers, ended);
        return std::count_if(answers.begin(), answers.end(), [](const QByteArray& a) {
            return a.startsWith("HTTP/1.1 503 ") && a.contains("\r\nRetry-After: 1\r\n");
        });
    };
    EXPECT_TRUE(WaitUntil([&] { return refused() >= kFlood - 2 * kBound / kSize; }, 60000));
    // The small file's signature is made before the flood's: its pieces go first, and the
    // flood is signed meanwhile only as far as they leave a thread free (one piece or two for
    // each of its own, rather than one of each of the flood's). Counted by the server from
    // when it took the request to when the signature was with the kernel: the flood goes on
    // being signed while the client connects and reads, the more so on a busy machine.
    http::Request r;
    r.url = server.BaseUrl() + "/update.zip.sig";
    r.timeoutMs = 60000;  // a hang, not a speed
    const http::Response answer = http::Client::Perform(r);
    EXPECT_EQ(answer.status, 200) << answer.errorText.toStdString();
    EXPECT_TRUE(signature::VerifyFile(dir.filePath("update.zip"), answer.body, keys.publicKey));
    // The client may read the signature a moment before the server has noted handing it over.
    std::vector<pryxserver::LoggedRequest> logged;
    EXPECT_TRUE(WaitUntil([&] {
        logged = server.RequestsTo("/update.zip.sig");
        return logged.size() == 1 && logged[0].signedWhenHandedOver >= 0;
    }, 10000));
    ASSERT_EQ(logged.size(), 1u);
    ASSERT_GE(logged[0].signedWhenHandedOver, logged[0].signedWhenTaken) << "the signature was never handed over";
    EXPECT_LT(logged[0].signedWhenHandedOver - logged[0].signedWhenTaken, 40 * kMiB);
    EXPECT_FALSE(TakeAnswers(flood, answers, ended)) << "the small file's signature waited for the flood";
    for (int fd : flood)
        ::close(fd);
}

TEST(PublisherServerRequests, AFloodOfSmallFilesSignaturesHoldsBackAnotherFilesOnlyForTheBoundAndNotOneJustSent)
{
    // 1,600 MiB of small files' signatures asked for beside a bound of 64 MiB (sparse: quick to
    // make).
    constexpr int kFiles = 400;
    constexpr qint64 kMiB = 1024 * 1024;
    QTemporaryDir dir;
    for (int i = 0; i < kFiles; ++i) {
        QFile f(dir.filePath("small" + QString::number(i) + ".zip"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(4 * kMiB));
    }
    const QByteArray package = WriteVaried(dir.filePath("package.zip"), 16 * kMiB);
    const pryxserver::SigningKeys keys = pryxserver::GenerateSigningKeys();
    for (const bool sentFirst : {false, true}) {
        SCOPED_TRACE(sentFirst ? "the file sent first" : "its signature alone");
        PublisherServer server;
        server.SetDownloadFolder(dir.path());
        server.SetSigningKey(keys.secretKey);
        pryxserver::ServerOptions options;
        options.limits.signingBytes = 64 * kMiB;
        ASSERT_TRUE(server.Start(options));
        const std::vector<int> flood = AskForSignatures(server.Port(), "small", kFiles);
        ASSERT_EQ(flood.size(), size_t(kFiles));
        // The handlers take requests in turn: once a later one is answered, the flood's were
        // each taken on or refused.
        ASSERT_TRUE(AnswerTo(server.Port(), Get("/")).startsWith("HTTP/1.1 200 "));
        if (sentFirst) {
            http::Request r;
            r.url = server.BaseUrl() + "/package.zip";
            r.timeoutMs = 60000;  // a hang, not a speed
            r.maxBodyBytes = package.size();
            ASSERT_TRUE(http::Client::Perform(r).body == package);
            // The flood's share is signed before the count starts: each of its requests has its
            // answer whole (a head comes before its signature is made).
            std::vector<QByteArray> answers(flood.size());
            std::vector<bool> ended(flood.size(), false);
            EXPECT_TRUE(WaitUntil([&] { return TakeAnswers(flood, answers, ended); }, 60000));
        }
        // Asked for again while it is refused: it comes once the flood's share is signed, and at
        // once, without signing the file again, when the file was just sent.
        const qint64 signedAfterFlood = server.SignedBytes();
        http::Response answer;
        int asked = 0;
        EXPECT_TRUE(WaitUntil([&] {
            http::Request r;
            r.url = server.BaseUrl() + "/package.zip.sig";
            r.timeoutMs = 60000;
            answer = http::Client::Perform(r);
            ++asked;
            return answer.status != 503;
        }, 60000));
        const qint64 signedMeanwhile = server.SignedBytes() - signedAfterFlood;
        EXPECT_EQ(answer.status, 200);
        EXPECT_TRUE(signature::VerifyFile(dir.filePath("package.zip"), answer.body, keys.publicKey));
        if (sentFirst) {
            EXPECT_EQ(asked, 1);
            EXPECT_EQ(signedMeanwhile, 0);
        } else {
            EXPECT_LT(signedMeanwhile, 64 * kMiB + 2 * 16 * kMiB);
        }
        for (int fd : flood)
            ::close(fd);
    }
}

TEST(PublisherServerRequests, RequestsBeyondWhatTheHandlersCanTakeAreTurnedAwayPromptly)
{
    const QByteArray body(250 * 1024, 'b');
    const QByteArray withBody = "GET /daily/F1.kwd HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    const struct {
        const char* what;
        qint64 queueBytes;
        int waitMs;
        QByteArray request;
        int first;                   // the status of the one being handled
        std::vector<int> statuses;   // of the requests after it, in any order
    } cases[] = {
        {"by the bytes they hold", 600 * 1024, 600000, withBody, 200, {200, 200, 503, 503}},
        // The one whose handler is held is answered 503 in time too.
        {"by the time they wait", 64 * 1024 * 1024, 500, Get("/daily/F1.kwd"), 503, {503}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PublisherServer server;
        std::atomic<int> calls{0};
        std::atomic<bool> release{false};
        // A source that holds the one handler until the test lets it go.
        server.SetDailySource([&](int32_t) {
            ++calls;
            WaitUntil([&] { return release.load(); }, 30000);
            return std::optional<QByteArray>(QByteArray("prices"));
        });
        pryxserver::ServerOptions options;
        options.limits.handlerThreads = 1;
        options.limits.handlerQueueBytes = c.queueBytes;
        options.limits.handlerWaitMs = c.waitMs;
        ASSERT_TRUE(server.Start(options));
        const int first = Connect(server.Port());
        ASSERT_GE(first, 0);
        const QByteArray get = Get("/daily/F1.kwd");
        ASSERT_EQ(::send(first, get.constData(), size_t(get.size()), MSG_NOSIGNAL), get.size());
        ASSERT_TRUE(WaitUntil([&] { return calls == 1; }, 20000));
        std::vector<int> waiting;
        for (size_t i = 0; i < c.statuses.size(); ++i) {
            waiting.push_back(Connect(server.Port()));
            ASSERT_GE(waiting.back(), 0);
            ASSERT_EQ(::send(waiting.back(), c.request.constData(), size_t(c.request.size()), MSG_NOSIGNAL), c.request.size());
        }
        const auto status = [](int fd) {
            char head[16];
            const ssize_t n = ::recv(fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
            return n >= 12 ? QByteArray(head + 9, 3).toInt() : 0;
        };
        const auto statuses = [&] {
            std::vector<int> all;
            for (const int fd : waiting)
                all.push_back(status(fd));
            std::sort(all.begin(), all.end());
            return all;
        };
        // Those turned away are answered while the handler is still held.
        const auto refused = std::count(c.statuses.begin(), c.statuses.end(), 503);
        EXPECT_TRUE(WaitUntil([&] {
            const std::vector<int> now = statuses();
            return std::count(now.begin(), now.end(), 503) == refused;
        }, 20000));
        EXPECT_EQ(calls, 1);
        release = true;
        EXPECT_TRUE(WaitUntil([&] { return status(first) == c.first; }, 20000));
        std::vector<int> expected = c.statuses;
        std::sort(expected.begin(), expected.end());
        EXPECT_TRUE(WaitUntil([&] { return statuses() == expected; }, 20000));
        EXPECT_EQ(statuses(), expected);
        // The handler ran only for those it answered.
        EXPECT_EQ(calls, 1 + int(std::count(c.statuses.begin(), c.statuses.end(), 200)));
        ::close(first);
        for (int fd : waiting)
            ::close(fd);
    }
}

// The demo's server listens while its sample market is still being built: the requests whose
// answers come from it wait for it, past every bound of a handler's time (each at its real
// value), holding no handler meanwhile, and are answered from it once it is there.
TEST(PublisherServerRequests, AnswersFromTheSourcesWaitForThemWhileHeldHoweverLongAndHoldNoHandler)
{
    const pryxserver::ServerLimits limits;
    PublisherServer server;
    server.HoldSourceAnswers(true);
    ASSERT_TRUE(server.Start());
    // More than there are handlers, so that any held on one would leave none for the others.
    const int handlers = int(std::max(4u, std::thread::hardware_concurrency()));
    std::vector<QByteArray> targets;
    for (int i = 0; i < 2 * handlers; ++i)
        targets.push_back("/daily/F" + QByteArray::number(100 + i) + ".kwd");
    targets.push_back("/quoteserver/quoteserver.dll?GetQuote?ticker=+ABC");
    targets.push_back("/7/219/2433/updates/demo/intraday.zip");
    std::vector<int> fds;
    for (const QByteArray& target : targets) {
        fds.push_back(Connect(server.Port()));
        ASSERT_GE(fds.back(), 0);
        const QByteArray request = Get(target);
        ASSERT_EQ(::send(fds.back(), request.constData(), size_t(request.size()), MSG_NOSIGNAL), request.size());
    }
    ASSERT_TRUE(WaitUntil([&] { return server.HeldRequests() == int(targets.size()); }, 20000)) << server.HeldRequests();
    QElapsedTimer held;
    held.start();

    // Meanwhile the rest is answered at once: pages, the symbol look-ups.
    EXPECT_TRUE(AnswerTo(server.Port(), Get("/")).startsWith("HTTP/1.1 200 "));
    EXPECT_TRUE(AnswerTo(server.Port(), Get("/quoteserver/quoteserver.dll?GetNameUS?Name=APPLE")).contains("APPLE INC"));
    // A held client whose connection goes (reset) is let go.
    const linger reset{1, 0};
    ::setsockopt(fds.front(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fds.front());
    fds.erase(fds.begin());
    targets.erase(targets.begin());
    EXPECT_TRUE(WaitUntil([&] { return server.HeldRequests() == int(targets.size()); }, 20000)) << server.HeldRequests();

    // What they come from is made, taking longer than a handler may wait for its turn, or
    // take, or a client for its request.
    const int longest = std::max({limits.handlerWaitMs, limits.requestMs, limits.idleMs});
    EXPECT_TRUE(WaitUntil([&] { return held.elapsed() > longest + 1000; }, longest + 60000));
    for (size_t i = 0; i < fds.size(); ++i)
        EXPECT_EQ(Unread(fds[i]), 0) << targets[i].constData() << " was answered before its source was there";
    EXPECT_EQ(server.Requests().size(), 2u) << "held requests were handled while held";
    server.SetDailySource([](int32_t id) { return std::optional<QByteArray>("prices of " + QByteArray::number(id)); });
    server.SetQuoteSource([](const QString& symbol) {
        return std::optional<pryxserver::QuoteFields>(pryxserver::QuoteFields{{"CompanyName", "Sample " + symbol.toLatin1()}});
    });
    server.SetIntradaySource([] { return std::make_pair(QByteArray("intraday"), QDateTime()); });
    server.HoldSourceAnswers(false);

    std::vector<QByteArray> answers(fds.size());
    std::vector<bool> ended(fds.size(), false);
    EXPECT_TRUE(WaitUntil([&] { return TakeAnswers(fds, answers, ended); }, 60000));
    for (size_t i = 0; i < fds.size(); ++i) {
        SCOPED_TRACE(targets[i].constData());
        EXPECT_TRUE(answers[i].startsWith("HTTP/1.1 200 ")) << answers[i].left(40).constData();
        const QByteArray body = answers[i].mid(answers[i].indexOf("\r\n\r\n") + 4);
        if (targets[i].startsWith("/daily/"))
            EXPECT_EQ(body, "prices of " + targets[i].mid(8, targets[i].size() - 12));
        else if (targets[i].startsWith("/quoteserver/"))
            EXPECT_EQ(body, "[ABC]\nCompanyName=Sample ABC\n");
        else
            EXPECT_EQ(body, "intraday");
    }
    EXPECT_EQ(server.HeldRequests(), 0);
    for (int fd : fds)
        ::close(fd);
}

TEST(PublisherServerRequests, ADownloadBesideManyClientsThatTakeNothingIsTakenWhole)
{
    constexpr int kIdlers = 1100;
    if (!AllowFiles(2 * kIdlers + 400))
        GTEST_SKIP() << "needs " << 2 * kIdlers + 400 << " open files";
    QByteArray download(4 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < download.size(); ++i)
        download[i] = char(i * 7 / 5);
    PublisherServer server;
    server.AddFile("/download.zip", download);
    server.AddFile("/held.zip", QByteArray(64 * 1024, 'h'));
    ASSERT_TRUE(server.Start());

    // The download begins.
    const int reader = Connect(server.Port());
    ASSERT_GE(reader, 0);
    const QByteArray get = Get("/download.zip");
    ASSERT_EQ(::send(reader, get.constData(), size_t(get.size()), MSG_NOSIGNAL), get.size());
    QByteArray answer;
    const auto take = [&] {
        pollfd p{reader, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            return true;
        char chunk[65536];
        const ssize_t n = ::recv(reader, chunk, sizeof chunk, 0);
        if (n > 0)
            answer.append(chunk, n);
        return n > 0;
    };
    while (answer.size() < 64 * 1024 && take()) {
    }
    ASSERT_GE(answer.size(), 64 * 1024);

    // Then many clients ask and take nothing: the server answers them all meanwhile.
    std::vector<int> idlers;
    const QByteArray held = Get("/held.zip");
    for (int i = 0; i < kIdlers; ++i) {
        const int fd = Connect(server.Port(), 4096);
        ASSERT_GE(fd, 0) << i;
        ASSERT_EQ(::send(fd, held.constData(), size_t(held.size()), MSG_NOSIGNAL), held.size());
        idlers.push_back(fd);
    }
    EXPECT_TRUE(WaitUntil([&] { return std::all_of(idlers.begin(), idlers.end(), [](int fd) { return Unread(fd) > 0 || Closed(fd); }); }, 30000));

    // The download is taken to its end.
    QElapsedTimer clock;
    clock.start();
    while (take() && clock.elapsed() < 60000) {
    }
    const qsizetype body = answer.indexOf("\r\n\r\n") + 4;
    EXPECT_EQ(answer.size() - body, download.size()) << "the download was cut off";
    EXPECT_TRUE(answer.mid(body) == download);
    ::close(reader);
    for (int fd : idlers)
        ::close(fd);
}

// The server's end (in this process) of the client connection `client` to `port`; -1 if none.
int ServerEndOf(int port, int client)
{
    sockaddr_in mine{};
    socklen_t length = sizeof mine;
    if (::getsockname(client, reinterpret_cast<sockaddr*>(&mine), &length) != 0)
        return -1;
    for (const int fd : SocketsOn(port, false)) {
        sockaddr_in peer{};
        length = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && peer.sin_port == mine.sin_port)
            return fd;
    }
    return -1;
}

int SendBufferOf(int fd)
{
    int size = 0;
    socklen_t length = sizeof size;
    return ::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, &length) == 0 ? size : -1;
}

TEST(PublisherServerRequests, ADownloadThatStartedWithTheSmallestSendBufferGetsTheFullOneWhenClientsThatTakeNothingLeave)
{
    constexpr int kIdlers = 4;
    PublisherServer server;
    const QByteArray download(8 * 1024 * 1024, 'd');
    server.AddFile("/download.zip", download);
    pryxserver::ServerOptions options;
    options.limits.maxConnections = 64;
    // Every place's smallest buffer, and room for two full ones at most.
    options.limits.queuedBytes = 64 * pryxserver::SendBudget::Holds(options.limits.minSendBufferBytes) + 300000;
    ASSERT_TRUE(server.Start(options));
    const QByteArray get = Get("/download.zip");
    std::vector<int> idlers;
    for (int i = 0; i < kIdlers; ++i) {
        idlers.push_back(Connect(server.Port(), 4096));
        ASSERT_GE(idlers.back(), 0);
        ASSERT_EQ(::send(idlers.back(), get.constData(), size_t(get.size()), MSG_NOSIGNAL), get.size());
        EXPECT_TRUE(WaitUntil([&] { return Unread(idlers.back()) > 0; }, 10000));
    }
    const int reader = Connect(server.Port());
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::send(reader, get.constData(), size_t(get.size()), MSG_NOSIGNAL), get.size());
    ASSERT_TRUE(WaitUntil([&] { return Unread(reader) > 0; }, 10000));
    const int end = ServerEndOf(server.Port(), reader);
    ASSERT_GE(end, 0);
    // The kernel doubles what it is asked for.
    ASSERT_EQ(SendBufferOf(end), 2 * options.limits.minSendBufferBytes) << "the idlers took the room";

    for (const int fd : idlers)
        ::close(fd);
    // The full buffer, or two segments when they are larger.
    EXPECT_TRUE(WaitUntil([&] { return SendBufferOf(end) >= 2 * options.limits.sendBufferBytes; }, 10000)) << SendBufferOf(end);

    QByteArray answer;
    char chunk[65536];
    for (ssize_t n; (n = ::recv(reader, chunk, sizeof chunk, 0)) > 0;)
        answer.append(chunk, n);
    EXPECT_TRUE(answer.endsWith(download.right(1024)) && answer.size() > download.size()) << answer.size();
    ::close(reader);
}

TEST(PublisherServerRequests, AnswersThatWaitForTheirClientsHoldNeitherTheRequestNorACopyOfTheirBytes)
{
    // Larger than the kernel would take for a client: what it does not take waits in the server.
    const QByteArray daily(8 * 1024 * 1024, 'd');
    const struct {
        const char* what;
        QByteArray request;
        int clients;
    } cases[] = {
        {"a request that brought a body of 250 KiB", "GET /held.zip HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 256000\r\n\r\n" + QByteArray(256000, 'r'), 100},
        {"a security's daily prices", Get("/daily/F7.kwd"), 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PublisherServer server;
        server.AddFile("/held.zip", QByteArray(1024 * 1024, 'h'));
        server.SetDailySource([daily](int32_t) { return std::optional<QByteArray>(daily); });
        ASSERT_TRUE(server.Start());
        const qint64 before = MemoryInUse();
        // One after another, each given the start of its answer, none taking more.
        std::vector<int> clients;
        for (int i = 0; i < c.clients; ++i) {
            clients.push_back(Connect(server.Port(), 4096));
            ASSERT_GE(clients.back(), 0);
            ASSERT_EQ(::send(clients.back(), c.request.constData(), size_t(c.request.size()), MSG_NOSIGNAL), c.request.size());
            ASSERT_TRUE(WaitUntil([&] { return Unread(clients.back()) > 0; }, 20000)) << i;
        }
        // The log keeps its 4 MB of the latest requests; the answers hold no more than a little each.
        EXPECT_LT(MemoryInUse() - before, 12 * 1024 * 1024);
        for (int fd : clients)
            ::close(fd);
    }
}

TEST(PublisherServerRequests, ServesNothingOutsideItsFolderNorHangsWhileALinkIsSwappedInUnderIt)
{
    QTemporaryDir dir;
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    const QString served = root + "/publisher";
    Write(served + "/inside.txt", "inside");
    Write(root + "/secret.txt", "secret");
    const QByteArray fifo = QFile::encodeName(served + "/pipe");
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const struct {
        const char* what;
        QString swappedIn;
    } cases[] = {
        {"a file outside the folder", root + "/secret.txt"},
        {"a FIFO inside it", served + "/pipe"},
    };
    for (const auto& c : cases) {
        PublisherServer server;
        server.SetDownloadFolder(served);
        ASSERT_TRUE(server.Start());
        const QString name = served + "/swap.txt";
        QFile::remove(name);
        ASSERT_TRUE(QFile::copy(served + "/inside.txt", name));
        // The name is a plain file and a link that leads away in turn, each swap a rename
        // over it, for 30 s at most.
        std::atomic<bool> stop{false};
        std::thread swap([&] {
            const QByteArray target = QFile::encodeName(name);
            const QByteArray next = QFile::encodeName(name + ".next");
            const QByteArray in = QFile::encodeName(served + "/inside.txt");
            const QByteArray out = QFile::encodeName(c.swappedIn);
            QElapsedTimer clock;
            clock.start();
            for (int i = 0; !stop && clock.elapsed() < 30000; ++i) {
                ::unlink(next.constData());
                if ((i % 2 ? ::symlink(out.constData(), next.constData()) : ::link(in.constData(), next.constData())) == 0)
                    ::rename(next.constData(), target.constData());
            }
        });
        int leaked = 0, hung = 0, served200 = 0;
        for (int i = 0; i < 1500 && hung == 0; ++i) {
            http::Request r;
            r.url = server.BaseUrl() + "/swap.txt";
            r.timeoutMs = 5000;  // a hang, not a speed
            const http::Response answer = http::Client::Perform(r);
            if (!answer.ok())
                ++hung;
            else if (answer.status == 200 && answer.body != "inside")
                ++leaked;
            else if (answer.status == 200)
                ++served200;
        }
        stop = true;
        swap.join();
        EXPECT_EQ(leaked, 0) << c.what;
        EXPECT_EQ(hung, 0) << c.what;
        EXPECT_GT(served200, 0) << c.what << ": the plain file is served";
        // A server that waits in the FIFO's open is let go, so that it can stop.
        const int writer = ::open(fifo.constData(), O_RDWR | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
}

TEST(PublisherServerRequests, PartialBodiesFromManyClientsHoldNoMoreThanTheirBudget)
{
    constexpr int kClients = 200;
    constexpr int kBody = 256 * 1024;
    PublisherServer server;
    pryxserver::ServerOptions options;
    options.limits.requestBodyBytes = 4 * 1024 * 1024;
    ASSERT_TRUE(server.Start(options));
    const qint64 before = MemoryInUse();
    // Each sends its head and most of its body, then nothing more.
    const QByteArray sent = "POST /x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                            QByteArray::number(kBody) + "\r\n\r\n" + QByteArray(kBody - 1000, 'b');
    std::vector<int> clients;
    std::vector<qint64> offsets(kClients, 0);
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(Connect(server.Port()));
        ASSERT_GE(clients.back(), 0);
    }
    qint64 most = 0;
    // The server has taken what each sent: read into a request, or dropped after a refusal.
    EXPECT_TRUE(WaitUntil([&] {
        bool all = true;
        for (int i = 0; i < kClients; ++i) {
            while (offsets[i] < sent.size()) {
                const ssize_t n = ::send(clients[i], sent.constData() + offsets[i], size_t(sent.size() - offsets[i]), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n <= 0)
                    break;
                offsets[i] += n;
            }
            int queued = 0;
            if (offsets[i] < sent.size() && !Closed(clients[i]))
                all = false;
            else if (!Closed(clients[i]) && ::ioctl(clients[i], SIOCOUTQ, &queued) == 0 && queued > 0)
                all = false;
        }
        most = std::max(most, MemoryInUse() - before);
        return all;
    }, 60000));
    EXPECT_LT(most, 16 * 1024 * 1024);
    // Those beyond the budget were told so at once; the others wait for the rest of their body.
    int refused = 0;
    for (const int fd : clients) {
        char answer[64] = {};
        const ssize_t n = ::recv(fd, answer, sizeof answer - 1, MSG_DONTWAIT);
        refused += n > 0 && QByteArray(answer, int(n)).startsWith("HTTP/1.1 503 ");
    }
    EXPECT_GT(refused, kClients / 2);
    EXPECT_LT(refused, kClients);
    for (const int fd : clients)
        ::close(fd);
}

TEST(PublisherServerRequests, ListensWithAQueueOf4096Connections)
{
    PublisherServer server;
    ASSERT_TRUE(server.Start());
    // The listening socket of the server's port, among this process's descriptors.
    const std::vector<int> sockets = SocketsOn(server.Port(), true);
    ASSERT_EQ(sockets.size(), 1u);
    const int listening = sockets[0];
    // For a listening socket the kernel gives the length of its queue in tcpi_sacked.
    tcp_info info{};
    socklen_t length = sizeof info;
    ASSERT_EQ(::getsockopt(listening, IPPROTO_TCP, TCP_INFO, &info, &length), 0);
    QFile somaxconn("/proc/sys/net/core/somaxconn");
    const int limit = somaxconn.open(QIODevice::ReadOnly) ? somaxconn.readAll().trimmed().toInt() : 4096;
    EXPECT_EQ(int(info.tcpi_sacked), std::min(4096, limit));
}

TEST(PublisherServerRequests, TheLogCanBeReadWhileRequestsAreServed)
{
    PublisherServer server;
    ASSERT_TRUE(server.Start());
    constexpr int kClients = 8;
    constexpr int kEach = 300;
    std::atomic<int> running{kClients};
    std::vector<std::thread> clients;
    for (int t = 0; t < kClients; ++t)
        clients.emplace_back([&, t] {
            // 20 KB of headers each: the log drops its oldest requests all along.
            for (int i = 0; i < kEach; ++i)
                Exchange(server.Port(), "GET /probe/" + QByteArray::number(t) + "/" + QByteArray::number(i) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + Notes() + "\r\n");
            --running;
        });
    // Read as a test reads it, while the requests are still coming: each copy is whole and
    // in order.
    int reads = 0;
    while (running > 0) {
        const std::vector<pryxserver::LoggedRequest> log = server.Requests();
        for (size_t i = 0; i < log.size(); ++i) {
            ASSERT_EQ(log[i].number, log[0].number + i);
            ASSERT_TRUE(log[i].path.startsWith("/probe/")) << log[i].path.toStdString();
            ASSERT_TRUE(log[i].requestLine.contains(log[i].path.toUtf8()));
        }
        server.RequestsTo("/probe/0/0");
        ++reads;
    }
    for (auto& c : clients)
        c.join();
    EXPECT_GT(reads, 0);
    ASSERT_FALSE(server.Requests().empty());
    EXPECT_EQ(server.Requests().back().number, quint64(kClients * kEach));
}

TEST(PublisherServerRequests, EveryPublisherPageTheProgramOpensIsServed)
{
    PublisherServer server;
    ASSERT_TRUE(server.Start());
    const QString home = server.BaseUrl();
    listcmd::WebAddresses addresses;
    addresses.homePage = home;
    const CompanyRecord company{};
    const QString pages[] = {
        web::PublisherPageUrl(web::PublisherPage::Home, home, home),
        web::PublisherPageUrl(web::PublisherPage::CustomerService, home, home),
        web::PublisherPageUrl(web::PublisherPage::LearnToInvest, home, home),
        web::PublisherPageUrl(web::PublisherPage::Products, home, home),
        web::WelcomePageUrl(home),
        listcmd::CompanyPageAddress(listcmd::kMarketNews, company, addresses),     // and the task pane's Market Commentary
        listcmd::CompanyPageAddress(listcmd::kEconomicCalendar, company, addresses),
        home + "/secure",                                                          // the subscriber area
        home + "/secure/",
    };
    for (const QString& page : pages) {
        http::Request r;
        r.url = page;
        r.timeoutMs = 20000;
        const http::Response answer = http::Client::Perform(r);
        EXPECT_EQ(answer.status, 200) << page.toStdString();
        EXPECT_TRUE(answer.body.contains("<h1")) << page.toStdString();
    }
}

} // namespace publisher_server_requests_test
