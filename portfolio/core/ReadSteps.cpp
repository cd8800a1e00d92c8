#include "portfolio/core/ReadSteps.h"

#include <ctime>

namespace portfolio {

namespace {
thread_local ReadSteps* t_kept = nullptr;

qint64 ThreadNanos()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}
} // namespace

ReadSteps::ReadSteps() : m_last(ThreadNanos()), m_outer(t_kept) { t_kept = this; }

ReadSteps::~ReadSteps() { t_kept = m_outer; }

void ReadSteps::Ended(Step step)
{
    if (!t_kept)
        return;
    const qint64 now = ThreadNanos();
    t_kept->m_nanos[step] += now - t_kept->m_last;
    t_kept->m_last = now;
}

} // namespace portfolio
