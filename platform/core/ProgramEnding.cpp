#include "platform/core/ProgramEnding.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

namespace programending {
namespace {

// Read by workers as well as by the event loop's thread.
std::atomic<bool> g_underway{false};

// Read by the last resort's watch, on a thread of its own.
std::atomic<int> g_jobs{0};

std::function<void()>& SignalCheck()
{
    static std::function<void()> check;
    return check;
}

std::vector<Work*>& Works()
{
    static std::vector<Work*> works;
    return works;
}

} // namespace

// Asks every running Work to stop.
struct Stopper {
    static void All()
    {
        // A copy: a stop may end its work, and so its entry, at once.
        for (Work* work : std::vector<Work*>(Works()))
            if (std::find(Works().begin(), Works().end(), work) != Works().end())
                work->Stop();
    }
};

bool Underway() { return g_underway; }

void SetUnderway(bool underway)
{
    g_underway = underway;
    if (underway)
        Stopper::All();
}

bool StopRunning(int boundMs)
{
    Stopper::All();
    if (Works().empty())
        return true;
    // Looked at again every few milliseconds: a stopped work ends on a later turn of the loop.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
        if (Works().empty())
            loop.quit();
    });
    QTimer::singleShot(boundMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return Works().empty();
}

Work::Work(std::function<void()> stop) : m_stop(std::move(stop))
{
    Works().push_back(this);
    if (g_underway)
        Stop();
}

Work::~Work() { std::erase(Works(), this); }

void Work::Stop()
{
    if (m_stop)
        m_stop();
}

int Running() { return int(Works().size()); }

Job::Job() { ++g_jobs; }

Job::~Job() { --g_jobs; }

bool Job::Stopped() const
{
    if (!g_underway && SignalCheck())
        SignalCheck()();
    return g_underway;
}

bool JobRunning() { return g_jobs > 0; }

std::function<void()> SetSignalCheck(std::function<void()> check) { return std::exchange(SignalCheck(), std::move(check)); }

} // namespace programending
