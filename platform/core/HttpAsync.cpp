#include "platform/core/HttpAsync.h"

#include "platform/core/PostToThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace http {

AsyncRequest::AsyncRequest(QObject* parent)
    : QObject(parent)
{
    static const int registered = qRegisterMetaType<http::Response>("http::Response");
    (void)registered;
}

AsyncRequest::~AsyncRequest()
{
    Cancel();
    Join();
}

void AsyncRequest::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool AsyncRequest::StartJob(Job job)
{
    if (m_running)
        return false;
    Join();
    m_cancel = false;
    m_running = true;
    m_thread = std::thread([this, job = std::move(job)] {
        Response response = job(m_cancel);
        // Delivered through this object's event queue; dropped if the object is gone.
        threads::PostTo(this, [this, response] {
            m_running = false;
            emit Finished(response);
        });
    });
    return true;
}

void AsyncRequest::Cancel()
{
    m_cancel = true;
    Client::WakeUp(&m_cancel);
}

namespace {
struct Question {
    std::mutex lock;
    std::condition_variable answered;
    bool done = false;
    bool ok = false;
    std::atomic<bool> withdrawn{false};
};
} // namespace

bool AskOnUiThread(const std::atomic<bool>* cancel, std::function<bool(const std::function<bool()>& withdrawn)> ask)
{
    if (cancel && cancel->load())
        return false;  // a cancelled request asks nothing
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    if (QThread::currentThread() == app->thread())
        return ask([cancel] { return cancel && cancel->load(); });

    auto question = std::make_shared<Question>();
    // The cancel withdraws the question: the worker stops waiting at once, and the ui
    // side either never asks or closes its dialog.
    CancelWatch watch(cancel, [question] {
        question->withdrawn = true;
        question->answered.notify_all();
    });
    // A cancel from now on finds the watch; one before it is seen here.
    if (cancel && cancel->load())
        return false;
    threads::PostTo(app, [question, ask = std::move(ask)] {
        const std::function<bool()> withdrawn = [question] { return question->withdrawn.load(); };
        const bool ok = !withdrawn() && ask(withdrawn) && !withdrawn();
        {
            std::lock_guard lock(question->lock);
            question->done = true;
            question->ok = ok;
        }
        question->answered.notify_all();
    });

    std::unique_lock lock(question->lock);
    for (;;) {
        if (question->done)
            return question->ok;
        if (question->withdrawn || (cancel && cancel->load())) {
            question->withdrawn = true;
            return false;
        }
        // The watch wakes us; the time-out only covers a flag set without Client::WakeUp.
        question->answered.wait_for(lock, std::chrono::milliseconds(25));
    }
}

} // namespace http
