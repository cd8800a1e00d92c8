#include "platform/core/ProgramEnding.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace programending {
namespace {

// Read by workers as well as by the event loop's thread.
std::atomic<bool> g_underway{false};

std::vector<Work*>& Works()
{
    static std::vector<Work*> works;
    return works;
}

} // namespace

bool Underway() { return g_underway; }

void SetUnderway(bool underway)
{
    g_underway = underway;
    if (!underway)
        return;
    // A copy: a stop may end its work, and so its entry, at once.
    for (Work* work : std::vector<Work*>(Works()))
        if (std::find(Works().begin(), Works().end(), work) != Works().end())
            work->Stop();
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

} // namespace programending
