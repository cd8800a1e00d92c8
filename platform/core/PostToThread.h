#pragma once
// Hands a call from a worker thread to the thread that owns `receiver`, through that
// thread's event queue; the call is dropped if the receiver is deleted first. Whatever the
// worker wrote before posting is visible to the call.
//
// Qt's event queue orders the two sides under locks of its own that the thread sanitizer
// cannot see (Qt is not built with it). In a sanitizer build the posted call tells it of
// that hand-over itself: released once it is built in Qt's slot object, acquired where it
// runs and where it is deleted. It orders nothing else, and the normal build carries none
// of it.
#include <QMetaObject>
#include <QObject>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define PRYX_HANDED_OVER(at) __tsan_release(at)
#define PRYX_TAKEN_OVER(at) __tsan_acquire(at)
#else
#define PRYX_HANDED_OVER(at) ((void)(at))
#define PRYX_TAKEN_OVER(at) ((void)(at))
#endif

namespace threads {

template <class Call>
class Posted {
public:
    explicit Posted(Call&& call) : m_call(std::move(call)) {}
    // The last move builds the copy that Qt queues: everything the posting thread wrote
    // into it, and before it, is released from there.
    Posted(Posted&& other) : m_call(std::move(other.m_call)) { PRYX_HANDED_OVER(this); }
    Posted(const Posted&) = delete;
    Posted& operator=(const Posted&) = delete;
    Posted& operator=(Posted&&) = delete;
    ~Posted() { PRYX_TAKEN_OVER(this); }

    // The last reference to Qt's slot object may be dropped on either thread: the call is
    // released again for whichever thread deletes it.
    void operator()()
    {
        PRYX_TAKEN_OVER(this);
        m_call();
        PRYX_HANDED_OVER(this);
    }

private:
    Call m_call;
};

template <class Call>
void PostTo(QObject* receiver, Call&& call)
{
    QMetaObject::invokeMethod(receiver, Posted<std::decay_t<Call>>(std::decay_t<Call>(std::forward<Call>(call))),
                              Qt::QueuedConnection);
}

} // namespace threads

#undef PRYX_HANDED_OVER
#undef PRYX_TAKEN_OVER
