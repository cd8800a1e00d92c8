/*
 * Counts what larger requests hold of a shared total, taking no lock itself.
 */
#include "tools/server/RequestBudget.h"

namespace pryxserver {

qint64 RequestBudget::Hold(qint64 held, qint64 size)
{
    const qint64 wanted = size > kFree ? size : 0;
    if (wanted <= held)
        return held;
    // Growing from 40,000 to 60,000 needs only 20,000 more to be left.
    if (m_held - held + wanted > m_total)
        return -1;
    m_held += wanted - held;
    return wanted;
}

void RequestBudget::Release(qint64 held)
{
    m_held -= held;
    m_freed += held;
}

bool RequestBudget::TimeToTrim()
{
    if (m_freed < kTrimAfter)
        return false;
    m_freed = 0;
    return true;
}

} // namespace pryxserver
