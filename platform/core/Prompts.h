#pragma once
// One injectable service for every message box and file or folder chooser.
// The ui installs a widget-backed service; tests install their own to answer the
// questions and read the exact texts; unattended runs install a service that
// answers with each question's default and logs the text.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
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
    // The answer that ends the work the question is about, where that is not the default:
    // "Try again?" is No. While the program ends by itself this is the answer taken, and
    // never one that starts the work again (see AnswerWhileEnding).
    std::optional<Answer> endingAnswer;
};

// The answer a question takes while the program ends with nobody there to answer: its
// ending answer when it has one, else its default, but never Retry (Cancel, or Abort where
// that is the way out).
Answer AnswerWhileEnding(const Message& message);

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
// succeeds or the user cancels. Meanwhile the program's windows go on painting and answering;
// a box says `text` with a Cancel button. Where nobody can see the wait (nobody could cancel
// it), it ends once `limitMs` has passed.
struct Wait {
    QString text;
    QString caption;  // empty: the application title
    int limitMs = 0;  // the bound of a wait nobody sees
    std::function<bool()> attempt;
};
enum class WaitEnd { Done, TimedOut, Cancelled };

// The clock waits measure their time with, in milliseconds from any start; empty: the
// system's steady clock. Returns the one it replaces (tests put their own in).
using WaitClock = std::function<qint64()>;
WaitClock SetWaitClock(WaitClock clock);
// The time on that clock now.
qint64 WaitClockNow();
// How many waits the user sees are under way, each with its box on screen: they go on until
// what they wait for is done or the user stops them. Safe to ask from any thread.
int SeenWaits();

class PromptService {
public:
    virtual ~PromptService() = default;
    virtual Answer Ask(const Message& message) = 0;
    // The wait itself; this one shows nothing, is never cancelled, and ends after its limit.
    virtual WaitEnd Await(const Wait& wait);
    // Empty string when the user cancels.
    virtual QString OpenFile(const FileRequest& request) = 0;
    // The name to write. A name typed without an extension takes the chosen filter's (or the
    // request's default suffix); when a file of that longer name exists, the user is asked
    // before it is replaced, and "No" goes back to the chooser.
    QString SaveFile(const FileRequest& request);
    virtual QString ChooseFolder(const FileRequest& request) = 0;

protected:
    // Whether a wait is seen: one the user sees goes on until it succeeds or the user stops it;
    // one nobody sees ends after its limit.
    enum class Seen { No, Yes };
    // Runs a wait: tries `wait.attempt` now and then with the event loop running, until it
    // succeeds, `cancelled` (asked between tries) says the user stopped it, or, unseen, the
    // limit passes.
    static WaitEnd RunWait(const Wait& wait, const std::function<bool()>& cancelled, Seen seen);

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

// The same while the program ends on its own (a logout, a stop signal): nobody need be there
// to answer, and a question takes the answer that ends its work (AnswerWhileEnding); a wait
// for another program is left to `shows` (the service of the program's windows), where it is
// seen and goes on until that program is done or the user cancels. With none, a wait is
// unseen and ends after its limit.
// What was said meanwhile is kept, with the answer taken, for whoever comes back to the screen.
class EndingPrompts : public UnattendedPrompts {
public:
    void ShowWaitsWith(PromptService* shows) { m_shows = shows; }
    WaitEnd Await(const Wait& wait) override { return m_shows ? m_shows->Await(wait) : UnattendedPrompts::Await(wait); }
    Answer Ask(const Message& message) override;

    struct Said {
        Message message;
        Answer answer;
    };
    // What was said since the last call, in order; forgotten here.
    std::vector<Said> TakeSaid() { return std::exchange(m_said, {}); }

private:
    PromptService* m_shows = nullptr;
    std::vector<Said> m_said;
};

// The name of an answer as its button shows it ("Yes", "No", "OK"...).
QString AnswerName(Answer answer);

} // namespace prompts
