// HTTPS clients of the local publisher server beside more connections than it takes in. The
// server program is started on 127.0.0.1 with https (a fresh one for each phase), then
//   1. 2,000 connections that send nothing, each opened again as soon as the server drops it;
//   2. a ring of 700 connections that send nothing, the oldest closed and a new one opened, as
//      fast as they go (each connected before the next);
//   3. the same, each connection only begun (a non-blocking connect) before the next;
// and meanwhile 4 honest clients ask for "/" one after another, 160 requests in all (--requests
// N for more), each a new connection with its TLS handshake. It prints the honest requests'
// waits (median, 90th and 99th percentiles, longest, how many took a second or more), those
// dropped in their handshake or before their answer, those not answered within 20 s, the
// connections the flood opened, and the kernel's count of connections its listening queues
// dropped meanwhile (the whole machine's). Give another server program as an argument to
// compare builds (scripts/bench-side-by-side.sh -p pryx-publisher-server gives an earlier
// commit's), and phase numbers to run only those; --load N adds N busy threads (nice 19) to
// load the machine. Run both under `taskset -c 0,1` for a two-core machine.
// Last runs, scripts/bench-side-by-side.sh -n 4 -p pryx-publisher-server 6c07d4a server_flood
// --requests 540, then the same with --load 8, alternating 6c07d4a's server with 1eecf21's (the
// listen queue narrowed beside a ring), 8 cores shared with other builds and tests (load average
// 9-15). Honest requests' median, 90th and 99th percentile in ms (the runs' medians), and of 540
// how many waited 1 s or more (fewest-most of the 4 runs), 6c07d4a / 1eecf21:
//   1. no load: 43.5, 1070, 3611, 66-141 slow, 2 unanswered / 3.5, 10, 48.5, none slow;
//      --load 8: 41, 2063, 5157, 79-112 slow, 5 unanswered / 3.5, 12.5, 63, none slow;
//   2. no load: 3, 7.5, 55.5, 0-5 slow / 3, 7, 36, 0-1 slow;
//      --load 8: 3.5, 12, 1050, 6-17 slow / 2.5, 8, 34, 0-2 slow (the ring 300-440 and 360-980
//      connections a second: without the narrowed queue it ran at 10,000-38,000 a second and
//      honest requests took 9-20, 35-85, 77-309);
//   3. no load: 48.5, 2670, 6161, 220-245 slow, 7 unanswered / 3.5, 7.5, 13.5, none slow;
//      --load 8: 536.5, 3104, 6163, 240-290 slow, 9 unanswered / 7.5, 17, 36, none slow.
// No honest request was dropped by the new server in any run.
#include "bench/ServerProgram.h"
#include "bench/ServerTls.h"
#include "tests/tools/ClientSockets.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kHonestClients = 4;
constexpr int kLimitMs = 20000;

enum class Outcome { Answered, Dropped, Late };

struct Honest {
    std::vector<qint64> waits;   // of those answered, in ms
    int dropped = 0;
    int late = 0;
};

// GET / over a new TLS connection, as a browser asks: the whole answer within kLimitMs.
Outcome Ask(int port, SSL_CTX* tls, qint64& tookMs)
{
    QElapsedTimer clock;
    clock.start();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return Outcome::Dropped;
    timeval bound{kLimitMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    const sockaddr_in addr = clientsockets::Loopback(port);
    Outcome outcome = Outcome::Dropped;
    QByteArray answer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        outcome = errno == EINPROGRESS || errno == EAGAIN ? Outcome::Late : Outcome::Dropped;
    } else {
        SSL* ssl = SSL_new(tls);
        SSL_set_fd(ssl, fd);
        const QByteArray get = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        if (SSL_connect(ssl) == 1 && SSL_write(ssl, get.constData(), int(get.size())) == get.size()) {
            char chunk[4096];
            int n;
            while (clock.elapsed() < kLimitMs && (n = SSL_read(ssl, chunk, sizeof chunk)) > 0)
                answer.append(chunk, n);
        }
        if (answer.startsWith("HTTP/1.1 200") && answer.contains("</html>"))
            outcome = Outcome::Answered;
        else if (clock.elapsed() >= kLimitMs - 100)
            outcome = Outcome::Late;
        SSL_free(ssl);
    }
    ::close(fd);
    tookMs = clock.elapsed();
    return outcome;
}

Honest AskAll(int port, SSL_CTX* tls, int requests)
{
    std::vector<Honest> each(kHonestClients);
    std::vector<std::thread> threads;
    for (Honest& h : each)
        threads.emplace_back([&h, port, tls, requests] {
            for (int i = 0; i < requests / kHonestClients; ++i) {
                qint64 took = 0;
                switch (Ask(port, tls, took)) {
                case Outcome::Answered: h.waits.push_back(took); break;
                case Outcome::Dropped: ++h.dropped; break;
                case Outcome::Late: ++h.late; break;
                }
                QThread::msleep(50);
            }
        });
    for (std::thread& t : threads)
        t.join();
    Honest all;
    for (const Honest& h : each) {
        all.waits.insert(all.waits.end(), h.waits.begin(), h.waits.end());
        all.dropped += h.dropped;
        all.late += h.late;
    }
    std::sort(all.waits.begin(), all.waits.end());
    return all;
}

// The machine's TcpExt counter `name` (ListenOverflows, ListenDrops).
qint64 TcpExt(const QByteArray& name)
{
    QFile f(QStringLiteral("/proc/net/netstat"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (int i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i].startsWith("TcpExt:") || !lines[i + 1].startsWith("TcpExt:"))
            continue;
        const QList<QByteArray> names = lines[i].simplified().split(' ');
        const QList<QByteArray> values = lines[i + 1].simplified().split(' ');
        const qsizetype at = names.indexOf(name);
        return at > 0 && at < values.size() ? values[at].toLongLong() : -1;
    }
    return -1;
}

// A flood that runs until told to stop, counting the connections it opened.
using Flood = std::function<void(int port, const std::atomic<bool>& stop, std::atomic<qint64>& opened)>;

void Phase(const char* what, const QString& program, const QStringList& args, SSL_CTX* tls, int requests, const Flood& flood)
{
    ServerProgram server;
    if (!server.Start(program, args))
        return;
    std::atomic<bool> stop{false};
    std::atomic<qint64> opened{0};
    std::thread flooding([&] { flood(server.Port(), stop, opened); });
    QThread::msleep(1000);
    const qint64 overflows = TcpExt("ListenOverflows");
    QElapsedTimer clock;
    clock.start();
    const qint64 before = opened;
    const Honest h = AskAll(server.Port(), tls, requests);
    const double seconds = double(clock.elapsed()) / 1000;
    const qint64 floodRate = qint64(double(opened - before) / seconds);
    const qint64 overflowed = TcpExt("ListenOverflows") - overflows;
    stop = true;
    flooding.join();
    const auto at = [&](double share) { return h.waits.empty() ? -1 : h.waits[std::min(h.waits.size() - 1, size_t(share * double(h.waits.size())))]; };
    const auto slow = std::count_if(h.waits.begin(), h.waits.end(), [](qint64 ms) { return ms >= 1000; });
    std::printf("%s (%lld connections a second opened, %lld listen overflows):\n", what, floodRate, overflowed);
    std::printf("  honest requests: median %lld ms, 90th percentile %lld ms, 99th percentile %lld ms, longest %lld ms\n", at(0.5),
                at(0.9), at(0.99), h.waits.empty() ? -1 : h.waits.back());
    std::printf("  %zu answered, %lld of them in 1 s or more; %d dropped, %d not answered within %d s\n", h.waits.size(), qint64(slow),
                h.dropped, h.late, kLimitMs / 1000);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A client put out is told so by its write failing.
    std::signal(SIGPIPE, SIG_IGN);
    QString program = QStringLiteral(PRYX_SERVER_PROGRAM);
    std::vector<int> phases;
    int load = 0;
    int requests = 160;
    const QStringList arguments = app.arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        bool number = false;
        const int phase = arguments[i].toInt(&number);
        if (arguments[i] == QLatin1String("--load") && i + 1 < arguments.size())
            load = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--requests") && i + 1 < arguments.size())
            requests = std::max(kHonestClients, arguments[++i].toInt());
        else if (number)
            phases.push_back(phase);
        else
            program = arguments[i];
    }
    const auto runs = [&](int phase) { return phases.empty() || std::find(phases.begin(), phases.end(), phase) != phases.end(); };
    AllowManyFiles();
    QTemporaryDir folder;
    const ServerTls tls(folder);
    if (!tls.Client())
        return 1;
    std::atomic<bool> unloaded{false};
    std::vector<std::thread> busy;
    for (int i = 0; i < load; ++i)
        busy.emplace_back([&] {
            ::nice(19);
            std::atomic<quint64> spin{0};
            while (!unloaded)
                spin.fetch_add(1, std::memory_order_relaxed);
        });

    std::printf("server: %s%s\n", qPrintable(program), load > 0 ? qPrintable(QStringLiteral(", %1 busy threads").arg(load)) : "");
    using clientsockets::KeepSilent;
    using clientsockets::RingOfSilent;
    const struct {
        const char* what;
        Flood flood;
    } floods[] = {
        {"2,000 connections that send nothing, each opened again when dropped",
         [](int port, const std::atomic<bool>& stop, std::atomic<qint64>& opened) { KeepSilent(port, 2000, stop, opened); }},
        {"a ring of 700 connections that send nothing, reopened as fast as they go",
         [](int port, const std::atomic<bool>& stop, std::atomic<qint64>& opened) { RingOfSilent(port, 700, true, stop, opened); }},
        {"the same, each connection only begun before the next",
         [](int port, const std::atomic<bool>& stop, std::atomic<qint64>& opened) { RingOfSilent(port, 700, false, stop, opened); }},
    };
    for (int phase = 1; phase <= 3; ++phase)
        if (runs(phase))
            Phase(floods[phase - 1].what, program, tls.Args(), tls.Client(), requests, floods[phase - 1].flood);
    unloaded = true;
    for (std::thread& t : busy)
        t.join();
    return 0;
}
