#pragma once
// Who makes way when more connections are incoming than the server takes.
//
// Beyond maxIncoming connections whose request is still coming (a newcomer just taken in, with
// what it sent already read), one goes: one that has sent nothing since it connected a moment
// ago (kMoment) or more, the one that connected first (one the kernel held silent until its
// hold was over connected that long before it was taken in); else the one that has sent part
// of a handshake or request and gone longest without sending more; else, of those that sent
// nothing, the one that connected first; only then one whose handshake the server has answered
// (the one quiet longest). So a client is judged by what it sent, not by its age alone: one
// whose handshake goes on is never put out for one that has sent nothing. Newcomers are never
// held back for this order: held in the kernel's queue, under a flood they overflowed it and
// the kernel dropped normal clients' connections, which came again only a second or more
// later. While the server is at that bound, one that has sent nothing for crowdedRequestMs
// since it was taken in goes at once (every client has that long to speak once in, however
// long the kernel held it); one that has begun its handshake or request and been quiet as long
// (a person typing it, or pausing) goes only once every one in has begun: never for
// connections that send nothing.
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
    static constexpr auto kGrace = std::chrono::milliseconds(1000);

    explicit AdmissionOrder(const ServerLimits& limits) : m_limits(limits) {}

    // A connection whose request is coming: when its client last sent bytes (when it was taken
    // in, until then) and its steps: 0 nothing came yet, 1 bytes came but no step the server
    // could answer, 2 the server answered a step of its handshake. Called again as they change.
    // `connected`, given when it is taken in, is when its client connected (`heard` unless told).
    void Track(quint64 id, Clock::time_point heard, int steps, std::optional<Clock::time_point> connected = std::nullopt);
    // Its request came whole, or it closed.
    void Forget(quint64 id);
    int Incoming() const { return int(m_tracked.size()); }
    bool Full() const { return Incoming() >= m_limits.maxIncoming; }

    // Beyond maxIncoming: the connection that goes now, a newcomer just tracked among them.
    std::optional<quint64> MakeRoom(Clock::time_point now) const;
    // While full: the connections that have sent nothing for crowdedRequestMs, to drop now (of
    // those that have begun, only once no other is in).
    std::vector<quint64> Crowded(Clock::time_point now) const;
    // When Crowded may next name one; max() when it cannot.
    Clock::time_point NextCrowded() const;

    // At maxConnections: whether a connection whose client has done nothing since
    // `stalledSince` may go for a newcomer.
    bool MayReplace(Clock::time_point stalledSince, Clock::time_point now) const;

private:
    using Quiet = std::set<std::pair<Clock::time_point, quint64>>;

    struct Tracked {
        Clock::time_point heard;
        int steps = 0;
        Clock::time_point connected;
    };

    const ServerLimits& m_limits;
    std::map<quint64, Tracked> m_tracked;
    // By steps, each by when its client last sent bytes, the quietest first.
    Quiet m_quietest[3];
    // Those that sent nothing, by when they connected, the first first.
    Quiet m_silentSince;
};

} // namespace pryxserver
