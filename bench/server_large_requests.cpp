// The local publisher server's memory under large requests: the server program is started
// on 127.0.0.1, sent 100 requests with 1 MB of headers and 10 POSTs with a 100 MB body
// (streamed, so this side holds none of it), and its resident memory is read before, at
// its peak and after. Give another server program as the argument to compare builds.
#include "bench/ServerProgram.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QThread>

#include <cstdio>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Sends `head`, then `bodyBytes` of filler, as far as the server takes them, and reads
// its answer until it closes; the answer's status (0: none).
int Exchange(int port, const QByteArray& head, qint64 bodyBytes)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(quint16(port));
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    static const QByteArray filler(64 * 1024, 'b');
    const qint64 total = head.size() + bodyBytes;
    qint64 sent = 0;
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 120000) {
        pollfd p{fd, short(POLLIN | (sent < total ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, 1000) <= 0)
            continue;
        if (p.revents & POLLIN) {
            char chunk[4096];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            answer.append(chunk, n);
        } else if (p.revents & POLLOUT) {
            const char* from = sent < head.size() ? head.constData() + sent : filler.constData();
            const qint64 left = sent < head.size() ? head.size() - sent : std::min<qint64>(total - sent, filler.size());
            const ssize_t n = ::send(fd, from, size_t(std::min<qint64>(left, 65536)), MSG_NOSIGNAL);
            sent = n > 0 ? sent + n : total;
        } else {
            break;
        }
    }
    ::close(fd);
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString program = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(PRYX_SERVER_PROGRAM);
    ServerProgram server;
    if (!server.Start(program, {}))
        return 1;
    const int port = server.Port();
    QThread::msleep(1000);
    const long idle = server.StatusKb("VmRSS:");

    QByteArray lines;
    while (lines.size() < 1024 * 1024)
        lines += "X-Filler: " + QByteArray(88, 'f') + "\r\n";
    const QByteArray bigHead = "GET /formpost/done HTTP/1.1\r\nHost: 127.0.0.1\r\n" + lines + "\r\n";
    QMap<int, int> statuses;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 100; ++i)
        ++statuses[Exchange(port, bigHead, 0)];
    const long afterHeaders = server.StatusKb("VmRSS:");
    constexpr qint64 kBody = 100LL * 1024 * 1024;
    const QByteArray postHead = "POST /formpost HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\nContent-Length: " +
                                QByteArray::number(kBody) + "\r\n\r\n";
    for (int i = 0; i < 10; ++i)
        ++statuses[Exchange(port, postHead, kBody)];
    const qint64 took = clock.elapsed();
    QThread::msleep(1000);
    const long after = server.StatusKb("VmRSS:");
    const long peak = server.StatusKb("VmHWM:");

    std::printf("server: %s\n", qPrintable(program));
    std::printf("resident memory idle:                   %8ld kB\n", idle);
    std::printf("after 100 requests of 1 MB headers:     %8ld kB\n", afterHeaders);
    std::printf("after 10 POSTs of 100 MB bodies:        %8ld kB (%+ld kB)\n", after, after - idle);
    std::printf("peak:                                   %8ld kB\n", peak);
    std::printf("answers:");
    for (auto it = statuses.constBegin(); it != statuses.constEnd(); ++it)
        std::printf(" %d x %d", it.value(), it.key());
    std::printf("\ntime: %lld ms\n", qint64(took));
    return 0;
}
