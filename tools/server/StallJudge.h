#pragma once
// Whether the client of an answer still takes it, judged from what it acknowledged. A client
// that reads slowly shows it only once it has freed a good part of its receive buffer, and then
// not always all of it; until then it looks like one that takes nothing. So it is given the time
// a reader at slowReaderBytesPerSecond takes for a whole buffer (the most it acknowledged without
// a pause): one that holds little is cut off after idleMs, one that holds a large buffer later
// (readerStallMs at most). One that takes again after a pause of idleMs has shown that it reads.
#include "tools/server/AnswerBody.h"
#include "tools/server/ServerLimits.h"

#include <chrono>

namespace pryxserver {

class StallJudge {
public:
    explicit StallJudge(const ServerLimits& limits) : m_limits(limits) {}

    // The answer can be sent from `from`; its client has acknowledged `acked` bytes so far.
    void Start(Clock::time_point from, quint64 acked);
    // The kernel took more of the answer: it had room, so the client took some.
    void Wrote(Clock::time_point now) { m_lastProgress = now; }
    // A look at the client, which has acknowledged `acked` bytes in all. `serverWaits` while the
    // kernel holds nothing for it and the server has nothing to send yet (a disk read, a paced
    // piece): that time is not the client's. True when it is to be cut off.
    bool Stalled(Clock::time_point now, quint64 acked, bool serverWaits);
    // How long it may go without taking anything now.
    std::chrono::milliseconds Allowed() const;
    // Since when it has taken nothing; max() once it has shown that it reads.
    Clock::time_point StalledSince() const;
    // How often it is looked at.
    std::chrono::milliseconds Interval() const;

private:
    const ServerLimits& m_limits;
    Clock::time_point m_lastProgress;
    Clock::time_point m_waitingSince;   // since when it holds bytes it has not acknowledged
    quint64 m_lastAcked = 0;
    quint64 m_runFrom = 0;              // what was acknowledged when it last paused
    quint64 m_window = 0;               // the most acknowledged without a pause
    bool m_shownReading = false;
};

// The bytes the other side of a TCP socket has acknowledged; 0 when the kernel does not say.
quint64 AcknowledgedBytes(int sock);

} // namespace pryxserver
