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

// A job of the program's own that runs on the event loop's thread without turning the event
// loop (an archive, a load of a dataset, an export, a filter over every company), held for as
// long as it runs. The close a stop signal asks for can only run once it has returned, so the
// job asks at each of its steps whether the program began to end, and then ends there, leaving
// what it changes as it was (or, past the point where that can be undone, finishes). A job
// begun while the program ends is told so at its first step. No last resort cuts a job short
// (JobRunning): it ends by itself.
class Job {
public:
    Job();
    ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // Whether the program began to end by itself, the stop signals that came so far handed on
    // first (SetSignalCheck). Cheap enough for every step; on the event loop's thread only.
    bool Stopped() const;
    // The same, for code below the windows that takes a stop predicate.
    std::function<bool()> StopCheck() const
    {
        return [this] { return Stopped(); };
    }
};

// Whether a Job is running. Any thread may ask.
bool JobRunning();

// How a Job hands on the stop signals that came while it kept the event loop from running (the
// close they ask for begins there). Empty: a job sees only a close already begun. Returns the
// check it replaces.
std::function<void()> SetSignalCheck(std::function<void()> check);

// The program ends by the user's own way out (File > Exit), its windows closed: every Work
// still running (a print going on without its window) is asked to stop, and the event loop
// turns until they have ended or `boundMs` has passed. True when none is left.
bool StopRunning(int boundMs);

} // namespace programending
