#pragma once
// A chart window on three price caches (a zig-zag stock, a steadily rising index, a second
// stock), offline, with the indicator builders registered: what the indicator pane and
// indicator window tests start from.
#include "chart/core/SyncDisplay.h"
#include "indicators/core/CIndicatorCalculator.h"
#include "indicators/core/IndicatorCatalog.h"
#include "tests/chart/ChartViewFixture.h"

namespace indicatortest {

class ChartFixture : public charttest::ChartViewFixture {
protected:
    CTechDoc* doc = nullptr;
    CTechView* view = nullptr;
    // The window's own scale menu, for the tests that drive it.
    std::function<int(CTechView&, const QPoint&)> scaleMenu;

    void SetUp() override
    {
        ChartViewFixture::SetUp();
        scaleMenu = CTechView::PlacementChooser();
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
        ChartViewFixture::TearDown();
        indicators::Sheet() = nullptr;
        indicators::ChooseSecurity() = nullptr;
        CTechView::OverlayChooser() = nullptr;
        CTechView::PlacementChooser() = scaleMenu;
    }

    void WriteCache(int id, const std::vector<PriceBarRecord>& bars)
    {
        ASSERT_TRUE(pricecache::Write(pricecache::FilePath(dir.path(), id), bars.data(), int(bars.size())));
    }

    // Opens the chart of security `id` (1: Acme) and draws it once.
    CTechView* Open(int32_t id = 1)
    {
        std::unique_ptr<CTechDoc> opened = NewDoc(id);
        doc = opened.get();
        view = OpenView(std::move(opened), QSize(700, 500));
        view->RenderToImage();
        return view;
    }

    // The indicator added last.
    SyncDisplay* Newest() const
    {
        SyncDisplay* d = nullptr;
        for (chart::Component* c : doc->m_graph.OfKind(chart::KindDisplay))
            d = static_cast<SyncDisplay*>(c);
        return d;
    }
};

} // namespace indicatortest
