// One connection of the publisher server reading its request, driven by hand on a set clock
// over a socket pair: a client that keeps its socket full is read a turn at a time, and its
// request's time is kept between turns.
#include "tools/server/HttpConnection.h"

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

constexpr long kTurn = 64 * 1024;

class Host : public pryxserver::ConnectionHost {
public:
    bool Serve(quint64, pryxserver::HttpRequest request) override
    {
        served.push_back(std::move(request));
        return true;
    }
    void ReadDisk(quint64, std::shared_ptr<pryxserver::AnswerBody>, qint64) override {}
    qint64 HoldRequest(qint64, qint64 size) override { return size; }
    void ReleaseRequest(qint64) override {}

    std::vector<pryxserver::HttpRequest> served;
};

// A request of a 200,000-byte body, as much of it as the socket holds sent already.
struct Client {
    int server = -1;
    int client = -1;
    std::string request = "POST /formpost HTTP/1.1\r\nHost: h\r\nContent-Type: text/plain\r\nContent-Length: 200000\r\n\r\n" +
                          std::string(200000, 'b');
    long sent = 0;

    Client()
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds) != 0)
            return;
        server = fds[0];
        client = fds[1];
        const int buffer = 1 << 20;
        ::setsockopt(client, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        Send();
    }
    ~Client() { ::close(client); }
    void Send()
    {
        for (ssize_t n; sent < long(request.size()) && (n = ::send(client, request.data() + sent, request.size() - size_t(sent), MSG_NOSIGNAL)) > 0;)
            sent += n;
    }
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
    if (c.sent < 2 * kTurn)
        GTEST_SKIP() << "the socket pair holds only " << c.sent << " bytes";
    Host host;
    const pryxserver::ServerLimits limits;
    const Clock::time_point start = Clock::now();
    HttpConnection connection(1, c.server, nullptr, limits, host, start);

    connection.OnEvents(EPOLLIN, start);
    EXPECT_EQ(c.Unread(), c.sent - kTurn) << "one turn's worth is read";
    EXPECT_EQ(connection.GetState(), HttpConnection::State::Reading);
    EXPECT_LE(connection.NextTime(), start + std::chrono::milliseconds(1)) << "its next turn comes at once";

    // Turn after turn, as the loop calls it, until the request is whole.
    Clock::time_point now = start;
    for (int turn = 0; turn < 20 && connection.GetState() == HttpConnection::State::Reading; ++turn) {
        c.Send();
        now = std::min(connection.NextTime(), now + std::chrono::milliseconds(1));
        connection.OnTimer(now);
    }
    ASSERT_EQ(connection.GetState(), HttpConnection::State::Serving);
    ASSERT_EQ(host.served.size(), 1u);
    EXPECT_EQ(host.served[0].body, std::string(200000, 'b'));
}

TEST(HttpConnection, AClientThatKeepsItsSocketFullIsAnsweredOnceItsRequestTimeIsUp)
{
    Client c;
    ASSERT_GE(c.server, 0);
    Host host;
    const pryxserver::ServerLimits limits;
    const Clock::time_point start = Clock::now();
    HttpConnection connection(1, c.server, nullptr, limits, host, start);

    // Bytes are still there to read when its time is up: they are not read on.
    connection.OnEvents(EPOLLIN, start + std::chrono::milliseconds(limits.requestMs));
    EXPECT_EQ(connection.GetState(), HttpConnection::State::Lingering);
    char answer[64] = {};
    ASSERT_GT(::recv(c.client, answer, sizeof answer - 1, 0), 0);
    EXPECT_STREQ(std::string(answer).substr(0, 13).c_str(), "HTTP/1.1 408 ");
    EXPECT_TRUE(host.served.empty());
}

} // namespace http_connection_test
