#include "tools/server/HttpConnection.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pryxserver {

namespace {

constexpr Clock::time_point kNever = Clock::time_point::max();
// What the server reads of a file ahead of what the kernel takes: a client that takes
// nothing keeps no more than this of its file waiting here.
constexpr qint64 kFileChunk = 16 * 1024;
// What one client's request is read of at a time before the others' turn.
constexpr size_t kReadPerTurn = 64 * 1024;

// The kernel's TCP_INFO goes on past the C library's struct: the bytes the other side
// acknowledged come after two rates.
struct TcpInfoAcknowledged {
    tcp_info info;
    uint64_t pacingRate;
    uint64_t maxPacingRate;
    uint64_t bytesAcked;
};
static_assert(offsetof(TcpInfoAcknowledged, bytesAcked) == 120);

std::chrono::milliseconds Ms(qint64 ms)
{
    return std::chrono::milliseconds(ms);
}

} // namespace

HttpConnection::HttpConnection(quint64 id, int sock, SSL* ssl, const ServerLimits& limits, ConnectionHost& host, Clock::time_point now)
    : m_id(id), m_sock(sock), m_ssl(ssl), m_limits(limits), m_host(host),
      m_state(ssl ? State::Handshake : State::Reading),
      m_heard(now), m_requestDeadline(now + Ms(limits.requestMs)), m_lastProgress(now)
{
    if (m_ssl)
        m_sslWants = EPOLLIN;
}

HttpConnection::~HttpConnection()
{
    if (m_ssl)
        SSL_free(m_ssl);
    if (m_reset) {
        const linger reset{1, 0};
        ::setsockopt(m_sock, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    ::close(m_sock);
}

uint32_t HttpConnection::Events() const
{
    switch (m_state) {
    case State::Handshake:
    case State::Reading:
        return m_sslWants ? m_sslWants : uint32_t(EPOLLIN);
    case State::Sending:
        return m_blocked ? (m_sslWants ? m_sslWants : uint32_t(EPOLLOUT)) : 0u;
    case State::Finishing:
        return (m_peerClosed ? 0u : uint32_t(EPOLLIN)) | (m_tlsShutdownPending ? uint32_t(EPOLLOUT) : 0u);
    case State::Lingering:
        return EPOLLIN;
    case State::Serving:
    case State::Closed:
        break;
    }
    return 0;
}

Clock::time_point HttpConnection::NextTime() const
{
    switch (m_state) {
    case State::Handshake:
    case State::Reading:
        return std::min(m_requestDeadline, m_readAgain);
    case State::Lingering:
        return m_lingerUntil;
    case State::Sending: {
        Clock::time_point t = std::min(m_nextSample, m_deadline);
        // Waiting for a delayed answer or a paced piece (not for the socket or the disk).
        if (!m_blocked && !m_diskPending && m_pieceSent >= m_piece.size)
            t = std::min(t, m_notBefore);
        return t;
    }
    case State::Finishing:
        return std::min(m_nextSample, m_deadline);
    case State::Serving:
        return m_serveDeadline;
    case State::Closed:
        break;
    }
    return kNever;
}

void HttpConnection::OnEvents(uint32_t events, Clock::time_point now)
{
    if (events & EPOLLERR) {
        Close();
        return;
    }
    switch (m_state) {
    case State::Handshake:
    case State::Reading: {
        const quint64 before = BytesIn();
        Read(now);
        if (BytesIn() != before)
            m_heard = now;
        break;
    }
    case State::Serving:
        // Gone before its answer: the answer is dropped when it comes.
        if (events & EPOLLHUP)
            Close();
        break;
    case State::Sending:
        if (events & EPOLLHUP) {
            Close();
            break;
        }
        m_blocked = false;
        Pump(now);
        break;
    case State::Finishing:
        if (events & (EPOLLIN | EPOLLHUP))
            m_peerClosed = !Drain() || m_peerClosed;
        Finish(now);
        break;
    case State::Lingering:
        if (!Drain())
            Close();
        break;
    case State::Closed:
        break;
    }
}

void HttpConnection::OnTimer(Clock::time_point now)
{
    switch (m_state) {
    case State::Handshake:
    case State::Reading:
        if (now < m_requestDeadline) {
            if (now >= m_readAgain)
                OnEvents(EPOLLIN, now);
            break;
        }
        if (m_state == State::Handshake)
            Close();
        else
            Refuse(408, "Request Timeout", now);
        break;
    case State::Lingering:
        if (now >= m_lingerUntil)
            Close();
        break;
    case State::Sending:
    case State::Finishing:
        if (now >= m_nextSample || now >= m_deadline)
            Sample(now);
        // A blocked socket is tried again too: a write it can take now costs one call.
        if (m_state == State::Sending && !m_diskPending && now >= m_notBefore) {
            m_blocked = false;
            Pump(now);
        }
        break;
    case State::Serving:
        if (now >= m_serveDeadline)
            Refuse(503, "Service Unavailable", now);
        break;
    case State::Closed:
        break;
    }
}

// The request as it comes: TLS handshake first, then the bytes of the request, no further.
void HttpConnection::Read(Clock::time_point now)
{
    m_readAgain = kNever;
    if (now >= m_requestDeadline)
        return OnTimer(now);
    if (m_state == State::Handshake) {
        ERR_clear_error();
        const int r = SSL_accept(m_ssl);
        if (r != 1) {
            const int e = SSL_get_error(m_ssl, r);
            if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE)
                return Close();
            m_sslWants = e == SSL_ERROR_WANT_WRITE ? uint32_t(EPOLLOUT) : uint32_t(EPOLLIN);
            return;
        }
        m_state = State::Reading;
        m_sslWants = 0;
    }
    char chunk[16384];
    // A client that keeps its socket full gets its turn, and then the others theirs.
    for (size_t taken = 0;;) {
        if (taken >= kReadPerTurn) {
            m_readAgain = now + std::chrono::nanoseconds(1);
            return;
        }
        const long n = Receive(chunk, std::min(sizeof chunk, m_reader.Room()));
        if (n == -2)
            return;
        if (n <= 0)
            return Close();
        taken += size_t(n);
        switch (m_reader.Add(chunk, size_t(n))) {
        case RequestReader::State::Refused:
            return Refuse(m_reader.Status(), m_reader.Reason(), now);
        case RequestReader::State::Whole: {
            HttpRequest request = m_reader.Take();
            m_headOnly = request.method == "HEAD";
            if (!m_host.Serve(m_id, std::move(request)))
                return Refuse(503, "Service Unavailable", now);
            m_state = State::Serving;
            m_serveDeadline = now + Ms(m_limits.handlerWaitMs);
            return;
        }
        case RequestReader::State::Incomplete:
            break;
        }
        if (m_reader.ExpectsContinue() && !m_continueSent) {
            static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            size_t written = 0;
            Write(kContinue, sizeof kContinue - 1, written);
            m_continueSent = true;
        }
    }
}

// Answers the refusal as far as the connection takes it now, and drops what the client still
// sends for a little while, so that it reads the answer rather than a reset.
void HttpConnection::Refuse(int status, const char* reason, Clock::time_point now)
{
    const std::string answer = "HTTP/1.1 " + std::to_string(status) + ' ' + reason + "\r\nDate: " + HttpDate(std::chrono::system_clock::now()) +
                               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    size_t written = 0;
    if (Write(answer.data(), answer.size(), written) == Io::Done && written == answer.size() && m_ssl) {
        ERR_clear_error();
        SSL_shutdown(m_ssl);
    }
    ::shutdown(m_sock, SHUT_WR);
    m_reader = RequestReader();
    m_state = State::Lingering;
    m_sslWants = 0;
    m_lingerUntil = now + Ms(m_limits.lingerMs);
    if (!Drain())
        Close();
}

void HttpConnection::Answer(HttpAnswer answer, int sendBuffer, Clock::time_point now)
{
    if (m_state != State::Serving)
        return;
    ::setsockopt(m_sock, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    // What the kernel made of it (twice the size asked, for its own bookkeeping).
    int granted = 0;
    socklen_t length = sizeof granted;
    m_sendLimit = ::getsockopt(m_sock, SOL_SOCKET, SO_SNDBUF, &granted, &length) == 0 ? std::min(granted, 2 * sendBuffer) : 2 * sendBuffer;
    // The kernel queues up to twice the buffer; the server reads a file a chunk ahead at most.
    m_chunkMax = sendBuffer;
    m_granted = Holds(sendBuffer);
    m_head = answer.Head();
    if (!m_headOnly)
        m_body = std::move(answer.body);
    const qint64 bytes = qint64(m_head.size()) + (m_body ? std::max<qint64>(0, m_body->Length()) : 0);
    m_notBefore = now + answer.delay;
    if (!m_body || !m_body->Paced()) {
        const auto budget = Ms(m_limits.answerMs) + std::chrono::seconds(bytes / std::max<qint64>(1, m_limits.answerBytesPerSecond));
        // The server's own work (a file's first read, its signing) is not the client's time:
        // the deadline runs from when the answer can be sent.
        if (m_body && m_body->ReadsDisk())
            m_deadlineAfter = budget;
        else
            m_deadline = m_notBefore + budget;
    }
    m_lastProgress = m_notBefore;
    m_waitingSince = m_notBefore;
    m_lastAcked = Acknowledged();
    m_runFrom = m_lastAcked;
    m_nextSample = now;
    m_state = State::Sending;
    if (now >= m_notBefore)
        Pump(now);
}

qint64 HttpConnection::Holds(int sendBuffer)
{
    return 2 * qint64(sendBuffer) + std::min<qint64>(sendBuffer, kFileChunk);
}

// Sends what the socket takes now, piece after piece of the body, until it takes no more,
// the body has nothing yet (a disk read, a paced piece) or the answer is with the kernel.
void HttpConnection::Pump(Clock::time_point now)
{
    if (now < m_notBefore)
        return;
    for (;;) {
        const char* data;
        size_t size;
        if (m_headSent < m_head.size()) {
            data = m_head.data() + m_headSent;
            size = m_head.size() - m_headSent;
        } else if (m_pieceSent < m_piece.size) {
            data = m_piece.data + m_pieceSent;
            size = size_t(m_piece.size - m_pieceSent);
        } else if (!m_body || m_lastPiece) {
            return StartFinishing(now);
        } else if (m_diskPending) {
            return;
        } else if (m_body->ReadsDisk()) {
            m_diskPending = true;
            m_host.ReadDisk(m_id, m_body, std::min(m_chunkMax, kFileChunk));
            return;
        } else {
            TakePiece(m_body->Next(m_chunkMax, now));
            if (m_piece.size == 0 && !m_lastPiece) {
                m_notBefore = m_piece.later;
                return;
            }
            continue;
        }
        // The kernel would take a whole segment's worth whatever its buffer (it adds to the
        // last piece it holds): no more is written than the buffer leaves room for. A TLS
        // write the socket did not take is repeated as it was.
        if (m_tlsRetry > 0) {
            size = m_tlsRetry;
        } else {
            const qint64 room = m_sendLimit - Queued();
            if (room <= 0) {
                m_blocked = true;
                return;
            }
            size = size_t(std::min<qint64>(qint64(size), room));
        }
        size_t written = 0;
        const Io io = Write(data, size, written);
        m_tlsRetry = m_ssl && io == Io::Blocked && written == 0 ? size : 0;
        if (written > 0) {
            m_lastProgress = now;
            if (m_headSent < m_head.size())
                m_headSent += written;
            else
                m_pieceSent += qint64(written);
        }
        if (io == Io::Failed)
            return Close();
        if (io == Io::Blocked) {
            m_blocked = true;
            return;
        }
    }
}

void HttpConnection::TakePiece(const AnswerBody::Piece& piece)
{
    m_piece = piece;
    m_pieceSent = 0;
    m_lastPiece = piece.end;
}

void HttpConnection::OnDisk(const AnswerBody::Piece& piece, Clock::time_point now)
{
    if (m_state != State::Sending || !m_diskPending)
        return;
    m_diskPending = false;
    TakePiece(piece);
    if (m_deadlineAfter.count() > 0 && (piece.size > 0 || piece.end)) {
        m_deadline = now + m_deadlineAfter;
        m_deadlineAfter = {};
    }
    // Nothing yet (a paced piece, or more of a file to go through first): asked again then.
    if (piece.size == 0 && !piece.end)
        m_notBefore = piece.later;
    Pump(now);
}

// All of the answer is with the kernel: TLS says its end, the connection its end of sending,
// and the server waits for the client to take what the kernel holds.
void HttpConnection::StartFinishing(Clock::time_point now)
{
    m_body.reset();
    m_piece = {};
    std::string().swap(m_head);
    m_state = State::Finishing;
    m_sslWants = 0;
    m_tlsShutdownPending = m_ssl != nullptr;
    if (!m_ssl)
        ::shutdown(m_sock, SHUT_WR);
    m_peerClosed = !Drain();
    Finish(now);
}

void HttpConnection::Finish(Clock::time_point now)
{
    if (m_tlsShutdownPending) {
        ERR_clear_error();
        const int r = SSL_shutdown(m_ssl);
        if (r < 0 && SSL_get_error(m_ssl, r) == SSL_ERROR_WANT_WRITE)
            return;
        m_tlsShutdownPending = false;
        ::shutdown(m_sock, SHUT_WR);
    }
    Sample(now);
}

// Looks at what the client acknowledged: more than last time means it took some, however
// much the server wrote meanwhile. Ends the answer once the kernel holds nothing for it, cuts
// the client off once it took nothing for longer than it is allowed (StallAllowed) or ran out
// of time.
void HttpConnection::Sample(Clock::time_point now)
{
    const int queued = Queued();
    if (const quint64 acked = Acknowledged(); acked > m_lastAcked) {
        // Taking again after a pause of the idle time or more: a reader, which freed part of
        // its buffer and is sent as much again.
        if (now - m_waitingSince >= Ms(m_limits.idleMs)) {
            m_runFrom = m_lastAcked;
            m_shownReading = true;
        }
        m_lastProgress = now;
        m_waitingSince = now;
        m_lastAcked = acked;
        m_window = std::max(m_window, m_lastAcked - m_runFrom);
    }
    if (m_state == State::Finishing && queued == 0 && !m_tlsShutdownPending) {
        Drain();
        return Close();
    }
    // Waiting for a disk read or a paced piece with nothing queued is the server's wait.
    if (queued == 0 && !m_blocked && m_state == State::Sending) {
        m_lastProgress = now;
        m_waitingSince = now;
    }
    if (now - m_lastProgress >= StallAllowed() || now >= m_deadline)
        return Cut();
    m_nextSample = now + Ms(std::clamp(m_limits.idleMs / 10, 10, 250));
}

// A client that reads slowly shows it only once it has freed a good part of its receive
// buffer, and then not always all of it; until then it looks like one that takes nothing. So
// it is given the time a reader at the slowest pace kept takes for a whole buffer (the most
// it acknowledged without a pause): a client that holds little is cut off after idleMs, one
// that holds a large buffer later.
std::chrono::milliseconds HttpConnection::StallAllowed() const
{
    const qint64 ms = qint64(m_window) * 1000 / std::max<qint64>(1, m_limits.slowReaderBytesPerSecond);
    return Ms(std::clamp<qint64>(ms, m_limits.idleMs, std::max(m_limits.idleMs, m_limits.readerStallMs)));
}

Clock::time_point HttpConnection::StalledSince() const
{
    switch (m_state) {
    case State::Handshake:
    case State::Reading:
        return m_requestDeadline - Ms(m_limits.requestMs);
    case State::Lingering:
        return Clock::time_point::min();
    case State::Sending:
    case State::Finishing:
        // One that has shown it reads is taking its answer, though it may pause long.
        return m_shownReading ? kNever : m_lastProgress;
    case State::Serving:
    case State::Closed:
        break;
    }
    return kNever;
}

bool HttpConnection::Drain()
{
    char chunk[16384];
    for (;;) {
        // TLS records too, unread: nothing of what still comes is wanted.
        const ssize_t n = ::recv(m_sock, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0)
            continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    }
}

void HttpConnection::Cut()
{
    m_reset = true;
    Close();
}

void HttpConnection::Close()
{
    m_state = State::Closed;
    m_body.reset();
}

long HttpConnection::Receive(char* to, size_t size)
{
    if (m_ssl) {
        ERR_clear_error();
        const int n = SSL_read(m_ssl, to, int(std::min<size_t>(size, INT_MAX)));
        if (n > 0) {
            m_sslWants = 0;
            return n;
        }
        switch (SSL_get_error(m_ssl, n)) {
        case SSL_ERROR_ZERO_RETURN:
            return 0;
        case SSL_ERROR_WANT_READ:
            m_sslWants = 0;
            return -2;
        case SSL_ERROR_WANT_WRITE:
            m_sslWants = EPOLLOUT;
            return -2;
        default:
            return -1;
        }
    }
    ssize_t n;
    do
        n = ::recv(m_sock, to, size, MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return -2;
    if (n > 0)
        m_plainIn += quint64(n);
    return long(n);
}

int HttpConnection::Steps() const
{
    if (BytesIn() == 0)
        return 0;
    const bool answered = m_ssl && (m_state != State::Handshake || (SSL_get_wbio(m_ssl) && BIO_number_written(SSL_get_wbio(m_ssl)) > 0));
    return answered ? 2 : 1;
}

quint64 HttpConnection::BytesIn() const
{
    if (m_ssl)
        return SSL_get_rbio(m_ssl) ? quint64(BIO_number_read(SSL_get_rbio(m_ssl))) : 0;
    return m_plainIn;
}

HttpConnection::Io HttpConnection::Write(const char* data, size_t size, size_t& written)
{
    written = 0;
    if (m_ssl) {
        ERR_clear_error();
        const int n = SSL_write(m_ssl, data, int(std::min<size_t>(size, INT_MAX)));
        if (n > 0) {
            m_sslWants = 0;
            written = size_t(n);
            return Io::Done;
        }
        switch (SSL_get_error(m_ssl, n)) {
        case SSL_ERROR_WANT_WRITE:
            m_sslWants = EPOLLOUT;
            return Io::Blocked;
        case SSL_ERROR_WANT_READ:
            m_sslWants = EPOLLIN;
            return Io::Blocked;
        default:
            return Io::Failed;
        }
    }
    ssize_t n;
    do
        n = ::send(m_sock, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? Io::Blocked : Io::Failed;
    written = size_t(n);
    return written < size ? Io::Blocked : Io::Done;
}

int HttpConnection::Queued() const
{
    int n = 0;
    return ::ioctl(m_sock, SIOCOUTQ, &n) == 0 ? n : 0;
}

quint64 HttpConnection::Acknowledged() const
{
    TcpInfoAcknowledged t{};
    socklen_t length = sizeof t;
    return ::getsockopt(m_sock, IPPROTO_TCP, TCP_INFO, &t, &length) == 0 && length >= sizeof t ? quint64(t.bytesAcked) : 0;
}

} // namespace pryxserver
