#pragma once
// Visited web addresses of the main frame's address boxes, newest first, at most ten.
#include <QStringList>

class AddressHistory {
public:
    static constexpr int kMaxEntries = 10;

    // Enter in the address box: always inserted at the top (a repeat shows twice).
    // Returns true when the oldest entry was dropped to make room.
    bool Add(const QString& address);

    const QStringList& Entries() const { return m_entries; }

private:
    QStringList m_entries;
};
