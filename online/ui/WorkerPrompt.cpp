#include "online/ui/WorkerPrompt.h"

#include "online/ui/CProxyAuthDlg.h"
#include "platform/core/HttpAsync.h"
#include "platform/core/PostToThread.h"
#include "platform/core/ProgramEnding.h"

#include <QCoreApplication>
#include <QThread>
#include <functional>

namespace workerprompt {

namespace {

prompts::Message FromWorker(const QString& text, const QString& caption)
{
    prompts::Message m;
    m.text = text;
    m.caption = caption;
    m.fromWorker = true;
    return m;
}

} // namespace

bool AskYesNo(const QString& text, const QString& caption, const std::atomic<bool>* cancel)
{
    prompts::Message question = FromWorker(text, caption);
    question.buttons = prompts::Buttons::YesNo;
    question.icon = prompts::Icon::Question;
    question.defaultAnswer = prompts::Answer::Yes;
    // A worker asks whether to try its work again: as the program ends the answer is No,
    // and a Yes given just as it begins to end starts nothing either.
    question.endingAnswer = prompts::Answer::No;
    // Asked through the same crossing as every other question of a worker: a worker
    // already told to stop asks nothing, and one told meanwhile stops waiting at once.
    return http::AskOnUiThread(cancel, [question](const std::function<bool()>&) {
        return prompts::Service().Ask(question) == prompts::Answer::Yes && !programending::Underway();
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
    const prompts::Message message = FromWorker(text, caption);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        prompts::Service().Ask(message);
        return;
    }
    threads::PostTo(app, [message] { prompts::Service().Ask(message); });
}

} // namespace workerprompt
