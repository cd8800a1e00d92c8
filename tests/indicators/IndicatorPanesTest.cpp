// Indicator panes on a chart window: the catalog, new panes with their defaults, cancel,
// edit, silent recompute after a periodicity change, and the second-security indicators.
#include "chart/core/CMyCompoundDisplay.h"
#include "chart/core/CTechDoc.h"
#include "chart/core/PriceCache.h"
#include "chart/core/SyncDisplay.h"
#include "chart/ui/CTechView.h"
#include "indicators/core/CIndicatorCalculator.h"
#include "indicators/core/IndicatorCatalog.h"
#include "platform/core/Missing.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "tests/chart/ChartTestData.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

class IndicatorPanesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<CTechDoc> doc;
    std::unique_ptr<CTechView> view;

    void SetUp() override
    {
        Profile::SetUserFile(dir.filePath("user.ini"));
        CTechView::OnlineTest() = [] { return false; };
        CTechView::Downloader() = nullptr;
        CTechView::PlacementChooser() = [](CTechView&, const QPoint&) { return 4; };
        indicators::RegisterIndicatorBuilders();
        indicators::Sheet() = nullptr;
        indicators::ChooseSecurity() = nullptr;
        WriteCache(1, charttest::Bars(300));
        // An index that rises steadily, and a second stock.
        WriteCache(2, charttest::Bars(300, [](int i) { return 100.0 + i * 0.5; }));
        WriteCache(3, charttest::Bars(300, [](int i) { return 50.0 + (i % 11); }));
    }
    void TearDown() override
    {
        view.reset();
        doc.reset();
        indicators::Sheet() = nullptr;
        indicators::ChooseSecurity() = nullptr;
    }

    void WriteCache(int id, const std::vector<PriceBarRecord>& bars)
    {
        ASSERT_TRUE(pricecache::Write(pricecache::FilePath(dir.path(), id), bars.data(), int(bars.size())));
    }

    CTechView* Open()
    {
        doc = std::make_unique<CTechDoc>();
        doc->SetTimeSeriesFolder(dir.path());
        doc->m_pSecurity = {1, "Acme", "ACM"};
        view = std::make_unique<CTechView>(*doc);
        view->resize(700, 500);
        view->show();
        view->LoadSecurityData(false);
        view->RenderToImage();
        return view.get();
    }

    SyncDisplay* Newest() const
    {
        SyncDisplay* d = nullptr;
        for (chart::Component* c : doc->m_graph.OfKind(chart::KindDisplay))
            d = static_cast<SyncDisplay*>(c);
        return d;
    }

    int PresentValues(const SyncDisplay& d, int line = 0) const
    {
        const chart::DataGroup* g = doc->m_graph.FindGroup(d.firstGroup + line);
        int n = 0;
        for (int i = 0; g && i < g->Count(); ++i)
            n += g->IsNull(i) ? 0 : 1;
        return n;
    }

    double LastValue(const SyncDisplay& d, int line = 0) const
    {
        const chart::DataGroup* g = doc->m_graph.FindGroup(d.firstGroup + line);
        return g && g->Count() ? g->Value(g->Count() - 1) : NAN;
    }
};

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

TEST_F(IndicatorPanesTest, NewPaneHalvesTheTopSlotAndCancelRestoresTheLayoutExactly)
{
    Open();
    const auto saved = doc->m_pPaneSlots;
    const auto order = doc->m_pPaneOrder;
    const int groups = doc->m_graph.GroupCount();
    const size_t displays = doc->m_graph.OfKind(chart::KindDisplay).size();

    int shown = 0;
    indicators::Sheet() = [&](SyncDisplay&, bool existing) {
        EXPECT_FALSE(existing);
        ++shown;
        return false;  // Cancel
    };
    view->OnIndicator(37049);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(doc->m_nPaneCount, 2);
    EXPECT_EQ(doc->m_pPaneOrder, order);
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
    EXPECT_FLOAT_EQ(doc->m_pPaneSlots[0].fraction, 0.375f);
    EXPECT_FLOAT_EQ(doc->m_pPaneSlots[1].fraction, 0.375f);
    EXPECT_FLOAT_EQ(doc->m_pPaneSlots[2].fraction, 0.25f);
    EXPECT_EQ(doc->m_pPaneSlots[0].legends, QStringList{"Relative Strength Index"});
    SyncDisplay* rsi = Newest();
    EXPECT_EQ(rsi->m_nParams[2], 25);
    EXPECT_EQ(rsi->m_refValues, (std::vector<double>{70.0, 30.0}));
    const double last = LastValue(*rsi);
    EXPECT_GT(last, 0.0);
    EXPECT_LT(last, 100.0);
    EXPECT_FALSE(view->RenderToImage().isNull());
}

TEST_F(IndicatorPanesTest, EveryIndicatorComputesAndDrawsWithItsDefaults)
{
    Open();
    indicators::ChooseSecurity() = [](SyncDisplay&) { return int32_t(2); };
    for (int id = indicatorid::First; id <= indicatorid::Last; ++id) {
        SCOPED_TRACE(id);
        SyncDisplay pane(view.get(), id, 0, false, nullptr);
        ASSERT_FALSE(pane.m_bCancelled);
        if (id == indicatorid::Volume)
            continue;
        ASSERT_GE(pane.firstGroup, 4);
        EXPECT_EQ(pane.lastGroup - pane.firstGroup + 1, indicators::LineCount(id));
        const chart::DataGroup* g = doc->m_graph.FindGroup(pane.firstGroup);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->Count(), doc->BarCount());
        for (int i = 0; i < g->Count(); ++i) {
            if (!g->IsNull(i)) {
                ASSERT_TRUE(std::isfinite(g->Value(i))) << i;
            }
        }
        // Drawn in a pane of its own without fault.
        pane.RecomputeIndicator(view.get());
        EXPECT_EQ(pane.lastGroup - pane.firstGroup + 1, indicators::LineCount(id));
    }
    struct Case {
        int id;
        std::vector<double> refs;
    } cases[] = {
        {37010, {0.0, 100.0, -100.0}}, {37017, {30.0, 70.0}}, {37031, {80.0, 20.0}},  {37071, {-20.0, -80.0}},
        {37048, {100.0}},              {37005, {}},           {37065, {50.0}},        {37072, {0.0}},
    };
    for (const Case& c : cases) {
        SyncDisplay pane(view.get(), c.id, 0, false, nullptr);
        EXPECT_EQ(pane.m_refValues, c.refs) << c.id;
    }
    // 37076 belongs to no indicator: the pane is discarded.
    SyncDisplay none(view.get(), 37076, 0, false, nullptr);
    EXPECT_TRUE(none.m_bCancelled);
}

TEST_F(IndicatorPanesTest, BollingerOverlayStartsOnTheCloseWithASimpleAverage)
{
    Open();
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
    rsi->ComputeIndicator();
    EXPECT_EQ(rsi->firstGroup, group);
    EXPECT_EQ(doc->m_graph.GroupCount(), groupCount);
    EXPECT_EQ(PresentValues(*rsi), before - 75);
}

TEST_F(IndicatorPanesTest, PeriodicityChangeRecomputesEveryPaneAndKeepsItsLook)
{
    Open();
    view->OnIndicator(37049);
    view->OnIndicator(37025);
    SyncDisplay* macd = Newest();
    SyncDisplay* rsi = nullptr;
    for (chart::Component* c : doc->m_graph.OfKind(chart::KindDisplay))
        if (static_cast<SyncDisplay*>(c)->m_nIndicatorId == 37049)
            rsi = static_cast<SyncDisplay*>(c);
    ASSERT_NE(rsi, nullptr);
    rsi->m_crLineColor = RGBRef(0, 128, 0);
    rsi->m_nLineWeight = 3;
    rsi->m_refValues = {60.0};
    const int rsiGroup = rsi->firstGroup;
    const int macdGroup = macd->firstGroup;
    const int groups = doc->m_graph.GroupCount();

    doc->m_settings.periodicity = PeriodWeekly;
    view->RecomputeIndicators(false);
    const int weeks = doc->BarCount();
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

    view->RecomputeIndicators(false);
    EXPECT_DOUBLE_EQ(LastValue(*againstIndex), indexLast);
    EXPECT_DOUBLE_EQ(LastValue(*againstStock), stockLast);

    // A choice that matches nothing (or Cancel) charts nothing.
    const int count = doc->m_nPaneCount;
    next = 0;
    view->OnIndicator(37048);
    EXPECT_EQ(doc->m_nPaneCount, count);
}

} // namespace
