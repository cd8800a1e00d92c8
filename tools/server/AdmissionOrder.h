#pragma once
// Who makes room for a newcomer, and when newcomers wait in the kernel's queue instead.
//
// At maxIncoming connections whose request is still coming, a newcomer takes the place of one
// that has sent nothing since it connected a moment ago (kMoment) or more; else of the one that
// has sent part of a handshake or request and gone longest without sending more; else of the
// one that sent nothing and came in latest of those in for kHold; only then of one whose
// handshake the server has answered (the one quiet longest). So a client that connects and then
// sends its handshake or request within kHold keeps its place, however many connections that
// send nothing, or half a handshake or request, come and go; and while connections that came in
// after it go instead, it has its whole moment (a TLS client on a busy machine takes tens of
// milliseconds to its hello). When only clients that connected less than kHold ago could go,
// newcomers wait in the kernel's queue for kHold at most (longer, and a flood of connections
// that send nothing would pile up there in front of a normal client). While the server is at
// that bound, one that has sent nothing for crowdedRequestMs goes at once.
//
// At maxConnections a newcomer takes the place of the client that has done nothing for longest,
// once that is kGrace (idleMs when shorter), else it waits in the kernel's queue.
#include "tools/server/AnswerBody.h"
#include "tools/server/ServerLimits.h"

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace pryxserver {

class AdmissionOrder {
public:
    static constexpr auto kMoment = std::chrono::milliseconds(250);
    static constexpr auto kHold = std::chrono::milliseconds(100);
    static constexpr auto kGrace = std::chrono::milliseconds(1000);

    explicit AdmissionOrder(const ServerLimits& limits) : m_limits(limits) {}

    // A connection whose request is coming: when its client last sent bytes (when it connected,
    // until then) and its steps: 0 nothing came yet, 1 bytes came but no step the server could
    // answer, 2 the server answered a step of its handshake. Called again as they change.
    void Track(quint64 id, Clock::time_point heard, int steps);
    // Its request came whole, or it closed.
    void Forget(quint64 id);
    int Incoming() const { return int(m_tracked.size()); }
    bool Full() const { return Incoming() >= m_limits.maxIncoming; }

    // Until when newcomers wait in the kernel's queue; nullopt when they may come in now.
    std::optional<Clock::time_point> HoldNewcomersUntil(Clock::time_point now) const;
    // The connection whose place a newcomer takes now, if any.
    std::optional<quint64> MakeRoom(Clock::time_point now) const;
    // While full: the connections that have sent nothing for crowdedRequestMs, to drop now.
    std::vector<quint64> Crowded(Clock::time_point now) const;
    // When Crowded may next name one; max() when it cannot.
    Clock::time_point NextCrowded() const;

    // At maxConnections: whether a connection whose client has done nothing since
    // `stalledSince` may go for a newcomer.
    bool MayReplace(Clock::time_point stalledSince, Clock::time_point now) const;

private:
    using Quiet = std::set<std::pair<Clock::time_point, quint64>>;
    const Quiet* Candidates(Clock::time_point now) const;

    const ServerLimits& m_limits;
    std::map<quint64, std::pair<Clock::time_point, int>> m_tracked;
    // By steps, each by when its client last sent bytes, the quietest first.
    Quiet m_quietest[3];
};

} // namespace pryxserver
