#pragma once
// Runs HTTP work off the user-interface thread so that no window freezes. The job
// runs on its own thread; Finished is delivered on the thread that owns this object.
// Cancel() sets the flag the job's requests watch and wakes them (transfers and questions
// put to the user alike); destroying the object cancels and waits for the job, which ends
// promptly because no request or question outlasts a cancel.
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

    // Starts work made of requests (each should poll `cancel`); false when a job is still
    // running.
    bool StartJob(Job job);
    void Cancel();
    bool IsRunning() const { return m_running; }

signals:
    void Finished(const http::Response& response);

private:
    void Join();

    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    bool m_running = false;
};

// Called by a request's worker to put a question to the user on the user-interface
// thread (a proxy's account, for instance) and wait for the answer. False without asking
// when `cancel` is set; a cancel meanwhile (with Client::WakeUp) withdraws the question:
// the worker returns false at once and `ask`, if already running, sees `withdrawn()`
// turn true and should close its dialog. `ask` may outlive the worker's call: it must
// keep what it writes in storage of its own. On the ui thread itself `ask` runs directly.
bool AskOnUiThread(const std::atomic<bool>* cancel, std::function<bool(const std::function<bool()>& withdrawn)> ask);

} // namespace http
