// The mail sink against clients that say nothing, send too much or send many: the program's
// mail still goes through, and what the sink holds stays bounded.
#include "platform/core/Mail.h"
#include "tools/server/SmtpSink.h"
#include "tests/tools/ClientSockets.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace smtp_sink_test {

using clientsockets::Closed;
using clientsockets::Connect;
using clientsockets::WaitUntil;
using pryxserver::ReceivedMail;
using pryxserver::SmtpLimits;
using pryxserver::SmtpSink;

namespace {

// Sends `line` over and over on every connection, reading nothing: clients that pipeline
// commands and never read the replies. Each goes on until the server has stopped taking what
// it sends (for 300 ms) or `most` bytes went out.
void Flood(const std::vector<int>& fds, const QByteArray& line, qint64 most = 8 * 1024 * 1024)
{
    QByteArray lines;
    while (lines.size() < 64 * 1024)
        lines += line;
    std::vector<qint64> sent(fds.size(), 0);
    std::vector<bool> done(fds.size(), false);
    for (int fd : fds)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    while (std::count(done.begin(), done.end(), false) > 0) {
        std::vector<pollfd> polls;
        for (size_t i = 0; i < fds.size(); ++i)
            polls.push_back(pollfd{fds[i], short(done[i] ? 0 : POLLOUT), 0});
        if (::poll(polls.data(), polls.size(), 300) <= 0)
            break;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (done[i] || !(polls[i].revents & POLLOUT))
                continue;
            const ssize_t n = ::send(fds[i], lines.constData(), size_t(lines.size()), MSG_NOSIGNAL);
            sent[i] += std::max<ssize_t>(n, 0);
            done[i] = (n < 0 && errno != EAGAIN) || sent[i] >= most || (polls[i].revents & (POLLERR | POLLHUP));
        }
    }
    for (int fd : fds)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

// A client speaking SMTP by hand, line by line.
class Client {
public:
    explicit Client(int port)
    {
        m_fd = Connect(port);
    }
    ~Client()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Connected() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    // The last line of the last reply read.
    const QByteArray& LastLine() const { return m_lastLine; }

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
                m_lastLine = line.trimmed();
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

    // Waits up to `ms` for the server to close the connection, keeping what it says; whether it
    // closed.
    bool Ends(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(std::max<qint64>(0, ms - clock.elapsed()))) <= 0)
                return false;
            char chunk[4096];
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return true;
            m_pending.append(chunk, n);
        }
    }

    // The last whole line the server said so far, read without waiting.
    QByteArray LastSaid()
    {
        Ends(0);
        const QList<QByteArray> lines = m_pending.split('\n');
        return lines.size() >= 2 ? lines[lines.size() - 2].trimmed() : m_lastLine;
    }

    // True once the server has closed the connection; what it said is read, without waiting,
    // and kept for LastSaid (the line it closed with).
    bool Gone()
    {
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0) {
                m_pending.append(chunk, n);
                continue;
            }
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
    QByteArray m_lastLine;
};

// Threads that play clients over and over until stopped: stopped and joined however the
// test ends.
class ClientThreads {
public:
    ClientThreads(int count, const std::function<void(const std::atomic<bool>& stop)>& play)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this, play] { play(m_stop); });
    }
    ~ClientThreads() { Stop(); }
    ClientThreads(const ClientThreads&) = delete;
    ClientThreads& operator=(const ClientThreads&) = delete;

    void Stop()
    {
        m_stop = true;
        for (auto& t : m_threads)
            if (t.joinable())
                t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// True once the sink has closed its side of the connection (or reset it).
bool ClosedBySink(int fd)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 || info.tcpi_state == TCP_CLOSE ||
           info.tcpi_state == TCP_CLOSE_WAIT;
}

mail::SmtpSettings Settings(int port)
{
    mail::SmtpSettings s;
    s.server = "127.0.0.1";
    s.port = port;
    s.from = "alerts@example.com";
    s.timeoutMs = 20000;  // a hang, not a speed
    return s;
}

} // namespace

TEST(SmtpSink, AClientThatSaysNothingHoldsUpNoOtherMailAndIsClosedOnceIdle)
{
    SmtpSink sink;
    SmtpLimits limits;
    limits.lineMs = 1500;
    ASSERT_TRUE(sink.Start(0, limits));
    Client idle(sink.Port());
    ASSERT_TRUE(idle.Connected());
    ASSERT_EQ(idle.Reply(), 220);

    // The program's own mail goes through meanwhile.
    int code = -1;
    const Result sent = mail::Send(Settings(sink.Port()), {"me@example.com", "Price alert", "IBM rose above 120."}, nullptr, &code);
    EXPECT_TRUE(sent) << sent.message.toStdString();
    ASSERT_EQ(sink.Mails().size(), 1u);
    EXPECT_EQ(sink.Mails()[0].Subject(), "Price alert");

    // The silent client is told why and let go after the line's time.
    EXPECT_EQ(idle.Reply(limits.lineMs + 20000), 421);
    EXPECT_EQ(idle.LastLine(), "421 4.4.2 pryx-sink line not whole within 2 s, closing");
    EXPECT_TRUE(idle.Closed(20000));
}

TEST(SmtpSink, ClientsThatTrickleALineOrSayNothingKeepNoMailOut)
{
    SmtpSink sink;
    SmtpLimits limits;
    limits.lineMs = 2000;
    limits.graceMs = 200;
    ASSERT_TRUE(sink.Start(0, limits));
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
    std::atomic<int> rounds{0};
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
            ++rounds;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    WaitUntil([&] { return rounds >= 2; }, 20000);

    // The program's mail goes through while they hold on.
    const Result sent = mail::Send(Settings(sink.Port()), {"me@example.com", "Price alert", "IBM rose above 120."});
    EXPECT_TRUE(sent) << sent.message.toStdString();
    EXPECT_GT(trickling, 0) << "sent while some still trickle";
    const auto mails = sink.Mails();
    EXPECT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails.empty() ? QString() : mails[0].Subject(), "Price alert");

    // A line trickled is no longer than a line's time: they are all let go while they send.
    WaitUntil([&] { return trickling == 0; }, limits.lineMs + 20000);
    EXPECT_EQ(trickling, 0);
    stop = true;
    trickle.join();
}

TEST(SmtpSink, ClientsThatSendCommandsAndNeverReadTheRepliesHoldUpNoMailAndAreClosed)
{
    // What each client sends first, before its NOOPs.
    const struct {
        const char* what;
        QByteArray first;
        qint64 most;   // bytes of NOOPs each sends at most: more replies than the kernels hold
    } cases[] = {
        {"only NOOPs", "", 512 * 1024},
        {"a MAIL FROM, then NOOPs", "MAIL FROM:<f@x.example>\r\n", 512 * 1024},
        // The NOOPs are the message's lines here, sent before the sink asked for them.
        {"a message sent before the 354", "MAIL FROM:<f@x.example>\r\nRCPT TO:<g@x.example>\r\nDATA\r\n", 256 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmtpSink sink;
        SmtpLimits limits;
        limits.sendMs = 500;
        limits.lineMs = 2000;
        ASSERT_TRUE(sink.Start(0, limits));
        // Three waves of as many clients as the sink serves, each pipelining NOOPs as long as
        // the connection takes them and reading nothing.
        std::vector<int> pipeliners;
        for (int wave = 0; wave < 3; ++wave) {
            std::vector<int> fds;
            // The first commands and NOOPs come together, as a client that never waits sends them.
            const QByteArray first = c.first + QByteArray("NOOP\r\n").repeated(100);
            for (int i = 0; i < SmtpSink::kMaxClients; ++i) {
                fds.push_back(Connect(sink.Port()));
                ASSERT_GE(fds.back(), 0);
                ASSERT_EQ(::send(fds.back(), first.constData(), size_t(first.size()), MSG_NOSIGNAL), first.size());
            }
            Flood(fds, "NOOP\r\n", c.most);
            pipeliners.insert(pipeliners.end(), fds.begin(), fds.end());
        }
        const Result sent = mail::Send(Settings(sink.Port()), {"me@example.com", "Price alert", "IBM rose above 120."});
        EXPECT_TRUE(sent) << sent.message.toStdString();
        int alerts = 0;
        for (const ReceivedMail& m : sink.Mails())
            alerts += m.Subject() == "Price alert";
        EXPECT_EQ(alerts, 1);
        // Each is let go once its replies or its next line have waited too long.
        EXPECT_TRUE(WaitUntil([&] { return std::all_of(pipeliners.begin(), pipeliners.end(), ClosedBySink); }, 20000));
        for (int fd : pipeliners)
            ::close(fd);
    }
}

TEST(SmtpSink, ClientsThatHoldAMailOpenWithoutMovingItKeepNoMailOut)
{
    // As many clients as the sink serves, each in a mail it moves a step now and then, less
    // often than the grace a client has, but within the time of a line.
    const struct {
        const char* what;
        QByteArray start;     // after the greeting, each command's reply read
        QByteArray step;      // every 600 ms, its reply (if any) not waited for
    } cases[] = {
        {"silent after MAIL FROM", "MAIL FROM:<h@x.example>", ""},
        {"a recipient now and then", "MAIL FROM:<h@x.example>", "RCPT TO:<more@x.example>\r\n"},
        {"a line of its message now and then", "MAIL FROM:<h@x.example>\nRCPT TO:<i@x.example>\nDATA", "X-Line: still writing\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmtpSink sink;
        SmtpLimits limits;
        limits.graceMs = 300;
        ASSERT_TRUE(sink.Start(0, limits));
        std::vector<std::unique_ptr<Client>> holders;
        for (int i = 0; i < SmtpSink::kMaxClients; ++i) {
            holders.push_back(std::make_unique<Client>(sink.Port()));
            ASSERT_EQ(holders.back()->Reply(), 220);
            for (const QByteArray& command : c.start.split('\n')) {
                holders.back()->Send(command + "\r\n");
                ASSERT_GE(holders.back()->Reply(), 250) << command.constData();
            }
        }
        std::atomic<bool> stop{false};
        std::thread step([&] {
            while (!stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(600));
                for (auto& h : holders)
                    h->Send(c.step);
            }
        });
        // The program's mail takes the place of one of them, once it is turned away no more
        // (tried again, as a mail program does).
        Result sent;
        WaitUntil([&] { return bool(sent = mail::Send(Settings(sink.Port()), {"me@example.com", "Price alert", "IBM rose above 120."})); }, 20000);
        stop = true;
        step.join();
        EXPECT_TRUE(sent) << sent.message.toStdString();
        ASSERT_EQ(sink.Mails().size(), 1u);
        // The one that made room was told why.
        std::vector<QByteArray> texts;
        for (auto& h : holders)
            if (const QByteArray said = h->LastSaid(); said.startsWith("421"))
                texts.push_back(said);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], "421 4.4.2 pryx-sink closing for another client, this one moved its mail no further for 1 s");
    }
}

TEST(SmtpSink, AMailOrASessionThatNeverEndsIsClosedSayingWhy)
{
    const struct {
        const char* what;
        int mailMs, sessionMs;
        bool oneMail;        // else mail after mail
        const char* text;
    } cases[] = {
        {"a mail whose lines keep coming", 1000, 600000, true, "421 4.4.2 pryx-sink mail not whole within 1 s, closing"},
        {"mails one after another", 120000, 1500, false, "421 4.4.2 pryx-sink session longer than 2 s, closing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmtpSink sink;
        SmtpLimits limits;
        limits.mailMs = c.mailMs;
        limits.sessionMs = c.sessionMs;
        ASSERT_TRUE(sink.Start(0, limits));
        Client client(sink.Port());
        ASSERT_EQ(client.Reply(), 220);
        QElapsedTimer clock;
        clock.start();
        int code = 0;
        if (c.oneMail) {
            client.Send("MAIL FROM:<m@x.example>\r\n");
            ASSERT_EQ(client.Reply(), 250);
            client.Send("RCPT TO:<me@example.com>\r\n");
            ASSERT_EQ(client.Reply(), 250);
            client.Send("DATA\r\n");
            ASSERT_EQ(client.Reply(), 354);
            // A line every 100 ms, until the sink says something.
            while (code == 0 && clock.elapsed() < 20000) {
                client.Send("X-Line: more to come\r\n");
                code = client.Reply(100);
            }
        } else {
            while (code == 0 && clock.elapsed() < 20000) {
                client.Mail("m", "a short mail");
                code = client.LastLine().startsWith("421") ? 421 : 0;
            }
        }
        EXPECT_EQ(code, 421);
        EXPECT_EQ(client.LastLine(), c.text);
        EXPECT_TRUE(client.Closed(20000));
    }
}

TEST(SmtpSink, AClientSendingAMailSlowlyKeepsItsPlaceBesideClientsThatOnlyConnectOrChatter)
{
    // More clients than the sink serves, coming back as soon as they are closed or turned away.
    enum class Kind { Chatter, Silent, Pipeline };
    const struct {
        const char* what;
        Kind kind;
    } cases[] = {
        {"clients sending NOOP after NOOP as fast as the replies come", Kind::Chatter},
        {"clients that only connect", Kind::Silent},
        {"clients pipelining NOOPs without reading", Kind::Pipeline},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        SmtpSink sink;
        SmtpLimits limits;
        limits.graceMs = 500;
        // Its mail runs longer than a mail's sure place, and a newcomer waits 1 s at most.
        limits.shareMs = 300;
        limits.waitMs = 1000;
        ASSERT_TRUE(sink.Start(0, limits));
        std::atomic<int> told{0};
        std::mutex textsMutex;
        QList<QByteArray> texts;
        ClientThreads flooders(SmtpSink::kMaxClients + 4, [&](const std::atomic<bool>& stop) {
            const QByteArray noops = QByteArray("NOOP\r\n").repeated(2000);
            while (!stop) {
                Client c(sink.Port());
                if (c.Reply(2000) != 220) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    continue;
                }
                QByteArray said;
                if (k.kind == Kind::Chatter) {
                    do
                        c.Send("NOOP\r\n");
                    while (c.Reply(2000) == 250 && !stop);
                    said = c.LastLine();
                } else if (k.kind == Kind::Pipeline) {
                    // Reads nothing until the sink has closed its side.
                    c.Send(noops);
                    while (!stop && !ClosedBySink(c.Fd()))
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    said = c.LastSaid();
                } else {
                    while (!stop && !c.Ends(50)) {
                    }
                    said = c.LastSaid();
                }
                if (said.startsWith("421 4.4.2")) {
                    std::lock_guard lock(textsMutex);
                    texts << said;
                    ++told;
                }
            }
        });
        // A client that waits 150 ms before each line it sends, EHLO included; it comes again
        // only when it is turned away at the door.
        for (int m = 0; m < 2; ++m) {
            std::unique_ptr<Client> sender;
            WaitUntil([&] {
                sender = std::make_unique<Client>(sink.Port());
                if (sender->Reply(2000) == 220)
                    return true;
                EXPECT_EQ(sender->LastLine(), "421 4.3.2 pryx-sink too many clients sending mail, try again later");
                return false;
            }, 20000);
            ASSERT_EQ(sender->LastLine(), "220 pryx-sink ESMTP");
            const QByteArray subject = "slow " + QByteArray::number(m);
            const QByteArray lines[] = {"EHLO sender", "MAIL FROM:<slow@example.com>", "RCPT TO:<me@example.com>", "DATA",
                                        "Subject: " + subject, "", "Line 1 of a mail sent slowly", "Line 2", "."};
            for (const QByteArray& line : lines) {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                sender->Send(line + "\r\n");
                if (line.isEmpty() || line.startsWith("Subject") || line.startsWith("Line"))
                    continue;
                ASSERT_GE(sender->Reply(), 250) << line.constData() << ": " << sender->LastLine().constData();
                ASSERT_LT(sender->LastLine().left(3).toInt(), 400) << line.constData() << ": " << sender->LastLine().constData();
            }
        }
        flooders.Stop();
        int slow = 0;
        for (const ReceivedMail& m : sink.Mails())
            slow += m.Subject().startsWith("slow ");
        EXPECT_EQ(slow, 2);
        // The flooders that spoke made room for one another, and were told why; those that only
        // connect hold no place.
        if (k.kind == Kind::Silent)
            EXPECT_EQ(told, 0);
        else
            EXPECT_GT(told, 0);
        std::lock_guard lock(textsMutex);
        for (const QByteArray& text : texts)
            EXPECT_EQ(text, "421 4.4.2 pryx-sink closing for another client, this one sends no mail");
    }
}

TEST(SmtpSink, ClientsThatTrickleMailsAndComeBackHoldTheSinkNoLongerThanAMailsShare)
{
    SmtpSink sink;
    SmtpLimits limits;
    limits.shareMs = 1000;
    ASSERT_TRUE(sink.Start(0, limits));
    // As many clients as the sink serves, each writing a mail a line every 100 ms (a step
    // towards a mail well within the grace), and coming back with a new mail as soon as cut.
    std::atomic<int> writing{0};
    std::mutex textsMutex;
    QList<QByteArray> texts;
    ClientThreads holders(SmtpSink::kMaxClients, [&](const std::atomic<bool>& stop) {
        while (!stop) {
            Client h(sink.Port());
            if (h.Reply(5000) != 220)
                continue;
            bool started = true;
            for (const QByteArray command : {"MAIL FROM:<h@x.example>", "RCPT TO:<i@x.example>", "DATA"})
                if (started) {
                    h.Send(command + "\r\n");
                    started = h.Reply() >= 250 && h.LastLine().left(3).toInt() < 400;
                }
            if (!started)
                continue;
            ++writing;
            while (!stop && !h.Gone()) {
                h.Send("X-Line: still writing\r\n");
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            --writing;
            if (const QByteArray said = h.LastSaid(); said.startsWith("421")) {
                std::lock_guard lock(textsMutex);
                texts << said;
            }
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return writing == SmtpSink::kMaxClients; }, 20000));

    // The program's mails go through one after another, each on its first try, while the
    // holders come back for their places.
    for (int m = 0; m < 3; ++m) {
        const Result sent = mail::Send(Settings(sink.Port()), {"me@example.com", "Price alert " + QString::number(m), "IBM rose above 120."});
        EXPECT_TRUE(sent) << m << ": " << sent.message.toStdString();
    }
    holders.Stop();
    int alerts = 0;
    for (const ReceivedMail& mail : sink.Mails())
        alerts += mail.Subject().startsWith("Price alert");
    EXPECT_EQ(alerts, 3);
    // Those that made room were told why.
    std::lock_guard lock(textsMutex);
    EXPECT_FALSE(texts.isEmpty());
    for (const QByteArray& text : texts)
        EXPECT_EQ(text, "421 4.4.2 pryx-sink closing for another client, this one's mail has taken over 1 s");
}

TEST(SmtpSink, ANewcomerTakesThePlaceOfTheClientLongestWithoutAStepTowardsAMail)
{
    for (const int graceMs : {0, 60000}) {
        SCOPED_TRACE(graceMs);
        SmtpSink sink;
        SmtpLimits limits;
        limits.graceMs = graceMs;
        limits.waitMs = 300;
        ASSERT_TRUE(sink.Start(0, limits));
        // The sink full of clients that said hello and nothing more, the first of them first (a
        // hello alone takes no place: each said NOOP before it).
        std::vector<std::unique_ptr<Client>> idle;
        for (int i = 0; i < SmtpSink::kMaxClients; ++i) {
            idle.push_back(std::make_unique<Client>(sink.Port()));
            ASSERT_EQ(idle.back()->Reply(), 220) << i;
            idle.back()->Send("NOOP\r\n");
            ASSERT_EQ(idle.back()->Reply(), 250) << i;
            idle.back()->Send("EHLO idle\r\n");
            ASSERT_EQ(idle.back()->Reply(), 250) << i;
        }
        if (graceMs > 0) {
            // They all spoke within the grace: a newcomer is greeted and answered its hello, its
            // mail waits, then it is turned away; none of them goes.
            Client client(sink.Port());
            ASSERT_EQ(client.Reply(), 220);
            client.Send("EHLO client\r\n");
            ASSERT_EQ(client.Reply(), 250);
            client.Send("MAIL FROM:<client@example.com>\r\n");
            EXPECT_EQ(client.Reply(), 421);
            EXPECT_EQ(client.LastLine(), "421 4.3.2 pryx-sink too many clients sending mail, try again later");
            for (auto& c : idle)
                EXPECT_FALSE(c->Gone());
            continue;
        }
        // A client that comes and begins its mail: the longest silent makes room for it.
        Client client(sink.Port());
        ASSERT_EQ(client.Reply(), 220);
        client.Send("EHLO client\r\n");
        ASSERT_EQ(client.Reply(), 250);
        client.Send("MAIL FROM:<client@example.com>\r\n");
        ASSERT_EQ(client.Reply(), 250);
        // More newcomers come meanwhile: each takes the place of the next longest silent.
        std::vector<std::unique_ptr<Client>> newcomers;
        for (int i = 0; i < 4; ++i) {
            newcomers.push_back(std::make_unique<Client>(sink.Port()));
            ASSERT_EQ(newcomers.back()->Reply(), 220) << i;
            newcomers.back()->Send("EHLO newcomer\r\nMAIL FROM:<newcomer@example.com>\r\n");
            ASSERT_EQ(newcomers.back()->Reply(), 250) << i;
            ASSERT_EQ(newcomers.back()->Reply(), 250) << i;
        }
        client.Send("RCPT TO:<me@example.com>\r\n");
        ASSERT_EQ(client.Reply(), 250);
        client.Send("DATA\r\n");
        ASSERT_EQ(client.Reply(), 354);
        client.Send("Subject: client\r\n\r\nits mail\r\n.\r\n");
        EXPECT_EQ(client.Reply(), 250) << client.LastLine().constData();
        for (int i = 0; i < SmtpSink::kMaxClients; ++i) {
            if (i < 5) {
                EXPECT_EQ(idle[size_t(i)]->Reply(), 421) << i;
                EXPECT_EQ(idle[size_t(i)]->LastLine(), "421 4.4.2 pryx-sink closing for another client, this one sends no mail");
            } else {
                EXPECT_FALSE(idle[size_t(i)]->Gone()) << i;
            }
        }
    }
}

TEST(SmtpSink, ClientsThatSayHelloAndNothingMoreKeepNoMailWaiting)
{
    SmtpSink sink;
    SmtpLimits limits;
    limits.graceMs = 60000;   // none of them would give up a place for its silence
    limits.waitMs = 300;
    ASSERT_TRUE(sink.Start(0, limits));
    std::vector<std::unique_ptr<Client>> hello;
    for (int i = 0; i < SmtpSink::kMaxClients; ++i) {
        hello.push_back(std::make_unique<Client>(sink.Port()));
        ASSERT_EQ(hello.back()->Reply(), 220) << i;
        hello.back()->Send("EHLO x\r\n");
        ASSERT_EQ(hello.back()->Reply(), 250) << i;
    }
    const Result sent = mail::Send(Settings(sink.Port()), {"me@example.com", "Price alert", "IBM rose above 120."});
    EXPECT_TRUE(sent) << sent.message.toStdString();
    ASSERT_EQ(sink.Mails().size(), 1u);
    for (auto& c : hello)
        EXPECT_FALSE(c->Gone());
}

TEST(SmtpSink, HundredsOfConnectionsThatSayNothingKeepNoMailWaiting)
{
    SmtpSink sink;
    SmtpLimits limits;
    limits.lineMs = 120000;   // none of them let go for its silence while looked at
    ASSERT_TRUE(sink.Start(0, limits));
    constexpr int kSilent = 300;
    std::vector<int> silent;
    for (int i = 0; i < kSilent; ++i) {
        silent.push_back(clientsockets::Connect(sink.Port()));
        ASSERT_GE(silent.back(), 0) << i;
    }
    const Result sent = mail::Send(Settings(sink.Port()), {"me@example.com", "Price alert", "IBM rose above 120."});
    EXPECT_TRUE(sent) << sent.message.toStdString();
    ASSERT_EQ(sink.Mails().size(), 1u);
    // The mail went through beside them: none of them had to go for it.
    int closed = 0;
    for (const int fd : silent) {
        char said[256];
        const ssize_t n = ::recv(fd, said, sizeof said, MSG_DONTWAIT);
        closed += n > 0 && QByteArray(said, int(n)).contains("421 ");
        ::close(fd);
    }
    EXPECT_EQ(closed, 0);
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

// Tests read the kept mails while the sink's thread takes more: each read is a whole list.
TEST(SmtpSink, TheKeptMailsCanBeReadWhileMailsArrive)
{
    SmtpSink sink;
    ASSERT_TRUE(sink.Start());
    constexpr size_t kMails = 200;
    std::atomic<int> refused{0};
    std::thread sender([&] {
        Client client(sink.Port());
        refused += client.Reply() != 220;
        for (size_t i = 1; i <= kMails && refused == 0; ++i)
            refused += client.Mail(QByteArray::number(qulonglong(i)), "body") != 250;
    });
    size_t seen = 0;
    bool whole = true;
    QElapsedTimer clock;
    clock.start();
    while (seen < kMails && whole && refused == 0 && clock.elapsed() < 60000) {
        const std::vector<ReceivedMail> mails = sink.Mails();
        for (size_t i = 0; i < mails.size() && whole; ++i)
            whole = mails[i].number == i + 1 && mails[i].Subject() == QString::number(i + 1);
        seen = mails.size();
    }
    sender.join();
    EXPECT_TRUE(whole);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(seen, kMails);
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

// The server program is stopped (as the demo's run stops it) while clients hold it every way
// they can: mail clients that pipeline commands and read no reply, clients that take nothing
// of a large answer, and clients whose request never ends.
TEST(SmtpSink, TheServerProgramStopsWithinASecondOfSigtermWhateverItsClientsDo)
{
    const QString program = qEnvironmentVariable("PRYX_BINARY_DIR") + "/tools/server/pryx-publisher-server";
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "needs the built pryx-publisher-server";
    QTemporaryDir dir;
    QFile big(dir.filePath("big.zip"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(16 * 1024 * 1024, 'b'));
    big.close();
    QProcess server;
    server.start(program, {"--download-folder", dir.path(), "--smtp-port", "0", "--port", "0"});
    QByteArray out;
    int httpPort = 0, smtpPort = 0;
    while ((httpPort == 0 || smtpPort == 0) && server.waitForReadyRead(10000)) {
        out += server.readAllStandardOutput();
        for (const QByteArray& line : out.split('\n')) {
            if (line.startsWith("Listening on http://127.0.0.1:"))
                httpPort = line.mid(30).trimmed().toInt();
            if (line.startsWith("Receiving mail on 127.0.0.1 port "))
                smtpPort = line.mid(33).trimmed().toInt();
        }
    }
    ASSERT_GT(httpPort, 0) << out.toStdString();
    ASSERT_GT(smtpPort, 0) << out.toStdString();

    std::vector<int> clients;
    for (int i = 0; i < SmtpSink::kMaxClients; ++i) {
        clients.push_back(Connect(smtpPort));
        ASSERT_GE(clients.back(), 0);
    }
    Flood(clients, "NOOP\r\n");
    std::vector<int> takers;
    const QByteArray get = "GET /big.zip HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (int i = 0; i < 16; ++i) {
        takers.push_back(Connect(httpPort));
        ASSERT_GE(takers.back(), 0);
        ASSERT_EQ(::send(takers.back(), get.constData(), size_t(get.size()), MSG_NOSIGNAL), get.size());
        clients.push_back(Connect(httpPort));
        ASSERT_GE(clients.back(), 0);
        ASSERT_EQ(::send(clients.back(), get.constData(), 20, MSG_NOSIGNAL), 20);
    }
    // Their answers are under way.
    EXPECT_TRUE(WaitUntil([&] {
        return std::all_of(takers.begin(), takers.end(), [](int fd) {
            int unread = 0;
            return ::ioctl(fd, FIONREAD, &unread) == 0 && unread > 0;
        });
    }, 20000));

    QElapsedTimer clock;
    clock.start();
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(30000));
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
    for (int fd : clients)
        ::close(fd);
    for (int fd : takers)
        ::close(fd);
}

} // namespace smtp_sink_test
