#pragma once
// A mutex that the user-interface thread can wait for without freezing: a worker
// holds it while it works, and the window waiting for the worker runs its event loop
// (painting, timers, answering) until the mutex comes free or a time limit passes.
// Locking and unlocking are those of std::mutex; an unlock wakes the waiters at once.
#include <list>
#include <functional>
#include <mutex>

class WaitableMutex {
public:
    void lock() { m_mutex.lock(); }
    bool try_lock() { return m_mutex.try_lock(); }
    void unlock();

    // Keeps the calling thread's events flowing until the mutex could be taken (it is
    // released again at once) or `timeoutMs` passed; true when it came free.
    bool WaitUntilFree(int timeoutMs);

private:
    std::mutex m_mutex;
    std::mutex m_waitersLock;
    std::list<std::function<void()>> m_waiters;
};
