/*
 * Chooses who must give up a place, by scanning the lists the caller passes in and returning an
 * index into them. Nothing is closed or remembered here. MakeRoom decides for the present moment,
 * NextRoom gives the next time worth asking again, and Newcomer answers both for the bound on
 * connections.
 */
#include "tools/server/MailShares.h"

#include <algorithm>

namespace pryxserver {

std::optional<MailShares::Choice> MailShares::MakeRoom(const std::vector<Holder>& holders, Clock::time_point now) const
{
    if (int(holders.size()) < m_limits.maxClients)
        return Choice{};
    int idling = -1;
    int stalest = -1;
    int longest = -1;
    bool allSending = true;
    for (int i = 0; i < int(holders.size()); ++i) {
        const Holder& h = holders[size_t(i)];
        allSending = allSending && h.Sending();
        // Skipped only after allSending has counted it: an owed holder with no mail under way
        // still rules out MailTooLong.
        if (h.owed)
            continue;
        if (h.idling && (idling < 0 || h.acted < holders[size_t(idling)].acted))
            idling = i;
        if (stalest < 0 || h.acted < holders[size_t(stalest)].acted)
            stalest = i;
        if (h.Sending() && (longest < 0 || h.mailSince < holders[size_t(longest)].mailSince))
            longest = i;
    }
    if (idling >= 0)
        return Choice{idling, Why::Idling};
    if (stalest >= 0 && now - holders[size_t(stalest)].acted >= std::chrono::milliseconds(m_limits.graceMs))
        return Choice{stalest, Why::NoStep};
    if (allSending && longest >= 0 && now - holders[size_t(longest)].mailSince >= std::chrono::milliseconds(m_limits.shareMs))
        return Choice{longest, Why::MailTooLong};
    return std::nullopt;
}

MailShares::Clock::time_point MailShares::NextRoom(const std::vector<Holder>& holders, Clock::time_point now) const
{
    Clock::time_point t = Clock::time_point::max();
    const auto later = [&](Clock::time_point at) {
        // A bound that falls exactly on now is left out, since MakeRoom already counts it as
        // reached.
        if (at > now)
            t = std::min(t, at);
    };
    for (const Holder& h : holders) {
        later(h.acted + std::chrono::milliseconds(m_limits.graceMs));
        // Without a mail, mailSince is max(), and adding shareMs to that would overflow.
        if (h.Sending())
            later(h.mailSince + std::chrono::milliseconds(m_limits.shareMs));
    }
    return t;
}

MailShares::Closing MailShares::Newcomer(const std::vector<Connection>& connections, Clock::time_point now) const
{
    Closing closing;
    for (int i = 0; i < int(connections.size()); ++i) {
        const Connection& c = connections[size_t(i)];
        if (c.keeps)
            continue;
        const Clock::time_point at = c.heard + (c.spoke ? std::chrono::milliseconds(m_limits.graceMs) : kMoment);
        // Greeted at 0 ms and silent, a connection sets closing.at to 250 when seen at 249, and
        // may be closed at 250.
        if (at > now)
            closing.at = std::min(closing.at, at);
        else if (closing.index < 0 || c.heard < connections[size_t(closing.index)].heard)
            closing.index = i;
    }
    if (closing.index >= 0)
        closing.at = now;
    return closing;
}

} // namespace pryxserver
