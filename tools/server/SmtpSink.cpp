#include "tools/server/SmtpSink.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace pryxserver {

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
    std::vector<ReceivedMail> mails;
    int delayMs = 0;
    int delayedLeft = 0;

    // Waits `ms` before the acknowledgement; false when the client hung up meanwhile.
    // What it sends meanwhile (a QUIT) is read after the acknowledgement, as a server does.
    bool Delay(int fd, int ms)
    {
        for (int waited = 0; waited < ms && !stopping; waited += 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            pollfd p{fd, POLLIN, 0};
            char c;
            if (::poll(&p, 1, 0) > 0 && ::recv(fd, &c, 1, MSG_PEEK) <= 0)
                return false;
        }
        return !stopping;
    }

    static bool SendLine(int fd, const char* text)
    {
        const size_t n = strlen(text);
        return ::send(fd, text, n, MSG_NOSIGNAL) == ssize_t(n);
    }

    // Reads up to a line feed; false when the peer went or the sink stops.
    bool ReadLine(int fd, QByteArray& pending, QByteArray& line)
    {
        for (;;) {
            const qsizetype lf = pending.indexOf('\n');
            if (lf >= 0) {
                line = pending.left(lf + 1);
                pending.remove(0, lf + 1);
                return true;
            }
            pollfd p{fd, POLLIN, 0};
            const int r = ::poll(&p, 1, 100);
            if (stopping)
                return false;
            if (r <= 0)
                continue;
            char buf[4096];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            pending.append(buf, n);
            if (pending.size() > (32 << 20))
                return false;
        }
    }

    void Serve(int fd)
    {
        SendLine(fd, "220 pryx-sink ESMTP\r\n");
        QByteArray pending, line;
        ReceivedMail mail;
        while (ReadLine(fd, pending, line)) {
            const QByteArray upper = line.trimmed().toUpper();
            if (upper.startsWith("EHLO") || upper.startsWith("HELO")) {
                SendLine(fd, "250-pryx-sink\r\n250 8BITMIME\r\n");
            } else if (upper.startsWith("MAIL FROM:")) {
                mail = ReceivedMail();
                mail.from = QString::fromUtf8(line.trimmed().mid(10).trimmed());
                SendLine(fd, "250 OK\r\n");
            } else if (upper.startsWith("RCPT TO:")) {
                mail.to << QString::fromUtf8(line.trimmed().mid(8).trimmed());
                SendLine(fd, "250 OK\r\n");
            } else if (upper == "DATA") {
                SendLine(fd, "354 End data with <CR><LF>.<CR><LF>\r\n");
                QByteArray data;
                bool ended = false;
                while (ReadLine(fd, pending, line)) {
                    if (line == ".\r\n" || line == ".\n") {
                        ended = true;
                        break;
                    }
                    data += line.startsWith("..") ? line.mid(1) : line;
                }
                if (!ended)
                    return;
                int delay = 0;
                {
                    std::lock_guard lock(mutex);
                    if (delayedLeft > 0) {
                        --delayedLeft;
                        delay = delayMs;
                    }
                }
                if (delay > 0 && !Delay(fd, delay))
                    return;
                mail.data = data;
                {
                    std::lock_guard lock(mutex);
                    mails.push_back(mail);
                }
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

    void Run()
    {
        while (!stopping) {
            pollfd p{listenFd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const int fd = ::accept(listenFd, nullptr, nullptr);
            if (fd < 0)
                continue;
            Serve(fd);
            ::close(fd);
        }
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
    if (::bind(d->listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(d->listenFd, 8) != 0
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
    return d->mails;
}

void SmtpSink::DelayReplies(int ms, int messages)
{
    std::lock_guard lock(d->mutex);
    d->delayMs = ms;
    d->delayedLeft = messages;
}

} // namespace pryxserver
