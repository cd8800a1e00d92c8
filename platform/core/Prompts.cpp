#include "platform/core/Prompts.h"

#include <cstdio>

namespace prompts {

namespace {
UnattendedPrompts g_fallback;
PromptService* g_service = nullptr;
} // namespace

PromptService& Service()
{
    return g_service ? *g_service : static_cast<PromptService&>(g_fallback);
}

PromptService* Install(PromptService* service)
{
    PromptService* previous = g_service;
    g_service = service;
    return previous;
}

Answer Show(const QString& text, const QString& caption, Buttons buttons, Icon icon, Answer defaultAnswer)
{
    Message m;
    m.text = text;
    m.caption = caption;
    m.buttons = buttons;
    m.icon = icon;
    m.defaultAnswer = defaultAnswer;
    return Service().Ask(m);
}

Answer UnattendedPrompts::Ask(const Message& message)
{
    const QByteArray line = (message.caption.isEmpty() ? message.text : message.caption + ": " + message.text).toLocal8Bit();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
    return message.defaultAnswer;
}

QStringList ScriptedPrompts::Texts() const
{
    QStringList out;
    for (const Message& m : asked)
        out << m.text;
    return out;
}

Answer ScriptedPrompts::Ask(const Message& message)
{
    asked.push_back(message);
    if (answers.empty())
        return message.defaultAnswer;
    const Answer a = answers.front();
    answers.pop_front();
    return a;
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
