#pragma once
// One client's connection, from its first byte to its close, in one explicit state at a time:
//
//   Handshake  (TLS only) the handshake is under way
//   Reading    the request is coming (RequestReader)
//   Serving    a handler makes the answer; the connection waits for it (handlerWaitMs at
//              most, then it is answered 503), or for the server to hand the request to one
//              once what its answer comes from is ready (held: no bound of time until then)
//   Sending    the answer goes out as the client takes it
//   Finishing  all of it is with the kernel, which still holds some for the client
//   Lingering  refused: what the client still sends is read and dropped for a little while
//   Closed
//
// A client is read (and what it sends once its request is whole or refused, dropped) a turn's
// worth at a time, bytes and reads bounded (ClientStream::kTurnBytes, kTurnReads): one that keeps
// sending waits for its next turn after the others', and stalls none of them.
//
// The connection is owned by the ConnectionLoop and touched only on its thread; the loop
// tells it what the socket can do and when its time is up, and it asks the loop (its host)
// for a handler's answer and for file reads. Its bounds (ServerLimits): the whole request
// within requestMs of the connection; an answer's client that takes nothing for idleMs (or
// for as long as a slow reader would take for what it acknowledged since it last paused), or
// has not taken the whole of it within answerMs and a second more per answerBytesPerSecond
// (from when the answer can be sent),
// is cut off with a reset, so that the kernel feeds it nothing more. What the client took is
// what it acknowledged. What the kernel may queue for it is the send buffer the loop grants
// it: the connection writes no more than that leaves room for, however large a piece the
// kernel would take. The answer's EndReport is told which bound cut it off (or that it was
// taken whole, or dropped) and what of it the kernel took.
#include "tools/server/AnswerBody.h"
#include "tools/server/ClientStream.h"
#include "tools/server/HttpAnswer.h"
#include "tools/server/RequestReader.h"
#include "tools/server/SendBudget.h"
#include "tools/server/StallJudge.h"
#include "tools/server/ServerLimits.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

typedef struct ssl_st SSL;

namespace pryxserver {

class ConnectionHost {
public:
    enum class Served { Handed, Held, Refused };
    // Makes the answer to `request` (on another thread) and hands it to the connection: at
    // once (Handed), or once what it comes from is ready (Held: the connection is told Handed
    // then); Refused when the requests waiting for a handler hold too much already.
    virtual Served Serve(quint64 id, HttpRequest request) = 0;
    // Reads the body's next piece (on another thread) and hands it to the connection.
    virtual void ReadDisk(quint64 id, std::shared_ptr<AnswerBody> body, qint64 max) = 0;
    // What a request that holds `held` bytes of the budget of requests still coming holds once
    // it is `size` bytes in all; -1 when that is not to be had. Given back with ReleaseRequest.
    virtual qint64 HoldRequest(qint64 held, qint64 size) = 0;
    virtual void ReleaseRequest(qint64 held) = 0;

protected:
    ~ConnectionHost() = default;
};

class HttpConnection {
public:
    enum class State { Handshake, Reading, Serving, Sending, Finishing, Lingering, Closed };

    // Takes the socket (non-blocking) and the TLS session, when there is one.
    HttpConnection(quint64 id, int sock, SSL* ssl, const ServerLimits& limits, ConnectionHost& host, Clock::time_point now);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    quint64 Id() const { return m_id; }
    int Socket() const { return m_stream.Socket(); }
    State GetState() const { return m_state; }
    bool InRequest() const { return m_state == State::Handshake || m_state == State::Reading; }
    // The socket events to wait for now (edge-triggered).
    uint32_t Events() const;
    // When OnTimer wants calling; Clock::time_point::max() for never.
    Clock::time_point NextTime() const;

    void OnEvents(uint32_t events, Clock::time_point now);
    void OnTimer(Clock::time_point now);
    // The answer to the request handed to the host; `sendBuffer` is what the kernel may hold
    // of it (SO_SNDBUF) and the most the server reads ahead of it from a file.
    void Answer(HttpAnswer answer, int sendBuffer, Clock::time_point now);
    // Its held request went to a handler now: the handler's time runs from here.
    void Handed(Clock::time_point now);
    void OnDisk(const AnswerBody::Piece& piece, Clock::time_point now);
    // The budget grew the answer's send buffer now that room has freed.
    void Regrant(int sendBuffer, Clock::time_point now);
    // The smallest send buffer with which the connection does not wait on the client's
    // delayed acknowledgements (two of its segments); 0 when the socket does not say.
    int LeastSendBuffer() const;
    // Closed at once with a reset: the kernel drops what it still holds for the client.
    void Cut();

    // Since when the connection has kept its place while its client did not do its part (its
    // request still coming, its answer not taken); max() when the server is the one to act or
    // the client has shown that it reads its answer.
    Clock::time_point StalledSince() const;
    // When bytes last came from the client while its request was coming (its handshake
    // included); the time it connected until then.
    Clock::time_point Heard() const { return m_heard; }
    // 0: nothing came from the client yet; 1: bytes came, but no step the server could answer
    // (half a handshake or a request); 2: the server answered a step of its handshake.
    int Steps() const;
    // The send buffer the loop's budget granted the answer; 0 before it.
    int Granted() const { return m_granted; }
    // What the request still coming holds of the loop's budget for them.
    qint64 RequestHeld() const { return m_requestHeld; }

private:
    void Read(Clock::time_point now);
    void Refuse(int status, const char* reason, Clock::time_point now);
    void ReleaseRequest();
    bool DrainTurn(Clock::time_point now);
    void SetSendBuffer(int sendBuffer);
    void Pump(Clock::time_point now);
    void TakePiece(const AnswerBody::Piece& piece);
    void StartFinishing(Clock::time_point now);
    void Finish(Clock::time_point now);
    void Sample(Clock::time_point now);
    void Gone();
    void Close();

    const quint64 m_id;
    ClientStream m_stream;
    const ServerLimits& m_limits;
    ConnectionHost& m_host;
    State m_state;
    bool m_peerClosed = false;
    Clock::time_point m_heard;

    // Reading and lingering.
    Clock::time_point m_requestDeadline;
    Clock::time_point m_readAgain = Clock::time_point::max();   // more of the request (or of what is drained) waits
    bool m_paused = false;            // its request dribbles: the socket is not watched until m_readAgain
    Clock::time_point m_serveDeadline;
    RequestReader m_reader;
    qint64 m_requestBytes = 0;        // what the reader was given
    qint64 m_requestHeld = 0;
    bool m_continueSent = false;
    bool m_headOnly = false;
    Clock::time_point m_lingerUntil;

    // Sending.
    std::string m_head;
    size_t m_headSent = 0;
    std::shared_ptr<AnswerBody> m_body;
    AnswerBody::Piece m_piece;
    qint64 m_pieceSent = 0;
    bool m_lastPiece = false;
    bool m_diskPending = false;
    bool m_blocked = false;           // the socket took no more
    qint64 m_chunkMax = 0;
    int m_granted = 0;
    qint64 m_sendLimit = 0;           // what the kernel may hold of the answer (its send buffer)
    size_t m_tlsRetry = 0;            // a TLS write to repeat as it was, once the socket takes it
    Clock::time_point m_notBefore;    // a delayed answer, or a paced body's next piece
    Clock::time_point m_deadline = Clock::time_point::max();
    std::chrono::milliseconds m_deadlineAfter{0};   // the deadline, once the body's first bytes are in hand
    EndReport m_ended;                // told how the answer ended, once it has
    std::function<void()> m_handedOver;   // told once all of the answer is with the kernel
    AnswerEnd m_end = AnswerEnd::Dropped;
    qint64 m_sent = 0;                // of the answer, head included
    StallJudge m_stall;
    Clock::time_point m_nextSample = Clock::time_point::max();
    bool m_tlsShutdownPending = false;
};

} // namespace pryxserver
