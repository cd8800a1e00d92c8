#pragma once
// A chart window on three price caches (a zig-zag stock, a steadily rising index, a second
// stock), offline, with the indicator builders registered: what the indicator pane and
// indicator window tests start from.
#include "chart/core/CTechDoc.h"
#include "chart/core/PriceCache.h"
#include "chart/core/SyncDisplay.h"
#include "chart/ui/CTechView.h"
#include "indicators/core/CIndicatorCalculator.h"
#include "indicators/core/IndicatorCatalog.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "tests/chart/ChartTestData.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace indicatortest {

class ChartFixture : public ::testing::Test {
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
        CTechView::OverlayChooser() = nullptr;
    }

    void WriteCache(int id, const std::vector<PriceBarRecord>& bars)
    {
        ASSERT_TRUE(pricecache::Write(pricecache::FilePath(dir.path(), id), bars.data(), int(bars.size())));
    }

    // Opens the chart of security `id` (1: Acme) and draws it once.
    CTechView* Open(int32_t id = 1)
    {
        doc = std::make_unique<CTechDoc>();
        doc->SetTimeSeriesFolder(dir.path());
        doc->m_pSecurity = {id, "Acme", "ACM"};
        view = std::make_unique<CTechView>(*doc);
        view->resize(700, 500);
        view->show();
        view->LoadSecurityData(false);
        view->RenderToImage();
        return view.get();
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
