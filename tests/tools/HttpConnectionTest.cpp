// One connection of the publisher server, driven by hand on a set clock over a socket pair: a
// client that keeps its socket full is read a turn at a time, and its request's time is kept
// between turns; what it sends after its request, refused or answered, is dropped a turn at a
// time too.
#include "tools/server/HttpConnection.h"
#include "tools/server/RequestBudget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace http_connection_test {

using pryxserver::Clock;
using pryxserver::HttpConnection;

namespace {

// The bytes one turn reads from a client that always has more waiting. The tests count against
// this exact number, so it has to match the connection's own limit.
constexpr long kTurn = 64 * 1024;

// Stands in for the server around a connection. It keeps each request instead of handling it, so a
// test decides when, or whether, an answer comes, and it counts held bytes in a real RequestBudget
// that the test can inspect.
class Host : public pryxserver::ConnectionHost {
public:
    Served Serve(quint64, pryxserver::HttpRequest request) override
    {
        served.push_back(std::move(request));
        // Handed leaves the connection in Serving until the test itself calls Answer.
        return Served::Handed;
    }
    // Nothing to do: the one answer given in these tests has its content set in memory.
    void ReadDisk(quint64, std::shared_ptr<pryxserver::AnswerBody>, qint64) override {}
    qint64 HoldRequest(qint64 held, qint64 size) override { return budget.Hold(held, size); }
    void ReleaseRequest(qint64 held) override { budget.Release(held); }

    std::vector<pryxserver::HttpRequest> served;
    // 16 MiB is far more than the 200,000-byte body needs, so no request here is turned away for
    // lack of budget.
    pryxserver::RequestBudget budget{16 * 1024 * 1024};
};

// A request of a 200,000-byte body, as much of it as the socket holds sent already.
struct Client {
    int server = -1;
    int client = -1;
    std::string request = "POST /formpost HTTP/1.1\r\nHost: h\r\nContent-Type: text/plain\r\nContent-Length: 200000\r\n\r\n" +
                          std::string(200000, 'b');
    // Also the offset at which the next Send goes on, so Send can be called again whenever the
    // server has made room.
    long sent = 0;

    Client()
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds) != 0)
            return;
        server = fds[0];
        client = fds[1];
        // The kernel may cap this below the megabyte asked for, so a test has to check `sent`
        // rather than assume that the whole request fitted.
        const int buffer = 1 << 20;
        ::setsockopt(client, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        Send();
    }
    // Only the client's end is closed here, as the tests hand the server's end to an
    // HttpConnection.
    ~Client() { ::close(client); }
    void Send()
    {
        // The socket does not block, so a full one makes send fail and ends the loop with `sent`
        // at what was taken. MSG_NOSIGNAL turns a closed peer into a failed send rather than a
        // signal that would end the test program.
        for (ssize_t n; sent < long(request.size()) && (n = ::send(client, request.data() + sent, request.size() - size_t(sent), MSG_NOSIGNAL)) > 0;)
            sent += n;
    }
    // Bytes sent but not yet read by the connection. A failed query gives -1, which cannot pass
    // for a real count.
    long Unread() const
    {
        int n = 0;
        return ::ioctl(server, FIONREAD, &n) == 0 ? n : -1;
    }
};

} // namespace

TEST(HttpConnection, ReadsAClientThatKeepsItsSocketFullATurnAtATime)
{
    Client c;
    ASSERT_GE(c.server, 0);
    // With two turns' worth (131,072 bytes) waiting, the first turn is sure to stop at its own
    // limit and not because the socket ran empty.
    if (c.sent < 2 * kTurn)
        GTEST_SKIP() << "the socket pair holds only " << c.sent << " bytes";
    Host host;
    const pryxserver::ServerLimits limits;
    const Clock::time_point start = Clock::now();
    HttpConnection connection(1, c.server, nullptr, limits, host, start);

    connection.OnEvents(EPOLLIN, start);
    EXPECT_EQ(c.Unread(), c.sent - kTurn) << "one turn's worth is read";
    EXPECT_EQ(connection.GetState(), HttpConnection::State::Reading);
    // Only 65,536 bytes have been read by now, yet more than 200,000 are held: the whole announced
    // length is claimed before the body has come.
    EXPECT_GT(host.budget.Held(), 200000) << "its body is read only once it is held";
    EXPECT_LE(connection.NextTime(), start + std::chrono::milliseconds(1)) << "its next turn comes at once";

    // Turn after turn, as the loop calls it, until the request is whole.
    Clock::time_point now = start;
    // The request is 86 bytes of head and 200,000 of body, so turns of 65,536 bytes need four in
    // all, the first of them already taken. The cap of 20 makes a connection that gets nowhere
    // fail the check below instead of looping for ever.
    for (int turn = 0; turn < 20 && connection.GetState() == HttpConnection::State::Reading; ++turn) {
        // Fills the room the last turn made, so that the socket stays full for as long as any of
        // the request is left.
        c.Send();
        // The set clock moves by a millisecond a turn at most, so the request's time does not run
        // out during the loop.
        now = std::min(connection.NextTime(), now + std::chrono::milliseconds(1));
        connection.OnTimer(now);
    }
    ASSERT_EQ(connection.GetState(), HttpConnection::State::Serving);
    ASSERT_EQ(host.served.size(), 1u);
    EXPECT_EQ(host.served[0].body, std::string(200000, 'b'));
    EXPECT_EQ(host.budget.Held(), 0) << "a whole request holds nothing of the budget of those still coming";
}

TEST(HttpConnection, AClientThatKeepsItsSocketFullIsAnsweredOnceItsRequestTimeIsUp)
{
    Client c;
    ASSERT_GE(c.server, 0);
    Host host;
    const pryxserver::ServerLimits limits;
    const Clock::time_point start = Clock::now();
    // The request's time runs from `start`, so an event at exactly start + requestMs already
    // counts as too late.
    HttpConnection connection(1, c.server, nullptr, limits, host, start);

    // Bytes are still there to read when its time is up: they are not read on.
    connection.OnEvents(EPOLLIN, start + std::chrono::milliseconds(limits.requestMs));
    EXPECT_EQ(connection.GetState(), HttpConnection::State::Lingering);
    // Zeroed, and read one byte short of its size, so that it always ends in a null for the string
    // made from it.
    char answer[64] = {};
    ASSERT_GT(::recv(c.client, answer, sizeof answer - 1, 0), 0);
    EXPECT_STREQ(std::string(answer).substr(0, 13).c_str(), "HTTP/1.1 408 ");
    EXPECT_TRUE(host.served.empty());
}

TEST(HttpConnection, ARequestThatDribblesIsReadAfterAPauseWithWhatCameMeanwhile)
{
    const struct {
        const char* what;
        // 17 bytes end inside the request line. 2,000 bytes are the 84-byte head and 1,916 of the
        // 3,000 bytes of body.
        size_t first;     // bytes of the request sent at first
        // While paused the connection asks for no socket events at all and relies on the clock a
        // millisecond later. Otherwise it stays watched for input, and its next time is the
        // request's deadline.
        bool paused;
    } cases[] = {
        {"a few bytes", 17, true},
        {"a head and a kilobyte of its body", 2000, false},
    };
    const std::string request = "POST /formpost HTTP/1.1\r\nHost: h\r\nContent-Type: text/plain\r\nContent-Length: 3000\r\n\r\n" +
                                std::string(3000, 'b');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
        Host host;
        const pryxserver::ServerLimits limits;
        const Clock::time_point start = Clock::now();
        {
            // The inner scope ends the connection before the client's end is closed and before the
            // host it refers to goes.
            HttpConnection connection(1, fds[0], nullptr, limits, host, start);
            ASSERT_EQ(::send(fds[1], request.data(), c.first, MSG_NOSIGNAL), ssize_t(c.first));
            connection.OnEvents(EPOLLIN, start);
            ASSERT_EQ(connection.GetState(), HttpConnection::State::Reading);
            EXPECT_EQ(connection.Events(), c.paused ? 0u : uint32_t(EPOLLIN));
            EXPECT_EQ(connection.NextTime(), c.paused ? start + std::chrono::milliseconds(1) : start + std::chrono::milliseconds(limits.requestMs));
            // The rest comes in dribbles; what came is read in one go.
            for (size_t at = c.first; at < request.size(); at += 100)
                ASSERT_GT(::send(fds[1], request.data() + at, std::min<size_t>(100, request.size() - at), MSG_NOSIGNAL), 0);
            // For the paused case this call alone must read all the remaining 3,067 bytes, sent in
            // 31 pieces. For the other it comes long before the deadline and must do no harm.
            connection.OnTimer(start + std::chrono::milliseconds(1));
            // A connection that was not paused is waiting for its socket, so it needs the event
            // that epoll would have given.
            if (!c.paused)
                connection.OnEvents(EPOLLIN, start + std::chrono::milliseconds(1));
            EXPECT_EQ(connection.GetState(), HttpConnection::State::Serving);
        }
        ::close(fds[1]);
    }
}

TEST(HttpConnection, AClientThatStopsSendingHalfwayIsWatchedAgainRatherThanPolled)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    Host host;
    const pryxserver::ServerLimits limits;
    const Clock::time_point start = Clock::now();
    // Fixed when the connection is made: neither the pause nor bytes that come later move it.
    const Clock::time_point deadline = start + std::chrono::milliseconds(limits.requestMs);
    {
        HttpConnection connection(1, fds[0], nullptr, limits, host, start);
        // Cut in the middle of a header's name, so the two parts make sense only if the first is
        // kept over the pause.
        const std::string part = "GET /a HTTP/1.1\r\nHo";
        ASSERT_EQ(::send(fds[1], part.data(), part.size(), MSG_NOSIGNAL), ssize_t(part.size()));
        connection.OnEvents(EPOLLIN, start);
        ASSERT_EQ(connection.Events(), 0u) << "a dribble is read again after a pause";
        // Nothing came during the pause: the socket says when more comes, the clock only when
        // its time is up.
        Clock::time_point now = start + std::chrono::milliseconds(1);
        connection.OnTimer(now);
        EXPECT_EQ(connection.GetState(), HttpConnection::State::Reading);
        // Having found nothing to read, the connection goes back to waiting on the socket. Were it
        // to pause again, an idle client would cost a wake-up every millisecond until its
        // deadline.
        EXPECT_EQ(connection.Events(), uint32_t(EPOLLIN));
        EXPECT_EQ(connection.NextTime(), deadline);
        // The rest comes after a while and is read as it comes.
        const std::string rest = "st: h\r\n\r\n";
        ASSERT_EQ(::send(fds[1], rest.data(), rest.size(), MSG_NOSIGNAL), ssize_t(rest.size()));
        now += std::chrono::milliseconds(500);
        connection.OnEvents(EPOLLIN, now);
        EXPECT_EQ(connection.GetState(), HttpConnection::State::Serving);
    }
    ::close(fds[1]);
}

TEST(HttpConnection, AClientThatKeepsSendingIsReadATurnAtATimeBeforeAndAfterItsRequest)
{
    using State = HttpConnection::State;
    constexpr long kRead = 16 * 1024;   // what the request's first read takes
    // A turn is bounded by its number of reads as well as by its bytes. Without that, a client
    // sending single bytes could keep the loop on its connection for 65,536 reads.
    constexpr long kReads = 16;         // the reads of a turn
    const std::string request = "GET /a HTTP/1.1\r\nHost: h\r\n\r\n";
    const std::string head = "GET /a HTTP/1.1\r\nHost: h\r\nX-Long: ";
    const struct {
        const char* what;
        // SOCK_SEQPACKET keeps the bounds of each send, so one read takes one packet however much
        // room it has. SOCK_STREAM lets a read take all that fits.
        int type;
        std::string first;     // sent at once
        size_t more;           // bytes sent after it, each alone with SOCK_SEQPACKET
        State state;           // Serving: it is then answered
        // What is read in the two turns. The unfinished head takes 16 reads a turn, the first
        // giving its 34 bytes and the other 31 a byte each: 65. A refused or answered request has
        // its own first read and then two full turns of dropping: 1 + 32 = 33 or 28 + 32 = 60
        // bytes singly, and 16,384 + 131,072 = 147,456 from a full stream.
        long takenInTwoTurns;
    } cases[] = {
        {"a head sent a byte at a time", SOCK_SEQPACKET, head, 1000, State::Reading, long(head.size()) + 2 * kReads - 1},
        {"refused, its socket kept full", SOCK_STREAM, "\x16", 1 << 20, State::Lingering, kRead + 2 * kTurn},
        {"refused, sending a byte at a time", SOCK_SEQPACKET, "\x16", 1000, State::Lingering, 1 + 2 * kReads},
        {"answered, its socket kept full", SOCK_STREAM, request, 1 << 20, State::Serving, kRead + 2 * kTurn},
        {"answered, sending a byte at a time", SOCK_SEQPACKET, request, 1000, State::Serving, long(request.size()) + 2 * kReads},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, c.type | SOCK_NONBLOCK, 0, fds), 0);
        const int client = fds[1];
        // Larger than the megabyte sent, as the kernel charges the buffer for its own bookkeeping
        // too, which for a one-byte packet far outweighs the byte.
        const int buffer = 4 << 20;
        ::setsockopt(client, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        long sent = ::send(client, c.first.data(), c.first.size(), MSG_NOSIGNAL);
        // As much as the socket pair holds.
        const std::string more(c.type == SOCK_STREAM ? c.more : 1, 'm');
        for (size_t i = 0; i < (c.type == SOCK_STREAM ? 1 : c.more); ++i) {
            const ssize_t n = ::send(client, more.data(), more.size(), MSG_NOSIGNAL);
            // The buffer is full: what went in so far is enough if it passes the check below.
            if (n <= 0)
                break;
            sent += n;
        }
        // Something must be left after two turns, or the connection would run out of input and its
        // state and next time would show nothing about the limit.
        if (sent <= c.takenInTwoTurns) {
            ::close(client);
            GTEST_SKIP() << "the socket pair holds only " << sent << " bytes";
        }
        Host host;
        pryxserver::ServerLimits limits;
        // Well beyond the millisecond the two turns take, so that the lingering connection is
        // closed only by the last timer call.
        limits.lingerMs = 1000;
        const Clock::time_point start = Clock::now();
        {
            HttpConnection connection(1, fds[0], nullptr, limits, host, start);
            connection.OnEvents(EPOLLIN, start);
            ASSERT_EQ(connection.GetState(), c.state);
            if (c.state == State::Serving) {
                pryxserver::HttpAnswer answer;
                answer.SetContent("answer", "text/plain");
                // Answering also begins to drop what the client sent after its request, so this
                // call is the first of the two turns counted.
                connection.Answer(std::move(answer), 64 * 1024, start);
            }
            const State state = c.state == State::Serving ? State::Finishing : c.state;
            EXPECT_EQ(connection.GetState(), state);
            // More is left: its next turn comes at once, after the others'.
            const Clock::time_point next = connection.NextTime();
            EXPECT_LE(next, start + std::chrono::milliseconds(1));
            connection.OnTimer(next);
            EXPECT_EQ(connection.GetState(), state);
            long left = 0;
            char chunk[65536];
            // Empties the server's end behind the connection's back to count what it left unread.
            // This has to wait until both turns are over, as it takes the bytes they would have
            // read.
            for (ssize_t n; (n = ::recv(fds[0], chunk, sizeof chunk, MSG_DONTWAIT)) > 0;)
                left += n;
            EXPECT_EQ(sent - left, c.takenInTwoTurns);
            // The client sees its answer (the refusal, rather than a reset).
            char answer[16] = {};
            ::recv(client, answer, sizeof answer - 1, MSG_DONTWAIT);
            // A request still being read has had no answer: the recv above fails, the buffer stays
            // zeroed, and the empty string is what is expected.
            const char* expected = state == State::Finishing ? "HTTP/1.1 200 " : state == State::Lingering ? "HTTP/1.1 400 " : "";
            EXPECT_EQ(std::string(answer).substr(0, 13), expected);
            if (state == State::Lingering) {
                // The linger time counts from the refusal at `start`, and the turns taken since
                // have not extended it.
                connection.OnTimer(start + std::chrono::milliseconds(limits.lingerMs));
                EXPECT_EQ(connection.GetState(), State::Closed);
            }
        }
        ::close(client);
    }
}

} // namespace http_connection_test
