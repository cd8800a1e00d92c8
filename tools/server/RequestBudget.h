#pragma once
// What the requests still coming may hold in the server together. A request within the bound of
// a head needs nothing of it (those are bounded by the incoming connections); a larger one holds
// all it announced before its body is read, and is answered 503 at once when that is not to be
// had, so that a thousand clients that send half a body hold no more than the total. Memory it
// frees is given back to the system once a good part of it has come free.
#include <QtGlobal>

namespace pryxserver {

class RequestBudget {
public:
    // Requests of this size or less need nothing of the total.
    static constexpr qint64 kFree = 32 * 1024 + 1;
    // Freed in all since memory was last given back, before it is given back again.
    static constexpr qint64 kTrimAfter = 8 * 1024 * 1024;

    explicit RequestBudget(qint64 total) : m_total(total) {}

    // What a request that holds `held` of the total now holds once it is `size` bytes in all;
    // -1 when that is not to be had (it then keeps `held`).
    qint64 Hold(qint64 held, qint64 size);
    void Release(qint64 held);
    qint64 Held() const { return m_held; }
    // True when enough was freed since the last time it said so that memory is to be given back.
    bool TimeToTrim();

private:
    const qint64 m_total;
    qint64 m_held = 0;
    qint64 m_freed = 0;
};

} // namespace pryxserver
