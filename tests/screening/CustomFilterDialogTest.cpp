// The Custom Filter and Add to Filter dialogs on a company list window, driven as a user
// drives them: clicks on grid cells, menu items highlighted and chosen, buttons pressed.
#include "appservices/core/PryxAppBase.h"
#include "companydb/core/ColumnDescriptions.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLView.h"
#include "companydb/ui/CompanyListServices.h"
#include "tests/common/ListWindowHost.h"
#include "platform/core/Profile.h"
#include "platform/ui/GridPrinting.h"
#include "platform/ui/HelpPopups.h"
#include "screening/ui/CAddtoFilterDlg.h"
#include "screening/ui/CFilterCtrl.h"
#include "screening/ui/CFilterDlg.h"
#include "screening/ui/ViewScreening.h"
#include "tests/common/TestUtil.h"
#include "tests/common/TypedDateCases.h"
#include "tests/screening/ScreeningFixtures.h"
#include "tests/common/CompanyFixtures.h"
#include "tests/common/ScriptedPrompts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QWhatsThis>
#include <QDir>
#include <QFontMetrics>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <map>
#include <gtest/gtest.h>

namespace custom_filter_dialog_test {

namespace {

// Copies the value out with memcpy, because fields of a saved filter lie at odd offsets such as 51
// + 8, where reading through a cast pointer would be undefined. The bytes are taken in the
// machine's own order, and the offset is not checked, so the caller must know that the array
// reaches offset plus sizeof(T).
template <typename T>
T At(const QByteArray& bytes, int offset)
{
    T value{};
    std::memcpy(&value, bytes.constData() + offset, sizeof value);
    return value;
}

// Each test gets a fresh fixture with its own folder, list window and prompts. A dialog is built
// on *view inside the test body, so it is gone before TearDown closes the frame that the view
// belongs to.
class CustomFilter : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data and the filters share one temporary folder, and these settings must be in place
        // before lists.Open() below. Tests later build filter paths from the same dir.
        app.Settings().dataFolder = dir.path();
        app.Settings().filterFolder = dir.path();
        app.Settings().dailyDataDate = fixtures::Local(2024, 6, 14);
        app.m_ShowMaximized = 0;
        ListServices().SetCurrentScreenName(QStringLiteral("Full Database"));
        // The dialog's check boxes write to the user profile, which outlives a fixture. Without
        // this reset a test that ticks "ExcludeIndexes" or "SearchWithin" would change what later
        // tests find and count.
        Profile::User().WriteInt(QStringLiteral("Filter"), QStringLiteral("ExcludeIndexes"), 0);
        Profile::User().WriteInt(QStringLiteral("Filter"), QStringLiteral("SearchWithin"), 0);

        CompanyTable companies;
        struct Row {
            const char* name;
            const char* ticker;
            int16_t rank;
            float beta;
            int16_t included;
        };
        // The figures are picked so that filters split the list: "rank <= 2.5" keeps ABC, BCD and
        // EFG, and "beta < 1" then drops BCD with its 1.3. Delta's -9999 stands for a missing
        // rank, which passes no "<=" test here, and the two Twin Mills differ in ticker and rank
        // but not in name.
        for (const Row& r : {Row{"Abacus", "ABC", 1, 0.8f, 1}, Row{"Bicorn", "BCD", 2, 1.3f, 1},
                             Row{"Cedar", "CDE", 3, 0.5f, 1}, Row{"Delta", "DEF", -9999, 0.7f, 1},
                             Row{"Egret", "EFG", 2, 0.95f, 1}, Row{"Twin Mills", "TW1", 3, 0.5f, 1},
                             Row{"Twin Mills", "TW2", 4, 0.5f, 1}, Row{"Outsider", "OUT", 1, 0.1f, 0}}) {
            CompanyRecord record = fixtures::Company(r.name, r.ticker, int32_t(companies.RecordCount() + 1));
            record.tevrantRank = r.rank;
            record.beta = r.beta;
            testutil::Append(companies, record);
        }
        // The table has to be on disk before the window opens, since the window fills its list
        // from the data folder.
        ASSERT_TRUE(companies.SaveFile(QDir(dir.path()).filePath("static.kwd")));
        frame = lists.Open();
        ASSERT_NE(frame, nullptr);
        view = frame->view;
        // A ticker list left one company out of the universe.
        for (auto& record : view->table.Records())
            if (CompanyRecord::Text(record->ticker) == "OUT")
                record->included = 0, record->passing = 0;
        // The loop changed the record flags directly, so the visible rows must be worked out
        // again. Eight records less OUT leave the 7 that later tests expect as "searched".
        view->UpdateFilteredRows();
        ASSERT_EQ(view->VisibleCount(), 7);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when an ASSERT stopped SetUp, and frame is still null if
        // that happened before the window opened.
        if (frame)
            frame->close();
    }

    // A click on a cell, then the menu item highlighted and chosen.
    static void Choose(CFilterDlg& dialog, int row, int col, int command)
    {
        CFilterCtrl& grid = dialog.Grid();
        // An ASSERT in this helper leaves only the helper, not the test that called it. The row,
        // column and command printed here tell which step of a longer sequence went wrong.
        ASSERT_TRUE(grid.OnLButtonClickedRowCol(row, col, {}, QPoint())) << row << "," << col;
        QMenu* menu = grid.OpenMenu();
        ASSERT_NE(menu, nullptr);
        QAction* action = CFilterCtrl::FindAction(menu, command);
        ASSERT_NE(action, nullptr) << command;
        ASSERT_TRUE(action->isEnabled()) << command;
        // Highlighting comes before choosing, as with a real mouse. It matters because the
        // highlight alone already writes the item into the filter line, and the choice then makes
        // it stay.
        action->hover();
        action->trigger();
        // Triggering an action from code does not close its menu, so the menu is hidden by hand.
        // The events are then run so that whatever the closing has queued is finished before the
        // next click.
        menu->hide();
        QCoreApplication::processEvents();
    }
    static void Type(CFilterDlg& dialog, const QString& text)
    {
        // The cell editor shows only after a menu item that asks for typed text, such as 35238 for
        // a custom value, so Choose must come first. Return ends the typing and hands the text to
        // the line.
        QLineEdit* editor = dialog.Grid().CellEditor();
        ASSERT_FALSE(editor->isHidden());
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // "Tevrant Rank <= 2 And Beta < 1".
    void LowRiskLeaders(CFilterDlg& dialog)
    {
        // Each line is filled from left to right: field, operator, value. Ranks 1, 2 and 2 pass
        // this first line, which leaves ABC, BCD and EFG.
        Choose(dialog, 1, 2, 33095);
        Choose(dialog, 1, 3, 35201);
        Choose(dialog, 1, 4, 35238);
        Type(dialog, "2");
        // Later lines start with their connector in column 1, here "And". Betas 0.8 and 0.95 then
        // pass "< 1" while BCD's 1.3 fails, so the whole filter returns ABC and EFG.
        Choose(dialog, 2, 1, 35932);
        Choose(dialog, 2, 2, 33098);
        Choose(dialog, 2, 3, 35200);
        Choose(dialog, 2, 4, 35238);
        Type(dialog, "1");
    }
    // The lines belong to the view's screening state and not to a dialog, so they outlast a closed
    // dialog. The reference is to the live table: writing through it changes the filter itself.
    // Its index counts from 0, so criteria[1] is grid row 2.
    CriteriaTable& Lines() { return ViewScreening::Of(*view).criteria; }

    // Members are built in this order and destroyed in reverse. The application object therefore
    // exists before the window host and outlives it, and the temporary folder is removed only
    // after the host is gone.
    CPryxAppBase app;
    QTemporaryDir dir;
    ListWindowHost lists;
    // Stands in for message boxes and file dialogs. Answers have to be queued before the action
    // that needs them, and the texts shown collect in asked until a test clears it, which is why
    // tests clear it just before a checked press.
    prompts::ScriptedPrompts prompts;
    // Both pointers are set by SetUp. The view is taken from the frame, so neither may be used
    // once the frame has been closed.
    CQLChildFrame* frame = nullptr;
    CQLView* view = nullptr;
};

TEST_F(CustomFilter, OpensOnAnEmptyFilterWithTheFilterButtonsDisabled)
{
    CFilterDlg dialog(*view);
    const CFilterCtrl& grid = dialog.Grid();
    // Row 0 holds the headings and is not counted. An empty filter has rows 1 and 2, one complete
    // line still has 2, and two complete lines have 3, because the blank row for the next line is
    // part of the count.
    ASSERT_EQ(grid.GetRowCount(), 2);
    EXPECT_EQ(grid.ComposeStyle(1, 1).GetValue(), "If");
    EXPECT_EQ(grid.ComposeStyle(1, 1).GetTextColor(), QColor(0, 0, 255));
    EXPECT_EQ(grid.ComposeStyle(1, 2).GetValue(), "< Choose a Field >");
    EXPECT_EQ(grid.ComposeStyle(1, 2).GetTextColor(), QColor(255, 0, 0));
    EXPECT_EQ(grid.ComposeStyle(1, 2).GetInterior(), QColor(Qt::white));
    EXPECT_EQ(grid.ComposeStyle(0, 2).GetValue(), "Field Name");
    EXPECT_EQ(grid.ComposeStyle(0, 5).GetValue(), "Pass ");
    // These five act on filter lines, so with none present they are disabled. Load and Reset need
    // no line and stay enabled.
    for (auto id : {CFilterDlg::IDC_RUN_FILTER, CFilterDlg::IDC_SAVE_FILTER, CFilterDlg::IDC_CLEAR_FILTER,
                    CFilterDlg::IDC_PRINT_FILTER, CFilterDlg::IDC_DELETE_LINE})
        EXPECT_FALSE(dialog.Button(id)->isEnabled()) << id;
    EXPECT_TRUE(dialog.Button(CFilterDlg::IDC_LOAD_FILTER)->isEnabled());
    EXPECT_TRUE(dialog.Button(CFilterDlg::IDC_RESET)->isEnabled());
    EXPECT_EQ(dialog.FilterName(), "Custom Filter");
    // The table has eight records, but the one taken out of the universe does not count as
    // searched.
    EXPECT_EQ(dialog.RecordsSearched(), "7");
    EXPECT_EQ(dialog.NameEdit()->maxLength(), 80);
    // The Logic column shows its longest operator whole.
    EXPECT_GE(grid.GetColWidth(3), QFontMetrics(grid.FontFor(grid.StandardStyle())).horizontalAdvance("Does Not Equal"));

    dialog.Grid().resize(463, 222);
    dialog.show();
    const QImage picture = dialog.grab().toImage();
    EXPECT_FALSE(picture.isNull());
}

// At the dialog's own size every column shows whole, the last one ("Pass ") included; the
// row below a complete line asks for its field, and a click there starts with the connector.
TEST_F(CustomFilter, EveryColumnShowsAndTheNextLineAsksForItsField)
{
    CFilterDlg dialog(*view);
    dialog.show();
    QApplication::processEvents();
    CFilterCtrl& grid = dialog.Grid();
    // The model counts from 0 without the heading row and column, while grid calls count from 1.
    // Model index (0, 4) is therefore grid cell (1, 5), the "Pass " column.
    const QRect pass = grid.visualRect(grid.model()->index(0, 4));
    // The scroll bar's width comes from its size hint, because a hidden bar takes nothing from the
    // viewport. The check thus still holds once enough lines are added for the bar to appear.
    EXPECT_LE(pass.right(), grid.viewport()->width() - grid.verticalScrollBar()->sizeHint().width())
        << "the last column ends inside the grid, with room for the scroll bar";
    const QFontMetrics metrics(grid.FontFor(grid.StandardStyle()));
    EXPECT_GE(pass.width(), metrics.horizontalAdvance("Pass ") + 8);
    EXPECT_GE(grid.GetColWidth(2), metrics.horizontalAdvance("Price to Book Value"));
    EXPECT_EQ(grid.ComposeStyle(2, 2).GetValue(), "") << "no line above yet";

    Choose(dialog, 1, 2, 33095);
    Choose(dialog, 1, 3, 35201);
    Choose(dialog, 1, 4, 35238);
    Type(dialog, "2");
    ASSERT_EQ(grid.GetRowCount(), 2);
    EXPECT_EQ(grid.ComposeStyle(2, 2).GetValue(), "< Choose a Field >");
    EXPECT_EQ(grid.ComposeStyle(2, 2).GetTextColor(), QColor(255, 0, 0));
    EXPECT_EQ(grid.ComposeStyle(2, 1).GetValue(), "");

    // The prompt opens the connector's menu first; then it opens the fields.
    ASSERT_TRUE(grid.OnLButtonClickedRowCol(2, 2, {}, QPoint()));
    // Row 2 has no connector yet, so a click on its field cell opens the connector menu in place
    // of the field menu. Hiding it without a choice must leave the row as it was for the next
    // step.
    ASSERT_NE(grid.OpenMenu(), nullptr);
    EXPECT_EQ(grid.OpenMenu()->objectName(), "action");
    grid.OpenMenu()->hide();
    QCoreApplication::processEvents();
    // The click is on the field column, yet the command is the connector "And", since that is the
    // menu the cell opens at this point. The same click after it opens the fields, where 33098 is
    // found.
    Choose(dialog, 2, 2, 35932);
    EXPECT_EQ(grid.ComposeStyle(2, 1).GetValue(), "And");
    EXPECT_EQ(grid.ComposeStyle(2, 2).GetValue(), "< Choose a Field >");
    EXPECT_EQ(grid.ComposeStyle(3, 2).GetValue(), "") << "the new blank row waits for line 2's value";
    Choose(dialog, 2, 2, 33098);
    EXPECT_EQ(Lines().criteria[1].FieldName(), grid.ComposeStyle(2, 2).GetValue());
    EXPECT_NE(grid.ComposeStyle(2, 2).GetValue(), "< Choose a Field >");

    // A prompt is not a field: a line with a connector and no field is cleaned away, as
    // before, without the half-filled line's message.
    Choose(dialog, 2, 3, 35200);
    Choose(dialog, 2, 4, 35238);
    Type(dialog, "1");
    Choose(dialog, 3, 1, 35932);
    dialog.Button(CFilterDlg::IDC_RUN_FILTER)->click();
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
    EXPECT_EQ(Lines().count, 2);
}

// A value typed in the dialog that the filter cannot use is refused on Run and on Save,
// with the text kept in its cell; a filter read from a file runs as it always has.
TEST_F(CustomFilter, TypedValuesThatAreNoNumberOrNoTickerAreRefused)
{
    CFilterDlg dialog(*view);
    Choose(dialog, 1, 2, 33095);  // Tevrant Rank
    Choose(dialog, 1, 3, 35201);  // <=
    // Each entry is tried on both Run and Save. The first three fail as numbers: letters, a second
    // decimal point, and signs with no digit. "ZZZ" is well formed but is the ticker of no company
    // in the list.
    const struct {
        int valueCommand;  // < Custom Value > or < Symbol >
        const char* typed;
        const char* message;
    } refused[] = {
        {35238, "abc", "Value: Please enter a number."},
        {35238, "2.5.9", "Value: Please enter a number."},
        {35238, "--", "Value: Please enter a number."},
        {35239, "ZZZ", "No company in this list has the symbol \"ZZZ\"."},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.typed);
        Choose(dialog, 1, 4, r.valueCommand);
        Type(dialog, QString::fromLatin1(r.typed));
        // Cleared after the typing, so that the list compared below holds only what the Run button
        // raised, and exactly one message.
        prompts.asked.clear();
        dialog.Button(CFilterDlg::IDC_RUN_FILTER)->click();
        EXPECT_EQ(prompts.Texts(), QStringList{QString::fromLatin1(r.message)});
        EXPECT_EQ(dialog.RecordsReturned(), "") << "nothing ran";
        EXPECT_EQ(view->VisibleCount(), 7);
        EXPECT_EQ(dialog.Grid().ComposeStyle(1, 4).GetValue(), QString::fromLatin1(r.typed));

        // A file answer is queued although none should be used. If Save wrongly went on, it would
        // find a name and write the file, and both the request count and the check after the loop
        // would show it.
        const std::size_t files = prompts.fileRequests.size();
        prompts.fileAnswers.push_back(QDir(dir.path()).filePath("bad.kwf"));
        dialog.OnSaveFilter();
        EXPECT_EQ(prompts.fileRequests.size(), files) << "no file was asked for";
        EXPECT_EQ(prompts.LastText(), QString::fromLatin1(r.message));
        // The unused answer has to go, or the next save to ask for a file would take "bad.kwf" as
        // its name.
        prompts.fileAnswers.clear();
    }
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath("bad.kwf")));

    // On a German desktop "1.000" is a thousand, which the filter would compare as 1.
    {
        // The German locale lasts only for this block. In it the point groups thousands, so
        // "1.000" has two readings, 1 or 1000, and the press must refuse it and not pick one.
        testutil::ScopedLocale german{QLocale(QStringLiteral("de_DE"))};
        Choose(dialog, 1, 4, 35238);
        Type(dialog, QStringLiteral("1.000"));
        prompts.asked.clear();
        dialog.Button(CFilterDlg::IDC_RUN_FILTER)->click();
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_TRUE(prompts.LastText().startsWith("Value: \"1.000\" could mean 1 or 1000.")) << prompts.LastText().toStdString();
        EXPECT_EQ(dialog.RecordsReturned(), "") << "nothing ran";
        EXPECT_EQ(dialog.Grid().ComposeStyle(1, 4).GetValue(), QStringLiteral("1.000"));
    }

    // Mended, the filter runs: a number, then a ticker of the list.
    Choose(dialog, 1, 4, 35238);
    // Blanks around the number are accepted. With 2.5 the ranks 1, 2 and 2 pass, and 3, 3, 4 and
    // the missing one do not.
    Type(dialog, " 2.5 ");
    prompts.asked.clear();
    dialog.Button(CFilterDlg::IDC_RUN_FILTER)->click();
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
    EXPECT_EQ(fixtures::VisibleTickers(*view), (QStringList{"ABC", "BCD", "EFG"}));
    Choose(dialog, 1, 4, 35239);
    // The symbol is typed in lower case while the list holds "BCD", so the lookup must not depend
    // on case.
    Type(dialog, "bcd");
    dialog.Button(CFilterDlg::IDC_RUN_FILTER)->click();
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();

    // A stored filter whose value reads as a number only in part runs as it always has.
    Choose(dialog, 1, 4, 35238);
    Type(dialog, "2");
    prompts.fileAnswers.push_back(QDir(dir.path()).filePath("stored.kwf"));
    dialog.OnSaveFilter();
    QByteArray bytes = testutil::ReadAll(QDir(dir.path()).filePath("stored.kwf"));
    ASSERT_EQ(bytes.size(), 51 + 132);
    // The value's text starts 76 bytes into the line, after the 51 bytes ahead of the first line.
    // Four bytes replace four, so the file keeps its 183 bytes and its layout. The value thus
    // enters through loading and never passes the check on typed text.
    bytes.replace(51 + 76, 4, QByteArray("2abc", 4));
    ASSERT_TRUE(testutil::WriteAll(QDir(dir.path()).filePath("stored.kwf"), bytes));
    dialog.OnClearFilter();
    prompts.fileAnswers.push_back(QDir(dir.path()).filePath("stored.kwf"));
    dialog.OnLoadFilter();
    ASSERT_EQ(Lines().criteria[0].ValueText(), "2abc");
    prompts.asked.clear();
    dialog.Button(CFilterDlg::IDC_RUN_FILTER)->click();
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
    // The engine reads "2abc" as 2, so ranks 1, 2 and 2 pass.
    EXPECT_EQ(dialog.RecordsReturned(), "3");
}

// A figure typed into the value cell is read as every dialog reads a typed figure, on every
// desktop: "1,000" is a thousand, refusals name the cell, and the line (and the file saved)
// holds the figure in the form the engine reads a stored value, so a filter loaded again
// runs as it ran.
TEST_F(CustomFilter, ATypedValueIsReadAsEveryDialogReadsAFigure)
{
    CFilterDlg dialog(*view);
    Choose(dialog, 1, 2, 33095);  // Tevrant Rank
    Choose(dialog, 1, 3, 35201);  // <=
    // With "<=", a figure of 1000 or 10 lets all six known ranks through and 2.5 lets three
    // through. The returned count therefore shows which number the text was read as: "1,000" read
    // as 1 would give 1 and not 6.
    const struct {
        const char* locale;
        const char* typed;
        const char* stored;    // empty: refused with `said`
        const char* returned;  // ranks 1, 2, 3, 2, 3, 4 and one missing
        const char* said;
    } cases[] = {
        {"en_US", "1,000", "1000", "6", ""},
        {"en_GB", "$2.5", "2.5", "3", ""},
        {"de_DE", "2.5", "2.5", "3", ""},
        {"fr_FR", "1e1", "10", "6", ""},
        {"en_US", "25e-1", "2.5", "3", ""},
        {"de_DE", "2,5", "", "", "Value: \"2,5\" is not a number as this program reads numbers. Please type 2.5 for it"},
        {"fr_FR", "1,000", "", "", "Value: \"1,000\" could mean 1000 or 1."},
        {"en_GB", "2,5", "", "", "Value: Please enter a number."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(c.locale))};
        // Reset empties the returned count of the case before. Otherwise the check that a refused
        // value ran nothing would see the old figure.
        dialog.OnReset();
        Choose(dialog, 1, 4, 35238);
        Type(dialog, QString::fromLatin1(c.typed));
        prompts.asked.clear();
        dialog.Button(CFilterDlg::IDC_RUN_FILTER)->click();
        if (!*c.stored) {
            ASSERT_EQ(prompts.asked.size(), 1u);
            EXPECT_TRUE(prompts.LastText().startsWith(QString::fromLatin1(c.said))) << prompts.LastText().toStdString();
            EXPECT_EQ(dialog.RecordsReturned(), "") << "nothing ran";
            EXPECT_EQ(dialog.Grid().ComposeStyle(1, 4).GetValue(), QString::fromLatin1(c.typed));
            continue;
        }
        EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        EXPECT_EQ(dialog.RecordsReturned(), c.returned);
        EXPECT_EQ(Lines().criteria[0].ValueText(), c.stored);

        // Saved and loaded again, the filter runs as it ran.
        const QString file = QDir(dir.path()).filePath("typed.kwf");
        prompts.fileAnswers.push_back(file);
        // Later cases write over the file of the earlier ones. The name is given with its
        // extension, and no question about replacing it is raised, as the empty prompt list after
        // the reload confirms.
        dialog.OnSaveFilter();
        // Building the array from a pointer stops at the first zero byte, so only the value's text
        // is compared and not the rest of its field.
        EXPECT_EQ(QByteArray(testutil::ReadAll(file).constData() + 51 + 76), c.stored);
        // Both calls are needed: the first removes the lines and the second brings the list back.
        // What runs after the load then comes from the file alone.
        dialog.OnClearFilter();
        dialog.OnReset();
        prompts.fileAnswers.push_back(file);
        dialog.OnLoadFilter();
        dialog.Button(CFilterDlg::IDC_RUN_FILTER)->click();
        EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        EXPECT_EQ(dialog.RecordsReturned(), c.returned);
        dialog.OnClearFilter();
        // Clearing removed the field and the operator that the next case counts on.
        Choose(dialog, 1, 2, 33095);
        Choose(dialog, 1, 3, 35201);
    }
}

TEST_F(CustomFilter, IndexValueIsSavedWithItsCodes)
{
    CFilterDlg dialog(*view);
    Choose(dialog, 1, 2, 33102);
    Choose(dialog, 1, 3, 35200);
    Choose(dialog, 1, 4, 35254);
    EXPECT_EQ(dialog.Grid().ComposeStyle(1, 4).GetValue(), "S&P 500");
    EXPECT_TRUE(dialog.Button(CFilterDlg::IDC_SAVE_FILTER)->isEnabled());

    // The name is given without its extension. The save adds ".kwf" to the file, while the dialog
    // and the name stored in the file keep the plain form.
    prompts.fileAnswers.push_back(QDir(dir.path()).filePath("pe below index"));
    dialog.OnSaveFilter();
    EXPECT_EQ(prompts.fileRequests.at(0).caption, "Custom Filters");
    EXPECT_EQ(dialog.FilterName(), "pe below index");
    const QByteArray bytes = testutil::ReadAll(QDir(dir.path()).filePath("pe below index.kwf"));
    // The file is 51 bytes, starting with the name, followed by 132 bytes for each line, so one
    // line makes 183. A change to any field's size would shift the offsets below and make filters
    // already saved unreadable.
    ASSERT_EQ(bytes.size(), 51 + 132);
    EXPECT_EQ(QByteArray(bytes.constData()), "pe below index");
    const int line = 51;
    EXPECT_EQ(QByteArray(bytes.constData() + line + 4), "If");
    EXPECT_EQ(At<int32_t>(bytes, line + 8), 1);                       // value kind: index
    EXPECT_EQ(QByteArray(bytes.constData() + line + 12), "Current P/E Ratio");
    // The line keeps each choice as text with its code after it: the field name at 12 with 175 at
    // 52, the operator at 56 with 2 at 68, and the value at 76 with its numbers at 116 and 120.
    // Text and code must be saved together and agree.
    EXPECT_EQ(At<int32_t>(bytes, line + 52), 175);
    EXPECT_EQ(QByteArray(bytes.constData() + line + 56), "<");
    EXPECT_EQ(At<int32_t>(bytes, line + 68), 2);
    EXPECT_EQ(At<int32_t>(bytes, line + 72), 1);
    EXPECT_EQ(QByteArray(bytes.constData() + line + 76), "S&P 500");
    EXPECT_EQ(At<int32_t>(bytes, line + 116), 208);
    EXPECT_EQ(At<int32_t>(bytes, line + 120), 10166);
    EXPECT_TRUE(prompts.asked.empty());

    // A name typed without its extension that names an existing filter is asked about.
    prompts.answers.push_back(prompts::Answer::No);
    prompts.fileAnswers.push_back(QDir(dir.path()).filePath("pe below index"));
    // The operator is changed before the save so that a replaced file would differ. The code at
    // offset 68 is still 2 afterwards, which proves that answering No left the old file alone.
    Choose(dialog, 1, 3, 35198);
    dialog.OnSaveFilter();
    EXPECT_EQ(prompts.LastText(), "pe below index.kwf already exists.\nDo you want to replace it?");
    EXPECT_EQ(At<int32_t>(testutil::ReadAll(QDir(dir.path()).filePath("pe below index.kwf")), line + 68), 2);
    prompts.asked.clear();

    // A name taken by a folder: the save says so.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.kwf"));
    prompts.fileAnswers.push_back(QDir(dir.path()).filePath("taken.kwf"));
    dialog.OnSaveFilter();
    EXPECT_EQ(prompts.LastText(), "Unable to save Filter -  write failure - 001!");
}

TEST_F(CustomFilter, LoadReplacesTheLinesAndAFailedLoadKeepsThem)
{
    CFilterDlg dialog(*view);
    LowRiskLeaders(dialog);
    prompts.fileAnswers.push_back(QDir(dir.path()).filePath("leaders.kwf"));
    dialog.OnSaveFilter();
    dialog.OnClearFilter();
    EXPECT_EQ(Lines().count, 0);
    EXPECT_EQ(dialog.FilterName(), "Custom Filter");

    prompts.fileAnswers.push_back(QDir(dir.path()).filePath("leaders.kwf"));
    dialog.OnLoadFilter();
    EXPECT_EQ(Lines().count, 2);
    // The view keeps its own count of lines beside the table's, and a load has to bring both up to
    // date.
    EXPECT_EQ(view->criteriaCount, 2);
    EXPECT_EQ(dialog.FilterName(), "leaders");
    EXPECT_EQ(dialog.Grid().ComposeStyle(2, 2).GetValue(), "Beta");
    EXPECT_TRUE(dialog.Button(CFilterDlg::IDC_RUN_FILTER)->isEnabled());

    // This file does not exist. The two lines and the name "leaders" must remain, so a load may
    // replace the current filter only once the reading has worked.
    prompts.fileAnswers.push_back(QDir(dir.path()).filePath("nothing here.kwf"));
    dialog.OnLoadFilter();
    EXPECT_EQ(prompts.LastText(), "Unable to load Filter -  read failure - 001!");
    EXPECT_EQ(Lines().count, 2);
    EXPECT_EQ(dialog.FilterName(), "leaders");
}

TEST_F(CustomFilter, RunShowsTheCountsAndTitlesTheList)
{
    CFilterDlg dialog(*view);
    LowRiskLeaders(dialog);
    dialog.NameEdit()->setText(QStringLiteral("Leaders"));
    dialog.OnRunFilter();
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(fixtures::VisibleTickers(*view), (QStringList{"ABC", "EFG"}));
    EXPECT_EQ(dialog.RecordsSearched(), "7");
    EXPECT_EQ(dialog.RecordsReturned(), "2");
    // The "Pass " column counts what is left after each line in turn: 3 with rank <= 2, then 2
    // once beta < 1 is applied to those. The last line's figure equals the records returned.
    EXPECT_EQ(dialog.Grid().ComposeStyle(1, 5).GetValue(), "3");
    EXPECT_EQ(dialog.Grid().ComposeStyle(2, 5).GetValue(), "2");
    EXPECT_EQ(frame->windowTitle(), "Leaders");
    EXPECT_EQ(frame->MessageText(), "2 Records");
    {
        // Opened again on lines, the dialog takes its name from the list's title.
        CFilterDlg again(*view);
        EXPECT_EQ(again.FilterName(), "Leaders");
    }

    // Searching within the result starts from the two.
    dialog.CheckBox(CFilterDlg::IDC_SEARCH_WITHIN)->click();
    // The choice is stored as soon as the box is clicked, without waiting for the dialog to close.
    EXPECT_EQ(Profile::User().GetInt(QStringLiteral("Filter"), QStringLiteral("SearchWithin"), 0), 1);
    dialog.OnRunFilter();
    EXPECT_EQ(dialog.RecordsSearched(), "2");

    // "R&eset" brings back every included company and keeps the lines.
    dialog.OnReset();
    // Reset goes back to the 7 included companies, not to all 8 records, and does so even while
    // "search within" is ticked.
    EXPECT_EQ(view->VisibleCount(), 7);
    EXPECT_FALSE(fixtures::VisibleTickers(*view).contains("OUT"));
    EXPECT_EQ(dialog.RecordsSearched(), "7");
    EXPECT_EQ(dialog.RecordsReturned(), "");
    EXPECT_EQ(dialog.Grid().ComposeStyle(1, 5).GetValue(), "");
    EXPECT_EQ(Lines().count, 2);
}

TEST_F(CustomFilter, HalfFilledRowStopsTheRun)
{
    CFilterDlg dialog(*view);
    LowRiskLeaders(dialog);
    // Row 3 gets a connector, a field and an operator but no value. That is more than a lone
    // connector, so it is reported and not dropped.
    Choose(dialog, 3, 1, 35932);
    Choose(dialog, 3, 2, 33099);
    Choose(dialog, 3, 3, 35198);
    dialog.OnRunFilter();
    EXPECT_EQ(prompts.Texts(), QStringList{"Please check your filter. Not all values are defined"});
    EXPECT_EQ(view->VisibleCount(), 7);
    EXPECT_EQ(dialog.RecordsReturned(), "");
    EXPECT_EQ(dialog.Grid().ComposeStyle(1, 5).GetValue(), "");
    const QList<grid::GridRange> selected = dialog.Grid().GetSelectedRanges();
    ASSERT_EQ(selected.size(), 1);
    // The refused run leaves the unfinished row 3 selected, with Delete Line enabled, so the user
    // can see the row and remove it at once.
    EXPECT_EQ(selected[0], (grid::GridRange{3, 3, 3, 5}));
    EXPECT_TRUE(dialog.Button(CFilterDlg::IDC_DELETE_LINE)->isEnabled());

    // A row holding only a connector is dropped silently by the press, which runs
    // nothing; the next press runs the cleaned filter.
    dialog.Grid().Editor().currentRow = 3;
    dialog.OnDeleteLine();
    Choose(dialog, 3, 1, 35932);
    prompts.asked.clear();
    dialog.OnRunFilter();
    EXPECT_TRUE(prompts.asked.empty());
    // The row with the lone connector is gone. The count of 3 is the two complete lines and the
    // blank row below them.
    EXPECT_EQ(dialog.Grid().GetRowCount(), 3);
    EXPECT_EQ(view->VisibleCount(), 7);
    EXPECT_EQ(dialog.RecordsReturned(), "");
    dialog.Button(CFilterDlg::IDC_RUN_FILTER)->click();
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(fixtures::VisibleTickers(*view), (QStringList{"ABC", "EFG"}));
    EXPECT_EQ(dialog.RecordsReturned(), "2");

    // "Clear &Filter..." empties the lines and leaves the list as the run left it.
    dialog.Button(CFilterDlg::IDC_CLEAR_FILTER)->click();
    EXPECT_EQ(Lines().count, 0);
    EXPECT_FALSE(dialog.Button(CFilterDlg::IDC_RUN_FILTER)->isEnabled());
    EXPECT_FALSE(dialog.Button(CFilterDlg::IDC_DELETE_LINE)->isEnabled());
    EXPECT_EQ(fixtures::VisibleTickers(*view), (QStringList{"ABC", "EFG"}));
}

TEST_F(CustomFilter, MouseClickOnACellPopsUpItsMenuAndEnterStaysInTheCell)
{
    CFilterDlg dialog(*view);
    // The dialog has to be on screen, since this test sends a real mouse click to a cell's
    // position and asks whether the menu is visible.
    dialog.show();
    CFilterCtrl& grid = dialog.Grid();
    // Model index (0, 1) is grid cell (1, 2), the field of the first line.
    const QRect field = grid.visualRect(grid.model()->index(0, 1));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, field.center());
    ASSERT_NE(grid.OpenMenu(), nullptr);
    EXPECT_EQ(grid.OpenMenu(), grid.Menu(289));
    EXPECT_TRUE(grid.OpenMenu()->isVisible());
    EXPECT_EQ(grid.OpenMenu()->objectName(), "filter");
    grid.OpenMenu()->hide();
    QCoreApplication::processEvents();
    // Closed without a choice: the prompt text is back.
    EXPECT_EQ(grid.ComposeStyle(1, 2).GetValue(), "< Choose a Field >");

    Choose(dialog, 1, 2, 33098);
    Choose(dialog, 1, 3, 35200);
    Choose(dialog, 1, 4, 35238);
    Type(dialog, "0.5");
    // Enter ended the typing without pressing the dialog's default button.
    EXPECT_TRUE(grid.CellEditor()->isHidden());
    EXPECT_EQ(dialog.RecordsReturned(), "");
    EXPECT_EQ(view->VisibleCount(), 7);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(CustomFilter, TypedDatesAreParsedWhenTheTypingEnds)
{
    CFilterDlg dialog(*view);
    Choose(dialog, 1, 2, 36037);  // "Time of Last Sale"
    Choose(dialog, 1, 3, 35221);
    Choose(dialog, 1, 4, 35223);
    Type(dialog, "6/15/03");
    // "03" is read as 2003. The line keeps two forms: the time that the filter compares and the
    // text just as typed, which the cell goes on showing.
    EXPECT_EQ(Lines().criteria[0].date, fixtures::Local(2003, 6, 15));
    EXPECT_EQ(Lines().criteria[0].ValueText(), "6/15/03");
    EXPECT_EQ(Lines().count, 1);
    EXPECT_TRUE(prompts.asked.empty());
}

// The custom date is read as every date box reads it, in the user's own form; a day the
// month lacks is refused rather than rolled into the next month, and the warning names the
// form to type.
TEST_F(CustomFilter, ACustomDateIsReadInTheUsersLocaleAndTheWarningNamesItsForm)
{
    CFilterDlg dialog(*view);
    Choose(dialog, 1, 2, 36037);  // "Time of Last Sale"
    Choose(dialog, 1, 3, 35221);
    for (const typeddatecases::Case& c : typeddatecases::kCases) {
        SCOPED_TRACE(std::string(c.locale) + " typed " + c.typed);
        testutil::ScopedLocale scoped{QLocale(QString::fromLatin1(c.locale))};
        Choose(dialog, 1, 4, 35223);
        const auto before = int32_t(fixtures::Local(2003, 6, 15));
        // A known date is put in before every case. A refused entry can then be shown to have left
        // it untouched, while an accepted one replaces it.
        Lines().criteria[0].date = before;
        const size_t asked = prompts.asked.size();
        QLineEdit* editor = dialog.Grid().CellEditor();
        ASSERT_FALSE(editor->isHidden());
        typeddatecases::TypeOver(editor, QString::fromLatin1(c.typed));
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_EQ(Lines().criteria[0].ValueText(), c.typed);
        // The filter compares 32-bit times: its days start in 1970.
        if (c.day.isValid() && c.day.year() >= 1970) {
            EXPECT_EQ(Lines().criteria[0].date, fixtures::Local(c.day.year(), c.day.month(), c.day.day()));
            EXPECT_EQ(prompts.asked.size(), asked);
        } else {
            // Reached by text that is no date and also by a real day before 1970, which the
            // filter's times cannot hold. The old date stays, the typed text is kept in the cell,
            // and exactly one warning is added.
            EXPECT_EQ(Lines().criteria[0].date, before);
            ASSERT_EQ(prompts.asked.size(), asked + 1);
            EXPECT_EQ(prompts.LastText(), typeddatecases::Refusal(c.locale, "Value"));
        }
    }
}

TEST_F(CustomFilter, HighlightedItemsShowTheirPrompts)
{
    CFilterDlg dialog(*view);
    CFilterCtrl& grid = dialog.Grid();
    ASSERT_TRUE(grid.OnLButtonClickedRowCol(1, 2, {}, QPoint()));
    QAction* price = CFilterCtrl::FindAction(grid.OpenMenu(), 33099);
    ASSERT_NE(price, nullptr);
    // Only the highlight is given here, not the choice. It already shows the column's description
    // and writes "Stock Price" into the line, before anything is triggered.
    price->hover();
    EXPECT_EQ(dialog.PromptText(), ColumnDescription(6));
    EXPECT_FALSE(dialog.PromptText().isEmpty());
    EXPECT_EQ(Lines().criteria[0].FieldName(), "Stock Price");
    price->trigger();
    grid.OpenMenu()->hide();
    QCoreApplication::processEvents();

    Choose(dialog, 1, 3, 35198);
    Choose(dialog, 1, 4, 35238);
    Type(dialog, "10");
    ASSERT_TRUE(grid.OnLButtonClickedRowCol(2, 1, {}, QPoint()));
    CFilterCtrl::FindAction(grid.OpenMenu(), 35933)->hover();
    EXPECT_EQ(dialog.PromptText(), "Or condition");
    // Moving from "Or" to "And" replaces the prompt. Neither is triggered, so closing the menu has
    // to undo what the highlight wrote.
    CFilterCtrl::FindAction(grid.OpenMenu(), 35932)->hover();
    EXPECT_EQ(dialog.PromptText(), "And condition");
    grid.OpenMenu()->hide();
    QCoreApplication::processEvents();
    // Closed without a choice: the connector cell stays empty and no row is added.
    EXPECT_EQ(grid.GetRowCount(), 2);
    EXPECT_EQ(Lines().criteria[1].ConnectorText(), "");
}

TEST_F(CustomFilter, AnnualReturnItemsCarryTheListsHeadings)
{
    CFilterDlg dialog(*view);
    // The heading is read from the list and not written out here, since the menu text must follow
    // whatever the list shows for that column. Both menus that hold the command are checked.
    const QString heading = view->columnStyles[149].GetValue();
    ASSERT_TRUE(heading.startsWith("Total Return "));
    for (int menu : {289, 311}) {
        QAction* action = CFilterCtrl::FindAction(dialog.Grid().Menu(menu), 35012);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), heading) << menu;
    }
    const QString user = view->columnStyles[252].GetValue();
    // In a Qt menu a single "&" marks the shortcut letter and is not drawn, so a heading that
    // contains one must be doubled to show it. The copy is needed because replace changes the
    // string it is called on.
    EXPECT_EQ(CFilterCtrl::FindAction(dialog.Grid().Menu(289), 33041)->text(), QString(user).replace("&", "&&"));
}

TEST_F(CustomFilter, AddToFilterMarksTheChosenRecords)
{
    {
        // The dialog is closed at the end of this block. Its result stays with the view, which is
        // what Add to Filter starts from.
        CFilterDlg dialog(*view);
        LowRiskLeaders(dialog);
        dialog.OnRunFilter();
    }
    ASSERT_EQ(fixtures::VisibleTickers(*view), (QStringList{"ABC", "EFG"}));
    ViewScreening::InstallCommands(*view, 39990);

    QStringList listed;
    // The command opens a modal dialog and does not return until it closes, so the steps must be
    // queued beforehand. The timer fires inside the dialog's own event loop, while this function
    // is still waiting, so the captured list is still alive.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CAddtoFilterDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QListWidget* list = dialog->List();
        for (int i = 0; i < list->count(); ++i)
            listed << list->item(i)->text();
        // The instructions are shown whole, the buttons below them.
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->wordWrap()) {
                EXPECT_TRUE(label->text().endsWith("Then Click OK."));
                // A wrapped label needs more height as it gets narrower. Comparing with the height
                // for its actual width shows that no line of the instructions is cut off.
                EXPECT_GE(label->height(), label->heightForWidth(label->width()));
                for (QPushButton* button : dialog->findChildren<QPushButton*>())
                    EXPECT_GE(button->y(), label->geometry().bottom());
            }
        // Pick the second "Twin Mills" (TW2) by its record, and Cedar.
        for (int i = 0; i < list->count(); ++i) {
            // Each item carries its record's address, stored as an integer. Both "Twin Mills"
            // items read the same, so only the record can tell TW1 from TW2.
            auto* record = reinterpret_cast<const CompanyRecord*>(list->item(i)->data(Qt::UserRole).value<quintptr>());
            const QString ticker = CompanyRecord::Text(record->ticker);
            if (ticker == "TW2" || ticker == "CDE")
                list->item(i)->setSelected(true);
        }
        dialog->accept();
    });
    ASSERT_TRUE(view->OnCmdMsg(ViewScreening::kCmdAddToFilter));
    // The dialog offers included companies that are not yet in the result, in order of name. ABC
    // and EFG already pass and OUT is outside the universe, so five of the eight are left.
    EXPECT_EQ(listed, (QStringList{"Bicorn", "Cedar", "Delta", "Twin Mills", "Twin Mills"}));
    // The two picked records join the two that passed, although neither meets the filter: Cedar
    // has rank 3 and TW2 has rank 4.
    EXPECT_EQ(fixtures::VisibleTickers(*view), (QStringList{"ABC", "CDE", "EFG", "TW2"}));
    EXPECT_EQ(frame->MessageText(), "4 Records");

    // Cancel changes nothing.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<CAddtoFilterDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // An item is selected before cancelling, so the unchanged count of 4 shows that the
        // selection was thrown away.
        dialog->List()->item(0)->setSelected(true);
        dialog->reject();
    });
    view->OnCmdMsg(ViewScreening::kCmdAddToFilter);
    EXPECT_EQ(view->VisibleCount(), 4);
}

TEST_F(CustomFilter, F5OpensTheDialogAndItsTitleBecomesTheScreenName)
{
    ViewScreening::InstallCommands(*view, 39990);
    bool shown = false;
    // Queued before the command, because OnCmdMsg returns only after the dialog has closed. The
    // flag proves that the dialog really opened and the steps ran.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CFilterDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shown = true;
        EXPECT_EQ(dialog->windowTitle(), "Custom Filter");
        LowRiskLeaders(*dialog);
        dialog->NameEdit()->setText(QStringLiteral("Quiet leaders"));
        dialog->Button(CFilterDlg::IDC_RUN_FILTER)->click();
        // The dialog is closed by cancelling, yet the run's result, its lines and the name all
        // stay. Cancel does not undo a run.
        dialog->reject();
    });
    ASSERT_TRUE(view->OnCmdMsg(ViewScreening::kCmdFilter));
    EXPECT_TRUE(shown);
    EXPECT_EQ(ListServices().CurrentScreenName(), "Quiet leaders");
    EXPECT_EQ(view->VisibleCount(), 2);
    EXPECT_EQ(view->criteriaCount, 2);

    const std::vector<MenuItem> items = ViewScreening::MenuItems(39990);
    // Qt shows the text after the tab as the shortcut but this only labels the item. The key
    // itself comes from the accelerator list, so the two must agree.
    EXPECT_EQ(items.at(0).text, "&Filter...\tF5");
    EXPECT_EQ(ViewScreening::AcceleratorKeys().at(0).keys, "F5");
    ASSERT_TRUE(view->OnCmdMsg(ViewScreening::kCmdResetFilter));
    EXPECT_EQ(view->VisibleCount(), 7);
}

TEST_F(CustomFilter, ExcludeIndexesIsKeptInTheProfile)
{
    {
        CFilterDlg dialog(*view);
        EXPECT_FALSE(dialog.CheckBox(CFilterDlg::IDC_EXCLUDE_INDEXES)->isChecked());
        dialog.CheckBox(CFilterDlg::IDC_EXCLUDE_INDEXES)->click();
    }
    EXPECT_EQ(Profile::User().GetInt(QStringLiteral("Filter"), QStringLiteral("ExcludeIndexes"), 0), 1);
    // The first dialog is gone, so this one can know the setting only from what was kept. The
    // view's engine must hold the same value, or the box would show one thing and a run do
    // another.
    CFilterDlg dialog(*view);
    EXPECT_TRUE(dialog.CheckBox(CFilterDlg::IDC_EXCLUDE_INDEXES)->isChecked());
    EXPECT_TRUE(ViewScreening::Of(*view).engine.ExcludeIndexes());
}

TEST_F(CustomFilter, F1AndRightClickShowAControlsHelpAndTheGridKeepsItsMenu)
{
    CFilterDlg dialog(*view);
    dialog.show();
    std::vector<QWidget*> shown;
    // The observer receives the control whose help is shown. It refers to the local vector, so the
    // earlier observer is kept and put back before the test ends; a later call would otherwise
    // write to a vector that no longer exists.
    const HelpPopups::Observer previous = HelpPopups::SetObserver([&](QWidget* control, const QString&) { shown.push_back(control); });
    const auto rightClick = [](QWidget* w) {
        // The event is sent directly to the widget and handled before sendEvent returns, so the
        // vector can be read straight away. The pop-up is hidden each time so that it does not
        // take the next key or click.
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(w, &click);
        QWhatsThis::hideText();
    };
    QPushButton* run = dialog.Button(CFilterDlg::IDC_RUN_FILTER);
    rightClick(run);
    EXPECT_EQ(shown, std::vector<QWidget*>{static_cast<QWidget*>(run)});
    shown.clear();
    // The prompt pane's right click reaches it through its viewport, as a mouse click does.
    auto* prompt = dialog.findChild<QPlainTextEdit*>(QString::number(CFilterDlg::IDC_PROMPT));
    ASSERT_NE(prompt, nullptr);
    rightClick(prompt->viewport());
    EXPECT_EQ(shown, std::vector<QWidget*>{static_cast<QWidget*>(prompt)});
    shown.clear();
    // The grid's right click is its own menu; F1 on it still shows its pop-up.
    rightClick(&dialog.Grid());
    EXPECT_TRUE(shown.empty());
    QTest::keyClick(&dialog.Grid(), Qt::Key_F1);
    QWhatsThis::hideText();
    EXPECT_EQ(shown, std::vector<QWidget*>{static_cast<QWidget*>(&dialog.Grid())});
    shown.clear();
    QTest::keyClick(dialog.NameEdit(), Qt::Key_F1);
    QWhatsThis::hideText();
    EXPECT_EQ(shown, std::vector<QWidget*>{static_cast<QWidget*>(dialog.NameEdit())});
    HelpPopups::SetObserver(previous);

    // Every control of the help map has its id; Print Filter has one of its own.
    for (int id : {1105, 1058, 1018, 1020, 1103, 1205, 1022, 1081, 1082, 1083, 1119, 1087})
        EXPECT_EQ(CFilterDlg::HelpId(id), 0x811F0000u + uint32_t(id)) << id;
    EXPECT_EQ(CFilterDlg::HelpId(CFilterDlg::IDC_PRINT_FILTER), 0x81A1043Cu);
    EXPECT_EQ(CFilterDlg::HelpId(2), 0u);
}

TEST_F(CustomFilter, PrintsTheFilterAndTheListAndReportsAFailure)
{
    QStringList jobs;
    QString target = QDir(dir.path()).filePath("filter.pdf");
    // Each print job asks for a device here, so jobs records the titles in order. The title is
    // added first, which makes the files end in 1 and 2. The target is captured by reference, so
    // changing it later redirects the next job.
    gridprint::SetDeviceProvider([&](QWidget*, const QString& title) -> std::unique_ptr<QPagedPaintDevice> {
        jobs << title;
        return std::make_unique<QPdfWriter>(target + QString::number(jobs.size()));
    });
    CFilterDlg dialog(*view);
    LowRiskLeaders(dialog);
    dialog.NameEdit()->setText(QStringLiteral("Leaders"));
    // With this box ticked one press makes two jobs, the filter under its name and then the list
    // under its window title.
    dialog.CheckBox(CFilterDlg::IDC_PRINT_RESULTS)->click();
    dialog.OnPrintFilter();
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(jobs, (QStringList{"Leaders", frame->windowTitle()}));
    EXPECT_GT(QFileInfo(target + "1").size(), 0);
    EXPECT_GT(QFileInfo(target + "2").size(), 0);

    // The folder "missing" does not exist, so the PDF cannot be opened and printing fails.
    target = QDir(dir.path()).filePath("missing/filter.pdf");
    // The second click clears the box again, so the message comes from printing the filter alone.
    dialog.CheckBox(CFilterDlg::IDC_PRINT_RESULTS)->click();
    dialog.OnPrintFilter();
    EXPECT_EQ(prompts.LastText(), CFilterDlg::PrintFailureMessage());
    // The provider refers to this test's local variables and must be taken out before they go.
    gridprint::SetDeviceProvider({});

    // The hour is 00-23 with the AM/PM marker after it, as on every printout.
    EXPECT_EQ(gridprint::PrintDateText(QDateTime(QDate(2026, 12, 13), QTime(17, 7))), "Dec 13, 2026 17:07 PM");
    EXPECT_EQ(gridprint::PrintDateText(QDateTime(QDate(2003, 3, 3), QTime(9, 30))), "Mar 03, 2003 09:30 AM");
    // Midnight stays 00 and is not turned into 12, and noon, checked next, is 12 with PM.
    EXPECT_EQ(gridprint::PrintDateText(QDateTime(QDate(2003, 3, 3), QTime(0, 5))), "Mar 03, 2003 00:05 AM");
    EXPECT_EQ(gridprint::PrintDateText(QDateTime(QDate(2003, 3, 3), QTime(12, 0))), "Mar 03, 2003 12:00 PM");
    EXPECT_EQ(gridprint::LegalNotice().size(), 5);
}

} // namespace

} // namespace custom_filter_dialog_test
