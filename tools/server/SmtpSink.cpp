#include "tools/server/SmtpSink.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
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

using Clock = std::chrono::steady_clock;

bool SendLine(int fd, const char* text)
{
    const size_t n = strlen(text);
    return ::send(fd, text, n, MSG_NOSIGNAL) == ssize_t(n);
}

qint64 NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// The path of a MAIL FROM or RCPT TO command ("<a@b.example>"), without the parameters
// that may follow it (SIZE=, BODY=, NOTIFY=).
QString Path(const QByteArray& command, qsizetype colon)
{
    const QByteArray rest = command.mid(colon + 1).trimmed();
    const qsizetype end = rest.startsWith('<') ? rest.indexOf('>') + 1 : rest.indexOf(' ');
    return QString::fromUtf8(end > 0 ? rest.left(end) : rest);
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
    int listenFd = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::thread thread;
    mutable std::mutex mutex;
    std::deque<ReceivedMail> mails;   // the latest, kKeptMails and kKeptBytes at most
    qsizetype keptBytes = 0;
    quint64 taken = 0;
    int delayMs = 0;
    int delayedLeft = 0;
    MailHandler handler;

    struct Client {
        std::thread thread;
        std::atomic<bool> done{false};
        std::atomic<bool> displaced{false};   // closed for a newcomer
        std::atomic<qint64> lastLineMs{NowMs()};
    };
    std::list<std::unique_ptr<Client>> clients;   // the accepting thread's own

    enum class Read { Line, TooLong, Gone };

    // Waits `ms` before the acknowledgement; false when the client hung up meanwhile.
    // What it sends meanwhile (a QUIT) is read after the acknowledgement, as a server does.
    bool Delay(Client& c, int fd, int ms)
    {
        for (int waited = 0; waited < ms && !stopping; waited += 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            c.lastLineMs = NowMs();  // the client waits for the sink: not idle
            pollfd p{fd, POLLIN, 0};
            char next;
            if (::poll(&p, 1, 0) > 0 && ::recv(fd, &next, 1, MSG_PEEK) <= 0)
                return false;
        }
        return !stopping;
    }

    // Reads up to a line feed. A client whose line is not whole within kLineMs, however
    // it trickles it, is told so and counts as gone, as does one that goes, one closed for
    // a newcomer, or a sink that stops.
    Read ReadLine(Client& c, int fd, QByteArray& pending, QByteArray& line, qsizetype maxLine)
    {
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kLineMs);
        for (;;) {
            const qsizetype lf = pending.indexOf('\n');
            if (lf >= 0 || pending.size() > maxLine) {
                if (lf < 0 || lf >= maxLine)
                    return Read::TooLong;
                line = pending.left(lf + 1);
                pending.remove(0, lf + 1);
                c.lastLineMs = NowMs();
                return Read::Line;
            }
            pollfd p{fd, POLLIN, 0};
            const int r = ::poll(&p, 1, 100);
            if (stopping)
                return Read::Gone;
            if (c.displaced) {
                SendLine(fd, "421 4.4.2 pryx-sink idle too long, closing for another client\r\n");
                return Read::Gone;
            }
            if (r <= 0 && Clock::now() < until)
                continue;
            if (Clock::now() >= until) {
                SendLine(fd, "421 4.4.2 pryx-sink line not whole in time, closing\r\n");
                return Read::Gone;
            }
            char buf[16384];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return Read::Gone;
            pending.append(buf, n);
        }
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

    void Serve(Client& c, int fd)
    {
        SendLine(fd, "220 pryx-sink ESMTP\r\n");
        QByteArray pending, line;
        ReceivedMail mail;
        for (;;) {
            const Read r = ReadLine(c, fd, pending, line, kMaxCommandLine);
            if (r == Read::TooLong)
                SendLine(fd, "500 5.5.2 Line too long, closing\r\n");
            if (r != Read::Line)
                return;
            const QByteArray upper = line.trimmed().toUpper();
            if (upper.startsWith("EHLO") || upper.startsWith("HELO")) {
                SendLine(fd, ("250-pryx-sink\r\n250-SIZE " + QByteArray::number(kMaxMailBytes) + "\r\n250 8BITMIME\r\n").constData());
            } else if (upper.startsWith("MAIL FROM:")) {
                mail = ReceivedMail();
                mail.from = Path(line, line.indexOf(':'));
                // "SIZE=n" announces a message the sink would refuse anyway.
                const qsizetype size = upper.indexOf(" SIZE=");
                if (size > 0 && upper.mid(size + 6).split(' ').value(0).toLongLong() > kMaxMailBytes)
                    SendLine(fd, "552 5.3.4 Message size exceeds fixed maximum message size\r\n");
                else
                    SendLine(fd, "250 OK\r\n");
            } else if (upper.startsWith("RCPT TO:")) {
                mail.to << Path(line, line.indexOf(':'));
                SendLine(fd, "250 OK\r\n");
            } else if (upper == "DATA") {
                SendLine(fd, "354 End data with <CR><LF>.<CR><LF>\r\n");
                QByteArray data;
                bool tooBig = false;
                for (;;) {
                    const Read d = ReadLine(c, fd, pending, line, kMaxDataLine);
                    if (d == Read::TooLong)
                        SendLine(fd, "500 5.5.2 Line too long, closing\r\n");
                    if (d != Read::Line)
                        return;
                    if (line == ".\r\n" || line == ".\n")
                        break;
                    // Past the bound the rest is read to its end and dropped.
                    tooBig = tooBig || data.size() + line.size() > kMaxMailBytes;
                    if (tooBig)
                        data.clear();
                    else
                        data += line.startsWith("..") ? line.mid(1) : line;
                }
                if (tooBig) {
                    SendLine(fd, "552 5.3.4 Message size exceeds fixed maximum message size\r\n");
                    continue;
                }
                int delay = 0;
                {
                    std::lock_guard lock(mutex);
                    if (delayedLeft > 0) {
                        --delayedLeft;
                        delay = delayMs;
                    }
                }
                if (delay > 0 && !Delay(c, fd, delay))
                    return;
                mail.data = std::move(data);
                Keep(mail);
                mail.data.clear();
                SendLine(fd, "250 OK: queued\r\n");
            } else if (upper == "QUIT") {
                SendLine(fd, "221 Bye\r\n");
                return;
            } else if (upper == "RSET" || upper == "NOOP") {
                SendLine(fd, "250 OK\r\n");
            } else {
                SendLine(fd, "502 Command not implemented\r\n");
            }
        }
    }

    void Reap(bool all)
    {
        for (auto it = clients.begin(); it != clients.end();) {
            if (all || (*it)->done) {
                (*it)->thread.join();
                it = clients.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Room for one more client: with kMaxClients served, the one that has sent no whole
    // line for longest is closed. False only while those closed have not yet gone.
    bool MakeRoom()
    {
        Client* idlest = nullptr;
        size_t served = 0;
        for (const auto& c : clients) {
            if (c->done || c->displaced)
                continue;
            ++served;
            if (!idlest || c->lastLineMs < idlest->lastLineMs)
                idlest = c.get();
        }
        if (served < size_t(kMaxClients))
            return true;
        if (clients.size() >= size_t(2 * kMaxClients))
            return false;
        idlest->displaced = true;
        return true;
    }

    void Run()
    {
        while (!stopping) {
            pollfd p{listenFd, POLLIN, 0};
            const int ready = ::poll(&p, 1, 100);
            Reap(false);
            if (ready <= 0)
                continue;
            const int fd = ::accept(listenFd, nullptr, nullptr);
            if (fd < 0)
                continue;
            if (!MakeRoom()) {
                SendLine(fd, "421 4.3.2 pryx-sink too many connections, try again later\r\n");
                ::close(fd);
                continue;
            }
            auto client = std::make_unique<Client>();
            Client* c = client.get();
            c->thread = std::thread([this, c, fd] {
                Serve(*c, fd);
                ::close(fd);
                c->done = true;
            });
            clients.push_back(std::move(client));
        }
        Reap(true);
    }
};

SmtpSink::SmtpSink() : d(std::make_unique<Impl>()) {}

SmtpSink::~SmtpSink() { Stop(); }

bool SmtpSink::Start(int port)
{
    Stop();
    d->stopping = false;
    d->listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (d->listenFd < 0)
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
        ::close(d->listenFd);
        d->listenFd = -1;
        return false;
    }
    d->port = ntohs(addr.sin_port);
    d->thread = std::thread([this] { d->Run(); });
    return true;
}

void SmtpSink::Stop()
{
    d->stopping = true;
    if (d->thread.joinable())
        d->thread.join();
    if (d->listenFd >= 0)
        ::close(d->listenFd);
    d->listenFd = -1;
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
