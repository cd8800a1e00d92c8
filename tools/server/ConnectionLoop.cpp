#include "tools/server/ConnectionLoop.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <malloc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pryxserver {

namespace {

constexpr quint64 kListeningId = 1;
constexpr quint64 kWakeId = 2;
// Connections taken in a turn of the loop at most (those closed already included): between
// turns the clients already in are served, so that a ring that closes and opens connections
// as fast as it goes holds each of them up for a few dozen accepts, not hundreds.
constexpr int kAcceptTurn = 16;

// A connection for each descriptor the process may still open, a few kept for the rest.
size_t MaxConnections(int wanted)
{
    rlimit files{};
    size_t cap = size_t(std::max(1, wanted));
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY && files.rlim_cur > 128)
        cap = std::min<size_t>(cap, size_t(files.rlim_cur) - 64);
    return cap;
}

// Whether the kernel held the connection `sock` until its hold was over: it sent its side of the
// handshake again then. One that came with bytes, or through a SYN cookie (the kernel's queue
// full), came at once and was sent it once.
bool HeldByKernel(int sock)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    return ::getsockopt(sock, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_total_retrans > 0;
}

} // namespace

int ConnectionLoop::Listen(const std::string& host, int port, const ServerLimits& limits, int* boundPort)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.empty() ? nullptr : host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return -1;
    int sock = -1;
    for (addrinfo* a = found; a && sock < 0; a = a->ai_next) {
        sock = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (sock < 0)
            continue;
        const int one = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // Set before listening, so that every connection has it from its handshake on (its
        // window is sized by the receive buffer).
        ::setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &limits.receiveBufferBytes, sizeof limits.receiveBufferBytes);
        // A connection from which nothing came waits in the kernel rather than among the
        // server's incoming (every client of the server speaks first).
        ::setsockopt(sock, IPPROTO_TCP, TCP_DEFER_ACCEPT, &limits.deferAcceptSeconds, sizeof limits.deferAcceptSeconds);
        if (::bind(sock, a->ai_addr, a->ai_addrlen) != 0 || ::listen(sock, limits.listenBacklog) != 0) {
            ::close(sock);
            sock = -1;
        }
    }
    ::freeaddrinfo(found);
    if (sock < 0)
        return -1;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(sock);
        return -1;
    }
    const auto* a = reinterpret_cast<const sockaddr*>(&address);
    *boundPort = ntohs(a->sa_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(a)->sin6_port
                                                : reinterpret_cast<const sockaddr_in*>(a)->sin_port);
    return sock;
}

ConnectionLoop::ConnectionLoop(int listening, SSL_CTX* tls, const ServerLimits& limits, Handler handler, HoldCheck holds)
    : m_listening(listening), m_tls(tls), m_limits(limits), m_handler(std::move(handler)), m_holds(std::move(holds)),
      m_maxConnections(MaxConnections(limits.maxConnections)),
      m_budget(limits.queuedBytes, limits.sendBufferBytes, limits.minSendBufferBytes, m_maxConnections),
      m_requests(limits.requestBodyBytes), m_admission(m_limits),
      m_kernelHold(std::chrono::seconds(std::max(0, limits.deferAcceptSeconds)))
{
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event listen{};
    listen.events = EPOLLIN;
    listen.data.u64 = kListeningId;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_listening, &listen);
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.u64 = kWakeId;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &wake);
    m_lastId = kWakeId;
    const unsigned cores = std::thread::hardware_concurrency();
    m_workers = std::make_unique<WorkQueue>(limits.handlerThreads > 0 ? limits.handlerThreads : int(std::max(4u, cores)));
    m_readers = std::make_unique<WorkQueue>(4);
    m_longWork = std::make_unique<WorkQueue>(2);
    m_thread = std::thread([this] { Run(); });
}

ConnectionLoop::~ConnectionLoop()
{
    m_stop = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
    m_thread.join();
    m_workers.reset();
    m_readers.reset();
    m_longWork.reset();
    ::close(m_epoll);
    ::close(m_wake);
    ::close(m_listening);
}

void ConnectionLoop::Release()
{
    m_release = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
}

void ConnectionLoop::Run()
{
    // A TLS write to a client that went away fails instead of ending the process (OpenSSL
    // writes without MSG_NOSIGNAL); the signal is held for this thread only.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    epoll_event events[256];
    while (!m_stop) {
        int timeout = -1;
        const Clock::time_point before = Clock::now();
        if (!m_timers.empty()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_timers.top().first - before).count();
            timeout = int(std::clamp<long long>(left, 0, INT_MAX));
        }
        if (m_acceptPaused)
            timeout = timeout < 0 ? 100 : std::min(timeout, 100);
        if (const Clock::time_point at = m_admission.NextCrowded(); at != Clock::time_point::max()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(at - before).count();
            const int ms = int(std::clamp<long long>(left, 0, INT_MAX));
            timeout = timeout < 0 ? ms : std::min(timeout, ms);
        }
        const int n = ::epoll_wait(m_epoll, events, 256, timeout);
        if (n < 0 && errno != EINTR)
            break;
        const Clock::time_point now = Clock::now();
        for (int i = 0; i < n; ++i) {
            const quint64 id = events[i].data.u64;
            if (id == kListeningId) {
                Accept(now);
            } else if (id == kWakeId) {
                uint64_t count;
                [[maybe_unused]] const ssize_t r = ::read(m_wake, &count, sizeof count);
            } else if (const auto it = m_connections.find(id); it != m_connections.end()) {
                it->second.connection->OnEvents(events[i].events, now);
                Update(it);
            }
        }
        if (m_release.exchange(false))
            ServeHeld(now);
        TakeDone(now);
        RunTimers(now);
        DropQuiet(now);
        Regrant(now);
        if (m_acceptPaused && (m_connections.size() < m_maxConnections || now >= m_acceptAgainAt))
            PauseAccepting(false, now);
        // Partial requests freed: the memory goes back to the system, not kept for the next flood.
        if (m_requests.TimeToTrim())
            ::malloc_trim(0);
    }
    // Stopping: what is still being sent is cut off, so that the kernel feeds no one for us.
    for (auto& [id, e] : m_connections)
        if (e.connection->GetState() != HttpConnection::State::Finishing)
            e.connection->Cut();
    m_connections.clear();
}

void ConnectionLoop::Accept(Clock::time_point now)
{
    // A turn's worth at a time: a flood that comes as fast as it is taken in keeps no client
    // already in from its turn. The rest are taken at the next turn (the listening socket is
    // watched level-triggered).
    for (int taken = 0; taken < kAcceptTurn; ++taken) {
        if (m_connections.size() >= m_maxConnections && !MakeRoom(now))
            return PauseAccepting(true, now);
        const int sock = ::accept4(m_listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (sock < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // Out of descriptors or memory: tried again once a connection closes, or shortly.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                PauseAccepting(true, now);
            return;
        }
        // One that has closed already, having sent nothing (a flood that opens and closes as
        // fast as it goes), costs no more than that. It is closed in turn, not reset: its client
        // keeps its port a while (TIME_WAIT), so that a ring that opens and closes connections
        // as fast as it goes is slowed to about what the server takes in. Reset, such a ring
        // outran the server on a busy machine until the kernel's queue overflowed and dropped
        // normal clients' connections with the ring's, each then waiting a second or more.
        if (char byte; ::recv(sock, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
            ::close(sock);
            continue;
        }
        const int one = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        SSL* ssl = nullptr;
        if (m_tls) {
            ssl = SSL_new(m_tls);
            if (!ssl || SSL_set_fd(ssl, sock) != 1) {
                SSL_free(ssl);
                ::close(sock);
                continue;
            }
            SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS);
        }
        const quint64 id = ++m_lastId;
        Entry entry;
        // One the kernel held silent connected its hold before: it makes way for a newcomer
        // before one that has begun, but has its time to speak from now like any other.
        m_admission.Track(id, now, 0, m_kernelHold > Clock::duration::zero() && HeldByKernel(sock) ? now - m_kernelHold : now);
        entry.connection = std::make_unique<HttpConnection>(id, sock, ssl, m_limits, static_cast<ConnectionHost&>(*this), now);
        // What the client sent already is read before anyone makes way: a newcomer is judged
        // by what it sent, and one that has closed already takes no one's place.
        entry.connection->OnEvents(EPOLLIN, now);
        epoll_event e{};
        e.events = entry.connection->Events() | EPOLLET;
        e.data.u64 = id;
        entry.events = entry.connection->Events();
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, sock, &e);
        Update(m_connections.emplace(id, std::move(entry)).first);
        DropIncoming(now);
    }
}

// At the bound of connections: the one whose client has done nothing for longest goes, if the
// admission order lets it (a refused one lingering goes first).
bool ConnectionLoop::MakeRoom(Clock::time_point now)
{
    auto stalest = m_connections.end();
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it)
        if (stalest == m_connections.end() || it->second.connection->StalledSince() < stalest->second.connection->StalledSince())
            stalest = it;
    if (stalest == m_connections.end() || !m_admission.MayReplace(stalest->second.connection->StalledSince(), now))
        return false;
    stalest->second.connection->Cut();
    Remove(stalest);
    return true;
}

// Beyond the bound of incoming connections, drops the one the admission order names.
void ConnectionLoop::DropIncoming(Clock::time_point now)
{
    for (int tries = 0;; ++tries) {
        const std::optional<quint64> id = m_admission.MakeRoom(now);
        if (!id)
            return;
        const auto it = m_connections.find(*id);
        if (tries < 16 && TakeUnread(it, now))
            continue;
        Remove(it);
    }
}

// While the server is at its bound of incoming connections, those whose client has sent
// nothing for crowdedRequestMs go at once.
void ConnectionLoop::DropQuiet(Clock::time_point now)
{
    for (const quint64 id : m_admission.Crowded(now))
        if (const auto it = m_connections.find(id); it != m_connections.end() && !TakeUnread(it, now))
            Remove(it);
}

// Bytes that came for an incoming connection about to be put out, their event not handled yet
// (they came while the turn ran), are taken first: then it may no longer be the one to go.
// Whether any were.
bool ConnectionLoop::TakeUnread(std::map<quint64, Entry>::iterator it, Clock::time_point now)
{
    int unread = 0;
    if (::ioctl(it->second.connection->Socket(), FIONREAD, &unread) != 0 || unread <= 0)
        return false;
    it->second.connection->OnEvents(EPOLLIN, now);
    Update(it);
    return true;
}

void ConnectionLoop::PauseAccepting(bool paused, Clock::time_point now)
{
    if (paused == m_acceptPaused)
        return;
    m_acceptPaused = paused;
    m_acceptAgainAt = now + std::chrono::milliseconds(100);
    WatchListening();
}

void ConnectionLoop::WatchListening()
{
    epoll_event e{};
    e.events = m_acceptPaused ? 0u : uint32_t(EPOLLIN);
    e.data.u64 = kListeningId;
    ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, m_listening, &e);
}

void ConnectionLoop::Update(std::map<quint64, Entry>::iterator it)
{
    Entry& e = it->second;
    HttpConnection& c = *e.connection;
    if (c.GetState() == HttpConnection::State::Closed)
        return Remove(it);
    if (c.InRequest())
        m_admission.Track(it->first, c.Heard(), c.Steps());
    else
        m_admission.Forget(it->first);
    if (const uint32_t events = c.Events(); events != e.events) {
        e.events = events;
        epoll_event ev{};
        ev.events = events | EPOLLET;
        ev.data.u64 = it->first;
        ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, c.Socket(), &ev);
    }
    if (const Clock::time_point t = c.NextTime(); t < e.armed) {
        e.armed = t;
        m_timers.emplace(t, it->first);
    }
}

void ConnectionLoop::Remove(std::map<quint64, Entry>::iterator it)
{
    const bool granted = it->second.connection->Granted() > 0;
    m_budget.Release(it->first);
    m_requests.Release(it->second.connection->RequestHeld());
    if (const auto held = m_held.find(it->first); held != m_held.end()) {
        m_waitingBytes -= held->second.second;
        m_held.erase(held);
        m_heldCount = int(m_held.size());
    }
    m_admission.Forget(it->first);
    // Closing the socket takes it out of the epoll set.
    m_connections.erase(it);
    if (granted)
        m_regrant = true;
}

void ConnectionLoop::Regrant(Clock::time_point now)
{
    // Taken apart from Remove: a connection that grows may end at once, and remove another.
    while (m_regrant) {
        m_regrant = false;
        for (const auto& [id, sendBuffer] : m_budget.Regrant()) {
            const auto it = m_connections.find(id);
            if (it == m_connections.end())
                continue;
            it->second.connection->Regrant(sendBuffer, now);
            Update(it);
        }
    }
}

void ConnectionLoop::RunTimers(Clock::time_point now)
{
    while (!m_timers.empty() && m_timers.top().first <= now) {
        const auto [time, id] = m_timers.top();
        m_timers.pop();
        const auto it = m_connections.find(id);
        if (it == m_connections.end() || it->second.armed != time)
            continue;
        it->second.armed = Clock::time_point::max();
        it->second.connection->OnTimer(now);
        Update(it);
    }
}

void ConnectionLoop::TakeDone(Clock::time_point now)
{
    std::vector<Done> done;
    {
        std::lock_guard lock(m_doneMutex);
        done.swap(m_done);
    }
    for (Done& d : done) {
        const auto it = m_connections.find(d.id);
        if (it == m_connections.end())
            continue;
        HttpConnection& c = *it->second.connection;
        if (d.answer) {
            if (c.GetState() == HttpConnection::State::Serving)
                c.Answer(std::move(*d.answer), m_budget.Grant(it->first, c.LeastSendBuffer()), now);
        } else {
            c.OnDisk(d.piece, now);
        }
        Update(it);
    }
}

void ConnectionLoop::Hand(Done done)
{
    {
        std::lock_guard lock(m_doneMutex);
        m_done.push_back(std::move(done));
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
}

ConnectionHost::Served ConnectionLoop::Serve(quint64 id, HttpRequest request)
{
    // What the request holds while it waits: its body and headers (its line is small).
    qint64 bytes = qint64(request.body.size() + request.path.size());
    for (const auto& [name, value] : request.headers)
        bytes += qint64(name.size() + value.size());
    if (m_waitingBytes + bytes > m_limits.handlerQueueBytes)
        return Served::Refused;
    m_waitingBytes += bytes;
    if (m_holds && m_holds(request)) {
        m_held.emplace(id, std::make_pair(std::move(request), bytes));
        m_heldCount = int(m_held.size());
        return Served::Held;
    }
    Post(id, std::move(request), bytes);
    return Served::Handed;
}

void ConnectionLoop::ServeHeld(Clock::time_point now)
{
    // A connection's held request goes with it (Remove): each found here is still there.
    for (auto held = m_held.begin(); held != m_held.end();) {
        const auto it = m_connections.find(held->first);
        if (it == m_connections.end() || m_holds(held->second.first)) {
            ++held;
            continue;
        }
        Post(held->first, std::move(held->second.first), held->second.second);
        held = m_held.erase(held);
        it->second.connection->Handed(now);
        Update(it);
    }
    m_heldCount = int(m_held.size());
}

void ConnectionLoop::Post(quint64 id, HttpRequest request, qint64 bytes)
{
    auto shared = std::make_shared<HttpRequest>(std::move(request));
    const Clock::time_point posted = Clock::now();
    m_workers->Post([this, id, shared, bytes, posted] {
        m_waitingBytes -= bytes;
        // Its connection has been answered 503 meanwhile: the handler is not run for it.
        if (Clock::now() - posted >= std::chrono::milliseconds(m_limits.handlerWaitMs))
            return;
        Done done;
        done.id = id;
        done.answer = std::make_unique<HttpAnswer>();
        try {
            *done.answer = m_handler(*shared);
        } catch (...) {
            *done.answer = HttpAnswer();
            done.answer->status = 500;
            done.answer->SetContent("Internal server error\n", "text/plain");
        }
        // The request's bytes go now, not once its answer is taken.
        *shared = HttpRequest();
        Hand(std::move(done));
    });
}

void ConnectionLoop::ReadDisk(quint64 id, std::shared_ptr<AnswerBody> body, qint64 max)
{
    // The body goes with its connection: a read not yet started for a connection closed
    // meanwhile reads nothing.
    std::weak_ptr<AnswerBody> weak = body;
    const bool longWork = body->LongWork();
    (longWork ? m_longWork : m_readers)->Post([this, id, weak, max] {
        const std::shared_ptr<AnswerBody> body = weak.lock();
        if (!body)
            return;
        Done done;
        done.id = id;
        done.piece = body->Next(max, Clock::now());
        Hand(std::move(done));
    }, longWork ? body->WorkRank() : 0);
}

} // namespace pryxserver
