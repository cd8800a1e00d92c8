// The local publisher server beside clients that hold its connections. The server program is
// started on 127.0.0.1 (a fresh one for each phase) with a download folder, then
//   1. N slow readers (500 unless --readers says) with the receive window the system gives ask
//      for a 2.7 MB archive and read one byte of it every 4 s, for 20 s, over http;
//   2. the same over https;
//   3. a download of 2 MB read at 100 KB/s while 1,100 clients that take nothing ask for a
//      256 KB file (those cut off come again every 3 s);
//   4. 400 clients send a GET with a 250 KB body and read nothing;
//   5. 750 clients connect and send nothing, for 15 s.
// Meanwhile (1, 2, 5) a normal client asks for "/" again and again. It prints the normal
// client's longest wait, the most the kernel held in the server's send queues (from
// /proc/net/tcp), the server's peak resident memory, whether and when the download ended whole,
// and what the server grew by for the held requests. Give another server program as the
// argument to compare builds (it is run with the options both know).
// Last run (shared machine), before / after answers kept within their send buffers and budget:
//   send queues, 500 slow readers http 75,262 / 17,560 kB, https 73,943 / 17,570 kB;
//   beside 1,100 non-readers 92,954 / 22,368 kB (download whole in 21.6 s both);
//   normal client's longest wait http 16 / 17 ms, https 12 / 62 ms;
//   peak resident memory http 35.5 / 31.4 MB, https 54.1 / 41.9 MB.
// Three runs each, before / after / with slow readers held through their pauses (the readers
// then stay the whole 20 s rather than being cut off at 5 s): normal client's longest wait
// http 6, 8, 6 / 8, 4, 6 / 9, 7, 13 ms, https 12, 20, 10 / 16, 12, 10 / 51, 9, 9 ms (a single
// request of about 75 at a load of 5 to 10; the outliers come and go with the machine's load);
// send queues and resident memory as above.
#include "bench/ServerProgram.h"
#include "bench/ServerTls.h"
#include "tests/tools/ClientSockets.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using clientsockets::Connect;

// A connection to the server, plain or TLS (trusting the server's own certificate).
class Client {
public:
    Client(int port, SSL_CTX* tls, int receiveBuffer = 0)
        : m_fd(Connect(port, receiveBuffer))
    {
        if (m_fd < 0 || !tls)
            return;
        m_ssl = SSL_new(tls);
        SSL_set_fd(m_ssl, m_fd);
        if (SSL_connect(m_ssl) != 1) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Client()
    {
        if (m_ssl)
            SSL_free(m_ssl);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Ok() const { return m_fd >= 0; }
    bool Send(const QByteArray& bytes)
    {
        if (m_ssl)
            return SSL_write(m_ssl, bytes.constData(), int(bytes.size())) == bytes.size();
        return ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    // Up to `size` bytes without waiting: > 0 read, 0 nothing now, -1 the end.
    int Take(char* to, int size)
    {
        if (m_ssl) {
            ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
            const int n = SSL_read(m_ssl, to, size);
            if (n > 0)
                return n;
            const int e = SSL_get_error(m_ssl, n);
            return e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE ? 0 : -1;
        }
        const ssize_t n = ::recv(m_fd, to, size_t(size), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        return n > 0 ? int(n) : -1;
    }
    // Waits up to `ms` for something to read.
    void Wait(int ms)
    {
        if (m_ssl && SSL_pending(m_ssl) > 0)
            return;
        pollfd p{m_fd, POLLIN, 0};
        ::poll(&p, 1, ms);
    }

private:
    int m_fd;
    SSL* m_ssl = nullptr;
};

// GET / and its whole answer; the milliseconds it took (handshake included), or -1 when no
// answer came within `limitMs`.
qint64 NormalRequest(int port, SSL_CTX* tls, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    Client c(port, tls);
    if (!c.Ok() || !c.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"))
        return -1;
    QByteArray answer;
    while (clock.elapsed() < limitMs) {
        char chunk[4096];
        const int n = c.Take(chunk, sizeof chunk);
        if (n < 0)
            break;
        if (n == 0)
            c.Wait(100);
        answer.append(chunk, n);
    }
    return answer.startsWith("HTTP/1.1 200") && answer.contains("</html>") ? clock.elapsed() : -1;
}

struct Figures {
    qint64 longestMs = 0;
    int answered = 0;
    int unanswered = 0;
    qint64 queuedMax = 0;
};

// Does `step` every 250 ms for `ms` (or until it says to stop), the server's send queues
// sampled meanwhile.
void Sample(const ServerProgram& server, int ms, Figures& f, const std::function<bool()>& step)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (!step())
            break;
        f.queuedMax = std::max(f.queuedMax, ServerSendQueues(server.Port()));
        QThread::msleep(250);
    }
}

// Normal requests one after another for `ms`.
Figures NormalClient(const ServerProgram& server, SSL_CTX* tls, int ms)
{
    Figures f;
    Sample(server, ms, f, [&] {
        const qint64 took = NormalRequest(server.Port(), tls, 60000);
        if (took < 0) {
            ++f.unanswered;
            f.longestMs = std::max<qint64>(f.longestMs, 60000);
        } else {
            ++f.answered;
            f.longestMs = std::max(f.longestMs, took);
        }
        return true;
    });
    return f;
}

void PrintNormal(const Figures& f)
{
    std::printf("  normal client: longest wait %lld ms, %d answered, %d not within 60 s\n", qint64(f.longestMs), f.answered, f.unanswered);
    std::printf("  server's kernel send queues at most:        %8lld kB\n", f.queuedMax / 1024);
}

// Phases 1 and 2.
void SlowReaders(const QString& program, const QStringList& args, SSL_CTX* tls, int readers)
{
    ServerProgram server;
    if (!server.Start(program, args))
        return;
    std::vector<std::unique_ptr<Client>> slow;
    const QByteArray get = "GET /monthly.zip HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (int i = 0; i < readers; ++i) {
        auto c = std::make_unique<Client>(server.Port(), tls);
        if (c->Ok() && c->Send(get))
            slow.push_back(std::move(c));
    }
    std::atomic<bool> stop{false};
    std::thread read([&] {
        while (!stop) {
            for (auto& c : slow) {
                char one;
                c->Take(&one, 1);
            }
            for (int waited = 0; waited < 4000 && !stop; waited += 50)
                QThread::msleep(50);
        }
    });
    QThread::msleep(1000);
    const Figures f = NormalClient(server, tls, 20000);
    stop = true;
    read.join();
    std::printf("%d slow readers over %s (%zu connected; 1 byte / 4 s, default window), 20 s:\n", readers, tls ? "https" : "http", slow.size());
    PrintNormal(f);
    std::printf("  server's peak resident memory:              %8ld kB\n", server.StatusKb("VmHWM:"));
}

// Phase 3.
void DownloadBesideIdlers(const QString& program, const QStringList& args)
{
    ServerProgram server;
    if (!server.Start(program, args))
        return;
    constexpr int kIdlers = 1100;
    const QByteArray held = "GET /held.zip HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::vector<int> idlers(kIdlers, -1);
    const auto reopen = [&] {
        for (int& fd : idlers) {
            pollfd p{fd, POLLIN, 0};
            char c;
            // Cut off (reset, or closed and read to its end): comes again.
            if (fd >= 0 && !(::poll(&p, 1, 0) > 0 && ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0))
                continue;
            if (fd >= 0)
                ::close(fd);
            fd = Connect(server.Port());
            if (fd >= 0)
                ::send(fd, held.constData(), size_t(held.size()), MSG_NOSIGNAL);
        }
    };
    // The download reads 10 KB every 100 ms on a thread of its own.
    std::atomic<qint64> taken{0};
    std::atomic<bool> ended{false};
    QElapsedTimer clock;
    clock.start();
    qint64 tookMs = -1;
    std::thread download([&] {
        Client c(server.Port(), nullptr);
        c.Send("GET /download.zip HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        while (!ended && clock.elapsed() < 60000) {
            char chunk[10 * 1024];
            const int n = c.Take(chunk, sizeof chunk);
            if (n < 0)
                break;
            taken += n;
            QThread::msleep(100);
        }
        tookMs = clock.elapsed();
        ended = true;
    });
    QElapsedTimer again;
    again.start();
    reopen();
    Figures f;
    Sample(server, 60000, f, [&] {
        if (again.elapsed() >= 3000) {
            reopen();
            again.restart();
        }
        return !ended;
    });
    ended = true;
    download.join();
    const bool failed = taken < 2 * 1024 * 1024;
    std::printf("a download of 2 MB at 100 KB/s beside %d clients that take nothing of 256 KB:\n", kIdlers);
    std::printf("  download: %s, %lld kB taken in %lld ms\n", failed ? "CUT OFF" : "whole", taken.load() / 1024, tookMs);
    std::printf("  server's kernel send queues at most:        %8lld kB\n", f.queuedMax / 1024);
    std::printf("  server's peak resident memory:              %8ld kB\n", server.StatusKb("VmHWM:"));
    for (int fd : idlers)
        if (fd >= 0)
            ::close(fd);
}

// Phase 4.
void HeldBodies(const QString& program, const QStringList& args)
{
    ServerProgram server;
    if (!server.Start(program, args))
        return;
    QThread::msleep(500);
    const long before = server.StatusKb("VmRSS:");
    const QByteArray request = "GET /monthly.zip HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 256000\r\n\r\n" + QByteArray(256000, 'r');
    std::vector<int> clients;
    long most = before;
    for (int i = 0; i < 400; ++i) {
        const int fd = Connect(server.Port(), 2048);
        if (fd < 0)
            continue;
        ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
        clients.push_back(fd);
        if (i % 50 == 49)
            most = std::max(most, server.StatusKb("VmRSS:"));
    }
    QThread::msleep(1000);
    most = std::max(most, server.StatusKb("VmRSS:"));
    std::printf("400 clients sending a GET with a 250 KB body and reading nothing:\n");
    std::printf("  server's resident memory: %ld kB before, %ld kB at most (%+ld kB)\n", before, most, most - before);
    for (int fd : clients)
        ::close(fd);
}

// Phase 5.
void IdleConnections(const QString& program, const QStringList& args)
{
    ServerProgram server;
    if (!server.Start(program, args))
        return;
    std::vector<int> idlers;
    for (int i = 0; i < 750; ++i)
        if (const int fd = Connect(server.Port()); fd >= 0)
            idlers.push_back(fd);
    const Figures f = NormalClient(server, nullptr, 15000);
    std::printf("750 idle connections (%zu made), 15 s:\n", idlers.size());
    PrintNormal(f);
    for (int fd : idlers)
        ::close(fd);
}

void WriteRandom(const QString& path, qint64 size, quint32 seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    file.write(bytes);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString program = QStringLiteral(PRYX_SERVER_PROGRAM);
    int readers = 500;
    const QStringList arguments = app.arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--readers") && i + 1 < arguments.size())
            readers = arguments[++i].toInt();
        else
            program = arguments[i];
    }
    AllowManyFiles();
    QTemporaryDir folder;
    WriteRandom(folder.filePath(QStringLiteral("monthly.zip")), 2700 * 1024, 7);
    WriteRandom(folder.filePath(QStringLiteral("download.zip")), 2 * 1024 * 1024, 8);
    WriteRandom(folder.filePath(QStringLiteral("held.zip")), 256 * 1024, 9);
    const ServerTls tls(folder);
    if (!tls.Client())
        return 1;

    const QStringList plain{QStringLiteral("--download-folder"), folder.path()};
    std::printf("server: %s\n", qPrintable(program));
    SlowReaders(program, plain, nullptr, readers);
    SlowReaders(program, plain + tls.Args(), tls.Client(), readers);
    DownloadBesideIdlers(program, plain);
    HeldBodies(program, plain);
    IdleConnections(program, plain);
    return 0;
}
