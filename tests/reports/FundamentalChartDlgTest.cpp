// The Fundamental Charts dialog: the source and Selected lists, the chart and style
// choices, the period rules, chart lists on disk and OK.
#include "reports/ui/CFundamentalChartDlg.h"

#include "appservices/core/PryxAppBase.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/core/DataTable.h"
#include "platform/core/Help.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "platform/ui/CCurrencyEdit.h"
#include "platform/ui/DateField.h"
#include "platform/ui/HelpPopups.h"
#include "reports/core/CFundamentalChart.h"
#include "tests/common/TestUtil.h"
#include "tests/common/TypedDateCases.h"
#include "tests/reports/ReportFixtures.h"
#include "tests/common/CompanyFixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWhatsThis>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <array>
#include <memory>

namespace fundamental_chart_dlg_test {

namespace {

// Drives the Fundamental Charts dialog through its controls and handlers, against a small company
// table, a monthly index file and a profile in a temporary folder. Messages and file choices go
// through scripted prompts, where tests queue answers and read what was said. Charts are caught by
// a modal runner that stands in for the chart window and notes what it was given. The dialog reads
// the index and profile when it is built, so files, settings and locale must be in place before it
// is constructed, and a runner must be removed at the end because it is shared.
int64_t DayStart(int y, int m, int d) { return QDate(y, m, d).startOfDay().toSecsSinceEpoch(); }
QDate DateOf(int64_t t) { return QDateTime::fromSecsSinceEpoch(t).date(); }

class FundamentalChartDlgTest : public ::testing::Test {
protected:
    CPryxAppBase app;
    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
    CompanyTable table;

    // Index file, profile and chart lists live in this test's own folder, so nothing a test writes
    // is seen by the next.
    void SetUp() override
    {
        app.Settings().dataFolder = dir.path();
        app.Settings().chartFolder = dir.path();
        Profile::SetUserFile(dir.filePath("user.ini"));
        testutil::WriteAll(dir.filePath("ts.kwx"), IdIndexBytes(int32_t(DayStart(2004, 1, 31)), {}));
        // Twelve stocks, two indexes and an industry composite.
        for (int i = 1; i <= 12; ++i)
            Add(i, QString("Company %1").arg(i, 2, 10, QChar('0')), "US");
        // The domicile code sorts a record into the dialog's lists: I2 is an index in either case
        // of the letter, I1 an industry composite, and US a stock.
        Add(20, "Index-S&P 500", "I2");
        Add(21, "Index-Dow", "i2");
        Add(30, "Steel", "I1");
    }
    void Add(int32_t id, const QString& name, const char* domicile)
    {
        CompanyRecord r = reportfixtures::Company(id, name);
        CompanyRecord::SetText(r.domicileCode, QString::fromLatin1(domicile));
        r.passing = r.included = 1;
        testutil::Append(table, r);
    }
    // Works only for a name still offered: a security that was added leaves the source list, so
    // selecting it twice fails the match count. A failed ASSERT here ends this helper, not the
    // calling test.
    static void Select(CFundamentalChartDlg& dlg, const QString& name)
    {
        const auto items = dlg.SourceList()->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        dlg.SourceList()->setCurrentItem(items[0]);
        dlg.OnAdd();
    }
};

} // namespace

TEST_F(FundamentalChartDlgTest, TheEleventhSecurityIsRefused)
{
    CFundamentalChartDlg dlg(&table);
    // Twelve stocks, two indexes and one composite: the list starts with all kinds of records.
    EXPECT_EQ(dlg.SourceList()->count(), 15);
    EXPECT_FALSE(dlg.OkButton()->isEnabled());
    for (int i = 1; i <= 10; ++i)
        Select(dlg, QString("Company %1").arg(i, 2, 10, QChar('0')));
    EXPECT_TRUE(dlg.OkButton()->isEnabled());
    Select(dlg, "Company 11");
    EXPECT_EQ(prompts.LastText(), "You can graph only 10 securities at a time.");
    EXPECT_EQ(dlg.SelectedIds().size(), 10u);
    // The refused Company 11 stays in the source list with the four others never added: 15 less 10
    // is 5.
    EXPECT_EQ(dlg.SourceList()->count(), 5);

    // Move Up and Down keep the moved item current; Remove All empties the Selected list.
    dlg.SelectedList()->setCurrentRow(1);
    // Row 1 holds Company 02, which changes places with Company 01 above it.
    dlg.OnMoveUp();
    EXPECT_EQ(dlg.SelectedIds()[0], 2);
    EXPECT_EQ(dlg.SelectedList()->currentRow(), 0);
    // Already at the top, so a further Move Up changes nothing.
    dlg.OnMoveUp();
    EXPECT_EQ(dlg.SelectedIds()[0], 2);
    dlg.OnRemoveAll();
    EXPECT_TRUE(dlg.SelectedIds().empty());
    EXPECT_FALSE(dlg.OkButton()->isEnabled());
    // Remove All puts every security back on offer and, with nothing left to chart, turns OK off
    // again.
    EXPECT_EQ(dlg.SourceList()->count(), 15);
}

TEST_F(FundamentalChartDlgTest, ShowChoicesAndTypeAhead)
{
    CFundamentalChartDlg dlg(&table);
    dlg.SetListBy(CFundamentalChartDlg::kIndexes);
    // The list is ordered by name, not by id: "Index-Dow" (21) comes before "Index-S&P 500" (20).
    EXPECT_EQ(dlg.SourceIds(), (std::vector<int32_t>{21, 20}));
    dlg.SetListBy(CFundamentalChartDlg::kIndustry);
    EXPECT_EQ(dlg.SourceIds(), (std::vector<int32_t>{30}));
    dlg.SetListBy(CFundamentalChartDlg::kStocks);
    EXPECT_EQ(dlg.SourceIds().size(), 12u);
    dlg.OnSearch("company 1");
    // Case is ignored and the typed text must match from the start of the name, so Company 01 to
    // 09 are passed over and Company 10 is the first hit.
    EXPECT_EQ(dlg.SourceList()->currentItem()->text(), "Company 10");

    // "ListBy" 3 in the profile: the records marked for the chart list, no Show button set.
    const_cast<CompanyRecord&>(table.Record(table.FindById(7))).chartListFlag = 1;
    // The value is read while a dialog is being built, so it has to be written before marked is
    // constructed. The value 3 has no button of its own.
    Profile::User().WriteInt("Fundamental Charts ", "ListBy", 3);
    CFundamentalChartDlg marked(&table);
    Profile::User().WriteInt("Fundamental Charts ", "ListBy", 0);
    EXPECT_EQ(marked.SourceIds(), (std::vector<int32_t>{7}));
    for (QRadioButton* b : marked.findChildren<QRadioButton*>())
        EXPECT_FALSE(b->isChecked()) << b->text().toStdString();
}

TEST_F(FundamentalChartDlgTest, ChartItemsSetTheStyleAndThePeriodControls)
{
    CFundamentalChartDlg dlg(&table);
    EXPECT_EQ(dlg.ChartCombo()->currentText(), "Investment Growth");
    EXPECT_EQ(dlg.StyleCombo()->currentText(), "Line");
    EXPECT_EQ(DateOf(dlg.LastDate()), QDate(2004, 1, 31));
    // The last month comes from the index file written in SetUp, and the first lies ten years, or
    // 120 months, before it.
    EXPECT_EQ(DateOf(dlg.FirstDate()), QDate(1994, 1, 31));

    dlg.ChooseChart(35646);
    EXPECT_EQ(dlg.ChartCombo()->currentText(), "Book Value per shr");
    // Until the user picks a style, a chart item brings its own, here the vertical bar. This chart
    // also takes no period, scale or amount, so those controls are off.
    EXPECT_EQ(dlg.StyleCommand(), 36079);
    EXPECT_EQ(dlg.StyleCombo()->currentText(), "Vertical Bar");
    EXPECT_FALSE(dlg.FromEdit()->isEnabled());
    EXPECT_FALSE(dlg.ToEdit()->isEnabled());
    EXPECT_FALSE(dlg.LogBox()->isEnabled());
    EXPECT_FALSE(dlg.AmountEdit()->isEnabled());

    // Moving to another chart must turn the period and scale controls on again, while the amount
    // stays off because this chart does not use it either.
    dlg.ChooseChart(35643);
    EXPECT_EQ(dlg.StyleCombo()->currentText(), "Line");
    EXPECT_TRUE(dlg.ToEdit()->isEnabled());
    EXPECT_TRUE(dlg.LogBox()->isEnabled());
    EXPECT_FALSE(dlg.AmountEdit()->isEnabled());

    // Once the user picked a style, chart items no longer change it.
    dlg.ChooseStyle(36075);
    dlg.ChooseChart(35646);
    EXPECT_EQ(dlg.StyleCombo()->currentText(), "Area");
    EXPECT_EQ(dlg.StyleCommand(), 36075);
}

TEST_F(FundamentalChartDlgTest, DatesMoveToTheMonthEndAndStayInTheData)
{
    CFundamentalChartDlg dlg(&table);
    // Any day stands for its month and moves to the month's last day, leap years included:
    // February 10 becomes the 29th in 2000 and the 28th in 2001.
    dlg.SetToDate(DayStart(2000, 2, 10));
    EXPECT_EQ(DateOf(dlg.ToDate()), QDate(2000, 2, 29));
    EXPECT_EQ(dlg.ToEdit()->date(), QDate(2000, 2, 29));
    dlg.SetToDate(DayStart(2001, 2, 10));
    EXPECT_EQ(DateOf(dlg.ToDate()), QDate(2001, 2, 28));
    dlg.SetToDate(DayStart(2010, 5, 5)); // after the data: the last month
    EXPECT_EQ(DateOf(dlg.ToDate()), QDate(2004, 1, 31));
    // May 1990 lies before the data, so the date is raised to the first month, January 1994.
    dlg.SetFromDate(DayStart(1990, 5, 5));
    EXPECT_EQ(DateOf(dlg.FromDate()), QDate(1994, 1, 31));
    // Through the date boxes as the user types them, taken on Enter.
    dlg.show();
    typeddatecases::TypeOver(dlg.FromEdit()->Edit(), "6/3/1999");
    QTest::keyClick(dlg.FromEdit()->Edit(), Qt::Key_Return);
    EXPECT_EQ(DateOf(dlg.FromDate()), QDate(1999, 6, 30));
    // The box itself must show the moved date too, or the user would see June 3 while the chart
    // starts on June 30.
    EXPECT_EQ(DateField::Parse(dlg.FromEdit()->Edit()->text()), QDate(1999, 6, 30));
    typeddatecases::TypeOver(dlg.ToEdit()->Edit(), "1/1/1998"); // before the from date
    QTest::keyClick(dlg.ToEdit()->Edit(), Qt::Key_Return);
    // The typed To date would end up before From, so it is held at the From date and the period
    // never runs backwards.
    EXPECT_EQ(DateOf(dlg.ToDate()), QDate(1999, 6, 30));
}

// From and To are typed as the user's locale writes a date; a text that is no date is
// refused by OK with the text kept.
TEST_F(FundamentalChartDlgTest, TypedDatesAreTheDaysAsTheLocaleWritesThem)
{
    // Four ways to write June 3, 1999. Month and day change places between en_US and the others,
    // so reading with the wrong locale would give March 6.
    const struct {
        const char* locale;
        const char* typed;
    } days[] = {{"en_US", "6/3/99"}, {"en_GB", "03/06/1999"}, {"de_DE", "3.6.99"}, {"fr_FR", "03/06/99"}};
    for (const auto& d : days) {
        SCOPED_TRACE(d.locale);
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(d.locale))};
        // Built inside the locale's scope, so that the boxes are set up for the locale being
        // tested.
        CFundamentalChartDlg dlg(&table);
        // Some charts turn the date boxes off, so one that accepts a typed period is chosen before
        // typing.
        dlg.ChooseChart(35641);
        dlg.show();
        typeddatecases::TypeOver(dlg.FromEdit()->Edit(), QString::fromLatin1(d.typed));
        QTest::keyClick(dlg.FromEdit()->Edit(), Qt::Key_Return);
        EXPECT_EQ(DateOf(dlg.FromDate()), QDate(1999, 6, 30));
    }
    for (const typeddatecases::Case& c : typeddatecases::kCases) {
        // Shared cases that do name a day are left out: this loop is about texts that must be
        // refused.
        if (c.day.isValid())
            continue;
        SCOPED_TRACE(std::string(c.locale) + " typed " + c.typed);
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(c.locale))};
        CFundamentalChartDlg dlg(&table);
        dlg.ChooseChart(35641);
        // OK is enabled only once something is selected; without this the click below would do
        // nothing.
        Select(dlg, "Company 03");
        dlg.show();
        const int64_t from = dlg.FromDate();
        typeddatecases::TypeOver(dlg.FromEdit()->Edit(), QString::fromLatin1(c.typed));
        QTest::keyClick(dlg.FromEdit()->Edit(), Qt::Key_Tab);
        // Counted after Tab has left the field, so the one new message checked below comes from OK
        // and not from leaving the box.
        const size_t asked = prompts.asked.size();
        QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        ASSERT_EQ(prompts.asked.size(), asked + 1);
        EXPECT_EQ(prompts.LastText(), typeddatecases::Refusal(c.locale, "From"));
        EXPECT_EQ(dlg.FromEdit()->Edit()->text(), c.typed);
        // The refused text must not have moved the date the dialog holds, even though the box
        // still shows that text.
        EXPECT_EQ(dlg.FromDate(), from);
        EXPECT_TRUE(dlg.isVisible());
    }
}

TEST_F(FundamentalChartDlgTest, ChartListsSaveAndLoadBack)
{
    const QString path = dir.filePath("three.kwf");
    {
        CFundamentalChartDlg dlg(&table);
        // The selection is neither in id nor in name order, so the load below can show that the
        // list's own order is kept.
        Select(dlg, "Company 03");
        Select(dlg, "Index-S&P 500");
        Select(dlg, "Company 01");
        dlg.ChooseChart(35682);
        dlg.LogBox()->setChecked(true);
        // The file prompt takes its answer from this queue, so the path has to be there before
        // OnSave or OnLoad asks.
        prompts.fileAnswers.push_back(path);
        dlg.OnSave();
        ASSERT_EQ(prompts.fileRequests.back().caption, "Save Fundamental Charts");
        EXPECT_EQ(QFileInfo(path).size(), 32);
    }
    // A new dialog, with the saving one already gone: whatever it shows after OnLoad has come from
    // the file.
    CFundamentalChartDlg dlg(&table);
    prompts.fileAnswers.push_back(path);
    dlg.OnLoad();
    EXPECT_EQ(prompts.fileRequests.back().caption, "Load Fundamental Charts");
    EXPECT_EQ(dlg.SelectedIds(), (std::vector<int32_t>{3, 20, 1}));
    EXPECT_EQ(dlg.ChartCommand(), 35682);
    EXPECT_EQ(dlg.ChartCombo()->currentText(), "Sales/Revenue");
    // Nobody picked a style before saving; the vertical bar is the one that comes with chart
    // 35682.
    EXPECT_EQ(dlg.StyleCombo()->currentText(), "Vertical Bar");
    EXPECT_TRUE(dlg.LogScale());

    // With only the indexes offered, only the index is added.
    CFundamentalChartDlg indexes(&table);
    indexes.SetListBy(CFundamentalChartDlg::kIndexes);
    prompts.fileAnswers.push_back(path);
    indexes.OnLoad();
    // Companies 3 and 1 are in the file but not on offer under the indexes, so they are passed
    // over and the rest of the list still loads.
    EXPECT_EQ(indexes.SelectedIds(), (std::vector<int32_t>{20}));

    // A screening filter of the same extension is refused and changes nothing.
    const QString filter = dir.filePath("filter.kwf");
    testutil::WriteAll(filter, QByteArray("Price > 10\r\nPE < 20\r\n"));
    prompts.fileAnswers.push_back(filter);
    indexes.OnLoad();
    EXPECT_EQ(prompts.LastText(), "This file is not a Fundamental Charts list.");
    // The file is checked before the present selection is touched, so index 20 is still selected.
    EXPECT_EQ(indexes.SelectedIds(), (std::vector<int32_t>{20}));

    // A list that cannot be written is reported.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.kwf")); // a folder stands where the file would go
    prompts.fileAnswers.push_back(dir.filePath("taken.kwf"));
    indexes.OnSave();
    // Only the start of the message is fixed here; whatever follows it is left open.
    EXPECT_TRUE(prompts.LastText().startsWith("Unable to save chart list -  write failure - 005!"));
}

TEST_F(FundamentalChartDlgTest, OkShowsTheChartAndTheDialogStays)
{
    struct Seen {
        int runs = 0;
        int command = 0, style = 0, companies = 0;
        std::array<int, 10> ids{};
        float investment = 0;
        QString title;
    };
    // The runner holds a share of this record, so the record lives as long as the runner may be
    // called, whatever happens to this function.
    auto seen = std::make_shared<Seen>();
    // Takes the place of showing the chart window, which would otherwise wait for a user. Drawing
    // is called by hand because the title is set by it.
    CFundamentalChart::SetModalRunner([seen](CFundamentalChart& chart) {
        ++seen->runs;
        seen->command = chart.m_nChartCommand;
        seen->style = chart.m_nChartStyle;
        seen->companies = chart.m_nCompanies;
        seen->ids = chart.m_nCompanyIds;
        seen->investment = chart.m_fInvestment;
        chart.DrawChartByCommand(chart.m_nChartCommand, chart.m_nChartStyle);
        seen->title = chart.Graph().title.text;
        return 1;
    });
    bool stayed = false;
    // Sets up the steps for the dialog that RunFundamentalChartDialog opens further down; they
    // have to be registered first, since that call returns only after the dialog is closed.
    testutil::DriveDialog<CFundamentalChartDlg>("the Fundamental Charts dialog", [&](CFundamentalChartDlg* dlg) {
        Select(*dlg, "Company 02");
        Select(*dlg, "Company 05");
        dlg->ChooseChart(35639);
        dlg->AmountEdit()->setText("$25,000.00");
        QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
        // Noted before reject, which hides the dialog in any case: the point is that OK by itself
        // left it open.
        stayed = dlg->isVisible();
        dlg->reject();
    });
    RunFundamentalChartDialog(&table);
    // Takes the runner out again, so that later tests do not find their charts caught by this one.
    CFundamentalChart::SetModalRunner({});
    EXPECT_TRUE(stayed);
    ASSERT_EQ(seen->runs, 1);
    EXPECT_EQ(seen->command, 35639);
    EXPECT_EQ(seen->style, 36079);
    EXPECT_EQ(seen->companies, 2);
    EXPECT_EQ(seen->ids[0], 2);
    EXPECT_EQ(seen->ids[1], 5);
    // Places in the ten-id array beyond the selected companies hold -9999.
    EXPECT_EQ(seen->ids[2], -9999);
    EXPECT_FLOAT_EQ(seen->investment, 25000.0f);
    EXPECT_EQ(seen->title, "Comparison of Annual Performance");

    // With nothing selected OK closes the dialog and charts nothing.
    testutil::DriveDialog<CFundamentalChartDlg>("the empty dialog", [](CFundamentalChartDlg* dlg) { dlg->OnOK(); });
    // The OK button is off while nothing is selected, so the steps above call OnOK directly. The
    // dialog then returns 0.
    EXPECT_EQ(RunFundamentalChartDialog(&table), 0);
    EXPECT_EQ(seen->runs, 1);
}

TEST_F(FundamentalChartDlgTest, MissingMonthlyIndexIsReportedAndTheDialogWorksOn)
{
    // Has to be gone before the dialog is built, because the index is read, and its absence
    // reported, during construction.
    QFile::remove(dir.filePath("ts.kwx"));
    CFundamentalChartDlg dlg(&table);
    EXPECT_EQ(prompts.LastText(), "Monthly Time Series Index File could not be opened.");
    // With no index there is no last month, and 0 marks that. Selecting securities does not depend
    // on it.
    EXPECT_EQ(dlg.LastDate(), 0);
    Select(dlg, "Company 01");
    EXPECT_EQ(dlg.SelectedIds().size(), 1u);
}

TEST_F(FundamentalChartDlgTest, TheAmountIsACurrencyEdit)
{
    CFundamentalChartDlg dlg(&table);
    CCurrencyEdit* amount = dlg.AmountEdit();
    EXPECT_EQ(amount->text(), "$10,000.00");
    EXPECT_EQ(amount->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_FLOAT_EQ(dlg.Investment(), 10000.0f);

    // Typed without symbol and separators, shown formatted once the field is left.
    amount->clear();
    QTest::keyClicks(amount, "1234567.5");
    QTest::keyClick(amount, Qt::Key_Return);
    // Enter ends the editing: the symbol, the separators and a second decimal are added without
    // changing the value.
    EXPECT_EQ(amount->text(), "$1,234,567.50");
    EXPECT_FLOAT_EQ(dlg.Investment(), 1234567.5f);
    // A text that is no amount stays as typed, every keystroke kept, for OK to refuse.
    amount->clear();
    QTest::keyClicks(amount, "1234567.5x");
    QTest::keyClick(amount, Qt::Key_Return);
    EXPECT_EQ(amount->text(), "1234567.5x");

    struct Case {
        double value;
        const char* text;
    };
    // At least two decimals are shown, but further ones are kept: 999.999 must not turn into
    // $1,000.00, which would read back as another amount.
    for (const Case& c : {Case{0, "$0.00"}, Case{999.999, "$999.999"}, Case{25000, "$25,000.00"}, Case{100, "$100.00"}}) {
        amount->SetValue(c.value);
        EXPECT_EQ(amount->text(), c.text);
    }
    // An empty field charts the usual $10,000.
    amount->clear();
    EXPECT_FLOAT_EQ(dlg.Investment(), 10000.0f);
}

// The Investment Amount is read as every typed figure is: "25,5" is no amount (not 255),
// and a German desktop's "1.000" or "2,500" is refused naming the field, with the dialog
// open and nothing charted; the program's form charts the amount typed. No keystroke is
// dropped on the way: "1e3" is a thousand (not 13), "-3" is refused (not charted as 3).
TEST_F(FundamentalChartDlgTest, AnInvestmentAmountThatIsNoAmountOrReadsOtherwiseIsRefused)
{
    auto charted = std::make_shared<std::vector<float>>();
    CFundamentalChart::SetModalRunner([charted](CFundamentalChart& chart) {
        charted->push_back(chart.m_fInvestment);
        return 1;
    });
    // The same text can fare differently by locale: "25,5" is simply no number in en_US, while in
    // de_DE the message can suggest 25.5. The point as decimal sign is taken in every locale, as
    // 2500.75 in de_DE shows.
    const struct {
        const char* locale;
        const char* typed;
        const char* said; // empty: charted
        float amount;
    } cases[] = {
        {"en_US", "25,5", "Investment Amount: Please enter a number.", 0},
        {"de_DE", "25,5", "Investment Amount: \"25,5\" is not a number as this program reads numbers. Please type 25.5", 0},
        {"de_DE", "2,500", "Investment Amount: \"2,500\" could mean 2500 or 2.5.", 0},
        {"fr_FR", "$1.000", "Investment Amount: \"$1.000\" could mean 1 or 1000.", 0},
        {"de_DE", "2500.75", "", 2500.75f},
        {"en_GB", "$12,500", "", 12500.0f},
        {"en_US", "1e3", "", 1000.0f},
        {"en_GB", "2.5E-2", "", 0.025f},
        {"de_DE", "1e3", "", 1000.0f},
        {"fr_FR", "2.5E-2", "", 0.025f},
        {"en_US", "-3", "Investment Amount: Please enter an amount of 0 or more.", 0},
        {"de_DE", "-3", "Investment Amount: Please enter an amount of 0 or more.", 0},
        {"fr_FR", "1 234,56", "Investment Amount: \"1 234,56\" is not a number as this program reads numbers. Please type 1234.56", 0},
        {"en_GB", "1 234,56", "Investment Amount: Please enter a number.", 0},
    };
    for (const auto& c : cases) {
        // Set before the dialog is built and put back at the end of each round, so no case runs
        // under the locale of another.
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(c.locale))};
        SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
        charted->clear();
        prompts.asked.clear();
        CFundamentalChartDlg dlg(&table);
        Select(dlg, "Company 02");
        dlg.AmountEdit()->clear();
        QTest::keyClicks(dlg.AmountEdit(), QString::fromLatin1(c.typed));
        // OK is clicked straight after typing, without Enter, so the amount has to be read from
        // the text as it stands.
        QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        if (*c.said) {
            ASSERT_EQ(prompts.asked.size(), 1u);
            EXPECT_TRUE(prompts.LastText().startsWith(QString::fromLatin1(c.said))) << prompts.LastText().toStdString();
            EXPECT_TRUE(charted->empty());
            EXPECT_EQ(dlg.AmountEdit()->text(), c.typed);
        } else {
            EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
            // Comparing the whole vector checks two things at once: exactly one chart was shown,
            // and it got this amount.
            EXPECT_EQ(*charted, std::vector<float>{c.amount});
        }
    }
    CFundamentalChart::SetModalRunner({});
}

// The amount charted is the one typed, and the title names it so: leaving the field shows it
// formatted only as a text that reads back as the same figure ("2.5E-2" is never "$0.03"
// and charted as such). A figure beyond what the chart names exactly is refused, and an
// emptied field charts the usual $10,000 and says so.
TEST_F(FundamentalChartDlgTest, TheAmountIsChartedAndNamedAsTyped)
{
    struct Seen {
        std::vector<double> amounts;
        QString title, legend;
    };
    // Company 02's months rise from 10 to 25: an amount grows 2.5-fold.
    TimeSeriesRecord months;
    months.id = 2;
    // At p = 120 the value is 10 + 15 = 25, which is 2.5 times the first month. Every worth
    // expected below is the typed amount times 2.5.
    for (int p = 0; p < kMonthlyValues; ++p)
        months.monthValues[p] = 10.0f + 15.0f * float(p) / 120.0f;
    months.referenceValue = 25.0f;
    testutil::WriteAll(dir.filePath("ts.kwd"), QByteArray(reinterpret_cast<const char*>(&months), sizeof months));
    // Replaces the index from SetUp, which lists no company, by one that lists company 2; its
    // monthly values are in the data file written above.
    testutil::WriteAll(dir.filePath("ts.kwx"), IdIndexBytes(int32_t(DayStart(2004, 1, 31)), {2}));
    auto seen = std::make_shared<Seen>();
    CFundamentalChart::SetModalRunner([seen](CFundamentalChart& chart) {
        seen->amounts.push_back(chart.m_fInvestment);
        chart.DrawChartByCommand(chart.m_nChartCommand, chart.m_nChartStyle);
        seen->title = chart.Graph().title.text;
        // A chart that drew no group gives an empty legend, so the test fails on the text and does
        // not read past the end.
        seen->legend = chart.Graph().groups.empty() ? QString() : chart.Graph().groups[0].name;
        return 1;
    });
    const QString tooLarge = QStringLiteral("Investment Amount: Please enter an amount of $1,000,000,000,000 or less.");
    const QString tooLong = QStringLiteral("Investment Amount: Please enter an amount of at most 15 significant digits.");
    // The worths are cut where rounding would matter: 0.025 grows to 0.0625 and shows $0.06, while
    // 1234567.89 grows to 3086419.725 and is compared only up to the first decimal. A line break
    // after the others pins the end of the figure.
    const struct {
        const char* typed;
        double amount; // 0: refused with `said`
        const char* title;
        const char* worth; // the start of the company's legend; refused: the field's text
        QString said;
    } cases[] = {
        {"2.5E-2", 0.025, "a $0.025 initial investment", "Company 02 Worth $0.06", {}},
        {"1234567.89", 1234567.89, "a $1234567.89 initial investment", "Company 02 Worth $3086419.7", {}},
        {"12.5", 12.5, "a $12.50 initial investment", "Company 02 Worth $31.25\n", {}},
        {"1e12", 1e12, "a $1000000000000 initial investment", "Company 02 Worth $2500000000000\n", {}},
        {"123456789012345678901234567890", 0, "", "123456789012345678901234567890", tooLarge},
        {"1000000000000.01", 0, "", "$1,000,000,000,000.01", tooLarge},
        {"0.0250000000000000001", 0, "", "0.0250000000000000001", tooLong},
    };
    // Every figure is typed in the program's own form, so all four locales must give the same
    // charts and messages.
    for (const char* name : {"en_US", "en_GB", "de_DE", "fr_FR"}) {
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(name))};
        CFundamentalChartDlg dlg(&table);
        Select(dlg, "Company 02");
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name) + " " + c.typed);
            // The dialog is used again for each case, so what the last one charted and said is
            // dropped first.
            seen->amounts.clear();
            seen->title.clear();
            prompts.asked.clear();
            dlg.AmountEdit()->clear();
            QTest::keyClicks(dlg.AmountEdit(), QString::fromLatin1(c.typed));
            QTest::keyClick(dlg.AmountEdit(), Qt::Key_Return);
            // What the field shows reads back as exactly the figure typed, or is the text typed.
            double shown = 0;
            if (c.amount != 0) {
                ASSERT_TRUE(dlg.AmountEdit()->GetValue(shown)) << dlg.AmountEdit()->text().toStdString();
                // Compared exactly, not within a tolerance: formatting the field must not lose a
                // digit of the figure that is then charted.
                EXPECT_EQ(shown, c.amount) << dlg.AmountEdit()->text().toStdString();
            } else {
                // 1000000000000.01 is a proper amount and is still formatted on Enter; just OK
                // finds it over the limit. The other two keep the text as typed.
                EXPECT_EQ(dlg.AmountEdit()->text(), c.worth);
            }
            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
            if (c.amount != 0) {
                EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
                EXPECT_EQ(seen->amounts, std::vector<double>{c.amount});
                EXPECT_TRUE(seen->title.endsWith(QString::fromLatin1(c.title))) << seen->title.toStdString();
                EXPECT_TRUE(seen->legend.startsWith(QString::fromLatin1(c.worth))) << seen->legend.toStdString();
            } else {
                // One message each, with size checked ahead of digits: the 30-digit figure breaks
                // both limits and is called too large.
                EXPECT_EQ(prompts.Texts(), QStringList{c.said});
                EXPECT_TRUE(seen->amounts.empty());
                EXPECT_EQ(dlg.AmountEdit()->text(), c.worth);
            }
        }
        // Emptied after $1,000 was charted: the usual $10,000, shown in the field and said.
        dlg.AmountEdit()->setText(QStringLiteral("1000"));
        // Charts $1,000 first, to show that an emptied field goes back to the usual amount and not
        // to the last one charted.
        QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        dlg.AmountEdit()->clear();
        seen->amounts.clear();
        prompts.asked.clear();
        QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        // Unlike a refusal, this message comes along with a chart: the user is told which amount
        // took the place of the empty field.
        EXPECT_EQ(prompts.Texts(),
                  QStringList{QStringLiteral("Investment Amount was empty: the chart shows the usual amount, $10,000.00.")});
        EXPECT_EQ(seen->amounts, std::vector<double>{10000.0});
        EXPECT_EQ(dlg.AmountEdit()->text(), "$10,000.00");
        // The usual amount is named with a separator, while typed amounts above appear in the
        // title without one.
        EXPECT_TRUE(seen->title.endsWith("a $10,000 initial investment")) << seen->title.toStdString();
    }
    CFundamentalChart::SetModalRunner({});
}

TEST_F(FundamentalChartDlgTest, ControlsShowTheirPopUpHelp)
{
    app.Settings().installFolder = dir.filePath("install");
    // The only topic in the help file belongs to the amount field, so any other control that has a
    // pop-up must fall back to the standard text.
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("install/Docs/pryx3.txt"),
                                   ".topic 0x818A0475\nThe amount invested at the start of the period.\n"));
    std::vector<std::pair<QWidget*, QString>> shown;
    // The observer writes into a local vector by reference, so the previous one is kept here and
    // put back before the test ends.
    HelpPopups::Observer previous = HelpPopups::SetObserver([&](QWidget* w, const QString& text) { shown.emplace_back(w, text); });
    CFundamentalChartDlg dlg(&table);
    // The event is sent straight to the widget and handled before the call returns; the pop-up is
    // then hidden so that it does not stay open for the next step.
    auto rightClick = [](QWidget* w) {
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), QPoint(2, 2));
        QApplication::sendEvent(w, &click);
        QWhatsThis::hideText();
    };
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(dlg.AmountEdit(), &f1);
    QWhatsThis::hideText();
    rightClick(dlg.SelectedList());
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text() == "A&dd >>")
            rightClick(b); // Add has no pop-up
    rightClick(&dlg);      // nor has the dialog itself
    HelpPopups::SetObserver(previous);

    // Four requests but two pop-ups: F1 on the amount and the right click on the Selected list, in
    // that order.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], std::make_pair(static_cast<QWidget*>(dlg.AmountEdit()), QString("The amount invested at the start of the period.")));
    EXPECT_EQ(shown[1], std::make_pair(static_cast<QWidget*>(dlg.SelectedList()), help::kNoPopupText));
}

} // namespace fundamental_chart_dlg_test
