#pragma once
// The listen queue's length beside a ring of connections that leave without a word.
//
// The kernel holds a connection until its client's first bytes or its close: a ring that opens
// connections and closes them as fast as it goes reaches the server only as closed
// connections, and the server's long queue, which keeps a flood from overflowing it in front
// of a normal client, then lets thousands of them stand in front of a normal client's hello.
// While they are most of what comes, at ringRate a second or more, the queue is narrowed to
// ringBacklog: the kernel then refuses a ring that waits for each connection a part of its
// connections, and it waits a second for each, as the server's former short queue made it do.
//
// A ring that does not wait for its connections is not slowed so: the kernel refuses every
// client's connection while the narrowed queue is full, the normal clients' too. So once
// kUnslowed has gone by narrowed with no pause of the ring's (a window, kWindow, with few of
// its connections), the queue is long again, for kHold (twice as long each time again, kMaxHold
// at most). Once the ring has gone for kLeft, the queue is long again too.
#include "tools/server/AnswerBody.h"

#include <chrono>

namespace pryxserver {

class RingBrake {
public:
    static constexpr auto kWindow = std::chrono::milliseconds(100);
    static constexpr auto kUnslowed = std::chrono::milliseconds(300);
    static constexpr auto kLeft = std::chrono::seconds(3);
    static constexpr auto kHold = std::chrono::seconds(30);
    static constexpr auto kMaxHold = std::chrono::seconds(240);

    // `backlog` the queue's length, `narrowed` its length beside a ring (0: never narrowed),
    // `ringRate` the connections a second that leave without a word from which on a ring is.
    RingBrake(int backlog, int narrowed, int ringRate, Clock::time_point now);

    // A connection taken in at `now`; `silent`: it had closed without a word.
    void Taken(bool silent, Clock::time_point now);
    // The queue's length now (the ends of windows gone by counted first).
    int Backlog(Clock::time_point now);
    bool Narrowed() const { return m_narrowed; }
    // When Backlog may change without a connection taken in; max when it cannot.
    Clock::time_point NextChange() const;

private:
    void EndWindow(Clock::time_point end);

    const int m_backlog;
    const int m_narrowedBacklog;
    const int m_ringCount;    // silent connections in a window from which on a ring is
    const int m_pauseCount;   // fewer in a window: the ring paused
    Clock::time_point m_windowStart;
    int m_taken = 0;
    int m_silent = 0;
    bool m_narrowed = false;
    Clock::time_point m_lastRing;
    Clock::time_point m_lastPause;
    Clock::time_point m_openUntil;
    Clock::duration m_hold = kHold;
};

} // namespace pryxserver
