// The local publisher server's policies on their own, on a clock the test sets: what the
// answers may hold in the kernel, when a client that takes nothing is cut off, and which
// connection makes room for a newcomer. The socket loops only carry out what they decide.
#include "tools/server/AdmissionOrder.h"
#include "tools/server/FileSignature.h"
#include "tools/server/MailShares.h"
#include "tools/server/PublisherServer.h"
#include "tools/server/RequestBudget.h"
#include "tools/server/SendBudget.h"
#include "tools/server/StallJudge.h"
#include "tools/server/WorkQueue.h"
#include "tests/tools/ClientSockets.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace server_policies_test {

using pryxserver::AdmissionOrder;
using pryxserver::Clock;
using pryxserver::SendBudget;
using pryxserver::StallJudge;

namespace {

const Clock::time_point kStart = Clock::time_point() + std::chrono::hours(1);

Clock::time_point At(int ms)
{
    return kStart + std::chrono::milliseconds(ms);
}

// A connection whose request is coming, as the admission order is told of it.
struct Incoming {
    quint64 id;
    int heardMs;   // when its client last sent bytes, or was taken in
    int steps;
    std::optional<int> connectedMs = std::nullopt;   // before it was taken in: the kernel held it
};

void TrackAll(AdmissionOrder& order, const std::vector<Incoming>& incoming)
{
    for (const Incoming& i : incoming)
        order.Track(i.id, At(i.heardMs), i.steps, i.connectedMs ? std::optional(At(*i.connectedMs)) : std::nullopt);
}

} // namespace

TEST(SendBudget, GrantsTheFullSendBufferOnlyWhileEveryPlaceTogetherStaysWithinTheBound)
{
    constexpr int kFull = 64 * 1024;
    constexpr int kMin = 4096;
    // A full answer holds 2 × 64 KiB + a 16 KiB chunk = 147,456 bytes, a small one 12,288.
    const struct {
        const char* what;
        qint64 bound;
        size_t places;
        int answers;
        int least;  // two of the connection's segments
        int full;   // answers granted the full buffer
        int small;  // what the others are granted
    } cases[] = {
        {"the server's defaults", 64 * 1024 * 1024, 4096, 200, 0, 124, kMin},
        // 40 × 12,288 kept for small ones, and four full ones in what is left of 1 MiB.
        {"forty readers within 1 MiB", 1024 * 1024, 40, 40, 0, 4, kMin},
        {"room for every place", 40 * 147456, 40, 40, 0, 40, kMin},
        {"not even room for the small ones", 100 * 1000, 40, 40, 0, 0, kMin},
        // Two 1,460-byte segments: a grant of 2,920 would wait on every delayed acknowledgement.
        {"the least that is not held up by delayed acknowledgements", 1024 * 1024, 40, 40, 2 * 1460, 4, kMin},
        // 40 × 12,288 kept; a full grant adds 135,168, one of two 16 KiB segments 69,632.
        {"two large segments when the full buffer no longer fits", 1024 * 1024 + 69632, 40, 40, 32 * 1024, 4, 32 * 1024},
        // Loopback's segments: two of them take more than the full buffer, which grows to them.
        {"segments larger than the full buffer", 4 * 1024 * 1024, 40, 40, 2 * 65483, 13, kMin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SendBudget budget(c.bound, kFull, kMin, c.places);
        const int fullBuffer = std::max(kFull, c.least);
        int full = 0;
        std::vector<int> others;
        qint64 most = 0;
        for (int i = 0; i < c.answers; ++i) {
            const int buffer = budget.Grant(quint64(i), c.least);
            if (buffer == fullBuffer)
                ++full;
            else
                others.push_back(buffer);
            most = std::max(most, budget.WorstCase());
        }
        EXPECT_EQ(full, c.full);
        if (full < c.answers) {
            EXPECT_EQ(others.front(), c.small);
        }
        if (SendBudget::Holds(kMin) * qint64(c.places) <= c.bound) {
            EXPECT_LE(most, c.bound);
        }
    }
}

TEST(SendBudget, RoomThatFreesGoesToTheOldestAnswersStillOnASmallerBuffer)
{
    using Grown = std::vector<std::pair<quint64, int>>;
    // For 40 places: four full grants (64 KiB), then room for one of two 16 KiB segments.
    constexpr qint64 kBound = 1024 * 1024 + 69632;
    SendBudget budget(kBound, 64 * 1024, 4096, 40);
    std::vector<int> granted;
    for (quint64 i = 0; i < 7; ++i)
        granted.push_back(budget.Grant(i, i == 5 ? 32 * 1024 : 0));
    EXPECT_EQ(granted, (std::vector<int>{65536, 65536, 65536, 65536, 4096, 32768, 4096}));
    EXPECT_EQ(budget.Regrant(), Grown{});
    // A small place gone frees too little for anyone.
    budget.Release(6);
    EXPECT_EQ(budget.Regrant(), Grown{});
    // A full one gone: the oldest small one takes its room.
    budget.Release(1);
    EXPECT_EQ(budget.Regrant(), (Grown{{4, 65536}}));
    budget.Release(0);
    budget.Release(2);
    EXPECT_EQ(budget.Regrant(), (Grown{{5, 65536}}));
    EXPECT_LE(budget.WorstCase(), kBound);
    // A newcomer while an older one waits for room gets what is left, and the older one the
    // next room.
    EXPECT_EQ(budget.Grant(7), 65536);
    EXPECT_EQ(budget.Grant(8), 4096);
    budget.Release(3);
    EXPECT_EQ(budget.Regrant(), (Grown{{8, 65536}}));
    EXPECT_LE(budget.WorstCase(), kBound);

    // An older answer whose segments need more than the room freed (loopback's, two of them
    // above the full buffer) is not overtaken by a younger one that would fit.
    SendBudget aged(kBound, 64 * 1024, 4096, 40);
    for (quint64 i = 0; i < 4; ++i)
        ASSERT_EQ(aged.Grant(i), 65536);
    EXPECT_EQ(aged.Grant(4, 2 * 65483), 4096);
    EXPECT_EQ(aged.Grant(5), 4096);
    aged.Release(0);
    EXPECT_EQ(aged.Regrant(), Grown{});
    aged.Release(1);
    EXPECT_EQ(aged.Regrant(), (Grown{{4, 2 * 65483}}));
    EXPECT_LE(aged.WorstCase(), kBound);
}

TEST(StallJudge, CutsOffAClientOnlyOnceItHasTakenNothingForAsLongAsItsBufferAllows)
{
    pryxserver::ServerLimits limits;
    limits.idleMs = 1000;
    limits.slowReaderBytesPerSecond = 4096;
    limits.readerStallMs = 30000;
    struct Look {
        int ms;
        quint64 acked;
        bool serverWaits = false;
    };
    const struct {
        const char* what;
        std::vector<Look> looks;
        int cutAt;   // the look that cuts it off, -1 for none
    } cases[] = {
        {"one that takes nothing goes after the idle time", {{0, 0}, {999, 0}, {1000, 0}}, 1000},
        {"the server's own wait is not the client's", {{0, 0, true}, {900, 0, true}, {1899, 0}, {1900, 0}}, 1900},
        // 8 KiB taken at once: the time a slow reader takes to empty such a buffer.
        {"a small buffer taken at once", {{0, 0}, {10, 8192}, {2009, 8192}, {2010, 8192}}, 2010},
        // 128 KiB would take 32 s at 4 KiB/s: the stall bound is the most.
        {"a large buffer is given the stall bound at most", {{0, 0}, {100, 131072}, {30099, 131072}, {30100, 131072}}, 30100},
        // What it may hold is what it took without a pause, not all it took.
        {"pauses do not add up to a larger buffer",
         {{0, 0}, {10, 4096}, {1500, 8192}, {3000, 12288}, {3999, 12288}, {4000, 12288}}, 4000},
        {"a steady slow reader is never cut off", {{0, 0}, {900, 1000}, {1800, 2000}, {2700, 3000}, {3600, 4000}}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StallJudge judge(limits);
        judge.Start(kStart, 0);
        int cutAt = -1;
        for (const Look& look : c.looks)
            if (cutAt < 0 && judge.Stalled(At(look.ms), look.acked, look.serverWaits))
                cutAt = look.ms;
        EXPECT_EQ(cutAt, c.cutAt);
    }
}

TEST(StallJudge, AClientThatTakesAgainAfterAPauseHasShownItReadsAndKeepsItsPlace)
{
    pryxserver::ServerLimits limits;
    limits.idleMs = 1000;
    struct Step {
        int ms;
        quint64 acked;        // a look at the client; with `wrote` the server wrote instead
        bool serverWaits = false;
        bool wrote = false;
        int stalledSince = 0;   // after the step; -1: it has shown it reads
    };
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"taken again after the idle time",
         {{10, 8192, false, false, 10}, {500, 0, false, true}, {1400, 8192, false, false, 500}, {1600, 16384, false, false, -1}}},
        {"a pause of exactly the idle time", {{10, 8192, false, false, 10}, {1010, 16384, false, false, -1}}},
        {"a shorter pause shows nothing", {{10, 8192, false, false, 10}, {1009, 16384, false, false, 1009}}},
        // The pause is the client's only from the server's own wait on.
        {"the server's own wait is no pause of the client",
         {{10, 8192, false, false, 10}, {900, 8192, true, false, 900}, {1500, 16384, false, false, 1500}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StallJudge judge(limits);
        judge.Start(kStart, 0);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.ms);
            if (step.wrote) {
                judge.Wrote(At(step.ms));
                continue;
            }
            EXPECT_FALSE(judge.Stalled(At(step.ms), step.acked, step.serverWaits));
            EXPECT_EQ(judge.StalledSince(), step.stalledSince < 0 ? Clock::time_point::max() : At(step.stalledSince));
        }
    }
}

TEST(StallJudge, ReadsWhatTheOtherSideOfATcpConnectionAcknowledged)
{
    const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listening, 1), 0);
    ASSERT_EQ(::getsockname(listening, reinterpret_cast<sockaddr*>(&addr), &length), 0);
    const int client = clientsockets::Connect(ntohs(addr.sin_port));
    ASSERT_GE(client, 0);
    const int server = ::accept(listening, nullptr, nullptr);
    ASSERT_GE(server, 0);
    EXPECT_EQ(pryxserver::AcknowledgedBytes(server), 0u);
    const std::string bytes(5000, 'x');
    ASSERT_EQ(::send(server, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    EXPECT_TRUE(clientsockets::WaitUntil([&] { return pryxserver::AcknowledgedBytes(server) == bytes.size(); }, 5000));
    for (const int fd : {client, server, listening})
        ::close(fd);
}

TEST(AdmissionOrder, BeyondTheBoundTheIncomingConnectionLeastLikelyToSendItsRequestGoesNeverOneWhoseHandshakeGoesOn)
{
    pryxserver::ServerLimits limits;
    limits.maxIncoming = 2;
    // Three incoming where two may be: a newcomer has just been taken in, and one goes.
    const struct {
        const char* what;
        std::vector<Incoming> incoming;
        int nowMs;
        std::optional<quint64> dropped;
    } cases[] = {
        {"within the bound no one goes", {{1, 0, 0}, {2, 0, 1}}, 5000, std::nullopt},
        {"one that sent nothing for a moment goes first", {{1, 0, 0}, {2, 100, 1}, {3, 50, 2}}, 300, 1},
        // A TLS client on a busy machine may take that long to send its hello.
        {"one that connected less than a moment ago keeps its place", {{1, 0, 0}, {2, 100, 1}, {3, 50, 1}}, 249, 3},
        {"and goes once it is a moment", {{1, 0, 0}, {2, 100, 1}, {3, 50, 1}}, 250, 1},
        {"else one that sent half a request, the quietest", {{1, 200, 0}, {2, 100, 1}, {3, 50, 1}}, 300, 3},
        // Newcomers are never held back: under a flood each that sent nothing has as long as
        // the places allow, the first in going first.
        {"else the first in of those that sent nothing, however young", {{1, 295, 0}, {2, 290, 0}, {3, 280, 2}}, 300, 2},
        {"a newcomer whose hello came stays beside those that sent nothing", {{1, 299, 0}, {2, 298, 0}, {3, 300, 2}}, 300, 2},
        {"a newcomer that sent nothing goes before any whose handshake goes on", {{1, 0, 2}, {2, 100, 2}, {3, 300, 0}}, 300, 3},
        // Taken in silent once the kernel's hold is over, it has been silent since its connect.
        {"one the kernel held goes before one that sent half a request", {{1, 300, 0, -700}, {2, 100, 1}, {3, 50, 1}}, 300, 1},
        {"of those that sent nothing, the first to connect", {{1, 200, 0}, {2, 290, 0, -710}, {3, 280, 2}}, 300, 2},
        // Through a SYN cookie a connection comes in at once, with or without its first bytes.
        {"one taken in as it connected keeps its moment", {{1, 300, 0, 300}, {2, 100, 1}, {3, 50, 1}}, 300, 3},
        {"one whose handshake was answered goes last, the quietest", {{1, 100, 2}, {2, 0, 2}, {3, 50, 2}}, 200, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AdmissionOrder order(limits);
        TrackAll(order, c.incoming);
        EXPECT_EQ(order.MakeRoom(At(c.nowMs)), c.dropped);
    }
}

TEST(AdmissionOrder, WhileFullThoseThatSentNothingForTheCrowdedTimeGoAtOnceAndOneThatSpokeOnlyOnceAllHaveSpoken)
{
    pryxserver::ServerLimits limits;
    limits.maxIncoming = 3;
    limits.crowdedRequestMs = 1000;
    const struct {
        const char* what;
        std::vector<Incoming> incoming;
        int nowMs;
        std::vector<quint64> crowded;
        int nextMs;   // -1: none
    } cases[] = {
        {"not full", {{1, 0, 1}, {2, 0, 0}}, 5000, {}, -1},
        {"those that sent nothing, once due", {{1, 0, 0}, {2, 200, 0}, {3, 900, 0}}, 1500, {1, 2}, 1000},
        // A person typing a request, or pausing after the handshake, beside connections that
        // send nothing: they make room, and it keeps its place.
        {"one that spoke stays while any that sent nothing is in", {{1, 0, 1}, {2, 500, 2}, {3, 900, 0}}, 1500, {}, 1900},
        {"even once those are due and go", {{1, 0, 1}, {2, 500, 2}, {3, 900, 0}}, 1900, {3}, 1900},
        {"full of ones that spoke, the quietest goes", {{1, 100, 2}, {2, 0, 1}, {3, 50, 1}}, 1500, {2}, 1000},
        {"of a handshake answered, the last", {{1, 0, 2}, {2, 400, 1}, {3, 50, 2}}, 1500, {2}, 1000},
        {"until there is room", {{1, 0, 1}, {2, 10, 1}, {3, 20, 1}, {4, 30, 2}}, 1500, {1, 2}, 1000},
        {"none quiet for the time", {{1, 600, 1}, {2, 700, 2}, {3, 800, 1}}, 1500, {}, 1600},
        // However long the kernel held it, a client has the time to speak once taken in.
        {"one the kernel held, from when it was taken in", {{1, 900, 0, -100}, {2, 0, 1}, {3, 10, 2}}, 1500, {}, 1900},
        {"and once that is over", {{1, 900, 0, -100}, {2, 0, 1}, {3, 10, 2}}, 1900, {1}, 1900},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AdmissionOrder order(limits);
        TrackAll(order, c.incoming);
        std::vector<quint64> crowded = order.Crowded(At(c.nowMs));
        std::sort(crowded.begin(), crowded.end());
        EXPECT_EQ(crowded, c.crowded);
        EXPECT_EQ(order.NextCrowded(), c.nextMs < 0 ? Clock::time_point::max() : At(c.nextMs));
    }
    // Bytes came from one: it is judged from then; one that goes is forgotten.
    AdmissionOrder order(limits);
    order.Track(1, At(0), 1);
    order.Track(2, At(500), 2);
    order.Track(3, At(600), 1);
    EXPECT_EQ(order.Crowded(At(1600)), (std::vector<quint64>{1}));
    order.Track(1, At(1400), 1);
    EXPECT_EQ(order.Crowded(At(1600)), (std::vector<quint64>{3}));
    order.Forget(3);
    EXPECT_TRUE(order.Crowded(At(5000)).empty()) << "no longer full";
    EXPECT_EQ(order.Incoming(), 2);
}

TEST(AdmissionOrder, AtTheBoundOfConnectionsOnlyOneThatDidNothingForASecondMakesRoom)
{
    pryxserver::ServerLimits limits;
    const struct {
        int idleMs;
        int stalledMs;
        int nowMs;
        bool replaced;
    } cases[] = {
        {5000, 0, 999, false},
        {5000, 0, 1000, true},
        {500, 0, 499, false},
        {500, 0, 500, true},
    };
    for (const auto& c : cases) {
        limits.idleMs = c.idleMs;
        AdmissionOrder order(limits);
        EXPECT_EQ(order.MayReplace(At(c.stalledMs), At(c.nowMs)), c.replaced) << c.idleMs << " " << c.nowMs;
    }
    EXPECT_FALSE(AdmissionOrder(limits).MayReplace(Clock::time_point::max(), At(100000))) << "one that has shown it reads";
}

TEST(WorkQueue, RunsTheJobOfLeastRankFirstAndJobsOfTheSameRankInTurn)
{
    std::mutex mutex;
    std::string ran;
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    {
        pryxserver::WorkQueue queue(1);
        // The one thread is held while the others are posted.
        queue.Post([&] {
            started.set_value();
            released.wait();
        });
        started.get_future().wait();
        const std::pair<char, qint64> jobs[] = {{'a', 5}, {'b', 0}, {'c', 5}, {'d', 2}, {'e', 0}};
        for (const auto& [name, rank] : jobs)
            queue.Post([&, name = name] {
                std::lock_guard lock(mutex);
                ran += name;
            }, rank);
        release.set_value();
        for (;;) {
            std::lock_guard lock(mutex);
            if (ran.size() == std::size(jobs))
                break;
        }
    }
    EXPECT_EQ(ran, "bedac");
}

TEST(FileSignatures, AnAnswerWaitsOnlyWhileWhatGoesBeforeItsSignatureIsWithinTheBound)
{
    constexpr qint64 kMiB = 1024 * 1024;
    QTemporaryDir dir;
    // Sparse: quick to make.
    const auto make = [&](const QString& name, qint64 size) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.resize(size);
    };
    for (const auto& [name, size] : {std::pair{"a", 400 * kMiB}, {"b", 400 * kMiB}, {"c", 400 * kMiB}, {"d", 220 * kMiB}, {"mid", 16 * kMiB},
                                     {"small", 4 * kMiB}, {"x", 60 * kMiB}})
        ASSERT_TRUE(make(name, size));
    const QByteArray key(64, 'k');
    pryxserver::FileSignatures signatures;
    signatures.SetBound(1024 * kMiB);
    const auto of = [&](const char* name) { return signatures.Of(*pryxserver::ServedFile::OpenBelow(dir.path(), name), key, false); };
    const auto waits = [&](const char* name) { return signatures.Wait(of(name)) != nullptr; };
    const auto a = of("a");
    auto waitA = signatures.Wait(a);
    EXPECT_TRUE(waitA) << "nothing else is waited for";
    const auto b = of("b");
    auto waitB = signatures.Wait(b);
    EXPECT_TRUE(waitB) << "400 MiB before it";
    const auto c = of("c");
    EXPECT_FALSE(signatures.Wait(c)) << "800 MiB before it";
    EXPECT_TRUE(waits("a")) << "already waited for";
    // Smaller files asked for now go first: nothing is before them.
    EXPECT_TRUE(waits("small"));
    auto waitD = signatures.Wait(of("d"));
    EXPECT_TRUE(waitD);
    EXPECT_TRUE(waits("mid")) << "1,036 MiB in all, none before it";
    waitD.reset();
    // Signed as far as leaves room: 400 + 224 + 400 MiB.
    for (int piece = 0; piece < 176; ++piece)
        ASSERT_EQ(b->Advance(), nullptr);
    EXPECT_EQ(b->Signed(), 176 * kMiB);
    EXPECT_TRUE(waits("c"));
    // An answer that ended waits for nothing more.
    waitB.reset();
    waitA.reset();
    auto waitC = signatures.Wait(c);
    EXPECT_TRUE(waits("a")) << "800 MiB in all";
    waitC.reset();

    // Whatever goes first, all that is waited for stays within twice the bound: here files
    // each a little smaller than the one asked for before, each going before all others.
    pryxserver::FileSignatures chain;
    chain.SetBound(64 * kMiB);
    const auto inChain = [&](const QString& name) {
        return chain.Wait(chain.Of(*pryxserver::ServedFile::OpenBelow(dir.path(), name), key, false));
    };
    const auto waitX = inChain("x");
    ASSERT_TRUE(waitX);
    std::vector<std::shared_ptr<pryxserver::SignatureBody>> smaller;
    for (int i = 1; i <= 18; ++i) {
        const QString name = "s" + QString::number(i);
        ASSERT_TRUE(make(name, 4 * kMiB - i * 1024));
        smaller.push_back(inChain(name));
        // The eighteenth would make 131.8 MiB in all.
        EXPECT_EQ(smaller.back() != nullptr, i <= 17) << i;
    }
}

TEST(FileSignatures, WorkAskedForLaterGoesFirstOnlyWhileLessThanSixteenTimesASignaturesSizeWasSignedSince)
{
    constexpr qint64 kMiB = 1024 * 1024;
    const QByteArray key(64, 'k');
    pryxserver::FileSignatures signatures;
    signatures.SetBound(32 * kMiB);
    const auto held = [&](qint64 size, quint64 generation) {
        return signatures.Of(pryxserver::ServedFile::InMemory(QByteArray(size, 'b'), {}, generation), key, false);
    };
    // 16 MiB: overtaken while less than 32 MiB (the bound, below sixteen times its size) was
    // signed since.
    const auto big = held(16 * kMiB, 1);
    const auto bigAnswer = signatures.Wait(big);
    ASSERT_TRUE(bigAnswer);
    // The pieces of what goes first are queued with the least rank.
    const auto first = [&](const std::shared_ptr<pryxserver::FileSignature>& s) {
        const auto answer = signatures.Wait(s);
        return answer && answer->WorkRank() < bigAnswer->WorkRank();
    };
    EXPECT_TRUE(first(held(kMiB, 2))) << "smaller, asked for together";
    // As large, asked for later: after it, not taken in turn with it.
    const auto later = signatures.Wait(held(16 * kMiB, 3));
    ASSERT_TRUE(later);
    EXPECT_GT(later->WorkRank(), bigAnswer->WorkRank());
    for (int piece = 0; piece < 15; ++piece)
        ASSERT_EQ(big->Advance(), nullptr);
    EXPECT_TRUE(first(held(kMiB, 4))) << "15 MiB signed since: 15 + 16 < 32";
    ASSERT_EQ(big->Advance(), nullptr);
    EXPECT_FALSE(first(held(kMiB, 5))) << "16 MiB signed since: 16 + 16, as much as it";
    EXPECT_TRUE(first(held(kMiB / 2, 6))) << "16 + 8 < 32";
}

TEST(FileSignatures, ASignatureIsMadeOnceForTheSameBytesHoweverManyOthersAreAskedForMeanwhile)
{
    const QByteArray key(64, 'k');
    pryxserver::FileSignatures signatures;
    const auto held = [&](quint64 generation) {
        return signatures.Of(pryxserver::ServedFile::InMemory(QByteArray(100, 'b'), {}, generation), key, false);
    };
    // One being made is found while an answer waits for it, one made among the latest made.
    const auto waited = held(1);
    const auto answer = signatures.Wait(waited);
    ASSERT_TRUE(answer);
    const auto made = held(2);
    while (!made->Advance()) {
    }
    quint64 generation = 3;
    const auto makeOthers = [&](size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const auto other = held(generation++);
            while (!other->Advance()) {
            }
        }
    };
    makeOthers(pryxserver::FileSignatures::kKeptSignatures - 1);
    EXPECT_EQ(held(1), waited);
    EXPECT_EQ(held(2), made);
    // Once more than that many others were made since it was last asked for, it is made again.
    makeOthers(pryxserver::FileSignatures::kKeptSignatures);
    EXPECT_EQ(held(1), waited);
    EXPECT_NE(held(2), made);
}

TEST(FileSignatures, AFileSentWholeIsSignedAsItIsRead)
{
    QTemporaryDir dir;
    QByteArray bytes(3 * 1024 * 1024 + 123, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 / 5);
    {
        QFile f(dir.filePath("package.exe"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    const pryxserver::SigningKeys keys = pryxserver::GenerateSigningKeys();
    // The signature that signing the file alone makes, spoiled or not.
    std::string expected[2];
    for (const bool spoiled : {false, true}) {
        pryxserver::FileSignatures alone;
        const auto s = alone.Of(*pryxserver::ServedFile::OpenBelow(dir.path(), "package.exe"), keys.secretKey, spoiled);
        const std::string* made = nullptr;
        while (!(made = s->Advance())) {
        }
        expected[spoiled] = *made;
    }
    ASSERT_NE(expected[0], expected[1]);
    for (const bool spoiled : {false, true}) {
        SCOPED_TRACE(spoiled);
        pryxserver::FileSignatures signatures;
        const auto file = pryxserver::ServedFile::OpenBelow(dir.path(), "package.exe");
        signatures.SignAsSent(*file->File(), *file, keys.secretKey, spoiled);
        // Sent in pieces of the sizes the send buffers give, none of them a whole number of others.
        for (const qint64 max : {16384, 4096, 12345, 16384}) {
            const auto piece = file->File()->Next(max, pryxserver::Clock::now());
            ASSERT_EQ(piece.size, max);
        }
        // An answer waiting for the signature meanwhile signs a piece of its own: the file sent
        // goes on from there.
        const auto waiting = signatures.Of(*pryxserver::ServedFile::OpenBelow(dir.path(), "package.exe"), keys.secretKey, spoiled);
        ASSERT_EQ(waiting->Advance(), nullptr);
        EXPECT_EQ(waiting->Signed(), 16384 + 4096 + 12345 + 16384 + 1024 * 1024);
        while (!file->File()->Next(10000, pryxserver::Clock::now()).end) {
        }
        const auto s = signatures.Of(*pryxserver::ServedFile::OpenBelow(dir.path(), "package.exe"), keys.secretKey, spoiled);
        ASSERT_TRUE(s->Made());
        EXPECT_EQ(*s->Advance(), expected[spoiled]);
        // Its answer is sent at once.
        const auto answer = signatures.Wait(s);
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->ReadsDisk());
    }
}

TEST(RequestBudget, ARequestLargerThanAHeadIsReadOnlyWhileAllThatIsComingFitsTheTotal)
{
    constexpr qint64 kKiB = 1024;
    pryxserver::RequestBudget budget(1024 * kKiB);
    // Within a head's bound: nothing of the total.
    EXPECT_EQ(budget.Hold(0, 32 * kKiB), 0);
    const qint64 first = budget.Hold(0, 300 * kKiB);
    EXPECT_EQ(first, 300 * kKiB);
    EXPECT_EQ(budget.Hold(0, 300 * kKiB), 300 * kKiB);
    EXPECT_EQ(budget.Hold(0, 300 * kKiB), 300 * kKiB);
    EXPECT_EQ(budget.Held(), 900 * kKiB);
    EXPECT_EQ(budget.Hold(0, 300 * kKiB), -1) << "1,200 KiB in all";
    EXPECT_EQ(budget.Hold(first, 500 * kKiB), -1) << "grown past the total";
    EXPECT_EQ(budget.Hold(first, 200 * kKiB), first) << "holds what it has";
    EXPECT_EQ(budget.Held(), 900 * kKiB);
    budget.Release(first);
    EXPECT_EQ(budget.Hold(0, 300 * kKiB), 300 * kKiB);
    EXPECT_FALSE(budget.TimeToTrim());
    for (int i = 0; i < 3; ++i)
        budget.Release(300 * kKiB);
    EXPECT_EQ(budget.Held(), 0);
    EXPECT_EQ(budget.Hold(0, 1024 * kKiB), 1024 * kKiB) << "exactly the total";
    EXPECT_EQ(budget.Hold(0, pryxserver::RequestBudget::kFree), 0) << "a head's bound holds nothing, even now";
    EXPECT_EQ(budget.Hold(0, pryxserver::RequestBudget::kFree + 1), -1);
    budget.Release(1024 * kKiB);
    pryxserver::RequestBudget exact(64 * 1024 * kKiB);
    exact.Release(exact.Hold(0, 8 * 1024 * kKiB));
    EXPECT_TRUE(exact.TimeToTrim()) << "8 MiB freed";
    pryxserver::RequestBudget freed(64 * 1024 * kKiB);
    for (int i = 0; i < 27; ++i)
        freed.Release(freed.Hold(0, 300 * kKiB));
    EXPECT_FALSE(freed.TimeToTrim()) << "7.9 MiB freed";
    freed.Release(freed.Hold(0, 300 * kKiB));
    EXPECT_TRUE(freed.TimeToTrim());
    EXPECT_FALSE(freed.TimeToTrim());
}

TEST(MailShares, AClientWaitingForAPlaceTakesThatOfTheHolderLeastOnItsWayToAMail)
{
    using pryxserver::MailShares;
    using Why = MailShares::Why;
    pryxserver::SmtpLimits limits;
    limits.maxClients = 2;
    limits.graceMs = 1000;
    limits.shareMs = 5000;
    const Clock::time_point never = Clock::time_point::max();
    const struct {
        const char* what;
        std::vector<MailShares::Holder> holders;
        int nowMs;
        std::optional<int> closed;   // -1: a place is free
        Why why = Why::Idling;
    } cases[] = {
        {"a place is free", {{At(0)}}, 0, -1},
        {"one that only chatters goes first", {{At(0)}, {At(500), never, true}}, 600, 1, Why::Idling},
        {"of those, the one longest without a step", {{At(500), never, true}, {At(200), never, true}}, 600, 1, Why::Idling},
        {"none that moved towards a mail within the grace", {{At(0)}, {At(300)}}, 999, std::nullopt},
        {"then the one longest without a step", {{At(300)}, {At(0)}}, 1000, 1, Why::NoStep},
        {"not one the sink owes its reply", {{At(0), never, true, true}, {At(900)}}, 1900, 1, Why::NoStep},
        {"mails under way keep their places for their share", {{At(4500), At(0)}, {At(4600), At(1000)}}, 4999, std::nullopt},
        {"then the longest mail goes", {{At(4500), At(0)}, {At(4600), At(1000)}}, 5000, 0, Why::MailTooLong},
        {"only when every place holds a mail", {{At(5500), At(0)}, {At(5500)}}, 6000, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MailShares shares(limits);
        const auto choice = shares.MakeRoom(c.holders, At(c.nowMs));
        ASSERT_EQ(choice.has_value(), c.closed.has_value());
        if (!choice)
            continue;
        EXPECT_EQ(choice->index, *c.closed);
        if (choice->index >= 0) {
            EXPECT_EQ(choice->why, c.why);
        }
    }
    // Room may be made once the stalest's grace or the longest mail's share is up.
    const MailShares shares(limits);
    EXPECT_EQ(shares.NextRoom({{At(4500), At(0)}, {At(4600), At(1000)}}, At(4800)), At(5000));
    EXPECT_EQ(shares.NextRoom({{At(100)}, {At(300)}}, At(500)), At(1100));
}

TEST(MailShares, AtTheBoundOfConnectionsTheOneSilentLongestSinceItsLastLineGoesForANewcomer)
{
    using pryxserver::MailShares;
    pryxserver::SmtpLimits limits;
    limits.graceMs = 1000;
    const struct {
        const char* what;
        std::vector<MailShares::Connection> connections;
        int nowMs;
        int closed;   // -1: none may go yet
        int atMs;     // when one may go
    } cases[] = {
        {"one greeted a moment ago that said nothing", {{At(0)}}, 250, 0, 250},
        {"but not before the moment is up", {{At(0)}}, 249, -1, 250},
        {"one that spoke keeps its place for the grace", {{At(0), true}}, 999, -1, 1000},
        {"and goes once it is up", {{At(0), true}}, 1000, 0, 1000},
        {"the one silent longest, not the first listed",
         {{At(900)}, {At(100), true}, {At(500), true}, {At(950)}}, 1200, 1, 1200},
        {"not the one just greeted while others spoke lately", {{At(0), true}, {At(100), true}, {At(1000)}}, 1000, 0, 1000},
        {"one whose mail is under way keeps its place", {{At(0), true, true}, {At(300), true}}, 1200, -1, 1300},
        {"none may go: one greeted just now waits for the others' grace",
         {{At(500), true}, {At(600), true}, {At(1000)}}, 1000, -1, 1250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MailShares shares(limits);
        const MailShares::Closing closing = shares.Newcomer(c.connections, At(c.nowMs));
        EXPECT_EQ(closing.index, c.closed);
        EXPECT_EQ(closing.at, At(c.atMs));
    }
}

} // namespace server_policies_test
