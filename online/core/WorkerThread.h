#pragma once
// A background worker of the online services: it waits on its wake-up event for a
// period, does one work step, and waits again. Waking is a pulse (only a thread that
// is waiting at that moment wakes; a pulse to a busy thread is lost). A started thread
// counts as waiting even before it was first scheduled. There is no
// forced suspend or terminate: a suspended worker finishes its step and then keeps
// still until it is resumed; a stopped worker leaves its wait at once, and a step in
// progress sees `running` cleared and `cancel` set (its transfers poll it).
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

struct WorkerFlags {
    std::atomic<int> waiting{1};    // 1 while the thread waits on its event
    std::atomic<int> suspended{0};  // 1 between Suspend and Resume
    std::atomic<int> running{1};    // cleared only by Stop
    std::atomic<bool> cancel{false}; // set by Stop or CancelStep: requests in progress give up
};

class WorkerThread {
public:
    using Step = std::function<void(WorkerFlags& flags)>;
    using PeriodMs = std::function<int()>;   // asked before every wait

    WorkerThread(QString name, PeriodMs period, Step step);
    // Stops the thread within the stop bound.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    static constexpr int kStopBoundMs = 5000;

    void Start();
    // Wakes the thread when it is waiting (from Start on, not while it works, is suspended
    // or stopped); true when it did.
    bool Pulse();
    // Both are idempotent.
    void Suspend();
    void Resume();
    // Clears `running`, cancels the step in progress and waits at most `boundMs` for the
    // thread to end. True when it ended; otherwise it is left to end by itself (its
    // state lives on with it) so the caller is never held up longer.
    bool Stop(int boundMs = kStopBoundMs);
    // The first half of Stop, without waiting (to stop several threads together).
    void RequestStop();
    // Cancels the step in progress only (its `cancel` is set until the next step);
    // the thread goes on waiting and working.
    void CancelStep();

    const QString& Name() const;
    WorkerFlags& Flags();
    bool Started() const { return m_thread.joinable() || m_detached; }
    bool Ended() const;
    // True while the thread sits in its wait (a pulse now wakes it).
    bool InWait() const;
    // Work steps completed so far.
    int Cycles() const;

private:
    struct Shared;
    std::shared_ptr<Shared> d;
    std::thread m_thread;
    bool m_detached = false;
};
