#include "online/ui/WorkerPrompt.h"

#include "online/ui/CProxyAuthDlg.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace workerprompt {

namespace {

struct Pending {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool answer = false;
    QString user, password;
    std::atomic<bool> abandoned{false};
};

// Runs `ask` on the user-interface thread and waits for it, giving up (false) once
// `cancel` is set; a question given up on is not shown any more.
bool RunOnUiThread(const std::function<bool(Pending&)>& ask, const std::atomic<bool>* cancel, Pending* out = nullptr)
{
    QCoreApplication* app = QCoreApplication::instance();
    auto pending = std::make_shared<Pending>();
    if (!app || QThread::currentThread() == app->thread()) {
        const bool answer = ask(*pending);
        if (out) {
            out->user = pending->user;
            out->password = pending->password;
        }
        return answer;
    }
    QMetaObject::invokeMethod(app, [pending, ask] {
        if (pending->abandoned)
            return;
        const bool answer = ask(*pending);
        std::lock_guard lock(pending->mutex);
        pending->answer = answer;
        pending->done = true;
        pending->cv.notify_all();
    }, Qt::QueuedConnection);
    std::unique_lock lock(pending->mutex);
    for (;;) {
        if (pending->cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return pending->done; })) {
            if (out) {
                out->user = pending->user;
                out->password = pending->password;
            }
            return pending->answer;
        }
        if (cancel && cancel->load()) {
            pending->abandoned = true;
            return false;
        }
    }
}

} // namespace

bool AskYesNo(const QString& text, const QString& caption, const std::atomic<bool>* cancel)
{
    return RunOnUiThread([text, caption](Pending&) {
        return prompts::Show(text, caption, prompts::Buttons::YesNo, prompts::Icon::Question, prompts::Answer::Yes)
            == prompts::Answer::Yes;
    }, cancel);
}

bool AskProxyCredentials(QString& user, QString& password, const std::atomic<bool>* cancel)
{
    // The proxy dialog crosses to the user-interface thread by itself and is withdrawn
    // when `cancel` is set.
    return CProxyAuthDlg::Ask(user, password, cancel);
}

void Tell(const QString& text, const QString& caption)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        prompts::Show(text, caption);
        return;
    }
    QMetaObject::invokeMethod(app, [text, caption] { prompts::Show(text, caption); }, Qt::QueuedConnection);
}

} // namespace workerprompt
