// The local publisher server's connection loop on its own, given a listening socket, a TLS
// context and a handler of the test's: what it does for the clients it holds between the
// newcomers it takes in.
#include "tools/server/ConnectionLoop.h"
#include "tools/server/SelfSignedCertificate.h"
#include "tools/server/TlsContext.h"
#include "tests/tools/ClientSockets.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>

namespace connection_loop_test {

namespace {

// How long a wait may take before the test calls it a hang (not a speed).
constexpr int kHangMs = 60000;

// Connections the kernel holds in the queue of the listening socket `listening` (for a listening
// socket it gives their number in tcpi_unacked).
int Queued(int listening)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    return ::getsockopt(listening, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 ? int(info.tcpi_unacked) : -1;
}

// Bytes the client sent on `fd` that the other side has not acknowledged yet.
int Unacknowledged(int fd)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 ? int(info.tcpi_unacked) : -1;
}

// The client hellos the loop's thread reads: it is held in each of the first `held` until the
// test lets it go, and at the second the listening socket's queue is counted.
struct Hellos {
    std::mutex mutex;
    std::condition_variable changed;
    int read = 0;
    int held = 1;
    int letGo = 0;   // how many of the held ones were let go
    int listening = -1;
    int queuedAtSecond = -1;

    // Lets the hello held now go on.
    void LetGo()
    {
        std::lock_guard lock(mutex);
        ++letGo;
        changed.notify_all();
    }
    void LetAllGo()
    {
        std::lock_guard lock(mutex);
        letGo = held;
        changed.notify_all();
    }
    bool WaitForRead(int count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(kHangMs), [&] { return read >= count; });
    }
};

int OnHello(SSL*, int*, void* arg)
{
    auto& hellos = *static_cast<Hellos*>(arg);
    std::unique_lock lock(hellos.mutex);
    const int read = ++hellos.read;
    hellos.changed.notify_all();
    if (read == 2)
        hellos.queuedAtSecond = Queued(hellos.listening);
    if (read <= hellos.held)
        hellos.changed.wait_for(lock, std::chrono::milliseconds(kHangMs), [&] { return hellos.letGo >= read; });
    return SSL_CLIENT_HELLO_SUCCESS;
}

// A TLS client on `fd` that has sent its hello and goes on as the server answers.
class TlsClient {
public:
    TlsClient(SSL_CTX* ctx, int fd) : m_fd(fd), m_ssl(SSL_new(ctx))
    {
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        SSL_set_fd(m_ssl, m_fd);
        SSL_connect(m_ssl);
    }
    ~TlsClient()
    {
        SSL_free(m_ssl);
        ::close(m_fd);
    }
    TlsClient(const TlsClient&) = delete;
    TlsClient& operator=(const TlsClient&) = delete;

    // Ends the handshake; whether it ended.
    bool Handshake() { return Go([&] { return SSL_connect(m_ssl); }) == 1; }
    // Ends the handshake, sends `request` and reads its answer to the end; what came.
    QByteArray Ask(const QByteArray& request)
    {
        QByteArray answer;
        if (!Handshake() || Go([&] { return SSL_write(m_ssl, request.constData(), int(request.size())); }) != request.size())
            return answer;
        char chunk[4096];
        for (int n; (n = Go([&] { return SSL_read(m_ssl, chunk, sizeof chunk); })) > 0;)
            answer.append(chunk, n);
        return answer;
    }

private:
    // Runs `step` (a call of the connection's) until it is done, waiting for the socket as it
    // asks; its result.
    template <typename Step>
    int Go(const Step& step)
    {
        for (;;) {
            const int n = step();
            if (n > 0)
                return n;
            const int e = SSL_get_error(m_ssl, n);
            pollfd p{m_fd, short(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
            if ((e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) || ::poll(&p, 1, kHangMs) <= 0)
                return n;
        }
    }

    int m_fd;
    SSL* m_ssl;
};

// While it lives, this thread is told that the server put a connection out by its write
// failing, not by the signal that would end the test program.
class PipeSignalBlocked {
public:
    PipeSignalBlocked()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_before);
    }
    ~PipeSignalBlocked()
    {
        // A write to a connection the server put out left the signal pending: it is taken here,
        // or it would end the test program (and the tests after) once let through.
        if (!sigismember(&m_before, SIGPIPE)) {
            const timespec none{0, 0};
            while (::sigtimedwait(&m_pipe, nullptr, &none) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
    }
    PipeSignalBlocked(const PipeSignalBlocked&) = delete;
    PipeSignalBlocked& operator=(const PipeSignalBlocked&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_before;
};

// What comes on the plain connection `fd` until its end.
QByteArray ReadAll(int fd)
{
    QByteArray bytes;
    char chunk[4096];
    pollfd p{fd, POLLIN, 0};
    for (ssize_t n; ::poll(&p, 1, kHangMs) > 0 && (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
        bytes.append(chunk, int(n));
    return bytes;
}

// Whether the process holds the server's side of the client connection `fd` to `port`.
bool TakenIn(int port, int fd)
{
    sockaddr_in client{};
    socklen_t length = sizeof client;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&client), &length) != 0)
        return false;
    for (const QString& name : QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        sockaddr_in local{}, peer{};
        socklen_t size = sizeof local;
        const int other = name.toInt();
        if (::getsockname(other, reinterpret_cast<sockaddr*>(&local), &size) == 0 && local.sin_family == AF_INET &&
            ntohs(local.sin_port) == port && (size = sizeof peer, ::getpeername(other, reinterpret_cast<sockaddr*>(&peer), &size)) == 0 &&
            peer.sin_port == client.sin_port)
            return true;
    }
    return false;
}

// The server's TLS context with a self-signed certificate of its own, and a context for clients
// (which check nothing).
struct Tls {
    QTemporaryDir dir;
    const QString cert = dir.filePath("cert.pem");
    const QString key = dir.filePath("key.pem");
    const bool made = pryxserver::WriteSelfSignedCertificate(cert, key);
    const std::unique_ptr<pryxserver::TlsContext> server =
        made ? pryxserver::TlsContext::Load(cert.toStdString(), key.toStdString()) : nullptr;
    const std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> clients{SSL_CTX_new(TLS_client_method()), SSL_CTX_free};
};

// What the test's loops answer to every request.
pryxserver::HttpAnswer Served(const pryxserver::HttpRequest&)
{
    pryxserver::HttpAnswer answer;
    answer.status = 200;
    answer.SetContent("served\n", "text/plain");
    return answer;
}

// A loop over https on a port of its own whose client hellos `hellos` holds; they are let go
// before it stops.
class LoopHeldInHellos {
public:
    LoopHeldInHellos(const Tls& tls, Hellos& hellos, const pryxserver::ServerLimits& limits) : m_hellos(hellos)
    {
        SSL_CTX_set_client_hello_cb(tls.server->Get(), OnHello, &hellos);
        listening = pryxserver::ConnectionLoop::Listen("127.0.0.1", 0, limits, &port);
        if (listening >= 0)
            m_loop.emplace(listening, tls.server->Get(), limits, Served);
    }
    ~LoopHeldInHellos()
    {
        m_hellos.LetAllGo();
        m_loop.reset();
    }
    LoopHeldInHellos(const LoopHeldInHellos&) = delete;
    LoopHeldInHellos& operator=(const LoopHeldInHellos&) = delete;

    int listening = -1;
    int port = 0;

private:
    Hellos& m_hellos;
    std::optional<pryxserver::ConnectionLoop> m_loop;
};

} // namespace

TEST(ConnectionLoop, AClientAlreadyInIsServedBetweenTurnsThatTakeInAFewOfAFloodOfNewcomersEach)
{
    // A flood that comes faster than the loop takes it in keeps the listening socket ready at
    // every turn: taken in whole before the clients already in are heard, it would hold each of
    // them up for every connection of it.
    const Tls tls;
    ASSERT_TRUE(tls.server);
    Hellos hellos;
    SSL_CTX_set_client_hello_cb(tls.server->Get(), OnHello, &hellos);
    SSL_CTX* const clients = tls.clients.get();
    pryxserver::ServerLimits limits;
    // Every connection comes to the loop as soon as it is made, bytes or not; the request's own
    // time is not what is shown.
    limits.deferAcceptSeconds = 0;
    limits.requestMs = 2 * kHangMs;
    int port = 0;
    const int listening = pryxserver::ConnectionLoop::Listen("127.0.0.1", 0, limits, &port);
    ASSERT_GE(listening, 0);
    hellos.listening = listening;
    std::optional<pryxserver::ConnectionLoop> loop;
    loop.emplace(listening, tls.server->Get(), limits, Served);
    // Whatever fails, the loop is let go before it is stopped.
    const std::unique_ptr<Hellos, void (*)(Hellos*)> letGo(&hellos, [](Hellos* h) { h->LetAllGo(); });

    // A client the loop takes in before the flood, and one whose hello holds the loop.
    const int honestFd = clientsockets::Connect(port);
    ASSERT_GE(honestFd, 0);
    ASSERT_TRUE(clientsockets::WaitUntil([&] { return TakenIn(port, honestFd); }, kHangMs));
    const int holderFd = clientsockets::Connect(port);
    ASSERT_GE(holderFd, 0);
    TlsClient holder(clients, holderFd);
    ASSERT_TRUE(hellos.WaitForRead(1));

    // Meanwhile a flood of connections that leave without a word waits in the kernel's queue,
    // and then the first client sends its hello.
    constexpr int kFlood = 100;
    for (int i = 0; i < kFlood; ++i) {
        const int fd = clientsockets::Connect(port);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ASSERT_TRUE(clientsockets::WaitUntil([&] { return Queued(listening) == kFlood; }, kHangMs));
    TlsClient honest(clients, honestFd);
    ASSERT_TRUE(clientsockets::WaitUntil([&] { return Unacknowledged(honestFd) == 0; }, kHangMs));
    hellos.LetGo();

    // Its hello is read after a few of the flood are taken in, most of it still queued, and its
    // request is answered.
    ASSERT_TRUE(hellos.WaitForRead(2));
    EXPECT_GE(hellos.queuedAtSecond, kFlood / 2) << "the flood was taken in before the hello of a client already in was read";
    EXPECT_TRUE(honest.Ask("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").startsWith("HTTP/1.1 200"));
    EXPECT_TRUE(clientsockets::WaitUntil([&] { return Queued(listening) == 0; }, kHangMs)) << "the flood was not taken in";
}

TEST(ConnectionLoop, AClientThatPausesInItsRequestKeepsItsPlaceBesideACrowdOfConnectionsThatSendNothing)
{
    // A person typing a request at a terminal, or an https client pausing after its handshake,
    // goes quiet for seconds; connections that send nothing, more than may be incoming, are put
    // out and come again meanwhile (the kernel holds each a few seconds first). They make room
    // for one another; the client that has begun its request keeps its place. A person at
    // `openssl s_client` or telnet may send even the first bytes a second or two after the
    // connect: each of the crowd is put out for the next a moment after it is taken in, so that
    // the client is answered only if it comes in with what it sent, not silent before it spoke.
    const struct {
        const char* what;
        bool https;
        bool late;   // its first bytes 2 s after its connect, amid the crowd
    } cases[] = {
        {"half of a plain request", false, false},
        {"a handshake", true, false},
        {"half of a plain request 2 s after the connect", false, true},
        {"a TLS hello 2 s after the connect", true, true},
    };
    const PipeSignalBlocked blocked;
    const Tls tls;
    ASSERT_TRUE(tls.server);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pryxserver::ServerLimits limits;   // the kernel's hold as the server has it
        limits.maxIncoming = 8;
        limits.crowdedRequestMs = 300;
        limits.requestMs = 2 * kHangMs;   // the request's own time is not what is shown
        int port = 0;
        const int listening = pryxserver::ConnectionLoop::Listen("127.0.0.1", 0, limits, &port);
        ASSERT_GE(listening, 0);
        pryxserver::ConnectionLoop loop(listening, c.https ? tls.server->Get() : nullptr, limits, Served);
        const QByteArray line = "GET / HTTP/1.1\r\n", rest = "Host: 127.0.0.1\r\n\r\n";
        int fd = -1;
        std::optional<TlsClient> tlsClient;
        const auto begin = [&] {
            if (c.https)
                tlsClient.emplace(tls.clients.get(), fd);
            else
                EXPECT_EQ(::send(fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL), line.size());
        };
        if (!c.late) {
            fd = clientsockets::Connect(port);
            ASSERT_GE(fd, 0);
            begin();
            ASSERT_TRUE(!c.https || tlsClient->Handshake());
            ASSERT_TRUE(clientsockets::WaitUntil([&] { return TakenIn(port, fd); }, kHangMs));
        }
        // The crowd, four times the places, each put out twice over.
        constexpr int kCrowd = 32;
        std::atomic<bool> stop{false};
        std::atomic<qint64> opened{0};
        std::thread crowd([&] { clientsockets::KeepSilent(port, kCrowd, stop, opened); });
        const bool putOut = clientsockets::WaitUntil([&] { return opened >= 3 * kCrowd; }, kHangMs);
        if (putOut && c.late && (fd = clientsockets::Connect(port)) >= 0) {
            std::this_thread::sleep_for(std::chrono::seconds(2));   // the person's pace, not a wait for the server
            begin();
        }
        stop = true;
        crowd.join();
        ASSERT_TRUE(putOut);
        ASSERT_GE(fd, 0);
        QByteArray answer;
        if (c.https) {
            answer = tlsClient->Ask(line + rest);
        } else {
            ::send(fd, rest.constData(), size_t(rest.size()), MSG_NOSIGNAL);
            answer = ReadAll(fd);
            ::close(fd);
        }
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << "put out: " << answer.toStdString();
    }
}

TEST(ConnectionLoop, AClientTakenInSilentAfterTheKernelsHoldHasItsTimeToSpeakBesideACrowdOfConnectionsThatSendNothing)
{
    // A person at `openssl s_client` sends the hello a few seconds after the connect: the kernel
    // holds the connection a few seconds, and the loop takes it in silent, as it takes in each of a
    // crowd of connections that send nothing. Once the loop is full, those silent for the time to
    // speak since they were taken in are dropped at the end of its turn: the client, taken in
    // silent in that turn, has its whole time from then, however long the kernel held it. It
    // speaks only once the turn has ended, as an older silent connection's drop shows.
    const PipeSignalBlocked blocked;
    const Tls tls;
    ASSERT_TRUE(tls.server);
    Hellos hellos;
    hellos.held = 2;
    SSL_CTX* const clients = tls.clients.get();
    pryxserver::ServerLimits limits;   // the kernel's hold as the server has it
    limits.maxIncoming = 8;
    limits.crowdedRequestMs = limits.deferAcceptSeconds * 1000 / 2;   // shorter than the hold
    limits.requestMs = 2 * kHangMs;   // the request's own time is not what is shown
    const LoopHeldInHellos held(tls, hellos, limits);
    ASSERT_GE(held.listening, 0);
    const int port = held.port, listening = held.listening;
    std::vector<int> fds;
    const std::unique_ptr<std::vector<int>, void (*)(std::vector<int>*)> closeAll(&fds, [](std::vector<int>* all) {
        for (const int fd : *all)
            ::close(fd);
    });

    // One taken in silent well before: it has had its time to speak by the turn that fills the loop.
    const int oldFd = clientsockets::Connect(port);
    ASSERT_GE(oldFd, 0);
    fds.push_back(oldFd);
    ASSERT_TRUE(clientsockets::WaitUntil([&] { return TakenIn(port, oldFd); }, kHangMs));
    QElapsedTimer in;
    in.start();
    // Its time is a lower bound: a busy machine only makes this wait longer.
    ASSERT_TRUE(clientsockets::WaitUntil([&] { return in.elapsed() > limits.crowdedRequestMs; }, kHangMs));

    // The loop is held in a first client's hello; meanwhile the crowd, then the slow client and a
    // client whose hello holds the loop once it has taken them in connect, filling the loop, and
    // the silent ones wait out the kernel's hold.
    const int firstFd = clientsockets::Connect(port);
    ASSERT_GE(firstFd, 0);
    TlsClient first(clients, firstFd);
    ASSERT_TRUE(hellos.WaitForRead(1));
    const int crowd = limits.maxIncoming - 4;   // besides the old one, the first, the slow one and the holder
    for (int i = 0; i < crowd; ++i) {
        fds.push_back(clientsockets::Connect(port));
        ASSERT_GE(fds.back(), 0);
    }
    ASSERT_TRUE(clientsockets::WaitUntil([&] { return Queued(listening) == crowd; }, kHangMs));
    const int slowFd = clientsockets::Connect(port);
    ASSERT_GE(slowFd, 0);
    ASSERT_TRUE(clientsockets::WaitUntil([&] { return Queued(listening) == crowd + 1; }, kHangMs));
    const int holderFd = clientsockets::Connect(port);
    ASSERT_GE(holderFd, 0);
    TlsClient holder(clients, holderFd);
    ASSERT_TRUE(clientsockets::WaitUntil([&] { return Queued(listening) == crowd + 2; }, kHangMs));
    hellos.LetGo();
    ASSERT_TRUE(hellos.WaitForRead(2));
    ASSERT_TRUE(TakenIn(port, slowFd));

    // The turn ends: the old one goes, and the slow client, silent yet, stays.
    hellos.LetGo();
    ASSERT_TRUE(clientsockets::WaitUntil([&] { return !TakenIn(port, oldFd); }, kHangMs)) << "the old one stayed";
    EXPECT_TRUE(TakenIn(port, slowFd)) << "put out before its time to speak";
    TlsClient slow(clients, slowFd);
    const QByteArray answer = slow.Ask("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << "put out: " << answer.toStdString();
}


TEST(ConnectionLoop, AClientWhoseFirstBytesComeAsTheCrowdedAreDroppedIsKept)
{
    // The loop drops those that have sent nothing once it is full, at the end of a turn: bytes
    // that came for one while the turn ran (their event not handled yet) show it has spoken, and
    // it is kept. The loop is held in another client's hello, the one that fills it, while the
    // client speaks; every silent one is due at once.
    const PipeSignalBlocked blocked;
    const Tls tls;
    ASSERT_TRUE(tls.server);
    Hellos hellos;
    SSL_CTX* const clients = tls.clients.get();
    pryxserver::ServerLimits limits;
    limits.maxIncoming = 4;
    limits.crowdedRequestMs = 0;
    limits.requestMs = 2 * kHangMs;   // the request's own time is not what is shown
    const LoopHeldInHellos held(tls, hellos, limits);
    ASSERT_GE(held.listening, 0);
    const int port = held.port;

    // The client and two that send nothing are in (silent, once the kernel's hold is over), one
    // place left.
    std::vector<int> fds;
    const std::unique_ptr<std::vector<int>, void (*)(std::vector<int>*)> closeAll(&fds, [](std::vector<int>* list) {
        for (const int fd : *list)
            ::close(fd);
    });
    for (int i = 0; i < limits.maxIncoming - 1; ++i) {
        fds.push_back(clientsockets::Connect(port));
        ASSERT_GE(fds.back(), 0);
        ASSERT_TRUE(clientsockets::WaitUntil([&] { return TakenIn(port, fds.back()); }, kHangMs));
    }
    const int slowFd = fds.front();
    fds.erase(fds.begin());

    // The one that fills it comes in with its hello and holds the loop in it; meanwhile the client
    // speaks.
    const int holderFd = clientsockets::Connect(port);
    ASSERT_GE(holderFd, 0);
    TlsClient holder(clients, holderFd);
    ASSERT_TRUE(hellos.WaitForRead(1));
    TlsClient slow(clients, slowFd);
    ASSERT_TRUE(clientsockets::WaitUntil([&] { return Unacknowledged(slowFd) == 0; }, kHangMs));
    hellos.LetGo();

    const QByteArray answer = slow.Ask("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << "put out: " << answer.toStdString();
    EXPECT_TRUE(clientsockets::WaitUntil([&] { return !TakenIn(port, fds.front()) && !TakenIn(port, fds.back()); }, kHangMs))
        << "those that sent nothing were kept";
}

} // namespace connection_loop_test
