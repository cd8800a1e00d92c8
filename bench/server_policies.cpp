// The local publisher server's policies under load, with the figures they bound. The server
// program is started on 127.0.0.1 (a fresh one for each phase), then
//   1. 40 clients ask for an 8 MB file and take nothing: what the kernel holds in the server's
//      send queues once steady (from /proc/net/tcp);
//   2. 200 clients ask for the signatures of 200 distinct 64 MB files (sparse) and read nothing;
//      then a client asks for a 4 MB file's signature: how long it waits, and its status;
//   3. 300 connections to the mail sink say nothing; then a mail is sent: how long it takes;
//   4. 1,000 clients send a request head announcing 256 KB and 160 KB of its body, then nothing:
//      the server's resident memory then, and 3 s after they have gone.
//   5. 0, 1, 3 and 16 clients are refused at once and keep sending as fast as they can (and come
//      again once closed); meanwhile a normal client asks for "/" 200 times: its median and
//      longest wait;
//   6. 20 requests whose head of 32 KB comes a byte at a time, one after another: the CPU the
//      server's busiest thread (its loop) spends on each, and the same for heads sent whole;
//   7. 3,000 and 6,000 asks for the signatures of 1,000 distinct 3 MB files (sparse), one after
//      another; once 3,000 were sent, a 16 MB file's signature is asked for, again each second
//      while it is refused (503): how long until it comes, and how many refusals; and the same
//      when the 16 MB file is downloaded first and its signature asked for next, as a Program
//      Update does.
// Give another server program as an argument to compare builds, and phase numbers to run only
// those (scripts/bench-side-by-side.sh passes the same arguments to both sides, phases only).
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

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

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

// A request for `target` on a fresh connection, read to its end; how long it took (ms), -1 when
// no answer came within a minute. `status` gets the answer's first line.
double Ask(int port, const QByteArray& target, QByteArray* status = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    const int fd = Connect(port);
    if (fd < 0 || !SendAll(fd, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    const QByteArray answer = ReadToEnd(fd, 60000);
    ::close(fd);
    if (status)
        *status = answer.left(answer.indexOf('\r'));
    return answer.isEmpty() ? -1 : double(clock.nsecsElapsed()) / 1e6;
}

void RefusedSenders(const QString& program)
{
    for (const int senders : {0, 1, 3, 16}) {
        ServerProgram server;
        if (!server.Start(program, {}))
            return;
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < senders; ++i)
            threads.emplace_back([&] {
                const QByteArray junk(64 * 1024, 'j');
                while (!stop) {
                    const int fd = Connect(server.Port());
                    if (fd < 0)
                        continue;
                    // A TLS hello on the plain port: refused at once.
                    bool ok = SendAll(fd, "\x16\x03\x01");
                    while (ok && !stop)
                        ok = ::send(fd, junk.constData(), size_t(junk.size()), MSG_NOSIGNAL) > 0;
                    ::close(fd);
                }
            });
        QThread::msleep(500);
        std::vector<double> waits;
        for (int i = 0; i < 200; ++i)
            waits.push_back(Ask(server.Port(), "/"));
        stop = true;
        for (std::thread& t : threads)
            t.join();
        std::sort(waits.begin(), waits.end());
        const long unanswered = std::count(waits.begin(), waits.end(), -1.0);
        std::printf("5. a request beside %d refused clients that keep sending, median: %.1f ms%s\n", senders, waits[waits.size() / 2],
                    unanswered ? " (some not answered)" : "");
        std::printf("5. a request beside %d refused clients that keep sending, longest: %.1f ms\n", senders, waits.back());
    }
}

// CPU time of each thread of the process in clock ticks, by thread id: user and system, or
// user alone.
std::vector<std::pair<int, long>> ThreadTicks(qint64 pid, bool userOnly = false)
{
    std::vector<std::pair<int, long>> ticks;
    const QByteArray folder = "/proc/" + QByteArray::number(pid) + "/task";
    DIR* d = ::opendir(folder.constData());
    if (!d)
        return ticks;
    while (const dirent* e = ::readdir(d)) {
        const int tid = std::atoi(e->d_name);
        if (tid <= 0)
            continue;
        QFile f(QString::fromLatin1(folder + '/' + e->d_name + "/stat"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        // The fields after the name in parentheses: utime and stime are the 12th and 13th.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            ticks.emplace_back(tid, fields[11].toLong() + (userOnly ? 0 : fields[12].toLong()));
    }
    ::closedir(d);
    return ticks;
}

// The CPU the busiest thread took between two looks, in ms.
double BusiestMs(const std::vector<std::pair<int, long>>& before, const std::vector<std::pair<int, long>>& after)
{
    long most = 0;
    for (const auto& [tid, t] : after) {
        long was = 0;
        for (const auto& [id, b] : before)
            if (id == tid)
                was = b;
        most = std::max(most, t - was);
    }
    return double(most) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

void TrickledHeads(const QString& program)
{
    QByteArray head = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    while (head.size() < 32 * 1024 - 200)
        head += "X-Field: " + QByteArray(90, 'v') + "\r\n";
    head += "\r\n";
    constexpr int kRequests = 20;
    for (const bool trickled : {false, true}) {
        ServerProgram server;
        if (!server.Start(program, {}))
            return;
        const auto before = ThreadTicks(server.Pid());
        const auto userBefore = ThreadTicks(server.Pid(), true);
        int answered = 0;
        for (int r = 0; r < kRequests; ++r) {
            const int fd = Connect(server.Port());
            if (fd < 0)
                continue;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            bool ok = true;
            for (qsizetype i = 0; ok && i < head.size(); i += trickled ? 1 : head.size())
                ok = ::send(fd, head.constData() + i, trickled ? 1 : size_t(head.size()), MSG_NOSIGNAL) > 0;
            answered += ReadToEnd(fd, 60000).startsWith("HTTP/1.1 200");
            ::close(fd);
        }
        std::printf("6. a head of 32 KB sent %s: the server's busiest thread %.2f ms a request, in user mode %.2f ms (%d of %d answered)\n",
                    trickled ? "a byte at a time" : "whole", BusiestMs(before, ThreadTicks(server.Pid())) / kRequests,
                    BusiestMs(userBefore, ThreadTicks(server.Pid(), true)) / kRequests, answered, kRequests);
    }
}

// The signature of `target`, asked for again each second while it is refused: how long until it
// came (s), and how many refusals.
void SignatureUntilMade(int port, const QByteArray& target, double& seconds, int& refused)
{
    QElapsedTimer clock;
    clock.start();
    refused = 0;
    seconds = -1;
    while (clock.elapsed() < 120000) {
        QByteArray status;
        if (Ask(port, target, &status) < 0)
            return;
        if (status.startsWith("HTTP/1.1 200")) {
            seconds = double(clock.elapsed()) / 1000;
            return;
        }
        ++refused;
        QThread::msleep(1000);
    }
}

void SignatureBesideSmallFiles(const QString& program, const QString& folder, const QString& key)
{
    for (const int asks : {3000, 6000}) {
        for (const bool downloaded : {false, true}) {
            ServerProgram server;
            if (!server.Start(program, {QStringLiteral("--download-folder"), folder, QStringLiteral("--signing-key"), key}))
                return;
            // The asks go on a thread of their own: beyond the server's bound of connections they
            // wait in the kernel's queue.
            std::atomic<int> sent{0};
            std::vector<int> flood;
            std::thread asking([&] {
                for (int i = 0; i < asks; ++i) {
                    const int fd = Connect(server.Port());
                    if (fd < 0)
                        break;
                    flood.push_back(fd);
                    SendAll(fd, "GET /small" + QByteArray::number(i % 1000) + ".zip.sig HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
                    ++sent;
                }
            });
            // Once 3,000 were asked for (all, or half of 6,000: the rest go on meanwhile).
            while (sent < 3000)
                QThread::msleep(10);
            if (downloaded) {
                QByteArray status;
                const double ms = Ask(server.Port(), "/package16.zip", &status);
                std::printf("7. a 16 MB file downloaded beside %d asks for 1,000 small files' signatures: %.2f s, %s\n", asks, ms / 1000,
                            status.constData());
            }
            double seconds = 0;
            int refused = 0;
            SignatureUntilMade(server.Port(), "/package16.zip.sig", seconds, refused);
            std::printf("7. %s beside %d asks for 1,000 small files' signatures: %.2f s, refused %d times\n",
                        downloaded ? "its signature, asked for next," : "a 16 MB file's signature", asks, seconds, refused);
            asking.join();
            for (int fd : flood)
                ::close(fd);
        }
    }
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
    QString program = QStringLiteral(PRYX_SERVER_PROGRAM);
    QStringList phases;
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
        bool number = false;
        argument.toInt(&number);
        if (number)
            phases << argument;
        else
            program = argument;
    }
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
    for (int i = 0; i < 1000; ++i) {
        QFile f(dir.filePath("small" + QString::number(i) + ".zip"));
        if (!f.open(QIODevice::WriteOnly) || !f.resize(3 * 1024 * 1024))
            return 1;
    }
    QFile package(dir.filePath("package16.zip"));
    if (!package.open(QIODevice::WriteOnly) || package.write(update.repeated(4)) != 4 * update.size())
        return 1;
    package.close();
    const QString key = QStringLiteral(PRYX_SOURCE_DIR "/tools/server/demo-signing-key.txt");
    const auto runs = [&](const char* phase) { return phases.isEmpty() || phases.contains(QLatin1String(phase)); };
    if (runs("1"))
        SendQueues(program, dir.path());
    if (runs("2"))
        SignatureBesideFlood(program, dir.path(), key);
    if (runs("3"))
        MailBesideSilent(program);
    if (runs("4"))
        PartialBodies(program);
    if (runs("5"))
        RefusedSenders(program);
    if (runs("6"))
        TrickledHeads(program);
    if (runs("7"))
        SignatureBesideSmallFiles(program, dir.path(), key);
    return 0;
}
