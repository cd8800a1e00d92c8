#include "platform/core/Prompts.h"
#include "platform/ui/QtPrompts.h"
#include "platform/ui/TitleFit.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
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

} // namespace title_fit_test
