/*
 * Checks the size of real on-screen windows: a dialog and a message box must be at least as wide
 * as their titles need, an overlong message must scroll inside the screen, and a line holding a
 * path must not be broken. The message box tests swap a Qt prompt service in, queue a zero-delay
 * timer, then call prompts::Show. That call blocks in the box's modal event loop, where the timer
 * fires, measures the open box and closes it. Results travel back through locals captured by
 * reference and are judged once Show has returned.
 */
#include "platform/core/PdfJoin.h"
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
    // The only content is a two-letter label, so the layout alone would not ask for a width near
    // that of the long title.
    QDialog dialog;
    dialog.setWindowTitle("Record a Cash Transaction For This Account");
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("OK"));
    dialog.show();
    // The width is read only once the window is exposed, when its on-screen size has been applied.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_GE(dialog.width(), titlefit::NeededWidth(dialog.windowTitle()));
}

TEST(TitleFit, AMessageBoxIsAsWideAsItsCaption)
{
    // The service lives on this test's stack, so the previous one has to be put back before it
    // goes out of scope.
    prompts::QtPrompts qt;
    prompts::PromptService* previous = prompts::Install(&qt);
    int width = 0;
    int needed = 0;
    // Must be queued before Show, which does not return until the box is closed.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            width = box->width();
            needed = titlefit::NeededWidth(box->windowTitle());
            box->accept();
        }
    });
    prompts::Show("Saved.", "Marrowby Message From The Publisher", prompts::Buttons::Ok, prompts::Icon::Information);
    prompts::Install(previous);
    // Without a measured box both numbers stay 0 and the width check would pass as 0 >= 0; this
    // stops that.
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
    // The second arg pads the number to two digits: for i = 7 the line starts "Paragraph 7" and
    // its folder ends in "07".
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
        // The frame counts too, since a title bar pushed off the screen would also mean the box
        // does not fit.
        box = message->frameGeometry();
        QAbstractButton* button = message->button(QMessageBox::Ok);
        // Mapped to global coordinates so that it can be compared with the screen's available
        // area.
        ok = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
        shown = message->text();
        // The scroll bar's maximum is above 0 only when the content is taller than the viewport;
        // with no scroll area it stays 0 and the last check fails.
        if (auto* scroll = message->findChild<QScrollArea*>())
            scrollsBy = scroll->verticalScrollBar()->maximum();
        // Clicking closes the box and lets Show return, so every measurement has to come before
        // it.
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

// A message that names a file (after "Unable to write", or on a line of its own) shows its
// path on one line, whole, in a box as wide as that takes where the screen has room; the rest
// of the text wraps as before, none of it cut.
TEST(TitleFit, ALineHoldingAPathIsShownWholeWhereTheScreenHasRoom)
{
    prompts::QtPrompts qt;
    prompts::PromptService* previous = prompts::Install(&qt);
    const QString folder = QStringLiteral("/home/alexander.johnson/Documents/Investments/Reports 2026");
    const struct {
        const char* name;
        QString text;
        // Has to match the full line as displayed, including words ahead of the path, as in the
        // third case.
        QString whole;  // the line read whole
    } cases[] = {
        {"a short path alone", "The report was cancelled before its end, so " + pdfjoin::NothingWrittenText("/tmp/r1-rep/Report.pdf"),
         "/tmp/r1-rep/Report.pdf"},
        {"a long path alone", "The print was stopped before its last page, so " + pdfjoin::NothingWrittenText(folder + "/Quarterly-Report.pdf"),
         folder + "/Quarterly-Report.pdf"},
        {"after Unable to write", "Unable to write " + folder + "/List.pdf\nNo space left on device\nThe file was left as it was.",
         "Unable to write " + folder + "/List.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int room = 0, box = 0, label = 0, whole = 0, widest = 0;
        bool wraps = false;
        QTimer::singleShot(0, [&] {
            auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!message)
                return;
            // Qt gives this object name to the label that holds a message box's main text.
            auto* text = message->findChild<QLabel*>("qt_msgbox_label");
            room = message->screen()->availableGeometry().width();
            box = message->frameGeometry().width();
            label = text->width();
            wraps = text->wordWrap();
            // Uses the label's own font, so the computed text widths are comparable with the
            // label's width.
            const QFontMetrics metrics(text->font());
            whole = metrics.horizontalAdvance(c.whole);
            for (const QString& line : c.text.split('\n'))
                widest = std::max(widest, metrics.horizontalAdvance(line));
            message->accept();
        });
        prompts::Show(c.text, {}, prompts::Buttons::Ok, prompts::Icon::Warning);
        ASSERT_GT(room, 0);
        EXPECT_GE(label, whole);
        // A label that does not wrap cuts whatever exceeds its width, so it must then hold the
        // widest line; a wrapping one may be narrower.
        EXPECT_TRUE(wraps || label >= widest) << "a line of " << widest << " px is cut at " << label;
        EXPECT_LE(box, room);
    }
    prompts::Install(previous);
}

} // namespace title_fit_test
