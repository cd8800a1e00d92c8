#pragma once
// What all answers together may hold in the kernel's send queues and the server's read chunks.
// An answer is granted the full send buffer while, with every other place on the smallest one,
// the worst case stays within the bound; beyond it the least buffer that keeps its connection
// from waiting on the client's delayed acknowledgements, or the smallest one when even that
// does not fit. When room frees, the oldest places still on a smaller grant get the full one.
// The bound holds with every place taken, whatever the clients do.
#include <QtGlobal>

#include <cstddef>
#include <map>
#include <utility>
#include <vector>

namespace pryxserver {

class SendBudget {
public:
    // What the server reads of a file ahead of what the kernel takes: a client that takes
    // nothing keeps no more than this of its file waiting in the server.
    static constexpr qint64 kFileChunk = 16 * 1024;

    SendBudget(qint64 bound, int fullBuffer, int minBuffer, size_t places);

    // What an answer with this send buffer may hold: the kernel queues up to twice the
    // buffer, and the server reads a file a chunk ahead of it.
    static qint64 Holds(int sendBuffer);

    // The send buffer of the answer of `place` (places are numbered oldest first). `least` is
    // the smallest buffer its connection sends without waiting on delayed acknowledgements
    // (two of its segments): no grant is smaller unless the bound leaves no room for it, and
    // the full grant is never smaller. Give it back with Release once the place is gone.
    int Grant(quint64 place, int least = 0);
    void Release(quint64 place);
    // The places whose grant grows into the room freed since, oldest first, each with its new
    // send buffer; a younger place never goes before an older one still waiting for room.
    std::vector<std::pair<quint64, int>> Regrant();

    // The most all answers may hold now, every place not yet granted counted with the smallest
    // buffer.
    qint64 WorstCase() const;

private:
    struct Place {
        int granted;
        int least;
    };
    int Full(const Place& p) const;
    bool Fits(qint64 more) const { return WorstCase() + more <= m_bound; }

    const qint64 m_bound;
    const int m_full;
    const int m_min;
    const size_t m_places;
    std::map<quint64, Place> m_granted;   // by place: the oldest first
    qint64 m_held = 0;                    // what the granted places may hold together
};

} // namespace pryxserver
