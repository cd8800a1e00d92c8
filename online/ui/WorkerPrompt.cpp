#include "online/ui/WorkerPrompt.h"

#include "online/ui/CProxyAuthDlg.h"
#include "platform/core/HttpAsync.h"
#include "platform/core/PostToThread.h"

#include <QCoreApplication>
#include <QThread>
#include <functional>

namespace workerprompt {

bool AskYesNo(const QString& text, const QString& caption, const std::atomic<bool>* cancel)
{
    // Asked through the same crossing as every other question of a worker: a worker
    // already told to stop asks nothing, and one told meanwhile stops waiting at once.
    return http::AskOnUiThread(cancel, [text, caption](const std::function<bool()>&) {
        return prompts::Show(text, caption, prompts::Buttons::YesNo, prompts::Icon::Question, prompts::Answer::Yes)
            == prompts::Answer::Yes;
    });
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
    threads::PostTo(app, [text, caption] { prompts::Show(text, caption); });
}

} // namespace workerprompt
