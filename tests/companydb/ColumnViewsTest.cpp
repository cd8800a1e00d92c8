// Column sets and column view files of the company list.
#include "companydb/core/ColumnViews.h"
#include "companydb/ui/CCustomizeColumns.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/TestUtil.h"
#include "tests/companydb/ListFixture.h"

#include <QListWidget>
#include <QTreeWidget>

namespace column_views_test {

using namespace listtest;

namespace {

// Builds a view file of plain records with no header in front. Each record is a 4-byte id in the
// machine's byte order, a 4-byte width if withWidth is set, and an 81-byte caption field: 4 + 4 +
// 81 = 89 bytes with the width, 4 + 81 = 85 without.
QByteArray RecordView(const std::vector<std::pair<int32_t, QByteArray>>& records, bool withWidth)
{
    QByteArray out;
    for (const auto& [id, caption] : records) {
        out.append(reinterpret_cast<const char*>(&id), 4);
        if (withWidth) {
            const int32_t width = 70;
            out.append(reinterpret_cast<const char*>(&width), 4);
        }
        // The cut at 80 leaves room for at least one zero byte in the 81-byte field. A shorter
        // caption is filled up with zeros, so "X" is followed by 80 of them and records keep one
        // length.
        QByteArray field = caption.left(80);
        field.resize(81, '\0');
        out.append(field);
    }
    return out;
}

} // namespace

TEST(ColumnViewFile, LayoutRoundTripsAndBeginsWithTheArchiveHeader)
{
    ColumnLayout layout;
    layout.columns = {{1, 180, QStringLiteral("Company Name")}, {2, 64, QStringLiteral("Ticker")},
                      {6, 80, QStringLiteral("Stock Price é")}};
    layout.frozen = 2;
    const QByteArray bytes = SerializeColumnView(layout);
    // The length of 18 (6 bytes plus the 12 letters of the name) must be given, since the text
    // holds zero bytes and would otherwise end at the first. The literal is split because the C of
    // the name is a hex digit and would be taken into the \x00 escape.
    EXPECT_TRUE(bytes.startsWith(QByteArray("\xFF\xFF\x01\x00\x0C\x00" "CGXGridParam", 18)));
    const ColumnViewRead read = ParseColumnView(bytes);
    ASSERT_EQ(read.outcome, ViewOutcome::Layout);
    ASSERT_EQ(read.layout.columns.size(), 3u);
    EXPECT_EQ(read.layout.frozen, 2);
    EXPECT_EQ(read.layout.columns[2].id, 6);
    EXPECT_EQ(read.layout.columns[2].width, 80);
    EXPECT_EQ(read.layout.columns[2].caption, QStringLiteral("Stock Price é"));

    // Every cut of the file is a short layout: the default layout, never a partial one.
    // The cut is a view into the whole file, so a reader that runs past the cut reads
    // real bytes and succeeds where it must fail; a file without columns ends on a number.
    ColumnLayout noColumns;
    // The loop stops one byte short of the whole size, because the complete file is valid and
    // would give Layout.
    for (const QByteArray& whole : {bytes, SerializeColumnView(noColumns)}) {
        for (int size = 0; size < whole.size(); ++size) {
            const ColumnViewRead cut = ParseColumnView(QByteArray::fromRawData(whole.constData(), size));
            EXPECT_EQ(cut.outcome, ViewOutcome::DefaultLayout) << size << " of " << whole.size();
            EXPECT_TRUE(cut.layout.columns.empty()) << size;
            EXPECT_EQ(cut.layout.frozen, 0) << size;
        }
    }
    // A complete file without columns is still a Layout. Its column list is as empty as that of
    // DefaultLayout, so callers can tell the two apart only by the outcome.
    const ColumnViewRead none = ParseColumnView(SerializeColumnView(noColumns));
    EXPECT_EQ(none.outcome, ViewOutcome::Layout);
    EXPECT_TRUE(none.layout.columns.empty());
}

TEST(ColumnViewFile, ChecksWhatItReads)
{
    // The columns and frozen members are compared only when the expected outcome is Layout; in the
    // other rows their zeros are fillers.
    struct Case {
        const char* name;
        QByteArray bytes;
        ViewOutcome outcome;
        int columns;
        int frozen;
    };
    // The ids run from 0 to 288 and then 0 again, so each one is valid by itself. What is wrong is
    // the number of records, one more than the 289 columns.
    QByteArray tooMany;
    for (int i = 0; i < 290; ++i)
        tooMany += RecordView({{i % 289, "Caption"}}, true);
    // This case goes through SerializeColumnView, so its header is right and the refusal has to
    // come from the column id, not from an unknown file form.
    ColumnLayout bad;
    bad.columns = {{500, 80, QStringLiteral("X")}};
    const Case cases[] = {
        {"empty", QByteArray(), ViewOutcome::DefaultLayout, 0, 0},
        // A first id of 120 is the byte 'x': the grid stays as it was.
        {"first byte x", RecordView({{120, "Loans"}}, true), ViewOutcome::Incompatible, 0, 0},
        {"id 209 captioned ID", RecordView({{1, "Company Name"}, {209, "ID"}}, true), ViewOutcome::IncompatibleDefault,
         0, 0},
        {"89-byte records", RecordView({{0, "News"}, {272, "Alert"}, {1, "Company Name"}, {6, "Stock Price"}}, true),
         ViewOutcome::Layout, 4, 3},
        {"85-byte records", RecordView({{1, "Company Name"}, {6, "Stock Price"}}, false), ViewOutcome::Layout, 2, 0},
        {"id 500 in a record", RecordView({{1, "Company Name"}, {500, "Nothing"}}, true), ViewOutcome::DefaultLayout,
         0, 0},
        {"id 500 first", RecordView({{500, "Nothing"}}, true), ViewOutcome::DefaultLayout, 0, 0},
        {"negative id", RecordView({{-1, "Nothing"}}, true), ViewOutcome::DefaultLayout, 0, 0},
        {"290 records", tooMany, ViewOutcome::DefaultLayout, 0, 0},
        {"layout with id 500", SerializeColumnView(bad), ViewOutcome::DefaultLayout, 0, 0},
        {"garbage", QByteArray(40, '\x7f'), ViewOutcome::DefaultLayout, 0, 0},
    };
    for (const Case& c : cases) {
        const ColumnViewRead read = ParseColumnView(c.bytes);
        EXPECT_EQ(read.outcome, c.outcome) << c.name;
        if (c.outcome == ViewOutcome::Layout) {
            EXPECT_EQ(int(read.layout.columns.size()), c.columns) << c.name;
            EXPECT_EQ(read.layout.frozen, c.frozen) << c.name;
        }
    }
}

TEST(ColumnSets, QuickViewSets)
{
    const ColumnSet quarter = ColumnSetForCommand(35616);
    // The vector comparison covers the order too: 99, 100 and 101 come after 114, as the set shows
    // them.
    EXPECT_EQ(quarter.ids, (std::vector<ColumnId>{1,   2,   94,  95,  96,  97,  98,  102, 103, 104, 105, 106,
                                                  107, 108, 109, 110, 111, 112, 113, 114, 99,  100, 101}));
    EXPECT_EQ(quarter.frozen, 2);
    const ColumnSet general = ColumnSetForCommand(35607);
    EXPECT_EQ(general.ids.size(), 30u);
    EXPECT_EQ(general.frozen, 3);
    EXPECT_EQ(general.ids[5], 273);
    EXPECT_EQ(general.ids[6], 4);
    EXPECT_EQ(general.ids[13], 287);
    EXPECT_EQ(ColumnSetForCommand(35629).ids.size(), 22u);
    // A command without a column set gives an empty id list rather than an error.
    EXPECT_TRUE(ColumnSetForCommand(35630).ids.empty());
    // Every field sits in exactly one category of the picker.
    std::vector<int> seen(kColumnCount, 0);
    for (int k = 0; k < kCategoryCount; ++k)
        for (ColumnId id : CategoryFields(k)) {
            // The id is used directly as an index, so the categories may only hold ids from 0 to
            // kColumnCount - 1.
            ++seen[size_t(id)];
            EXPECT_EQ(CategoryOfColumn(id), k) << id;
        }
    // Counting the entries that are exactly 1 finds both mistakes at once: a field in no category
    // leaves a 0 and a field in two leaves a 2, and either lowers the count.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), kColumnCount);
}

TEST_F(ListWindowTest, QuickViewAndTheAutomaticViewAcrossReopening)
{
    WriteStatic({Record(1, "Acme", 10), Record(2, "Birch", 20)});
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->columnCount, 289);

    ASSERT_TRUE(view->OnCmdMsg(35616)); // "Latest &Quarter"
    EXPECT_EQ(Ids(*view), ColumnSetForCommand(35616).ids);
    EXPECT_EQ(view->model()->columnCount(), 23);
    EXPECT_EQ(view->GetFrozenCols(), 2);
    // Row 0 holds the headings and grid columns count from 1, while the id list counts from 0.
    // Column 3 is therefore ids[2], which is 94 in this set.
    EXPECT_EQ(view->ComposeStyle(0, 3).GetValue(), ColumnCaption(94));
    EXPECT_EQ(view->ComposeStyle(0, 3).GetUserAttribute(grid::kUserAttrColumnId).toInt(), 94);
    // The set is written to default3.kwv at once.
    EXPECT_TRUE(testutil::ReadAll(Path(QStringLiteral("default3.kwv"))).startsWith("\xFF\xFF\x01\x00\x0C\x00"));

    ASSERT_TRUE(view->OnCmdMsg(35908)); // "&Show All Columns"
    EXPECT_EQ(view->columnCount, 289);
    EXPECT_EQ(view->GetFrozenCols(), 3);
    EXPECT_EQ(Ids(*view), std::vector<ColumnId>(DefaultColumnOrder().begin(), DefaultColumnOrder().end()));

    // A set of my own: width and order survive closing and reopening the list.
    ASSERT_TRUE(view->OnCmdMsg(35610)); // "&Other Annual Data": 1, 2, 44, 45, 46
    // Column 3 holds id 44 when it gets its width. Moving column 5 (id 46) in front of it pushes
    // 44 to column 4, so after reopening the 123 is expected there: the width belongs to the
    // field, not to the position.
    view->SetColWidth(3, 123);
    view->MoveColumns(5, 5, 3);
    const std::vector<ColumnId> expected = {1, 2, 46, 44, 45};
    EXPECT_EQ(Ids(*view), expected);
    Close(view);

    CQLView* again = Open();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Ids(*again), expected);
    EXPECT_EQ(again->GetColWidth(4), 123);
    EXPECT_EQ(again->GetFrozenCols(), 2);
    EXPECT_EQ(again->ComposeStyle(0, 3).GetValue(), ColumnCaption(46));
}

TEST_F(ListWindowTest, BadViewFilesLeaveTheGridOrGiveTheDefault)
{
    WriteStatic({Record(1, "Acme", 10)});
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    // A small set is shown first so that the outcomes below can be told apart. From the full
    // default grid, a view left alone and a view reset to the default would look the same.
    ASSERT_TRUE(view->OnCmdMsg(35619)); // "Bro&kerage"
    const std::vector<ColumnId> before = Ids(*view);

    prompts::ScriptedPrompts prompts;
    ASSERT_TRUE(testutil::WriteAll(Path(QStringLiteral("x.kwv")), RecordView({{120, "Loans"}}, true)));
    CCustomizeColumns(*view, 1).LoadView(Path(QStringLiteral("x.kwv")));
    EXPECT_EQ(prompts.LastText(),
              QStringLiteral("Attempting to read incompatible view file. This view will have to be resaved."));
    EXPECT_EQ(Ids(*view), before);

    // The first record is good and the second is not, yet nothing of the first is kept: the grid
    // goes to the full default of 289 columns with 3 frozen.
    ASSERT_TRUE(testutil::WriteAll(Path(QStringLiteral("bad.kwv")), RecordView({{1, "Company Name"}, {500, "X"}}, true)));
    CCustomizeColumns(*view, 1).LoadView(Path(QStringLiteral("bad.kwv")));
    EXPECT_EQ(view->columnCount, 289);
    EXPECT_EQ(view->GetFrozenCols(), 3);

    // An older record view: its ids and widths, frozen only with News, Name and Alert.
    ASSERT_TRUE(testutil::WriteAll(Path(QStringLiteral("old.kwv")),
                                   RecordView({{1, "Company Name"}, {6, "Stock Price"}, {9, "Beta"}}, true)));
    CCustomizeColumns(*view, 1).LoadView(Path(QStringLiteral("old.kwv")));
    EXPECT_EQ(Ids(*view), (std::vector<ColumnId>{1, 6, 9}));
    // 70 is the width RecordView writes into each record, so it must have come from the file.
    EXPECT_EQ(view->GetColWidth(2), 70);
    EXPECT_EQ(view->GetFrozenCols(), 0);
    // Three files were loaded but only the incompatible one spoke up. The bad file and the older
    // one are handled without a message.
    EXPECT_EQ(prompts.asked.size(), 1u);
}

TEST_F(ListWindowTest, DialogBuildsSavesAndLoadsAView)
{
    WriteStatic({Record(1, "Acme", 10)});
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    prompts::ScriptedPrompts prompts;
    CCustomizeColumns dialog(*view, 0);
    // Saves a picture of the dialog when the environment variable names a folder. The checks below
    // do not depend on it.
    if (qEnvironmentVariableIsSet("PRYX_SHOTS")) {
        dialog.resize(700, 520);
        dialog.grab().save(qEnvironmentVariable("PRYX_SHOTS") + "/customize.png");
    }
    EXPECT_EQ(dialog.List()->count(), 289);
    EXPECT_EQ(dialog.Tree()->topLevelItemCount(), 23);

    // The dialog works on the open view directly, so the view is checked after each step without
    // closing the dialog.
    dialog.HideAll();
    EXPECT_EQ(view->columnCount, 0);
    // A category with fields left shows all of them; once empty it shows nothing.
    dialog.Tree()->setCurrentItem(dialog.FindTreeItem(QStringLiteral("Brokerage")));
    dialog.Show();
    dialog.Show();
    EXPECT_EQ(Ids(*view), (std::vector<ColumnId>{134, 135, 136, 137}));
    // A field whose label holds a category name is still a field.
    dialog.Tree()->setCurrentItem(dialog.FindTreeItem(QStringLiteral("Estimate By")));
    dialog.Show();
    EXPECT_EQ(view->columnCount, 5);
    // Moving the first row up and the last of the five rows (row 4) down must leave the order as
    // it was.
    dialog.List()->setCurrentRow(0);
    dialog.MoveUp();
    dialog.List()->setCurrentRow(4);
    dialog.MoveDown();
    EXPECT_EQ(Ids(*view), (std::vector<ColumnId>{134, 135, 136, 137, 276}));
    // A move from the middle swaps neighbours: row 1 is 135 and changes places with 136.
    dialog.List()->setCurrentRow(1);
    dialog.MoveDown();
    EXPECT_EQ(Ids(*view), (std::vector<ColumnId>{134, 136, 135, 137, 276}));
    // A hidden field returns as the last leaf of its category.
    dialog.List()->setCurrentRow(0);
    dialog.Hide();
    // All four Brokerage fields were shown before, so its branch was empty and the single child
    // can only be the field just hidden.
    QTreeWidgetItem* brokerage = dialog.FindTreeItem(QStringLiteral("Brokerage"));
    ASSERT_EQ(brokerage->childCount(), 1);
    EXPECT_EQ(brokerage->child(0)->data(0, Qt::UserRole).toInt(), 134);

    // The answer has no extension; the save adds .kwv, as the file check shows.
    prompts.fileAnswers.push_back(Path(QStringLiteral("mine")));
    dialog.OnSave();
    ASSERT_TRUE(QFile::exists(Path(QStringLiteral("mine.kwv"))));
    EXPECT_EQ(view->GetFrozenCols(), 1);

    // Showing all columns first wipes out the saved arrangement, so the four columns expected
    // after the load can only come from the file.
    dialog.ShowAllColumns();
    EXPECT_EQ(view->columnCount, 289);
    prompts.fileAnswers.push_back(Path(QStringLiteral("mine.kwv")));
    dialog.OnLoad();
    EXPECT_EQ(Ids(*view), (std::vector<ColumnId>{136, 135, 137, 276}));
    // The dialog's own list must follow the loaded view, not just the grid.
    EXPECT_EQ(dialog.List()->count(), 4);
    EXPECT_EQ(dialog.List()->item(0)->text(), ColumnCaption(136));
}

} // namespace column_views_test
