#pragma once
// One injectable service for every message box and file or folder chooser.
// The ui installs a widget-backed service; tests install ScriptedPrompts to
// answer the questions and read the exact texts; unattended runs install a
// service that answers with each question's default and logs the text.
#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

namespace prompts {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class Icon { None, Information, Warning, Error, Question };
enum class Answer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

struct Message {
    QString text;
    QString caption;  // empty: the application title
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    Answer defaultAnswer = Answer::Ok;
};

struct FileRequest {
    QString caption;
    QString directory;
    QString fileName;   // proposed name (save) or initial selection
    QString filter;     // Qt filter string, e.g. "Filter Files (*.kwf);;All Files (*)"
};

class PromptService {
public:
    virtual ~PromptService() = default;
    virtual Answer Ask(const Message& message) = 0;
    // Empty string when the user cancels.
    virtual QString OpenFile(const FileRequest& request) = 0;
    virtual QString SaveFile(const FileRequest& request) = 0;
    virtual QString ChooseFolder(const FileRequest& request) = 0;
};

// The installed service (never null: a default that answers with defaults is used until one is set).
PromptService& Service();
// Installs a service; returns the previous one. The caller keeps ownership.
PromptService* Install(PromptService* service);

// Shorthands.
Answer Show(const QString& text, const QString& caption = {}, Buttons buttons = Buttons::Ok,
            Icon icon = Icon::None, Answer defaultAnswer = Answer::Ok);
inline void Info(const QString& text, const QString& caption = {}) { Show(text, caption, Buttons::Ok, Icon::Information); }
inline void Error(const QString& text, const QString& caption = {}) { Show(text, caption, Buttons::Ok, Icon::Error); }
inline bool AskYesNo(const QString& text, const QString& caption = {}, Answer def = Answer::Yes)
{
    return Show(text, caption, Buttons::YesNo, Icon::Question, def) == Answer::Yes;
}

// Answers every question with its default and writes the text to standard error.
// Used by the unattended update, where nobody is at the screen.
class UnattendedPrompts : public PromptService {
public:
    Answer Ask(const Message& message) override;
    QString OpenFile(const FileRequest&) override { return {}; }
    QString SaveFile(const FileRequest&) override { return {}; }
    QString ChooseFolder(const FileRequest&) override { return {}; }
};

// For tests: queued answers, and a record of everything asked.
class ScriptedPrompts : public PromptService {
public:
    ScriptedPrompts() { m_previous = Install(this); }
    ~ScriptedPrompts() override { Install(m_previous); }

    std::deque<Answer> answers;      // popped per question; the default when empty
    std::deque<QString> fileAnswers; // popped per file/folder request; "" when empty
    std::vector<Message> asked;
    std::vector<FileRequest> fileRequests;

    QStringList Texts() const;
    QString LastText() const { return asked.empty() ? QString() : asked.back().text; }

    Answer Ask(const Message& message) override;
    QString OpenFile(const FileRequest& request) override { return NextFile(request); }
    QString SaveFile(const FileRequest& request) override { return NextFile(request); }
    QString ChooseFolder(const FileRequest& request) override { return NextFile(request); }

private:
    QString NextFile(const FileRequest& request);
    PromptService* m_previous = nullptr;
};

} // namespace prompts
