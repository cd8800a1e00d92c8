// The Format sheet: date range, grid lines, background and value-axis bounds; Cancel
// applies nothing.
#include "chart/core/CTechDoc.h"
#include "chart/core/ChartFile.h"
#include "chart/core/ChartFormat.h"
#include "chart/core/PriceCache.h"
#include "chart/core/SyncDisplay.h"
#include "chart/ui/CFormatSheet.h"
#include "chart/ui/CTechView.h"
#include "chart/ui/ChartViewCommands.h"
#include "chart/ui/LineStylePickers.h"
#include "platform/core/ChartPainter.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/ui/DateField.h"
#include "tests/chart/ChartViewFixture.h"
#include "tests/common/TestUtil.h"
#include "tests/common/TextRecorder.h"
#include "tests/common/TypedDateCases.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QPushButton>
#include <QRadioButton>
#include <QLineEdit>
#include <QPainter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <functional>

namespace format_sheet_test {

namespace {

// Drives the chart's formatting sheet as a user would and checks what reaches the document, its
// panes and the user profile. Each test works on a fresh chart: SetUp writes bars to the price
// cache, opens a document over them and hands it to a view. A sheet test first gives DriveDialog a
// lambda, then sends the view the command that opens the sheet, and reads the graph once the
// command has returned. Other checks call the chartformat functions directly, without a sheet. The
// logarithmic tests open charts of their own and read the scale labels only after drawing.
class FormatSheetTest : public charttest::ChartViewFixture {
protected:
    // Both are borrowed pointers that SetUp fills in; nothing here deletes them, as the document
    // is moved into OpenView.
    CTechDoc* doc = nullptr;
    CTechView* view = nullptr;

    void SetUp() override
    {
        ChartViewFixture::SetUp();
        // The cache file is named by the id, so the 10 here and the 10 given to NewDoc must stay
        // the same.
        ASSERT_TRUE(pricecache::Write(pricecache::FilePath(dir.path(), 10), charttest::Bars(40).data(), 40));
        std::unique_ptr<CTechDoc> opened = NewDoc(10);
        // The address is taken before the move below, which leaves `opened` empty.
        doc = opened.get();
        view = OpenView(std::move(opened), QSize(600, 400), false);
        view->RenderToImage();
    }
    // A 600 by 400 chart of 120 bars closing at `close`, each ranging within 2 % of its
    // close, whose top pane's axis was made logarithmic through Format > Y-Axis (`command`).
    // Null when a step fails.
    CTechView* OpenWithLogarithmicAxis(int id, const std::function<double(int)>& close, int command)
    {
        std::vector<PriceBarRecord> bars = charttest::Bars(120, close);
        // A close of 20 gets a high of 20.4 and a low of 19.6, so the data reaches 2 % beyond the
        // lowest and highest close. Tests that expect particular axis ends count on this.
        for (PriceBarRecord& r : bars) {
            r.high = r.close * 1.02f;
            r.low = r.close * 0.98f;
            r.open = r.close;
        }
        if (!pricecache::Write(pricecache::FilePath(dir.path(), id), bars.data(), 120))
            return nullptr;
        CTechView* chart = OpenView(NewDoc(id), QSize(600, 400));
        // Set before the command is sent, so that the sheet works on the top pane and not on one
        // picked earlier.
        chart->TechDoc().m_pCompound = nullptr;  // the top pane
        // Only the scaling is changed; OK then applies the sheet, and the command sent below is
        // what opens it.
        testutil::DriveDialog<CFormatSheet>("the Format Y-Axis sheet", [](CFormatSheet* sheet) {
            sheet->LogScale()->setChecked(true);
            sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        return chart->OnCmdMsg(command) ? chart : nullptr;
    }
    // Midnight in local time, the same clock by which fromSecsSinceEpoch gives back a date, so a
    // day survives the round trip in whatever time zone the test runs.
    static int64_t Day(int y, int m, int d) { return QDate(y, m, d).startOfDay().toSecsSinceEpoch(); }
    // The cast holds because OfKind was asked for compound displays alone. The order is that of
    // OfKind and says nothing about which pane is on top; tests that need the top pane look it up
    // through m_pPaneOrder[0].
    std::vector<chart::CompoundDisplay*> Panes() const
    {
        std::vector<chart::CompoundDisplay*> out;
        for (chart::Component* c : doc->m_graph.OfKind(chart::KindCompound))
            out.push_back(static_cast<chart::CompoundDisplay*>(c));
        return out;
    }
};

} // namespace

TEST_F(FormatSheetTest, DatesOfTheBarAxisAndTheDateRange)
{
    // Month comes first, and the two-digit year falls in either century: 99 is 1999 while 24 is
    // 2024.
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(chartformat::ParseBarDate("12/31/99")).date(), QDate(1999, 12, 31));
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(chartformat::ParseBarDate("01/02/24")).date(), QDate(2024, 1, 2));
    // The bars run on weekdays from 2024-01-02.
    struct Case {
        int64_t date;
        int bar;
    };
    // A day without a bar moves forward to the next one. Tuesday 2 January is bar 0, so Friday the
    // 5th is bar 3 and Saturday the 6th gives bar 4, Monday the 8th. A day before the first bar
    // gives bar 0.
    for (const Case& c : {Case{Day(2023, 6, 1), 0}, Case{Day(2024, 1, 2), 0}, Case{Day(2024, 1, 6), 4},
                          Case{Day(2030, 1, 1), 39}}) // after the last bar: the last bar
        EXPECT_EQ(chartformat::BarIndexFromDate(doc->m_graph, c.date), c.bar) << c.date;

    // From lies after To, which is refused.
    EXPECT_FALSE(chartformat::ApplyDateRange(*doc, Day(2024, 2, 1), Day(2024, 1, 10)).ok);
    // 10 January is bar 6, six weekdays after the 2nd, and a To date far beyond the data ends at
    // bar 39, the last of the 40.
    ASSERT_TRUE(chartformat::ApplyDateRange(*doc, Day(2024, 1, 10), Day(2030, 1, 1)).ok);
    EXPECT_EQ(doc->m_nZoomFirst, 6);
    EXPECT_EQ(doc->m_nZoomLast, 39);
    // The new first bar has to reach the displays of both panes as well as the document's own zoom
    // fields.
    for (chart::Component* c : doc->m_graph.OfKind(chart::KindDisplay))
        EXPECT_EQ(static_cast<chart::Display*>(c)->firstBar, 6);
}

// From and To are typed as the user's locale writes a date, key by key over the box's text,
// and OK shows the bars of the days typed; a text that is no date is refused by Apply and by
// OK with the text kept and the range left as it was.
TEST_F(FormatSheetTest, TypedFromAndToAreTheDaysAsTheLocaleWritesThem)
{
    // Starts from a known range, bars 2 to 17, so that there is something to keep when a typed
    // text is refused.
    ASSERT_TRUE(chartformat::ApplyDateRange(*doc, Day(2024, 1, 4), Day(2024, 1, 25)).ok);
    for (const typeddatecases::Case& c : typeddatecases::kCases) {
        SCOPED_TRACE(std::string(c.locale) + " typed " + c.typed);
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(c.locale))};
        // Read anew in each round, because a refused text must leave exactly the range that stood
        // before this sheet was opened.
        const int first = doc->m_nZoomFirst, last = doc->m_nZoomLast;
        const QString typed = QString::fromLatin1(c.typed);
        // The lambda captures this round's locals by reference; they outlive the sheet, since the
        // command that opens it is sent further down in the same round.
        testutil::DriveDialog<CFormatSheet>("the Format X-Axis sheet", [&](CFormatSheet* sheet) {
            for (DateField* field : {sheet->FromEdit(), sheet->ToEdit()}) {
                typeddatecases::TypeOver(field->Edit(), typed);
                EXPECT_EQ(field->Edit()->text(), typed);
            }
            QPushButton* ok = sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            if (c.day.isValid()) {
                // Checked before OK is clicked, so a misread date shows up here and not merely as
                // a wrong bar afterwards.
                EXPECT_EQ(sheet->FromEdit()->date(), c.day);
                EXPECT_EQ(sheet->ToEdit()->date(), c.day);
                QTest::mouseClick(ok, Qt::LeftButton);
                return;
            }
            // Each refusal names its box: From first, then (From mended) To.
            for (QPushButton* button : {sheet->ApplyButton(), ok, ok}) {
                SCOPED_TRACE(button->text().toStdString());
                // From still holds the typed text in the first pass only; this comparison picks
                // the box name expected in the message.
                const bool fromMended = sheet->FromEdit()->Edit()->text() != typed;
                const size_t asked = prompts.asked.size();
                ASSERT_TRUE(button->isEnabled());
                QTest::mouseClick(button, Qt::LeftButton);
                // Exactly one message per click, even in the first pass, where both boxes are
                // wrong.
                ASSERT_EQ(prompts.asked.size(), asked + 1);
                EXPECT_EQ(prompts.LastText(), typeddatecases::Refusal(c.locale, fromMended ? "To" : "From"));
                EXPECT_TRUE(sheet->isVisible());
                EXPECT_EQ(sheet->ToEdit()->Edit()->text(), typed);
                EXPECT_EQ(doc->m_nZoomFirst, first);
                // Mends From only; To keeps the bad text so that the next passes have something to
                // refuse.
                sheet->FromEdit()->setDate(QDate(2024, 1, 10));
            }
            // The refusals left the sheet open, so it has to be closed here for the command to
            // return.
            sheet->reject();
        });
        ASSERT_TRUE(view->OnCmdMsg(chartview::kFormatXAxis));
        if (c.day.isValid()) {
            // From and To hold the same day, so the range shrinks to a single bar, and both zoom
            // fields must equal it.
            const int bar = chartformat::BarIndexFromDate(doc->m_graph, c.day.startOfDay().toSecsSinceEpoch());
            EXPECT_EQ(doc->m_nZoomFirst, bar);
            EXPECT_EQ(doc->m_nZoomLast, bar);
            // Puts the wide range back, so the next case does not start from the single bar just
            // chosen.
            ASSERT_TRUE(chartformat::ApplyDateRange(*doc, Day(2024, 1, 4), Day(2024, 1, 25)).ok);
        } else {
            EXPECT_EQ(doc->m_nZoomFirst, first);
            EXPECT_EQ(doc->m_nZoomLast, last);
        }
    }

    // Days within the bars, as each locale writes them: 10 and 31 January 2024.
    const struct {
        const char* locale;
        const char* from;
        const char* to;
    } ranges[] = {{"en_US", "1/10/24", "01/31/2024"}, {"en_GB", "10/01/24", "31/1/2024"}, {"de_DE", "10.1.24", "31.01.2024"},
                  {"fr_FR", "10/01/2024", "31/01/24"}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(r.locale);
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(r.locale))};
        testutil::DriveDialog<CFormatSheet>("the Format X-Axis sheet", [&](CFormatSheet* sheet) {
            typeddatecases::TypeOver(sheet->FromEdit()->Edit(), QString::fromLatin1(r.from));
            typeddatecases::TypeOver(sheet->ToEdit()->Edit(), QString::fromLatin1(r.to));
            QTest::mouseClick(sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        ASSERT_TRUE(view->OnCmdMsg(chartview::kFormatXAxis));
        // 10 January is bar 6, and 31 January, fifteen weekdays later, is bar 21.
        EXPECT_EQ(doc->m_nZoomFirst, 6);
        EXPECT_EQ(doc->m_nZoomLast, 21);
    }
}

// The second argument of ApplyGrid picks the axis: 1 for the value axis, whose grid belongs to one
// pane, and 0 for the bar axis, which the panes share.
TEST_F(FormatSheetTest, GridsOfTheBarAxisReachEveryPaneAndOfTheValueAxisTheTopOne)
{
    chart::GridStyle grid{true, QColor(255, 0, 0), Qt::DashLine, 3};
    chartformat::ApplyGrid(*doc, 1, grid);
    const auto panes = Panes();
    ASSERT_EQ(panes.size(), 2u);
    const auto top = static_cast<chart::CompoundDisplay*>(doc->m_graph.Nth(chart::KindCompound, doc->m_pPaneOrder[0]));
    // One comparison covers both directions: the top pane must have turned red and the other must
    // not have.
    for (auto* pane : panes)
        EXPECT_EQ(pane->gridY.color == QColor(255, 0, 0), pane == top);
    chartformat::ApplyGrid(*doc, 0, grid);
    for (auto* pane : panes)
        EXPECT_EQ(pane->gridX.width, 3);
    // These numbers follow the picker's rows, not Qt's own pen numbers, where a dashed line is 2
    // and a dotted one 3. They also differ from the item data checked below, which is 2 for the
    // dotted row.
    EXPECT_EQ(CFormatSheet::LinePen(1), Qt::DotLine);
    EXPECT_EQ(CFormatSheet::LinePen(2), Qt::DashLine);

    // The Grid page's pickers draw sample lines; "dot" comes second, as pen style 2.
    CFormatSheet sheet(*view, CFormatSheet::kXAxis);
    auto* line = qobject_cast<CLineStyleComboBox*>(sheet.LineCombo());
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->count(), 4);
    EXPECT_EQ(line->itemText(1), "dot");
    EXPECT_EQ(line->itemData(1).toInt(), 2);
    // The panes were just given a dashed grid, yet the picker shows dot, so it does not take its
    // start from the grid the panes have.
    EXPECT_EQ(line->currentIndex(), 1) << "dot by default";
    auto* weight = qobject_cast<CPenStyleComboBox*>(sheet.WeightCombo());
    ASSERT_NE(weight, nullptr);
    EXPECT_EQ(weight->count(), 4);
    EXPECT_EQ(weight->currentIndex(), 0);
    // Brings the second page to the front, so that the picture shows the grid pickers. Whether the
    // picture could be saved is not checked.
    sheet.findChild<QTabWidget*>()->setCurrentIndex(1);
    sheet.grab().save(qEnvironmentVariable("PRYX_BINARY_DIR") + "/format-x-axis-grid.png");
}

// Three sheets run in turn: one cancelled, one closed with OK, and one on the bar axis where Apply
// is followed by accept. The cancelled one comes first, while the background is still white.
TEST_F(FormatSheetTest, CancelAppliesNothingAndOkAppliesThePages)
{
    testutil::DriveDialog<CFormatSheet>("the Format Chart sheet", [](CFormatSheet* sheet) {
        EXPECT_EQ(sheet->windowTitle(), "Format Chart");
        // The Display Options page offers the title choices, the detailed title first.
        ASSERT_NE(sheet->ShowTitle(), nullptr);
        EXPECT_EQ(sheet->ShowTitle()->text(), "Show Title");
        EXPECT_TRUE(sheet->ShowTitle()->isChecked());
        EXPECT_TRUE(sheet->DetailedTitle()->isChecked());
        EXPECT_EQ(sheet->SimpleTitle()->text(), "Show Simple Title");
        // The two title choices exclude each other, so picking the simple title must clear the
        // detailed one.
        sheet->SimpleTitle()->click();
        EXPECT_FALSE(sheet->DetailedTitle()->isChecked());
        sheet->grab().save(qEnvironmentVariable("PRYX_BINARY_DIR") + "/format-chart.png");
        sheet->SetBackground(QColor(255, 255, 0));
        sheet->reject();
    });
    // True although the sheet was cancelled: the result tells that the command was handled, not
    // that something was applied.
    EXPECT_TRUE(view->OnCmdMsg(chartview::kFormatChart));
    for (auto* pane : Panes())
        EXPECT_EQ(pane->background, QColor(Qt::white));
    testutil::DriveDialog<CFormatSheet>("the Format Chart sheet", [](CFormatSheet* sheet) {
        sheet->SetBackground(QColor(255, 255, 0));
        sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(view->OnCmdMsg(chartview::kFormatChart));
    for (auto* pane : Panes())
        EXPECT_EQ(pane->background, QColor(255, 255, 0));

    // The X axis: a To date after the last bar shows up to the last bar.
    testutil::DriveDialog<CFormatSheet>("the Format X-Axis sheet", [](CFormatSheet* sheet) {
        EXPECT_EQ(sheet->windowTitle(), "Format X-Axis");
        // 10 January is bar 6, and the To date in 2031 lies past the data and so gives bar 39.
        sheet->FromEdit()->setDate(QDate(2024, 1, 10));
        sheet->ToEdit()->setDate(QDate(2031, 1, 1));
        sheet->ShowGrid()->setChecked(false);
        sheet->Apply();
        sheet->accept();
    });
    EXPECT_TRUE(view->OnCmdMsg(chartview::kFormatXAxis));
    EXPECT_EQ(doc->m_nZoomFirst, 6);
    EXPECT_EQ(doc->m_nZoomLast, 39);
    for (auto* pane : Panes())
        EXPECT_FALSE(pane->gridX.visible);
    // The fallback of 1 is what would come back if nothing had been stored, so a 0 proves that the
    // hidden grid was written to the profile.
    EXPECT_EQ(Profile::User().GetInt("Chart Analysis", "ShowGridX", 1), 0);
}

// Apply waits for a change and applies without closing; the grid's remembered settings
// are written the moment they change, also when the sheet is then cancelled.
TEST_F(FormatSheetTest, ApplyWaitsForAChangeAndTheGridSettingsAreRememberedAtOnce)
{
    Profile& profile = Profile::User();
    testutil::DriveDialog<CFormatSheet>("the Format X-Axis sheet", [&](CFormatSheet* sheet) {
        QPushButton* apply = sheet->ApplyButton();
        ASSERT_NE(apply, nullptr);
        EXPECT_EQ(apply->text().remove('&'), "Apply");
        EXPECT_FALSE(apply->isEnabled());
        // A real click, which acts at three levels: the profile is written at once, Apply becomes
        // available, and the panes stay as they are until Apply is pressed.
        sheet->ShowGrid()->click();
        EXPECT_EQ(profile.GetInt("Chart Analysis", "ShowGridX", 1), 0) << "written at the click";
        EXPECT_TRUE(apply->isEnabled());
        for (auto* pane : Panes())
            EXPECT_TRUE(pane->gridX.visible) << "not applied before Apply";
        apply->click();
        EXPECT_TRUE(sheet->isVisible());
        // Applying uses up the change, so the button waits for the next one.
        EXPECT_FALSE(apply->isEnabled());
        for (auto* pane : Panes())
            EXPECT_FALSE(pane->gridX.visible);
        // These three changes are never applied. They are there to be cancelled, and the profile
        // must hold them all the same after the command returns.
        sheet->LineCombo()->setCurrentIndex(3);
        sheet->WeightCombo()->setCurrentIndex(2);
        sheet->SetGridColour(QColor(0, 0, 255));
        EXPECT_TRUE(apply->isEnabled());
        sheet->reject();
    });
    EXPECT_TRUE(view->OnCmdMsg(chartview::kFormatXAxis));
    // Each fallback differs from the value expected, so a setting that was not written cannot pass
    // for one that was.
    EXPECT_EQ(profile.GetInt("Chart Analysis", "GridLineX", 1), 3);
    EXPECT_EQ(profile.GetInt("Chart Analysis", "GridPenX", 0), 2);
    // A COLORREF keeps red in the lowest byte and blue in the third, so QColor(0, 0, 255) is
    // stored as 0xFF0000.
    EXPECT_EQ(profile.GetInt("Chart Analysis", "GridColorX", 0), 0xFF0000) << "blue as COLORREF";

    testutil::DriveDialog<CFormatSheet>("the Format Y-Axis sheet", [&](CFormatSheet* sheet) {
        EXPECT_FALSE(sheet->ApplyButton()->isEnabled());
        sheet->AutoMax()->click();
        // Compared with the state the click left, so the check holds whichever way the box stood
        // when the sheet opened.
        EXPECT_EQ(profile.GetInt("Chart Analysis", "YAMax", 1), sheet->AutoMax()->isChecked() ? 1 : 0);
        EXPECT_TRUE(sheet->ApplyButton()->isEnabled());
        sheet->reject();
    });
    EXPECT_TRUE(view->OnCmdMsg(chartview::kFormatLeftAxis));
}

// Takes the left display of the top pane from a half-fixed axis back to an automatic one, and then
// checks that a refused setting leaves it automatic.
TEST_F(FormatSheetTest, TheAutoscaleBoxesTakeEffect)
{
    doc->m_pCompound = nullptr; // no pane picked: the top pane
    const auto top = static_cast<chart::CompoundDisplay*>(doc->m_graph.Nth(chart::KindCompound, doc->m_pPaneOrder[0]));
    chart::Display* price = top->left;
    ASSERT_NE(price, nullptr);
    double low = 0, high = 0;
    // The range of the data, whose low end is what the axis minimum must equal below while Minimum
    // is left automatic.
    ASSERT_TRUE(chart::DataRange(doc->m_graph, *price, low, high));

    testutil::DriveDialog<CFormatSheet>("the Format Y-Axis sheet", [](CFormatSheet* sheet) {
        EXPECT_EQ(sheet->windowTitle(), "Format Y-Axis (left)");
        sheet->AutoMax()->setChecked(false);
        sheet->AutoMin()->setChecked(true);
        sheet->MaxEdit()->setText("100");
        sheet->Apply();
        sheet->accept();
    });
    EXPECT_TRUE(view->OnCmdMsg(chartview::kFormatLeftAxis));
    // One fixed end is enough to make the range fixed; the automatic end is then filled in from
    // the data.
    EXPECT_TRUE(price->fixedRange);
    EXPECT_DOUBLE_EQ(price->maxValue, 100.0);
    EXPECT_DOUBLE_EQ(price->minValue, low);

    // Both boxes checked: the axis follows the data again.
    chartformat::ValueAxis automatic;
    ASSERT_TRUE(chartformat::ApplyValueAxis(*doc, true, automatic).ok);
    EXPECT_FALSE(price->fixedRange);
    // A fixed maximum below the minimum is refused.
    chartformat::ValueAxis wrong;
    wrong.autoMax = wrong.autoMin = false;
    wrong.max = 1;
    wrong.min = 5;
    EXPECT_FALSE(chartformat::ApplyValueAxis(*doc, true, wrong).ok);
    // The refused call must not have touched the axis, which is still automatic from the step
    // before.
    EXPECT_FALSE(price->fixedRange);
}

// Axis ends that came in single precision (prices, and charts that kept them so) show the
// digits they came with ("7.38", not "7.3800001144409180"), and OK on the untouched boxes
// keeps exactly those ends, on every desktop.
TEST_F(FormatSheetTest, AxisEndsKeptInSinglePrecisionShowTheDigitsTheyCameWith)
{
    doc->m_pCompound = nullptr;  // the top pane
    const auto top = static_cast<chart::CompoundDisplay*>(doc->m_graph.Nth(chart::KindCompound, doc->m_pPaneOrder[0]));
    chart::Display* price = top->left;
    ASSERT_NE(price, nullptr);
    for (const char* name : {"en_US", "en_GB", "de_DE", "fr_FR"}) {
        SCOPED_TRACE(name);
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(name))};
        chartformat::ValueAxis fixed;
        fixed.autoMax = fixed.autoMin = false;
        // Widening the float to double keeps its rounding error, so these ends are not the doubles
        // 31.17 and 7.38.
        fixed.max = double(31.17f);
        fixed.min = double(7.38f);
        ASSERT_TRUE(chartformat::ApplyValueAxis(*doc, true, fixed).ok);
        // Emptied in each round, so the check for no messages below speaks of this locale's sheet
        // alone.
        prompts.asked.clear();
        testutil::DriveDialog<CFormatSheet>("the Format Y-Axis sheet", [](CFormatSheet* sheet) {
            EXPECT_EQ(sheet->MinEdit()->text(), "7.38");
            EXPECT_EQ(sheet->MaxEdit()->text(), "31.17");
            sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        ASSERT_TRUE(view->OnCmdMsg(chartview::kFormatLeftAxis));
        EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        EXPECT_TRUE(price->fixedRange);
        // Exact equality is meant. The box shows 7.38, and reading that text back as a double
        // would miss the widened float by about 1e-7, so this fails if OK replaces an untouched
        // end by its text.
        EXPECT_EQ(price->minValue, double(7.38f));
        EXPECT_EQ(price->maxValue, double(31.17f));
    }
}

// An axis end, Maximum or Minimum, is read in the program's form on every desktop (a point
// before the decimals, commas grouping thousands). A text that a German or French desktop
// reads as another number ("45,000" meaning 45) is refused naming the box, and one that is
// no number is refused; either way the sheet stays open with the text kept and the axis
// keeps its ends.
TEST_F(FormatSheetTest, TypedAxisEndsReadAlikeInEveryLocaleAndOthersAreRefusedAndKept)
{
    doc->m_pCompound = nullptr; // the top pane
    const auto top = static_cast<chart::CompoundDisplay*>(doc->m_graph.Nth(chart::KindCompound, doc->m_pPaneOrder[0]));
    chart::Display* price = top->left;
    ASSERT_NE(price, nullptr);
    // Commas may group thousands in any locale, so 12,345.5 is taken in de_DE, where it is no
    // number. The values taken keep Maximum above the 10 and Minimum below the 20000 set before
    // each case, so a refusal for crossed ends cannot mix in. In 2O0 the middle character is a
    // letter.
    const struct {
        const char* locale;
        bool max; // the box typed into; the other one keeps what it shows
        const char* typed;
        double value; // taken
        const char* said; // empty: taken
    } cases[] = {
        {"en_US", true, "1500.25", 1500.25, ""},
        {"en_GB", true, "12,345.5", 12345.5, ""},
        {"de_DE", true, "12,345.5", 12345.5, ""},
        {"fr_FR", true, "1500.25", 1500.25, ""},
        {"de_DE", false, "0.5", 0.5, ""},
        {"en_US", false, "-2,500", -2500, ""},
        {"de_DE", true, "45,000", 0, "Maximum: \"45,000\" could mean 45000 or 45."},
        {"fr_FR", false, "1.000", 0, "Minimum: \"1.000\" could mean 1 or 1000."},
        {"de_DE", true, "1,5", 0, "Maximum: \"1,5\" is not a number as this program reads numbers. Please type 1.5"},
        {"de_DE", false, "1.234,5", 0, "Minimum: \"1.234,5\" is not a number as this program reads numbers. Please type 1234.5"},
        {"en_US", true, "1,5", 0, "Maximum: Please enter a number."},
        {"en_GB", false, "abc", 0, "Minimum: Please enter a number."},
        {"de_DE", false, "2O0", 0, "Minimum: Please enter a number."},
    };
    for (const auto& c : cases) {
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(c.locale))};
        SCOPED_TRACE(std::string(c.locale) + (c.max ? " Maximum " : " Minimum ") + c.typed);
        // The axis as fixed before: 10 to 20000.
        chartformat::ValueAxis fixed;
        // Set again for every case, since a value taken in one round would otherwise be the
        // starting axis of the next.
        fixed.autoMax = fixed.autoMin = false;
        fixed.max = 20000;
        fixed.min = 10;
        ASSERT_TRUE(chartformat::ApplyValueAxis(*doc, true, fixed).ok);
        prompts.asked.clear();
        testutil::DriveDialog<CFormatSheet>("the Format Y-Axis sheet", [&](CFormatSheet* sheet) {
            // With both ends fixed, OK reads both boxes; the one not typed into still shows 10 or
            // 20000.
            sheet->AutoMax()->setChecked(false);
            sheet->AutoMin()->setChecked(false);
            QLineEdit* box = c.max ? sheet->MaxEdit() : sheet->MinEdit();
            box->clear();
            // Typed key by key, so whatever the box does while a user types is part of the test.
            QTest::keyClicks(box, c.typed);
            sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            // Only a refused text leaves the sheet open. It is then cancelled here; in the other
            // cases OK has already closed it.
            if (*c.said) {
                ASSERT_EQ(prompts.asked.size(), 1u);
                // Compares the beginning only, so the message may go on after the part given in
                // the table.
                EXPECT_TRUE(prompts.LastText().startsWith(QString::fromLatin1(c.said))) << prompts.LastText().toStdString();
                EXPECT_TRUE(sheet->isVisible());
                EXPECT_EQ(box->text(), c.typed);
                sheet->reject();
            }
        });
        ASSERT_TRUE(view->OnCmdMsg(chartview::kFormatLeftAxis));
        // For -2,500 typed as Minimum the axis must run from -2500 to 20000; for the refused
        // 45,000 as Maximum it must still run from 10 to 20000.
        EXPECT_DOUBLE_EQ(price->maxValue, c.max && !*c.said ? c.value : 20000.0);
        EXPECT_DOUBLE_EQ(price->minValue, !c.max && !*c.said ? c.value : 10.0);
    }
}

// Follows logarithmic scaling and a chosen font from the sheet to the scales, through drawing and
// the label places, into a written chart file and back, and finally checks that linear scaling
// returns without losing the font.
TEST_F(FormatSheetTest, LogarithmicScalingAndAxisFontsAreDrawnAndSaved)
{
    doc->m_pCompound = nullptr; // the top pane
    const auto top = static_cast<chart::CompoundDisplay*>(doc->m_graph.Nth(chart::KindCompound, doc->m_pPaneOrder[0]));
    chart::Display* price = top->left;
    ASSERT_NE(price, nullptr);
    // The chooser is shared by all sheets, so the former one is kept and put back below. An ASSERT
    // failing in between would leave the test's chooser in place for the tests that follow.
    auto previous = CFormatSheet::FontChooser();
    // Stands in for the font dialog. It is called for the cancelled sheet, the accepted one and
    // the X axis, and each time Arial must be offered: neither a cancelled choice nor the value
    // axis's font carries over.
    CFormatSheet::FontChooser() = [](const QFont& initial, QWidget*) {
        EXPECT_EQ(initial.family(), "Arial"); // the chart's own until one is chosen
        QFont font("DejaVu Serif");
        font.setPointSize(20); // beyond the sizes offered
        font.setWeight(QFont::Bold);
        return font;
    };
    // Cancel applies neither.
    testutil::DriveDialog<CFormatSheet>("the Format Y-Axis sheet", [](CFormatSheet* sheet) {
        sheet->LogScale()->setChecked(true);
        sheet->FontButton()->click();
        sheet->reject();
    });
    EXPECT_TRUE(view->OnCmdMsg(chartview::kFormatLeftAxis));
    EXPECT_FALSE(price->logScale);
    EXPECT_FALSE(top->leftScale->font.IsSet());

    testutil::DriveDialog<CFormatSheet>("the Format Y-Axis sheet", [](CFormatSheet* sheet) {
        EXPECT_FALSE(sheet->LogScale()->isChecked());
        sheet->LogScale()->setChecked(true);
        sheet->FontButton()->click();
        sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(view->OnCmdMsg(chartview::kFormatLeftAxis));
    EXPECT_TRUE(price->logScale);
    for (const chart::Scale* scale : {top->leftScale.get(), top->rightScale.get()}) { // one scale: both sides
        EXPECT_TRUE(scale->IsLogarithmic());
        // The 20 points chosen were cut to 14, and 700 is the weight of QFont::Bold.
        EXPECT_EQ(scale->font, (chart::AxisFont{"DejaVu Serif", 14, 700}));
    }
    testutil::DriveDialog<CFormatSheet>("the Format X-Axis sheet", [](CFormatSheet* sheet) {
        sheet->FontButton()->click();
        sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(view->OnCmdMsg(chartview::kFormatXAxis));
    // The bar axis font is kept in each pane, apart from the scale fonts set through the Y-Axis
    // sheet.
    for (auto* pane : Panes())
        EXPECT_EQ(pane->barFont.family, "DejaVu Serif");
    CFormatSheet::FontChooser() = previous;

    // Drawn: the values and the labels lie by their logarithms.
    view->RenderToImage().save(qEnvironmentVariable("PRYX_BINARY_DIR", dir.path()) + "/chart-log-axis.png");
    ASSERT_TRUE(price->hasRange);
    const double lo = price->drawnMin, hi = price->drawnMax;
    // A logarithm needs a positive low end; the square root and the log10 calls below rely on it.
    ASSERT_GT(lo, 0.0);
    const chart::PaneMap map = chart::MapOfPane(doc->m_graph, *top);
    EXPECT_TRUE(map.logarithmic);
    // The geometric mean lies halfway up a logarithmic axis. Between 10 and 40 that is 20, where a
    // linear axis would have 25.
    EXPECT_NEAR(map.ValueToY(std::sqrt(lo * hi)), (map.plot.bottom() + map.plot.top()) / 2.0, 1.0);
    EXPECT_NEAR(map.YToValue(map.ValueToY(21.5)), 21.5, 1e-9);
    int labelled = 0;
    for (const chart::ScaleLabel& l : top->leftScale->labels) {
        // Offsets count upwards from the low end of the axis. On one from 10 to 1000, the label
        // for 100 would sit at (2 - 1) / (3 - 1), half the height. One pixel is allowed for
        // rounding.
        EXPECT_NEAR(l.offset, (std::log10(l.value) - std::log10(lo)) / (std::log10(hi) - std::log10(lo)) * map.plot.height(), 1.0) << l.value;
        // Labels without text are bare ticks and do not count.
        labelled += !l.text.isEmpty();
    }
    EXPECT_GE(labelled, 2);
    double value = 0;
    // ValueAt takes a whole pixel row, and cutting off the fraction shifts the value a little,
    // hence the tolerance of 0.1.
    ASSERT_TRUE(chart::ValueAt(*price, int(map.ValueToY(20.0)), value));
    EXPECT_NEAR(value, 20.0, 0.1);

    // A chart file keeps them.
    const QByteArray a = chartfile::Write(*doc);
    CTechDoc reopened;
    ASSERT_TRUE(chartfile::Read(a, reopened).ok);
    // Writing the reopened document must give the same bytes, so a setting that is lost or altered
    // in reading shows up even without a check of its own below.
    EXPECT_EQ(chartfile::Write(reopened), a);
    const auto back = static_cast<chart::CompoundDisplay*>(reopened.m_graph.Nth(chart::KindCompound, reopened.m_pPaneOrder[0]));
    EXPECT_TRUE(back->left->logScale);
    EXPECT_TRUE(back->leftScale->IsLogarithmic());
    EXPECT_EQ(back->leftScale->font.pointSize, 14);
    EXPECT_EQ(back->barFont.weight, 700);

    // Linear again.
    chartformat::ValueAxis linear;
    // A default ValueAxis has no logarithmic scaling, so applying it switches the axis back.
    ASSERT_TRUE(chartformat::ApplyValueAxis(*doc, true, linear).ok);
    EXPECT_FALSE(price->logScale);
    EXPECT_FALSE(top->leftScale->IsLogarithmic());
    EXPECT_EQ(top->leftScale->font.pointSize, 14); // the font stays
}

// Format > Y-Axis > Left with logarithmic scaling over narrow and wide price ranges: dollar
// labels from the axis's low end to its top, never two texts on top of each other.
TEST_F(FormatSheetTest, LogarithmicAxisLabelsAreDollarsThatNeverOverprint)
{
    // The closes run from 20 to 26, with no power of ten between; from 7282 to 12042, across
    // 10000; from 0.5 to about 4630; and from 0.05 to 0.288, where cents matter.
    struct Case {
        const char* name;
        std::function<double(int)> close;
    } cases[] = {
        {"narrow", [](int i) { return 20.0 + (i % 7); }},
        {"across a round value", [](int i) { return 7282.0 + 40.0 * i; }},
        {"four decades", [](int i) { return 0.5 * std::pow(10.0, i / 30.0); }},
        {"pennies", [](int i) { return 0.05 + 0.002 * i; }},
    };
    // Each case gets its own id and with it its own cache file.
    int id = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTechView* chart = OpenWithLogarithmicAxis(id++, c.close, chartview::kFormatLeftAxis);
        ASSERT_TRUE(chart);
        CTechDoc& d = chart->TechDoc();
        // Drawing comes first, since it lays out the labels and the drawn range checked below.
        const QImage image = chart->RenderToImage();
        const auto* top = static_cast<chart::CompoundDisplay*>(d.m_graph.Nth(chart::KindCompound, d.m_pPaneOrder[0]));
        ASSERT_TRUE(top->left->logScale);
        ASSERT_TRUE(top->leftScale->IsLogarithmic());
        QFont font("Arial");  // the chart's label font
        font.setPointSize(8);
        // Measured for the image itself, so that the height matches the resolution the labels were
        // drawn at.
        const int h = QFontMetrics(font, &image).height();
        const int axis = top->plot.height();
        QStringList texts;
        // Far enough below the axis that the first label passes the spacing check wherever it
        // lies.
        int previous = -1000;
        const std::vector<chart::ScaleLabel>& labels = top->leftScale->labels;
        ASSERT_FALSE(labels.empty());
        for (const chart::ScaleLabel& l : labels) {
            EXPECT_GE(l.value, top->left->drawnMin * (1 - 1e-9));
            EXPECT_LE(l.value, top->left->drawnMax * (1 + 1e-9));
            EXPECT_GE(l.offset, 0);
            EXPECT_LE(l.offset, axis);
            if (l.text.isEmpty())
                continue;  // a tick
            EXPECT_TRUE(l.text.startsWith('$')) << l.text.toStdString();
            // The text is the value at its place, to the decimals it shows.
            bool ok = false;
            const double shown = QString(l.text).remove('$').remove(',').toDouble(&ok);
            ASSERT_TRUE(ok) << l.text.toStdString();
            const qsizetype dot = l.text.indexOf('.');
            const int decimals = dot < 0 ? 0 : int(l.text.size() - dot - 1);
            // Half a unit of the last decimal shown: a text such as $10.0 may stand for values
            // within 0.05 of 10, and one without decimals for values within 0.5. The small factor
            // absorbs floating-point error.
            EXPECT_LE(std::fabs(shown - l.value), 0.5 * std::pow(10.0, -decimals) * (1 + 1e-6)) << l.text.toStdString();
            // Labels come from the low end upwards, so each must lie at least a text height above
            // the last one with text. One pixel is given away to rounding.
            EXPECT_GE(l.offset - previous, h - 1) << l.text.toStdString() << " overprints the label below";
            previous = l.offset;
            texts << l.text;
        }
        // The top of the axis is always labelled.
        EXPECT_DOUBLE_EQ(labels.back().value, top->left->drawnMax);
        EXPECT_FALSE(labels.back().text.isEmpty());
        EXPECT_GE(texts.size(), 2) << texts.join(" / ").toStdString();
        // The id was already raised when the chart was opened, so 32 means the second case, the
        // one crossing 10000, which uses id 31.
        if (id == 32 && qEnvironmentVariableIsSet("PRYX_BINARY_DIR"))
            image.save(qEnvironmentVariable("PRYX_BINARY_DIR") + "/chart-log-labels.png");
    }
}

// Format > Y-Axis > Right with logarithmic scaling over about 2 to 37: the labels drawn
// include both ends of the axis and $10.0, each wholly inside the pane, in the chart's
// 8 pt label font and in a 10 pt one, whose height has a fraction the pixels round away.
TEST_F(FormatSheetTest, LogarithmicAxisDrawsBothBoundsWhollyInsideThePane)
{
    // Closes rise by equal ratios from 2.2 at bar 0 to 36 at bar 119. With the 2 % added on either
    // side, the data runs from about 2.16 to 36.7.
    CTechView* chart = OpenWithLogarithmicAxis(40, [](int i) { return 2.2 * std::pow(36.0 / 2.2, i / 119.0); },
                                               chartview::kFormatRightAxis);
    ASSERT_TRUE(chart);
    CTechDoc& d = chart->TechDoc();

    for (const int points : {8, 10}) {
        SCOPED_TRACE(points);
        // Records each text with its box, so the test can compare places instead of pixels.
        testutil::TextRecorder page(chart->size());
        {
            // The painter lives in this inner block so that it has finished with the page before
            // the texts are read.
            QPainter painter(&page);
            RenderOptions options;
            options.geometry = chart->Geometry();
            options.font = QFont(QStringLiteral("Arial"));  // the chart's label font
            options.font.setPointSize(points);
            RenderChart(painter, d, QRect(QPoint(0, 0), chart->size()), options);
        }
        const auto* top = static_cast<chart::CompoundDisplay*>(d.m_graph.Nth(chart::KindCompound, d.m_pPaneOrder[0]));
        // Takes the right scale when the top pane has a right display with logarithmic scaling,
        // and the left one otherwise.
        const chart::Scale& scale = top->right && top->rightScale->IsLogarithmic() ? *top->rightScale : *top->leftScale;
        ASSERT_TRUE(scale.IsLogarithmic());
        ASSERT_GE(scale.labels.size(), 2u);
        // Trimmed, so that padding around a label does not spoil the comparison with the text
        // drawn.
        const QString low = scale.labels.front().text.trimmed(), high = scale.labels.back().text.trimmed();
        EXPECT_NEAR(scale.labels.front().value, 2.1, 0.2);
        EXPECT_NEAR(scale.labels.back().value, 38.0, 2.0);

        QStringList drawn;
        for (const testutil::TextRecorder::Text& t : page.Texts()) {
            // The page holds the chart's other texts too; the dollar sign picks out the value
            // labels.
            if (!t.text.startsWith('$'))
                continue;
            drawn << t.text;
            // QRect::right() is the last pixel inside, one less than left plus width, which is why
            // the message adds 1. The QRectF built from it spans the full width and height.
            EXPECT_TRUE(QRectF(top->rect).contains(t.box))
                << t.text.toStdString() << " at " << t.box.left() << ".." << t.box.right() << " x " << t.box.top() << ".."
                << t.box.bottom() << " leaves the pane " << top->rect.left() << ".." << top->rect.right() + 1 << " x "
                << top->rect.top() << ".." << top->rect.bottom() + 1;
        }
        // Both ends are looked up by the text the scale gave them, so an end that was laid out but
        // left undrawn for want of room fails here.
        for (const QString& text : {low, QStringLiteral("$10.0"), high})
            EXPECT_TRUE(drawn.contains(text)) << text.toStdString() << " not drawn in " << drawn.join(' ').toStdString();
    }
}

} // namespace format_sheet_test
