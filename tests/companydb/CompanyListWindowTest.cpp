// The company list window: visible rows, header sorting, captions, user-defined
// columns, column moves, ticker lists, clicks and keys, status texts.
#include "appservices/core/PryxAppBase.h"
#include "companydb/core/CompanySort.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLDoc.h"
#include "companydb/ui/CQLView.h"
#include "companydb/ui/CompanyListServices.h"
#include "tests/common/ListWindowHost.h"
#include "platform/core/Missing.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "platform/ui/CColumnWidthDlg.h"
#include "platform/ui/MyStatusBar.h"
#include "tests/common/TestUtil.h"
#include "tests/common/CompanyFixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <thread>
#include <ctime>

namespace company_list_window_test {

namespace {

// The ticker follows from the id (7 gives "T7"), and fields without a parameter are zero. With the
// default flags of 1 the record is one the list shows.
CompanyRecord MakeRecord(int32_t id, const char* name, float price, int16_t passing = 1, int16_t included = 1)
{
    CompanyRecord r;
    std::memset(&r, 0, sizeof r);
    CompanyRecord::SetText(r.name, QString::fromLatin1(name));
    CompanyRecord::SetText(r.ticker, QStringLiteral("T%1").arg(id));
    r.id = id;
    r.lastPrice = price;
    r.passing = passing;
    r.included = included;
    return r;
}

// Builds the time in the machine's own zone. tm counts years from 1900 and months from 0, and
// tm_isdst = -1 leaves it to mktime to find out whether summer time applies on that day.
int64_t LocalTime(int y, int mo, int d, int h = 12, int mi = 0)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Grid columns count from 1 and columnIds from 0, so column c is found at index c - 1. Tests look
// columns up by id because the position depends on the column order. An id that isn't shown gives
// -1.
int ColumnOf(const CQLView& view, ColumnId id)
{
    for (int c = 1; c <= view.columnCount; ++c)
        if (view.columnIds[size_t(c - 1)] == id)
            return c;
    return -1;
}

// Gives each test an application, an empty data folder and a window host of its own. Members are
// destroyed in reverse order, so lists, declared after app and dir, goes before the application
// and the folder its windows work with.
struct ListFixture : ::testing::Test {
    CPryxAppBase app;
    QTemporaryDir dir;
    ListWindowHost lists;
    std::vector<int> openedKinds;

    void SetUp() override
    {
        app.Settings().dataFolder = dir.path();
        app.Settings().intradayPricesDate = LocalTime(2004, 1, 9, 15, 45);
        app.Settings().weeklyDataDate = LocalTime(2004, 1, 9);
        app.m_ShowMaximized = 0;
        // Report windows are not opened: the opener only notes the kind asked for, which the click
        // test reads back from openedKinds.
        app.SetWindowOpener([this](int kind) { openedKinds.push_back(kind); });
        ListServices().SetCurrentScreenName(QStringLiteral("Full Database"));
        // The sort state is shared by the whole process, so it is reset here. Otherwise a header
        // sort made in one test would order the rows of the next.
        CurrentSortState() = SortState();
        lists.Resize(900, 600);
    }

    // Saves through CompanyTable, so the file has the layout the application itself writes. It
    // must run before Open, which reads the file. A failed ASSERT here leaves only this helper,
    // not the test that called it.
    void WriteStatic(const std::vector<CompanyRecord>& records)
    {
        CompanyTable table;
        for (const auto& r : records)
            testutil::Append(table, r);
        ASSERT_TRUE(table.SaveFile(QDir(dir.path()).filePath(QStringLiteral("static.kwd"))).ok);
    }

    // A ticker list is nothing but 4-byte company ids, one after another, with no header: three
    // ids make a file of 12 bytes.
    void WriteTickerList(const QString& name, const std::vector<int32_t>& ids)
    {
        QByteArray bytes(int(ids.size() * 4), '\0');
        std::memcpy(bytes.data(), ids.data(), ids.size() * 4);
        ASSERT_TRUE(testutil::WriteAll(QDir(dir.path()).filePath(name), bytes));
    }

    // An empty name opens the full database, any other the ticker list of that name in the data
    // folder. The result is null when no frame was opened, so callers check it before use.
    CQLView* Open(const QString& list = {})
    {
        CQLChildFrame* frame = lists.Open(list.isEmpty() ? QString() : QDir(dir.path()).filePath(list));
        return frame ? frame->view : nullptr;
    }

    // Reads the names through the visible rows, which count from 1, so the result shows both the
    // filter and the current order. Going through the table's records instead would show neither.
    static QStringList Names(CQLView* view)
    {
        QStringList names;
        for (int row = 1; row <= view->VisibleCount(); ++row)
            names << CompanyRecord::Text(view->RecordAtRow(row)->name);
        return names;
    }
};

} // namespace

TEST_F(ListFixture, OpensEveryCompanyWithTitleAndStatusTexts)
{
    WriteStatic({MakeRecord(3, "Cobalt", 10), MakeRecord(1, "Acme", 20, 0, 0), MakeRecord(2, "Birch", 30)});
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    CQLChildFrame* frame = view->Frame();
    ASSERT_NE(frame, nullptr);
    // "Full Database" shows every company, whatever flags the file carried.
    EXPECT_EQ(view->VisibleCount(), 3);
    EXPECT_EQ(view->GetGridModel(), view);
    // The Qt model counts data cells only. Row 0 and column 0 of the grid are headers, so the
    // grid's columns 1 to 289 are the model's 0 to 288.
    EXPECT_EQ(view->model()->rowCount(), 3);
    EXPECT_EQ(view->model()->columnCount(), 289);
    EXPECT_EQ(frame->MessageText(), QStringLiteral("3 Records"));
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Full Database"));
    EXPECT_EQ(frame->Document()->GetTitle(), QStringLiteral("Full Database"));
    ASSERT_NE(frame->StatusBar(), nullptr);
    EXPECT_EQ(frame->StatusBar()->IndicatorId(1), 122);
    EXPECT_EQ(frame->StatusBar()->IndicatorId(2), 116);
    EXPECT_EQ(frame->WeeklyText(), QStringLiteral(" Weekly as of: 01/09/04"));
    EXPECT_EQ(frame->PricesText(), QStringLiteral(" Prices as of: 01/09/04 03:45 PM"));
    EXPECT_EQ(app.m_QLWindowOpen, 1);
    // Before the first click no record is current. The index then is -9999, as 0 would mean the
    // first record.
    EXPECT_EQ(view->table.currentRecord, -9999);
    // Column 2 of the default order is the Alert column; its header carries its id and a tip.
    const grid::GridStyle header = view->ComposeStyle(0, ColumnOf(*view, 6));
    EXPECT_EQ(header.GetValue(), QStringLiteral("Stock Price"));
    EXPECT_EQ(header.GetUserAttribute(grid::kUserAttrColumnId).toInt(), 6);
    EXPECT_EQ(header.GetUserAttribute(grid::kUserAttrMultiLineTip).toString(),
              QStringLiteral("The latest price of a share of a company's common stock."));
    EXPECT_EQ(view->ComposeStyle(1, ColumnOf(*view, 1)).GetValue(), CompanyRecord::Text(view->RecordAtRow(1)->name));

    // Edit > Format > "Column Width...": every column takes the width entered.
    testutil::DriveDialog<CColumnWidthDlg>("Column Width", [](CColumnWidthDlg* dlg) {
        dlg->Edit()->setText(QStringLiteral("33"));
        dlg->accept();
    });
    EXPECT_TRUE(view->OnCmdMsg(CQLView::kCmdColumnWidth));
    EXPECT_EQ(view->GetColWidth(1), 33);
    EXPECT_EQ(view->GetColWidth(289), 33);
    EXPECT_TRUE(view->HasHandler(CQLView::kCmdRowHeight));

    frame->close();
    // A closed window is deleted later, from the event loop, and none is running here. Sending the
    // deferred deletions by hand makes the frame go now, so the count of open windows can be
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(app.m_QLWindowOpen, 0);
}

// The date boxes show their whole texts, an evening's prices time included: they are sized
// from a date, not from their labels alone.
TEST_F(ListFixture, TheDateBoxesShowTheirWholeTexts)
{
    app.Settings().intradayPricesDate = LocalTime(2026, 12, 15, 20, 45);
    app.Settings().weeklyDataDate = LocalTime(2026, 12, 11);
    WriteStatic({MakeRecord(1, "Acme", 20)});
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    CQLChildFrame* frame = view->Frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->WeeklyText(), QStringLiteral(" Weekly as of: 12/11/26"));
    EXPECT_EQ(frame->PricesText(), QStringLiteral(" Prices as of: 12/15/26 08:45 PM"));
    // The weekly and the prices box are the only line edits expected in the status bar. Another
    // one would fail the count before the widths are compared.
    const QList<QLineEdit*> boxes = frame->StatusBar()->findChildren<QLineEdit*>();
    ASSERT_EQ(boxes.size(), 2);
    for (QLineEdit* box : boxes)
        // The line edit keeps two pixels free on either side of its text.
        EXPECT_GE(box->width() - 4, box->fontMetrics().horizontalAdvance(box->text())) << box->text().toStdString();
}

// The status bar names the prices' time as every window does, in any user's locale: a 15:55
// quote is "03:55 PM" under de_DE (no dropped AM/PM) and under ja_JP (no mangled one).
TEST_F(ListFixture, TheStatusBarShowsThePricesTimeAlikeInEveryLocale)
{
    app.Settings().intradayPricesDate = LocalTime(2026, 3, 14, 15, 55);
    app.Settings().weeklyDataDate = LocalTime(2026, 3, 13);
    WriteStatic({MakeRecord(1, "Acme", 20)});
    for (const char* locale : {"en_US", "en_GB", "de_DE", "fr_FR", "ja_JP"}) {
        // Declared inside the loop, so the locale holds for one round: the window is opened, read
        // and destroyed under it, and the former locale is back before the next round starts.
        const testutil::ScopedUserLocale user(locale);
        CQLView* view = Open();
        ASSERT_NE(view, nullptr) << locale;
        CQLChildFrame* frame = view->Frame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->PricesText().toStdString(), " Prices as of: 03/14/26 03:55 PM") << locale;
        EXPECT_EQ(frame->WeeklyText().toStdString(), " Weekly as of: 03/13/26") << locale;
        frame->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ListFixture, MissingDataFileWarnsAndShowsNothing)
{
    // Has to exist before Open, because the warning comes up while the list opens. It takes the
    // message's text, so nobody has to answer it.
    prompts::ScriptedPrompts prompts;
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(prompts.LastText(), QStringLiteral("Unable To Open Data File"));
    EXPECT_EQ(view->VisibleCount(), 0);
    EXPECT_EQ(view->Frame()->MessageText(), QStringLiteral("0 Records"));
}

TEST_F(ListFixture, ShowsExactlyRecordsPassingAndIncluded)
{
    WriteStatic({MakeRecord(1, "A", 1), MakeRecord(2, "B", 1), MakeRecord(3, "C", 1), MakeRecord(4, "D", 1),
                 MakeRecord(5, "E", 1)});
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    struct Case {
        int16_t passing, included;
    };
    // Both flags must be non-zero, and any non-zero value will do: A (1,1) and E (2,5) show, while
    // B, C and D each have a 0 and are hidden.
    const Case flags[] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}, {2, 5}};
    for (int i = 0; i < 5; ++i) {
        view->table.Record(i).passing = flags[i].passing;
        view->table.Record(i).included = flags[i].included;
    }
    // Flags written straight into the table change nothing on screen. The visible rows, the
    // model's row count and the record text follow only when the filter is applied again.
    view->UpdateFilteredRows();
    EXPECT_EQ(Names(view), (QStringList{"A", "E"}));
    EXPECT_EQ(view->model()->rowCount(), 2);
    EXPECT_EQ(view->Frame()->MessageText(), QStringLiteral("2 Records"));

    // Resetting the filter lets every record included with 1 pass again.
    view->OnResetFilter();
    // C (0,1) comes back because it is included. B and D have included 0, so the reset does not
    // bring them back, and E stays as it was visible already.
    EXPECT_EQ(Names(view), (QStringList{"A", "C", "E"}));
    EXPECT_EQ(view->Frame()->MessageText(), QStringLiteral("3 Records"));
}

TEST_F(ListFixture, HeaderDoubleClickSortsAscendingThenDescendingMissingLast)
{
    WriteStatic({MakeRecord(1, "Mid", 20), MakeRecord(2, "None", MISSING_VALUE), MakeRecord(3, "Low", 5),
                 MakeRecord(4, "High", 90)});
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    view->resize(800, 500);
    const int col = ColumnOf(*view, 6);  // Stock Price
    // The header is scrolled first so that the column lies within the viewport; a position outside
    // it would hit nothing. The click then goes to the middle of the section, away from its edges,
    // where a double click is taken for the resize handle.
    view->horizontalHeader()->setOffset(0);
    view->scrollTo(view->model()->index(0, col - 1));
    QHeaderView* header = view->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(col - 1) + view->GetColWidth(col) / 2, 10);

    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(CurrentSortState().field, 6);
    EXPECT_EQ(Names(view), (QStringList{"Low", "Mid", "High", "None"}));
    // A second double click on the same column turns the direction round. The prices 5, 20, 90
    // become 90, 20, 5, but the record without a price stays last: a plain reversal would put it
    // first.
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(CurrentSortState().direction, -1);
    EXPECT_EQ(Names(view), (QStringList{"High", "Mid", "Low", "None"}));
    EXPECT_EQ(view->ComposeStyle(4, col).GetValue(), QString());  // the missing price shows empty
}

TEST_F(ListFixture, AnnualReturnCaptionsCountBackFromThePricesYear)
{
    WriteStatic({MakeRecord(1, "A", 1)});
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    // With prices from 2004, the last full year is 2003. Field 149 shows that year and each later
    // one a year less, down to 2003 - 9 = 1994 for field 158.
    for (int k = 149; k <= 158; ++k)
        EXPECT_EQ(view->ComposeStyle(0, ColumnOf(*view, k)).GetValue(), QStringLiteral("Total Return %1").arg(2003 - (k - 149)));
    // columnStyles is indexed by column id, not by position, so no ColumnOf is needed here.
    EXPECT_EQ(view->columnStyles[149].GetValue(), QStringLiteral("Total Return 2003"));
    EXPECT_EQ(view->columnStyles[149].GetUserAttribute(grid::kUserAttrColumnId).toInt(), 149);

    // Prices dated early in a year: the captions follow that year.
    app.Settings().intradayPricesDate = LocalTime(2010, 1, 2);
    // The new date is seen by a list opened after the change. 2010 gives 2009 for field 149 and
    // 2000 for field 158, even though only two days of the year have begun.
    CQLView* second = Open();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->ComposeStyle(0, ColumnOf(*second, 149)).GetValue(), QStringLiteral("Total Return 2009"));
    EXPECT_EQ(second->ComposeStyle(0, ColumnOf(*second, 158)).GetValue(), QStringLiteral("Total Return 2000"));
}

TEST_F(ListFixture, UserDefinedColumnsAreCaptionedFromTheDefinitionsFile)
{
    WriteStatic({MakeRecord(1, "A", 1)});
    const QString udv = QDir(dir.path()).filePath(QStringLiteral("udv30.kwu"));
    ASSERT_FALSE(QFile::exists(udv));
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    // Missing: created with twenty default definitions.
    const QByteArray bytes = testutil::ReadAll(udv);
    // Twenty definitions of 1128 bytes each make 22560. Within a definition the name starts at 0,
    // the formula at 81 and a double at 1112, so the fourth definition's name is at 3 * 1128 =
    // 3384. A change to this layout would make existing files unreadable.
    ASSERT_EQ(bytes.size(), 22560);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(QString::fromLatin1(bytes.constData() + i * 1128), QStringLiteral("User-Defined %1").arg(i + 1));
        EXPECT_EQ(bytes[i * 1128 + 81], '\0');  // empty formula
        double d = 0;
        std::memcpy(&d, bytes.constData() + i * 1128 + 1112, 8);
        EXPECT_EQ(d, -9999.0);
    }
    EXPECT_EQ(view->ComposeStyle(0, ColumnOf(*view, 252)).GetValue(), QStringLiteral("User-Defined 1"));

    // An existing file names the columns.
    QByteArray edited = bytes;
    // Eleven bytes are the ten characters and the terminator, which cuts off what is left of the
    // longer default name. This is definition 3 counted from 0, so it names column id 252 + 3 =
    // 255.
    std::memcpy(edited.data() + 3 * 1128, "Cash Ratio", 11);
    ASSERT_TRUE(testutil::WriteAll(udv, edited));
    CQLView* second = Open();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->ComposeStyle(0, ColumnOf(*second, 255)).GetValue(), QStringLiteral("Cash Ratio"));
    EXPECT_EQ(second->columnStyles[255].GetValue(), QStringLiteral("Cash Ratio"));
}

TEST_F(ListFixture, MovingColumnsResetsTheSortKeysEveryTime)
{
    WriteStatic({MakeRecord(1, "A", 1)});
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    // A full copy of the order, not a reference: the view's own array changes with each move, and
    // the last check compares the two.
    const std::array<ColumnId, kColumnCount> before = view->columnIds;
    Profile& profile = Profile::User();
    // The keys are set to non-zero values before each move. Without the second call, the zeros
    // left by the first move would pass for a reset by the second.
    auto setKeys = [&] {
        profile.WriteInt("Settings", "SortKey1", 5);
        profile.WriteInt("Settings", "SortKey2", 6);
        profile.WriteInt("Settings", "SortKey3", 7);
    };
    // A key that is absent reads as -1, so "0 0 0" proves that zeros were written and not that the
    // keys were removed.
    auto keys = [&] {
        return QStringLiteral("%1 %2 %3")
            .arg(profile.GetInt("Settings", "SortKey1", -1))
            .arg(profile.GetInt("Settings", "SortKey2", -1))
            .arg(profile.GetInt("Settings", "SortKey3", -1));
    };
    setKeys();
    // The third argument is the column where the block's first column ends up, counted in the
    // finished order: column 3 (index 2) becomes column 10 (index 9). That is why moving 10-11 to
    // 3 undoes it exactly.
    ASSERT_TRUE(view->MoveColumns(3, 4, 10));
    EXPECT_EQ(keys(), QStringLiteral("0 0 0"));
    // The block lands at columns 10-11; columns 5-11 moved up to 3-9.
    EXPECT_EQ(view->columnIds[9], before[2]);
    EXPECT_EQ(view->columnIds[10], before[3]);
    EXPECT_EQ(view->columnIds[2], before[4]);
    EXPECT_EQ(view->columnIds[8], before[10]);
    // The header cells moved with the ids.
    EXPECT_EQ(view->ComposeStyle(0, 10).GetUserAttribute(grid::kUserAttrColumnId).toInt(), before[2]);
    EXPECT_EQ(view->ComposeStyle(0, 10).GetValue(), ColumnCaption(before[2]));

    setKeys();
    ASSERT_TRUE(view->MoveColumns(10, 11, 3));  // back where they were
    EXPECT_EQ(view->columnIds, before);
    EXPECT_EQ(keys(), QStringLiteral("0 0 0"));
}

TEST_F(ListFixture, TickerListShowsItsCompaniesInFileOrder)
{
    WriteStatic({MakeRecord(10, "Ten", 1), MakeRecord(20, "Twenty", 1), MakeRecord(30, "Thirty", 1),
                 MakeRecord(40, "Forty", 1)});
    WriteTickerList(QStringLiteral("Growth.kwt"), {30, 99, 10, 30});  // an unknown id is skipped, a repeated one shown twice
    CQLView* view = Open(QStringLiteral("Growth.kwt"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Names(view), (QStringList{"Thirty", "Ten", "Thirty"}));
    EXPECT_EQ(view->Frame()->windowTitle(), QStringLiteral("Growth"));
    EXPECT_EQ(ListServices().CurrentScreenName(), QStringLiteral("Growth"));
    EXPECT_EQ(view->Frame()->MessageText(), QStringLiteral("3 Records"));
    EXPECT_EQ(CurrentSortState().field, 209);
    // The records themselves stay in company id order.
    QList<int32_t> order;
    for (int i = 0; i < view->table.RecordCount(); ++i)
        order << view->table.Record(i).id;
    EXPECT_EQ(order, (QList<int32_t>{10, 20, 30, 40}));
    // The list's rows are kept apart from the records, and this flag stays 0. A mark on a record
    // could not show the same company twice or keep the file's order.
    for (int i = 0; i < view->table.RecordCount(); ++i)
        EXPECT_EQ(view->table.Record(i).chartListFlag, 0);

    // A name without "." titles the window with the whole name.
    WriteTickerList(QStringLiteral("Plain"), {20});
    CQLView* plain = Open(QStringLiteral("Plain"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->Frame()->windowTitle(), QStringLiteral("Plain"));
    EXPECT_EQ(Names(plain), QStringList{"Twenty"});
}

TEST_F(ListFixture, OversizedOrUnreadableTickerLists)
{
    WriteStatic({MakeRecord(1, "One", 1), MakeRecord(2, "Two", 1)});
    // Id 77 is unknown and is skipped wherever it stands. Record 1 is named only at index 9200, so
    // it would show up as a second row if the file were read to its end.
    std::vector<int32_t> many(9500, 77);
    many[0] = 2;
    many[9200] = 1;  // past the 9000 ids that are read
    WriteTickerList(QStringLiteral("Big.kwt"), many);
    CQLView* view = Open(QStringLiteral("Big.kwt"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Names(view), QStringList{"Two"});

    // Set up only now, for the one load that is meant to fail. That load reports false to its
    // caller as well as showing the message.
    prompts::ScriptedPrompts prompts;
    EXPECT_FALSE(view->LoadTickerList(QDir(dir.path()).filePath(QStringLiteral("absent.kwt"))));
    EXPECT_EQ(prompts.LastText(), QStringLiteral("Unable to open ticker list -  read failure - 002!"));
}

TEST_F(ListFixture, ClicksMoveTheArrowAndOpenReports)
{
    // The blanks after the name are deliberate: the report's title must come without them.
    WriteStatic({MakeRecord(1, "Acme Corp   ", 1), MakeRecord(2, "Birch", 1), MakeRecord(3, "Cobalt", 1)});
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    // Record 2 is row 3. Its flag makes the commentary cell there open a report.
    view->table.Record(2).commentaryFlag = '3';

    // The corner cell, row 0 and column 0, selects the whole table.
    EXPECT_TRUE(view->OnLButtonClickedRowCol(0, 0, {}, {}));
    EXPECT_TRUE(view->IsTableSelected());

    view->OnLButtonClickedRowCol(2, ColumnOf(*view, 1), {}, {});
    // Rows count from 1 and records from 0, so row 2 is record 1. The application's current index
    // follows the record, not the row.
    EXPECT_EQ(view->table.currentRecord, 1);
    EXPECT_EQ(view->arrowRow, 2);
    EXPECT_EQ(app.Settings().currentCompanyIndex, 1);
    // A column header moves the arrow to row 0 but leaves the current record alone, so commands
    // that work on a company still have one.
    view->OnLButtonClickedRowCol(0, 5, {}, {});  // a column header
    EXPECT_EQ(view->table.currentRow, 0);
    EXPECT_EQ(view->arrowRow, 0);
    EXPECT_EQ(view->table.currentRecord, 1);

    // The ticker leaves the report page as it was, and the commentary cell sets it to 5. Starting
    // from -1 shows the difference.
    app.m_ReportPage = -1;
    EXPECT_TRUE(view->OnLButtonClickedRowCol(1, ColumnOf(*view, 2), {}, {}));  // the ticker
    ASSERT_EQ(openedKinds, std::vector<int>{6});
    EXPECT_EQ(app.m_strNextTitle, QStringLiteral("Acme Corp"));
    EXPECT_EQ(app.m_ReportPage, -1);
    // The application holds the chosen record as raw bytes, so it is read back through a cast to
    // the record type.
    EXPECT_EQ(reinterpret_cast<const CompanyRecord*>(app.m_CurrentRecord.constData())->id, 1);

    EXPECT_TRUE(view->OnLButtonClickedRowCol(3, ColumnOf(*view, 272), {}, {}));  // new commentary
    EXPECT_EQ(app.m_ReportPage, 5);
    EXPECT_FALSE(view->OnLButtonClickedRowCol(2, ColumnOf(*view, 0), {}, {}));  // no news: an ordinary cell
    // Still two: the ticker and the commentary each opened a report, and the plain cell added
    // none.
    EXPECT_EQ(openedKinds.size(), 2u);

    // A right click on a header is not taken. On a cell it notes the column for the commands that
    // follow and makes that row's record current, here row 3 and record 2.
    EXPECT_FALSE(view->OnRButtonClickedRowCol(0, 3, {}, {}));
    view->OnRButtonClickedRowCol(3, 7, {}, {});
    EXPECT_EQ(view->contextColumn, 7);
    EXPECT_EQ(view->table.currentRecord, 2);
}

TEST_F(ListFixture, ArrowKeysKeepColumnTwoAndStopAtTheEnds)
{
    WriteStatic({MakeRecord(1, "A", 1), MakeRecord(2, "B", 1), MakeRecord(3, "C", 1)});
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    // Each key sent here must be reported as handled, even where the cell doesn't move. Otherwise
    // the key would go on to the grid's own handling.
    auto press = [&](int key, Qt::KeyboardModifiers mods = {}) {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        EXPECT_TRUE(view->ProcessKeys(&e));
    };
    auto current = [&] {
        int r = 0, c = 0;
        view->GetCurrentCell(r, c);
        return std::make_pair(r, c);
    };
    // Up in row 1 changes nothing, so column 7 stays. Down goes to the next row and to column 2,
    // Shift+Down is swallowed, and Right moves one column. The last two Downs go from (2,3) to
    // (3,2) and then stop there.
    view->SetCurrentCell(1, 7);
    press(Qt::Key_Up);
    EXPECT_EQ(current(), std::make_pair(1, 7));
    press(Qt::Key_Down);
    EXPECT_EQ(current(), std::make_pair(2, 2));
    press(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(current(), std::make_pair(2, 2));
    press(Qt::Key_Right);
    EXPECT_EQ(current(), std::make_pair(2, 3));
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(current(), std::make_pair(3, 2));
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, {});
    EXPECT_FALSE(view->ProcessKeys(&other));
}

TEST_F(ListFixture, CompanyNameSearch)
{
    WriteStatic({MakeRecord(1, "Alpha", 1), MakeRecord(2, "Beta Corp", 1), MakeRecord(3, "Bethel", 1)});
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    int r = 0, c = 0;
    // Case is ignored, and the first match from the top wins: "bet" fits both Beta Corp and
    // Bethel, and row 2 is chosen. An empty text counts as found and goes to row 1.
    EXPECT_TRUE(view->SearchCompanyName(QStringLiteral("bet")));
    view->GetCurrentCell(r, c);
    EXPECT_EQ(std::make_pair(r, c), std::make_pair(2, 2));
    EXPECT_FALSE(view->SearchCompanyName(QStringLiteral("zz")));
    EXPECT_TRUE(view->SearchCompanyName(QString()));
    view->GetCurrentCell(r, c);
    EXPECT_EQ(r, 1);

    // Enter in the main frame's company-name box reaches the active list as command 1089.
    app.m_strCompanyComboText = QStringLiteral("bethel");
    EXPECT_TRUE(view->OnCmdMsg(CQLView::kCmdCompanyCombo));
    view->GetCurrentCell(r, c);
    EXPECT_EQ(std::make_pair(r, c), std::make_pair(3, 2));
}

// Closing while the intraday prices cycle holds the window waits for the cycle. (A dataset
// command's hold is tested running the command, beside the export commands.)
TEST_F(ListFixture, ClosingWaitsForTheIntradayCycle)
{
    WriteStatic({MakeRecord(1, "A", 1)});
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    // Turns null when the frame is destroyed, which is how the end of the delayed close is
    // noticed. A plain pointer would be left dangling.
    QPointer<CQLChildFrame> frame = view->Frame();
    ASSERT_NE(frame, nullptr);

    frame->mutex.lock();  // a cycle is running
    // close() must return at once with false. If it waited for the mutex it would never come back,
    // since this thread holds it.
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(frame->closing.load(), 1);
    frame->UpdateStatusText();  // a closing frame's texts stay as they are
    EXPECT_EQ(frame->MessageText(), QStringLiteral("1 Records"));
    frame->mutex.unlock();
    // qWaitFor keeps events running, which the postponed close needs. The mutex is released first
    // because the close cannot finish while it is held. The minute is only an upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame.isNull(); }, 60000));
}

namespace {
// Makes the window's content refuse to close (as a document that says no would).
struct RefuseClose : QObject {
    // Ignoring the event makes the widget's close() report false, and returning true keeps the
    // event from the widget, which could accept it after all.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::Close)
            return false;
        e->ignore();
        return true;
    }
};
} // namespace

TEST_F(ListFixture, RefusedCloseKeepsTheStatusTextsUpdating)
{
    WriteStatic({MakeRecord(1, "A", 1), MakeRecord(2, "B", 2)});
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    QPointer<CQLChildFrame> frame = view->Frame();
    ASSERT_NE(frame, nullptr);
    RefuseClose refuse;
    frame->widget()->installEventFilter(&refuse);

    // Refused at once, and refused after waiting for a running cycle.
    for (bool cycleRunning : {false, true}) {
        if (cycleRunning)
            frame->mutex.lock();
        EXPECT_FALSE(frame->close());
        if (cycleRunning) {
            EXPECT_EQ(frame->closing.load(), 1);
            frame->mutex.unlock();
        }
        // After a refusal the closing mark must go back to 0, or the frame would keep its texts
        // frozen for good. The frame pointer is tested first in case the close went through.
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame && frame->closing.load() == 0; }, 60000)) << cycleRunning;
        // The text is cleared first, so "2 Records" can only come from the update that follows and
        // not from an earlier one.
        frame->SetMessageText(QString());
        frame->UpdateStatusText();
        EXPECT_EQ(frame->MessageText(), QStringLiteral("2 Records")) << cycleRunning;
    }
    frame->widget()->removeEventFilter(&refuse);
    EXPECT_TRUE(frame->close());
}

TEST_F(ListFixture, AWorkerKeepsWhatItTookOfAFrameThatCloses)
{
    WriteStatic({MakeRecord(1, "A", 1)});
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    QPointer<CQLChildFrame> frame = view->Frame();
    ASSERT_NE(frame, nullptr);

    // The intraday thread takes the list, then the window closes and goes before the
    // thread gets to its mutex.
    const auto links = CQLChildFrame::FrameLinks();
    // The link is an object apart from the frame and holds the mutex and the closing mark. The
    // copies in this vector keep it alive after the frame has gone, while a new call to FrameLinks
    // no longer returns it.
    ASSERT_EQ(links.size(), 1u);
    EXPECT_TRUE(frame->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(frame.isNull());
    EXPECT_TRUE(CQLChildFrame::FrameLinks().empty());

    // The thread has its own copy of the link and touches nothing else of the window. Locking a
    // mutex inside the frame would use freed memory here, as the frame is already destroyed.
    std::thread worker([link = links[0]] {
        std::lock_guard hold(link->mutex);
        link->ShowQuotesUpdating();
        link->UpdateStatusText();
        EXPECT_EQ(link->closing.load(), 1);
    });
    // Joined before events are processed, so all that the thread has asked of the window is queued
    // by then.
    worker.join();
    QCoreApplication::processEvents();  // whatever it asked for finds the frame gone
    EXPECT_TRUE(links[0]->frame.isNull());
}

TEST_F(ListFixture, ScrollTipsNameTheCompanyAndTheColumn)
{
    WriteStatic({MakeRecord(1, "Alpha", 1), MakeRecord(2, "Beta", 1), MakeRecord(3, "Gamma", 1)});
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    // Rows 1 to 3 have a company. Row 0 is the header and row 4 is past the end, so both give an
    // empty tip, as does column 290, one past the last.
    EXPECT_EQ(view->GetScrollTipText(Qt::Vertical, 2), QStringLiteral("Beta"));
    EXPECT_EQ(view->GetScrollTipText(Qt::Vertical, 0), QString());
    EXPECT_EQ(view->GetScrollTipText(Qt::Vertical, 4), QString());
    EXPECT_EQ(view->GetScrollTipText(Qt::Horizontal, ColumnOf(*view, 6)), QStringLiteral("Stock Price"));
    EXPECT_EQ(view->GetScrollTipText(Qt::Horizontal, 290), QString());
}

// The user-defined fields are computed over the intraday prices merged as the list opens
// (without intraday files they stay as loaded).
TEST_F(ListFixture, OpeningAListWithIntradayPricesComputesTheUserDefinedColumns)
{
    // With the formula below, 12.5 gives 25. The second record has no price, and its result must
    // be missing too, not -9999 times 2.
    CompanyRecord withPrice = MakeRecord(1, "A", 12.5f);
    CompanyRecord noPrice = MakeRecord(2, "B", MISSING_VALUE);
    WriteStatic({withPrice, noPrice});
    // Create the defaults, then give the first field a formula.
    ASSERT_NE(Open(), nullptr);
    const QString udv = QDir(dir.path()).filePath(QStringLiteral("udv30.kwu"));
    QByteArray bytes = testutil::ReadAll(udv);
    ASSERT_EQ(bytes.size(), 22560);
    // The first definition's formula starts at byte 81. The 16 bytes are its 15 characters and the
    // terminator.
    std::memcpy(bytes.data() + 81, "Stock Price * 2", 16);
    ASSERT_TRUE(testutil::WriteAll(udv, bytes));
    // Both files have to be there for the intraday prices to be merged on opening. They bring no
    // new price for these companies, so the formula works on the prices from static.kwd.
    ASSERT_TRUE(testutil::WriteAll(QDir(dir.path()).filePath("alertd.kwd"), QByteArray()));
    ASSERT_TRUE(testutil::WriteAll(QDir(dir.path()).filePath("intraday.kwd"), QByteArray(4, '\0')));

    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    EXPECT_FLOAT_EQ(view->table.Record(0).userValues[0], 25.0f);
    EXPECT_EQ(view->table.Record(1).userValues[0], MISSING_VALUE);
}

} // namespace company_list_window_test
