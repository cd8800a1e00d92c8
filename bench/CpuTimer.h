#pragma once

#include <QtGlobal>
#include <ctime>

// Thread CPU time: figures that stay steady while other work shares the machine.
class CpuTimer {
public:
    void start() { m_start = Now(); }
    void restart() { m_start = Now(); }
    qint64 nsecsElapsed() const { return Now() - m_start; }

private:
    static qint64 Now()
    {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    qint64 m_start = Now();
};
