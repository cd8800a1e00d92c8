#include "platform/core/HttpAsync.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>

namespace http {

AsyncRequest::AsyncRequest(QObject* parent)
    : QObject(parent)
{
    static const int registered = qRegisterMetaType<http::Response>("http::Response");
    (void)registered;
}

AsyncRequest::~AsyncRequest()
{
    m_cancel = true;
    Join();
}

void AsyncRequest::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool AsyncRequest::Start(Request request)
{
    return StartJob([request = std::move(request)](const std::atomic<bool>& cancel) mutable {
        request.cancel = &cancel;
        return Client::Perform(request);
    });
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
        QMetaObject::invokeMethod(this, [this, response] {
            m_running = false;
            emit Finished(response);
        }, Qt::QueuedConnection);
    });
    return true;
}

void AsyncRequest::Cancel()
{
    m_cancel = true;
}

Response AsyncRequest::RunWithEvents(Request request)
{
    AsyncRequest async;
    QEventLoop loop;
    Response result;
    QObject::connect(&async, &AsyncRequest::Finished, &loop, [&](const Response& r) {
        result = r;
        loop.quit();
    });
    async.Start(std::move(request));
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return result;
}

} // namespace http
