// Questions from a worker thread are shown by the user-interface thread, and a worker
// that is told to stop does not wait for an answer.
#include "online/ui/WorkerPrompt.h"
#include "platform/core/ProgramEnding.h"
#include "tests/common/ScriptedPrompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <thread>

namespace worker_prompt_test {

TEST(WorkerPromptTest, AskedOnTheUserInterfaceThreadAndGivenUpOnStop)
{
    prompts::ScriptedPrompts prompts;
    prompts.answers = {prompts::Answer::No, prompts::Answer::Yes};
    std::atomic<int> answered{0};
    std::vector<bool> answers;
    std::thread worker([&] {
        answers.push_back(workerprompt::AskYesNo("Unable to connect to server (MF 6): x\nTry again?", QString(), nullptr));
        answers.push_back(workerprompt::AskYesNo("Again?", QString(), nullptr));
        answered = 1;
    });
    QElapsedTimer t;
    t.start();
    while (!answered && t.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.join();
    EXPECT_EQ(answers, std::vector<bool>({false, true}));
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[0].text, QString("Unable to connect to server (MF 6): x\nTry again?"));

    // The user-interface thread is busy; the worker is stopped: it gives up with No, and
    // the question is not shown afterwards.
    std::atomic<bool> cancel{false};
    bool result = true;
    std::thread stopped([&] { result = workerprompt::AskYesNo("Never shown", QString(), &cancel); });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    cancel = true;
    stopped.join();
    EXPECT_FALSE(result);
    QApplication::processEvents();
    EXPECT_EQ(prompts.asked.size(), 2u);
}

TEST(WorkerPromptTest, AQuestionAfterAStopAsksNothingOnEitherThread)
{
    prompts::ScriptedPrompts prompts;
    prompts.answers = {prompts::Answer::Yes, prompts::Answer::Yes};
    const std::atomic<bool> cancel{true};

    // On the user-interface thread itself (a dialog's own run after its Cancel).
    EXPECT_FALSE(workerprompt::AskYesNo("Never shown", QString(), &cancel));

    // From a worker, while the user-interface thread keeps taking events: a question
    // posted by a stopped worker would be shown and answered Yes.
    std::atomic<int> result{-1};
    std::thread stopped([&] { result = workerprompt::AskYesNo("Never shown", QString(), &cancel) ? 1 : 0; });
    QElapsedTimer t;
    t.start();
    while (result < 0 && t.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    stopped.join();
    QApplication::processEvents();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(prompts.asked.empty());
}

// A worker's "Try again?" while the program ends is No, so its work ends: the ending's own
// service takes No for it (and keeps it, with that answer, for whoever comes back), and a Yes
// given all the same (a box the user answered just then) starts nothing again either.
TEST(WorkerPromptTest, WhileTheProgramEndsTryAgainIsNo)
{
    const QString question = QStringLiteral("Unable to connect to server (MF 6): refused\nTry again?");
    prompts::EndingPrompts ending;
    prompts::ScriptedPrompts yes;
    yes.answers = {prompts::Answer::Yes};
    for (prompts::PromptService* service : std::initializer_list<prompts::PromptService*>{&ending, &yes}) {
        SCOPED_TRACE(service == &ending ? "the ending's service" : "answered Yes");
        prompts::PromptService* before = prompts::Install(service);
        programending::SetUnderway(true);
        std::atomic<int> result{-1};
        std::thread worker([&] { result = workerprompt::AskYesNo(question, QString(), nullptr) ? 1 : 0; });
        QElapsedTimer t;
        t.start();
        while (result < 0 && t.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        worker.join();
        programending::SetUnderway(false);
        prompts::Install(before);
        EXPECT_EQ(result, 0);
    }
    const std::vector<prompts::EndingPrompts::Said> said = ending.TakeSaid();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].message.text, question);
    EXPECT_EQ(said[0].answer, prompts::Answer::No);
    EXPECT_EQ(yes.asked.size(), 1u);
}

} // namespace worker_prompt_test
