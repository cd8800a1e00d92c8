#pragma once
// One injectable service for every message box and file or folder chooser.
// The ui installs a widget-backed service; tests install their own to answer the
// questions and read the exact texts; unattended runs install a service that
// answers with each question's default and logs the text.
#include <QString>
#include <QStringList>
#include <functional>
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
    // Put by a worker thread: the message belongs to the program's window, not to a dialog
    // that is merely active and may close by itself while the worker waits for the answer.
    bool fromWorker = false;
};

struct FileRequest {
    QString caption;
    QString directory;
    QString fileName;   // proposed name (save) or initial selection
    QString filter;     // Qt filter string, e.g. "Filter Files (*.kwf);;All Files (*)"
    QString selectedFilter;  // the filter shown first; empty: the first of `filter`
    // Saving: the extension a name typed without one takes when the chosen filter names
    // none (as "All Files"); empty leaves such a name as typed.
    QString defaultSuffix;
};

// A wait for something another program holds (a folder's lock, say), which the user sees and
// may stop: `attempt` is tried at once and, while it fails, every few milliseconds until it
// succeeds, `limitMs` has passed or the user cancels. Meanwhile the program's windows go on
// painting and answering; a box says `text` with a Cancel button.
struct Wait {
    QString text;
    QString caption;  // empty: the application title
    int limitMs = 0;
    std::function<bool()> attempt;
};
enum class WaitEnd { Done, TimedOut, Cancelled };

class PromptService {
public:
    virtual ~PromptService() = default;
    virtual Answer Ask(const Message& message) = 0;
    // The wait itself; this one shows nothing and is never cancelled.
    virtual WaitEnd Await(const Wait& wait);
    // Empty string when the user cancels.
    virtual QString OpenFile(const FileRequest& request) = 0;
    // The name to write. A name typed without an extension takes the chosen filter's (or the
    // request's default suffix); when a file of that longer name exists, the user is asked
    // before it is replaced, and "No" goes back to the chooser.
    QString SaveFile(const FileRequest& request);
    virtual QString ChooseFolder(const FileRequest& request) = 0;

protected:
    // Runs a wait: tries `wait.attempt` now and then with the event loop running, until it
    // succeeds, the limit passes or `cancelled` (asked between tries) says the user stopped it.
    static WaitEnd RunWait(const Wait& wait, const std::function<bool()>& cancelled);

    struct SaveChoice {
        QString path;    // as typed; empty when the user cancels
        QString filter;  // the filter chosen with it
    };
    // The save chooser itself. It asks about replacing a file of the name as chosen, as a
    // file dialog does; SaveFile asks about the name once it took an extension.
    virtual SaveChoice ChooseSaveFile(const FileRequest& request) = 0;
};

// The name a save writes: `typed`, with the extension of `chosenFilter` ("Charts (*.cht)"
// makes "mine" "mine.cht") or, when that filter names none, `defaultSuffix`, when typed
// without one. A name with an extension stays as typed.
QString SavedName(const QString& typed, const QString& chosenFilter, const QString& defaultSuffix);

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
    QString ChooseFolder(const FileRequest&) override { return {}; }

protected:
    SaveChoice ChooseSaveFile(const FileRequest&) override { return {}; }
};

} // namespace prompts
