#pragma once
// What all answers together may hold in the kernel's send queues and the server's read chunks.
// An answer is granted the full send buffer while, with every other place on the smallest one,
// the worst case stays within the bound; beyond it the smallest buffer, so that it stays
// prompt, only slower. The bound holds with every place taken, whatever the clients do.
#include <QtGlobal>

#include <cstddef>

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

    // The send buffer of the next answer; give it back with Release once the answer ends.
    int Grant();
    void Release(int sendBuffer);

    // The most all answers may hold now, every place not granted the full buffer counted with
    // the smallest.
    qint64 WorstCase() const;

private:
    const qint64 m_bound;
    const int m_full;
    const int m_min;
    const size_t m_places;
    size_t m_fullGranted = 0;
};

} // namespace pryxserver
