#pragma once
// Hands a call from a worker thread to the thread that owns `receiver`, through that
// thread's event queue; the call is dropped if the receiver is deleted first. Whatever the
// worker wrote before posting is visible to the call.
//
// Qt's event queue already orders the two sides, but under locks of its own that the
// thread sanitizer cannot see (Qt is not built with it). One lock of ours, held while the
// event is queued and taken again where it arrives, shows it the hand-over, so the
// sanitizer goes on checking everything else the two threads share.
#include <QMetaObject>
#include <QObject>
#include <mutex>
#include <utility>

namespace threads {

inline std::mutex& HandOverLock()
{
    static std::mutex lock;
    return lock;
}

template <class Call>
void PostTo(QObject* receiver, Call&& call)
{
    std::lock_guard queued(HandOverLock());
    QMetaObject::invokeMethod(receiver, [call = std::forward<Call>(call)]() mutable {
        { std::lock_guard arrived(HandOverLock()); }
        call();
    }, Qt::QueuedConnection);
}

} // namespace threads
