#pragma once
// Chart windows shown offscreen over price caches in a temporary folder, offline and with
// nothing downloaded.
#include "chart/core/CTechDoc.h"
#include "chart/core/PriceCache.h"
#include "chart/ui/CTechView.h"
#include "platform/core/ChartGraph.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/chart/ChartTestData.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace charttest {

// The series drawn on top at `point` (the last one drawn), or null.
inline SyncDisplay* TopSeriesAt(CTechView& view, const QPoint& point)
{
    const auto hits = view.SeriesCandidatesAt(point);
    return hits.empty() ? nullptr : hits.back().display;
}

class ChartViewFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
    std::vector<std::unique_ptr<CTechDoc>> docs;
    std::vector<std::unique_ptr<CTechView>> views;

    void SetUp() override
    {
        Profile::SetUserFile(dir.filePath("user.ini"));
        CTechView::OnlineTest() = [] { return false; };
        CTechView::Downloader() = nullptr;
    }
    void TearDown() override
    {
        views.clear();
        docs.clear();
    }

    // A chart document of security `id` over the folder's price caches.
    std::unique_ptr<CTechDoc> NewDoc(int id, const QString& name = "Acme", const QString& ticker = "ACM")
    {
        auto doc = std::make_unique<CTechDoc>();
        doc->SetTimeSeriesFolder(dir.path());
        doc->m_pSecurity = {id, name, ticker};
        return doc;
    }
    // The window of `doc` at `size` (shown unless `show` is false), its prices loaded.
    CTechView* OpenView(std::unique_ptr<CTechDoc> doc, QSize size, bool show = true)
    {
        auto view = std::make_unique<CTechView>(*doc);
        view->resize(size);
        if (show)
            view->show();
        view->LoadSecurityData(false);
        CTechView* v = view.get();
        docs.push_back(std::move(doc));
        views.push_back(std::move(view));
        return v;
    }
};

// Line studies drawn with the mouse: a press where a study crosses the bars takes the
// study (the menu that asks is left to the tests of that menu).
class LineStudyFixture : public ChartViewFixture {
protected:
    std::function<int(CTechView&, const QStringList&, const QPoint&)> savedChooser;

    void SetUp() override
    {
        ChartViewFixture::SetUp();
        savedChooser = CTechView::AmbiguityChooser();
        CTechView::AmbiguityChooser() = [](CTechView&, const QStringList&, const QPoint&) { return 0; };
    }
    void TearDown() override
    {
        ChartViewFixture::TearDown();
        CTechView::AmbiguityChooser() = savedChooser;
    }

    // The window of security `id` over `records`, shown at `size`.
    CTechView* OpenChart(int id, const std::vector<PriceBarRecord>& records, QSize size)
    {
        EXPECT_TRUE(pricecache::Write(pricecache::FilePath(dir.path(), id), records.data(), int(records.size())));
        return OpenView(NewDoc(id), size);
    }

    // The plot area of the view's pane `pane` (in the order of the graph).
    static QRect Plot(CTechView* view, int pane = 0)
    {
        return static_cast<chart::CompoundDisplay*>(view->GetGraph().Nth(chart::KindCompound, pane))->plot;
    }
};

} // namespace charttest
