// The indicator windows on a chart: the parameter sheet (new pane, edit, Apply, range
// messages, reference lines, trigger), the Overlay Indicator chooser and the security
// chooser, driven as a user would.
#include "chart/core/CMyCompoundDisplay.h"
#include "chart/core/CTechDoc.h"
#include "chart/core/DailyPriceDownloader.h"
#include "chart/core/PriceCache.h"
#include "chart/core/SyncDisplay.h"
#include "chart/ui/CTechDlg.h"
#include "chart/ui/CTechView.h"
#include "chart/ui/ChartViewCommands.h"
#include "chart/ui/LineStylePickers.h"
#include "indicators/core/CIndicatorCalculator.h"
#include "indicators/core/IndicatorCatalog.h"
#include "indicators/core/IndicatorPages.h"
#include "indicators/ui/CIndicatorSheet.h"
#include "indicators/ui/CIndicatorsDlg.h"
#include "indicators/ui/CPPageStyle.h"
#include "indicators/ui/CParameterPage.h"
#include "indicators/ui/IndicatorWindows.h"
#include "platform/core/CommandTarget.h"
#include "platform/core/Missing.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/core/TypedNumber.h"
#include "tests/chart/ChartTestData.h"
#include "tests/common/CompanyFixtures.h"
#include "tests/common/TestUtil.h"
#include "tests/indicators/IndicatorChartFixture.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace indicator_sheets_test {

namespace {

// Works the indicator sheets and the two choosers through their own widgets, then checks what
// reached the pane, the chart's data groups, the messages and the user's profile. A test opens the
// chart, queues with DriveDialog what the user will do, and then gives the command that brings the
// dialog up, so the queueing has to come first. Header and Values read a pane's results through
// its firstGroup, which numbers the pane's first line in the chart. The hooks indicators::Sheet
// and indicators::ChooseSecurity are shared by the whole program; tests clear or replace them to
// make panes without dialogs.
class IndicatorSheetsTest : public indicatortest::ChartFixture {
protected:
    // The ids tie the chooser to the cached price files and to m_nSecondId. Tests rely on the
    // industries too: Cobalt Corp is the one company in Metals.
    std::vector<CompanyListEntry> companies{testutil::ListEntry(1, "Acme", "ACM", "Machinery"), testutil::ListEntry(2, "Broad Index", "BIX"),
                                            testutil::ListEntry(3, "Cobalt Corp", "CBT", "Metals")};

    void SetUp() override
    {
        ChartFixture::SetUp();
        // The lambda runs when a chooser needs its source, so the chooser sees the companies and
        // the folder as they are at that moment and not as they were in SetUp.
        indicators::InstallIndicatorWindows([this] {
            CTechDlg::Source source;
            source.companies = companies;
            source.timeSeriesFolder = dir.path();
            source.chartFolder = dir.path();
            return source;
        });
    }

    QString Header(const SyncDisplay& d, int line = 0) const
    {
        const chart::DataGroup* g = doc->m_graph.FindGroup(d.firstGroup + line);
        return g ? g->legend : QString("<none>");
    }

    // The values of a pane's line, MISSING_DOUBLE where it draws nothing.
    std::vector<double> Values(const SyncDisplay& d, int line = 0) const
    {
        std::vector<double> out;
        const chart::DataGroup* g = doc->m_graph.FindGroup(d.firstGroup + line);
        // A missing group ends the loop before it starts and gives an empty vector, which differs
        // from a group whose bars are all missing.
        for (int i = 0; g && i < g->Count(); ++i)
            out.push_back(g->IsNull(i) ? MISSING_DOUBLE : g->Value(i));
        return out;
    }

    // The texts come in tab order, so a comparison with a list checks the order of the pages as
    // well as their presence.
    static QStringList TabTexts(CIndicatorSheet* sheet)
    {
        QStringList out;
        for (int i = 0; i < sheet->Tabs()->count(); ++i)
            out << sheet->Tabs()->tabText(i);
        return out;
    }
};

TEST_F(IndicatorSheetsTest, NewRsiPaneSheetHasNoApplyAndOkComputesOnce)
{
    Open();
    const int panes = doc->m_nPaneCount;
    const int groups = doc->m_graph.GroupCount();
    // The steps are queued here and run while OnIndicator below holds the sheet open. A new pane
    // has nothing to apply to yet, hence no Apply button.
    testutil::DriveDialog<CIndicatorSheet>("the RSI sheet", [](CIndicatorSheet* sheet) {
        EXPECT_EQ(sheet->windowTitle(), "Relative Strength Index");
        EXPECT_EQ(TabTexts(sheet), (QStringList{"Parameters", "Reference Lines", "Indicator Color/Style"}));
        EXPECT_FALSE(sheet->ApplyButton()->isVisible());
        CParameterPage* page = sheet->ParameterPage();
        QLineEdit* periods = page->Entry(page->FieldOf("&Time Periods:"));
        EXPECT_EQ(periods->text(), "25");
        // Out of range: the framework's message, the sheet stays open.
        periods->setText("0");
        sheet->OkButton()->click();
        EXPECT_TRUE(sheet->isVisible());
        periods->setText("14");
        sheet->grab().save(qEnvironmentVariable("PRYX_BINARY_DIR") + "/sheet-rsi.png");
        sheet->OkButton()->click();
    });
    // Returns once the sheet has closed, so the checks that follow see the finished pane.
    view->OnIndicator(37049);
    // The whole list is compared: the refused 0 gave one message and the accepted 14 gave none.
    ASSERT_EQ(prompts.Texts(), QStringList{"Time Periods: Please enter an integer between 1 and 200."});
    EXPECT_EQ(doc->m_nPaneCount, panes + 1);
    SyncDisplay* rsi = Newest();
    // Slot 2 of m_nParams holds the time periods of this indicator; the header below is built from
    // the same figure.
    EXPECT_EQ(rsi->m_nParams[2], 14);
    EXPECT_EQ(doc->m_graph.GroupCount(), groups + 1) << "one new group";
    EXPECT_EQ(Header(*rsi), " 14 Period RSI");
    EXPECT_EQ(rsi->m_refValues, (std::vector<double>{70.0, 30.0}));
}

// The pane keeps its group number through an edit. Were a new group made instead, the group count
// would grow and the lines already drawn would be left behind.
TEST_F(IndicatorSheetsTest, EditingAppliesIntoTheSameGroupAndCancelKeepsWhatWasApplied)
{
    Open();
    testutil::DriveDialog<CIndicatorSheet>("a new RSI sheet", [](CIndicatorSheet* sheet) { sheet->OkButton()->click(); });
    view->OnIndicator(37049);
    SyncDisplay* rsi = Newest();
    const int group = rsi->firstGroup;
    const int groups = doc->m_graph.GroupCount();

    testutil::DriveDialog<CIndicatorSheet>("the RSI sheet", [](CIndicatorSheet* sheet) {
        ASSERT_TRUE(sheet->ApplyButton()->isVisible());
        EXPECT_FALSE(sheet->ApplyButton()->isEnabled()) << "nothing changed yet";
        CParameterPage* page = sheet->ParameterPage();
        QLineEdit* periods = page->Entry(page->FieldOf("&Time Periods:"));
        EXPECT_EQ(periods->text(), "25");
        periods->setText("30");
        // QLineEdit sends textEdited for typing but not for setText, so the signal is sent by hand
        // to mark the page as changed.
        emit periods->textEdited("30");
        EXPECT_TRUE(sheet->ApplyButton()->isEnabled());
        sheet->ApplyButton()->click();
        EXPECT_FALSE(sheet->ApplyButton()->isEnabled()) << "greyed until a page changes again";
        sheet->CancelButton()->click();
    });
    // On a pane that already exists ComputeIndicator opens the sheet with the pane's own values.
    // The Cancel that ends the steps above closes the sheet without undoing the 30 that Apply had
    // stored.
    rsi->ComputeIndicator();
    EXPECT_EQ(rsi->m_nParams[2], 30) << "Cancel keeps what Apply stored";
    EXPECT_EQ(rsi->firstGroup, group);
    EXPECT_EQ(doc->m_graph.GroupCount(), groups);
    EXPECT_EQ(Header(*rsi), " 30 Period RSI");
}

TEST_F(IndicatorSheetsTest, FormatSelectedObjectOpensTheSheetOfTheSelectedIndicator)
{
    Open();
    testutil::DriveDialog<CIndicatorSheet>("a new RSI sheet", [](CIndicatorSheet* sheet) { sheet->OkButton()->click(); });
    view->OnIndicator(37049);
    SyncDisplay* rsi = Newest();
    const int group = rsi->firstGroup;
    // Drawing the chart lays out the panes, so their plot rectangles can be used to find a point
    // to click. Nothing is selected yet, and the command is therefore disabled.
    view->RenderToImage();
    EXPECT_FALSE(commands::Update({view}, chartview::kFormatSelectedObject).enabled);

    chart::CompoundDisplay* pane = nullptr;
    // The graph holds panes and series as separate components; the pane wanted is the one whose
    // left series is the new RSI.
    for (chart::Component* c : doc->m_graph.OfKind(chart::KindCompound))
        if (static_cast<chart::CompoundDisplay*>(c)->left == rsi)
            pane = static_cast<chart::CompoundDisplay*>(c);
    ASSERT_NE(pane, nullptr);
    QPoint onRsi;
    const int x = pane->plot.center().x();
    // Walks down the middle column of the plot one pixel at a time until the topmost series at
    // that point is the RSI line. The loop ends at the first hit because the point is then no
    // longer null.
    for (int y = pane->plot.top() + 1; y < pane->plot.bottom() && onRsi.isNull(); ++y)
        if (charttest::TopSeriesAt(*view, {x, y}) == rsi)
            onRsi = {x, y};
    ASSERT_FALSE(onRsi.isNull());
    QTest::mouseClick(view, Qt::LeftButton, {}, onRsi);
    ASSERT_EQ(view->SelectedSeries(), rsi);
    EXPECT_TRUE(commands::Update({view}, chartview::kFormatSelectedObject).enabled);

    testutil::DriveDialog<CIndicatorSheet>("the RSI sheet", [](CIndicatorSheet* sheet) {
        EXPECT_EQ(sheet->windowTitle(), "Relative Strength Index");
        // Distinguishes an edit from a new pane: the command has to work on the selected series
        // and not add a second RSI.
        EXPECT_TRUE(sheet->IsExisting()) << "opened with the pane's own values";
        EXPECT_TRUE(TabTexts(sheet).contains("Indicator Color/Style"));
        CParameterPage* page = sheet->ParameterPage();
        QLineEdit* periods = page->Entry(page->FieldOf("&Time Periods:"));
        EXPECT_EQ(periods->text(), "25");
        periods->setText("30");
        sheet->OkButton()->click();
    });
    // The command is sent by its id, as the menu would send it, and has to report that it was
    // handled.
    EXPECT_TRUE(view->OnCmdMsg(chartview::kFormatSelectedObject));
    EXPECT_EQ(rsi->m_nParams[2], 30);
    EXPECT_EQ(rsi->firstGroup, group) << "recomputed into its own group";
    EXPECT_EQ(Header(*rsi), " 30 Period RSI");
}

// The pane and its group have to be gone after Cancel. Comparing both counts catches a pane that
// was removed but left its data group in the chart.
TEST_F(IndicatorSheetsTest, CancellingANewPaneLeavesNoTrace)
{
    Open();
    const int panes = doc->m_nPaneCount;
    const int groups = doc->m_graph.GroupCount();
    testutil::DriveDialog<CIndicatorSheet>("the ADX sheet", [](CIndicatorSheet* sheet) {
        CParameterPage* page = sheet->ParameterPage();
        EXPECT_EQ(page->Entry(page->FieldOf("&Time Periods:"))->text(), "14");
        sheet->CancelButton()->click();
    });
    view->OnIndicator(37002);
    EXPECT_EQ(doc->m_nPaneCount, panes);
    EXPECT_EQ(doc->m_graph.GroupCount(), groups);
}

TEST_F(IndicatorSheetsTest, ReferenceLinesPageAddsOnceAsTypedAndRemoves)
{
    CPPageProperties page;
    page.EnsureCreated();
    EXPECT_FALSE(page.RemoveButton()->isEnabled());
    // The second 20 is a duplicate and is dropped, so four entries leave three values. They stay
    // in the order typed and are not sorted.
    for (const char* text : {"20", "20", "12.34", "-5"}) {
        page.Entry()->setText(text);
        page.OnAdd();
    }
    EXPECT_EQ(page.m_values, (std::vector<double>{20.0, 12.34, -5.0}));
    ASSERT_EQ(page.List()->count(), 3);
    EXPECT_EQ(page.List()->item(0)->text(), "20.0");
    EXPECT_EQ(page.List()->item(1)->text(), "12.34");
    EXPECT_TRUE(page.IsModified());
    // Removing row 0 clears the selection instead of passing it to the next row. The second
    // OnRemove therefore finds nothing selected and the two remaining values stay.
    page.List()->setCurrentRow(0);
    page.OnRemove();
    EXPECT_EQ(page.m_values, (std::vector<double>{12.34, -5.0}));
    EXPECT_TRUE(page.List()->selectedItems().isEmpty()) << "removing the first leaves nothing selected";
    page.OnRemove();
    EXPECT_EQ(page.m_values.size(), 2u) << "nothing selected: nothing removed";
}

// A reference line is listed as the figure typed, in the program's form on every desktop
// ("12.3450", the form a refusal asks for, is 12.345, not 12.3), and in a form that desktop
// reads back as that figure ("12.3450" where "12.345" could be twelve thousand); what is no
// figure is refused naming the field, and nothing is listed.
TEST_F(IndicatorSheetsTest, AReferenceLineIsTheFigureTypedOrRefusedNamingTheField)
{
    // A row has either a listed form or a refusal, and the loop tells them apart by whether
    // `listed` is empty. `said` is compared as the start of the message, so the table can leave
    // out how the message ends.
    const struct {
        const char* locale;
        const char* typed;
        const char* listed;  // empty: refused with `said`
        double value;
        const char* said;
    } cases[] = {
        {"en_US", "12.3450", "12.345", 12.345, ""},
        {"de_DE", "12.3450", "12.3450", 12.345, ""},
        {"fr_FR", "12.3450", "12.3450", 12.345, ""},
        {"en_GB", "12.345", "12.345", 12.345, ""},
        {"en_GB", "1,000", "1000.0", 1000, ""},
        {"fr_FR", "1e2", "100.0", 100, ""},
        {"de_DE", "12,5", "", 0, "Reference Line: \"12,5\" is not a number as this program reads numbers. Please type 12.5 for it"},
        {"de_DE", "12.345", "", 0, "Reference Line: \"12.345\" could mean 12.345 or 12345."},
        {"en_US", "abc", "", 0, "Reference Line: Please enter a number."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
        // The locale holds for one pass of the loop. The page is made after it, so its texts are
        // both written and read under that locale.
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(c.locale))};
        prompts.asked.clear();
        CPPageProperties page;
        // A value already on the page shows that a new line is added after it, and that a refusal
        // leaves the list at one row.
        page.m_values = {70.0};
        page.EnsureCreated();
        page.Entry()->setText(QString::fromLatin1(c.typed));
        page.AddButton()->click();
        if (*c.listed) {
            EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
            ASSERT_EQ(page.List()->count(), 2);
            EXPECT_EQ(page.List()->item(1)->text(), QString::fromLatin1(c.listed));
            EXPECT_EQ(page.m_values, (std::vector<double>{70.0, c.value}));
            // Reads the listed text back under the same locale. In German "12.345" would be
            // ambiguous, which is why that row lists "12.3450".
            const typednumber::Reading listed = typednumber::Read(page.List()->item(1)->text());
            EXPECT_TRUE(listed.Ok());
            EXPECT_EQ(listed.value, c.value);
        } else {
            ASSERT_EQ(prompts.asked.size(), 1u);
            EXPECT_TRUE(prompts.LastText().startsWith(QString::fromLatin1(c.said))) << prompts.LastText().toStdString();
            EXPECT_EQ(page.List()->count(), 1);
            // The refused text stays in the entry so that the user can correct it.
            EXPECT_EQ(page.Entry()->text(), QString::fromLatin1(c.typed));
        }
    }
}

// A whole-number field is never asked for a fraction: "2,5" on a German desktop and "2.5"
// anywhere are refused alike, naming the field; a figure out of the page's range is refused
// with the range message after the field's name.
TEST_F(IndicatorSheetsTest, AWholeNumberFieldRefusesAFractionAlikeOnEveryDesktop)
{
    Open();
    // Without a sheet runner the pane constructor asks nothing, so the test can make a pane
    // directly and open the sheet on it itself.
    indicators::Sheet() = nullptr;
    SyncDisplay average(view, 37032, 0, false, nullptr);
    indicators::ApplyNewPaneDefaults(average);
    // `stored` is the figure expected in slot 0 afterwards. It is 0 in the refused rows, the same
    // as the reset value, which shows that a refusal writes nothing.
    const struct {
        const char* locale;
        const char* typed;
        const char* said;  // empty: taken
        int stored;
    } cases[] = {
        {"de_DE", "2,5", "Vertical Shift (%): Please enter an integer.", 0},
        {"fr_FR", "2,5", "Vertical Shift (%): Please enter an integer.", 0},
        {"en_US", "2.5", "Vertical Shift (%): Please enter an integer.", 0},
        {"en_GB", "150", "Vertical Shift (%): Please enter an integer between -100 and 100.", 0},
        {"de_DE", "-25", "", -25},
        {"fr_FR", "1e1", "", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(c.locale))};
        // Reset for each row; otherwise a figure stored by an earlier row could pass for the
        // result of this one.
        average.m_nParams[0] = 0;
        prompts.asked.clear();
        CIndicatorSheet sheet("Moving Average", nullptr, 0, &average, true);
        CParameterPage* page = sheet.ParameterPage();
        page->EnsureCreated();
        QLineEdit* shift = page->Entry(page->FieldOf("&Vertical Shift (%):"));
        shift->setText(QString::fromLatin1(c.typed));
        // OnApplyNow reports whether the page was taken. An empty `said` means that it should have
        // been, so the expected result is the negation of "there is a message".
        EXPECT_EQ(sheet.OnApplyNow(), !*c.said);
        EXPECT_EQ(prompts.Texts(), *c.said ? QStringList{QString::fromLatin1(c.said)} : QStringList{});
        EXPECT_EQ(average.m_nParams[0], c.stored);
    }
}

// A stored figure of the parameter page shows every digit it holds, in a form the desktop
// reads back as it: OK on the page unchanged asks nothing and keeps the figure (2.125
// deviations in de_DE, not refused as twelve thousand; 2.3456789, not 2.34568).
TEST_F(IndicatorSheetsTest, AnUnchangedParameterPageKeepsItsFiguresOnEveryDesktop)
{
    Open();
    indicators::Sheet() = nullptr;
    SyncDisplay bands(view, 37005, 0, false, nullptr);
    indicators::ApplyNewPaneDefaults(bands);
    for (const char* name : {"en_US", "en_GB", "de_DE", "fr_FR"}) {
        // 2.125 has three digits after the point, which a desktop that groups thousands with a
        // point could read as 2125. 2.3456789 has more digits than a six-figure format shows, and
        // -0.5 adds a sign.
        for (const double deviations : {2.125, 2.3456789, -0.5}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(deviations));
            testutil::ScopedLocale locale{QLocale(QString::fromLatin1(name))};
            bands.m_dParam0 = deviations;
            prompts.asked.clear();
            CIndicatorSheet sheet("Bollinger Bands", nullptr, 0, &bands, true);
            sheet.ParameterPage()->EnsureCreated();
            // Nothing on the page has been touched, so this is a round trip from the stored figure
            // to the text and back.
            EXPECT_TRUE(sheet.OnApplyNow());
            EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
            // Compared for exact equality: the text shown must lead back to the same double, not
            // to one close to it.
            EXPECT_EQ(bands.m_dParam0, deviations);
        }
    }
}

TEST_F(IndicatorSheetsTest, PagesOpenWithThePanesStoredChoices)
{
    Open();
    // A Moving Average stored as a simple average of the highs opens as such.
    indicators::Sheet() = nullptr;  // panes made without their sheets
    SyncDisplay pane(view, 37032, 0, false, nullptr);
    SyncDisplay* average = &pane;
    // Slot 6 holds the averaging method and slot 5 the price it is based on. The page has to show
    // these as "Simple" and "High", which the checks below read from the lists.
    average->m_nParams[6] = 1;
    average->m_nParams[5] = 1;
    average->m_nLineStyle = 6;
    CIndicatorSheet sheet("Moving Average", nullptr, 0, average, true);
    // A page makes its controls on demand, so it must be created before its lists and entries can
    // be read.
    sheet.ParameterPage()->EnsureCreated();
    sheet.StylePage()->EnsureCreated();
    CParameterPage* page = sheet.ParameterPage();
    EXPECT_EQ(page->Combo(page->FieldOf("&Method:"))->currentText(), "Simple");
    EXPECT_EQ(page->Combo(page->FieldOf("Base On:"))->currentText(), "High");
    EXPECT_EQ(sheet.StylePage()->LineBox()->currentText(), "dot");
    ASSERT_TRUE(sheet.OnApplyNow());
    // Applying an unchanged sheet must write back the same choices. A page that opened on its
    // defaults would overwrite them here.
    EXPECT_EQ(average->m_nParams[6], 1);
    EXPECT_EQ(average->m_nParams[5], 1);
    EXPECT_EQ(average->m_nLineStyle, 6);
    // The average of the highs, not of the closes.
    const int n = doc->BarCount();
    double sum = 0.0;
    // Sums the highs of the last 200 bars, the period the pane uses by default. Had the closes
    // been averaged the result would not match.
    for (int i = n - 200; i < n; ++i)
        sum += doc->m_pHigh[size_t(i)];
    const chart::DataGroup* g = doc->m_graph.FindGroup(average->firstGroup);
    EXPECT_NEAR(g->Value(n - 1), sum / 200.0, 1e-6);

    // The Ease of Movement divisor is shown at its place in the list and stored as itself.
    SyncDisplay ease(view, 37018, 0, false, nullptr);
    // The pane stores the divisor itself, 1000, while the list works with positions. Item 6 is
    // stored as 1000000 and not as 6.
    ease.m_nParam10 = 1000;
    CIndicatorSheet easeSheet("Ease of Movement", nullptr, 0, &ease, true);
    easeSheet.ParameterPage()->EnsureCreated();
    QComboBox* divisor = easeSheet.ParameterPage()->Combo(easeSheet.ParameterPage()->FieldOf("&Divisor:"));
    EXPECT_EQ(divisor->currentText(), "1,000");
    divisor->setCurrentIndex(6);
    // QComboBox sends activated for a user's pick but not for setCurrentIndex, so the signal is
    // sent by hand to stand for the pick.
    emit divisor->activated(6);
    ASSERT_TRUE(easeSheet.OnApplyNow());
    EXPECT_EQ(ease.m_nParam10, 1000000);
}

TEST_F(IndicatorSheetsTest, MacdDrawsBarsAndItsTriggerIsNineBarsWhateverThePageSays)
{
    Open();
    view->OnIndicator(37025);  // computed at once, no sheet
    SyncDisplay* macd = Newest();
    ASSERT_EQ(macd->m_nIndicatorId, 37025);
    // firstGroup and lastGroup are equal while the pane has one line. A trigger takes the next
    // group, so lastGroup is then firstGroup + 1.
    EXPECT_EQ(macd->lastGroup, macd->firstGroup) << "no trigger line at first";
    EXPECT_EQ(Header(*macd), "MACD 12/26");
    EXPECT_EQ(macd->graphType, chart::GraphType::Histogram) << "MACD is drawn as bars, like the volume";

    testutil::DriveDialog<CIndicatorSheet>("the MACD sheet", [](CIndicatorSheet* sheet) {
        EXPECT_EQ(sheet->windowTitle(), "Moving Average Convergence/Divergence (MACD)");
        EXPECT_EQ(TabTexts(sheet), (QStringList{"Reference Lines", "Indicator Color/Style", "Trigger"}));
        sheet->Tabs()->setCurrentWidget(sheet->TriggerPage());
        sheet->TriggerPage()->ShowBox()->setChecked(true);
        EXPECT_FALSE(sheet->ApplyButton()->isEnabled()) << "Show Trigger alone enables nothing";
        // The page accepts 20, yet the line drawn is headed and computed with 9 periods. The
        // checks after OK hold the code to that.
        sheet->TriggerPage()->PeriodsEntry()->setText("20");
        sheet->grab().save(qEnvironmentVariable("PRYX_BINARY_DIR") + "/sheet-macd-trigger.png");
        sheet->OkButton()->click();
    });
    macd->ComputeIndicator();
    ASSERT_EQ(macd->lastGroup, macd->firstGroup + 1);
    EXPECT_EQ(Header(*macd, 1), "9 Period Trigger");
    const chart::DataGroup* line = doc->m_graph.FindGroup(macd->firstGroup);
    const chart::DataGroup* trigger = doc->m_graph.FindGroup(macd->firstGroup + 1);
    EXPECT_EQ(trigger->style.pen, Qt::DotLine);
    // The trigger is the 9-bar exponential average of the MACD line, not the page's 20.
    std::vector<double> values;
    // Rebuilds the MACD line as a plain series with its missing bars marked, so that the
    // calculator can average it in the same way as any other input.
    for (int i = 0; i < line->Count(); ++i)
        values.push_back(line->IsNull(i) ? MISSING_DOUBLE : line->Value(i));
    CIndicatorCalculator calc(doc);
    const std::vector<double> expected = *calc.CalcMovingAverage(&values, 9, MaExponential);
    // The last bar is compared. A 20-bar average of the same line would differ there.
    EXPECT_NEAR(trigger->Value(trigger->Count() - 1), expected.back(), 1e-9);
    EXPECT_EQ(macd->graphType, chart::GraphType::Histogram);

    // A recompute keeps the trigger.
    const int groups = doc->m_graph.GroupCount();
    // A recompute without the sheet must keep the trigger in its own group and add no further
    // group to the chart.
    view->RecomputeIndicators(false);
    EXPECT_EQ(macd->lastGroup, macd->firstGroup + 1);
    EXPECT_EQ(doc->m_graph.GroupCount(), groups);
    EXPECT_EQ(Header(*macd, 1), "9 Period Trigger");

    // Switched off again: the trigger's group is emptied, nothing lists it any more.
    const int triggerGroup = macd->firstGroup + 1;
    testutil::DriveDialog<CIndicatorSheet>("the MACD sheet", [](CIndicatorSheet* sheet) {
        sheet->TriggerPage()->EnsureCreated();
        EXPECT_TRUE(sheet->TriggerPage()->ShowBox()->isChecked());
        sheet->TriggerPage()->ShowBox()->setChecked(false);
        sheet->OkButton()->click();
    });
    macd->ComputeIndicator();
    EXPECT_EQ(macd->lastGroup, macd->firstGroup);
    // The group itself stays in the chart, emptied of values and without a legend, so later group
    // numbers do not shift.
    EXPECT_EQ(doc->m_graph.FindGroup(triggerGroup)->Count(), 0);
    EXPECT_TRUE(doc->m_graph.FindGroup(triggerGroup)->legend.isEmpty());
}

TEST_F(IndicatorSheetsTest, KlingerEditPropertiesOpensItsSheet)
{
    Open();
    view->OnIndicator(37024);
    SyncDisplay* klinger = Newest();
    ASSERT_EQ(klinger->m_nIndicatorId, 37024);
    bool shown = false;
    // The flag is set inside the queued steps, so it proves that this edit really went through a
    // sheet.
    testutil::DriveDialog<CIndicatorSheet>("the Klinger sheet", [&shown](CIndicatorSheet* sheet) {
        shown = true;
        sheet->TriggerPage()->EnsureCreated();
        sheet->TriggerPage()->ShowBox()->setChecked(true);
        sheet->OkButton()->click();
    });
    klinger->ComputeIndicator();
    EXPECT_TRUE(shown);
    ASSERT_EQ(klinger->lastGroup, klinger->firstGroup + 1);
    // The page's own figure is left alone here, so this is the trigger length that Klinger starts
    // with.
    EXPECT_EQ(Header(*klinger, 1), "3 Period Trigger");
}

TEST_F(IndicatorSheetsTest, OverlayChooserTypeAheadAndRememberedChoice)
{
    {
        CIndicatorsDlg first;
        EXPECT_EQ(first.Entry()->text(), "Accumulation Swing Index");
        EXPECT_EQ(first.List()->currentRow(), 0);
        struct Step {
            const char* typed;
            const char* selected;
        } steps[] = {{"st", "Standard Deviation"}, {"sto", "Stochastic Momentum Index"}, {"x", "Stochastic Momentum Index"},
                     {"adx", "ADX"},               {"adxr", "ADXR"},                     {"", "Accumulation Swing Index"}};
        // The steps build on each other and must stay in this order. "x" matches no indicator and
        // leaves the selection of the step before, "sto", in place; an empty text goes back to the
        // first entry.
        for (const Step& s : steps) {
            first.Entry()->setText(s.typed);
            EXPECT_EQ(first.List()->currentItem()->text(), s.selected) << s.typed;
        }
        first.Entry()->setText("sto");
        // The entry now reads "x" while the list still has the Stochastic Momentum Index selected.
        // Accepting takes the selection, not the text.
        first.Entry()->setText("x");
        first.accept();
        EXPECT_EQ(first.Chosen(), 37058);
    }
    EXPECT_EQ(Profile::User().GetString("Chart Analysis", "Indicator"), "Stochastic Momentum Index");
    {
        CIndicatorsDlg again;
        EXPECT_EQ(again.List()->currentItem()->text(), "Stochastic Momentum Index");
        // Typing moves the selection, but rejecting must leave the remembered choice in the
        // profile as it was.
        again.Entry()->setText("rsi");
        again.reject();
    }
    EXPECT_EQ(Profile::User().GetString("Chart Analysis", "Indicator"), "Stochastic Momentum Index") << "Cancel writes nothing";
}

TEST_F(IndicatorSheetsTest, OverlayIndicatorCommandDrawsTheChoiceOverThePane)
{
    Open();
    const int panes = doc->m_nPaneCount;
    // An overlay goes over the pane that is current, so the pane count must not change although a
    // new series is added.
    testutil::DriveDialog<CIndicatorsDlg>("the Overlay Indicator chooser", [](CIndicatorsDlg* chooser) {
        chooser->Entry()->setText("Insider");
        chooser->accept();
    });
    ASSERT_TRUE(view->OnCmdMsg(36050));
    EXPECT_EQ(doc->m_nPaneCount, panes) << "drawn over the current pane";
    SyncDisplay* insider = Newest();
    // The typed text is only the beginning of a name; the id shows which list entry it led to.
    EXPECT_EQ(insider->m_nIndicatorId, 37022);
    EXPECT_TRUE(insider->GetSync());
    EXPECT_FALSE(view->RenderToImage().isNull());
}

TEST_F(IndicatorSheetsTest, SecondSecurityComesFromTheChooserAndIsLoadedAside)
{
    Open();
    testutil::DriveDialog<CTechDlg>("the security chooser", [](CTechDlg* chooser) {
        EXPECT_EQ(chooser->windowTitle(), "Choose a Security...");
        EXPECT_FALSE(chooser->TemplateBox()->isVisible());
        // Switches the list from names to tickers. The search for "BIX" in the next step finds
        // nothing unless this has happened.
        chooser->TickerButton()->click();
        chooser->grab().save(qEnvironmentVariable("PRYX_BINARY_DIR") + "/security-chooser.png");
        // Taking the front of the result requires a match, so the company must be in the fixture's
        // list and offered by the chooser.
        chooser->List()->setCurrentItem(chooser->List()->findItems("BIX", Qt::MatchExactly).front());
        chooser->OnDisplay();
    });
    view->OnIndicator(37048);
    SyncDisplay* rsc = Newest();
    ASSERT_EQ(rsc->m_nIndicatorId, 37048);
    // The pane keeps the id of the chosen security, here Broad Index, and uses it again when it is
    // recomputed.
    EXPECT_EQ(rsc->m_nSecondId, 2);
    EXPECT_EQ(Header(*rsc), "Relative Strength Comparison");
    EXPECT_EQ(rsc->m_refValues, std::vector<double>{100.0});
    const chart::DataGroup* g = doc->m_graph.FindGroup(rsc->firstGroup);
    EXPECT_GT(g->Value(g->Count() - 1), 0.0);

    // Price Performance is headed with the chosen security's name.
    testutil::DriveDialog<CTechDlg>("the security chooser", [](CTechDlg* chooser) {
        // The chooser opens grouped as it was left: by ticker.
        EXPECT_TRUE(chooser->TickerButton()->isChecked());
        const QList<QListWidgetItem*> found = chooser->List()->findItems("CBT", Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty());
        chooser->List()->setCurrentItem(found.front());
        chooser->OnDisplay();
    });
    view->OnIndicator(37038);
    EXPECT_EQ(Header(*Newest()), "Cobalt Corp");
}

TEST_F(IndicatorSheetsTest, SpreadPanesLineUpTheirOwnSecurityByDateInTheWindowsPeriodicity)
{
    // The index lacks every seventh day of the chart's history.
    const std::vector<PriceBarRecord> acme = charttest::Bars(300);
    const std::vector<PriceBarRecord> cobalt = charttest::Bars(300, [](int i) { return 50.0 + (i % 11); });
    const std::vector<PriceBarRecord> full = charttest::Bars(300, [](int i) { return 100.0 + i * 0.5; });
    std::vector<PriceBarRecord> index;
    // Drops bars 3, 10, 17 and so on, 43 of the 300. Matching by position instead of by date would
    // shift the spread from bar 3 on.
    for (size_t i = 0; i < full.size(); ++i)
        if (i % 7 != 3)
            index.push_back(full[i]);
    WriteCache(2, index);
    Open();
    // Only queues the choice; the chooser opens in the OnIndicator call that follows. Each pick
    // therefore has to stand directly before its command.
    auto pick = [](const QString& ticker) {
        testutil::DriveDialog<CTechDlg>("the security chooser", [ticker](CTechDlg* chooser) {
            chooser->TickerButton()->click();
            chooser->List()->setCurrentItem(chooser->List()->findItems(ticker, Qt::MatchExactly).front());
            chooser->OnDisplay();
        });
    };
    // Taken after opening the chart, which may have asked for quotes itself, so that the check
    // below counts just the two loads that follow.
    const qsizetype asked = doc->m_quoteTickers.count("ACM");
    pick("BIX");
    view->OnIndicator(37053);
    SyncDisplay* againstIndex = Newest();
    pick("CBT");
    view->OnIndicator(37053);
    SyncDisplay* againstCobalt = Newest();
    ASSERT_NE(againstIndex, againstCobalt);
    // Each load of a second security also asks for the charted security's live quote.
    EXPECT_EQ(doc->m_quoteTickers.count("ACM"), asked + 2);

    // Day by day: the charted close less the second security's, missing where it has none.
    const double M = MISSING_DOUBLE;
    std::vector<double> overIndex, overCobalt;
    for (size_t i = 0; i < acme.size(); ++i) {
        const double close = acme[i].close;
        // Bars the index lacks must come out as missing instead of reusing the close of a
        // neighbouring day.
        overIndex.push_back(i % 7 == 3 ? M : close - double(full[i].close));
        overCobalt.push_back(close - double(cobalt[i].close));
    }
    // Both panes are checked together because each has its own second security. Were that kept
    // once per chart, the later choice of CBT would also change the pane set against the index.
    auto expectSpreads = [&](const char* when) {
        EXPECT_EQ(Values(*againstIndex), overIndex) << when;
        EXPECT_EQ(Values(*againstCobalt), overCobalt) << when;
    };
    expectSpreads("as added");
    view->RecomputeIndicators(false);
    expectSpreads("recomputed");

    // The window shows weekly bars while another window left daily ones as the last choice:
    // a pane added now is computed on this window's weeks.
    doc->m_settings.periodicity = PeriodWeekly;
    // The new periodicity takes effect with this recompute. The 300 daily bars shrink to fewer
    // than 100 weekly ones, and the count is read only afterwards.
    view->RecomputeIndicators(false);
    const int weeks = doc->BarCount();
    ASSERT_LT(weeks, 100);
    // The profile now disagrees with the window. Loading the second security must follow the
    // window's own setting, or the chart would fall back to daily bars.
    Profile::User().WriteInt("Chart Analysis", "Periodicity", PeriodDaily);
    pick("BIX");
    view->OnIndicator(37048);
    SyncDisplay* rsc = Newest();
    ASSERT_EQ(rsc->m_nIndicatorId, 37048);
    EXPECT_EQ(doc->m_nPeriodicity, PeriodWeekly);
    EXPECT_EQ(doc->BarCount(), weeks);
    // The new pane and the older one must both have one value per week of this window.
    EXPECT_EQ(doc->m_graph.FindGroup(rsc->firstGroup)->Count(), weeks);
    EXPECT_EQ(doc->m_graph.FindGroup(againstCobalt->firstGroup)->Count(), weeks);

}

TEST_F(IndicatorSheetsTest, ASecondSecurityThatCannotBeHadIsSaidOnceAndChartsNoOtherPanesCloses)
{
    // Stands in for the price server. It fails until answerFrom names a cache file, and it counts
    // its calls so that a repeated attempt shows up even when it gives no message.
    struct Unreachable : DailyPriceDownloader {
        QString answerFrom;  // a cache file the server answers with once it is back
        int calls = 0;
        Download Fetch(int32_t, Purpose) override
        {
            ++calls;
            Download d;
            if (!answerFrom.isEmpty() && pricecache::Read(answerFrom, d.records)) {
                d.outcome = Outcome::Loaded;
                return d;
            }
            d.message = "Host not found";
            return d;
        }
    } server;
    CTechView::Downloader() = &server;
    Open();
    // Replaces the chooser with a fixed answer. Security 2 has a cache file, so this pane can be
    // filled although the server does not answer.
    indicators::ChooseSecurity() = [](SyncDisplay&) { return int32_t(2); };
    view->OnIndicator(37053);
    SyncDisplay* loaded = Newest();
    // Security 4 has no cache and the server cannot be reached.
    indicators::ChooseSecurity() = [](SyncDisplay&) { return int32_t(4); };
    view->OnIndicator(37053);
    SyncDisplay* failed = Newest();
    ASSERT_NE(failed, loaded);
    EXPECT_EQ(prompts.Texts(), QStringList{"Unable to connect to server (Add Data): Host not found"});
    // One missing value per bar: the failed pane exists and has the chart's length, but draws
    // nothing.
    const std::vector<double> nothing(size_t(doc->BarCount()), MISSING_DOUBLE);
    EXPECT_EQ(Values(*failed), nothing);

    // A recompute does not try again, and the other pane keeps its security.
    view->RecomputeIndicators(false);
    // Still one message after the recompute, so the failure was not reported a second time.
    EXPECT_EQ(prompts.Texts().size(), 1);
    EXPECT_EQ(Values(*failed), nothing);
    const std::vector<double> spread = Values(*loaded);
    // The first pane must have a value at each bar; neither the failure nor the recompute may
    // touch the security it was loaded with.
    EXPECT_EQ(std::count(spread.begin(), spread.end(), MISSING_DOUBLE), 0);

    // Nor does the OK of the empty pane's sheet, even once the server answers.
    server.answerFrom = pricecache::FilePath(dir.path(), 2);
    const int calls = server.calls;
    // Answers as if the user had pressed OK, without opening a sheet.
    indicators::Sheet() = [](SyncDisplay&, bool) { return true; };  // its sheet's OK
    failed->ComputeIndicator();
    EXPECT_EQ(server.calls, calls);
    EXPECT_EQ(prompts.Texts().size(), 1);
    EXPECT_EQ(Values(*failed), nothing);
}

TEST_F(IndicatorSheetsTest, SecurityChooserOfflineListsTheCachedSecurities)
{
    // No cache for Cobalt: only Acme and the index are offered, by name.
    QFile::remove(pricecache::FilePath(dir.path(), 3));
    CTechDlg::Source source;
    source.companies = companies;
    source.timeSeriesFolder = dir.path();
    source.chartFolder = dir.path();
    // Offline the list comes from the cache files in the folder, which is why deleting one of them
    // takes its company out of the list.
    source.online = false;
    CTechDlg chooser(source);
    EXPECT_FALSE(chooser.InternetButton()->isEnabled());
    EXPECT_TRUE(chooser.LocalButton()->isChecked());
    QStringList listed;
    for (int i = 0; i < chooser.List()->count(); ++i)
        listed << chooser.List()->item(i)->text();
    EXPECT_EQ(listed, (QStringList{"Acme", "Broad Index"}));

    // A text that names no security charts nothing and says so; the chooser stays.
    chooser.List()->setCurrentRow(-1);
    chooser.Entry()->setText("Zeta");
    chooser.OnDisplay();
    // An id of 0 stands for no choice. The result of 0 below shows that the chooser was not
    // accepted.
    EXPECT_EQ(chooser.Chosen().id, 0);
    EXPECT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(chooser.result(), 0);

    // Row 1 is Broad Index in the list checked above. The same chooser is used again after the
    // refusal and has to work normally.
    chooser.List()->setCurrentRow(1);
    chooser.OnDisplay();
    EXPECT_EQ(chooser.Chosen().id, 2);
    EXPECT_EQ(Profile::User().GetString("Chart Analysis", "Last"), "Broad Index");
    // The default of -1 cannot be mistaken for a stored 0, so this also shows that the setting was
    // written.
    EXPECT_EQ(Profile::User().GetInt("Chart Analysis", "UseInternet", -1), 0);

    // The id is the number after the letter F, in either case and also when something stands
    // before it. A name without digits there gives 0, which is no company.
    struct Case {
        const char* file;
        int id;
    } cases[] = {{"F123.kwd", 123}, {"f77.kwd", 77}, {"F.kwd", 0}, {"Fabc.kwd", 0}, {"XF9.kwd", 9}};
    for (const Case& c : cases)
        EXPECT_EQ(CTechDlg::CacheFileCompanyId(c.file), c.id) << c.file;
}

TEST_F(IndicatorSheetsTest, SecurityChooserByIndustryAsksForAnIndustry)
{
    CTechDlg::Source source;
    source.companies = companies;
    source.industries = {"Machinery", "Metals"};
    source.timeSeriesFolder = dir.path();
    source.online = true;
    source.loggedOn = true;
    // Written before the chooser is made, because the chooser takes its starting choice between
    // internet and local from the profile.
    Profile::User().WriteInt("Chart Analysis", "UseInternet", 1);
    CTechDlg chooser(source);
    EXPECT_TRUE(chooser.InternetButton()->isChecked());
    EXPECT_EQ(chooser.List()->count(), 3);
    chooser.IndustryButton()->click();
    // Grouping by industry is on but no industry has been picked, so Display asks for one instead
    // of taking a company.
    chooser.OnDisplay();
    EXPECT_EQ(prompts.LastText(), "Please choose an industry");
    // Position 2 is Metals, the second industry in the source, so position 0 is not an industry.
    chooser.Industries()->setCurrentIndex(2);
    emit chooser.Industries()->activated(2);
    ASSERT_EQ(chooser.List()->count(), 1);
    EXPECT_EQ(chooser.List()->item(0)->text(), "Cobalt Corp");
    // No row was clicked here: with a single company listed, Display takes that one.
    chooser.OnDisplay();
    EXPECT_EQ(chooser.Chosen().id, 3);
}

// Online, the whole list and an industry's companies come in the pickers' order too, case
// set aside.
TEST_F(IndicatorSheetsTest, SecurityChooserOnlineListsWithoutRegardToCase)
{
    CTechDlg::Source source;
    // The names are given out of order and in mixed case. A plain character comparison would put
    // Acme and Zeta before alloy_Co and zinc Ltd, because capitals sort before small letters.
    source.companies = {testutil::ListEntry(1, "zinc Ltd", "zn", "Metals"), testutil::ListEntry(2, "Acme", "ACM", "Machinery"),
                        testutil::ListEntry(3, "Zeta", "ZE", "Metals"), testutil::ListEntry(4, "alloy_Co", "al", "Metals")};
    source.industries = {"Machinery", "Metals"};
    source.timeSeriesFolder = dir.path();
    source.online = true;
    source.loggedOn = true;
    Profile::User().WriteInt("Chart Analysis", "UseInternet", 1);
    // Sets the grouping before the chooser is made, so that the first list holds names whatever an
    // earlier chooser left behind.
    Profile::User().WriteInt("Chart Analysis", "GroupBy", 0);
    CTechDlg chooser(source);
    const auto listed = [&chooser] {
        QStringList items;
        for (int i = 0; i < chooser.List()->count(); ++i)
            items << chooser.List()->item(i)->text();
        return items;
    };
    ASSERT_TRUE(chooser.InternetButton()->isChecked());
    EXPECT_EQ(listed(), (QStringList{"Acme", "alloy_Co", "Zeta", "zinc Ltd"}));
    chooser.TickerButton()->click();
    EXPECT_EQ(listed(), (QStringList{"ACM", "al", "ZE", "zn"}));
    chooser.IndustryButton()->click();
    chooser.Industries()->setCurrentIndex(2);
    emit chooser.Industries()->activated(2);
    // The order has to hold for a filtered list as well; Acme is gone because it belongs to
    // Machinery.
    EXPECT_EQ(listed(), (QStringList{"alloy_Co", "Zeta", "zinc Ltd"}));
}

TEST_F(IndicatorSheetsTest, EveryIndicatorIsEditedAndRecomputedWithoutAMessage)
{
    Open();
    // Answers for the indicators that need a second security, so no chooser interrupts the loop.
    // The name is set as well, since a pane can be headed with it.
    indicators::ChooseSecurity() = [](SyncDisplay& pane) {
        pane.m_strSecondName = "Broad Index";
        return int32_t(2);
    };
    // The real runner is kept so that the panes can be made silently first and then edited through
    // their own sheets.
    const auto sheet = indicators::Sheet();
    std::vector<std::unique_ptr<SyncDisplay>> panes;
    indicators::Sheet() = nullptr;
    for (int id = indicatorid::First; id <= indicatorid::Last; ++id)
        panes.push_back(std::make_unique<SyncDisplay>(view, id, 0, false, nullptr));
    indicators::Sheet() = sheet;
    int opened = 0;
    for (auto& pane : panes) {
        SCOPED_TRACE(pane->m_nIndicatorId);
        ASSERT_FALSE(pane->m_bCancelled);
        const int first = pane->firstGroup;
        // The number of lines is taken before the edit. OK on an unchanged sheet must give the
        // same lines in the same groups.
        const int lines = pane->lastGroup - pane->firstGroup + 1;
        testutil::DriveDialog<CIndicatorSheet>("an indicator's sheet", [&opened](CIndicatorSheet* s) {
            ++opened;
            EXPECT_TRUE(s->ApplyButton()->isVisible());
            s->OkButton()->click();
        });
        pane->ComputeIndicator();
        EXPECT_EQ(pane->firstGroup, first);
        EXPECT_EQ(pane->lastGroup - pane->firstGroup + 1, lines);
    }
    // A sheet that failed to open would leave the count short, which the checks inside the queued
    // steps could not show by themselves.
    EXPECT_EQ(opened, 76);
    const int groups = doc->m_graph.GroupCount();
    for (auto& pane : panes)
        pane->RecomputeIndicator(view);
    // Recomputing the whole set must reuse the groups that exist; a pane that allocated new ones
    // would make the chart grow with each refresh.
    EXPECT_EQ(doc->m_graph.GroupCount(), groups);
    EXPECT_TRUE(prompts.asked.empty()) << prompts.Texts().join("\n").toStdString();
}

TEST_F(IndicatorSheetsTest, EntriesKeepWhatTheUserTyped)
{
    Open();
    indicators::Sheet() = nullptr;
    // Plus DI keeps its own period when edited (no forced 14).
    SyncDisplay plus(view, 37035, 0, false, nullptr);
    // Set to a figure other than 14, so that a page falling back to 14 would be noticed.
    plus.m_nParams[2] = 20;
    CIndicatorSheet plusSheet("Plus Directional Movement", nullptr, 0, &plus, true);
    plusSheet.ParameterPage()->EnsureCreated();
    EXPECT_EQ(plusSheet.ParameterPage()->Entry(0)->text(), "20");

    // A Zig Zag minimum move of 2.5 stays 2.5; a Standard Error Bands deviation of 1.5 too.
    SyncDisplay zig(view, 37073, 0, false, nullptr);
    CIndicatorSheet zigSheet("Zig Zag", nullptr, 0, &zig, true);
    CParameterPage* page = zigSheet.ParameterPage();
    page->EnsureCreated();
    page->Entry(page->FieldOf("&Minimum Move:"))->setText("2.5");
    ASSERT_TRUE(zigSheet.OnApplyNow());
    EXPECT_DOUBLE_EQ(zig.m_dParam1, 2.5);
    CIndicatorCalculator calc(doc);
    // Computes the line directly with the typed 2.5. A move rounded to 2 or 3 could pick other
    // turning points and so leave values at other bars.
    const std::vector<double> expected = *calc.CalcZigZag(&doc->m_pClose, 2.5, 1);
    const chart::DataGroup* g = doc->m_graph.FindGroup(zig.firstGroup);
    // Counts the bars that have a value. More than two shows that the comparison above was not
    // made between two nearly empty lines.
    int turns = 0;
    for (int i = 0; i < g->Count(); ++i) {
        ASSERT_EQ(g->IsNull(i), expected[size_t(i)] == MISSING_DOUBLE) << i;
        turns += g->IsNull(i) ? 0 : 1;
    }
    EXPECT_GT(turns, 2);

    SyncDisplay bands(view, 37056, 0, false, nullptr);
    CIndicatorSheet bandSheet("Standard Error Bands", nullptr, 0, &bands, true);
    bandSheet.ParameterPage()->EnsureCreated();
    bandSheet.ParameterPage()->Entry(bandSheet.ParameterPage()->FieldOf("&Deviations:"))->setText("1.5");
    ASSERT_TRUE(bandSheet.OnApplyNow());
    EXPECT_DOUBLE_EQ(bands.m_dParam0, 1.5);
    // A value outside the page's range is refused with its message and stores nothing.
    bandSheet.ParameterPage()->Entry(bandSheet.ParameterPage()->FieldOf("&Deviations:"))->setText("7");
    // The page is checked as a whole before anything is stored, so the 1.5 applied earlier is
    // still there after the refusal.
    EXPECT_FALSE(bandSheet.OnApplyNow());
    EXPECT_EQ(prompts.LastText(), "Deviations: Please enter a number between -5 and 5.");
    EXPECT_DOUBLE_EQ(bands.m_dParam0, 1.5);
}

TEST_F(IndicatorSheetsTest, StochasticMomentumPageKeepsItsLookbackPeriods)
{
    Open();
    indicators::Sheet() = nullptr;
    SyncDisplay smi(view, 37058, 0, false, nullptr);
    indicators::ApplyNewPaneDefaults(smi);
    CIndicatorSheet sheet("Stochastic Momentum Index", nullptr, 0, &smi, true);
    CParameterPage* page = sheet.ParameterPage();
    page->EnsureCreated();
    // The lookback has a slot of its own, m_nParams2[3]. The test takes it through its default of
    // 2, a refused 101 and an accepted 5.
    QLineEdit* lookback = page->Entry(page->FieldOf("&Lookback Periods:"));
    EXPECT_EQ(lookback->text(), "2");
    lookback->setText("101");
    EXPECT_FALSE(sheet.OnApplyNow());
    EXPECT_EQ(prompts.LastText(), "Lookback Periods: Please enter an integer between 2 and 100.");
    lookback->setText("5");
    ASSERT_TRUE(sheet.OnApplyNow());
    EXPECT_EQ(smi.m_nParams2[3], 5);

    // A pane saved without a lookback opens at the least one and applies.
    SyncDisplay older(view, 37058, 0, false, nullptr);
    indicators::ApplyNewPaneDefaults(older);
    // Stands for the saved pane. A lookback of 0 lies below the page's range, and shown as it is
    // it would make OK fail on a page the user had not touched.
    older.m_nParams2[3] = 0;
    CIndicatorSheet olderSheet("Stochastic Momentum Index", nullptr, 0, &older, true);
    olderSheet.ParameterPage()->EnsureCreated();
    EXPECT_EQ(olderSheet.ParameterPage()->Entry(olderSheet.ParameterPage()->FieldOf("&Lookback Periods:"))->text(), "2");
    EXPECT_TRUE(olderSheet.OnApplyNow());
}

TEST_F(IndicatorSheetsTest, ADoubleClickOnAnIndicatorPaneOpensItsSheet)
{
    Open();
    view->OnIndicator(37034);  // On Balance Volume: computed at once
    SyncDisplay* obv = Newest();
    // The panes get their rectangles when the chart is drawn; without this the double click would
    // have no valid place to go.
    view->RenderToImage();
    const chart::CompoundDisplay* pane = nullptr;
    for (chart::Component* c : doc->m_graph.OfKind(chart::KindCompound))
        if (static_cast<chart::CompoundDisplay*>(c)->left == obv)
            pane = static_cast<chart::CompoundDisplay*>(c);
    ASSERT_NE(pane, nullptr);
    ASSERT_FALSE(pane->plot.isEmpty());
    QString title;
    testutil::DriveDialog<CIndicatorSheet>("the On Balance Volume sheet", [&title](CIndicatorSheet* sheet) {
        title = sheet->windowTitle();
        // Leaving with Cancel keeps the test to its point: the title, noted just before, shows
        // which sheet the double click opened.
        sheet->CancelButton()->click();
    });
    QTest::mouseDClick(view, Qt::LeftButton, {}, pane->plot.center());
    EXPECT_EQ(title, "On Balanced Volume");
}

} // namespace

namespace {

class VolumeSheetTest : public IndicatorSheetsTest {};

// The Volume sheet keeps what the user chose, through OK and through every later silent
// recompute (a periodicity change), instead of falling back to its initial look.
TEST_F(VolumeSheetTest, EditsSurviveOkAndARecompute)
{
    Open();
    SyncDisplay* volume = nullptr;
    // The Volume pane comes with the chart and is not added by the test, so it is looked up by its
    // indicator id.
    for (chart::Component* c : doc->m_graph.OfKind(chart::KindDisplay))
        if (static_cast<SyncDisplay*>(c)->m_nIndicatorId == indicatorid::Volume)
            volume = static_cast<SyncDisplay*>(c);
    ASSERT_NE(volume, nullptr);
    const chart::CompoundDisplay* pane = doc->m_graph.PaneOf(volume);
    ASSERT_NE(pane, nullptr);
    ASSERT_FALSE(pane->plot.isEmpty());

    // A pick from a list, as the user makes it.
    auto choose = [](QComboBox* box, int data) {
        const int item = box->findData(data);
        box->setCurrentIndex(item);
        emit box->activated(item);
    };
    bool shown = false;
    testutil::DriveDialog<CIndicatorSheet>("the Volume sheet", [&shown, choose](CIndicatorSheet* sheet) {
        shown = true;
        CPPageStyle* style = sheet->StylePage();
        style->EnsureCreated();
        choose(style->WeightBox(), 3);
        // Goes to the reference page as a user would, after the line weight was changed on the
        // style page. Both pages must be stored by the one OK.
        sheet->Tabs()->setCurrentWidget(sheet->ReferencePage());
        CPPageProperties* refs = sheet->ReferencePage();
        refs->EnsureCreated();
        refs->Entry()->setText("250000");
        refs->AddButton()->click();
        choose(refs->LineBox(), 1);  // dash
        sheet->OkButton()->click();
    });
    QTest::mouseDClick(view, Qt::LeftButton, {}, pane->plot.center());
    ASSERT_TRUE(shown);

    // Looks at the pane's stored choices and at the group that is drawn. A recompute could keep
    // the first and still reset the second.
    auto expectEdits = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(volume->m_nLineWeight, 3);
        EXPECT_EQ(volume->m_refValues, std::vector<double>{250000.0});
        EXPECT_EQ(volume->m_nRefLineStyle, 1);
        const chart::DataGroup* g = doc->m_graph.FindGroup(volume->firstGroup);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->legend, "Volume");
        EXPECT_EQ(g->style.width, 3);
    };
    expectEdits("after OK");

    // As after a periodicity change or a quote refresh: recomputed without its sheet.
    ASSERT_TRUE(volume->RecomputeIndicator(view));
    expectEdits("after a silent recompute");
    EXPECT_FALSE(view->RenderToImage().isNull());
}

} // namespace

namespace {

// Adds the two dialogs and the menu that stand between the overlay command and its result. The
// command asks in the order chooser, sheet, scale menu, so ChooseCci is queued before
// AnswerScaleMenu.
class OverlayScaleMenuTest : public IndicatorSheetsTest {
protected:
    // Answers the next scale menu: Escape, or the item with `text`.
    static void AnswerScaleMenu(const QString& text)
    {
        // The menu is a popup and not a dialog class of its own, so it is looked for as the
        // application's active popup.
        testutil::DriveDialog(
            "the scale menu", [] { return QApplication::activePopupWidget(); },
            [text](QWidget* popup) {
                auto* menu = qobject_cast<QMenu*>(popup);
                ASSERT_NE(menu, nullptr);
                if (text.isEmpty()) {
                    QTest::keyClick(menu, Qt::Key_Escape);
                    return;
                }
                // Makes the item with the wanted text the active one; the Return key below then
                // triggers it as it would for a user.
                for (QAction* a : menu->actions())
                    if (a->text() == text)
                        menu->setActiveAction(a);
                ASSERT_EQ(menu->activeAction()->text(), text);
                QTest::keyClick(menu, Qt::Key_Return);
            });
    }
    static void ChooseCci()
    {
        testutil::DriveDialog<CIndicatorsDlg>("the Overlay Indicator chooser", [](CIndicatorsDlg* chooser) {
            chooser->Entry()->setText("Commodity");
            chooser->accept();
        });
        // The indicator's sheet follows the chooser, since the box for default values is left
        // unchecked.
        testutil::DriveDialog<CIndicatorSheet>("the CCI sheet", [](CIndicatorSheet* sheet) { sheet->OkButton()->click(); });
    }
};

// Overlay Indicator on the price pane under an indicator pane: Escape on the scale menu
// adds nothing; a chosen scale puts the overlay and its legend in the price pane.
TEST_F(OverlayScaleMenuTest, EscapeAddsNothingAndTheLegendGoesToThePaneHoldingTheOverlay)
{
    Open();
    testutil::DriveDialog<CIndicatorSheet>("the RSI sheet", [](CIndicatorSheet* sheet) { sheet->OkButton()->click(); });
    view->OnIndicator(37049);  // RSI on top: the price pane moves to position 1
    // Set after the RSI pane is in place and before the overlay command, so that the command
    // brings up the menu that AnswerScaleMenu waits for.
    CTechView::PlacementChooser() = scaleMenu;
    view->LayoutPanes();
    view->RenderToImage();
    SyncDisplay* price = nullptr;
    for (chart::Component* c : doc->m_graph.OfKind(chart::KindDisplay))
        if (static_cast<SyncDisplay*>(c)->m_nIndicatorId == indicatorid::PriceSeries)
            price = static_cast<SyncDisplay*>(c);
    ASSERT_NE(price, nullptr);
    // Positions count from the top, so the RSI pane at 0 has moved the price pane to 1. The legend
    // checks below use these numbers as indexes into m_pPaneSlots.
    ASSERT_EQ(price->m_nPosition, 1);
    auto* pricePane = static_cast<chart::CompoundDisplay*>(doc->m_graph.PaneOf(price));
    // A click on the price pane makes it the current one.
    QTest::mouseClick(view, Qt::LeftButton, {}, pricePane->plot.topLeft() + QPoint(3, 3));
    ASSERT_EQ(static_cast<chart::CompoundDisplay*>(doc->m_pCompound), pricePane);

    const size_t displays = doc->m_graph.OfKind(chart::KindDisplay).size();
    const int groups = doc->m_graph.GroupCount();
    // A copy and not a reference, because the legends are compared with it after the command has
    // run.
    const auto saved = doc->m_pPaneSlots;
    ChooseCci();
    AnswerScaleMenu(QString());
    ASSERT_TRUE(view->OnCmdMsg(36050));
    // By the time the menu appears the overlay's sheet has been accepted. Escape must still take
    // back the series, its data group and its legend.
    EXPECT_EQ(doc->m_graph.OfKind(chart::KindDisplay).size(), displays) << "Escape adds nothing";
    EXPECT_EQ(doc->m_graph.GroupCount(), groups);
    EXPECT_TRUE(pricePane->overlays.empty());
    for (size_t k = 0; k < saved.size(); ++k)
        EXPECT_EQ(doc->m_pPaneSlots[k].legends, saved[k].legends) << k;

    ChooseCci();
    AnswerScaleMenu("Overlay Using Existing Scale(s)");
    ASSERT_TRUE(view->OnCmdMsg(36050));
    SyncDisplay* cci = Newest();
    ASSERT_EQ(cci->m_nIndicatorId, 37010);
    EXPECT_EQ(pricePane->overlays, std::vector<chart::Display*>{cci});
    EXPECT_EQ(cci->m_nPosition, 1);
    // The overlay's legend is added behind those already in the slot, with "; " as the separator
    // in front of it.
    EXPECT_EQ(doc->m_pPaneSlots[1].legends, saved[1].legends + QStringList{"; Commodity Channel Index"});
    EXPECT_EQ(doc->m_pPaneSlots[0].legends, saved[0].legends) << "the RSI pane's caption stays";
    EXPECT_FALSE(view->RenderToImage().isNull());
}

} // namespace

// The slow stochastic: %K is the raw %K averaged over the %D "Periods", %D that slow %K
// averaged over "Periods (slow)", both by the page's method; each header names its periods.
TEST_F(IndicatorSheetsTest, SlowStochasticAveragesKOverTheDPeriodsAndDOverTheSlowPeriods)
{
    Open();
    testutil::DriveDialog<CIndicatorSheet>("the Stochastic sheet", [](CIndicatorSheet* sheet) {
        CParameterPage* page = sheet->ParameterPage();
        page->EnsureCreated();
        // The three periods differ, 10, 5 and 4, so using one in the place of another would change
        // a header or a value.
        page->Entry(page->FieldOf("&Periods (fast):"))->setText("10");
        page->Entry(page->FieldOf("&Periods (slow):"))->setText("5");
        page->Entry(page->FieldOf("&Periods:"))->setText("4");
        // The Type group is taken by position because it is the last field of the page; the check
        // below makes sure it is still a radio group.
        const int type = int(page->Spec().fields.size()) - 1;  // the "Type" group: Fast, Slow
        ASSERT_EQ(page->Spec().fields[size_t(type)].kind, indicators::FieldKind::Radio);
        page->Radios(type)->button(1)->click();
        QComboBox* method = page->Combo(page->FieldOf("&Method:"));
        method->setCurrentIndex(method->findText("Simple"));
        emit method->activated(method->currentIndex());
        sheet->OkButton()->click();
    });
    view->OnIndicator(37059);
    SyncDisplay* stochastic = Newest();
    ASSERT_EQ(stochastic->m_nIndicatorId, 37059);
    ASSERT_EQ(stochastic->lastGroup, stochastic->firstGroup + 1);
    EXPECT_EQ(Header(*stochastic, 0), "4 Period %K (Slow)");
    EXPECT_EQ(Header(*stochastic, 1), "5 Period %D (Slow)");
    ASSERT_EQ(stochastic->m_nParams[6], MaSimple);

    CIndicatorCalculator calc(doc);
    std::vector<double> k = *calc.CalcStochasticK(10);
    // The order matters: the raw %K over 10 bars is smoothed over 4 first, and %D then averages
    // that smoothed line over 5. Averaging the raw line for %D would give the fast form.
    k = *calc.CalcMovingAverage(&k, 4, MaSimple);
    const std::vector<double> d = *calc.CalcMovingAverage(&k, 5, MaSimple);
    const chart::DataGroup* kLine = doc->m_graph.FindGroup(stochastic->firstGroup);
    const chart::DataGroup* dLine = doc->m_graph.FindGroup(stochastic->firstGroup + 1);
    ASSERT_EQ(size_t(kLine->Count()), k.size());
    // Compares the last 20 bars, well past the start of the series where the averages have no
    // value yet.
    for (int i = kLine->Count() - 20; i < kLine->Count(); ++i) {
        EXPECT_NEAR(kLine->Value(i), k[size_t(i)], 1e-9) << i;
        EXPECT_NEAR(dLine->Value(i), d[size_t(i)], 1e-9) << i;
    }
}

// "Use default values" in the Overlay Indicator chooser draws the overlay with its
// indicator's defaults at once; unchecked (as it opens), the indicator's sheet comes first.
TEST_F(IndicatorSheetsTest, UseDefaultValuesDrawsTheOverlayWithoutItsSheet)
{
    Open();
    int sheets = 0;
    const indicators::SheetRunner real = indicators::Sheet();
    // Wraps the real runner: the sheet still opens and behaves as usual, and the counter tells
    // whether it was asked for at all.
    indicators::Sheet() = [&](SyncDisplay& pane, bool existing) {
        ++sheets;
        return real(pane, existing);
    };
    testutil::DriveDialog<CIndicatorsDlg>("the Overlay Indicator chooser", [](CIndicatorsDlg* chooser) {
        EXPECT_EQ(chooser->DefaultsBox()->text(), "&Use default values");
        EXPECT_FALSE(chooser->DefaultsBox()->isChecked());
        chooser->Entry()->setText("Commodity Channel");
        chooser->DefaultsBox()->setChecked(true);
        chooser->accept();
    });
    ASSERT_TRUE(view->OnCmdMsg(36050));
    EXPECT_EQ(sheets, 0);
    SyncDisplay* cci = Newest();
    ASSERT_EQ(cci->m_nIndicatorId, 37010);
    // The runner is taken away while the comparison pane is made, so that it gets the plain
    // defaults and does not add to the count, and is then put back for the second part.
    const indicators::SheetRunner counting = indicators::Sheet();
    indicators::Sheet() = nullptr;  // a pane with the defaults, to compare with
    SyncDisplay fresh(view, 37010, 0, false, nullptr);
    indicators::Sheet() = counting;
    EXPECT_EQ(cci->m_nParams[2], fresh.m_nParams[2]);
    EXPECT_EQ(Header(*cci), Header(fresh));
    const chart::DataGroup* line = doc->m_graph.FindGroup(cci->firstGroup);
    ASSERT_NE(line, nullptr);
    // The overlay has been computed and not just added: its last bar has a value.
    EXPECT_FALSE(line->IsNull(line->Count() - 1));

    // Unchecked: the sheet opens; its Cancel adds nothing.
    const size_t displays = doc->m_graph.OfKind(chart::KindDisplay).size();
    testutil::DriveDialog<CIndicatorsDlg>("the Overlay Indicator chooser", [](CIndicatorsDlg* chooser) {
        // The box opens unchecked again although it was checked last time, so this choice is not
        // remembered between choosers.
        EXPECT_FALSE(chooser->DefaultsBox()->isChecked());
        chooser->Entry()->setText("Commodity Channel");
        chooser->accept();
    });
    testutil::DriveDialog<CIndicatorSheet>("the CCI sheet", [](CIndicatorSheet* sheet) { sheet->CancelButton()->click(); });
    ASSERT_TRUE(view->OnCmdMsg(36050));
    // One sheet in total: none for the overlay with defaults and one for this run. Its Cancel
    // leaves the number of series as it was.
    EXPECT_EQ(sheets, 1);
    EXPECT_EQ(doc->m_graph.OfKind(chart::KindDisplay).size(), displays);
}

} // namespace indicator_sheets_test
