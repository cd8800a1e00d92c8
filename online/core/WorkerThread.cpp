/*
 * Runs a step function again and again on its own thread, with a timed wait before each step that
 * a pulse can cut short. The worker's state sits in a Shared block owned jointly by the
 * WorkerThread object and the running thread, so a thread that outlasts Stop still has valid
 * state. The control methods change flags or the pulse count under one mutex and, where the thread
 * may have to wake, notify the one condition variable that Run and Stop both wait on.
 */
#include "online/core/WorkerThread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

struct WorkerThread::Shared {
    QString name;
    PeriodMs period;
    Step step;
    WorkerFlags flags;
    // Guards the pulse counts, `ended` and `inWait`. The flags are atomic besides, because a step
    // reads them without the lock.
    std::mutex mutex;
    std::condition_variable cv;
    unsigned long long pulses = 0;
    unsigned long long pulsesAtWait = 0;  // the count when the current wait began
    bool ended = false;
    bool inWait = false;  // the wait has begun (`waiting` starts at 1 before Start)
    std::atomic<int> cycles{0};

    // Under the mutex. The wait begins at Start and at the end of each step, not when the
    // thread gets round to it: a pulse that comes before is not lost.
    void BeginWait()
    {
        flags.waiting = 1;
        inWait = true;
        pulsesAtWait = pulses;
    }

    void Run()
    {
        std::unique_lock lock(mutex);
        while (flags.running) {
            // The callback runs unlocked, so it may call methods that take this mutex. A pulse
            // arriving meanwhile still counts, because BeginWait has already recorded the count to
            // compare with.
            lock.unlock();
            const int ms = period ? period() : 0;
            lock.lock();
            // A timeout and a pulse lead to the same step, and several pulses in one wait give one
            // step. A period of zero or less waits 1 ms.
            cv.wait_for(lock, std::chrono::milliseconds(ms > 0 ? ms : 1),
                        [&] { return !flags.running || pulses != pulsesAtWait; });
            // Suspended while waiting: still counts as waiting until it is resumed.
            cv.wait(lock, [&] { return !flags.running || !flags.suspended; });
            inWait = false;
            flags.waiting = 0;
            if (!flags.running)
                break;
            // Drops a cancel meant for an earlier step. `running` was checked under the same lock,
            // so the cancel of a stop is not erased here.
            flags.cancel = false;
            lock.unlock();
            if (step)
                step(flags);
            ++cycles;
            lock.lock();
            BeginWait();
        }
        inWait = false;
        ended = true;
        cv.notify_all();
    }
};

WorkerThread::WorkerThread(QString name, PeriodMs period, Step step)
    : d(std::make_shared<Shared>())
{
    d->name = std::move(name);
    d->period = std::move(period);
    d->step = std::move(step);
}

WorkerThread::~WorkerThread()
{
    Stop();
}

void WorkerThread::Start()
{
    if (Started())
        return;
    {
        std::lock_guard lock(d->mutex);
        d->BeginWait();
    }
    // The thread holds its own reference, not `this`, so it can go on after the WorkerThread is
    // destroyed.
    std::shared_ptr<Shared> shared = d;
    m_thread = std::thread([shared] { shared->Run(); });
}

bool WorkerThread::Pulse()
{
    std::lock_guard lock(d->mutex);
    if (!d->inWait || d->flags.suspended || !d->flags.running)
        return false;
    ++d->pulses;
    d->cv.notify_all();
    return true;
}

void WorkerThread::Suspend()
{
    std::lock_guard lock(d->mutex);
    d->flags.suspended = 1;
}

void WorkerThread::Resume()
{
    std::lock_guard lock(d->mutex);
    d->flags.suspended = 0;
    // Wakes a thread held in the suspended wait; its period is already over, so it goes straight
    // to its step.
    d->cv.notify_all();
}

void WorkerThread::CancelStep()
{
    std::lock_guard lock(d->mutex);
    if (!d->flags.waiting)
        d->flags.cancel = true;
}

void WorkerThread::RequestStop()
{
    std::lock_guard lock(d->mutex);
    d->flags.running = 0;
    d->flags.cancel = true;
    d->cv.notify_all();
}

bool WorkerThread::Stop(int boundMs)
{
    bool ended = true;
    {
        std::unique_lock lock(d->mutex);
        d->flags.running = 0;
        d->flags.cancel = true;
        d->cv.notify_all();
        // A worker that was never started has nothing to wait for and counts as ended. A negative
        // bound is taken as 0.
        if (m_thread.joinable())
            ended = d->cv.wait_for(lock, std::chrono::milliseconds(std::max(0, boundMs)), [&] { return d->ended; });
    }
    if (m_thread.joinable()) {
        if (ended) {
            m_thread.join();
        } else {
            // From here the step may still be running without an owner, so whatever its callbacks
            // refer to must outlive it.
            m_thread.detach();
            m_detached = true;
        }
    }
    return ended;
}

const QString& WorkerThread::Name() const { return d->name; }
WorkerFlags& WorkerThread::Flags() { return d->flags; }

bool WorkerThread::Ended() const
{
    std::lock_guard lock(d->mutex);
    return d->ended;
}

bool WorkerThread::InWait() const
{
    std::lock_guard lock(d->mutex);
    return d->inWait;
}

int WorkerThread::Cycles() const { return d->cycles; }
