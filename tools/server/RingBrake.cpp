/*
 * Counts connections in windows of kWindow and chooses between the long and the narrowed queue as
 * a window ends. Taken and Backlog both first end the windows gone by, so state advances only by
 * the times passed in. NextChange gives the time to ask again while narrowed.
 */
#include "tools/server/RingBrake.h"

#include <algorithm>

namespace pryxserver {

// A ringRate of 200 gives 20 for a ring and 5 for a pause; the minimum of 1 keeps an empty window
// from counting as a ring.
RingBrake::RingBrake(int backlog, int narrowed, int ringRate, Clock::time_point now)
    : m_backlog(backlog), m_narrowedBacklog(narrowed),
      m_ringCount(std::max(1, int(qint64(ringRate) * kWindow.count() / 1000))),
      m_pauseCount(std::max(1, m_ringCount / 4)), m_windowStart(now), m_lastRing(now), m_lastPause(now), m_openUntil(now)
{
}

void RingBrake::Taken(bool silent, Clock::time_point now)
{
    Backlog(now);
    ++m_taken;
    m_silent += silent;
}

int RingBrake::Backlog(Clock::time_point now)
{
    while (now - m_windowStart >= kWindow) {
        EndWindow(m_windowStart + kWindow);
        // The windows after it had nothing taken in: only the last of them is ended.
        if (now - m_windowStart >= 2 * kWindow)
            m_windowStart += (now - m_windowStart) / kWindow * kWindow - kWindow;
    }
    return m_narrowed ? m_narrowedBacklog : m_backlog;
}

void RingBrake::EndWindow(Clock::time_point end)
{
    // With 20 silent, 26 taken still pass (80 >= 78), 27 do not.
    const bool ring = m_silent >= m_ringCount && m_silent * 4 >= m_taken * 3;
    if (ring)
        m_lastRing = end;
    if (m_silent < m_pauseCount)
        m_lastPause = end;
    if (!m_narrowed) {
        if (ring && m_narrowedBacklog > 0 && end >= m_openUntil) {
            m_narrowed = true;
            // Starts the kUnslowed count at the narrowing.
            m_lastPause = end;
        }
    } else if (end - m_lastRing >= kLeft) {
        // The ring has gone.
        m_narrowed = false;
        m_hold = kHold;
    } else if (end - m_lastPause >= kUnslowed) {
        // A ring the narrowed queue does not slow.
        m_narrowed = false;
        m_openUntil = end + m_hold;
        // Holds run 30, 60, 120, then 240 seconds until kLeft resets them.
        m_hold = std::min<Clock::duration>(m_hold * 2, kMaxHold);
    }
    m_windowStart = end;
    m_taken = m_silent = 0;
}

Clock::time_point RingBrake::NextChange() const
{
    return m_narrowed ? m_windowStart + kWindow : Clock::time_point::max();
}

} // namespace pryxserver
