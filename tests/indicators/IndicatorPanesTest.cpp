// Indicator panes on a chart window: the catalog, new panes with their defaults, cancel,
// edit, silent recompute after a periodicity change, and the second-security indicators.
#include "chart/core/CMyCompoundDisplay.h"
#include "chart/core/CTechDoc.h"
#include "chart/core/ChartFile.h"
#include "chart/core/DataInspector.h"
#include "chart/core/PriceCache.h"
#include "chart/core/SyncDisplay.h"
#include "chart/ui/CTechView.h"
#include "indicators/core/CIndicatorCalculator.h"
#include "indicators/core/IndicatorCatalog.h"
#include "indicators/core/IndicatorPages.h"
#include "platform/core/Missing.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "tests/chart/ChartTestData.h"
#include "tests/indicators/IndicatorChartFixture.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <map>

#include <cmath>
#include <memory>

namespace indicator_panes_test {

namespace {

// Adds two readers of plotted data to the chart fixture. A pane does not hold its values itself:
// it names a run of data groups in the document's graph, firstGroup to lastGroup, one per plotted
// line, and both helpers look a line up there by its offset from firstGroup.
class IndicatorPanesTest : public indicatortest::ChartFixture {
protected:
    // Counts the bars that are not null. A group that does not exist counts as 0 instead of
    // crashing the test.
    int PresentValues(const SyncDisplay& d, int line = 0) const
    {
        const chart::DataGroup* g = doc->m_graph.FindGroup(d.firstGroup + line);
        int n = 0;
        for (int i = 0; g && i < g->Count(); ++i)
            n += g->IsNull(i) ? 0 : 1;
        return n;
    }

    // Gives NAN when the group is absent or empty, so that a greater-than or less-than check on it
    // fails. It does not ask whether the last bar is null, so it suits indicators that have a
    // value there.
    double LastValue(const SyncDisplay& d, int line = 0) const
    {
        const chart::DataGroup* g = doc->m_graph.FindGroup(d.firstGroup + line);
        return g && g->Count() ? g->Value(g->Count() - 1) : NAN;
    }
};

// Ids run without a gap from 37000 to 37075, so an entry's position in the catalog is its id less
// 37000. An entry inserted in the middle breaks this for all those after it, and 37076 must stay
// unknown.
TEST_F(IndicatorPanesTest, CatalogHoldsEveryIdInOrderWithItsNames)
{
    const auto& catalog = indicators::Catalog();
    ASSERT_EQ(catalog.size(), 76u);
    for (size_t i = 0; i < catalog.size(); ++i)
        EXPECT_EQ(catalog[i].id, 37000 + int(i));
    EXPECT_STREQ(indicators::FindIndicator(37025)->caption, "Moving Average Convergence/Divergence (MACD)");
    EXPECT_STREQ(indicators::FindIndicator(37029)->menuText, "- DI");
    EXPECT_STREQ(indicators::FindIndicator(37029)->chooserText, "Minus DI");
    EXPECT_STREQ(indicators::FindIndicator(37022)->menuText, "") << "no menu item";
    EXPECT_EQ(indicators::FindIndicator(37076), nullptr);
    int choosers = 0;
    for (const auto& info : catalog)
        choosers += info.kind == indicators::BuilderKind::Chooser ? 1 : 0;
    EXPECT_EQ(choosers, 6);
}

// Runs the same command twice, first with a sheet that cancels and then with one that accepts, so
// the second half also shows that the cancelled attempt left nothing behind.
TEST_F(IndicatorPanesTest, NewPaneHalvesTheTopSlotAndCancelRestoresTheLayoutExactly)
{
    Open();
    // These are copies, not references: the command changes the slots and the order in place, and
    // a reference would compare them with themselves.
    const auto saved = doc->m_pPaneSlots;
    const auto order = doc->m_pPaneOrder;
    const int groups = doc->m_graph.GroupCount();
    const size_t displays = doc->m_graph.OfKind(chart::KindDisplay).size();

    int shown = 0;
    // The sheet hook stands in for the parameter dialog. It gets the pane and whether that pane
    // already existed, and its result decides whether the pane is kept.
    indicators::Sheet() = [&](SyncDisplay&, bool existing) {
        EXPECT_FALSE(existing);
        ++shown;
        return false;  // Cancel
    };
    view->OnIndicator(37049);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(doc->m_nPaneCount, 2);
    EXPECT_EQ(doc->m_pPaneOrder, order);
    // Both the display and its data groups have to go. A group left behind would shift the numbers
    // of those added later.
    EXPECT_EQ(doc->m_graph.OfKind(chart::KindDisplay).size(), displays);
    EXPECT_EQ(doc->m_graph.GroupCount(), groups);
    for (size_t k = 0; k < saved.size(); ++k) {
        EXPECT_FLOAT_EQ(doc->m_pPaneSlots[k].fraction, saved[k].fraction) << k;
        EXPECT_EQ(doc->m_pPaneSlots[k].paneNumber, saved[k].paneNumber) << k;
        EXPECT_EQ(doc->m_pPaneSlots[k].legends, saved[k].legends) << k;
    }

    indicators::Sheet() = [](SyncDisplay&, bool) { return true; };
    view->OnIndicator(37049);
    ASSERT_EQ(doc->m_nPaneCount, 3);
    // The top slot's 0.75 is split into two of 0.375, the lower slot keeps its 0.25, and the sum
    // stays 1. The new pane takes the upper half, as its name in slot 0 shows.
    EXPECT_FLOAT_EQ(doc->m_pPaneSlots[0].fraction, 0.375f);
    EXPECT_FLOAT_EQ(doc->m_pPaneSlots[1].fraction, 0.375f);
    EXPECT_FLOAT_EQ(doc->m_pPaneSlots[2].fraction, 0.25f);
    EXPECT_EQ(doc->m_pPaneSlots[0].legends, QStringList{"Relative Strength Index"});
    SyncDisplay* rsi = Newest();
    // Parameter 2 holds the period for this indicator.
    EXPECT_EQ(rsi->m_nParams[2], 25);
    EXPECT_EQ(rsi->m_refValues, (std::vector<double>{70.0, 30.0}));
    const double last = LastValue(*rsi);
    EXPECT_GT(last, 0.0);
    EXPECT_LT(last, 100.0);
    EXPECT_FALSE(view->RenderToImage().isNull());
}

// Builds each indicator directly as a local pane, without the window's command, so no slot is
// split and each pane is gone before the next id is tried.
TEST_F(IndicatorPanesTest, EveryIndicatorComputesAndDrawsWithItsDefaults)
{
    Open();
    // Indicators that compare with a second security ask for one while they are built. Without an
    // answer they would be cancelled and the assertion below would stop the loop.
    indicators::ChooseSecurity() = [](SyncDisplay&) { return int32_t(2); };
    // The lines (chart groups) each plots, a trigger line not counted.
    const auto lineCount = [](int id) {
        switch (id) {
        case 37005: case 37056: return 3;
        case 37019: case 37023: case 37041: case 37057: case 37058: case 37059: return 2;
        default: return 1;
        }
    };
    for (int id = indicatorid::First; id <= indicatorid::Last; ++id) {
        SCOPED_TRACE(id);
        SyncDisplay pane(view, id, 0, false, nullptr);
        ASSERT_FALSE(pane.m_bCancelled);
        if (id == indicatorid::Volume)
            continue;
        // Groups 0 to 3 are in use before any of these panes is built, so a lower number would
        // mean that a pane writes over data the chart already shows.
        ASSERT_GE(pane.firstGroup, 4);
        EXPECT_EQ(pane.lastGroup - pane.firstGroup + 1, lineCount(id));
        const chart::DataGroup* g = doc->m_graph.FindGroup(pane.firstGroup);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->Count(), doc->BarCount());
        for (int i = 0; i < g->Count(); ++i) {
            // Null bars are skipped because their stored value means nothing. A present value must
            // be finite, since one infinity or NaN would spoil the scale of the whole pane.
            if (!g->IsNull(i)) {
                ASSERT_TRUE(std::isfinite(g->Value(i))) << i;
            }
        }
        // Drawn in a pane of its own without fault.
        pane.RecomputeIndicator(view);
        EXPECT_EQ(pane.lastGroup - pane.firstGroup + 1, lineCount(id));
    }
    struct Case {
        int id;
        std::vector<double> refs;
    } cases[] = {
        {37010, {0.0, 100.0, -100.0}}, {37017, {30.0, 70.0}}, {37031, {80.0, 20.0}},  {37071, {-20.0, -80.0}},
        {37048, {100.0}},              {37005, {}},           {37065, {50.0}},        {37072, {0.0}},
    };
    // The vectors are compared in order, so 30 before 70 for one indicator and 80 before 20 for
    // another are both part of the expectation.
    for (const Case& c : cases) {
        SyncDisplay pane(view, c.id, 0, false, nullptr);
        EXPECT_EQ(pane.m_refValues, c.refs) << c.id;
    }
    // 37076 belongs to no indicator: the pane is discarded.
    SyncDisplay none(view, 37076, 0, false, nullptr);
    EXPECT_TRUE(none.m_bCancelled);
}

TEST_F(IndicatorPanesTest, BollingerOverlayStartsOnTheCloseWithASimpleAverage)
{
    Open();
    // Creates the pane as an overlay directly, without the placement menu. The bands then belong
    // to the price pane, which is where the next line finds them.
    ASSERT_TRUE(view->CreatePane(37005, -1, true));
    SyncDisplay* bands = doc->m_pPricePane;
    ASSERT_EQ(bands->m_nIndicatorId, 37005);
    EXPECT_EQ(bands->m_nParams[5], indicators::BaseClose);
    EXPECT_EQ(bands->m_nParams[6], MaSimple);
    // The middle line is the 20-bar simple average of the closes.
    double sum = 0.0;
    const int n = doc->BarCount();
    for (int i = n - 20; i < n; ++i)
        sum += doc->m_pClose[size_t(i)];
    EXPECT_NEAR(LastValue(*bands, 1), sum / 20.0, 1e-9);
    EXPECT_GT(LastValue(*bands, 0), LastValue(*bands, 1));
    EXPECT_LT(LastValue(*bands, 2), LastValue(*bands, 1));
    EXPECT_FALSE(view->RenderToImage().isNull());
}

TEST_F(IndicatorPanesTest, EditingTheRsiPeriodRewritesTheSameGroup)
{
    Open();
    // The fixture leaves the sheet unset, and in that state the command adds the pane with its
    // default values.
    view->OnIndicator(37049);
    SyncDisplay* rsi = Newest();
    const int group = rsi->firstGroup;
    const int groupCount = doc->m_graph.GroupCount();
    const int before = PresentValues(*rsi);
    indicators::Sheet() = [](SyncDisplay& pane, bool existing) {
        EXPECT_TRUE(existing);
        EXPECT_EQ(pane.m_nParams[2], 25) << "the sheet opens on the pane's own values";
        pane.m_nParams[2] = 100;
        return true;
    };
    // Calling this on a pane that is already on the chart opens the sheet with existing set to
    // true. The result goes into the group the pane already has; a new group would leave the old
    // line orphaned in the graph.
    rsi->ComputeIndicator();
    EXPECT_EQ(rsi->firstGroup, group);
    EXPECT_EQ(doc->m_graph.GroupCount(), groupCount);
    // The index needs as many changes as its period, so a period of 25 leaves the first 25 bars
    // empty and one of 100 the first 100. That is 75 fewer values.
    EXPECT_EQ(PresentValues(*rsi), before - 75);
}

TEST_F(IndicatorPanesTest, PeriodicityChangeRecomputesEveryPaneAndKeepsItsLook)
{
    Open();
    view->OnIndicator(37049);
    view->OnIndicator(37025);
    SyncDisplay* macd = Newest();
    SyncDisplay* rsi = nullptr;
    // Newest() gives only the pane added last, so the index pane has to be found by its id.
    for (chart::Component* c : doc->m_graph.OfKind(chart::KindDisplay))
        if (static_cast<SyncDisplay*>(c)->m_nIndicatorId == 37049)
            rsi = static_cast<SyncDisplay*>(c);
    ASSERT_NE(rsi, nullptr);
    // These are set on the pane only. Its data group takes them over when the indicator is
    // computed again, which is what the style checks below rely on.
    rsi->m_crLineColor = RGBRef(0, 128, 0);
    rsi->m_nLineWeight = 3;
    rsi->m_refValues = {60.0};
    const int rsiGroup = rsi->firstGroup;
    const int macdGroup = macd->firstGroup;
    const int groups = doc->m_graph.GroupCount();

    doc->m_settings.periodicity = PeriodWeekly;
    // Recomputes the panes from their stored parameters, after the new periodicity has been set.
    // The groups must be refilled under their old numbers, because the panes go on referring to
    // them.
    view->RecomputeIndicators(false);
    const int weeks = doc->BarCount();
    // Makes sure that the bars really were merged into weeks; with the count unchanged, the
    // comparisons below would prove nothing.
    ASSERT_LT(weeks, 100);
    EXPECT_EQ(doc->m_graph.GroupCount(), groups) << "a recompute adds no group";
    EXPECT_EQ(rsi->firstGroup, rsiGroup);
    EXPECT_EQ(macd->firstGroup, macdGroup);
    EXPECT_EQ(doc->m_graph.FindGroup(rsiGroup)->Count(), weeks);
    EXPECT_EQ(doc->m_graph.FindGroup(macdGroup)->Count(), weeks);
    EXPECT_EQ(doc->m_graph.FindGroup(rsiGroup)->style.color, QColor(0, 128, 0));
    EXPECT_EQ(doc->m_graph.FindGroup(rsiGroup)->style.width, 3);
    EXPECT_EQ(rsi->m_refValues, std::vector<double>{60.0});
    EXPECT_GT(PresentValues(*rsi), 0);
    EXPECT_FALSE(view->RenderToImage().isNull());
}

TEST_F(IndicatorPanesTest, SecondSecurityPanesKeepTheirOwnSecurity)
{
    Open();
    int32_t next = 2;
    // The variable is captured by reference, so assigning to next changes the answer the following
    // command gets.
    indicators::ChooseSecurity() = [&](SyncDisplay&) { return next; };
    view->OnIndicator(37048);
    SyncDisplay* againstIndex = Newest();
    next = 3;
    view->OnIndicator(37048);
    SyncDisplay* againstStock = Newest();
    ASSERT_NE(againstIndex, againstStock);
    EXPECT_EQ(againstIndex->m_nSecondId, 2);
    EXPECT_EQ(againstStock->m_nSecondId, 3);
    EXPECT_EQ(againstIndex->m_refValues, std::vector<double>{100.0});
    const double indexLast = LastValue(*againstIndex);
    const double stockLast = LastValue(*againstStock);
    EXPECT_GT(indexLast, 0.0);
    EXPECT_NE(indexLast, stockLast);

    // At this point the chooser would still answer 3. If the recompute asked again, or used
    // whichever security was loaded last, the index pane would turn into a copy of the stock pane.
    // Each pane has to go by its own stored id.
    view->RecomputeIndicators(false);
    EXPECT_DOUBLE_EQ(LastValue(*againstIndex), indexLast);
    EXPECT_DOUBLE_EQ(LastValue(*againstStock), stockLast);

    // A choice that matches nothing (or Cancel) charts nothing.
    const int count = doc->m_nPaneCount;
    // An id of 0 stands for no choice. The pane has to be dropped before it takes a slot, so the
    // count stays as it was.
    next = 0;
    view->OnIndicator(37048);
    EXPECT_EQ(doc->m_nPaneCount, count);
}

TEST_F(IndicatorPanesTest, LegendListsFollowTheSlotRules)
{
    Open();
    SyncDisplay rsi(view, 37049, 0, false, nullptr);
    SyncDisplay cci(view, 37010, 0, false, nullptr);
    SyncDisplay macd(view, 37025, 0, false, nullptr);
    // A reference into the document's slots, so each call below shows in it at once. The panes are
    // built before it is taken.
    QStringList& slot = doc->m_pPaneSlots[5].legends;
    slot = {"<Empty Pane>"};
    // The placeholder is replaced, not kept in front of the first name. Later names carry the
    // separator "; " as part of their text.
    SyncDisplay::AddLegendName(&rsi, 5);
    EXPECT_EQ(slot, QStringList{"Relative Strength Index"});
    SyncDisplay::AddLegendName(&cci, 5);
    SyncDisplay::AddLegendName(&macd, 5);
    EXPECT_EQ(slot, (QStringList{"Relative Strength Index", "; Commodity Channel Index", "; MACD"}));
    SyncDisplay::RemoveLegendName(&rsi, 5);
    // When the first name goes, the next one loses its separator, so the list never starts with ";
    // ". Removal therefore has to find a name both with and without it.
    EXPECT_EQ(slot, (QStringList{"Commodity Channel Index", "; MACD"}));
    slot[1] = "; macd";
    SyncDisplay::RemoveLegendName(&macd, 5);
    EXPECT_EQ(slot, QStringList{"Commodity Channel Index"}) << "letter case is ignored";
    SyncDisplay::RemoveLegendName(&rsi, 5);
    EXPECT_EQ(slot, QStringList{"Commodity Channel Index"}) << "a name not listed changes nothing";
    SyncDisplay::RemoveLegendName(&cci, 5);
    // Taking out the last name brings the placeholder back, so a slot's list is not left empty.
    // The slot number -1 below is ignored.
    EXPECT_EQ(slot, QStringList{"<Empty Pane>"});
    SyncDisplay::AddLegendName(&cci, -1);
    EXPECT_EQ(slot, QStringList{"<Empty Pane>"});
}

TEST_F(IndicatorPanesTest, HeadersCarryThePanesParameters)
{
    Open();
    // The hook also fills in the second security's name, which becomes the header of indicator
    // 37038. The returned id selects the prices.
    indicators::ChooseSecurity() = [](SyncDisplay& pane) {
        pane.m_strSecondName = "Broad Index";
        return int32_t(2);
    };
    // Headers, lines and the reference lines a new pane starts with, across the sheets.
    struct Case {
        int id;
        std::vector<QString> headers;
        std::vector<double> refs;
    } cases[] = {
        {37049, {" 25 Period RSI"}, {70.0, 30.0}},
        {37002, {"14 Period ADX"}, {}},
        {37004, {" 25 Period Average True Range"}, {0.0}},
        {37029, {"14 Period -DI"}, {}},
        {37030, {" 25 Period Momentum"}, {100.0}},
        {37041, {" 25 Period Projection Band", " 25 Period Projection Band"}, {}},
        {37071, {" 25 Period William's % R"}, {-20.0, -80.0}},
        {37075, {" 25 Period Von Nuemann Ratio"}, {}},
        {37047, {" 20 Period Relative Moementum Index"}, {70.0, 30.0}},
        {37037, {" 1/25 Price Oscillator"}, {0.0}},
        {37068, {" 1/25 Volume Oscillator"}, {0.0}},
        {37055, {" 25 Period Standard Error"}, {0.0}},
        {37065, {" 7/14/28 Period Ultimate Oscillator"}, {50.0}},
        {37059, {"14 Period %K (Fast)", "3 Period %D (Fast)"}, {80.0, 20.0}},
        {37058, {"20/20 period %K", "3 period %D"}, {0.0}},
        {37056, {" 25 Period Standard Error Band", " 25 Period Standard Error Band", " 25 Period Standard Error Band"}, {}},
        {37023, {"Keltner Band", "Keltner Band"}, {}},
        {37057, {"STARC Band", "STARC Band"}, {}},
        {37025, {"MACD 12/26"}, {}},
        {37034, {"On Balance Volume"}, {}},
        {37040, {"Price/Volume Trend"}, {}},
        {37072, {"William's Accumulation/Distribution"}, {0.0}},
        {37017, {"Dynamic Momentum Index"}, {30.0, 70.0}},
        {37048, {"Relative Strength Comparison"}, {100.0}},
        {37038, {"Broad Index"}, {100.0}},
        {37052, {""}, {}},
    };
    for (const Case& c : cases) {
        SyncDisplay pane(view, c.id, 0, false, nullptr);
        ASSERT_EQ(pane.lastGroup - pane.firstGroup + 1, int(c.headers.size())) << c.id;
        for (size_t l = 0; l < c.headers.size(); ++l)
            EXPECT_EQ(doc->m_graph.FindGroup(pane.firstGroup + int(l))->legend, c.headers[l]) << c.id << " line " << l;
        EXPECT_EQ(pane.m_refValues, c.refs) << c.id;
    }
}

TEST_F(IndicatorPanesTest, MacdIsGreenAboveZeroAndRedAtOrBelow)
{
    Open();
    SyncDisplay macd(view, 37025, 0, false, nullptr);
    const chart::DataGroup* g = doc->m_graph.FindGroup(macd.firstGroup);
    ASSERT_NE(g, nullptr);
    int green = 0, red = 0;
    for (int i = 0; i < g->Count(); ++i) {
        if (g->IsNull(i))
            continue;
        // The colour is held per bar and not for the whole line. A value of exactly zero counts as
        // red.
        const QColor expected = g->Value(i) > 0.0 ? QColor(0, 255, 0) : QColor(255, 0, 0);
        ASSERT_EQ(g->StyleOf(i).color, expected) << i << " " << g->Value(i);
        (g->Value(i) > 0.0 ? green : red) += 1;
    }
    // Both colours have to occur, otherwise a line painted in one colour could pass the loop
    // above.
    EXPECT_GT(green, 0);
    EXPECT_GT(red, 0);
}

TEST_F(IndicatorPanesTest, ACopiedPaneHasTheSourcesLookInGroupsOfItsOwn)
{
    Open();
    SyncDisplay source(view, 37049, 3, false, nullptr);
    source.m_nParams[2] = 10;
    source.m_crLineColor = RGBRef(0, 0, 128);
    source.m_refValues = {55.0};
    // Puts the changed period and colour into the source's group, so that the copy can be compared
    // with what the source really shows.
    source.RecomputeIndicator(view);
    const int sourceGroup = source.firstGroup;

    // This id says that the pane is built from the source pointer passed last. The copy takes the
    // source's indicator id, position, parameters and reference lines, but its values go into a
    // new group, so that changing or closing one pane leaves the other alone.
    SyncDisplay copy(view, indicatorid::PastedCopy, 3, false, &source);
    ASSERT_FALSE(copy.m_bCancelled);
    EXPECT_EQ(copy.m_nIndicatorId, 37049);
    EXPECT_EQ(copy.m_nPosition, 3);
    EXPECT_EQ(copy.m_nParams[2], 10);
    EXPECT_EQ(copy.m_refValues, std::vector<double>{55.0});
    EXPECT_TRUE(copy.m_bReuseGroup);
    EXPECT_NE(copy.firstGroup, sourceGroup);
    EXPECT_EQ(source.firstGroup, sourceGroup);
    const chart::DataGroup* a = doc->m_graph.FindGroup(sourceGroup);
    const chart::DataGroup* b = doc->m_graph.FindGroup(copy.firstGroup);
    EXPECT_EQ(b->style.color, QColor(0, 0, 128));
    EXPECT_EQ(b->legend, " 10 Period RSI");
    // Equal last values in two different groups show that the copy was computed with period 10 and
    // not with the default 25.
    EXPECT_DOUBLE_EQ(a->Value(a->Count() - 1), b->Value(b->Count() - 1));
}

TEST_F(IndicatorPanesTest, PeriodsAreRefusedBeyondTheirCalculationsTables)
{
    const indicators::PageSpec* page = indicators::ParameterPageOf(37075);
    ASSERT_NE(page, nullptr);
    // The page's upper limit and the calculation's table have to change together: the calculation
    // gives only missing values for a period of 57.
    EXPECT_EQ(page->fields[0].maximum, 56.0) << "the Von Neumann table ends at 56";
    for (int id = indicatorid::First; id <= indicatorid::Last; ++id) {
        const indicators::PageSpec* p = indicators::ParameterPageOf(id);
        // Not every indicator has a parameter page, so the pointer is tested in the loop
        // condition. A field whose minimum lay above its maximum could accept no entry at all.
        for (size_t i = 0; p && i < p->fields.size(); ++i) {
            const indicators::FieldSpec& f = p->fields[i];
            if (f.kind == indicators::FieldKind::Int) {
                EXPECT_LE(f.minimum, f.maximum) << id;
            }
        }
    }
}

TEST_F(IndicatorPanesTest, VolumeBarsAreColouredByTheClosesDirection)
{
    Open();
    SyncDisplay* volume = nullptr;
    for (chart::Component* c : doc->m_graph.OfKind(chart::KindDisplay))
        if (static_cast<SyncDisplay*>(c)->m_nIndicatorId == indicatorid::Volume)
            volume = static_cast<SyncDisplay*>(c);
    ASSERT_NE(volume, nullptr);
    const chart::DataGroup* g = doc->m_graph.FindGroup(volume->firstGroup);
    ASSERT_EQ(g->Count(), doc->BarCount());
    EXPECT_EQ(g->StyleOf(0).color, QColor(0, 0, 0)) << "the first bar has nothing to compare with";
    int green = 0, red = 0;
    for (int i = 1; i < g->Count(); ++i) {
        // An unchanged close is not a rise, so its bar is red. The test starts at bar 1 because it
        // looks one bar back.
        const bool up = doc->m_pClose[size_t(i - 1)] < doc->m_pClose[size_t(i)];
        ASSERT_EQ(g->StyleOf(i).color, up ? QColor(0, 128, 0) : QColor(255, 0, 0)) << i;
        (up ? green : red) += 1;
    }
    EXPECT_GT(green, 0);
    EXPECT_GT(red, 0);
}

TEST_F(IndicatorPanesTest, InsiderAndRankMarkersSitAtTheirPriceLevels)
{
    // The flag byte carries both kinds of marks: the low bits hold the rank code, the two top bits
    // the insider trades. The cache has to be written before the chart is opened, since the prices
    // are read from it.
    std::vector<PriceBarRecord> bars = charttest::Bars(60);
    // Rank codes 3, 3, 2, 4, 6, 6, 1 on the first bars; an insider purchase on bar 20 and
    // a sale on bar 22.
    const uint8_t ranks[] = {3, 3, 2, 4, 6, 6, 1};
    for (int k = 0; k < 7; ++k)
        bars[size_t(k)].flag = ranks[k];
    bars[20].flag = 0x40;
    bars[22].flag = 0x80;
    WriteCache(4, bars);
    Open(4);
    ASSERT_EQ(doc->BarCount(), 60);

    SyncDisplay rank(view, 37045, 0, false, nullptr);
    const chart::DataGroup* g = doc->m_graph.FindGroup(rank.firstGroup);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->legend, "Tevrant Rank");
    EXPECT_EQ(rank.graphType, chart::GraphType::Markers);
    using S = chart::MarkerShape;
    struct Mark {
        int bar;
        bool shown;
        S shape;
        QColor color;
        double factor;
    } marks[] = {
        {0, false, S::Square, {}, 0},             {1, false, S::Square, {}, 0},
        {2, true, S::TriangleUp, Qt::blue, 0.93}, {3, true, S::TriangleDown, Qt::red, 1.05},
        {4, true, S::Cross, Qt::red, 1.05},       {5, false, S::Square, {}, 0},
        {6, true, S::TriangleUp, Qt::blue, 0.93}, {7, false, S::Square, {}, 0},
    };
    for (const Mark& m : marks) {
        SCOPED_TRACE(m.bar);
        // Bars without a mark are null, so their style and value are not looked at.
        ASSERT_EQ(!g->IsNull(m.bar), m.shown);
        if (!m.shown)
            continue;
        EXPECT_EQ(g->StyleOf(m.bar).marker, m.shape);
        EXPECT_EQ(g->StyleOf(m.bar).color, m.color);
        EXPECT_NEAR(g->Value(m.bar), doc->m_pClose[size_t(m.bar)] * m.factor, 1e-9);
    }

    SyncDisplay insider(view, 37022, 0, false, nullptr);
    const chart::DataGroup* h = doc->m_graph.FindGroup(insider.firstGroup);
    EXPECT_EQ(h->legend, "Insider Trading");
    int shown = 0;
    for (int i = 0; i < h->Count(); ++i)
        shown += h->IsNull(i) ? 0 : 1;
    // The rank codes on the first bars must not appear here; only the purchase and the sale may.
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(h->StyleOf(20).marker, S::TriangleUp);
    EXPECT_EQ(h->StyleOf(20).color, QColor(0, 255, 255));
    EXPECT_NEAR(h->Value(20), doc->m_pClose[20] * 0.93, 1e-9);
    EXPECT_EQ(h->StyleOf(22).marker, S::TriangleDown);
    EXPECT_EQ(h->StyleOf(22).color, QColor(255, 0, 255));
    // The sale is placed above the bar's high, while the rank marks above are placed from the
    // close.
    EXPECT_NEAR(h->Value(22), doc->m_pHigh[22] * 1.05, 1e-9);
    EXPECT_FALSE(view->RenderToImage().isNull());
}

} // namespace

// A pane closed with its close button takes its data groups along: the Data Inspector no
// longer lists them, a saved chart (or template) does not hold them, and the panes that
// stay, above and below, keep drawing their own values. MACD's pane holds several groups
// (the MACD and its trigger), RSI's one.
// A price history with one bad tick near the largest price a file holds leaves the Relative
// Momentum Index all but flat; its reference lines at 70 and 30 then lie far outside the
// pane, and each is drawn on its own side of it, however far.
TEST_F(IndicatorPanesTest, ReferenceLinesFarOutsideAFlatPaneAreDrawnOnTheirOwnSide)
{
    WriteCache(1, charttest::Bars(300, [](int i) { return i == 150 ? 3e38 : 20.0 + i % 5; }));
    Open();
    indicators::Sheet() = [](SyncDisplay&, bool) { return true; };
    view->OnIndicator(37047);
    SyncDisplay* rmi = Newest();
    ASSERT_EQ(rmi->m_refValues, (std::vector<double>{70.0, 30.0}));
    // The plot rectangle and the drawn range are read below, so the panes have to be laid out and
    // painted first.
    view->LayoutPanes();
    view->RenderToImage();
    const QRect plot = rmi->plot;
    ASSERT_FALSE(plot.isEmpty());
    // The range actually drawn, which the reference lines do not widen. A line's distance in
    // pixels is (value - low) / extent x height, so a tiny extent makes it enormous. Converted to
    // an int unguarded, it could land on the wrong side of the plot.
    const double low = rmi->drawnMin, extent = rmi->drawnMax - rmi->drawnMin;
    ASSERT_GT(extent, 0.0);
    for (const double value : rmi->m_refValues) {
        SCOPED_TRACE(value);
        const int y = SyncDisplay::ReferenceLineY(plot, low, extent, value);
        // Pixel rows count downwards, so a value above the range has a smaller y than the top
        // edge. The extra 1 in the last branch is there because QRect::bottom() is one less than
        // top plus height.
        if (value > rmi->drawnMax)
            EXPECT_LT(y, plot.top());
        else if (value < rmi->drawnMin)
            EXPECT_GT(y, plot.bottom());
        else
            EXPECT_TRUE(y >= plot.top() && y <= plot.bottom() + 1) << y;
    }
    // At least one of them lies far out, where the pixel is beyond an int.
    EXPECT_TRUE(std::fabs((70.0 - low) / extent * plot.height()) > 3e9 || std::fabs((30.0 - low) / extent * plot.height()) > 3e9)
        << low << " + " << extent;
}

TEST_F(IndicatorPanesTest, ClosingAPaneTakesItsDataGroupsAlong)
{
    Open();
    indicators::Sheet() = [](SyncDisplay&, bool) { return true; };
    view->OnIndicator(37049);
    SyncDisplay* rsi = Newest();
    view->OnIndicator(37025);
    SyncDisplay* macd = Newest();
    // The MACD with its trigger shown, as its sheet's Show Trigger leaves it.
    indicators::TriggerValues trigger = indicators::TriggerOf(*macd);
    trigger.shown = true;
    indicators::SetTrigger(*macd, trigger);
    // Computing again is what creates the trigger's group. It happens before the momentum pane is
    // added, so the groups lie in the order RSI, MACD, trigger, momentum.
    macd->ComputeIndicator();
    view->OnIndicator(37030);
    SyncDisplay* momentum = Newest();
    // The order matters to the test: closing the MACD removes groups from the middle, so the
    // momentum pane's numbers have to move down while those of the RSI stay.
    ASSERT_GT(macd->firstGroup, rsi->lastGroup);
    ASSERT_GT(momentum->firstGroup, macd->lastGroup);
    ASSERT_GE(macd->lastGroup - macd->firstGroup + 1, 2);
    view->LayoutPanes();
    view->RenderToImage();
    ASSERT_EQ(doc->m_graph.FindGroup(rsi->firstGroup)->legend, " 25 Period RSI");
    const int bar = doc->BarCount() - 1;

    // Each pane's legends and last values, as drawn before any pane closes.
    struct Drawn {
        QStringList legends;
        std::vector<double> values;
        bool operator==(const Drawn&) const = default;
    };
    // Reads through the pane's current firstGroup and lastGroup, so a pane whose numbers were not
    // adjusted after a removal would deliver another pane's legend or value.
    const auto drawn = [&](const SyncDisplay* d) {
        Drawn out;
        for (int g = d->firstGroup; g <= d->lastGroup; ++g) {
            out.legends << doc->m_graph.FindGroup(g)->legend;
            out.values.push_back(doc->m_graph.FindGroup(g)->Value(bar));
        }
        return out;
    };
    std::map<SyncDisplay*, Drawn> before;
    for (SyncDisplay* d : {rsi, macd, momentum})
        before[d] = drawn(d);
    // Builds the rows anew at each call, so it reflects the groups as they are at that moment.
    const auto inspectorLabels = [&] {
        QStringList labels;
        for (const InspectorRow& row : datainspector::Rows(*doc, bar, false, 0.0))
            labels << row.label;
        return labels;
    };
    // Shows that the inspector lists these legends at first; their absence after closing would
    // otherwise mean little.
    for (const QString& legend : before[rsi].legends + before[macd].legends)
        ASSERT_TRUE(inspectorLabels().contains(legend)) << legend.toStdString();

    // Finds the close button by asking the window what lies under each pixel of its right-hand 40
    // columns, then clicks the first match. The code is 1401 plus the pane's position, read at the
    // time of the click because positions can change when a pane closes. A failed assertion in
    // here leaves only the lambda, not the test.
    const auto clickClose = [&](SyncDisplay* pane) {
        const int code = 1401 + pane->m_nPosition;
        QPoint close(-1, -1);
        for (int y = 0; y < view->height() && close.x() < 0; ++y)
            for (int x = view->width() - 40; x < view->width() && close.x() < 0; ++x)
                if (view->PaneHitTest({x, y}) == code)
                    close = {x, y};
        ASSERT_GE(close.x(), 0);
        QTest::mouseClick(view, Qt::LeftButton, {}, close);
        ASSERT_FALSE(doc->m_graph.Contains(pane));
    };
    int groups = doc->m_graph.GroupCount();
    std::vector<SyncDisplay*> staying{rsi, macd, momentum};
    // The pane of several groups, whose groups lie between the others', then a pane of one group.
    for (SyncDisplay* closing : {macd, rsi}) {
        SCOPED_TRACE(before[closing].legends.join(", ").toStdString());
        clickClose(closing);
        std::erase(staying, closing);
        // One legend was recorded per group, so the length of the list is the number of groups
        // that must disappear: two or more for the MACD, one for the RSI.
        groups -= int(before[closing].legends.size());
        EXPECT_EQ(doc->m_graph.GroupCount(), groups);
        for (const QString& legend : before[closing].legends)
            EXPECT_FALSE(inspectorLabels().contains(legend)) << legend.toStdString();
        // Legends and values must match exactly what was recorded before the first close, not just
        // what was there one step ago.
        for (SyncDisplay* d : staying)
            EXPECT_TRUE(drawn(d) == before[d]) << before[d].legends.join(", ").toStdString();
        EXPECT_FALSE(view->RenderToImage().isNull());
    }

    // Saved and read back (as a template is), nothing of the closed panes comes back.
    CTechDoc reopened;
    // Writes the chart and reads it into an empty document, so that groups hidden from the window
    // but still stored would show up in the count or by their legend.
    ASSERT_TRUE(chartfile::Read(chartfile::Write(*doc), reopened).ok);
    EXPECT_EQ(reopened.m_graph.GroupCount(), groups);
    for (int g = 0; g < reopened.m_graph.GroupCount(); ++g)
        EXPECT_FALSE((before[rsi].legends + before[macd].legends).contains(reopened.m_graph.FindGroup(g)->legend)) << g;
}

} // namespace indicator_panes_test
