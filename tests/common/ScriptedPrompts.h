#pragma once
// The prompt service of tests and benchmarks: queued answers, and a record of everything
// asked. A file answer given to a save is the name chosen (and, when it names a file,
// confirmed) under the request's selected filter. Installed while it lives.
#include "platform/core/Prompts.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace prompts {

class ScriptedPrompts : public PromptService {
public:
    ScriptedPrompts() { m_previous = Install(this); }
    ~ScriptedPrompts() override { Install(m_previous); }
    ScriptedPrompts(const ScriptedPrompts&) = delete;
    ScriptedPrompts& operator=(const ScriptedPrompts&) = delete;

    std::deque<Answer> answers;      // popped per question; the default when empty
    std::deque<QString> fileAnswers; // popped per file/folder request; "" when empty
    std::vector<Message> asked;
    std::vector<FileRequest> fileRequests;
    // The texts of the waits the user saw (a wait whose first try succeeds shows nothing).
    QStringList waits;
    // Asked between tries while a wait goes on (the windows answering meanwhile): true stops
    // it as the user's Cancel does.
    std::function<bool()> duringWait;
    // Whether the waits are seen, as the program's box shows them (they go on until done or
    // stopped); false stands for a run nobody watches, where each wait ends after its limit.
    bool waitsSeen = true;
    // Called as each message is asked, while its box would be up: what the windows behind it
    // show meanwhile.
    std::function<void(const Message&)> whileAsked;

    QStringList Texts() const;
    QString LastText() const { return asked.empty() ? QString() : asked.back().text; }

    Answer Ask(const Message& message) override;
    WaitEnd Await(const Wait& wait) override;
    QString OpenFile(const FileRequest& request) override { return NextFile(request); }
    QString ChooseFolder(const FileRequest& request) override { return NextFile(request); }

protected:
    SaveChoice ChooseSaveFile(const FileRequest& request) override { return {NextFile(request), request.selectedFilter}; }

private:
    QString NextFile(const FileRequest& request);
    PromptService* m_previous = nullptr;
};

// The time waits measure while it lives, as the test moves it on: by Advance, and by
// `stepMs` at every look a wait takes at it.
class TestWaitClock {
public:
    explicit TestWaitClock(qint64 stepMs = 0)
    {
        m_previous = SetWaitClock([this, stepMs] { return m_now += stepMs; });
    }
    ~TestWaitClock() { SetWaitClock(std::move(m_previous)); }
    TestWaitClock(const TestWaitClock&) = delete;
    TestWaitClock& operator=(const TestWaitClock&) = delete;
    qint64 Now() const { return m_now; }
    void Advance(qint64 ms) { m_now += ms; }

private:
    qint64 m_now = 0;
    WaitClock m_previous;
};

} // namespace prompts
