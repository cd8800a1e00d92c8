#include "tools/server/HttpConnection.h"

#include <algorithm>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include <utility>

namespace pryxserver {

namespace {

constexpr Clock::time_point kNever = Clock::time_point::max();
constexpr qint64 kFileChunk = SendBudget::kFileChunk;
// A client whose request comes in dribbles (less than this a turn) is read again only after a
// pause, with what came meanwhile: a byte at a time, each would cost the loop a wake-up and a
// read, 64 thousand of them for a head of 32 KiB. One from which nothing came since is watched
// again: polled, a client that stopped halfway would cost a read every pause until its time is up.
constexpr size_t kDribble = 1024;
constexpr std::chrono::milliseconds kDribblePause{1};

std::chrono::milliseconds Ms(qint64 ms)
{
    return std::chrono::milliseconds(ms);
}

} // namespace

HttpConnection::HttpConnection(quint64 id, int sock, SSL* ssl, const ServerLimits& limits, ConnectionHost& host, Clock::time_point now)
    : m_id(id), m_stream(sock, ssl), m_limits(limits), m_host(host),
      m_state(ssl ? State::Handshake : State::Reading),
      m_heard(now), m_requestDeadline(now + Ms(limits.requestMs)), m_stall(limits)
{
    m_stall.Start(now, 0);
}

HttpConnection::~HttpConnection()
{
    m_ended.Ended(m_end, m_sent);
}

uint32_t HttpConnection::Events() const
{
    switch (m_state) {
    case State::Handshake:
    case State::Reading:
        if (m_paused)
            return 0;
        return m_stream.Wants() ? m_stream.Wants() : uint32_t(EPOLLIN);
    case State::Sending:
        return m_blocked ? (m_stream.Wants() ? m_stream.Wants() : uint32_t(EPOLLOUT)) : 0u;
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
        return std::min(m_lingerUntil, m_readAgain);
    case State::Sending: {
        Clock::time_point t = std::min(m_nextSample, m_deadline);
        // Waiting for a delayed answer or a paced piece (not for the socket or the disk).
        if (!m_blocked && !m_diskPending && m_pieceSent >= m_piece.size)
            t = std::min(t, m_notBefore);
        return t;
    }
    case State::Finishing:
        return std::min({m_nextSample, m_deadline, m_readAgain});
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
        const quint64 before = m_stream.BytesIn();
        Read(now);
        if (m_stream.BytesIn() != before)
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
            m_peerClosed = !DrainTurn(now) || m_peerClosed;
        Finish(now);
        break;
    case State::Lingering:
        if (!DrainTurn(now))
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
        else if (now >= m_readAgain)
            OnEvents(EPOLLIN, now);
        break;
    case State::Finishing:
        // Its turn to be drained again.
        if (now >= m_readAgain && !m_peerClosed)
            m_peerClosed = !DrainTurn(now);
        [[fallthrough]];
    case State::Sending:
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
    m_paused = false;
    if (now >= m_requestDeadline)
        return OnTimer(now);
    if (m_state == State::Handshake) {
        const ClientStream::Io io = m_stream.Handshake();
        if (io == ClientStream::Io::Failed)
            return Gone();
        if (io == ClientStream::Io::Blocked)
            return;
        m_state = State::Reading;
    }
    char chunk[16384];
    // A client that keeps its socket full gets its turn, and then the others theirs.
    for (size_t taken = 0, reads = 0;; ++reads) {
        if (taken >= ClientStream::kTurnBytes || reads >= ClientStream::kTurnReads) {
            m_readAgain = now + std::chrono::nanoseconds(1);
            return;
        }
        const long n = m_stream.Receive(chunk, std::min(sizeof chunk, m_reader.Room()));
        if (n == -2) {
            if (taken > 0 && taken < kDribble) {
                m_paused = true;
                m_readAgain = now + kDribblePause;
            }
            return;
        }
        if (n <= 0)
            return Gone();
        m_requestBytes += n;
        taken += size_t(n);
        switch (m_reader.Add(chunk, size_t(n))) {
        case RequestReader::State::Refused:
            return Refuse(m_reader.Status(), m_reader.Reason(), now);
        case RequestReader::State::Whole: {
            ReleaseRequest();
            HttpRequest request = m_reader.Take();
            m_headOnly = request.method == "HEAD";
            const ConnectionHost::Served served = m_host.Serve(m_id, std::move(request));
            if (served == ConnectionHost::Served::Refused)
                return Refuse(503, "Service Unavailable", now);
            m_state = State::Serving;
            // A held request waits for what its answer comes from, however long that takes.
            m_serveDeadline = served == ConnectionHost::Served::Held ? Clock::time_point::max() : now + Ms(m_limits.handlerWaitMs);
            return;
        }
        case RequestReader::State::Incomplete: {
            // Its body is read only once what it announced can be held.
            const qint64 held = m_host.HoldRequest(m_requestHeld, m_requestBytes + qint64(m_reader.Room()));
            if (held < 0)
                return Refuse(503, "Service Unavailable", now);
            m_requestHeld = held;
            break;
        }
        }
        if (m_reader.ExpectsContinue() && !m_continueSent) {
            static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            size_t written = 0;
            m_stream.Write(kContinue, sizeof kContinue - 1, written);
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
    if (m_stream.Write(answer.data(), answer.size(), written) == ClientStream::Io::Done && written == answer.size() && m_stream.Tls())
        m_stream.ShutdownTls();
    m_stream.ShutdownWrite();
    m_reader = RequestReader();
    ReleaseRequest();
    m_state = State::Lingering;
    m_stream.ClearWants();
    m_lingerUntil = now + Ms(m_limits.lingerMs);
    if (!DrainTurn(now))
        Close();
}

// Drops a turn's worth of what the client sends; false once it has closed its side. When it
// may have sent more, the rest waits for its next turn, after the other clients' turns.
bool HttpConnection::DrainTurn(Clock::time_point now)
{
    const ClientStream::Drained drained = m_stream.Drain();
    m_readAgain = drained == ClientStream::Drained::More ? now + std::chrono::nanoseconds(1) : kNever;
    return drained != ClientStream::Drained::Closed;
}

void HttpConnection::ReleaseRequest()
{
    m_host.ReleaseRequest(m_requestHeld);
    m_requestHeld = 0;
}

void HttpConnection::Answer(HttpAnswer answer, int sendBuffer, Clock::time_point now)
{
    if (m_state != State::Serving)
        return;
    SetSendBuffer(sendBuffer);
    m_ended = std::move(answer.ended);
    m_handedOver = std::move(answer.handedOver);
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
    m_stall.Start(m_notBefore, AcknowledgedBytes(m_stream.Socket()));
    m_nextSample = now;
    m_state = State::Sending;
    if (now >= m_notBefore)
        Pump(now);
}

void HttpConnection::Handed(Clock::time_point now)
{
    if (m_state == State::Serving)
        m_serveDeadline = now + Ms(m_limits.handlerWaitMs);
}

void HttpConnection::SetSendBuffer(int sendBuffer)
{
    ::setsockopt(m_stream.Socket(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    // What the kernel made of it (twice the size asked, for its own bookkeeping).
    int granted = 0;
    socklen_t length = sizeof granted;
    m_sendLimit = ::getsockopt(m_stream.Socket(), SOL_SOCKET, SO_SNDBUF, &granted, &length) == 0 ? std::min(granted, 2 * sendBuffer) : 2 * sendBuffer;
    // The kernel queues up to twice the buffer; the server reads a file a chunk ahead at most.
    m_chunkMax = sendBuffer;
    m_granted = sendBuffer;
}

void HttpConnection::Regrant(int sendBuffer, Clock::time_point now)
{
    if (m_state != State::Sending)
        return;
    SetSendBuffer(sendBuffer);
    // The room is there now: a socket that was full to its old buffer takes more at once.
    m_blocked = false;
    if (!m_diskPending)
        Pump(now);
}

int HttpConnection::LeastSendBuffer() const
{
    // Less than two segments in flight and the client delays its acknowledgement of each. The
    // segment in use is half the client's window at most, and the window of a client that reads
    // soon grows, up to what the path carries (the segment this side announced); a client with
    // a tiny window keeps small segments.
    int segment = 0;
    socklen_t length = sizeof segment;
    if (::getsockopt(m_stream.Socket(), IPPROTO_TCP, TCP_MAXSEG, &segment, &length) != 0)
        return 0;
    tcp_info info{};
    length = sizeof info;
    if (::getsockopt(m_stream.Socket(), IPPROTO_TCP, TCP_INFO, &info, &length) == 0)
        segment = std::max(segment, std::min(int(info.tcpi_advmss), 2 * segment));
    return 2 * segment;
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
            const qint64 room = m_sendLimit - m_stream.Queued();
            if (room <= 0) {
                m_blocked = true;
                return;
            }
            size = size_t(std::min<qint64>(qint64(size), room));
        }
        size_t written = 0;
        const ClientStream::Io io = m_stream.Write(data, size, written);
        m_tlsRetry = m_stream.Tls() && io == ClientStream::Io::Blocked && written == 0 ? size : 0;
        if (written > 0) {
            m_stall.Wrote(now);
            m_sent += qint64(written);
            if (m_headSent < m_head.size())
                m_headSent += written;
            else
                m_pieceSent += qint64(written);
        }
        if (io == ClientStream::Io::Failed)
            return Close();
        if (io == ClientStream::Io::Blocked) {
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
    m_stream.ClearWants();
    if (m_handedOver)
        std::exchange(m_handedOver, nullptr)();
    m_tlsShutdownPending = m_stream.Tls();
    if (!m_stream.Tls())
        m_stream.ShutdownWrite();
    m_peerClosed = !DrainTurn(now);
    Finish(now);
}

void HttpConnection::Finish(Clock::time_point now)
{
    if (m_tlsShutdownPending) {
        if (!m_stream.ShutdownTls())
            return;
        m_tlsShutdownPending = false;
    }
    Sample(now);
}

// Ends the answer once the kernel holds nothing for it; cuts the client off once the stall
// judgement says it takes nothing, or it ran out of time.
void HttpConnection::Sample(Clock::time_point now)
{
    const int queued = m_stream.Queued();
    const quint64 acked = AcknowledgedBytes(m_stream.Socket());
    if (m_state == State::Finishing && queued == 0 && !m_tlsShutdownPending) {
        m_stream.Drain();
        m_end = AnswerEnd::Taken;
        return Close();
    }
    // Waiting for a disk read or a paced piece with nothing queued is the server's wait.
    const bool serverWaits = queued == 0 && !m_blocked && m_state == State::Sending;
    if (m_stall.Stalled(now, acked, serverWaits)) {
        m_end = AnswerEnd::TookNothing;
        return Cut();
    }
    if (now >= m_deadline) {
        m_end = AnswerEnd::OutOfTime;
        return Cut();
    }
    m_nextSample = now + m_stall.Interval();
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
        return m_stall.StalledSince();
    case State::Serving:
    case State::Closed:
        break;
    }
    return kNever;
}

void HttpConnection::Cut()
{
    m_stream.Reset();
    Close();
}

// The client closed (or failed) while its request was coming. One that left without a word is
// reset: nothing of it is kept on either side (the server took it in first, so a ring that
// leaves so goes no faster than the server takes it in).
void HttpConnection::Gone()
{
    if (m_stream.BytesIn() == 0)
        return Cut();
    Close();
}

void HttpConnection::Close()
{
    m_state = State::Closed;
    m_body.reset();
    m_ended.Ended(m_end, m_sent);
}

int HttpConnection::Steps() const
{
    if (m_stream.BytesIn() == 0)
        return 0;
    return m_stream.Tls() && (m_state != State::Handshake || m_stream.HandshakeAnswered()) ? 2 : 1;
}

} // namespace pryxserver
