#pragma once
// A few threads that run the jobs posted to them in turn: the handlers that make answers,
// and the reads of the files answers are sent from, so that neither holds up the thread
// that serves the connections.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pryxserver {

class WorkQueue {
public:
    explicit WorkQueue(int threads);
    // Drops the jobs not yet started and waits for those under way.
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void Post(std::function<void()> job);

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_jobs;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

} // namespace pryxserver
