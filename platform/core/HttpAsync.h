#pragma once
// Runs HTTP work off the user-interface thread so that no window freezes. The job
// runs on its own thread; Finished is delivered on the thread that owns this object.
// Cancel() sets the flag the job's requests poll; destroying the object cancels and
// waits for the job, which ends promptly because every request polls the flag.
#include "platform/core/HttpClient.h"

#include <QObject>
#include <atomic>
#include <functional>
#include <thread>

Q_DECLARE_METATYPE(http::Response)

namespace http {

class AsyncRequest : public QObject {
    Q_OBJECT
public:
    using Job = std::function<Response(const std::atomic<bool>& cancel)>;

    explicit AsyncRequest(QObject* parent = nullptr);
    ~AsyncRequest() override;

    // Starts one request; false when a job is still running.
    bool Start(Request request);
    // Starts any work made of requests (each should poll `cancel`).
    bool StartJob(Job job);
    void Cancel();
    bool IsRunning() const { return m_running; }

    // Runs a request while keeping this thread's events flowing (windows repaint),
    // returning when it is done.
    static Response RunWithEvents(Request request);

signals:
    void Finished(const http::Response& response);

private:
    void Join();

    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    bool m_running = false;
};

} // namespace http
