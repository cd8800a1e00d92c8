#include "platform/core/Prompts.h"
#include "platform/ui/QtPrompts.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/TestUtil.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace save_dialog_test {

namespace {

class SaveDialog : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(testutil::WriteAll(dir.filePath("zee2sec.cht"), "another chart"));
        previous = prompts::Install(&dialogs);
        request.caption = QStringLiteral("Save Chart");
        request.directory = dir.path();
        request.filter = QStringLiteral("Charts (*.cht)|*.cht|All Files (*.*)|*.*||");
    }
    void TearDown() override { prompts::Install(previous); }

    QTemporaryDir dir;
    prompts::QtPrompts dialogs;
    prompts::PromptService* previous = nullptr;
    prompts::FileRequest request;
};

} // namespace

// The replace question is asked about the name the save writes, which takes the filter's
// extension after the dialog closed.
TEST_F(SaveDialog, AsksBeforeReplacingTheFileTheTypedNameWillWrite)
{
    const struct {
        const char* typed;
        const char* answer;  // to the replace question; null: none expected
        const char* returned;
    } cases[] = {
        {"zee2sec", "&Yes", "zee2sec.cht"},
        {"zee2sec.cht", "&Yes", "zee2sec.cht"},
        {"fresh", nullptr, "fresh.cht"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QString question;
        testutil::TypeFileName("the save dialog", dir.path(), c.typed, {}, [&] {
            if (c.answer)
                testutil::AnswerMessage("the replace question", c.answer, &question);
        });
        EXPECT_EQ(prompts::Service().SaveFile(request), dir.filePath(c.returned));
        EXPECT_EQ(question, c.answer ? QString("zee2sec.cht already exists.\nDo you want to replace it?") : QString());
    }
    EXPECT_EQ(testutil::ReadAll(dir.filePath("zee2sec.cht")), "another chart");
}

// "No" goes back to the dialog with the name and filter as they were; cancelling there
// chooses nothing.
TEST_F(SaveDialog, NoGoesBackToTheDialog)
{
    request.defaultSuffix = QStringLiteral("cht");
    QString question;
    QString nameBack;
    QString filterBack;
    testutil::TypeFileName("the save dialog", dir.path(), "zee2sec", "All Files (*)", [&] {
        testutil::AnswerMessage("the replace question", "&No", &question, [&] {
            testutil::DriveDialog<QFileDialog>("the save dialog again", [&](QFileDialog* dialog) {
                if (auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    nameBack = box->text();
                filterBack = dialog->selectedNameFilter();
                dialog->reject();
            });
        });
    });
    EXPECT_EQ(prompts::Service().SaveFile(request), QString());
    EXPECT_EQ(question, "zee2sec.cht already exists.\nDo you want to replace it?");
    EXPECT_EQ(nameBack, "zee2sec");
    EXPECT_EQ(filterBack, "All Files (*)");
}

// Opening, a name typed without its extension finds the file of the kind chosen.
TEST_F(SaveDialog, OpeningANameTypedWithoutItsExtensionFindsTheFile)
{
    testutil::TypeFileName("the open dialog", dir.path(), "zee2sec", "Charts (*.cht)");
    EXPECT_EQ(prompts::Service().OpenFile(request), dir.filePath("zee2sec.cht"));
}

// A window that goes while a question over it waits (a worker's question over a window
// that closes itself meanwhile) takes the question with it: the question reads as its
// escape answer and nothing is freed twice.
TEST_F(SaveDialog, AQuestionWhoseWindowGoesMeanwhileEndsAsItsEscapeAnswer)
{
    auto* owner = new QDialog;
    owner->show();
    QApplication::setActiveWindow(owner);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == owner; }, 30000));
    bool asked = false;
    testutil::DriveDialog<QMessageBox>("the question", [&](QMessageBox*) {
        asked = true;
        delete owner;
    });
    prompts::Message question;
    question.text = QStringLiteral("Try again?");
    question.buttons = prompts::Buttons::YesNo;
    question.defaultAnswer = prompts::Answer::Yes;
    EXPECT_EQ(prompts::Service().Ask(question), prompts::Answer::No);
    EXPECT_TRUE(asked);
}

// A wait the user sees: when its first try fails, a box over every window says what it waits
// for, with Cancel, while the windows go on answering; it goes when a try succeeds or when the
// user presses Cancel. A wait whose first try succeeds shows nothing.
TEST_F(SaveDialog, AWaitShowsABoxWithCancelWhileTheWindowsGoOnAnswering)
{
    prompts::Wait wait;
    wait.text = QStringLiteral("The folder is in use.");
    wait.limitMs = 60000;
    bool boxSeen = false;
    const auto box = [&] {
        auto* shown = testutil::FindModal<QProgressDialog>();
        boxSeen |= shown && shown->labelText() == wait.text;
        return shown;
    };
    wait.attempt = [&] { return box() == nullptr; };
    EXPECT_EQ(prompts::Service().Await(wait), prompts::WaitEnd::Done);
    EXPECT_FALSE(boxSeen);

    bool answered = false;
    QTimer::singleShot(0, [&] { answered = true; });
    wait.attempt = [&] { return box() && answered; };
    EXPECT_EQ(prompts::Service().Await(wait), prompts::WaitEnd::Done);
    EXPECT_TRUE(boxSeen);
    EXPECT_TRUE(QTest::qWaitFor([] { return testutil::ActiveModal() == nullptr; }, 30000));

    wait.attempt = [] { return false; };
    testutil::ClickInDialog("the wait's box", QStringLiteral("Cancel"));
    EXPECT_EQ(prompts::Service().Await(wait), prompts::WaitEnd::Cancelled);
    EXPECT_EQ(testutil::ActiveModal(), nullptr);
}

// The box says it waits until what it waits for is done, and it does: it is still there, and
// the wait goes on, long past the bound a wait nobody sees keeps, until the try succeeds. A
// wait nobody sees (no box) ends at that bound.
TEST_F(SaveDialog, ASeenWaitGoesOnPastItsLimitAndAnUnseenOneEndsThere)
{
    prompts::TestWaitClock clock;
    prompts::Wait wait;
    wait.text = QStringLiteral("The folder is in use.");
    wait.limitMs = 5000;
    qint64 boxSeenAt = -1;
    // A second passes between two tries.
    wait.attempt = [&] {
        clock.Advance(1000);
        if (auto* box = testutil::FindModal<QProgressDialog>(); box && box->labelText() == wait.text && boxSeenAt < 0)
            boxSeenAt = clock.Now();
        // The other program lets go after 20 s, the box still up.
        return boxSeenAt >= 0 && clock.Now() >= 20000 && testutil::FindModal<QProgressDialog>();
    };
    EXPECT_EQ(prompts::Service().Await(wait), prompts::WaitEnd::Done);
    EXPECT_GE(boxSeenAt, 0);
    EXPECT_GE(clock.Now(), 20000);
    EXPECT_TRUE(QTest::qWaitFor([] { return testutil::ActiveModal() == nullptr; }, 30000));

    prompts::UnattendedPrompts unseen;
    const qint64 start = clock.Now();
    wait.attempt = [&] {
        clock.Advance(1000);
        return false;
    };
    EXPECT_EQ(unseen.Await(wait), prompts::WaitEnd::TimedOut);
    EXPECT_GE(clock.Now() - start, wait.limitMs);
    EXPECT_LT(clock.Now() - start, wait.limitMs + 3000);
}

// A box taken away from outside its buttons (Escape, the close box, a reject() as a stop's
// close of every dialog did) stops its wait: no wait goes on with nothing on screen.
TEST_F(SaveDialog, AWaitsBoxTakenAwayStopsTheWait)
{
    const struct {
        const char* what;
        std::function<void(QProgressDialog*)> takeAway;
    } cases[] = {
        {"Escape", [](QProgressDialog* box) { QTest::keyClick(box, Qt::Key_Escape); }},
        {"the close box", [](QProgressDialog* box) { box->close(); }},
        {"reject()", [](QProgressDialog* box) { box->reject(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prompts::Wait wait;
        wait.text = QStringLiteral("The folder is in use.");
        wait.limitMs = 60000;
        bool tookAway = false;
        wait.attempt = [&] {
            if (auto* box = testutil::FindModal<QProgressDialog>(); box && !tookAway) {
                EXPECT_TRUE(prompts::IsWaitBox(box));
                tookAway = true;
                c.takeAway(box);
            }
            return false;
        };
        testutil::Deadline deadline(30000, "the wait ends", [&] { wait.attempt = [] { return true; }; });
        EXPECT_EQ(prompts::Service().Await(wait), prompts::WaitEnd::Cancelled);
        EXPECT_TRUE(tookAway);
        EXPECT_EQ(testutil::ActiveModal(), nullptr);
    }
}

} // namespace save_dialog_test
