/*
 * Workers sleep on one mutex-guarded map and take its lowest key, until the destructor sets the
 * stop flag and joins them.
 */
#include "tools/server/WorkQueue.h"

namespace pryxserver {

WorkQueue::WorkQueue(int threads)
{
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { Run(); });
}

WorkQueue::~WorkQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_jobs.clear();
    }
    m_ready.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

void WorkQueue::Post(std::function<void()> job, qint64 rank)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stop)
            return;
        // The counter keeps keys unique: ranks 5, 0, 0 posted in turn wait as (0,2), (0,3), (5,1).
        m_jobs.emplace(std::make_pair(rank, ++m_posted), std::move(job));
    }
    m_ready.notify_one();
}

void WorkQueue::Run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            if (m_stop)
                return;
            job = std::move(m_jobs.begin()->second);
            m_jobs.erase(m_jobs.begin());
        }
        // Outside the lock, so that other workers go on and a job may itself call Post.
        job();
    }
}

} // namespace pryxserver
