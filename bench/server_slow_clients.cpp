// The local publisher server beside clients that hold its connections: the server program is
// started on 127.0.0.1 with a download folder holding a 2.7 MB archive, then
//   1. 64 clients with a 2 KB receive buffer ask for the archive and read one byte of it
//      every 4 s, for 30 s;
//   2. 750 clients connect and send nothing, for 15 s;
// and meanwhile a normal client asks for "/" again and again. It prints the longest wait of
// the normal client in each phase, how many of its requests were answered, and the server's
// resident memory (peak and now). Give another server program as the argument to compare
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
    std::atomic<int> cut{0};
    std::thread read([&] {
        std::vector<bool> open(readers.size(), true);
        while (!stop) {
            for (size_t i = 0; i < readers.size(); ++i) {
                char c;
                const ssize_t n = open[i] ? ::recv(readers[i], &c, 1, MSG_DONTWAIT) : 1;
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                    open[i] = false;
                    ++cut;
                }
            }
            for (int waited = 0; waited < 4000 && !stop; waited += 50)
                QThread::msleep(50);
        }
    });
    QThread::msleep(1000);
    const Figures slow = NormalClient(server, 30000);
    stop = true;
    read.join();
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
    std::printf("  slow readers cut off meanwhile:             %8d\n", int(cut));
    std::printf("  resident memory at most (sampled):          %8ld kB, peak %ld kB\n", slow.peakRssKb, peakAfterSlow);
    std::printf("750 idle connections (%zu made), 15 s:\n", idlers.size());
    std::printf("  normal client: longest wait %lld ms, %d answered, %d not within 60 s\n", qint64(idleFigures.longestMs),
                idleFigures.answered, idleFigures.unanswered);
    std::printf("  resident memory at most (sampled):          %8ld kB\n", idleFigures.peakRssKb);
    std::printf("peak resident memory (whole run):             %8ld kB\n", server.StatusKb("VmHWM:"));
    return 0;
}
