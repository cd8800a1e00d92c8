#include "platform/core/Prompts.h"
#include "platform/ui/QtPrompts.h"
#include "platform/ui/TitleFit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace title_fit_test {

TEST(TitleFit, ADialogIsAsWideAsItsTitle)
{
    titlefit::Install();
    QDialog dialog;
    dialog.setWindowTitle("Record a Cash Transaction For This Account");
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("OK"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_GE(dialog.width(), titlefit::NeededWidth(dialog.windowTitle()));
}

TEST(TitleFit, AMessageBoxIsAsWideAsItsCaption)
{
    prompts::QtPrompts qt;
    prompts::PromptService* previous = prompts::Install(&qt);
    int width = 0;
    int needed = 0;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            width = box->width();
            needed = titlefit::NeededWidth(box->windowTitle());
            box->accept();
        }
    });
    prompts::Show("Saved.", "Marrowby Message From The Publisher", prompts::Buttons::Ok, prompts::Icon::Information);
    prompts::Install(previous);
    ASSERT_GT(needed, 0);
    EXPECT_GE(width, needed);
}

// A message of many paragraphs (a start's, say, of twenty folders) keeps the box on the screen
// and its OK button within reach: the text scrolls, whole.
TEST(TitleFit, AMessageTallerThanTheScreenScrollsInABoxThatFitsIt)
{
    prompts::QtPrompts qt;
    prompts::PromptService* previous = prompts::Install(&qt);
    QStringList paragraphs;
    for (int i = 1; i <= 40; ++i)
        paragraphs << QStringLiteral("Paragraph %1 of a long message: /home/someone/.local/share/Marrowby Publishing/Pryx/.save-mine%2 is "
                                     "named like the folders in which this program prepares a change of files.")
                          .arg(i)
                          .arg(i, 2, 10, QLatin1Char('0'));
    const QString text = paragraphs.join('\n');
    QRect room;
    QRect box;
    QRect ok;
    QString shown;
    int scrollsBy = 0;
    QTimer::singleShot(0, [&] {
        auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!message)
            return;
        room = message->screen()->availableGeometry();
        box = message->frameGeometry();
        QAbstractButton* button = message->button(QMessageBox::Ok);
        ok = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
        shown = message->text();
        if (auto* scroll = message->findChild<QScrollArea*>())
            scrollsBy = scroll->verticalScrollBar()->maximum();
        button->click();
    });
    prompts::Show(text, {}, prompts::Buttons::Ok, prompts::Icon::Warning);
    prompts::Install(previous);
    ASSERT_FALSE(room.isEmpty());
    EXPECT_LE(box.height(), room.height()) << box.height() << " px on a screen of " << room.height();
    EXPECT_TRUE(room.contains(ok)) << "OK at " << ok.y() << " on a screen of " << room.height();
    EXPECT_EQ(shown, text);
    EXPECT_GT(scrollsBy, 0);
}

} // namespace title_fit_test
