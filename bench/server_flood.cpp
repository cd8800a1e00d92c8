// HTTPS clients of the local publisher server beside more connections than it takes in. The
// server program is started on 127.0.0.1 with https (a fresh one for each phase), then
//   1. 2,000 connections that send nothing, each opened again as soon as the server drops it;
//   2. a ring of 700 connections that send nothing, the oldest closed and a new one opened, as
//      fast as they go (each connected before the next);
//   3. the same, each connection only begun (a non-blocking connect) before the next;
//   4. a ring of 3,000, as in 2;
//   5. and 6. 600 and 1,000 connections that send nothing, as in 1 (a few more than the server
//      takes in while their requests come, 512);
// and meanwhile 4 prompt clients ask for "/" one after another, 160 requests in all (--requests
// N for more), each a new connection with its TLS handshake, and clients slow to speak, as a
// person at `openssl s_client` is, ask for it too, three of each kind one attempt after another
// while the prompt ones ask: the TLS hello 2 s or 5 s after the connect, a pause of 2 s after the
// handshake, the request in two parts 2 s apart. It prints the prompt requests' waits (median,
// 90th and 99th percentiles, longest, how many took a second or more: a connection whose SYN the
// kernel dropped waits 1 s or 3 s for the next), those dropped and those not answered within
// 20 s, how many of the slow clients were answered, the most descriptors and resident memory
// the server held (the slow and prompt clients' own connections, up to 16, among them), the
// connections the flood opened a second, and the kernel's counts of SYN cookies sent and of
// connections its listening queues dropped meanwhile (the network namespace's: run it in one of
// its own, as root `unshare -n sh -c 'ip link set lo up && exec "$0" "$@"' bench_server_flood
// ...`, to count only its own and keep other tests' ports apart).
// Give server programs as arguments to compare builds, NAME=PROGRAM or PROGRAM: each phase runs
// with each in turn, --rounds N times, and a table of all rounds ends the output. An earlier
// commit's program is built by `scripts/bench-side-by-side.sh -n 1 -p pryx-publisher-server REV
// server_flood 0` (under build/side-by-side/REV/build/tools/server/; phase 0 runs nothing).
// Phase numbers run only those; --load N adds N busy threads (nice 19) to load the machine. Run
// under `taskset -c 0,1` for a two-core machine.
// Last run, in a network namespace of its own, 8 cores shared with other engineers' builds and
// tests (load average 2-5), --requests 400, phases 1, 2, 4, 5 and 6, the servers in turn: d450743
// (listen queue 4,096, 256 taken in a turn), 7344010 (16 a turn, a client that has begun its
// request kept beside connections that send nothing, one taken in silent with its time to speak
// from then, the kernel holding a silent connection 1 s) and this tree (as 7344010, but bytes that
// came while a turn ran are read before a silent connection is put out, and the kernel holds a
// silent connection 3 s). Prompt requests' median, 90th, 99th percentile and longest in ms and
// how many took 1 s or more; the slow clients answered of asked by kind; the most descriptors and
// MB the server held:
//               median 90th 99th longest >=1s  hello 2s  hello 5s  pause 2s  2 parts  fds    MB
//   1. d450743       3    6  110     116    0      0/9       0/6      0/9      0/9    524  56.7
//      7344010       3    7   93      97    0      0/9       0/6      9/9      9/9    524  56.3
//      this tree     3    5   84     100    0      9/9       3/6      9/9      9/9    524  58.1
//   2. d450743       4    9   23      25    0      9/9       6/6      9/9      9/9     26  30.4
//      7344010       4    8   16      19    0      9/9       6/6      9/9      9/9     25  30.7
//      this tree     4    8   13      22    0      9/9       6/6      9/9      9/9     23  31.0
//   4. d450743       5    9   18      21    0      9/9       6/6      9/9      9/9     24  30.5
//      7344010       4    9   16      16    0      9/9       6/6      9/9      9/9     24  31.1
//      this tree     3    8   15      17    0      9/9       6/6      9/9      9/9     22  30.8
//   5. d450743       4    6  164     165    0      9/9       0/6      3/9      3/9    524  57.8
//      7344010       4    7   87      88    0      9/9       0/6      9/9      9/9    523  58.4
//      this tree     3    5   48      82    0      9/9       3/6      9/9      9/9    524  56.4
//   6. d450743       3    5   87      88    0      9/9       0/6      0/9      0/9    522  56.4
//      7344010       3    5   42      43    0      7/9       0/6      9/9      9/9    523  58.5
//      this tree     4    6   58      62    0      9/9       3/6      9/9      9/9    524  58.2
// Every prompt request was answered, none in 1 s or more; no SYN cookies and no connection
// dropped by a listening queue in any run. Beside the rings every server answers every slow
// client. Beside a crowd above the places (1, 5, 6) the server is full all the time, and a
// connection taken in silent is put out for a newcomer within about places / (crowd - places)
// times the kernel's hold: under a second beside 1,000, a third of one beside 2,000. Held 1 s, a
// client whose hello comes 2 s after its connect was taken in silent a second before it spoke,
// and beside 1,000 was put out now and then (earlier runs 8 of 9, 7 of 9 here), beside 2,000
// always; held 3 s, it comes in with its hello, and the crowd comes in a third as often (2,000:
// 449 connections a second, 1,340-1,415 held 1 s). A hello 5 s late, silent 2 s once in, is
// put out half the time held 3 s, always held 1 s. Also run then: giving a silent connection the
// kernel held half a second more to speak once in (the hold still 1 s) answered as 7344010 did
// (2,000: 0/9; 1,000: 8/9 and 9/9 in two runs), its place taken for a newcomer first; it was left
// out. Earlier runs with connections found closed reset (load average 14-28) let a ring run
// 14,000-35,000 a second where it runs 9,600-13,600 closed in turn, and the listening queue then
// overflowed: 4,208-16,279 dropped in 3, up to 3 requests of 800 waiting 1.1 s, and up to 307
// descriptors and 45 MB in 4; with 256 taken in a turn as well, more so (94,293 dropped, 4
// requests of 800 at 1 s or more).
#include "bench/ServerProgram.h"
#include "bench/ServerTls.h"
#include "tests/tools/ClientSockets.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kPromptClients = 4;
constexpr int kLimitMs = 20000;

// How slowly a client speaks: its pauses in ms.
struct Pace {
    const char* what;
    int beforeHello;      // from its connect to its TLS hello
    int afterHandshake;   // from its handshake's end to its request
    int betweenParts;     // between the two halves of its request (0: sent whole)
};
constexpr Pace kPrompt{"prompt", 0, 0, 0};
// Each by a few clients, one attempt after another, for as long as the prompt clients ask.
constexpr Pace kSlow[] = {
    {"hello 2 s late", 2000, 0, 0},
    {"hello 5 s late", 5000, 0, 0},
    {"2 s pause after the handshake", 0, 2000, 0},
    {"request in two parts 2 s apart", 0, 0, 2000},
};
constexpr int kSlowClientsEach = 3;

// What came of a kind of client's requests: the waits of those answered (their own pauses left
// out), those put out (a reset, a refused connect, a failed handshake or write) and those not
// answered within kLimitMs.
struct Tally {
    std::vector<qint64> waits;
    int asked = 0;
    int dropped = 0;
    int late = 0;

    void Add(const Tally& t)
    {
        waits.insert(waits.end(), t.waits.begin(), t.waits.end());
        asked += t.asked;
        dropped += t.dropped;
        late += t.late;
    }
    int Answered() const { return int(waits.size()); }
    qint64 Slow() const { return std::count_if(waits.begin(), waits.end(), [](qint64 ms) { return ms >= 1000; }); }
    // The wait below which `share` of the answered ones came; -1 when none was.
    qint64 At(double share) const
    {
        if (waits.empty())
            return -1;
        std::vector<qint64> sorted = waits;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, size_t(share * double(sorted.size())))];
    }
    qint64 Longest() const { return waits.empty() ? -1 : *std::max_element(waits.begin(), waits.end()); }
};

// GET / over a new TLS connection at `pace`, as a browser or a person at `openssl s_client`
// asks: the whole answer within kLimitMs (not counting the pauses).
void Ask(int port, SSL_CTX* tls, const Pace& pace, Tally& tally)
{
    ++tally.asked;
    QElapsedTimer clock;
    clock.start();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        ++tally.dropped;
        return;
    }
    timeval bound{kLimitMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    const sockaddr_in addr = clientsockets::Loopback(port);
    enum class Outcome { Answered, Dropped, Late } outcome = Outcome::Dropped;
    const int paused = pace.beforeHello + pace.afterHandshake + pace.betweenParts;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        outcome = errno == EINPROGRESS || errno == EAGAIN ? Outcome::Late : Outcome::Dropped;
    } else {
        QThread::msleep(pace.beforeHello);
        SSL* ssl = SSL_new(tls);
        SSL_set_fd(ssl, fd);
        const QByteArray line = "GET / HTTP/1.1\r\n", rest = "Host: 127.0.0.1\r\n\r\n";
        const auto send = [&](const QByteArray& bytes) { return SSL_write(ssl, bytes.constData(), int(bytes.size())) == bytes.size(); };
        bool sent = SSL_connect(ssl) == 1;
        if (sent) {
            QThread::msleep(pace.afterHandshake);
            if (pace.betweenParts > 0) {
                sent = send(line);
                QThread::msleep(pace.betweenParts);
                sent = sent && send(rest);
            } else {
                sent = send(line + rest);
            }
        }
        QByteArray answer;
        if (sent) {
            char chunk[4096];
            int n;
            while (clock.elapsed() - paused < kLimitMs && (n = SSL_read(ssl, chunk, sizeof chunk)) > 0)
                answer.append(chunk, n);
        }
        if (answer.startsWith("HTTP/1.1 200") && answer.contains("</html>"))
            outcome = Outcome::Answered;
        else if (clock.elapsed() - paused >= kLimitMs - 100)
            outcome = Outcome::Late;
        SSL_free(ssl);
    }
    ::close(fd);
    switch (outcome) {
    case Outcome::Answered: tally.waits.push_back(clock.elapsed() - paused); break;
    case Outcome::Dropped: ++tally.dropped; break;
    case Outcome::Late: ++tally.late; break;
    }
}

// The machine's TcpExt counter `name` (ListenOverflows, SyncookiesSent).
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

QByteArray LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').mid(0, 3).join(' ') : QByteArray("?");
}

// A flood that runs until told to stop, counting the connections it opened.
using Flood = std::function<void(int port, const std::atomic<bool>& stop, std::atomic<qint64>& opened)>;

// What one server did beside one flood.
struct Run {
    Tally prompt;
    Tally slow[std::size(kSlow)];
    qint64 floodRate = 0;
    qint64 cookies = 0;
    qint64 overflows = 0;
    int descriptors = 0;   // the most the server held
    long residentKb = 0;   // the most the server held
};

Run Phase(const QString& program, const QStringList& args, SSL_CTX* tls, int requests, const Flood& flood)
{
    Run run;
    ServerProgram server;
    if (!server.Start(program, args))
        return run;
    std::atomic<bool> stop{false};
    std::atomic<qint64> opened{0};
    std::thread flooding([&] { flood(server.Port(), stop, opened); });
    QThread::msleep(1000);
    const qint64 overflows = TcpExt("ListenOverflows"), cookies = TcpExt("SyncookiesSent");
    QElapsedTimer clock;
    clock.start();
    const qint64 before = opened;
    std::atomic<bool> asked{false};
    std::thread watching([&] {
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(server.Pid()));
        while (!asked) {
            const int held = int(fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
            run.descriptors = std::max(run.descriptors, held);
            run.residentKb = std::max(run.residentKb, server.StatusKb("VmRSS:"));
            QThread::msleep(100);
        }
    });
    std::mutex talliesMutex;
    std::vector<std::thread> clients;
    for (int i = 0; i < kPromptClients; ++i)
        clients.emplace_back([&] {
            Tally mine;
            for (int r = 0; r < requests / kPromptClients; ++r) {
                Ask(server.Port(), tls, kPrompt, mine);
                QThread::msleep(50);
            }
            std::lock_guard lock(talliesMutex);
            run.prompt.Add(mine);
        });
    std::atomic<int> promptLeft{kPromptClients};
    std::vector<std::thread> slow;
    for (size_t k = 0; k < std::size(kSlow); ++k)
        for (int i = 0; i < kSlowClientsEach; ++i)
            slow.emplace_back([&, k] {
                Tally mine;
                do
                    Ask(server.Port(), tls, kSlow[k], mine);
                while (promptLeft > 0);
                std::lock_guard lock(talliesMutex);
                run.slow[k].Add(mine);
            });
    for (std::thread& t : clients) {
        t.join();
        --promptLeft;
    }
    for (std::thread& t : slow)
        t.join();
    run.floodRate = qint64(double(opened - before) * 1000 / double(std::max<qint64>(1, clock.elapsed())));
    run.overflows = TcpExt("ListenOverflows") - overflows;
    run.cookies = TcpExt("SyncookiesSent") - cookies;
    asked = true;
    watching.join();
    stop = true;
    flooding.join();
    return run;
}

QByteArray SlowText(const Tally* slow)
{
    QByteArray text;
    int answered = 0, asked = 0;
    for (size_t k = 0; k < std::size(kSlow); ++k) {
        answered += slow[k].Answered();
        asked += slow[k].asked;
        text += QByteArray(k ? ", " : "") + kSlow[k].what + " " + QByteArray::number(slow[k].Answered()) + "/" +
                QByteArray::number(slow[k].asked);
    }
    return QByteArray::number(answered) + " of " + QByteArray::number(asked) + " (" + text + ")";
}

void Print(const char* who, const Run& r, const QByteArray& load)
{
    const Tally& p = r.prompt;
    std::printf("  %s (load %s): flood %lld connections a second, %lld SYN cookies, %lld listen overflows\n", who, load.constData(),
                r.floodRate, r.cookies, r.overflows);
    std::printf("    prompt requests: median %lld ms, 90th percentile %lld ms, 99th percentile %lld ms, longest %lld ms\n", p.At(0.5),
                p.At(0.9), p.At(0.99), p.Longest());
    std::printf("    %d of %d answered, %lld of them in 1 s or more; %d dropped, %d not answered within %d s\n", p.Answered(), p.asked,
                p.Slow(), p.dropped, p.late, kLimitMs / 1000);
    std::printf("    late and pausing clients answered: %s\n", SlowText(r.slow).constData());
    std::printf("    server: at most %d descriptors and %.1f MB resident\n", r.descriptors, double(r.residentKb) / 1024);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A client put out is told so by its write failing.
    std::signal(SIGPIPE, SIG_IGN);
    // The servers compared: NAME=PROGRAM or PROGRAM (named by its path).
    std::vector<std::pair<QString, QString>> servers;
    std::vector<int> phases;
    int load = 0;
    int requests = 160;
    int rounds = 1;
    const QStringList arguments = app.arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        bool number = false;
        const int phase = arguments[i].toInt(&number);
        if (arguments[i] == QLatin1String("--load") && i + 1 < arguments.size())
            load = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--requests") && i + 1 < arguments.size())
            requests = std::max(kPromptClients, arguments[++i].toInt());
        else if (arguments[i] == QLatin1String("--rounds") && i + 1 < arguments.size())
            rounds = std::max(1, arguments[++i].toInt());
        else if (number)
            phases.push_back(phase);
        else if (const qsizetype at = arguments[i].indexOf(QLatin1Char('=')); at > 0)
            servers.emplace_back(arguments[i].left(at), arguments[i].mid(at + 1));
        else
            servers.emplace_back(arguments[i], arguments[i]);
    }
    if (servers.empty())
        servers.emplace_back(QStringLiteral("this tree"), QStringLiteral(PRYX_SERVER_PROGRAM));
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

    for (const auto& [name, program] : servers)
        std::printf("server %s: %s\n", qPrintable(name), qPrintable(program));
    if (load > 0)
        std::printf("%d busy threads\n", load);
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
        {"a ring of 3,000 connections that send nothing, reopened as fast as they go",
         [](int port, const std::atomic<bool>& stop, std::atomic<qint64>& opened) { RingOfSilent(port, 3000, true, stop, opened); }},
        {"600 connections that send nothing, each opened again when dropped",
         [](int port, const std::atomic<bool>& stop, std::atomic<qint64>& opened) { KeepSilent(port, 600, stop, opened); }},
        {"1,000 connections that send nothing, each opened again when dropped",
         [](int port, const std::atomic<bool>& stop, std::atomic<qint64>& opened) { KeepSilent(port, 1000, stop, opened); }},
    };
    constexpr int kPhases = int(std::size(floods));
    // Each phase's runs of each server, the servers in turn.
    std::map<std::pair<int, size_t>, std::vector<Run>> all;
    for (int round = 1; round <= rounds; ++round)
        for (int phase = 1; phase <= kPhases; ++phase) {
            if (!runs(phase))
                continue;
            std::printf("%d. %s%s:\n", phase, floods[phase - 1].what, rounds > 1 ? qPrintable(QStringLiteral(", round %1").arg(round)) : "");
            for (size_t s = 0; s < servers.size(); ++s) {
                const QByteArray load = LoadAverage();
                const Run run = Phase(servers[s].second, tls.Args(), tls.Client(), requests, floods[phase - 1].flood);
                Print(qPrintable(servers[s].first), run, load);
                all[{phase, s}].push_back(run);
            }
        }
    if (rounds > 1 || servers.size() > 1) {
        std::printf("\nAll rounds (prompt requests' waits in ms; answered of asked; the most descriptors and MB of a run):\n");
        // The slow clients answered of asked by kind, as kSlow lists them.
        std::printf("%-3s %-14s %6s %6s %6s %7s %5s %11s %8s %8s %8s %8s %11s %7s %9s\n", "", "server", "median", "90th", "99th", "longest",
                    ">=1s", "answered", "hello 2s", "hello 5s", "pause 2s", "2 parts", "descriptors", "MB", "cookies");
        for (const auto& [key, list] : all) {
            Run sum;
            for (const Run& r : list) {
                sum.prompt.Add(r.prompt);
                for (size_t k = 0; k < std::size(kSlow); ++k)
                    sum.slow[k].Add(r.slow[k]);
                sum.descriptors = std::max(sum.descriptors, r.descriptors);
                sum.residentKb = std::max(sum.residentKb, r.residentKb);
                sum.cookies += r.cookies;
            }
            QByteArray slow;
            for (const Tally& t : sum.slow)
                slow += QByteArray::number(t.Answered()).rightJustified(5) + "/" + QByteArray::number(t.asked).leftJustified(3);
            const Tally& p = sum.prompt;
            std::printf("%-3d %-14s %6lld %6lld %6lld %7lld %5lld %5d/%-5d%s %11d %7.1f %9lld\n", key.first,
                        qPrintable(servers[key.second].first.left(14)), p.At(0.5), p.At(0.9), p.At(0.99), p.Longest(), p.Slow(),
                        p.Answered(), p.asked, slow.constData(), sum.descriptors, double(sum.residentKb) / 1024, sum.cookies);
        }
    }
    unloaded = true;
    for (std::thread& t : busy)
        t.join();
    return 0;
}
