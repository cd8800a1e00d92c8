#pragma once
// Plain TCP clients of the local servers, for the tests and benchmarks that play hostile clients.
#include <QElapsedTimer>
#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace clientsockets {

// 127.0.0.1:`port`.
inline sockaddr_in Loopback(int port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(quint16(port));
    return addr;
}

// A connection to 127.0.0.1:`port` (-1 when none), with a small receive buffer when given.
inline int Connect(int port, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    const sockaddr_in addr = Loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A connection to 127.0.0.1:`port` begun without waiting for it; -1 when none was to be had.
inline int Begin(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    const sockaddr_in addr = Loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A flood of `count` connections that send nothing, each begun again as soon as the server
// drops it, until `stop`; `opened` counts the connections made.
inline void KeepSilent(int port, int count, const std::atomic<bool>& stop, std::atomic<qint64>& opened)
{
    std::vector<pollfd> fds(size_t(count), pollfd{-1, POLLIN, 0});
    while (!stop) {
        for (pollfd& p : fds)
            if (p.fd < 0 && (p.fd = Begin(port)) >= 0)
                ++opened;
        if (::poll(fds.data(), fds.size(), 20) <= 0)
            continue;
        for (pollfd& p : fds) {
            char c;
            const ssize_t n = p.revents ? ::recv(p.fd, &c, 1, MSG_DONTWAIT) : 1;
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                ::close(p.fd);
                p.fd = -1;
            }
        }
    }
    for (const pollfd& p : fds)
        if (p.fd >= 0)
            ::close(p.fd);
}

// A ring of `count` connections that send nothing, until `stop`: the oldest is closed and a new
// one opened, as fast as they go, each connected before the next (`waits`) or only begun;
// `opened` counts the connections made.
inline void RingOfSilent(int port, int count, bool waits, const std::atomic<bool>& stop, std::atomic<qint64>& opened)
{
    std::vector<int> ring(size_t(count), -1);
    for (size_t i = 0; !stop; i = (i + 1) % ring.size()) {
        if (ring[i] >= 0)
            ::close(ring[i]);
        if ((ring[i] = waits ? Connect(port) : Begin(port)) >= 0)
            ++opened;
    }
    for (int fd : ring)
        if (fd >= 0)
            ::close(fd);
}

// True once the connection is gone: reset by the other side (or closed after its end).
inline bool Closed(int fd)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 || info.tcpi_state == TCP_CLOSE;
}

// Waits until `done` holds, `ms` at most; whether it holds.
inline bool WaitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace clientsockets
