#pragma once
// The program ending by itself (a logout, a shutdown, Ctrl+C), with nobody there to answer:
// a dialog then ends as its own way out does but refuses nothing to be mended, and work that
// turns the event loop itself (a print's page loop) stops where it stands. The close waits
// until such work is over: run inside it, the close would delete the windows the work uses.
// Work and SetUnderway belong to the thread of the event loop; Underway may be asked from any
// thread (a worker gives up its retries once the program ends).
#include <functional>

namespace programending {

// Whether the program is ending by itself; set by the application for the time of that close.
// Any thread may ask.
bool Underway();
// Beginning asks every running Work to stop.
void SetUnderway(bool underway);

// Held for as long as a piece of work turns the event loop itself. `stop` is called when the
// program begins to end while it runs (at once when it already is): the work then ends at
// the next point where it can end whole.
class Work {
public:
    explicit Work(std::function<void()> stop);
    ~Work();
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;

private:
    friend struct Stopper;
    void Stop();

    std::function<void()> m_stop;
};

// How many pieces of Work are running.
int Running();

// The program ends by the user's own way out (File > Exit), its windows closed: every Work
// still running (a print going on without its window) is asked to stop, and the event loop
// turns until they have ended or `boundMs` has passed. True when none is left.
bool StopRunning(int boundMs);

} // namespace programending
