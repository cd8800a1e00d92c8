/*
 * Charges a thread's processor time and page faults to named steps. The object kept on a thread is
 * found through a thread-local pointer, and each change of step first charges what has passed
 * since the last reading to the step going on. Kept objects nest through m_outer, so they must end
 * in the reverse order of their making.
 */
#include "portfolio/core/ReadSteps.h"

#include <ctime>
#include <sys/resource.h>

namespace portfolio {

namespace {
thread_local ReadSteps* t_kept = nullptr;

qint64 ThreadNanos()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

long ThreadFaults()
{
    rusage u;
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt + u.ru_majflt;
}
} // namespace

ReadSteps::ReadSteps() : m_lastNanos(ThreadNanos()), m_lastFaults(ThreadFaults()), m_outer(t_kept) { t_kept = this; }

ReadSteps::~ReadSteps() { End(); }

void ReadSteps::End()
{
    if (m_ended)
        return;
    Charge();
    m_ended = true;
    t_kept = m_outer;
}

void ReadSteps::Charge()
{
    const qint64 now = ThreadNanos();
    const long faults = ThreadFaults();
    m_nanos[m_current] += now - m_lastNanos;
    m_faults[m_current] += faults - m_lastFaults;
    m_lastNanos = now;
    m_lastFaults = faults;
}

void ReadSteps::Switch(Step step, bool begins)
{
    if (!t_kept)
        return;
    // Charged before m_current changes, or the time already passed would go to the new step.
    t_kept->Charge();
    if (begins && step != t_kept->m_current)
        ++t_kept->m_runs[step];
    t_kept->m_current = step;
}

void ReadSteps::Begin(Step step) { Switch(step, true); }

ReadSteps::Within::Within(Step step) : m_outer(t_kept ? t_kept->m_current : Other) { Switch(step, true); }

// The outer step goes on; it does not begin again.
ReadSteps::Within::~Within() { Switch(m_outer, false); }

} // namespace portfolio
