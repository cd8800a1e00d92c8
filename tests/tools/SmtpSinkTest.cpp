// The mail sink against clients that say nothing, send too much or send many: the program's
// mail still goes through, and what the sink holds stays bounded.
#include "platform/core/Mail.h"
#include "tools/server/SmtpSink.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace smtp_sink_test {

using pryxserver::ReceivedMail;
using pryxserver::SmtpSink;

namespace {

// A client speaking SMTP by hand, line by line.
class Client {
public:
    explicit Client(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(quint16(port));
        if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Client()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Connected() const { return m_fd >= 0; }

    void Send(const QByteArray& bytes)
    {
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += n;
        }
    }

    // The code of the server's next reply (its last line), 0 when none came within `ms`
    // or the server closed first.
    int Reply(int ms = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            const qsizetype lf = m_pending.indexOf('\n');
            if (lf >= 0) {
                const QByteArray line = m_pending.left(lf + 1);
                m_pending.remove(0, lf + 1);
                if (line.size() >= 4 && line[3] == '-')
                    continue;
                return line.left(3).toInt();
            }
            pollfd p{m_fd, POLLIN, 0};
            if (clock.elapsed() >= ms || ::poll(&p, 1, int(ms - clock.elapsed())) <= 0)
                return 0;
            char chunk[4096];
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return 0;
            m_pending.append(chunk, n);
        }
    }

    // True when the server closes the connection within `ms` (what it said before is read).
    bool Closed(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0)
                continue;
            char chunk[4096];
            if (::recv(m_fd, chunk, sizeof chunk, 0) <= 0)
                return true;
        }
        return false;
    }

    // True once the server has closed the connection; what it said is read, without waiting.
    bool Gone()
    {
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0)
                continue;
            return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        }
    }

    // One mail through: the reply to its end. `parameters` follow the sender (" SIZE=120").
    int Mail(const QByteArray& from, const QByteArray& body, const QByteArray& parameters = {})
    {
        Send("MAIL FROM:<" + from + ">" + parameters + "\r\n");
        if (Reply() != 250)
            return 0;
        Send("RCPT TO:<me@example.com>\r\n");
        if (Reply() != 250)
            return 0;
        Send("DATA\r\n");
        if (Reply() != 354)
            return 0;
        Send("Subject: " + from + "\r\n\r\n" + body + "\r\n.\r\n");
        return Reply();
    }

private:
    int m_fd = -1;
    QByteArray m_pending;
};

} // namespace

TEST(SmtpSink, AClientThatSaysNothingHoldsUpNoOtherMailAndIsClosedOnceIdle)
{
    SmtpSink sink;
    ASSERT_TRUE(sink.Start());
    Client idle(sink.Port());
    ASSERT_TRUE(idle.Connected());
    ASSERT_EQ(idle.Reply(), 220);

    // The program's own mail goes through meanwhile.
    mail::SmtpSettings s;
    s.server = "127.0.0.1";
    s.port = sink.Port();
    s.from = "alerts@example.com";
    s.timeoutMs = 20000;  // a hang, not a speed
    int code = -1;
    const Result sent = mail::Send(s, {"me@example.com", "Price alert", "IBM rose above 120."}, nullptr, &code);
    EXPECT_TRUE(sent) << sent.message.toStdString();
    ASSERT_EQ(sink.Mails().size(), 1u);
    EXPECT_EQ(sink.Mails()[0].Subject(), "Price alert");

    // The silent client is told and let go after the idle bound.
    EXPECT_TRUE(idle.Closed(SmtpSink::kLineMs + 20000));
}

TEST(SmtpSink, ClientsThatTrickleALineOrSayNothingKeepNoMailOut)
{
    SmtpSink sink;
    ASSERT_TRUE(sink.Start());
    // More clients than the sink serves at once: half say nothing, half send a byte every
    // 500 ms of a line they never end.
    constexpr int kHolders = SmtpSink::kMaxClients + 4;
    std::vector<std::unique_ptr<Client>> holders;
    for (int i = 0; i < kHolders; ++i) {
        holders.push_back(std::make_unique<Client>(sink.Port()));
        ASSERT_TRUE(holders.back()->Connected());
    }
    std::atomic<bool> stop{false};
    std::atomic<int> trickling{kHolders / 2};
    std::thread trickle([&] {
        std::vector<bool> open(holders.size(), true);
        while (!stop) {
            int still = 0;
            for (size_t i = 0; i < holders.size(); i += 2) {
                if (open[i] && holders[i]->Gone())
                    open[i] = false;
                if (open[i]) {
                    holders[i]->Send("N");
                    ++still;
                }
            }
            trickling = still;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    // The program's mail goes through while they hold on.
    mail::SmtpSettings s;
    s.server = "127.0.0.1";
    s.port = sink.Port();
    s.from = "alerts@example.com";
    s.timeoutMs = 20000;  // a hang, not a speed
    const Result sent = mail::Send(s, {"me@example.com", "Price alert", "IBM rose above 120."});
    EXPECT_TRUE(sent) << sent.message.toStdString();
    EXPECT_GT(trickling, 0) << "sent while some still trickle";
    const auto mails = sink.Mails();
    EXPECT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails.empty() ? QString() : mails[0].Subject(), "Price alert");

    // A line trickled is no longer than a line's time: they are all let go while they send.
    QElapsedTimer clock;
    clock.start();
    while (trickling > 0 && clock.elapsed() < SmtpSink::kLineMs + 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(trickling, 0);
    stop = true;
    trickle.join();
}

TEST(SmtpSink, KeepsTheAddressesWithoutTheirParameters)
{
    SmtpSink sink;
    ASSERT_TRUE(sink.Start());
    const struct {
        QByteArray from, to;
        const char* keptFrom;
        const char* keptTo;
    } cases[] = {
        {"MAIL FROM:<alerts@x.example> SIZE=43", "RCPT TO:<me@example.com>", "<alerts@x.example>", "<me@example.com>"},
        {"MAIL FROM: <a@b.example> BODY=8BITMIME SIZE=9", "RCPT TO: <me@example.com> NOTIFY=NEVER", "<a@b.example>", "<me@example.com>"},
        {"mail from:<>", "rcpt to:<postmaster>", "<>", "<postmaster>"},
        {"MAIL FROM:bare@x.example SIZE=43", "RCPT TO:bare@y.example", "bare@x.example", "bare@y.example"},
    };
    Client client(sink.Port());
    ASSERT_EQ(client.Reply(), 220);
    for (const auto& c : cases) {
        client.Send(c.from + "\r\n");
        ASSERT_EQ(client.Reply(), 250) << c.from.constData();
        client.Send(c.to + "\r\nDATA\r\n");
        ASSERT_EQ(client.Reply(), 250) << c.to.constData();
        ASSERT_EQ(client.Reply(), 354);
        client.Send("Subject: s\r\n\r\nbody\r\n.\r\n");
        ASSERT_EQ(client.Reply(), 250);
        const ReceivedMail kept = sink.Mails().back();
        EXPECT_EQ(kept.from.toStdString(), c.keptFrom) << c.from.constData();
        EXPECT_EQ(kept.to.join(' ').toStdString(), c.keptTo) << c.to.constData();
    }
}

TEST(SmtpSink, RefusesAMailOverItsBoundAndTakesTheNextOnTheSameConnection)
{
    SmtpSink sink;
    ASSERT_TRUE(sink.Start());
    Client client(sink.Port());
    ASSERT_EQ(client.Reply(), 220);
    client.Send("EHLO test\r\n");
    ASSERT_EQ(client.Reply(), 250);
    QByteArray lines;
    while (lines.size() <= SmtpSink::kMaxMailBytes)
        lines += QByteArray(998, 'x') + "\r\n";
    EXPECT_EQ(client.Mail("big", lines), 552);
    // One announced too large is refused before it is sent.
    client.Send("MAIL FROM:<big> SIZE=" + QByteArray::number(SmtpSink::kMaxMailBytes + 1) + "\r\n");
    EXPECT_EQ(client.Reply(), 552);
    EXPECT_EQ(client.Mail("small", "a line"), 250);
    const auto mails = sink.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].Subject(), "small");
}

TEST(SmtpSink, KeepsOnlyTheLatestMails)
{
    SmtpSink sink;
    ASSERT_TRUE(sink.Start());
    Client client(sink.Port());
    ASSERT_EQ(client.Reply(), 220);
    const int count = int(SmtpSink::kKeptMails) + 5;
    for (int i = 1; i <= count; ++i)
        ASSERT_EQ(client.Mail(QByteArray::number(i), "body"), 250) << i;
    auto mails = sink.Mails();
    ASSERT_EQ(mails.size(), SmtpSink::kKeptMails);
    EXPECT_EQ(mails.front().number, 6u);
    EXPECT_EQ(mails.back().Subject(), QString::number(count));

    // Large mails are kept up to a byte bound, the latest always.
    QByteArray body;
    while (body.size() < SmtpSink::kMaxMailBytes - 64 * 1024)
        body += QByteArray(998, 'b') + "\r\n";
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(client.Mail("large", body), 250) << i;
    mails = sink.Mails();
    qint64 bytes = 0;
    for (const auto& m : mails)
        bytes += m.data.size();
    EXPECT_LE(bytes, SmtpSink::kKeptBytes);
    EXPECT_EQ(mails.back().Subject(), "large");
    EXPECT_EQ(mails.back().number, quint64(count + 8));
}

TEST(SmtpSink, TheServerProgramPrintsALineForEachMail)
{
    const QString program = qEnvironmentVariable("PRYX_BINARY_DIR") + "/tools/server/pryx-publisher-server";
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "needs the built pryx-publisher-server";
    QProcess server;
    server.start(program, {"--smtp-port", "0"});
    QByteArray out;
    int port = 0;
    while (port == 0 && server.waitForReadyRead(10000)) {
        out += server.readAllStandardOutput();
        const qsizetype at = out.indexOf("Receiving mail on 127.0.0.1 port ");
        const qsizetype end = at >= 0 ? out.indexOf('\n', at) : -1;
        if (end > 0)
            port = out.mid(at + 33, end - at - 33).trimmed().toInt();
    }
    ASSERT_GT(port, 0) << out.toStdString();
    {
        Client client(port);
        ASSERT_EQ(client.Reply(), 220);
        QByteArray body;
        for (int i = 0; i < 200; ++i)
            body += QByteArray(998, 'x') + "\r\n";
        ASSERT_EQ(client.Mail("first", body, " SIZE=" + QByteArray::number(body.size() + 20)), 250);
        ASSERT_EQ(client.Mail("second", "a line"), 250);
    }
    out.clear();
    while (!out.contains("Mail 2 ") && server.waitForReadyRead(20000))
        out += server.readAllStandardOutput();
    server.terminate();
    server.waitForFinished(5000);
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << out.left(2000).toStdString();
    EXPECT_TRUE(lines[0].startsWith("Mail 1 from <first> to <me@example.com>, ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].trimmed().endsWith(": first")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("Mail 2 from <second>")) << lines[1].toStdString();
}

} // namespace smtp_sink_test
