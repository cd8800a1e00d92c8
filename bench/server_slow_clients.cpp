// The local publisher server beside clients that hold its connections: the server program is
// started on 127.0.0.1 with a download folder holding a 2.7 MB archive, then
//   1. 64 clients with a 2 KB receive buffer ask for the archive and read one byte of it
//      every 4 s, for 30 s;
//   2. 750 clients connect and send nothing, for 15 s;
// and meanwhile a normal client asks for "/" again and again. It prints the longest wait of
// the normal client in each phase, how many of its requests were answered, the server's
// resident memory (peak and now), and how many slow readers the server has cut off by the end
// of phase 1 as the kernel shows the server's side of their connections (a slow reader itself
// learns of it only once it has read all the kernel held for it), with what the kernel still
// holds to send on those cut off. Give another server program as the argument to compare
// builds.
#include "bench/ServerProgram.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <map>
#include <cstdio>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int Connect(int port, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(quint16(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// GET / and its whole answer; the milliseconds it took, or -1 when no answer came within
// `limitMs`.
qint64 NormalRequest(int port, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    const int fd = Connect(port);
    if (fd < 0)
        return -1;
    const QByteArray request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    [[maybe_unused]] const ssize_t sent = ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    QByteArray answer;
    while (clock.elapsed() < limitMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        answer.append(chunk, n);
    }
    ::close(fd);
    return answer.startsWith("HTTP/1.1 200") ? clock.elapsed() : -1;
}

// The server's side of the clients' connections, from /proc/net/tcp: those no longer
// established (reset and gone, or closing), and of those, the ones the kernel still holds
// unsent bytes for.
struct ServerSide {
    int cutOff = 0;
    int stillFed = 0;
    qint64 unsentBytes = 0;
};

ServerSide ServerSideOf(int serverPort, const std::vector<int>& clients)
{
    struct Entry {
        int state = 0;
        qint64 unsent = 0;
    };
    std::map<int, Entry> byClientPort;
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (table.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() < 5 || !f[1].contains(':'))
                continue;
            if (f[1].split(':').value(1).toInt(nullptr, 16) != serverPort)
                continue;
            byClientPort[f[2].split(':').value(1).toInt(nullptr, 16)] = {f[3].toInt(nullptr, 16), f[4].split(':').value(0).toLongLong(nullptr, 16)};
        }
    }
    ServerSide side;
    for (int fd : clients) {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            continue;
        const auto it = byClientPort.find(ntohs(addr.sin_port));
        constexpr int kEstablished = 1;
        if (it != byClientPort.end() && it->second.state == kEstablished)
            continue;
        ++side.cutOff;
        if (it != byClientPort.end() && it->second.unsent > 0) {
            ++side.stillFed;
            side.unsentBytes += it->second.unsent;
        }
    }
    return side;
}

struct Figures {
    qint64 longestMs = 0;
    int answered = 0;
    int unanswered = 0;
    long peakRssKb = 0;
};

// Normal requests one after another for `ms`, the server's memory sampled meanwhile.
Figures NormalClient(const ServerProgram& server, int ms)
{
    Figures f;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        const qint64 took = NormalRequest(server.Port(), 60000);
        if (took < 0) {
            ++f.unanswered;
            f.longestMs = std::max<qint64>(f.longestMs, 60000);
        } else {
            ++f.answered;
            f.longestMs = std::max(f.longestMs, took);
        }
        f.peakRssKb = std::max(f.peakRssKb, server.StatusKb("VmRSS:"));
        QThread::msleep(250);
    }
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString program = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(PRYX_SERVER_PROGRAM);
    QTemporaryDir folder;
    QFile archive(folder.filePath(QStringLiteral("monthly.zip")));
    if (!archive.open(QIODevice::WriteOnly))
        return 1;
    QByteArray bytes(2700 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    archive.write(bytes);
    archive.close();

    ServerProgram server;
    if (!server.Start(program, {QStringLiteral("--download-folder"), folder.path()}))
        return 1;
    const int port = server.Port();
    QThread::msleep(500);
    const long idle = server.StatusKb("VmRSS:");

    // 1. Slow readers.
    constexpr int kReaders = 64;
    std::vector<int> readers;
    const QByteArray get = "GET /monthly.zip HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (int i = 0; i < kReaders; ++i) {
        const int fd = Connect(port, 2048);
        if (fd >= 0 && ::send(fd, get.constData(), size_t(get.size()), MSG_NOSIGNAL) == get.size())
            readers.push_back(fd);
    }
    std::atomic<bool> stop{false};
    std::thread read([&] {
        while (!stop) {
            for (int fd : readers) {
                char c;
                [[maybe_unused]] const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
            }
            for (int waited = 0; waited < 4000 && !stop; waited += 50)
                QThread::msleep(50);
        }
    });
    QThread::msleep(1000);
    const Figures slow = NormalClient(server, 30000);
    stop = true;
    read.join();
    const ServerSide cut = ServerSideOf(port, readers);
    for (int fd : readers)
        ::close(fd);
    const long peakAfterSlow = server.StatusKb("VmHWM:");

    // 2. Idle connections.
    QThread::msleep(2000);
    std::vector<int> idlers;
    for (int i = 0; i < 750; ++i)
        if (const int fd = Connect(port); fd >= 0)
            idlers.push_back(fd);
    const Figures idleFigures = NormalClient(server, 15000);
    for (int fd : idlers)
        ::close(fd);
    QThread::msleep(1000);

    std::printf("server: %s\n", qPrintable(program));
    std::printf("resident memory idle:                         %8ld kB\n", idle);
    std::printf("64 slow readers (1 byte / 4 s, 2 KB window), 30 s:\n");
    std::printf("  normal client: longest wait %lld ms, %d answered, %d not within 60 s\n", qint64(slow.longestMs),
                slow.answered, slow.unanswered);
    std::printf("  slow readers cut off by the server:         %8d\n", cut.cutOff);
    std::printf("    still fed by the kernel after it:         %8d, %lld kB unsent\n", cut.stillFed, cut.unsentBytes / 1024);
    std::printf("  resident memory at most (sampled):          %8ld kB, peak %ld kB\n", slow.peakRssKb, peakAfterSlow);
    std::printf("750 idle connections (%zu made), 15 s:\n", idlers.size());
    std::printf("  normal client: longest wait %lld ms, %d answered, %d not within 60 s\n", qint64(idleFigures.longestMs),
                idleFigures.answered, idleFigures.unanswered);
    std::printf("  resident memory at most (sampled):          %8ld kB\n", idleFigures.peakRssKb);
    std::printf("peak resident memory (whole run):             %8ld kB\n", server.StatusKb("VmHWM:"));
    return 0;
}
