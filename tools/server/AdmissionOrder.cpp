#include "tools/server/AdmissionOrder.h"

#include <algorithm>

namespace pryxserver {

void AdmissionOrder::Track(quint64 id, Clock::time_point heard, int steps, std::optional<Clock::time_point> connected)
{
    steps = std::clamp(steps, 0, 2);
    const auto [it, added] = m_tracked.try_emplace(id, Tracked{heard, steps, connected.value_or(heard)});
    Tracked& t = it->second;
    if (!added) {
        if (t.heard == heard && t.steps == steps)
            return;
        m_quietest[t.steps].erase({t.heard, id});
        if (t.steps == 0)
            m_silentSince.erase({t.connected, id});
        t.heard = heard;
        t.steps = steps;
    }
    m_quietest[steps].emplace(heard, id);
    if (steps == 0)
        m_silentSince.emplace(t.connected, id);
}

void AdmissionOrder::Forget(quint64 id)
{
    const auto it = m_tracked.find(id);
    if (it == m_tracked.end())
        return;
    const Tracked& t = it->second;
    m_quietest[t.steps].erase({t.heard, id});
    if (t.steps == 0)
        m_silentSince.erase({t.connected, id});
    m_tracked.erase(it);
}

std::optional<quint64> AdmissionOrder::MakeRoom(Clock::time_point now) const
{
    if (Incoming() <= m_limits.maxIncoming)
        return std::nullopt;
    if (!m_silentSince.empty() && m_silentSince.begin()->first <= now - kMoment)
        return m_silentSince.begin()->second;
    // A client that connected a moment ago may not have sent its first bytes yet: it keeps its
    // place while any that sent half a handshake or request can go instead. Of those, the
    // first in goes: under a steady flood each has the longest time to its first bytes that
    // the places allow.
    for (const Quiet* quiet : {&m_quietest[1], &m_silentSince, &m_quietest[2]})
        if (!quiet->empty())
            return quiet->begin()->second;
    return std::nullopt;
}

std::vector<quint64> AdmissionOrder::Crowded(Clock::time_point now) const
{
    std::vector<quint64> ids;
    if (!Full())
        return ids;
    const Clock::time_point before = now - std::chrono::milliseconds(m_limits.crowdedRequestMs);
    const Quiet& silent = m_quietest[0];
    auto it = silent.begin();
    for (; it != silent.end() && it->first <= before; ++it)
        ids.push_back(it->second);
    // One that has begun its handshake or request goes only once the server is full of such ones,
    // never for connections that send nothing; and then only while it is full, the quietest
    // (of a handshake answered, the last) first.
    if (it != silent.end())
        return ids;
    int left = Incoming() - int(ids.size());
    for (const int steps : {1, 2}) {
        const Quiet& quiet = m_quietest[steps];
        for (auto q = quiet.begin(); q != quiet.end() && q->first <= before && left >= m_limits.maxIncoming; ++q, --left)
            ids.push_back(q->second);
    }
    return ids;
}

Clock::time_point AdmissionOrder::NextCrowded() const
{
    Clock::time_point next = Clock::time_point::max();
    if (!Full())
        return next;
    const auto due = [&](const Quiet& quiet) {
        if (!quiet.empty())
            next = std::min(next, quiet.begin()->first + std::chrono::milliseconds(m_limits.crowdedRequestMs));
    };
    // While any that sent nothing is in, only they may be named.
    due(m_quietest[0]);
    if (m_quietest[0].empty()) {
        due(m_quietest[1]);
        due(m_quietest[2]);
    }
    return next;
}

bool AdmissionOrder::MayReplace(Clock::time_point stalledSince, Clock::time_point now) const
{
    const auto grace = std::min<std::chrono::milliseconds>(kGrace, std::chrono::milliseconds(m_limits.idleMs));
    return stalledSince <= now - grace;
}

} // namespace pryxserver
