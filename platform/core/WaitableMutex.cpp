#include "platform/core/WaitableMutex.h"

#include "platform/core/PostToThread.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

void WaitableMutex::unlock()
{
    m_mutex.unlock();
    std::lock_guard lock(m_waitersLock);
    for (const auto& wake : m_waiters)
        wake();
}

bool WaitableMutex::WaitUntilFree(int timeoutMs)
{
    if (try_lock()) {
        unlock();
        return true;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    std::list<std::function<void()>>::iterator entry;
    {
        // An unlock from any thread posts a quit to the loop (kept until the loop runs).
        std::lock_guard lock(m_waitersLock);
        entry = m_waiters.insert(m_waiters.end(), [&loop] {
            threads::PostTo(&loop, [&loop] { loop.quit(); });
        });
    }
    bool free = false;
    for (;;) {
        // Registered before this look, so an unlock after it always wakes the loop.
        if (m_mutex.try_lock()) {
            m_mutex.unlock();
            free = true;
            break;
        }
        const qint64 left = timeoutMs - elapsed.elapsed();
        if (left <= 0)
            break;
        limit.start(int(left));
        loop.exec();
    }
    std::lock_guard lock(m_waitersLock);
    m_waiters.erase(entry);
    return free;
}
