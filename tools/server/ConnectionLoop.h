#pragma once
// Serves the connections of one listening socket on one thread (epoll): it accepts them,
// owns each HttpConnection and tells it what its socket can do and when its time is up.
// Handlers make the answers on a few worker threads and files are read on a few reader
// threads, so that neither a slow handler nor a slow disk holds up any other client; long
// work (signing a file) has threads of its own, so that no file read waits behind it.
//
// What the answers hold is bounded in bytes: each is granted a send buffer of
// sendBufferBytes while all together stay within queuedBytes (the kernel's send queues and
// the server's read chunks), and the smallest send buffer beyond it, so that many clients
// that take nothing slow the others down a little but push none of them out. At
// maxConnections a newcomer takes the place of the client that has done nothing for longest,
// once that is a second, else it waits in the kernel's queue (128 connections). At
// maxIncoming connections whose request is still coming, a newcomer takes the place of one that
// has sent nothing since it connected a moment ago or more; else of the one that has sent part
// of a handshake or request and gone longest without sending more; else of the oldest that sent
// nothing; only then of one whose handshake the server has answered (the one quiet longest). So
// a client that connects and then sends its handshake or request at once keeps its place, however
// many connections that send nothing, or half a handshake or request, come and go. While the
// server is at that bound, one that has sent nothing for crowdedRequestMs goes at once.
#include "tools/server/HttpAnswer.h"
#include "tools/server/HttpConnection.h"
#include "tools/server/RequestReader.h"
#include "tools/server/ServerLimits.h"
#include "tools/server/WorkQueue.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <set>
#include <string>
#include <thread>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace pryxserver {

class ConnectionLoop : private ConnectionHost {
public:
    // Makes the answer to a request; called on a worker thread.
    using Handler = std::function<HttpAnswer(const HttpRequest&)>;

    // A listening socket on `host` and `port` (0: any free port) with a queue of `backlog`
    // connections; -1 when it cannot be had. `boundPort` gets the port. Its connections get
    // the receive buffer and the largest segment of `limits`.
    static int Listen(const std::string& host, int port, int backlog, const ServerLimits& limits, int* boundPort);

    // Serves `listening` (taken) until destroyed; `tls` (kept by the caller) for https.
    ConnectionLoop(int listening, SSL_CTX* tls, const ServerLimits& limits, Handler handler);
    // Stops: connections still sending are cut off, the workers finish what they run.
    ~ConnectionLoop();
    ConnectionLoop(const ConnectionLoop&) = delete;
    ConnectionLoop& operator=(const ConnectionLoop&) = delete;

private:
    struct Entry {
        std::unique_ptr<HttpConnection> connection;
        uint32_t events = 0;                           // as registered with epoll
        Clock::time_point armed = Clock::time_point::max();
        bool inRequest = true;
        Clock::time_point heard;                       // its key in m_quietest[steps] while inRequest
        int steps = 0;
    };
    // What a worker or a reader hands back to the loop.
    struct Done {
        quint64 id = 0;
        std::unique_ptr<HttpAnswer> answer;            // else a disk piece
        AnswerBody::Piece piece;
    };
    using Timer = std::pair<Clock::time_point, quint64>;

    bool Serve(quint64 id, HttpRequest request) override;
    void ReadDisk(quint64 id, std::shared_ptr<AnswerBody> body, qint64 max) override;
    void Hand(Done done);

    void Run();
    void Accept(Clock::time_point now);
    bool MakeRoom(Clock::time_point now);
    using Quiet = std::set<std::pair<Clock::time_point, quint64>>;
    // Where the connection to drop for a newcomer is taken from (its first), if any.
    const Quiet* DropCandidates(Clock::time_point now) const;
    // When every incoming connection that could go for a newcomer connected a moment ago and
    // has sent nothing yet: the time the first of them has had its moment, else nullopt.
    std::optional<Clock::time_point> NewcomersWait(Clock::time_point now) const;
    void DropIncoming(Clock::time_point now);
    void DropQuiet(Clock::time_point now);
    void TakeDone(Clock::time_point now);
    void RunTimers(Clock::time_point now);
    void PauseAccepting(bool paused, Clock::time_point now);
    void WatchListening();
    // Registers what the connection waits for now, or removes it once closed.
    void Update(std::map<quint64, Entry>::iterator it);
    void Remove(std::map<quint64, Entry>::iterator it);
    int SendBufferFor() const;

    const int m_listening;
    SSL_CTX* const m_tls;
    const ServerLimits m_limits;
    const Handler m_handler;
    const size_t m_maxConnections;
    int m_epoll = -1;
    int m_wake = -1;

    // The loop thread's own.
    std::map<quint64, Entry> m_connections;   // by id: the oldest first
    std::priority_queue<Timer, std::vector<Timer>, std::greater<Timer>> m_timers;
    quint64 m_lastId = 0;
    qint64 m_granted = 0;
    // What the answers on the smallest send buffer may hold together, kept out of the room
    // for full ones: then all answers together stay within queuedBytes.
    qint64 m_reserved = 0;
    int m_incoming = 0;
    // The incoming connections by their steps (HttpConnection::Steps), each by when its client
    // last sent bytes, the quietest first.
    Quiet m_quietest[3];
    bool m_acceptPaused = false;
    // Newcomers wait in the kernel's queue until then (see NewcomersWait).
    std::optional<Clock::time_point> m_acceptHeldUntil;
    Clock::time_point m_acceptAgainAt;

    std::mutex m_doneMutex;
    std::vector<Done> m_done;
    std::atomic<bool> m_stop{false};
    // Bytes of the requests waiting for a handler.
    std::atomic<qint64> m_waitingBytes{0};
    // Declared after what their jobs use, so that they end first.
    std::unique_ptr<WorkQueue> m_workers;
    std::unique_ptr<WorkQueue> m_readers;
    std::unique_ptr<WorkQueue> m_longWork;
    std::thread m_thread;
};

} // namespace pryxserver
