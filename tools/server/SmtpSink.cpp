#include "tools/server/SmtpSink.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace pryxserver {

namespace {

// A command line, and a line of a message (SMTP's own limits are 512 and 1000).
constexpr qsizetype kMaxCommandLine = 4096;
constexpr qsizetype kMaxDataLine = 64 * 1024;
// Replies that wait for a client before the sink reads no more of what it sends.
constexpr qsizetype kMaxUnreadReplies = 4096;
// What the kernel may hold of the replies to one client.
constexpr int kSendBuffer = 16 * 1024;

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The path of a MAIL FROM or RCPT TO command ("<a@b.example>"), without the parameters
// that may follow it (SIZE=, BODY=, NOTIFY=).
QString Path(const QByteArray& command, qsizetype colon)
{
    const QByteArray rest = command.mid(colon + 1).trimmed();
    const qsizetype end = rest.startsWith('<') ? rest.indexOf('>') + 1 : rest.indexOf(' ');
    return QString::fromUtf8(end > 0 ? rest.left(end) : rest);
}

QByteArray Seconds(int ms)
{
    return QByteArray::number((ms + 999) / 1000);
}

} // namespace

QString ReceivedMail::Subject() const
{
    for (const QByteArray& line : data.split('\n')) {
        if (line.trimmed().isEmpty())
            break;
        if (line.startsWith("Subject: "))
            return QString::fromUtf8(line.mid(9).trimmed());
    }
    return QString();
}

struct SmtpSink::Impl {
    // One client, in one step of its session at a time.
    struct Client {
        enum class Step { Greeted, Introduced, InMail, InData };

        int fd = -1;
        Step step = Step::Greeted;
        QByteArray in;                 // read, not yet handled
        QByteArray out;                // replies not yet taken
        ReceivedMail mail;
        QByteArray data;
        bool tooBig = false;
        Clock::time_point lineSince;   // the next line is waited for since then
        Clock::time_point outSince;    // the replies last moved (or began to wait)
        Clock::time_point progress;    // the last step towards a mail
        Clock::time_point replyAt = Clock::time_point::max();   // a delayed acknowledgement
        bool closing = false;          // closed once its last reply is out
        bool gone = false;

        bool Sending() const { return step == Step::InMail || step == Step::InData; }
        bool Delaying() const { return replyAt != Clock::time_point::max(); }
        // What it sends is read only while its replies are taken and none is held back.
        bool Reading() const { return !closing && !Delaying() && out.size() < kMaxUnreadReplies; }
    };

    int listenFd = -1;
    int wake[2] = {-1, -1};
    int port = 0;
    SmtpLimits limits;
    std::atomic<bool> stopping{false};
    std::thread thread;
    mutable std::mutex mutex;
    std::deque<ReceivedMail> mails;   // the latest, kKeptMails and kKeptBytes at most
    qsizetype keptBytes = 0;
    quint64 taken = 0;
    int delayMs = 0;
    int delayedLeft = 0;
    MailHandler handler;
    std::list<Client> clients;        // the sink thread's own

    void Reply(Client& c, const QByteArray& text, Clock::time_point now)
    {
        if (c.out.isEmpty())
            c.outSince = now;
        c.out += text;
        Flush(c, now);
    }

    // Sends what the client takes now, never waiting for it.
    void Flush(Client& c, Clock::time_point now)
    {
        const bool held = !c.Reading();
        while (!c.out.isEmpty() && !c.gone) {
            const ssize_t n = ::send(c.fd, c.out.constData(), size_t(c.out.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (n <= 0) {
                c.gone = true;
                return;
            }
            c.out.remove(0, n);
            c.outSince = now;
        }
        if (c.out.isEmpty() && c.closing)
            c.gone = true;
        // Read from again now that it took its replies: its next line is waited for from now.
        if (held && c.Reading())
            c.lineSince = now;
    }

    // Closes the client, telling it why as far as it takes the words now. A client left with
    // replies it never took is reset, so that the kernel holds nothing more for it.
    void Close(Client& c, const QByteArray& why, Clock::time_point now)
    {
        if (!c.gone && !why.isEmpty()) {
            c.out += why;
            Flush(c, now);
        }
        c.closing = true;
        c.gone = true;
    }

    void Keep(ReceivedMail mail)
    {
        MailHandler call;
        {
            std::lock_guard lock(mutex);
            mail.number = ++taken;
            keptBytes += mail.data.size();
            mails.push_back(mail);
            while (mails.size() > 1 && (mails.size() > kKeptMails || keptBytes > kKeptBytes)) {
                keptBytes -= mails.front().data.size();
                mails.pop_front();
            }
            call = handler;
        }
        if (call)
            call(mail);
    }

    void Command(Client& c, const QByteArray& line, Clock::time_point now)
    {
        const QByteArray upper = line.trimmed().toUpper();
        if (upper.startsWith("EHLO") || upper.startsWith("HELO")) {
            if (c.step == Client::Step::Greeted) {
                c.step = Client::Step::Introduced;
                c.progress = now;
            }
            Reply(c, "250-pryx-sink\r\n250-SIZE " + QByteArray::number(kMaxMailBytes) + "\r\n250 8BITMIME\r\n", now);
        } else if (upper.startsWith("MAIL FROM:")) {
            c.mail = ReceivedMail();
            c.mail.from = Path(line, line.indexOf(':'));
            // "SIZE=n" announces a message the sink would refuse anyway.
            const qsizetype size = upper.indexOf(" SIZE=");
            if (size > 0 && upper.mid(size + 6).split(' ').value(0).toLongLong() > kMaxMailBytes) {
                Reply(c, "552 5.3.4 Message size exceeds fixed maximum message size\r\n", now);
                return;
            }
            c.step = Client::Step::InMail;
            c.progress = now;
            Reply(c, "250 OK\r\n", now);
        } else if (upper.startsWith("RCPT TO:")) {
            c.mail.to << Path(line, line.indexOf(':'));
            if (c.step == Client::Step::InMail)
                c.progress = now;
            Reply(c, "250 OK\r\n", now);
        } else if (upper == "DATA") {
            c.step = Client::Step::InData;
            c.progress = now;
            c.data.clear();
            c.tooBig = false;
            Reply(c, "354 End data with <CR><LF>.<CR><LF>\r\n", now);
        } else if (upper == "QUIT") {
            Reply(c, "221 Bye\r\n", now);
            c.closing = true;
            Flush(c, now);
        } else if (upper == "RSET") {
            if (c.Sending())
                c.step = Client::Step::Introduced;
            Reply(c, "250 OK\r\n", now);
        } else if (upper == "NOOP") {
            Reply(c, "250 OK\r\n", now);
        } else {
            Reply(c, "502 Command not implemented\r\n", now);
        }
    }

    void DataLine(Client& c, const QByteArray& line, Clock::time_point now)
    {
        c.progress = now;
        if (line != ".\r\n" && line != ".\n") {
            // Past the bound the rest is read to its end and dropped.
            c.tooBig = c.tooBig || c.data.size() + line.size() > kMaxMailBytes;
            if (c.tooBig)
                c.data.clear();
            else
                c.data += line.startsWith("..") ? line.mid(1) : line;
            return;
        }
        c.step = Client::Step::Introduced;
        if (c.tooBig) {
            c.data.clear();
            Reply(c, "552 5.3.4 Message size exceeds fixed maximum message size\r\n", now);
            return;
        }
        c.mail.data = std::move(c.data);
        c.data = QByteArray();
        int delay = 0;
        {
            std::lock_guard lock(mutex);
            if (delayedLeft > 0) {
                --delayedLeft;
                delay = delayMs;
            }
        }
        if (delay > 0) {
            c.replyAt = now + milliseconds(delay);
            return;
        }
        TakeMail(c, now);
    }

    void TakeMail(Client& c, Clock::time_point now)
    {
        Keep(std::move(c.mail));
        c.mail = ReceivedMail();
        Reply(c, "250 OK: queued\r\n", now);
    }

    // Handles the whole lines that came, as long as the client takes its replies.
    void Handle(Client& c, Clock::time_point now)
    {
        while (c.Reading() && !c.gone) {
            const qsizetype maxLine = c.step == Client::Step::InData ? kMaxDataLine : kMaxCommandLine;
            const qsizetype lf = c.in.indexOf('\n');
            if (lf < 0 || lf >= maxLine) {
                if (lf >= maxLine || c.in.size() > maxLine)
                    Close(c, "500 5.5.2 Line too long, closing\r\n", now);
                return;
            }
            const QByteArray line = c.in.left(lf + 1);
            c.in.remove(0, lf + 1);
            c.lineSince = now;
            if (c.step == Client::Step::InData)
                DataLine(c, line, now);
            else
                Command(c, line, now);
        }
    }

    void Receive(Client& c, Clock::time_point now)
    {
        char chunk[16384];
        while (c.Reading() && !c.gone && c.in.size() <= kMaxDataLine) {
            const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (n <= 0) {
                c.gone = true;
                return;
            }
            c.in.append(chunk, n);
            Handle(c, now);
        }
    }

    // The bounds in time of one client.
    void Check(Client& c, Clock::time_point now)
    {
        if (c.Delaying()) {
            // The client waits for the sink; one that hangs up meanwhile leaves its mail untaken.
            char next;
            const ssize_t n = ::recv(c.fd, &next, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) || stopping) {
                c.gone = true;
                return;
            }
            if (now >= c.replyAt) {
                c.replyAt = Clock::time_point::max();
                c.lineSince = now;
                TakeMail(c, now);
                Handle(c, now);
            }
            return;
        }
        if (!c.out.isEmpty() && now - c.outSince >= milliseconds(limits.sendMs))
            return Close(c, "421 4.4.2 pryx-sink replies not read within " + Seconds(limits.sendMs) + " s, closing\r\n", now);
        if (c.Reading() && now - c.lineSince >= milliseconds(limits.lineMs))
            return Close(c, "421 4.4.2 pryx-sink line not whole within " + Seconds(limits.lineMs) + " s, closing\r\n", now);
    }

    Clock::time_point NextCheck(const Client& c) const
    {
        if (c.Delaying())
            return std::min(c.replyAt, Clock::now() + milliseconds(10));
        Clock::time_point t = Clock::time_point::max();
        if (!c.out.isEmpty())
            t = c.outSince + milliseconds(limits.sendMs);
        if (c.Reading())
            t = std::min(t, c.lineSince + milliseconds(limits.lineMs));
        return t;
    }

    // Room for a newcomer: with maxClients served, the client that has gone longest without a
    // step towards a mail goes; none goes while it is sending one.
    bool MakeRoom(Clock::time_point now)
    {
        int served = 0;
        Client* idlest = nullptr;
        for (Client& c : clients) {
            if (c.gone)
                continue;
            ++served;
            if (!c.Sending() && (!idlest || c.progress < idlest->progress))
                idlest = &c;
        }
        if (served < limits.maxClients)
            return true;
        if (!idlest)
            return false;
        Close(*idlest, "421 4.4.2 pryx-sink closing for another client, this one sends no mail\r\n", now);
        return true;
    }

    void Accept(Clock::time_point now)
    {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
        if (!MakeRoom(now)) {
            static const char busy[] = "421 4.3.2 pryx-sink too many clients sending mail, try again later\r\n";
            [[maybe_unused]] const ssize_t n = ::send(fd, busy, sizeof busy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(fd);
            return;
        }
        Client& c = clients.emplace_back();
        c.fd = fd;
        c.lineSince = c.progress = c.outSince = now;
        Reply(c, "220 pryx-sink ESMTP\r\n", now);
    }

    void Drop(std::list<Client>::iterator it)
    {
        if (!it->out.isEmpty()) {
            const linger reset{1, 0};
            ::setsockopt(it->fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        ::close(it->fd);
        clients.erase(it);
    }

    void Run()
    {
        std::vector<pollfd> fds;
        while (!stopping) {
            Clock::time_point next = Clock::now() + std::chrono::seconds(1);
            fds.assign({pollfd{wake[0], POLLIN, 0}, pollfd{listenFd, POLLIN, 0}});
            for (const Client& c : clients) {
                fds.push_back(pollfd{c.fd, short((c.Reading() ? POLLIN : 0) | (c.out.isEmpty() ? 0 : POLLOUT)), 0});
                next = std::min(next, NextCheck(c));
            }
            const auto wait = std::chrono::ceil<milliseconds>(next - Clock::now()).count();
            if (::poll(fds.data(), fds.size(), int(std::clamp<long long>(wait, 0, 1000))) < 0 && errno != EINTR)
                break;
            if (stopping)
                break;
            const Clock::time_point now = Clock::now();
            if (fds[0].revents) {
                char drain[64];
                while (::read(wake[0], drain, sizeof drain) > 0) {
                }
            }
            size_t i = 2;
            for (Client& c : clients) {
                const short revents = fds[i++].revents;
                if (revents & POLLOUT)
                    Flush(c, now);
                if (revents & (POLLIN | POLLHUP | POLLERR))
                    Receive(c, now);
                if (!c.gone && (revents & POLLOUT))
                    Handle(c, now);   // replies taken: what came meanwhile is handled
                if (!c.gone)
                    Check(c, now);
            }
            for (auto it = clients.begin(); it != clients.end();) {
                auto next = std::next(it);
                if (it->gone)
                    Drop(it);
                it = next;
            }
            if (fds[1].revents & POLLIN)
                Accept(now);
        }
        const Clock::time_point now = Clock::now();
        for (Client& c : clients)
            Close(c, "421 4.3.2 pryx-sink shutting down\r\n", now);
        while (!clients.empty())
            Drop(clients.begin());
    }
};

SmtpSink::SmtpSink() : d(std::make_unique<Impl>()) {}

SmtpSink::~SmtpSink() { Stop(); }

bool SmtpSink::Start(int port)
{
    return Start(port, SmtpLimits());
}

bool SmtpSink::Start(int port, const SmtpLimits& limits)
{
    Stop();
    d->stopping = false;
    d->limits = limits;
    d->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (d->listenFd < 0 || ::pipe2(d->wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    const int one = 1;
    ::setsockopt(d->listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    socklen_t len = sizeof addr;
    if (::bind(d->listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(d->listenFd, 64) != 0
        || ::getsockname(d->listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        Stop();
        return false;
    }
    d->port = ntohs(addr.sin_port);
    d->thread = std::thread([this] { d->Run(); });
    return true;
}

void SmtpSink::Stop()
{
    d->stopping = true;
    if (d->wake[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] const ssize_t n = ::write(d->wake[1], &c, 1);
    }
    if (d->thread.joinable())
        d->thread.join();
    for (int* fd : {&d->listenFd, &d->wake[0], &d->wake[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

int SmtpSink::Port() const { return d->port; }

std::vector<ReceivedMail> SmtpSink::Mails() const
{
    std::lock_guard lock(d->mutex);
    return {d->mails.begin(), d->mails.end()};
}

void SmtpSink::DelayReplies(int ms, int messages)
{
    std::lock_guard lock(d->mutex);
    d->delayMs = ms;
    d->delayedLeft = messages;
}

void SmtpSink::SetMailHandler(MailHandler handler)
{
    std::lock_guard lock(d->mutex);
    d->handler = std::move(handler);
}

} // namespace pryxserver
