#include "tools/server/PublisherServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QUrlQuery>
#include <httplib.h>

#include <fcntl.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sodium.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

namespace pryxserver {

namespace {

// The request line as it came, for the handlers and the log (httplib's own pseudo-headers
// are named alike: REMOTE_ADDR, REMOTE_PORT).
constexpr char kRequestLineHeader[] = "REQUEST_LINE";
// Each write of an answer.
constexpr int kIoTimeoutMs = 5000;
// The whole request (TLS handshake, request line, headers and body) comes within this
// time of the connection, else the connection is closed.
constexpr int kRequestTimeMs = 10000;
constexpr size_t kMaxRequestLine = 8192;
// Request line and headers together (431 above), and the body (413 above). The program's
// requests are a few hundred bytes of headers and small forms.
constexpr size_t kMaxHeadBytes = 32 * 1024;
constexpr size_t kMaxBodyBytes = 256 * 1024;
// A url-encoded form's body: the bound httplib itself holds such a body to (it answers 413
// above it), said here before the body is sent rather than after.
constexpr size_t kMaxFormBytes = 8192;
// Connections whose request is still coming; the oldest is dropped for a new one.
constexpr size_t kMaxIncoming = 512;
// After a refusal, what the client still sends is read and dropped this long, so that it
// reads the answer instead of a reset.
constexpr int kLingerMs = 1000;
// What the request log keeps of its latest requests (request lines, headers and bodies).
constexpr size_t kLogBytes = 4 * 1024 * 1024;
// An answer is taken within this time and a second more for every kAnswerBytesPerSecond of
// it, else the connection is closed; at most kMaxSending answers are under way.
constexpr int kAnswerTimeMs = 30000;
constexpr qint64 kAnswerBytesPerSecond = 64 * 1024;
constexpr size_t kMaxSending = 1024;
// The kernel's queue of connections not yet accepted.
constexpr int kListenBacklog = 128;

using Clock = std::chrono::steady_clock;

int MillisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, INT_MAX));
}

bool WaitFor(int sock, short events, int ms)
{
    pollfd p{sock, events, 0};
    int n;
    do
        n = ::poll(&p, 1, ms);
    while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & (events | POLLHUP | POLLERR));
}

// Bytes from a connection, plain or TLS: > 0 read, 0 the end, -1 an error, -2 nothing yet
// (non-blocking).
ssize_t Receive(int sock, SSL* ssl, char* ptr, size_t size)
{
    if (ssl) {
        ERR_clear_error();
        const int n = SSL_read(ssl, ptr, int(std::min<size_t>(size, INT_MAX)));
        if (n > 0)
            return n;
        switch (SSL_get_error(ssl, n)) {
        case SSL_ERROR_ZERO_RETURN:
            return 0;
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE:
            return -2;
        default:
            return -1;
        }
    }
    ssize_t n;
    do
        n = ::recv(sock, ptr, size, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return -2;
    return n;
}

// A TLS write to a client that went away fails instead of ending the process (OpenSSL
// writes without MSG_NOSIGNAL); the signal is held for the calling thread only.
void HoldBrokenPipeSignal()
{
    thread_local bool held = false;
    if (held)
        return;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    held = true;
}

// A connection whose request is being read, and then served.
struct Connection {
    int sock = -1;
    SSL* ssl = nullptr;
    bool handshaken = false;
    std::string buffer;                    // what came so far
    size_t headEnd = std::string::npos;    // past the empty line that ends the headers
    size_t bodyLength = 0;
    Clock::time_point deadline;
    bool refused = false;                  // answered; what still comes is dropped
    bool cutOff = false;                   // closed with a reset, what is unsent dropped
    short events = POLLIN;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection()
    {
        if (ssl)
            SSL_free(ssl);
        if (sock >= 0 && cutOff) {
            // A client cut off for reading too slowly would otherwise still be fed what the
            // kernel holds for it, for as long as it keeps reading.
            const linger reset{1, 0};
            ::setsockopt(sock, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        } else if (sock >= 0) {
            ::shutdown(sock, SHUT_RDWR);
        }
        if (sock >= 0)
            ::close(sock);
    }
};

// The bytes of an answer: kept in memory (shared with the server's own copy) or read from
// a file opened for the request, so that an answer still being sent holds no copy of it.
class Body {
public:
    explicit Body(QByteArray bytes)
        : m_bytes(std::move(bytes)), m_size(m_bytes.size())
    {
    }
    Body(int fd, qint64 size)
        : m_fd(fd), m_size(size)
    {
    }
    ~Body()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Body(const Body&) = delete;
    Body& operator=(const Body&) = delete;

    qint64 Size() const { return m_size; }

    // Up to `n` bytes from `offset` into `to`; 0 at the end (or when the file shrank), -1 on
    // an error.
    qint64 Read(qint64 offset, char* to, qint64 n) const
    {
        n = std::min(n, m_size - offset);
        if (n <= 0)
            return 0;
        if (m_fd < 0) {
            std::memcpy(to, m_bytes.constData() + offset, size_t(n));
            return n;
        }
        ssize_t r;
        do
            r = ::pread(m_fd, to, size_t(n), off_t(offset));
        while (r < 0 && errno == EINTR);
        return r;
    }

    // The bytes from `offset` when they are in memory, else null.
    const char* InMemory(qint64 offset) const { return m_fd < 0 ? m_bytes.constData() + offset : nullptr; }

    // All of it (for a signature, or the fault answers that cut or slow it down).
    QByteArray All() const
    {
        if (m_fd < 0)
            return m_bytes;
        QByteArray all(m_size, Qt::Uninitialized);
        qint64 done = 0;
        while (done < m_size) {
            const qint64 n = Read(done, all.data() + done, m_size - done);
            if (n <= 0)
                break;
            done += n;
        }
        all.truncate(done);
        return all;
    }

private:
    QByteArray m_bytes;
    int m_fd = -1;
    qint64 m_size = 0;
};

struct OpenedFile {
    std::shared_ptr<const Body> body;
    QDateTime lastModified;
};

// The regular file below `folder` that `relative` names, opened once: what was opened is
// checked (a regular file, whose real path lies below the folder), so a link swapped in
// while the request is served leads nowhere. Nothing that is not a regular file is waited
// for (a FIFO is opened without waiting for a writer, then refused).
std::optional<OpenedFile> OpenBelow(const QString& folder, const QString& relative)
{
    if (folder.isEmpty() || relative.contains(QLatin1Char('\\')) || relative.contains(QChar(0)))
        return std::nullopt;
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return std::nullopt;
    const QByteArray path = QFile::encodeName(root + QLatin1Char('/') + relative);
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    char real[PATH_MAX + 1];
    const ssize_t n = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
                          ? ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), real, PATH_MAX)
                          : -1;
    const QByteArray below = QFile::encodeName(root) + '/';
    if (n <= 0 || !QByteArray(real, n).startsWith(below)) {
        ::close(fd);
        return std::nullopt;
    }
    OpenedFile file;
    file.body = std::make_shared<Body>(fd, qint64(st.st_size));
    file.lastModified = QDateTime::fromSecsSinceEpoch(qint64(st.st_mtim.tv_sec), Qt::UTC);
    return file;
}

// What is still to be sent of an answer: text (status line, headers, short bodies) or a
// part of a body.
struct Piece {
    std::string text;
    std::shared_ptr<const Body> body;
    qint64 offset = 0;
    qint64 length = 0;
};

// A request the connection brought whole (or its refusal).
enum class Progress { Waiting, Whole, Refused, Done };

size_t HeadEnd(const std::string& buffer)
{
    const size_t crlf = buffer.find("\n\r\n");
    const size_t lf = buffer.find("\n\n");
    const size_t a = crlf == std::string::npos ? std::string::npos : crlf + 3;
    const size_t b = lf == std::string::npos ? std::string::npos : lf + 2;
    return std::min(a, b);
}

// The pipe a poll loop waits on beside its sockets, so that another thread can wake it.
class WakePipe {
public:
    WakePipe()
    {
        if (::pipe2(m_fd, O_CLOEXEC | O_NONBLOCK) != 0)
            m_fd[0] = m_fd[1] = -1;
    }
    ~WakePipe()
    {
        for (int fd : m_fd)
            if (fd >= 0)
                ::close(fd);
    }
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    void Wake()
    {
        const char c = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_fd[1], &c, 1);
    }
    pollfd Poll() const { return pollfd{m_fd[0], POLLIN, 0}; }
    void Drain()
    {
        char drain[256];
        while (::read(m_fd[0], drain, sizeof drain) > 0) {
        }
    }

private:
    int m_fd[2] = {-1, -1};
};

// Reads the request of every connection without a worker of its own, so that clients
// that are slow to send it hold no worker, and hands each whole request on to be served.
// A request that is too large or too slow is answered (414, 431, 413, 411, 408) or
// closed here.
class RequestGate {
public:
    using Ready = std::function<void(std::shared_ptr<Connection>)>;

    RequestGate(SSL_CTX* tls, Ready ready)
        : m_tls(tls), m_ready(std::move(ready))
    {
        m_thread = std::thread([this] { Run(); });
    }

    ~RequestGate()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.Wake();
        m_thread.join();
        for (int sock : m_new)
            ::close(sock);
    }

    RequestGate(const RequestGate&) = delete;
    RequestGate& operator=(const RequestGate&) = delete;

    void Add(int sock)
    {
        {
            std::lock_guard lock(m_mutex);
            m_new.push_back(sock);
        }
        m_wake.Wake();
    }

private:
    void TakeNew()
    {
        std::vector<int> socks;
        {
            std::lock_guard lock(m_mutex);
            socks.swap(m_new);
        }
        for (int sock : socks) {
            auto c = std::make_unique<Connection>();
            c->sock = sock;
            c->deadline = Clock::now() + std::chrono::milliseconds(kRequestTimeMs);
            ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
            if (m_tls && (!(c->ssl = SSL_new(m_tls)) || SSL_set_fd(c->ssl, sock) != 1))
                continue;
            while (m_waiting.size() >= kMaxIncoming)
                m_waiting.pop_front();
            m_waiting.push_back(std::move(c));
        }
    }

    void Run()
    {
        HoldBrokenPipeSignal();
        std::vector<pollfd> fds;
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (m_stop)
                    break;
            }
            TakeNew();
            fds.assign(1, m_wake.Poll());
            Clock::time_point next = Clock::now() + std::chrono::seconds(60);
            for (const auto& c : m_waiting) {
                fds.push_back(pollfd{c->sock, c->events, 0});
                next = std::min(next, c->deadline);
            }
            if (::poll(fds.data(), fds.size(), MillisecondsUntil(next)) < 0 && errno != EINTR)
                break;
            if (fds[0].revents)
                m_wake.Drain();
            size_t i = 1;
            const Clock::time_point now = Clock::now();
            for (auto it = m_waiting.begin(); it != m_waiting.end(); ++i) {
                Connection& c = **it;
                Progress p = Progress::Waiting;
                if (fds[i].revents)
                    p = c.refused ? Drop(c) : Advance(c);
                if (p == Progress::Waiting && now >= c.deadline)
                    p = c.refused || !(c.handshaken || !c.ssl) ? Progress::Done : Refuse(c, 408, "Request Timeout");
                if (p == Progress::Whole) {
                    ::fcntl(c.sock, F_SETFL, ::fcntl(c.sock, F_GETFL) & ~O_NONBLOCK);
                    m_ready(std::shared_ptr<Connection>(std::move(*it)));
                }
                if (p == Progress::Whole || p == Progress::Done)
                    it = m_waiting.erase(it);
                else
                    ++it;
            }
        }
        m_waiting.clear();
    }

    // Reads what the connection has; tells whether its request is whole.
    Progress Advance(Connection& c)
    {
        if (c.ssl && !c.handshaken) {
            ERR_clear_error();
            const int r = SSL_accept(c.ssl);
            if (r != 1) {
                const int e = SSL_get_error(c.ssl, r);
                c.events = e == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN;
                return e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE ? Progress::Waiting : Progress::Done;
            }
            c.handshaken = true;
        }
        c.events = POLLIN;
        for (;;) {
            const Progress p = Judge(c);
            if (p != Progress::Waiting)
                return p;
            const size_t limit = c.headEnd == std::string::npos ? kMaxHeadBytes + 1 : c.headEnd + c.bodyLength;
            char chunk[16384];
            const ssize_t n = Receive(c.sock, c.ssl, chunk, std::min(sizeof chunk, limit - c.buffer.size()));
            if (n == -2)
                return Progress::Waiting;
            if (n <= 0)
                return Progress::Done;
            c.buffer.append(chunk, size_t(n));
        }
    }

    // Whether the request is whole, or refused for what came so far.
    Progress Judge(Connection& c)
    {
        if (c.headEnd == std::string::npos) {
            const size_t end = HeadEnd(c.buffer);
            const size_t lineEnd = c.buffer.find('\n');
            if ((lineEnd == std::string::npos ? c.buffer.size() : lineEnd) > kMaxRequestLine)
                return Refuse(c, 414, "URI Too Long");
            if (end == std::string::npos && c.buffer.size() <= kMaxHeadBytes)
                return Progress::Waiting;
            if (end == std::string::npos || end > kMaxHeadBytes)
                return Refuse(c, 431, "Request Header Fields Too Large");
            c.headEnd = end;
            std::optional<unsigned long long> length;
            std::optional<std::string> type;
            size_t from = lineEnd + 1;
            while (from < end) {
                size_t to = c.buffer.find('\n', from);
                // One header line is bounded as the request line is.
                if (to - from > kMaxRequestLine)
                    return Refuse(c, 431, "Request Header Fields Too Large");
                std::string line = c.buffer.substr(from, to - from);
                from = to + 1;
                const size_t colon = line.find(':');
                if (colon == std::string::npos)
                    continue;
                std::string name = line.substr(0, colon);
                std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
                const size_t v = line.find_first_not_of(" \t", colon + 1);
                const std::string value = v == std::string::npos ? std::string() : line.substr(v, line.find_last_not_of(" \t\r") + 1 - v);
                if (name == "transfer-encoding")
                    return Refuse(c, 411, "Length Required");
                // httplib goes by the first Content-Type of several.
                if (name == "content-type" && !type)
                    type = value;
                if (name != "content-length")
                    continue;
                char* rest = nullptr;
                errno = 0;
                const unsigned long long n = std::strtoull(value.c_str(), &rest, 10);
                if (value.empty() || !std::isdigit(static_cast<unsigned char>(value[0])) || *rest || errno == ERANGE || (length && *length != n))
                    return Refuse(c, 400, "Bad Request");
                length = n;
            }
            const bool form = type && type->rfind("application/x-www-form-urlencoded", 0) == 0;
            if (length && *length > (form ? kMaxFormBytes : kMaxBodyBytes))
                return Refuse(c, 413, "Payload Too Large");
            c.bodyLength = length.value_or(0);
        }
        return c.buffer.size() >= c.headEnd + c.bodyLength ? Progress::Whole : Progress::Waiting;
    }

    // Answers `status` as far as the connection takes it now, and drops what it still
    // sends for a little while.
    Progress Refuse(Connection& c, int status, const char* reason)
    {
        const std::string answer = "HTTP/1.1 " + std::to_string(status) + ' ' + reason +
                                   "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        if (c.ssl) {
            ERR_clear_error();
            if (SSL_write(c.ssl, answer.data(), int(answer.size())) > 0)
                SSL_shutdown(c.ssl);
        } else {
            [[maybe_unused]] const ssize_t n = ::send(c.sock, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
        ::shutdown(c.sock, SHUT_WR);
        std::string().swap(c.buffer);
        c.refused = true;
        c.events = POLLIN;
        c.deadline = Clock::now() + std::chrono::milliseconds(kLingerMs);
        return Progress::Refused;
    }

    static Progress Drop(Connection& c)
    {
        char chunk[16384];
        for (;;) {
            const ssize_t n = Receive(c.sock, nullptr, chunk, sizeof chunk);  // TLS records too, unread
            if (n <= 0)
                return n == -2 ? Progress::Refused : Progress::Done;
        }
    }

    SSL_CTX* m_tls;
    Ready m_ready;
    WakePipe m_wake;
    std::mutex m_mutex;
    std::vector<int> m_new;
    bool m_stop = false;
    std::list<std::unique_ptr<Connection>> m_waiting;   // oldest first
    std::thread m_thread;
};

// A whole request read ahead, served through httplib. The quote server's commands carry
// a second "?" ("?GetQuote?ticker=..."), which httplib refuses in a target, so httplib is
// handed the line with every later "?" written "%3F" and the handlers get the target back
// as it came.
class RequestLineStream : public httplib::Stream {
public:
    explicit RequestLineStream(Connection& c)
        : m_c(c)
    {
        const size_t end = c.buffer.find('\n');
        m_line = c.buffer.substr(0, end > 0 && c.buffer[end - 1] == '\r' ? end - 1 : end);
        const size_t from = m_line.find(' ');
        const size_t to = m_line.rfind(' ');
        if (from == std::string::npos || to <= from)
            return;
        m_target = m_line.substr(from + 1, to - from - 1);
        const size_t query = m_target.find('?');
        if (query == std::string::npos)
            return;
        std::string handed = m_target.substr(0, query + 1);
        for (size_t i = query + 1; i < m_target.size(); ++i)
            handed += m_target[i] == '?' ? std::string("%3F") : std::string(1, m_target[i]);
        c.buffer.replace(from + 1, m_target.size(), handed);
    }

    const std::string& Line() const { return m_line; }
    const std::string& Target() const { return m_target; }

    // Whatever httplib still reads comes within the request's time.
    bool is_readable() const override
    {
        return m_read < m_c.buffer.size() || Pending() || WaitFor(m_c.sock, POLLIN, MillisecondsUntil(m_c.deadline));
    }
    bool is_writable() const override { return !m_direct || WaitFor(m_c.sock, POLLOUT, kIoTimeoutMs); }

    ssize_t read(char* ptr, size_t size) override
    {
        if (m_read < m_c.buffer.size()) {
            const size_t n = std::min(size, m_c.buffer.size() - m_read);
            std::memcpy(ptr, m_c.buffer.data() + m_read, n);
            m_read += n;
            return ssize_t(n);
        }
        if (!is_readable())
            return -1;
        const ssize_t n = Receive(m_c.sock, m_c.ssl, ptr, size);
        return n == -2 ? -1 : n;
    }

    // An answer is gathered here and sent by the pump, which needs no worker however slowly
    // the client takes it; bodies the server holds are only named (see SharedBody). Answers
    // made as they are sent (the fault cases' slow, cut or endless ones) are written at once.
    bool Gathering() const { return !m_direct; }
    void ExpectBody(std::shared_ptr<const Body> body, qint64 offset, qint64 length)
    {
        m_expected = Piece{{}, std::move(body), offset, length};
        m_expecting = true;
    }
    void WriteAtOnce()
    {
        if (m_direct)
            return;
        m_direct = true;
        for (const Piece& p : m_answer) {
            std::string bytes = p.body ? p.body->All().mid(p.offset, p.length).toStdString() : p.text;
            for (size_t done = 0; done < bytes.size();) {
                const ssize_t n = write(bytes.data() + done, bytes.size() - done);
                if (n <= 0)
                    break;
                done += size_t(n);
            }
        }
        m_answer.clear();
    }
    std::deque<Piece> TakeAnswer() { return std::move(m_answer); }

    using httplib::Stream::write;
    ssize_t write(const char* ptr, size_t size) override
    {
        if (!m_direct) {
            if (m_expecting && !ptr) {
                m_expecting = false;
                m_answer.push_back(std::move(m_expected));
            } else {
                if (m_answer.empty() || m_answer.back().body)
                    m_answer.emplace_back();
                m_answer.back().text.append(ptr, size);
            }
            return ssize_t(size);
        }
        if (!is_writable())
            return -1;
        if (m_c.ssl) {
            const int n = SSL_write(m_c.ssl, ptr, int(std::min<size_t>(size, INT_MAX)));
            return n > 0 ? n : -1;
        }
        ssize_t n;
        do
            n = ::send(m_c.sock, ptr, size, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { Address(false, ip, port); }
    socket_t socket() const override { return m_c.sock; }

private:
    bool Pending() const { return m_c.ssl && SSL_pending(m_c.ssl) > 0; }

    void Address(bool remote, std::string& ip, int& port) const
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        auto* a = reinterpret_cast<sockaddr*>(&address);
        if ((remote ? ::getpeername(m_c.sock, a, &length) : ::getsockname(m_c.sock, a, &length)) != 0)
            return;
        char host[NI_MAXHOST];
        char service[NI_MAXSERV];
        if (::getnameinfo(a, length, host, sizeof host, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
            ip = host;
            port = std::atoi(service);
        }
    }

    Connection& m_c;
    size_t m_read = 0;
    std::string m_line;
    std::string m_target;
    bool m_direct = false;
    std::deque<Piece> m_answer;
    Piece m_expected;
    bool m_expecting = false;
};

// The stream of the answer a worker is making now.
thread_local RequestLineStream* t_answerStream = nullptr;

// The content provider of a body the server holds: while the answer is gathered it only
// names the bytes, which the pump then sends from the body itself.
struct SharedBody {
    std::shared_ptr<const Body> body;

    bool operator()(size_t offset, size_t length, httplib::DataSink& sink) const
    {
        if (RequestLineStream* s = t_answerStream; s && s->Gathering()) {
            s->ExpectBody(body, qint64(offset), qint64(length));
            return sink.write(nullptr, length);
        }
        char chunk[16384];
        const qint64 n = body->Read(qint64(offset), chunk, qint64(std::min(length, sizeof chunk)));
        return n > 0 && sink.write(chunk, size_t(n));
    }
};

void SendBody(httplib::Response& res, const std::shared_ptr<const Body>& body, const char* type)
{
    if (body->Size() == 0)
        res.set_content(std::string(), type);
    else
        res.set_content_provider(size_t(body->Size()), type, SharedBody{body});
}

// Sends the gathered answers without a worker: a client that reads slowly holds its socket
// and the part of its answer not yet sent, no thread. A client that takes nothing for
// kIoTimeoutMs, or has not taken its whole answer within kAnswerTimeMs and a second more
// for every kAnswerBytesPerSecond of it, is cut off with a reset, and so is the oldest answer
// when more than kMaxSending are under way. An answer is whole once the client has taken what
// the kernel holds of it, not when the last of it is handed to the kernel: a slow reader's
// tail is bounded like the rest.
class AnswerPump {
public:
    AnswerPump()
    {
        m_thread = std::thread([this] { Run(); });
    }

    ~AnswerPump()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.Wake();
        m_thread.join();
    }

    AnswerPump(const AnswerPump&) = delete;
    AnswerPump& operator=(const AnswerPump&) = delete;

    void Add(std::shared_ptr<Connection> c, std::deque<Piece> answer)
    {
        auto s = std::make_unique<Sending>();
        qint64 bytes = 0;
        for (const Piece& p : answer)
            bytes += p.body ? p.length : qint64(p.text.size());
        s->c = std::move(c);
        s->answer = std::move(answer);
        const Clock::time_point now = Clock::now();
        s->idleUntil = now + std::chrono::milliseconds(kIoTimeoutMs);
        s->deadline = now + std::chrono::milliseconds(kAnswerTimeMs) + std::chrono::seconds(bytes / kAnswerBytesPerSecond);
        {
            std::lock_guard lock(m_mutex);
            m_new.push_back(std::move(s));
        }
        m_wake.Wake();
    }

private:
    struct Sending {
        std::shared_ptr<Connection> c;
        std::deque<Piece> answer;
        size_t textSent = 0;       // of the first piece when it is text
        std::string chunk;         // read from a file body and not yet sent
        size_t chunkSent = 0;
        Clock::time_point idleUntil;
        Clock::time_point deadline;
        int unsent = INT_MAX;      // in the kernel's queue after the last send
        bool handedOver = false;   // all of it is in the kernel's queue
        short events = POLLOUT;
    };

    static int Unsent(const Sending& s)
    {
        int n = 0;
        return ::ioctl(s.c->sock, SIOCOUTQ, &n) == 0 ? n : INT_MAX;
    }

    void Run()
    {
        HoldBrokenPipeSignal();
        std::vector<pollfd> fds;
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (m_stop)
                    break;
                for (auto& s : m_new) {
                    ::fcntl(s->c->sock, F_SETFL, ::fcntl(s->c->sock, F_GETFL) | O_NONBLOCK);
                    if (s->c->ssl)
                        SSL_set_mode(s->c->ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
                    m_sending.push_back(std::move(s));
                }
                m_new.clear();
            }
            while (m_sending.size() > kMaxSending) {
                m_sending.front()->c->cutOff = true;
                m_sending.pop_front();
            }
            fds.assign(1, m_wake.Poll());
            Clock::time_point next = Clock::now() + std::chrono::seconds(60);
            for (const auto& s : m_sending) {
                fds.push_back(pollfd{s->c->sock, s->events, 0});
                next = std::min({next, s->idleUntil, s->deadline});
                // Nothing tells when the kernel's queue is empty: it is looked at.
                if (s->handedOver)
                    next = std::min(next, Clock::now() + std::chrono::milliseconds(50));
            }
            if (::poll(fds.data(), fds.size(), MillisecondsUntil(next)) < 0 && errno != EINTR)
                break;
            if (fds[0].revents)
                m_wake.Drain();
            size_t i = 1;
            for (auto it = m_sending.begin(); it != m_sending.end(); ++i) {
                Sending& s = **it;
                const bool failed = fds[i].revents & (POLLERR | POLLHUP | POLLNVAL);
                bool done = failed;
                if (!failed && fds[i].revents && !s.handedOver)
                    done = Push(s);
                if (!failed && s.handedOver)
                    done = Unsent(s) == 0;
                const Clock::time_point now = Clock::now();
                if (!done && now >= s.idleUntil && Unsent(s) < s.unsent) {
                    // The client took some of what the kernel holds for it: still taking.
                    s.unsent = Unsent(s);
                    s.idleUntil = now + std::chrono::milliseconds(kIoTimeoutMs);
                }
                if (!done && (now >= s.idleUntil || now >= s.deadline))
                    s.c->cutOff = done = true;
                if (done)
                    it = m_sending.erase(it);
                else
                    ++it;
            }
        }
        m_sending.clear();
    }

    // Sends what the connection takes now; true once the answer is handed over to the kernel
    // or the connection failed.
    static bool Push(Sending& s)
    {
        while (!s.answer.empty()) {
            Piece& p = s.answer.front();
            const char* data;
            size_t size;
            if (!p.body) {
                data = p.text.data() + s.textSent;
                size = p.text.size() - s.textSent;
            } else if (const char* bytes = p.body->InMemory(p.offset)) {
                data = bytes;
                size = size_t(std::min<qint64>(p.length, 1 << 20));
            } else {
                if (s.chunkSent >= s.chunk.size()) {
                    s.chunk.resize(size_t(std::min<qint64>(p.length, 32 * 1024)));
                    const qint64 n = p.body->Read(p.offset, s.chunk.data(), qint64(s.chunk.size()));
                    if (n <= 0)
                        return true;  // the file shrank: the answer ends short, as announced
                    s.chunk.resize(size_t(n));
                    s.chunkSent = 0;
                }
                data = s.chunk.data() + s.chunkSent;
                size = s.chunk.size() - s.chunkSent;
            }
            if (size == 0) {
                s.answer.pop_front();
                continue;
            }
            const ssize_t n = Send(s, data, size);
            if (n == -2)
                return false;
            if (n <= 0)
                return true;
            s.idleUntil = Clock::now() + std::chrono::milliseconds(kIoTimeoutMs);
            s.unsent = Unsent(s);
            if (!p.body) {
                s.textSent += size_t(n);
                if (s.textSent < p.text.size())
                    continue;
                s.textSent = 0;
            } else {
                p.offset += n;
                p.length -= n;
                if (!p.body->InMemory(0))
                    s.chunkSent += size_t(n);
                if (p.length > 0)
                    continue;
                s.chunk.clear();
                s.chunkSent = 0;
            }
            s.answer.pop_front();
        }
        if (s.c->ssl) {
            ERR_clear_error();
            SSL_shutdown(s.c->ssl);
        }
        s.handedOver = true;
        s.events = 0;
        return true;
    }

    // > 0 sent, -2 not now, else the connection failed.
    static ssize_t Send(Sending& s, const char* data, size_t size)
    {
        s.events = POLLOUT;
        if (s.c->ssl) {
            ERR_clear_error();
            const int n = SSL_write(s.c->ssl, data, int(std::min<size_t>(size, INT_MAX)));
            if (n > 0)
                return n;
            switch (SSL_get_error(s.c->ssl, n)) {
            case SSL_ERROR_WANT_READ:
                s.events = POLLIN;
                return -2;
            case SSL_ERROR_WANT_WRITE:
                return -2;
            default:
                return -1;
            }
        }
        ssize_t n;
        do
            n = ::send(s.c->sock, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        while (n < 0 && errno == EINTR);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return -2;
        return n;
    }

    WakePipe m_wake;
    std::mutex m_mutex;
    bool m_stop = false;
    std::vector<std::unique_ptr<Sending>> m_new;
    std::list<std::unique_ptr<Sending>> m_sending;   // oldest first
    std::thread m_thread;
};

// httplib listens with the queue of 5 it was built with; the listening socket is given
// the queue a burst of clients needs.
struct ListeningSocket : httplib::Server {
    static bool SetBacklog(httplib::Server& server, int backlog)
    {
        return ::listen(server.*(&ListeningSocket::svr_sock_), backlog) == 0;
    }
};

// An httplib server (plain or TLS) whose requests are read by a RequestGate and served,
// one per connection, by a pool of workers.
template <class Base>
class RequestLineServer : public Base {
public:
    template <class... Args>
    explicit RequestLineServer(Args&&... args)
        : Base(std::forward<Args>(args)...)
    {
        // httplib hands every accepted socket to its task queue; this one passes it to the
        // gate at once, and the gate and the workers live as long as the listening does.
        this->new_task_queue = [this] { return new GateQueue(*this); };
        this->set_payload_max_length(kMaxBodyBytes);
    }

private:
    class GateQueue : public httplib::TaskQueue {
    public:
        explicit GateQueue(RequestLineServer& server)
            : m_server(server)
        {
            const unsigned cores = std::thread::hardware_concurrency();
            m_server.m_workers = std::make_unique<httplib::ThreadPool>(std::max(8u, cores > 0 ? cores - 1 : 0));
            SSL_CTX* tls = nullptr;
            if constexpr (std::is_base_of_v<httplib::SSLServer, Base>)
                tls = m_server.ssl_context();
            m_server.m_pump = std::make_unique<AnswerPump>();
            m_server.m_gate = std::make_unique<RequestGate>(tls, [&server](std::shared_ptr<Connection> c) {
                server.m_workers->enqueue([&server, c] { server.Serve(c); });
            });
        }
        void enqueue(std::function<void()> fn) override { fn(); }
        void shutdown() override
        {
            m_server.m_gate.reset();
            m_server.m_workers->shutdown();
            m_server.m_workers.reset();
            m_server.m_pump.reset();
        }

    private:
        RequestLineServer& m_server;
    };

    bool process_and_close_socket(socket_t sock) override
    {
        m_gate->Add(sock);
        return true;
    }

    void Serve(const std::shared_ptr<Connection>& c)
    {
        HoldBrokenPipeSignal();
        const timeval timeout{kIoTimeoutMs / 1000, 0};
        ::setsockopt(c->sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(c->sock, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        RequestLineStream stream(*c);
        bool closed = true;
        t_answerStream = &stream;
        const bool ok = this->process_request(stream, true, closed, [&stream](httplib::Request& req) {
            if (stream.Target().empty())
                return;
            req.target = stream.Target();
            req.headers.erase(kRequestLineHeader);
            req.headers.emplace(kRequestLineHeader, stream.Line());
        });
        t_answerStream = nullptr;
        if (stream.Gathering())
            m_pump->Add(c, stream.TakeAnswer());
        else if (c->ssl && ok)
            SSL_shutdown(c->ssl);
    }

    std::unique_ptr<RequestGate> m_gate;
    std::unique_ptr<httplib::ThreadPool> m_workers;
    std::unique_ptr<AnswerPump> m_pump;
};

} // namespace

bool LoggedRequest::HasHeader(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray LoggedRequest::Header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

struct PublisherServer::Impl {
    mutable std::mutex mutex;
    std::deque<LoggedRequest> log;   // the latest requests, kLogBytes at most
    size_t logBytes = 0;
    quint64 logged = 0;
    QMap<QString, QString> accounts;
    QMap<QString, QString> lastForm;
    struct File {
        QByteArray bytes;
        QDateTime lastModified;
    };
    QMap<QString, File> files;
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
    std::atomic<bool> stopping{false};
    std::atomic<int> stampDelayMs{0};
    std::atomic<bool> stampsWithoutLength{false};
    PublisherServer::DailySource dailySource;
    QMap<QString, QuoteFields> quotes;           // by upper-cased symbol
    PublisherServer::QuoteSource quoteSource;
    bool generateQuotes = true;
    QByteArray quoteBody;
    QuoteFault quoteFault = QuoteFault::None;
    std::vector<std::pair<QString, QStringList>> lookups;  // kind, fields
    QByteArray lookupBody;
    PublisherServer::IntradaySource intradaySource;

    void AddSampleLookups()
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
    }

    // "?GetQuote?ticker=+A+B": the command and the percent-decoded words of the query.
    static void SplitQuery(const std::string& target, QString& command, QStringList& words)
    {
        const auto q = target.find('?');
        if (q == std::string::npos)
            return;
        QByteArray query = QByteArray::fromStdString(target.substr(q + 1));
        // The command ends at the second "?" as it stands; one written "%3F" stays part of
        // the command, which is then one the server does not know.
        const qsizetype q2 = query.indexOf('?');
        command = QString::fromLatin1(q2 < 0 ? query : query.left(q2));
        if (q2 < 0)
            return;
        QByteArray rest = query.mid(q2 + 1);
        const qsizetype eq = rest.indexOf('=');
        rest = eq < 0 ? QByteArray() : rest.mid(eq + 1);
        for (const QByteArray& w : rest.split('+'))
            if (!w.isEmpty())
                words.append(QString::fromLatin1(QByteArray::fromPercentEncoding(w)));
    }

    void AnswerQuotes(const QStringList& symbols, httplib::Response& res)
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
            res.set_content("Internal server error\n", "text/plain");
            return;
        }
        if (fault == QuoteFault::Garbage) {
            res.set_content("\x01\x7f<html>[[[=\n=Yield\n]]", "text/plain");
            return;
        }
        if (fault == QuoteFault::ErrorText) {
            res.set_content("[error] upstream feed timeout\n[retry] after=30s\nYield=\n", "text/plain");
            return;
        }
        if (body.isEmpty()) {
            const QDateTime now = QDateTime::currentDateTime();
            for (const QString& s : symbols) {
                std::optional<QuoteFields> fields;
                PublisherServer::QuoteSource source;
                bool generate;
                {
                    std::lock_guard lock(mutex);
                    auto it = quotes.constFind(s.toUpper());
                    if (it != quotes.constEnd())
                        fields = *it;
                    source = quoteSource;
                    generate = generateQuotes;
                }
                if (!fields && source)
                    fields = source(s.toUpper());
                if (!fields && generate)
                    fields = GeneratedQuote(s.toUpper(), now);
                if (fields)
                    body += QuoteSectionText(s.toUpper(), *fields);
            }
        }
        if (fault == QuoteFault::Truncated) {
            auto bytes = std::make_shared<std::string>(body.toStdString());
            res.set_content_provider(bytes->size(), "text/plain", [bytes](size_t offset, size_t length, httplib::DataSink& sink) {
                const size_t half = bytes->size() / 2;
                if (offset >= half)
                    return false;
                sink.write(bytes->data() + offset, std::min(length, half - offset));
                return true;
            });
            return;
        }
        res.set_content(body.toStdString(), "text/plain");
    }

    void AnswerLookup(const QString& command, const QStringList& words, httplib::Response& res)
    {
        static const QMap<QString, QString> kinds{{QStringLiteral("GetNameUS"), QStringLiteral("US")},
                                                  {QStringLiteral("GetNameCA"), QStringLiteral("CA")},
                                                  {QStringLiteral("GetNameMM"), QStringLiteral("MM")},
                                                  {QStringLiteral("GetNameMF"), QStringLiteral("MF")},
                                                  {QStringLiteral("GetNameINDEX"), QStringLiteral("INDEX")},
                                                  {QStringLiteral("GetOptionChain"), QStringLiteral("OPTION")}};
        const QString kind = kinds.value(command);
        if (kind.isEmpty()) {
            res.status = 400;
            res.set_content("Unknown command\n", "text/plain");
            return;
        }
        const QString text = words.join(QLatin1Char(' ')).toUpper();
        QByteArray body;
        std::lock_guard lock(mutex);
        if (!lookupBody.isEmpty()) {
            body = lookupBody;
        } else {
            body = "<answer>\n";
            for (const auto& [k, fields] : lookups) {
                if (k != kind || fields.size() < 2 || text.isEmpty())
                    continue;
                const bool match = kind == QLatin1String("OPTION") ? fields[0].startsWith(text) : fields[1].contains(text);
                if (!match)
                    continue;
                body += "value=";
                for (const QString& f : fields)
                    body += f.toLatin1() + '\x02';
                body += '\n';
            }
        }
        res.set_content(body.toStdString(), "text/plain");
    }

    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    bool https = false;

    // What an entry of the log holds, roughly.
    static size_t LogSize(const LoggedRequest& r)
    {
        size_t bytes = sizeof r + size_t(r.requestLine.size() + r.body.size()) + size_t(r.method.size() + r.path.size() + r.query.size()) * 2;
        for (const auto& h : r.headers)
            bytes += sizeof h + size_t(h.first.size() + h.second.size());
        return bytes;
    }

    void Log(const httplib::Request& req)
    {
        LoggedRequest entry;
        entry.method = QString::fromStdString(req.method);
        const std::string& target = req.target.empty() ? req.path : req.target;
        const auto q = target.find('?');
        entry.path = QString::fromStdString(req.path);
        if (q != std::string::npos)
            entry.query = QString::fromStdString(target.substr(q + 1));
        for (const auto& h : req.headers) {
            if (h.first == kRequestLineHeader)
                entry.requestLine = QByteArray::fromStdString(h.second);
            else
                entry.headers.emplace_back(QByteArray::fromStdString(h.first), QByteArray::fromStdString(h.second));
        }
        entry.body = QByteArray::fromStdString(req.body);
        std::lock_guard lock(mutex);
        entry.number = ++logged;
        logBytes += LogSize(entry);
        log.push_back(std::move(entry));
        while (logBytes > kLogBytes && log.size() > 1) {
            logBytes -= LogSize(log.front());
            log.pop_front();
        }
    }

    // True when the request carries Basic credentials of a known account.
    bool Authorised(const httplib::Request& req)
    {
        const std::string value = req.get_header_value("Authorization");
        static const std::string prefix = "Basic ";
        if (value.compare(0, prefix.size(), prefix) != 0)
            return false;
        const QByteArray decoded = QByteArray::fromBase64(QByteArray::fromStdString(value.substr(prefix.size())));
        const int colon = decoded.indexOf(':');
        if (colon < 0)
            return false;
        const QString user = QString::fromUtf8(decoded.left(colon));
        const QString pass = QString::fromUtf8(decoded.mid(colon + 1));
        std::lock_guard lock(mutex);
        auto it = accounts.constFind(user);
        return it != accounts.constEnd() && *it == pass;
    }

    static void Challenge(httplib::Response& res)
    {
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"Marrowby\"");
        res.set_content("Authorization required\n", "text/plain");
    }

    LogonScenario Scenario() const
    {
        std::lock_guard lock(mutex);
        return scenario;
    }

    // A file added in memory, else one in the download folder, opened without the lock.
    std::optional<OpenedFile> Lookup(const QString& path)
    {
        QString folder;
        {
            std::lock_guard lock(mutex);
            auto it = files.constFind(path);
            if (it != files.constEnd())
                return OpenedFile{std::make_shared<Body>(it->bytes), it->lastModified};
            folder = downloadFolder;
        }
        if (!path.startsWith('/'))
            return std::nullopt;
        return OpenBelow(folder, path.mid(1));
    }

    // A publication page below the publication folder, whatever prefix and origin the
    // address carries (see PublicationFile).
    bool ServePublication(const QString& path, httplib::Response& res)
    {
        QString folder;
        {
            std::lock_guard lock(mutex);
            folder = publicationFolder;
        }
        const QString relative = PublicationFile(path);
        const std::optional<OpenedFile> file = relative.isEmpty() ? std::nullopt : OpenBelow(folder, relative);
        if (!file)
            return false;
        SendBody(res, file->body, relative.endsWith(QLatin1String(".pdf")) ? "application/pdf" : "text/html");
        return true;
    }

    static bool IsPackage(const QString& path) { return path == QLatin1String("/2433/install/latest/update.exe"); }

    bool ServeFile(const QString& path, httplib::Response& res)
    {
        const std::optional<OpenedFile> file = Lookup(path);
        if (!file) {
            // "<file>.sig": the detached signature of a served file.
            QByteArray key;
            PackageFault fault;
            {
                std::lock_guard lock(mutex);
                key = signingKey;
                fault = packageFault;
            }
            if (!path.endsWith(QLatin1String(".sig")) || key.size() != crypto_sign_SECRETKEYBYTES)
                return false;
            const QString base = path.left(path.size() - 4);
            const std::optional<OpenedFile> signedFile = Lookup(base);
            if (!signedFile)
                return false;
            QByteArray message = signedFile->body->All();
            if (IsPackage(base) && fault == PackageFault::BadSignature)
                message.append('x');
            // Ed25519ph (multi-part), which the program checks as it reads the package.
            QByteArray sig(crypto_sign_BYTES, '\0');
            crypto_sign_state state;
            crypto_sign_init(&state);
            crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(message.constData()), quint64(message.size()));
            crypto_sign_final_create(&state, reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                                     reinterpret_cast<const unsigned char*>(key.constData()));
            res.set_content(sig.toStdString(), "application/octet-stream");
            return true;
        }
        if (file->lastModified.isValid())
            res.set_header("Last-Modified", QLocale::c().toString(file->lastModified.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toStdString());
        PackageFault fault;
        {
            std::lock_guard lock(mutex);
            fault = path.endsWith(QLatin1String(".zip")) ? archiveFault : packageFault;
        }
        if (stampsWithoutLength && path.endsWith(QLatin1String(".kwc")))
            fault = PackageFault::NoContentLength;
        else if (!IsPackage(path) && !path.endsWith(QLatin1String(".zip")))
            fault = PackageFault::None;
        if (fault == PackageFault::None || fault == PackageFault::BadSignature) {
            const char* type = path.endsWith(QLatin1String(".htm")) || path.endsWith(QLatin1String(".html")) ? "text/html"
                               : path.endsWith(QLatin1String(".pdf"))                                         ? "application/pdf"
                                                                                                              : "application/octet-stream";
            SendBody(res, file->body, type);
            return true;
        }
        auto bytes = std::make_shared<std::string>(file->body->All().toStdString());
        if (fault == PackageFault::NoContentLength) {
            res.set_chunked_content_provider("application/octet-stream", [bytes](size_t offset, httplib::DataSink& sink) {
                if (offset < bytes->size())
                    sink.write(bytes->data() + offset, bytes->size() - offset);
                else
                    sink.done();
                return true;
            });
            return true;
        }
        const bool truncated = fault == PackageFault::Truncated;
        res.set_content_provider(bytes->size(), "application/octet-stream",
                                 [this, bytes, truncated](size_t offset, size_t length, httplib::DataSink& sink) {
            if (truncated) {
                const size_t half = bytes->size() / 2;
                if (offset >= half)
                    return false;  // closes the connection short of the announced length
                sink.write(bytes->data() + offset, std::min(length, half - offset));
                return true;
            }
            if (stopping)
                return false;
            const size_t n = std::min<size_t>(length, 8192);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return sink.write(bytes->data() + offset, n) && !stopping;
        });
        return true;
    }

    bool ServeAnswerFault(const httplib::Request& req, httplib::Response& res)
    {
        AnswerFault fault;
        qint64 bytes;
        qint64 holdAt;
        std::function<bool()> release;
        {
            std::lock_guard lock(mutex);
            fault = answerFault;
            bytes = answerFaultBytes;
            holdAt = answerHoldAt;
            release = answerRelease;
            if (fault == AnswerFault::None || !answerFaultPaths.match(QString::fromStdString(req.path)).hasMatch())
                return false;
        }
        // Filler made as it goes: a gigabyte answer holds no gigabyte here.
        const auto fill = [this, bytes, holdAt, release](size_t offset, httplib::DataSink& sink) {
            static const std::string block(64 * 1024, 'x');
            if (stopping)
                return false;
            if (release && offset < size_t(holdAt) && offset + block.size() >= size_t(holdAt)) {
                for (int waited = 0; waited < 60000 && !release() && !stopping; waited += 5)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            const size_t n = std::min<size_t>(block.size(), size_t(bytes) - offset);
            return sink.write(block.data(), n);
        };
        switch (fault) {
        case AnswerFault::Status:
            res.status = int(bytes);
            res.set_content("Not this time\n", "text/plain");
            break;
        case AnswerFault::Drip:
            res.set_content_provider(size_t(bytes), "application/octet-stream", [this](size_t, size_t, httplib::DataSink& sink) {
                for (int waited = 0; waited < 1000; waited += 20) {
                    if (stopping)
                        return false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                return sink.write("x", 1);
            });
            break;
        case AnswerFault::Trickle: {
            // A tenth of the second's bytes every 100 ms.
            const size_t piece = size_t(std::max(1, answerRate.load() / 10));
            res.set_content_provider(size_t(bytes), "application/octet-stream", [this, piece](size_t offset, size_t length, httplib::DataSink& sink) {
                (void)offset;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (stopping)
                    return false;
                const std::string block(std::min(piece, length), 'x');
                return sink.write(block.data(), block.size());
            });
            break;
        }
        case AnswerFault::Oversize:
            res.set_content_provider(size_t(bytes), "application/octet-stream",
                                     [fill](size_t offset, size_t, httplib::DataSink& sink) { return fill(offset, sink); });
            break;
        default:
            res.set_chunked_content_provider("application/octet-stream", [fill, bytes](size_t offset, httplib::DataSink& sink) {
                if (offset >= size_t(bytes)) {
                    sink.done();
                    return true;
                }
                return fill(offset, sink);
            });
            break;
        }
        return true;
    }

    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    std::map<std::string, Handler> routes;  // "METHOD /path"

    struct DemoPageText {
        std::string path;
        std::string title;
        std::string text;
    };
    static std::vector<DemoPageText> DemoPages()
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
    static std::string DemoPage(const std::string& title, const std::string& text)
    {
        return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
               "</title></head><body style=\"font-family:sans-serif;margin:2em\"><h1 style=\"color:#008080\">" + title +
               "</h1><p>" + text + "</p><p><a href=\"/\">Home</a> &middot; <a href=\"/news/marketnews.html\">Market Commentary</a>"
               " &middot; <a href=\"/news/calendar.html\">Economic Calendar</a> &middot; <a href=\"/secure\">Subscriber Area</a>"
               " &middot; <a href=\"/support.html\">Customer Service</a> &middot; <a href=\"/secure/learn.html\">Learn to Invest</a>"
               " &middot; <a href=\"/cgi-bin/SoftCart.exe/products/product.htm\">Products</a></p></body></html>";
    }
    QString proxyUser, proxyPassword;       // both set: proxy requests need them

    void Add(const std::string& method, const std::string& path, Handler handler)
    {
        routes[method + ' ' + path] = handler;
        if (method == "GET")
            server->Get(path, handler);
        else
            server->Post(path, handler);
    }

    bool ProxyAuthorised(const httplib::Request& req)
    {
        std::lock_guard lock(mutex);
        if (proxyUser.isEmpty())
            return true;
        const QByteArray expected = "Basic " + (proxyUser + ':' + proxyPassword).toUtf8().toBase64();
        return QByteArray::fromStdString(req.get_header_value("Proxy-Authorization")) == expected;
    }

    void Routes()
    {
        routes.clear();
        Add("GET", "/UserInfoServlet", [this](const httplib::Request& req, httplib::Response& res) {
            Log(req);
            switch (Scenario()) {
            case LogonScenario::ServerError:
                res.status = 500;
                res.set_content("Internal server error\n", "text/plain");
                return;
            case LogonScenario::Forbidden:
                res.status = 403;
                res.set_content("This version is no longer supported\n", "text/plain");
                return;
            case LogonScenario::NotTheServlet:
                res.set_content("<html><body>Sign in to the hotel's network</body></html>\n", "text/html");
                return;
            case LogonScenario::Normal:
                break;
            }
            if (!Authorised(req))
                return Challenge(res);
            res.set_content("OK\n", "text/plain");
        });
        Add("GET", "/LogOffServlet", [this](const httplib::Request& req, httplib::Response& res) {
            Log(req);
            if (Scenario() == LogonScenario::ServerError) {
                res.status = 500;
                return;
            }
            if (!Authorised(req))
                return Challenge(res);
            res.set_content("Logged off\n", "text/plain");
        });
        auto formPost = [this](const httplib::Request& req, httplib::Response& res) {
            Log(req);
            QMap<QString, QString> fields;
            if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
                // '+' is a blank in a form body; QUrlQuery leaves it alone.
                QByteArray body = QByteArray::fromStdString(req.body);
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
            res.set_header("Location", "/formpost/done");
        };
        Add("POST", "/formpost", formPost);
        // The carriers' paging forms, answered as a gateway does: a redirect to its result page.
        for (const char* path : {"/messagecenter/pagersend.cgi", "/cgi-bin/page.pl", "/cgi/iPageExt.dll",
                                 "/customer_site/jsp/messaging_lo.jsp"})
            Add("POST", path, formPost);
        Add("GET", "/quoteserver/quoteserver.dll", [this](const httplib::Request& req, httplib::Response& res) {
            Log(req);
            bool needAccount;
            {
                std::lock_guard lock(mutex);
                needAccount = !accounts.isEmpty();
            }
            if (needAccount && !Authorised(req))
                return Challenge(res);
            QString command;
            QStringList words;
            SplitQuery(req.target.empty() ? req.path : req.target, command, words);
            if (command == QLatin1String("GetQuote"))
                return AnswerQuotes(words, res);
            AnswerLookup(command, words, res);
        });
        Add("GET", "/formpost/done", [this](const httplib::Request& req, httplib::Response& res) {
            Log(req);
            res.set_content("<html><body>Your message has been sent.</body></html>", "text/html");
        });
        // The publisher's own pages, small stand-ins: the welcome page shown after log-on,
        // the home page, its service pages and the store.
        for (const auto& [path, title, text] : DemoPages())
            Add("GET", path, [this, title = title, text = text](const httplib::Request& req, httplib::Response& res) {
                Log(req);
                res.set_content(DemoPage(title, text), "text/html");
            });
        // An answer made as it is sent (the fault cases' slow, cut or endless ones) is written
        // by its worker as it comes; every other answer goes to the pump whole.
        server->set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
            if (res.content_provider_ && !res.content_provider_.target<SharedBody>())
                if (RequestLineStream* stream = t_answerStream)
                    stream->WriteAtOnce();
        });
        server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            if (req.method == "GET" && ServeAnswerFault(req, res)) {
                Log(req);
                return httplib::Server::HandlerResponse::Handled;
            }
            const httplib::Request* r = &req;
            httplib::Request local;
            // A request line with a whole address comes to us as a proxy.
            if (req.path.rfind("http://", 0) == 0) {
                if (!ProxyAuthorised(req)) {
                    Log(req);
                    res.status = 407;
                    res.set_header("Proxy-Authenticate", "Basic realm=\"proxy\"");
                    res.set_content("Proxy authentication required\n", "text/plain");
                    return httplib::Server::HandlerResponse::Handled;
                }
                local = req;
                const auto slash = req.path.find('/', 7);
                local.path = slash == std::string::npos ? "/" : req.path.substr(slash);
                r = &local;
                auto it = routes.find(r->method + ' ' + r->path);
                if (it != routes.end()) {
                    it->second(*r, res);
                    return httplib::Server::HandlerResponse::Handled;
                }
            } else if (routes.count(req.method + ' ' + req.path)) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            // Requests for paths we do not serve still belong in the log.
            Log(*r);
            static const QRegularExpression dailyPath(QStringLiteral("^/daily/F(\\d{1,9})\\.kwd$"));
            const QRegularExpressionMatch daily = dailyPath.match(QString::fromStdString(r->path));
            if (r->method == "GET" && daily.hasMatch()) {
                PublisherServer::DailySource source;
                bool needAccount = false;
                {
                    std::lock_guard lock(mutex);
                    source = dailySource;
                    needAccount = !accounts.isEmpty();
                }
                if (source) {
                    if (needAccount && !Authorised(*r)) {
                        Challenge(res);
                        return httplib::Server::HandlerResponse::Handled;
                    }
                    if (const std::optional<QByteArray> bytes = source(daily.captured(1).toInt())) {
                        res.set_content(bytes->toStdString(), "application/octet-stream");
                        return httplib::Server::HandlerResponse::Handled;
                    }
                }
            }
            if (r->method == "GET" || r->method == "HEAD") {
                // A file added at the very path first, else its place below /2433/.
                const QString path = QString::fromStdString(r->path);
                static const QRegularExpression intradayPath(QStringLiteral("^/2433/updates/[a-z]+/intraday\\.zip$"));
                PublisherServer::IntradaySource intraday;
                {
                    std::lock_guard lock(mutex);
                    intraday = intradaySource;
                }
                if (intraday && intradayPath.match(DownloadNetworkPath(path)).hasMatch()) {
                    const auto [bytes, time] = intraday();
                    if (time.isValid())
                        res.set_header("Last-Modified", QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toStdString());
                    PackageFault fault;
                    {
                        std::lock_guard lock(mutex);
                        fault = archiveFault;
                    }
                    if (fault != PackageFault::Truncated) {
                        res.set_content(bytes.toStdString(), "application/zip");
                        return httplib::Server::HandlerResponse::Handled;
                    }
                    auto body = std::make_shared<std::string>(bytes.toStdString());
                    res.set_content_provider(body->size(), "application/zip", [body](size_t offset, size_t length, httplib::DataSink& sink) {
                        const size_t half = body->size() / 2;
                        if (offset >= half)
                            return false;  // closes the connection short of the announced length
                        sink.write(body->data() + offset, std::min(length, half - offset));
                        return true;
                    });
                    return httplib::Server::HandlerResponse::Handled;
                }
                if (path.endsWith(QLatin1String(".kwc")))
                    for (int waited = 0; waited < stampDelayMs && !stopping; waited += 20)
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (ServeFile(path, res) || ServeFile(DownloadNetworkPath(path), res) || ServePublication(path, res))
                    return httplib::Server::HandlerResponse::Handled;
            }
            res.status = 404;
            res.set_content("Not found\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        });
    }
};

PublisherServer::PublisherServer()
    : d(std::make_unique<Impl>())
{
    d->AddSampleLookups();
    if (sodium_init() < 0)
        d->signingKey.clear();
    AddFile(QStringLiteral("/install/latest/update.htm"),
            "<html><head><title>Program Update</title></head><body><h1>Marrowby Tallyvane program update</h1>"
            "<p>The program has the latest new features and enhancements.</p></body></html>\n");
}

void PublisherServer::SetAnswerFault(AnswerFault fault, const QString& pathPattern, qint64 bytes)
{
    std::lock_guard lock(d->mutex);
    d->answerFault = fault;
    d->answerFaultPaths = QRegularExpression(pathPattern);
    d->answerFaultBytes = std::max<qint64>(bytes, 1);
}

void PublisherServer::SetAnswerHold(qint64 afterBytes, std::function<bool()> release)
{
    std::lock_guard lock(d->mutex);
    d->answerHoldAt = afterBytes;
    d->answerRelease = std::move(release);
}

void PublisherServer::SetAnswerRate(int bytesPerSecond)
{
    d->answerRate = std::max(1, bytesPerSecond);
}

void PublisherServer::SetDownloadFolder(const QString& folder)
{
    std::lock_guard lock(d->mutex);
    d->downloadFolder = folder;
}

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
    std::lock_guard lock(d->mutex);
    d->packageFault = fault;
}

void PublisherServer::SetArchiveFault(PackageFault fault)
{
    std::lock_guard lock(d->mutex);
    d->archiveFault = fault;
}

void PublisherServer::SetStampDelay(int ms)
{
    d->stampDelayMs = ms;
}

void PublisherServer::SetStampsWithoutLength(bool on)
{
    d->stampsWithoutLength = on;
}

void PublisherServer::SetSigningKey(const QByteArray& secretKey)
{
    std::lock_guard lock(d->mutex);
    d->signingKey = secretKey;
}

SigningKeys GenerateSigningKeys()
{
    SigningKeys keys;
    if (sodium_init() < 0)
        return keys;
    keys.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    keys.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(keys.publicKey.data()),
                        reinterpret_cast<unsigned char*>(keys.secretKey.data()));
    return keys;
}

QString PublicationFile(const QString& path)
{
    static const QRegularExpression page(
        QStringLiteral("/(?:pdf/f([0-9]{1,9})\\.pdf|(CY|QL)/([A-Za-z0-9_-]+\\.(?:pdf|html)))$"));
    const QRegularExpressionMatch m = page.match(path);
    if (!m.hasMatch() || path.contains(QLatin1String("..")))
        return {};
    if (!m.captured(1).isEmpty())
        return QStringLiteral("PDF/F%1.pdf").arg(m.captured(1));
    return QStringLiteral("Web/%1/%2").arg(m.captured(2), m.captured(3));
}

void PublisherServer::SetPublicationFolder(const QString& folder)
{
    std::lock_guard lock(d->mutex);
    d->publicationFolder = folder;
}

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
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        return QByteArray::fromBase64(line);
    }
    return {};
}

PublisherServer::~PublisherServer()
{
    Stop();
}

void PublisherServer::AddAccount(const QString& userId, const QString& password)
{
    std::lock_guard lock(d->mutex);
    d->accounts.insert(userId, password);
}

void PublisherServer::AddFile(const QString& path, const QByteArray& bytes, const QDateTime& lastModified)
{
    std::lock_guard lock(d->mutex);
    d->files.insert(path, Impl::File{bytes, lastModified});
}

void PublisherServer::RemoveFile(const QString& path)
{
    std::lock_guard lock(d->mutex);
    d->files.remove(path);
}

void PublisherServer::RequireProxyAccount(const QString& user, const QString& password)
{
    std::lock_guard lock(d->mutex);
    d->proxyUser = user;
    d->proxyPassword = password;
}

void PublisherServer::SetDailySource(DailySource source)
{
    std::lock_guard lock(d->mutex);
    d->dailySource = std::move(source);
}

void PublisherServer::SetLogonScenario(LogonScenario scenario)
{
    std::lock_guard lock(d->mutex);
    d->scenario = scenario;
}

bool PublisherServer::Start(const ServerOptions& options)
{
    Stop();
    d->https = !options.certFile.isEmpty() && !options.keyFile.isEmpty();
    if (d->https) {
        const QByteArray cert = QFile::encodeName(options.certFile);
        const QByteArray key = QFile::encodeName(options.keyFile);
        d->server = std::make_unique<RequestLineServer<httplib::SSLServer>>(cert.constData(), key.constData());
    } else {
        d->server = std::make_unique<RequestLineServer<httplib::Server>>();
    }
    if (!d->server->is_valid()) {
        d->server.reset();
        return false;
    }
    d->stopping = false;
    d->server->set_read_timeout(5);
    d->Routes();

    const std::string host = options.host.toStdString();
    if (options.port > 0) {
        if (!d->server->bind_to_port(host, options.port)) {
            d->server.reset();
            return false;
        }
        d->port = options.port;
    } else {
        d->port = d->server->bind_to_any_port(host);
        if (d->port <= 0) {
            d->server.reset();
            return false;
        }
    }
    httplib::Server* server = d->server.get();
    if (!ListeningSocket::SetBacklog(*server, kListenBacklog)) {
        d->server.reset();
        return false;
    }
    d->thread = std::thread([server] { server->listen_after_bind(); });
    for (int i = 0; i < 200 && !server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return server->is_running();
}

void PublisherServer::Stop()
{
    d->stopping = true;
    if (d->server)
        d->server->stop();
    if (d->thread.joinable())
        d->thread.join();
    d->server.reset();
}

int PublisherServer::Port() const
{
    return d->port;
}

QString PublisherServer::BaseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(d->https ? QStringLiteral("https") : QStringLiteral("http")).arg(d->port);
}

std::vector<LoggedRequest> PublisherServer::Requests() const
{
    std::lock_guard lock(d->mutex);
    return {d->log.begin(), d->log.end()};
}

std::vector<LoggedRequest> PublisherServer::RequestsAfter(quint64 number) const
{
    std::lock_guard lock(d->mutex);
    auto from = std::find_if(d->log.begin(), d->log.end(), [number](const LoggedRequest& r) { return r.number > number; });
    return {from, d->log.end()};
}

std::vector<LoggedRequest> PublisherServer::RequestsTo(const QString& path) const
{
    std::vector<LoggedRequest> out;
    std::lock_guard lock(d->mutex);
    for (const auto& r : d->log)
        if (r.path == path)
            out.push_back(r);
    return out;
}

void PublisherServer::ClearLog()
{
    std::lock_guard lock(d->mutex);
    d->log.clear();
    d->logBytes = 0;
}

QMap<QString, QString> PublisherServer::LastForm() const
{
    std::lock_guard lock(d->mutex);
    return d->lastForm;
}

QByteArray QuoteSectionText(const QString& symbol, const QuoteFields& fields)
{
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
    const double move = double(int((h ^ uint(slot * 2654435761u)) % 401) - 200) / 10000.0;  // +-2 %
    const double last = std::round(base * (1.0 + move) * 100.0) / 100.0;
    const double change = std::round((last - base) * 100.0) / 100.0;
    auto num = [](double v) { return QByteArray::number(v, 'f', 2); };
    const QTime t = now.time();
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
    std::lock_guard lock(d->mutex);
    d->quotes.insert(symbol.toUpper(), fields);
}

void PublisherServer::SetQuoteSource(QuoteSource source)
{
    std::lock_guard lock(d->mutex);
    d->quoteSource = std::move(source);
}

void PublisherServer::SetGenerateQuotes(bool on)
{
    std::lock_guard lock(d->mutex);
    d->generateQuotes = on;
}

void PublisherServer::SetQuoteBody(const QByteArray& body)
{
    std::lock_guard lock(d->mutex);
    d->quoteBody = body;
}

void PublisherServer::SetQuoteFault(QuoteFault fault)
{
    std::lock_guard lock(d->mutex);
    d->quoteFault = fault;
}

void PublisherServer::SetIntradayArchive(const QByteArray& zipBytes, const QDateTime& lastModified)
{
    SetIntradaySource([zipBytes, lastModified] { return std::make_pair(zipBytes, lastModified); });
}

void PublisherServer::SetIntradaySource(IntradaySource source)
{
    std::lock_guard lock(d->mutex);
    d->intradaySource = std::move(source);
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
        const QStringList parts = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (parts.size() >= 2)
            out.emplace_back(parts[0], parts[1]);
    }
    return out;
}

} // namespace pryxserver
