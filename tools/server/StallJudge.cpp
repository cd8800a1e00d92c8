#include "tools/server/StallJudge.h"

#include <algorithm>

namespace pryxserver {

void StallJudge::Start(Clock::time_point from, quint64 acked)
{
    m_lastProgress = from;
    m_waitingSince = from;
    m_lastAcked = acked;
    m_runFrom = acked;
}

bool StallJudge::Stalled(Clock::time_point now, quint64 acked, bool serverWaits)
{
    const auto idle = std::chrono::milliseconds(m_limits.idleMs);
    if (acked > m_lastAcked) {
        // Taking again after a pause of the idle time or more: a reader, which freed part of
        // its buffer and is sent as much again.
        if (now - m_waitingSince >= idle) {
            m_runFrom = m_lastAcked;
            m_shownReading = true;
        }
        m_lastProgress = now;
        m_waitingSince = now;
        m_lastAcked = acked;
        m_window = std::max(m_window, m_lastAcked - m_runFrom);
    }
    if (serverWaits) {
        m_lastProgress = now;
        m_waitingSince = now;
    }
    return now - m_lastProgress >= Allowed();
}

std::chrono::milliseconds StallJudge::Allowed() const
{
    const qint64 ms = qint64(m_window) * 1000 / std::max<qint64>(1, m_limits.slowReaderBytesPerSecond);
    return std::chrono::milliseconds(std::clamp<qint64>(ms, m_limits.idleMs, std::max(m_limits.idleMs, m_limits.readerStallMs)));
}

Clock::time_point StallJudge::StalledSince() const
{
    // One that has shown it reads is taking its answer, though it may pause long.
    return m_shownReading ? Clock::time_point::max() : m_lastProgress;
}

std::chrono::milliseconds StallJudge::Interval() const
{
    return std::chrono::milliseconds(std::clamp(m_limits.idleMs / 10, 10, 250));
}

} // namespace pryxserver
