#include "tools/server/SmtpSink.h"

#include "tools/server/MailShares.h"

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
#include <optional>
#include <poll.h>
#include <sys/resource.h>
#include <sys/ioctl.h>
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
// What the kernel may hold of the replies to one client, and of what it sends.
constexpr int kSendBuffer = 16 * 1024;
constexpr int kReceiveBuffer = 32 * 1024;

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
        QByteArray in;                 // read; handled up to inAt
        qsizetype inAt = 0;
        QByteArray out;                // replies not yet taken
        ReceivedMail mail;
        QByteArray data;
        bool tooBig = false;
        Clock::time_point since;       // connected
        Clock::time_point lineSince;   // the next line is waited for since then
        Clock::time_point outSince;    // the replies last moved (or began to wait)
        Clock::time_point acted;       // the last step towards a mail (connecting is the first)
        Clock::time_point mailSince = Clock::time_point::max();   // the mail under way began
        Clock::time_point replyAt = Clock::time_point::max();     // a delayed acknowledgement
        bool chattered = false;        // its latest line moved no mail
        bool rushed = false;           // its message came before the 354 asked for it
        bool closing = false;          // closed once its last reply is out
        bool gone = false;
        bool placed = false;           // holds one of the places; else greeted only
        bool spoke = false;            // not placed, bytes came: it waits for a place
        Clock::time_point spokeAt;
        Clock::time_point heard;       // its last line (or its first bytes, or connecting)

        bool Sending() const { return step == Step::InMail || step == Step::InData; }
        bool Delaying() const { return replyAt != Clock::time_point::max(); }
        // What it sends is read only once it has a place, while its replies are taken and none
        // is held back.
        bool Reading() const { return placed && !closing && !Delaying() && out.size() < kMaxUnreadReplies; }
        // Its next line is waited for (a greeted client's first, until it says something).
        bool AwaitsLine() const { return placed ? Reading() : !spoke; }
        // It does nothing towards a mail now, whatever it did before: the first to make room.
        bool Idling() const { return !Delaying() && (chattered || rushed || !Reading()); }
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
    std::list<Client> clients;        // the sink thread's own, in the order they came
    // Those that spoke and wait for a place, in the order they spoke (the sink thread's own).
    std::deque<Client*> line;
    size_t maxConnections = kMaxConnections;
    MailShares shares{limits};
    // At the bound of connections, when one may next go for a newcomer.
    Clock::time_point acceptAt;

    // Replies go out together once the lines that came are handled (or once they fill the
    // room a client's replies have here): one send for a batch of pipelined commands.
    void Reply(Client& c, const QByteArray& text, Clock::time_point now)
    {
        if (c.out.isEmpty())
            c.outSince = now;
        c.out += text;
        if (c.out.size() >= kMaxUnreadReplies)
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

    // A step towards a mail: the client keeps its place for graceMs more.
    static void Acted(Client& c, Clock::time_point now)
    {
        c.acted = now;
        c.chattered = false;
    }

    void Command(Client& c, const QByteArray& line, Clock::time_point now)
    {
        const QByteArray upper = line.trimmed().toUpper();
        // What moves no mail; the step it answers stays where it was.
        c.chattered = true;
        if (upper.startsWith("EHLO") || upper.startsWith("HELO")) {
            if (c.step == Client::Step::Greeted) {
                c.step = Client::Step::Introduced;
                Acted(c, now);
            }
            Reply(c, "250-pryx-sink\r\n250-SIZE " + QByteArray::number(kMaxMailBytes) + "\r\n250 8BITMIME\r\n", now);
        } else if (upper.startsWith("MAIL FROM:")) {
            if (c.Sending()) {
                Reply(c, "503 5.5.1 Nested MAIL command\r\n", now);
                return;
            }
            // "SIZE=n" announces a message the sink would refuse anyway.
            const qsizetype size = upper.indexOf(" SIZE=");
            if (size > 0 && upper.mid(size + 6).split(' ').value(0).toLongLong() > kMaxMailBytes) {
                Reply(c, "552 5.3.4 Message size exceeds fixed maximum message size\r\n", now);
                return;
            }
            c.mail = ReceivedMail();
            c.mail.from = Path(line, line.indexOf(':'));
            c.step = Client::Step::InMail;
            // A mail's time runs from its first MAIL FROM until it ends, whatever RSET says.
            if (c.mailSince == Clock::time_point::max())
                c.mailSince = now;
            Acted(c, now);
            Reply(c, "250 OK\r\n", now);
        } else if (upper.startsWith("RCPT TO:")) {
            if (c.step != Client::Step::InMail) {
                Reply(c, "503 5.5.1 MAIL first\r\n", now);
            } else if (c.mail.to.size() >= kMaxRecipients) {
                Reply(c, "452 4.5.3 Too many recipients\r\n", now);
            } else {
                c.mail.to << Path(line, line.indexOf(':'));
                Acted(c, now);
                Reply(c, "250 OK\r\n", now);
            }
        } else if (upper == "DATA") {
            if (c.step != Client::Step::InMail || c.mail.to.isEmpty()) {
                Reply(c, "503 5.5.1 RCPT first\r\n", now);
                return;
            }
            c.step = Client::Step::InData;
            Acted(c, now);
            c.data.clear();
            c.tooBig = false;
            // A client that waits its turn sends nothing more before the 354.
            int unread = 0;
            c.rushed = c.in.size() > c.inAt || (::ioctl(c.fd, FIONREAD, &unread) == 0 && unread > 0);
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
        if (line != ".\r\n" && line != ".\n") {
            // Past the bound the rest is read to its end and dropped: no step towards a mail.
            c.tooBig = c.tooBig || c.data.size() + line.size() > kMaxMailBytes;
            if (c.tooBig)
                c.data.clear();
            else
                c.data += line.startsWith("..") ? line.mid(1) : line;
            if (!c.rushed && !c.tooBig)
                Acted(c, now);
            return;
        }
        if (!c.rushed)
            Acted(c, now);
        c.step = Client::Step::Introduced;
        c.mailSince = Clock::time_point::max();
        c.rushed = false;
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
            const qsizetype lf = c.in.indexOf('\n', c.inAt);
            if (lf < 0 || lf - c.inAt >= maxLine) {
                if (lf - c.inAt >= maxLine || c.in.size() - c.inAt > maxLine)
                    Close(c, "500 5.5.2 Line too long, closing\r\n", now);
                break;
            }
            const QByteArray line = c.in.mid(c.inAt, lf + 1 - c.inAt);
            c.inAt = lf + 1;
            c.lineSince = c.heard = now;
            if (c.step == Client::Step::InData)
                DataLine(c, line, now);
            else
                Command(c, line, now);
        }
        // What was handled goes at once, not line by line.
        c.in.remove(0, c.inAt);
        c.inAt = 0;
        Flush(c, now);
    }

    void Receive(Client& c, Clock::time_point now)
    {
        char chunk[16384];
        while (c.Reading() && !c.gone && c.in.size() - c.inAt <= kMaxDataLine) {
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
        if (c.AwaitsLine() && now - c.lineSince >= milliseconds(limits.lineMs))
            return Close(c, "421 4.4.2 pryx-sink line not whole within " + Seconds(limits.lineMs) + " s, closing\r\n", now);
        if (c.mailSince != Clock::time_point::max() && now - c.mailSince >= milliseconds(limits.mailMs))
            return Close(c, "421 4.4.2 pryx-sink mail not whole within " + Seconds(limits.mailMs) + " s, closing\r\n", now);
        if (now - c.since >= milliseconds(limits.sessionMs))
            return Close(c, "421 4.4.2 pryx-sink session longer than " + Seconds(limits.sessionMs) + " s, closing\r\n", now);
    }

    Clock::time_point NextCheck(const Client& c) const
    {
        if (c.Delaying())
            return std::min(c.replyAt, Clock::now() + milliseconds(10));
        Clock::time_point t = c.since + milliseconds(limits.sessionMs);
        if (!c.out.isEmpty())
            t = std::min(t, c.outSince + milliseconds(limits.sendMs));
        if (c.AwaitsLine())
            t = std::min(t, c.lineSince + milliseconds(limits.lineMs));
        if (c.mailSince != Clock::time_point::max())
            t = std::min(t, c.mailSince + milliseconds(limits.mailMs));
        return t;
    }

    // The clients holding places, as the shares see them.
    std::vector<MailShares::Holder> Holders(std::vector<Client*>* who)
    {
        std::vector<MailShares::Holder> holders;
        for (Client& c : clients) {
            if (c.gone || !c.placed)
                continue;
            holders.push_back({c.acted, c.Sending() ? c.mailSince : Clock::time_point::max(), c.Idling(), c.Delaying()});
            if (who)
                who->push_back(&c);
        }
        return holders;
    }

    // A place for the first in line: one free, or made by closing the client the shares name.
    bool MakeRoom(Clock::time_point now)
    {
        std::vector<Client*> who;
        const std::optional<MailShares::Choice> choice = shares.MakeRoom(Holders(&who), now);
        if (!choice)
            return false;
        if (choice->index < 0)
            return true;
        Client& c = *who[size_t(choice->index)];
        switch (choice->why) {
        case MailShares::Why::Idling:
            Close(c, "421 4.4.2 pryx-sink closing for another client, this one sends no mail\r\n", now);
            break;
        case MailShares::Why::NoStep:
            if (c.Sending())
                Close(c, "421 4.4.2 pryx-sink closing for another client, this one moved its mail no further for " +
                             Seconds(int(std::chrono::duration_cast<milliseconds>(now - c.acted).count())) + " s\r\n", now);
            else
                Close(c, "421 4.4.2 pryx-sink closing for another client, this one sends no mail\r\n", now);
            break;
        case MailShares::Why::MailTooLong:
            Close(c, "421 4.4.2 pryx-sink closing for another client, this one's mail has taken over " + Seconds(limits.shareMs) + " s\r\n",
                  now);
            break;
        }
        return true;
    }

    // Every newcomer is greeted at once: one that says nothing holds no place, only a descriptor.
    // At the bound of connections the shares name the one that goes for a newcomer.
    void Accept(Clock::time_point now)
    {
        for (;;) {
            if (clients.size() >= maxConnections) {
                std::vector<MailShares::Connection> connections;
                std::vector<std::list<Client>::iterator> who;
                for (auto it = clients.begin(); it != clients.end(); ++it) {
                    if (it->gone)
                        continue;
                    connections.push_back({it->heard, it->placed || it->spoke || it->step != Client::Step::Greeted, it->Sending() || it->Delaying()});
                    who.push_back(it);
                }
                const MailShares::Closing closing = shares.Newcomer(connections, now);
                acceptAt = closing.at;
                if (closing.index < 0)
                    return;
                Close(*who[size_t(closing.index)], "421 4.4.2 pryx-sink closing for another client, this one sends no mail\r\n", now);
                Drop(who[size_t(closing.index)]);
            }
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return;
            ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
            Client& c = clients.emplace_back();
            c.fd = fd;
            c.since = c.lineSince = c.acted = c.outSince = c.heard = now;
            Reply(c, "220 pryx-sink ESMTP\r\n", now);
            Flush(c, now);
        }
    }

    // A client is answered its EHLO or HELO before it has a place: one that says that and nothing
    // more holds no place and keeps none waiting. Anything else it says puts it in line.
    void Introduce(Client& c, Clock::time_point now)
    {
        char chunk[kMaxCommandLine];
        const ssize_t n = ::recv(c.fd, chunk, size_t(kMaxCommandLine - c.in.size()), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        if (n <= 0) {
            c.gone = true;
            return;
        }
        c.in.append(chunk, n);
        for (qsizetype lf; c.step == Client::Step::Greeted && c.out.isEmpty() && (lf = c.in.indexOf('\n')) >= 0;) {
            const QByteArray first = c.in.left(lf + 1);
            const QByteArray upper = first.trimmed().toUpper();
            if (!upper.startsWith("EHLO") && !upper.startsWith("HELO"))
                break;
            c.in.remove(0, lf + 1);
            c.lineSince = c.heard = now;
            Command(c, first, now);
            Flush(c, now);
        }
        if (c.in.isEmpty())
            return;
        if (c.in.indexOf('\n') < 0 && c.in.size() >= kMaxCommandLine)
            return Close(c, "500 5.5.2 Line too long, closing\r\n", now);
        c.spoke = true;
        c.spokeAt = c.heard = now;
        line.push_back(&c);
    }

    // Places those that spoke, in the order they spoke, as places are free or can be made; tells
    // those that waited too long to try again later.
    void Admit(Clock::time_point now)
    {
        while (!line.empty()) {
            Client* c = line.front();
            if (!c->gone && !MakeRoom(now))
                break;
            line.pop_front();
            if (c->gone)
                continue;
            c->placed = true;
            c->acted = c->lineSince = now;
            Handle(*c, now);   // what it said before it had a place
            Receive(*c, now);
        }
        while (!line.empty() && (line.front()->gone || now - line.front()->spokeAt >= milliseconds(limits.waitMs))) {
            Close(*line.front(), "421 4.3.2 pryx-sink too many clients sending mail, try again later\r\n", now);
            line.pop_front();
        }
    }

    // When a place may be made for the first in line, and when it has waited too long.
    Clock::time_point NextRoom()
    {
        if (line.empty())
            return Clock::time_point::max();
        const Clock::time_point now = Clock::now();
        return std::min(line.front()->spokeAt + milliseconds(limits.waitMs), shares.NextRoom(Holders(nullptr), now));
    }

    void Drop(std::list<Client>::iterator it)
    {
        line.erase(std::remove(line.begin(), line.end(), &*it), line.end());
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
            // At the bound of connections, newcomers wait until one may go for them.
            const bool full = clients.size() >= maxConnections && acceptAt > Clock::now();
            if (full)
                next = std::min(next, acceptAt);
            fds.assign({pollfd{wake[0], POLLIN, 0}, pollfd{listenFd, short(full ? 0 : POLLIN), 0}});
            for (const Client& c : clients) {
                // One greeted and silent is watched for its first bytes, one waiting for a place for
                // hanging up.
                short events = (c.Reading() || (!c.placed && !c.spoke) ? POLLIN : 0) | (c.out.isEmpty() ? 0 : POLLOUT);
                if (!c.placed && c.spoke)
                    events |= POLLRDHUP;
                fds.push_back(pollfd{c.fd, events, 0});
                next = std::min(next, NextCheck(c));
            }
            next = std::min(next, NextRoom());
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
                if (!c.placed) {
                    if (c.spoke && (revents & (POLLRDHUP | POLLHUP | POLLERR)))
                        c.gone = true;
                    if (!c.spoke && (revents & (POLLIN | POLLHUP | POLLERR)))
                        Introduce(c, now);
                }
                if (revents & POLLOUT)
                    Flush(c, now);
                if (c.placed && (revents & (POLLIN | POLLHUP | POLLERR)))
                    Receive(c, now);
                if (!c.gone && c.placed && (revents & POLLOUT))
                    Handle(c, now);   // replies taken: what came meanwhile is handled
                if (!c.gone)
                    Check(c, now);
            }
            Admit(now);
            for (auto it = clients.begin(); it != clients.end();) {
                auto next = std::next(it);
                if (it->gone)
                    Drop(it);
                it = next;
            }
            if (fds[1].revents & POLLIN)
                Accept(now);
            Admit(now);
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
    // Set before listening, so that every client's window is sized by it.
    ::setsockopt(d->listenFd, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    socklen_t len = sizeof addr;
    if (::bind(d->listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(d->listenFd, 128) != 0
        || ::getsockname(d->listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        Stop();
        return false;
    }
    d->port = ntohs(addr.sin_port);
    // A connection for each descriptor the process may still open, a few kept for the rest.
    rlimit files{};
    d->maxConnections = kMaxConnections;
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY && files.rlim_cur > 128)
        d->maxConnections = std::min<size_t>(kMaxConnections, size_t(files.rlim_cur) - 64);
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
