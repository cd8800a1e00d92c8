/*
 * Removes the tenth entry before prepending, so the list never exceeds ten.
 */
#include "appservices/core/AddressHistory.h"

bool AddressHistory::Add(const QString& address)
{
    bool dropped = false;
    if (m_entries.size() >= kMaxEntries) {
        m_entries.removeAt(kMaxEntries - 1);
        dropped = true;
    }
    m_entries.prepend(address);
    return dropped;
}
