#include "online/ui/WorkerPrompt.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace workerprompt {

namespace {
struct Pending {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool yes = false;
    std::atomic<bool> abandoned{false};
};

bool Ask(const QString& text, const QString& caption)
{
    return prompts::Show(text, caption, prompts::Buttons::YesNo, prompts::Icon::Question, prompts::Answer::Yes)
        == prompts::Answer::Yes;
}
} // namespace

bool AskYesNo(const QString& text, const QString& caption, const std::atomic<bool>* cancel)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return Ask(text, caption);
    auto pending = std::make_shared<Pending>();
    QMetaObject::invokeMethod(app, [pending, text, caption] {
        if (pending->abandoned)
            return;
        const bool yes = Ask(text, caption);
        std::lock_guard lock(pending->mutex);
        pending->yes = yes;
        pending->done = true;
        pending->cv.notify_all();
    }, Qt::QueuedConnection);
    std::unique_lock lock(pending->mutex);
    for (;;) {
        if (pending->cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return pending->done; }))
            return pending->yes;
        if (cancel && cancel->load()) {
            pending->abandoned = true;
            return false;
        }
    }
}

} // namespace workerprompt
