#include "tools/server/SendBudget.h"

#include <algorithm>

namespace pryxserver {

SendBudget::SendBudget(qint64 bound, int fullBuffer, int minBuffer, size_t places)
    : m_bound(bound), m_full(fullBuffer), m_min(std::min(minBuffer, fullBuffer)), m_places(places)
{
}

qint64 SendBudget::Holds(int sendBuffer)
{
    return 2 * qint64(sendBuffer) + std::min<qint64>(sendBuffer, kFileChunk);
}

int SendBudget::Grant()
{
    if (m_fullGranted < m_places && WorstCase() + Holds(m_full) - Holds(m_min) <= m_bound) {
        ++m_fullGranted;
        return m_full;
    }
    return m_min;
}

void SendBudget::Release(int sendBuffer)
{
    if (sendBuffer == m_full && m_full != m_min && m_fullGranted > 0)
        --m_fullGranted;
}

qint64 SendBudget::WorstCase() const
{
    return qint64(m_fullGranted) * Holds(m_full) + qint64(m_places - m_fullGranted) * Holds(m_min);
}

} // namespace pryxserver
