#pragma once
// A few threads that run the jobs posted to them in turn: the handlers that make answers,
// and the reads of the files answers are sent from, so that neither holds up the thread
// that serves the connections. A job's rank puts it before those of higher rank; jobs of the
// same rank run in the order they came.
#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace pryxserver {

class WorkQueue {
public:
    explicit WorkQueue(int threads);
    // Drops the jobs not yet started and waits for those under way.
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void Post(std::function<void()> job, qint64 rank = 0);

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::map<std::pair<qint64, quint64>, std::function<void()>> m_jobs;
    quint64 m_posted = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

} // namespace pryxserver
