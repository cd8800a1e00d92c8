/*
 * Answers prompts from queues filled beforehand and records each request, so a run needs no user.
 */
#include "tests/common/ScriptedPrompts.h"

namespace prompts {

QStringList ScriptedPrompts::Texts() const
{
    QStringList out;
    for (const Message& m : asked)
        out << m.text;
    return out;
}

Answer ScriptedPrompts::Ask(const Message& message)
{
    // The message is recorded before the callback runs, and the queue is read after it, so the
    // callback can still supply the answer.
    asked.push_back(message);
    if (whileAsked)
        whileAsked(message);
    if (answers.empty())
        return message.defaultAnswer;
    const Answer a = answers.front();
    answers.pop_front();
    return a;
}

WaitEnd ScriptedPrompts::Await(const Wait& wait)
{
    if (wait.attempt())
        return WaitEnd::Done;
    waits << wait.text;
    return RunWait(wait, [this] { return duringWait && duringWait(); }, waitsSeen ? Seen::Yes : Seen::No);
}

QString ScriptedPrompts::NextFile(const FileRequest& request)
{
    fileRequests.push_back(request);
    if (fileAnswers.empty())
        return {};
    QString f = fileAnswers.front();
    fileAnswers.pop_front();
    return f;
}

} // namespace prompts
