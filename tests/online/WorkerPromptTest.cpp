// Questions from a worker thread are shown by the user-interface thread, and a worker
// that is told to stop does not wait for an answer.
#include "online/ui/WorkerPrompt.h"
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

} // namespace worker_prompt_test
