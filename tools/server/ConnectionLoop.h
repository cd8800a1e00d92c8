#pragma once
// Serves the connections of one listening socket on one thread (epoll): it accepts them,
// owns each HttpConnection and tells it what its socket can do and when its time is up.
// Handlers make the answers on a few worker threads and files are read on a few reader
// threads, so that neither a slow handler nor a slow disk holds up any other client; long
// work (signing a file) has threads of its own, so that no file read waits behind it.
//
// What the answers hold in the kernel is bounded by the SendBudget, a client that takes nothing
// of its answer is judged by its connection's StallJudge, and who makes room for a newcomer is
// the AdmissionOrder's to say: the loop carries out what they decide.
#include "tools/server/AdmissionOrder.h"
#include "tools/server/HttpAnswer.h"
#include "tools/server/HttpConnection.h"
#include "tools/server/RequestBudget.h"
#include "tools/server/RequestReader.h"
#include "tools/server/SendBudget.h"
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
    // Whether the answer to a request is held for now; called on the loop's thread, so quick.
    // A held request waits, with no bound of time and holding no handler, until Release.
    using HoldCheck = std::function<bool(const HttpRequest&)>;

    // A listening socket on `host` and `port` (0: any free port) with the queue of `limits`;
    // -1 when it cannot be had. `boundPort` gets the port. Its connections get the receive
    // buffer of `limits`.
    static int Listen(const std::string& host, int port, const ServerLimits& limits, int* boundPort);

    // Serves `listening` (taken) until destroyed; `tls` (kept by the caller) for https.
    ConnectionLoop(int listening, SSL_CTX* tls, const ServerLimits& limits, Handler handler, HoldCheck holds = {});
    // Stops: connections still sending are cut off, the workers finish what they run.
    ~ConnectionLoop();
    ConnectionLoop(const ConnectionLoop&) = delete;
    ConnectionLoop& operator=(const ConnectionLoop&) = delete;

    // What was held may be answered now: the held requests are looked at again (from any
    // thread); those no longer held go to the handlers.
    void Release();
    // The requests held now.
    int Held() const { return m_heldCount; }

private:
    struct Entry {
        std::unique_ptr<HttpConnection> connection;
        uint32_t events = 0;                           // as registered with epoll
        Clock::time_point armed = Clock::time_point::max();
    };
    // What a worker or a reader hands back to the loop.
    struct Done {
        quint64 id = 0;
        std::unique_ptr<HttpAnswer> answer;            // else a disk piece
        AnswerBody::Piece piece;
    };
    using Timer = std::pair<Clock::time_point, quint64>;

    Served Serve(quint64 id, HttpRequest request) override;
    // Hands the request to the handlers; `bytes`: what it holds of their queue's bound.
    void Post(quint64 id, HttpRequest request, qint64 bytes);
    void ServeHeld(Clock::time_point now);
    void ReadDisk(quint64 id, std::shared_ptr<AnswerBody> body, qint64 max) override;
    qint64 HoldRequest(qint64 held, qint64 size) override { return m_requests.Hold(held, size); }
    void ReleaseRequest(qint64 held) override { m_requests.Release(held); }
    void Hand(Done done);

    void Run();
    void Accept(Clock::time_point now);
    bool MakeRoom(Clock::time_point now);
    void DropIncoming(Clock::time_point now);
    void DropQuiet(Clock::time_point now);
    bool TakeUnread(std::map<quint64, Entry>::iterator it, Clock::time_point now);
    void TakeDone(Clock::time_point now);
    void RunTimers(Clock::time_point now);
    void PauseAccepting(bool paused, Clock::time_point now);
    void WatchListening();
    // Registers what the connection waits for now, or removes it once closed.
    void Update(std::map<quint64, Entry>::iterator it);
    void Remove(std::map<quint64, Entry>::iterator it);
    // Carries out the budget's grants of the room freed by removed connections.
    void Regrant(Clock::time_point now);

    const int m_listening;
    SSL_CTX* const m_tls;
    const ServerLimits m_limits;
    const Handler m_handler;
    const HoldCheck m_holds;
    const size_t m_maxConnections;
    int m_epoll = -1;
    int m_wake = -1;

    // The loop thread's own.
    std::map<quint64, Entry> m_connections;   // by id: the oldest first
    std::priority_queue<Timer, std::vector<Timer>, std::greater<Timer>> m_timers;
    quint64 m_lastId = 0;
    SendBudget m_budget;
    bool m_regrant = false;   // a granted connection was removed since the last Regrant
    RequestBudget m_requests;
    AdmissionOrder m_admission;
    // How long the kernel holds a connection that sends nothing: one that comes in without a
    // byte once its hold is over connected that long before, and has sent nothing since.
    const Clock::duration m_kernelHold;
    bool m_acceptPaused = false;
    Clock::time_point m_acceptAgainAt;
    // The requests held, by connection, with what each holds of the handlers' queue's bound.
    std::map<quint64, std::pair<HttpRequest, qint64>> m_held;

    std::mutex m_doneMutex;
    std::vector<Done> m_done;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_release{false};
    std::atomic<int> m_heldCount{0};
    // Bytes of the requests waiting for a handler.
    std::atomic<qint64> m_waitingBytes{0};
    // Declared after what their jobs use, so that they end first.
    std::unique_ptr<WorkQueue> m_workers;
    std::unique_ptr<WorkQueue> m_readers;
    std::unique_ptr<WorkQueue> m_longWork;
    std::thread m_thread;
};

} // namespace pryxserver
