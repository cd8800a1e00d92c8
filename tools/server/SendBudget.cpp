/*
 * Shares a bound on queued bytes among a fixed number of places. Grant adds what a buffer may hold
 * to m_held, Release takes the same amount back, and Regrant raises waiting grants into the freed
 * room. Fits starts from WorstCase, which already counts ungranted places at the smallest buffer,
 * so callers pass only the difference.
 */
#include "tools/server/SendBudget.h"

#include <algorithm>

namespace pryxserver {

SendBudget::SendBudget(qint64 bound, int fullBuffer, int minBuffer, size_t places)
    : m_bound(bound), m_full(fullBuffer), m_min(std::min(minBuffer, fullBuffer)), m_places(places)
{
}

qint64 SendBudget::Holds(int sendBuffer)
{
    // A buffer of 65536 counts as 131072 + 16384 = 147456, one of 4096 as 12288.
    return 2 * qint64(sendBuffer) + std::min<qint64>(sendBuffer, kFileChunk);
}

int SendBudget::Full(const Place& p) const
{
    return std::max(m_full, p.least);
}

int SendBudget::Grant(quint64 place, int least)
{
    Release(place);
    Place p{m_min, std::max(m_min, least)};
    // A place not yet granted is already counted with the smallest buffer.
    for (const int buffer : {Full(p), p.least}) {
        if (m_granted.size() < m_places && Fits(Holds(buffer) - Holds(m_min))) {
            p.granted = buffer;
            break;
        }
    }
    m_granted.emplace(place, p);
    m_held += Holds(p.granted);
    return p.granted;
}

void SendBudget::Release(quint64 place)
{
    const auto it = m_granted.find(place);
    if (it == m_granted.end())
        return;
    m_held -= Holds(it->second.granted);
    m_granted.erase(it);
}

std::vector<std::pair<quint64, int>> SendBudget::Regrant()
{
    std::vector<std::pair<quint64, int>> grown;
    for (auto& [place, p] : m_granted) {
        if (p.granted >= Full(p))
            continue;
        int buffer = 0;
        for (const int b : {Full(p), p.least}) {
            if (b > p.granted && Fits(Holds(b) - Holds(p.granted))) {
                buffer = b;
                break;
            }
        }
        // Stopping rather than skipping keeps younger places from using up the room this one waits
        // for.
        if (buffer == 0)
            break;
        m_held += Holds(buffer) - Holds(p.granted);
        p.granted = buffer;
        grown.emplace_back(place, buffer);
        if (buffer < Full(p))
            break;
    }
    return grown;
}

qint64 SendBudget::WorstCase() const
{
    // The min keeps the unsigned subtraction from wrapping when more places are granted than
    // planned.
    return m_held + qint64(m_places - std::min(m_places, m_granted.size())) * Holds(m_min);
}

} // namespace pryxserver
