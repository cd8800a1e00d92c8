// The local publisher server's policies under load, with the figures they bound. The server
// program is started on 127.0.0.1 (a fresh one for each phase), then
//   1. 40 clients ask for an 8 MB file and take nothing: what the kernel holds in the server's
//      send queues once steady (from /proc/net/tcp);
//   2. 200 clients ask for the signatures of 200 distinct 64 MB files (sparse) and read nothing;
//      then a client asks for a 4 MB file's signature: how long it waits, and its status;
//   3. 300 connections to the mail sink say nothing; then a mail is sent: how long it takes;
//   4. 1,000 clients send a request head announcing 256 KB and 160 KB of its body, then nothing:
//      the server's resident memory then, and 3 s after they have gone.
// Give another server program as the argument to compare builds.
// Last run (8 cores, shared with other builds), before / after the policies were classes of
// their own:
//   1. send queues of 40 non-readers 5,242 / 5,242 kB (the default bound leaves each its buffer);
//   2. a 4 MB file's signature beside 200 being made 3.39 / 0.02 s (after: 176 of the 200 told
//      503 at once, the rest signed first come);
//   3. a mail beside 300 silent connections 11.46 / 0.00 s;
//   4. 1,000 partial bodies: resident 26.5 MB before, 102.0 / 34.1 MB while held, and as much
//      3 s after they left.
#include "bench/ServerProgram.h"
#include "tests/tools/ClientSockets.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using clientsockets::Connect;

bool SendAll(int fd, const QByteArray& bytes)
{
    return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

// Reads until the other side closes, `ms` at most; what came.
QByteArray ReadToEnd(int fd, int ms)
{
    QByteArray all;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        all.append(chunk, int(n));
    }
    return all;
}

// The next reply line of an SMTP server, `ms` at most; empty when none came.
QByteArray Reply(int fd, QByteArray& pending, int ms)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const qsizetype lf = pending.indexOf('\n');
        if (lf >= 0) {
            const QByteArray line = pending.left(lf + 1);
            pending.remove(0, lf + 1);
            if (line.size() >= 4 && line[3] == '-')
                continue;   // a line of a multi-line reply
            return line;
        }
        if (clock.elapsed() > ms)
            return {};
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char chunk[1024];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return {};
        pending.append(chunk, int(n));
    }
}

void SendQueues(const QString& program, const QString& folder)
{
    ServerProgram server;
    if (!server.Start(program, {QStringLiteral("--download-folder"), folder}))
        return;
    std::vector<int> clients;
    for (int i = 0; i < 40; ++i) {
        clients.push_back(Connect(server.Port()));
        SendAll(clients.back(), "GET /big.zip HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    qint64 last = -1;
    qint64 now = 0;
    for (int i = 0; i < 50 && now != last; ++i) {
        QThread::msleep(200);
        last = now;
        now = ServerSendQueues(server.Port());
    }
    std::printf("1. send queues of 40 clients that take nothing: %lld kB\n", now / 1000);
    for (int fd : clients)
        ::close(fd);
}

void SignatureBesideFlood(const QString& program, const QString& folder, const QString& key)
{
    ServerProgram server;
    if (!server.Start(program, {QStringLiteral("--download-folder"), folder, QStringLiteral("--signing-key"), key}))
        return;
    std::vector<int> flood;
    for (int i = 0; i < 200; ++i) {
        flood.push_back(Connect(server.Port()));
        SendAll(flood.back(), "GET /big" + QByteArray::number(i) + ".zip.sig HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    QThread::msleep(200);
    QElapsedTimer clock;
    clock.start();
    const int fd = Connect(server.Port());
    SendAll(fd, "GET /update.zip.sig HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const QByteArray answer = ReadToEnd(fd, 120000);
    std::printf("2. a 4 MB file's signature beside 200 being made: %.2f s, %s\n", double(clock.elapsed()) / 1000,
                answer.left(answer.indexOf('\r')).constData());
    ::close(fd);
    int refused = 0;
    for (int c : flood) {
        char head[16] = {};
        refused += ::recv(c, head, sizeof head - 1, MSG_DONTWAIT) > 0 && QByteArray(head).startsWith("HTTP/1.1 503");
        ::close(c);
    }
    std::printf("   of the 200, answered 503 by then: %d\n", refused);
}

void MailBesideSilent(const QString& program)
{
    ServerProgram server;
    if (!server.Start(program, {QStringLiteral("--smtp-port"), QStringLiteral("0")}))
        return;
    const int port = server.NumberAfter("Receiving mail on 127.0.0.1 port ");
    std::vector<int> silent;
    for (int i = 0; i < 300; ++i)
        silent.push_back(Connect(port));
    QThread::msleep(200);
    QElapsedTimer clock;
    clock.start();
    const int fd = Connect(port);
    QByteArray pending;
    bool ok = Reply(fd, pending, 60000).startsWith("220");
    for (const char* line : {"EHLO bench\r\n", "MAIL FROM:<a@example.com>\r\n", "RCPT TO:<b@example.com>\r\n", "DATA\r\n",
                             "Subject: bench\r\n\r\nbody\r\n.\r\n"}) {
        if (!ok)
            break;
        SendAll(fd, line);
        ok = !Reply(fd, pending, 60000).isEmpty();
    }
    std::printf("3. a mail beside 300 silent connections: %.2f s%s\n", double(clock.elapsed()) / 1000, ok ? "" : " (not through)");
    ::close(fd);
    for (int c : silent)
        ::close(c);
}

void PartialBodies(const QString& program)
{
    ServerProgram server;
    if (!server.Start(program, {}))
        return;
    const long before = server.StatusKb("VmRSS:");
    const QByteArray sent = "POST /x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\nContent-Length: 262144\r\n\r\n" +
                            QByteArray(160 * 1024, 'b');
    std::vector<int> clients;
    for (int i = 0; i < 1000; ++i) {
        clients.push_back(Connect(server.Port()));
        ::send(clients.back(), sent.constData(), size_t(sent.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    // What the kernel still holds for the server goes as it reads.
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> offsets(clients.size(), 0);
    while (clock.elapsed() < 3000) {
        for (size_t i = 0; i < clients.size(); ++i) {
            const ssize_t n = ::send(clients[i], sent.constData() + offsets[i], size_t(sent.size() - offsets[i]), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                offsets[i] += n;
            if (offsets[i] >= sent.size())
                offsets[i] = sent.size();
        }
        QThread::msleep(50);
    }
    const long held = server.StatusKb("VmRSS:");
    for (int fd : clients)
        ::close(fd);
    QThread::msleep(3000);
    std::printf("4. 1,000 partial bodies: resident %ld kB before, %ld kB while held, %ld kB 3 s after they left\n", before, held,
                server.StatusKb("VmRSS:"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    const QString program = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(PRYX_SERVER_PROGRAM);
    QTemporaryDir dir;
    {
        QFile big(dir.filePath("big.zip"));
        if (!big.open(QIODevice::WriteOnly) || big.write(QByteArray(8 * 1024 * 1024, 'b')) != 8 * 1024 * 1024)
            return 1;
    }
    for (int i = 0; i < 200; ++i) {
        QFile f(dir.filePath("big" + QString::number(i) + ".zip"));
        if (!f.open(QIODevice::WriteOnly) || !f.resize(64 * 1024 * 1024))
            return 1;
    }
    QByteArray update(4 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < update.size(); ++i)
        update[i] = char(i * 7 / 5);
    QFile u(dir.filePath("update.zip"));
    if (!u.open(QIODevice::WriteOnly) || u.write(update) != update.size())
        return 1;
    u.close();
    SendQueues(program, dir.path());
    SignatureBesideFlood(program, dir.path(), QStringLiteral(PRYX_SOURCE_DIR "/tools/server/demo-signing-key.txt"));
    MailBesideSilent(program);
    PartialBodies(program);
    return 0;
}
