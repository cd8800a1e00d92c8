// Editing filter lines through the criteria grid's cells and menu commands.
#include "companydb/core/TradingCalendar.h"
#include "tests/common/ScriptedPrompts.h"
#include "screening/core/CriteriaEditor.h"
#include "screening/core/FilterMenus.h"
#include "tests/screening/ScreeningFixtures.h"

#include <gtest/gtest.h>

namespace criteria_editor_test {

namespace {

// Works the filter grid the way a user does: a click tells which menu opens, highlighting an item
// previews it, running its command makes it final, and typing fills a value cell. The editor
// writes each step into a CriteriaTable and tells its host about buttons, filter name, cell editor
// and selection; the host here just records those calls. Grid rows count from 1, the table's lines
// from 0. Typed dates and the menus are also tested directly, without the grid.
class RecordingHost : public CriteriaEditorHost {
public:
    void EnableFilterButtons(bool enable) override { buttons = enable; }
    void SetFilterName(const QString& text) override { name = text; }
    void ActivateEditor(int row, int col) override { editor = {row, col}; }
    void DeactivateEditor() override { editor = {0, 0}; }
    void SelectCells(int row, int from, int to) override { selected.push_back({row, from, to}); }

    // Starts out true, so a false after the first layout proves that the editor switched the
    // buttons off.
    bool buttons = true;
    QString name;
    std::pair<int, int> editor{0, 0};
    // Each entry is a row with its first and last selected column. Entries pile up, so the size
    // also tells how often cells were selected.
    std::vector<std::array<int, 3>> selected;
};

// Gives each test an empty table that is already laid out as a grid. The table and the host are
// declared before the editor, which is built on both, so they exist before it and outlive it.
class Editing : public ::testing::Test {
protected:
    void SetUp() override { editor.LayoutRows(); }

    // A click on a cell, the item highlighted, then chosen: what the user does with the mouse.
    int Choose(int row, int col, int command, const QString& itemText)
    {
        // A cell that opens no menu ends the step here: the command is not run, as a user would
        // have nothing to choose from.
        const int menu = editor.LeftClick(row, col);
        if (menu != filtermenus::NoMenu) {
            // Highlighting comes first because it carries the item's text; the command that
            // follows is just a number.
            editor.MenuSelect(command, itemText);
            editor.RunCommand(command);
        }
        return menu;
    }
    // One complete number line in row `row`.
    void NumberLine(int row, int command, const char* field, int opCommand, const char* op, const char* value)
    {
        // Row 1 already shows its "If" and opens no connector menu; each later row needs a
        // connector before it can take a field.
        if (row > 1)
            Choose(row, 1, 35932, "And");
        Choose(row, 2, command, field);
        Choose(row, 3, opCommand, op);
        // The custom value item opens the cell for typing, and the text then goes in as if typed.
        Choose(row, 4, 35238, "< Custom Value >");
        editor.TypeText(value);
    }
    // The index is one less than the grid row: row 3 of the grid is Line(2).
    FilterCriterion& Line(int i) { return table.criteria[std::size_t(i)]; }

    CriteriaTable table;
    RecordingHost host;
    CriteriaEditor editor{table, &host};
    // Collects the messages the editor puts up, so a test can check their text or that there were
    // none.
    prompts::ScriptedPrompts prompts;
};

TEST_F(Editing, EmptyTableShowsTheFirstLineWaitingForItsField)
{
    // The count takes in the blank row below the lines: the line waiting for its field and that
    // blank row make 2.
    ASSERT_EQ(editor.RowCount(), 2);
    EXPECT_EQ(editor.Cell(1, 1).text, "If");
    EXPECT_EQ(editor.Cell(1, 1).color, QColor(0, 0, 255));
    EXPECT_EQ(editor.Cell(1, 2).text, "< Choose a Field >");
    // Red marks a choice still to be made; the cell turns black once a field is in it.
    EXPECT_EQ(editor.Cell(1, 2).color, QColor(255, 0, 0));
    EXPECT_TRUE(editor.Cell(2, 1).text.isEmpty());
    EXPECT_FALSE(host.buttons);
    EXPECT_EQ(host.name, "Custom Filter");
    // The first connector and an operator before a field open nothing.
    EXPECT_EQ(editor.LeftClick(1, 1), filtermenus::NoMenu);
    EXPECT_EQ(editor.LeftClick(1, 3), filtermenus::NoMenu);
    EXPECT_EQ(editor.LeftClick(1, 2), filtermenus::FieldMenu);
}

TEST_F(Editing, FieldChoiceWritesTheLineAndKeepsItsOperatorAndValue)
{
    editor.LeftClick(1, 2);
    editor.MenuSelect(33098, "Beta");
    EXPECT_EQ(Line(0).FieldName(), "Beta");  // on highlighting, before the choice
    editor.RunCommand(33098);
    EXPECT_EQ(Line(0).fieldId, 8);
    EXPECT_EQ(Line(0).fieldKind, KindNumber);
    EXPECT_EQ(editor.Cell(1, 2).text, "Beta");
    EXPECT_EQ(editor.Cell(1, 2).color, QColor(Qt::black));
    // A field alone does not make the line count. The count turns 1 below, when the value is
    // typed.
    EXPECT_EQ(table.count, 0);

    Choose(1, 3, 35200, "<");
    Choose(1, 4, 35238, "< Custom Value >");
    // The custom value item puts nothing in the line by itself; it asks the host to open an editor
    // on that cell.
    EXPECT_EQ(host.editor, std::make_pair(1, 4));
    editor.TypeText("1");
    EXPECT_EQ(table.count, 1);
    EXPECT_TRUE(host.buttons);

    Choose(1, 2, 33099, "Stock Price");
    EXPECT_EQ(Line(0).fieldId, 5);
    EXPECT_EQ(Line(0).op, OpLess);
    EXPECT_EQ(Line(0).ValueText(), "1");

    // Another field of the same company in the value cell.
    Choose(1, 4, 33198, "Book Value per share");
    // The field chosen as the value goes into valueFieldId, and the line's own field stays. The
    // value kind tells the two uses of a field apart.
    EXPECT_EQ(Line(0).fieldId, 5);
    EXPECT_EQ(Line(0).valueFieldId, 53);
    EXPECT_EQ(Line(0).valueKind, ValueOtherField);
    EXPECT_EQ(Line(0).ValueText(), "Book Value per share");

    // "Industry" also sets the operator; "Industry Name" gives the same line.
    Choose(1, 2, 33094, "Industry");
    EXPECT_EQ(Line(0).fieldId, 207);
    EXPECT_EQ(Line(0).fieldKind, KindText);
    EXPECT_EQ(editor.Cell(1, 3).text, "Equals");
    EXPECT_EQ(Line(0).OperatorText(), "Equals");
    EXPECT_EQ(Line(0).op, OpEqual);
    // Menu texts double the ampersand so that the menu shows one; the line must store it single,
    // or the grid would show two.
    Choose(1, 2, 33116, "SG&&A Expenses");
    EXPECT_EQ(editor.Cell(1, 2).text, "SG&A Expenses");
}

TEST_F(Editing, ValueMenuItemsStoreTheirCodes)
{
    Choose(1, 2, 33102, "Current P/E Ratio");
    Choose(1, 3, 35200, "<");
    Choose(1, 4, 35254, "S&&P 500");
    EXPECT_EQ(Line(0).ValueText(), "S&P 500");
    EXPECT_EQ(editor.Cell(1, 4).text, "S&P 500");
    EXPECT_EQ(Line(0).valueCode, 10166);
    EXPECT_EQ(Line(0).valueFieldId, 208);
    EXPECT_EQ(Line(0).valueKind, ValueIndex);
    EXPECT_EQ(table.count, 1);

    Choose(1, 4, 35244, "AMEX");
    // The code of the index chosen before must not linger, so this item leaves -9999.
    EXPECT_EQ(Line(0).valueCode, -9999);

    // An industry in a number line compares with that industry's composite.
    Choose(1, 4, 35104, "Auto && Truck");
    EXPECT_EQ(Line(0).valueCode, 10122);
    EXPECT_EQ(Line(0).valueKind, ValueIndustry);

    // In an industry-name line the same item compares the names.
    Choose(2, 1, 35932, "And");
    Choose(2, 2, 33094, "Industry");
    // The operator step is left out on purpose: choosing the industry field has already set
    // "Equals".
    Choose(2, 4, 35104, "Auto && Truck");
    EXPECT_EQ(Line(1).ValueText(), "Auto & Truck");
    EXPECT_EQ(Line(1).valueCode, 10122);
    EXPECT_EQ(Line(1).valueFieldId, 208);
    EXPECT_EQ(Line(1).valueKind, ValueTyped);
    Choose(2, 4, 35100, "Advertising");
    EXPECT_EQ(Line(1).valueCode, 10155);
    // This item keeps the industry kind even in a name line, unlike "Auto & Truck" above, so the
    // kind alone does not tell what a line compares.
    EXPECT_EQ(Line(1).valueKind, ValueIndustry);
    EXPECT_EQ(table.count, 2);

    Choose(3, 1, 35932, "And");
    Choose(3, 2, 33037, "Exchange Code");
    EXPECT_EQ(editor.LeftClick(3, 3), filtermenus::TextOperatorMenu);
    Choose(3, 3, 35029, "Equals");
    EXPECT_EQ(editor.LeftClick(3, 4), filtermenus::ExchangeMenu);
    // Planted by hand before the choice. That it is still 6 afterwards shows that an exchange item
    // sets the text and the field but leaves the kind alone.
    Line(2).valueKind = 6;
    editor.MenuSelect(36054, "NDQ");
    editor.RunCommand(36054);
    EXPECT_EQ(Line(2).ValueText(), "NDQ");
    EXPECT_EQ(Line(2).valueFieldId, 203);
    EXPECT_EQ(Line(2).valueKind, 6);

    Choose(4, 1, 35933, "Or");
    EXPECT_EQ(Line(3).connector, ConnectOr);
    Choose(4, 2, 33024, "Financial Strength");
    // Grades have an order, so they share the operators of numbers and differ in the value menu
    // alone.
    EXPECT_EQ(editor.LeftClick(4, 3), filtermenus::NumberOperatorMenu);
    Choose(4, 3, 35199, ">=");
    Choose(4, 4, 35996, "B+");
    EXPECT_EQ(Line(3).fieldId, 178);
    EXPECT_EQ(Line(3).fieldKind, KindGrade);
    EXPECT_EQ(Line(3).ValueText(), "B+");

    Choose(5, 1, 35932, "And");
    Choose(5, 2, 33099, "Stock Price");
    Choose(5, 3, 35202, "Equal");
    Choose(5, 4, 38030, "< Blank >");
    // "< Blank >" has a kind of its own and completes the line like a value: the count reaches 5.
    EXPECT_EQ(Line(4).valueKind, ValueBlank);
    EXPECT_EQ(Line(4).ValueText(), "< Blank >");
    EXPECT_EQ(table.count, 5);
}

TEST_F(Editing, NumberValueMenuOffersNoDateOrCodeField)
{
    const filtermenus::Item menu = filtermenus::BuildMenu(filtermenus::NumberValueMenu);
    // Searches the menu depth first and returns the first item with the command, or null. Submenu
    // headings are passed over even if their number matches. A std::function is needed because the
    // lambda calls itself.
    std::function<const filtermenus::Item*(const filtermenus::Item&, int)> find =
        [&](const filtermenus::Item& item, int command) -> const filtermenus::Item* {
        if (item.command == command && !item.IsSubmenu())
            return &item;
        for (const filtermenus::Item& sub : item.items)
            if (const filtermenus::Item* found = find(sub, command))
                return found;
        return nullptr;
    };
    for (int command : {32915, 32994, 36037, 33034, 33035}) {
        // These items are in the menu but grayed, while the two looked up further down are not in
        // it at all.
        const filtermenus::Item* item = find(menu, command);
        ASSERT_NE(item, nullptr) << command;
        EXPECT_TRUE(item->grayed) << command;
    }
    ASSERT_NE(find(menu, 33098), nullptr);
    EXPECT_FALSE(find(menu, 33098)->grayed);
    EXPECT_EQ(find(menu, 33094), nullptr);  // "Industry"
    EXPECT_EQ(find(menu, 33024), nullptr);  // "Financial Strength"
    EXPECT_EQ(find(menu, 33145)->text, "Shareholders Equity");

    // Should such a command arrive anyway, the line keeps its field and kind.
    Choose(1, 2, 33099, "Stock Price");
    Choose(1, 3, 35198, ">");
    for (int command : {32915, 33034}) {
        // Sends the command although the item is grayed, so the editor itself has to refuse it and
        // not rely on the menu.
        Choose(1, 4, command, "x");
        EXPECT_EQ(Line(0).fieldId, 5);
        EXPECT_EQ(Line(0).fieldKind, KindNumber);
        EXPECT_EQ(Line(0).valueKind, ValueTyped);
    }
}

TEST_F(Editing, DateLinesResolveRelativeAndTypedDates)
{
    const int64_t dataDate = fixtures::Local(2024, 6, 14);
    // Relative dates count from the date of the data, not from the day the program runs.
    editor.SetDataDate(dataDate);
    Choose(1, 2, 35067, "New 52-Week High");
    EXPECT_EQ(Line(0).fieldId, 330);
    // An event field makes the value a date at once, before an operator or a value is chosen.
    EXPECT_EQ(Line(0).valueKind, ValueDate);
    EXPECT_EQ(Line(0).fieldKind, KindDate);
    EXPECT_EQ(editor.LeftClick(1, 3), filtermenus::DateOperatorMenu);
    Choose(1, 3, 35221, "Since");
    EXPECT_EQ(editor.LeftClick(1, 4), filtermenus::DateValueMenu);
    EXPECT_TRUE(editor.Cell(1, 4).enterable);
    editor.MenuSelect(35225, "< Last Week >");
    editor.RunCommand(35225);
    // Both are kept: the number of the relative choice and the day it stands for, worked out from
    // the data date.
    EXPECT_EQ(Line(0).relativeDate, 2);
    EXPECT_EQ(Line(0).ValueText(), "< Last Week >");
    EXPECT_EQ(Line(0).date, TradingCalendar::LastWeek(dataDate).time);

    // A typed date, parsed when the typing ends.
    Choose(1, 4, 35223, "< Custom Date >");
    // Choosing a custom date clears the relative choice, so "< Last Week >" no longer stands
    // behind the typed text.
    EXPECT_EQ(Line(0).relativeDate, 0);
    editor.TypeText("6/15/03");
    // Typing alone just stores the text; the date is read here, when the typing ends.
    editor.FinishTyping();
    EXPECT_EQ(Line(0).date, fixtures::Local(2003, 6, 15));
    EXPECT_TRUE(prompts.asked.empty());

    // A day the month lacks is refused, not rolled into the next month.
    for (const char* typed : {"02/31/2003", "13/01/2003"}) {
        editor.TypeText(typed);
        editor.FinishTyping();
        EXPECT_EQ(prompts.LastText(), "Value: Please enter a valid date: mm/dd/yy") << typed;
        // The refused text leaves the last good date in the line.
        EXPECT_EQ(Line(0).date, fixtures::Local(2003, 6, 15)) << typed;
    }
}

TEST(TypedDates, ReadMonthDayYearInTheCLocale)
{
    struct Case {
        const char* text;
        int y, m, d;  // 0: refused
    };
    // Two-digit years are placed in a century: 99 is 1999 and 49 is 2049. The latter is refused
    // for being too late, as 01/18/2038 still passes and 12/31/2038 does not. Years of three or
    // five digits, a missing year and a day 0 are refused too.
    for (const Case& c : {Case{"06/15/2003", 2003, 6, 15}, Case{"6/15/03", 2003, 6, 15}, Case{"02/31/2003", 0, 0, 0},
                          Case{"1/2/99", 1999, 1, 2}, Case{"1/2/49", 2049, 0, 0}, Case{"1/2/1950", 0, 0, 0},
                          Case{"13/01/2003", 0, 0, 0}, Case{"6/15/", 0, 0, 0}, Case{"6/15/103", 0, 0, 0},
                          Case{"01/18/2038", 2038, 1, 18}, Case{"12/31/2038", 0, 0, 0}, Case{"6/0/2003", 0, 0, 0},
                          Case{"junk", 0, 0, 0}, Case{"01/01/20031", 0, 0, 0}}) {
        int64_t time = 0;
        const bool ok = CriteriaEditor::ParseTypedDate(QString::fromLatin1(c.text), time);
        // A month of 0 in the table marks a text that must be refused; its year is then not looked
        // at.
        if (c.m == 0) {
            EXPECT_FALSE(ok) << c.text;
        } else {
            ASSERT_TRUE(ok) << c.text;
            EXPECT_EQ(time, fixtures::Local(c.y, c.m, c.d)) << c.text;
        }
    }
}

TEST_F(Editing, ConnectorsAddRowsAndValuesCountLines)
{
    NumberLine(1, 33095, "Tevrant Rank", 35201, "<=", "2");
    EXPECT_EQ(table.count, 1);
    // A finished line adds no row of its own; the blank row below it was there before.
    EXPECT_EQ(editor.RowCount(), 2);
    // A connector only below a line that has its value.
    EXPECT_EQ(editor.LeftClick(2, 1), filtermenus::ConnectorMenu);
    editor.MenuSelect(35932, "And");
    editor.RunCommand(35932);
    EXPECT_EQ(editor.RowCount(), 3);
    // Row 2 has its connector but no value yet, so the row below it cannot start another line.
    EXPECT_EQ(editor.LeftClick(3, 1), filtermenus::NoMenu);
    // Rows and lines are counted apart: "And" adds a row at once, but the line counts when it has
    // its value.
    EXPECT_EQ(table.count, 1);
    Choose(2, 2, 33098, "Beta");
    Choose(2, 3, 35200, "<");
    Choose(2, 4, 35238, "< Custom Value >");
    editor.TypeText("1");
    EXPECT_EQ(table.count, 2);
    // "Or" on an existing line changes only its connector.
    Choose(2, 1, 35933, "Or");
    EXPECT_EQ(editor.RowCount(), 3);
    EXPECT_EQ(Line(1).connector, ConnectOr);
    EXPECT_EQ(Line(1).ConnectorText(), "Or");
}

TEST_F(Editing, MenuClosedWithoutAChoiceLeavesTheCellAsItWas)
{
    NumberLine(1, 33095, "Tevrant Rank", 35201, "<=", "2");
    // The highlight has already written "Beta" into the line, so closing the menu must put the old
    // name back. The field id still belongs to the old field.
    editor.LeftClick(1, 2);
    editor.MenuSelect(33098, "Beta");
    editor.MenuClosed();
    EXPECT_EQ(editor.Cell(1, 2).text, "Tevrant Rank");
    EXPECT_EQ(Line(0).FieldName(), "Tevrant Rank");
    EXPECT_EQ(Line(0).fieldId, 3);
}

TEST_F(Editing, DeleteAndClearLines)
{
    NumberLine(1, 33095, "Tevrant Rank", 35201, "<=", "2");
    NumberLine(2, 33098, "Beta", 35200, "<", "1");
    NumberLine(3, 33099, "Stock Price", 35198, ">", "10");
    ASSERT_EQ(table.count, 3);

    editor.RightClick(4, 2);  // the blank last row
    editor.RunCommand(35206);
    EXPECT_EQ(table.count, 3);

    editor.RightClick(2, 3);
    // The command carries no row; it acts on the row of the right click before it.
    editor.RunCommand(35206);
    EXPECT_EQ(table.count, 2);
    EXPECT_EQ(editor.RowCount(), 3);
    EXPECT_EQ(Line(0).fieldId, 3);
    // The third line moves up into the gap, so the lines stay without holes.
    EXPECT_EQ(Line(1).fieldId, 5);
    EXPECT_EQ(editor.Cell(2, 2).text, "Stock Price");
    // The slot left over at the end is emptied, with field id -1 and no name, so nothing of the
    // moved line remains there.
    EXPECT_EQ(Line(2).fieldId, -1);
    EXPECT_EQ(Line(2).FieldName(), "");
    EXPECT_EQ(Line(0).ConnectorText(), "If");

    editor.RightClick(1, 1);
    // Takes out both remaining lines at once, where the command before it took one.
    editor.RunCommand(35207);
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(editor.RowCount(), 2);
    EXPECT_EQ(editor.Cell(1, 2).text, "< Choose a Field >");
    EXPECT_FALSE(host.buttons);

    // Row 1 of a one-line filter clears it.
    NumberLine(1, 33095, "Tevrant Rank", 35201, "<=", "2");
    editor.RightClick(1, 2);
    editor.RunCommand(35206);
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(editor.Cell(1, 2).text, "< Choose a Field >");
}

TEST_F(Editing, ValidationReportsHalfFilledRowsAndDropsConnectorRows)
{
    NumberLine(1, 33095, "Tevrant Rank", 35201, "<=", "2");
    Choose(2, 1, 35932, "And");
    ASSERT_EQ(editor.RowCount(), 3);
    // A row holding only "And" goes silently, and this press runs nothing; the next one may.
    EXPECT_FALSE(editor.ValidateCriteria());
    EXPECT_EQ(editor.RowCount(), 2);
    EXPECT_EQ(table.count, 1);
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_TRUE(editor.ValidateCriteria());

    Choose(2, 1, 35932, "And");
    Choose(2, 2, 33098, "Beta");
    Choose(2, 3, 35200, "<");
    // Row 2 has a connector, a field and an operator but no value, so it is reported instead of
    // being dropped like the bare connector row.
    EXPECT_FALSE(editor.ValidateCriteria());
    EXPECT_EQ(prompts.Texts(), QStringList{"Please check your filter. Not all values are defined"});
    EXPECT_EQ(prompts.asked[0].icon, prompts::Icon::Warning);
    // One selection in all: dropping the connector row earlier selected nothing. This one covers
    // columns 3 to 5 of row 2.
    ASSERT_EQ(host.selected.size(), 1u);
    EXPECT_EQ(host.selected[0], (std::array<int, 3>{2, 3, 5}));
}

TEST_F(Editing, CountsAndReset)
{
    NumberLine(1, 33095, "Tevrant Rank", 35201, "<=", "2");
    NumberLine(2, 33098, "Beta", 35200, "<", "1");
    // One number per line, in line order, shown in column 5.
    editor.SetPassCounts({12, 5});
    EXPECT_EQ(editor.Cell(1, 5).text, "12");
    EXPECT_EQ(editor.Cell(2, 5).text, "5");
    editor.Reset();
    EXPECT_TRUE(editor.Cell(1, 5).text.isEmpty());
    EXPECT_TRUE(editor.Cell(2, 5).text.isEmpty());
    // Reset takes away the counts alone; both lines stay in the table.
    EXPECT_EQ(table.count, 2);
}

TEST_F(Editing, NothingIsWrittenPastTheLastLineOfTheTable)
{
    FilterCriterion line = fixtures::Line(3, KindNumber, OpLessEqual, "2");
    line.SetFieldName("Tevrant Rank");
    line.SetOperatorText("<=");
    line.SetConnectorText("And");
    // Fills the table directly up to one line short of its limit. The grid knows nothing of this
    // until LayoutRows runs again.
    for (int i = 0; i < kMaxCriteria - 1; ++i)
        table.criteria[std::size_t(i)] = line;
    table.count = kMaxCriteria - 1;
    editor.LayoutRows();
    ASSERT_EQ(editor.RowCount(), kMaxCriteria);

    // The 200th line is still made and counted ...
    Choose(kMaxCriteria, 1, 35932, "And");
    EXPECT_EQ(editor.RowCount(), kMaxCriteria + 1);
    Choose(kMaxCriteria, 2, 33098, "Beta");
    Choose(kMaxCriteria, 3, 35200, "<");
    Choose(kMaxCriteria, 4, 35238, "< Custom Value >");
    editor.TypeText("1");
    EXPECT_EQ(table.count, kMaxCriteria);
    EXPECT_EQ(table.criteria[kMaxCriteria - 1].fieldId, 8);
    // ... and the row below it takes no connector and adds no row.
    EXPECT_EQ(editor.LeftClick(kMaxCriteria + 1, 1), filtermenus::NoMenu);
    // Sends the connector command to the last row without its menu. The command reports true, yet
    // rows and lines stay as they were, so the limit does not hang on the menu alone.
    editor.RightClick(kMaxCriteria + 1, 1);
    editor.MenuSelect(35932, "And");
    EXPECT_TRUE(editor.RunCommand(35932));
    EXPECT_EQ(editor.RowCount(), kMaxCriteria + 1);
    EXPECT_EQ(table.count, kMaxCriteria);
}

TEST(FilterMenus, ItemsPromptsAndHeadings)
{
    // The function supplies current headings by column number. Where it returns an empty text, the
    // menu keeps its own, as the second annual return shows with "Total Return 1997".
    const filtermenus::Item field = filtermenus::BuildMenu(filtermenus::FieldMenu, [](int column) {
        return column == 149 ? QStringLiteral("Total Return 2023") : column == 252 ? QStringLiteral("P&L") : QString();
    });
    ASSERT_EQ(field.items.size(), 24u);
    EXPECT_EQ(field.items[0].text, "Analyst Alerts");
    EXPECT_EQ(field.items[16].text, "Annual Returns");
    EXPECT_EQ(field.items[16].items[0].text, "Total Return 2023");
    EXPECT_EQ(field.items[16].items[0].command, 35012);
    EXPECT_EQ(field.items[16].items[1].text, "Total Return 1997");
    // The heading came in with a single ampersand; the menu doubles it so that it shows as one.
    EXPECT_EQ(field.items[23].items[0].text, "P&&L");
    const filtermenus::Item value = filtermenus::BuildMenu(filtermenus::NumberValueMenu, [](int column) {
        return column == 149 ? QStringLiteral("Total Return 2023") : QString();
    });
    // The same heading reaches the value menu, where the submenu stands at another position than
    // in the field menu.
    EXPECT_EQ(value.items[22].text, "Annual Returns");
    EXPECT_EQ(value.items[22].items[0].text, "Total Return 2023");
    EXPECT_EQ(value.items[29].text, "User-Defined");

    // Events the alert tables do not keep for the value column are grayed there.
    const filtermenus::Item dates = filtermenus::BuildMenu(filtermenus::DateValueMenu);
    ASSERT_EQ(dates.items.back().text, "Analyst Alerts");
    bool grayedSurprise = false, splitAnnounced = false;
    // The events lie two levels down, in the groups of the last submenu.
    for (const filtermenus::Item& sub : dates.items.back().items)
        for (const filtermenus::Item& item : sub.items) {
            grayedSurprise = grayedSurprise || (item.command == 35231 && item.grayed);
            splitAnnounced = splitAnnounced || (item.command == 35069 && item.text == "Stock Split Announced");
        }
    EXPECT_TRUE(grayedSurprise);
    EXPECT_TRUE(splitAnnounced);
    EXPECT_FALSE(field.items[0].items.empty());

    EXPECT_EQ(filtermenus::Prompt(35932), "And condition");
    EXPECT_EQ(filtermenus::Prompt(35934), "Amercian Stock Exchange");
    EXPECT_FALSE(filtermenus::Prompt(33099).isEmpty());  // the field's description
    // An item without a prompt gives an empty text, not an error.
    EXPECT_TRUE(filtermenus::Prompt(35254).isEmpty());

    EXPECT_EQ(filtermenus::MenuForCell(3, KindExchange), filtermenus::TextOperatorMenu);
    EXPECT_EQ(filtermenus::MenuForCell(4, KindExchange), filtermenus::ExchangeMenu);
    EXPECT_EQ(filtermenus::MenuForCell(3, KindGrade), filtermenus::NumberOperatorMenu);
    EXPECT_EQ(filtermenus::MenuForCell(4, KindGrade), filtermenus::GradeMenu);
    EXPECT_EQ(filtermenus::MenuForCell(3, KindDate), filtermenus::DateOperatorMenu);
    // Column 5 holds the counts and has no menu, and a field kind that is not known opens none
    // either.
    EXPECT_EQ(filtermenus::MenuForCell(5, KindNumber), filtermenus::NoMenu);
    EXPECT_EQ(filtermenus::MenuForCell(4, 9), filtermenus::NoMenu);
}

} // namespace

} // namespace criteria_editor_test
