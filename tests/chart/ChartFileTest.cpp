// Chart files and templates: write, read, write gives the same bytes; weekly charts,
// templates on another security, the string and count encodings, damaged files; the
// MetaStock export, the split-unadjusted toggle and the Data Inspector rows.
#include "appservices/core/AppSettings.h"
#include "appservices/core/PryxAppBase.h"
#include "chart/core/CMyCompoundDisplay.h"
#include "chart/core/CShapeComponent.h"
#include "chart/core/CTechDoc.h"
#include "chart/core/ChartArchive.h"
#include "chart/core/ChartExport.h"
#include "chart/core/ChartFile.h"
#include "chart/core/DataInspector.h"
#include "chart/core/PriceCache.h"
#include "chart/core/SRGraphTrendLine.h"
#include "chart/core/SyncDisplay.h"
#include "chart/ui/CTechView.h"
#include "chart/ui/ChartViewCommands.h"
#include "platform/core/ChartPainter.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/ui/StatusProgress.h"
#include "tests/chart/ChartViewFixture.h"
#include "tests/common/TestUtil.h"

#include <gtest/gtest.h>

#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QTableWidget>
#include <QElapsedTimer>
#include <QTest>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace chart_file_test {

namespace {

// Checks chart files by building a small chart of Acme in memory, writing it to bytes, reading
// those into a fresh document and comparing the two. SetUp registers indicator 37000, whose output
// follows its first parameter, and FixtureChart writes the price cache files before it opens the
// chart, because the chart takes its prices from there. The tests then damage the bytes, open a
// second window on the document that was read, or run the view's commands on the chart. The later
// tests without the fixture build a document, graph or archive directly and need no window.
class ChartFileTest : public charttest::ChartViewFixture {
protected:
    void SetUp() override
    {
        ChartViewFixture::SetUp();
        // A stand-in indicator: the closes, a parameter and a reference line.
        SyncDisplay::RegisterBuilder(37000, [](SyncDisplay& pane, SyncDisplay::BuildMode) {
            chart::Graph* graph = pane.Graph();
            // A pane gets its group on its first build only. A later build finds firstGroup set
            // and fills the same group again, so recomputing does not add groups to the graph or
            // shift the numbers of others.
            if (pane.firstGroup < 0)
                pane.firstGroup = pane.lastGroup = graph->GroupCount();
            chart::DataGroup& g = graph->Group(pane.firstGroup);
            g.legend = "Closes";
            // The parameter scales the output, so a lost parameter shows in the data: with 0 the
            // group holds the closes, with the 1 that FixtureChart sets it holds them times 1 + 1
            // = 2.
            for (int i = 0; i < pane.Doc()->BarCount(); ++i)
                g.SetValue(i, pane.Doc()->m_pClose[size_t(i)] * (1 + pane.m_nParams[0]));
            // One reference value, so that the list is not empty when the tests compare it after
            // reading.
            pane.m_refValues = {20.0};
            return true;
        });
    }
    // The id picks the price cache file, so the file for that id has to be written to the test's
    // folder before this call.
    CTechView* Open(int id, const QString& name, const QString& ticker)
    {
        return OpenView(NewDoc(id, name, ticker), {600, 400}, false);
    }

    // Price, Volume and an indicator pane with a parameter of its own.
    CTechView* FixtureChart()
    {
        // Two securities with histories that are easy to tell apart: 10 has 80 bars whose closes
        // start at 20, and 11 has 70 bars with closes 50, 51, 52 and so on. The template tests
        // know by the 70 bars and the first close of 50 whose prices were loaded. Id 12 is left
        // for tests that write a history of their own.
        EXPECT_TRUE(pricecache::Write(pricecache::FilePath(dir.path(), 10), charttest::Bars(80).data(), 80));
        EXPECT_TRUE(pricecache::Write(pricecache::FilePath(dir.path(), 11), charttest::Bars(70, [](int i) { return 50.0 + i; }).data(), 70));
        CTechView* view = Open(10, "Acme", "ACM");
        view->OnIndicator(37000);
        // The indicator command has just added its display, so it is the last one of its kind. The
        // values set here are ones the round-trip test looks for again in the chart it has read.
        auto* indicator = static_cast<SyncDisplay*>(view->GetGraph().OfKind(chart::KindDisplay).back());
        indicator->m_nParams[0] = 1;
        indicator->m_dParam3 = 2.5;
        indicator->m_crLineColor = 0x00FF00;
        // The fields were set directly, which computes nothing. Without this call the indicator's
        // group would still hold the plain closes and not the doubled ones that the tests expect.
        view->RecomputeIndicators(false);
        return view;
    }

    // A trend line over the price pane from bar 10 at 20.0 to bar 70 at 24.0.
    static CShapeComponent* AddTrendLine(chart::CompoundDisplay& pane)
    {
        // The pane takes ownership of the component, and the returned pointer is good only until
        // the pane drops it, as it does when the study is deleted.
        auto* line = static_cast<CShapeComponent*>(pane.AddComponent(std::make_unique<CShapeComponent>()));
        line->m_strKind = "line";
        line->SetAnchor(0, 10, 20.0);
        line->SetAnchor(1, 70, 24.0);
        return line;
    }

    // Collects the series displays in the order of the graph's components and skips components of
    // other types. The order matters, because the round-trip test compares two documents index by
    // index.
    static std::vector<SyncDisplay*> Series(CTechDoc& doc)
    {
        std::vector<SyncDisplay*> out;
        for (const auto& c : doc.m_graph.Components())
            if (auto* d = dynamic_cast<SyncDisplay*>(c.get()))
                out.push_back(d);
        return out;
    }
};

} // namespace

// Equal bytes alone would not show a field that is never written, since it would be absent both
// times. So the test also compares the fields of the two documents one by one.
TEST_F(ChartFileTest, WriteReadWriteGivesTheSameBytesAndTheSameChart)
{
    CTechView* view = FixtureChart();
    CTechDoc& doc = view->TechDoc();
    ASSERT_EQ(doc.m_nPaneCount, 3);
    const QByteArray a = chartfile::Write(doc);

    CTechDoc reopened;
    ASSERT_TRUE(chartfile::Read(a, reopened, "a.cht").ok);
    EXPECT_TRUE(reopened.m_bLoadedFromFile);
    const QByteArray b = chartfile::Write(reopened);
    // Finds the first differing byte for the failure text. If the streams are equal, both
    // iterators stop at the end and the offset is the size. Otherwise the text shows 80 bytes in
    // hex, from 40 before the difference.
    const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
    EXPECT_TRUE(b == a) << "first difference at " << at << "\n" << a.mid(at - 40, 80).toHex(' ').toStdString() << "\n" << b.mid(at - 40, 80).toHex(' ').toStdString();
    reopened.m_bLoadedFromFile = true; // as read: the window is not to load prices
    EXPECT_EQ(reopened.m_pSecurity.name, "Acme");
    EXPECT_EQ(reopened.m_pSecurity.id, 10);
    EXPECT_EQ(reopened.m_nPaneCount, 3);
    EXPECT_EQ(reopened.m_pPaneOrder, doc.m_pPaneOrder);
    EXPECT_EQ(reopened.m_nRecordCount, 80);
    // Goes through all kMaxPanes slots and not just the three in use, so a legend that landed in
    // an unused slot would be noticed.
    for (int k = 0; k < CTechDoc::kMaxPanes; ++k)
        EXPECT_EQ(reopened.m_pPaneSlots[size_t(k)].legends, doc.m_pPaneSlots[size_t(k)].legends) << k;
    const auto before = Series(doc), after = Series(reopened);
    ASSERT_EQ(after.size(), before.size());
    for (size_t k = 0; k < after.size(); ++k) {
        EXPECT_EQ(after[k]->m_nIndicatorId, before[k]->m_nIndicatorId);
        EXPECT_EQ(after[k]->m_nPosition, before[k]->m_nPosition);
        EXPECT_EQ(after[k]->m_nParams[0], before[k]->m_nParams[0]);
        EXPECT_EQ(after[k]->m_dParam3, before[k]->m_dParam3);
        EXPECT_EQ(after[k]->m_crLineColor, before[k]->m_crLineColor);
        EXPECT_EQ(after[k]->m_refValues, before[k]->m_refValues);
        // Displays refer to their data by group number, so the numbers have to come back
        // unchanged. The lookup of the closes below relies on it.
        EXPECT_EQ(after[k]->firstGroup, before[k]->firstGroup);
    }
    ASSERT_EQ(reopened.m_graph.GroupCount(), doc.m_graph.GroupCount());
    const chart::DataGroup& closes = *reopened.m_graph.FindGroup(after.back()->firstGroup);
    EXPECT_EQ(closes.legend, "Closes");
    // The indicator's parameter is 1, so bar 5 holds its close times 1 + 1.
    EXPECT_DOUBLE_EQ(closes.Value(5), doc.m_pClose[5] * 2);
    EXPECT_EQ(reopened.m_graph.FindGroup(0)->Annotation(3), doc.m_graph.FindGroup(0)->Annotation(3));

    // A window on the reopened document shows it without loading prices.
    CTechView window(reopened);
    // The document that was read has no time series folder set, so what this window shows can only
    // come from the file's contents.
    window.resize(600, 400);
    window.LoadSecurityData(false);
    EXPECT_EQ(reopened.m_nPaneCount, 3);
    EXPECT_TRUE(reopened.m_graph.OfKind(chart::KindTitle).empty());
    const QImage picture = window.RenderToImage();
    ASSERT_FALSE(picture.isNull());
    // Kept for looking at by eye, in PRYX_BINARY_DIR if that is set and in the test's own folder
    // otherwise. The result of saving the picture is not checked.
    picture.save(qEnvironmentVariable("PRYX_BINARY_DIR", dir.path()) + "/chart-file-reopened.png");

    // Saved through the safe saver and loaded again.
    ASSERT_TRUE(chartfile::Save(dir.filePath("a.cht"), doc).ok);
    CTechDoc fromDisk;
    ASSERT_TRUE(chartfile::Load(dir.filePath("a.cht"), fromDisk).ok);
    // The comparison is with the bytes taken at the start, so it also shows that saving and
    // opening the second window left the first document's stored contents as they were.
    EXPECT_EQ(chartfile::Write(fromDisk), a);
}

namespace {

// One study of each kind, each with its own pen, anchors and text.
struct StudyCase {
    const char* kind;
    int anchors;  // anchors in use
};
// The order is part of the tests: entry i is compared with the i-th study read back, and index 3,
// the vline, is the one that gets selected. No count may exceed CShapeComponent::kAnchors; the
// largest here is 10, which a study record has room for.
constexpr StudyCase kStudies[] = {
    {"line", 2}, {"angle", 2}, {"hline", 2}, {"vline", 2}, {"xhairs", 4}, {"rectangle", 2},
    {"ellipse", 2}, {"text", 2}, {"regressionline", 6}, {"stddevchannel", 10}, {"stderrchannel", 10},
    {"quadrant", 8}, {"tirone", 10}, {"speed", 5}, {"andrews", 9}, {"triangle", 3}, {"fibarcs", 4},
    {"fibfans", 10}, {"fibretrace", 6}, {"fibzones", 3}, {"gannline", 2}, {"gannangles", 6}, {"ganngrid", 4},
};

// Line studies belong to a pane and not to the graph's own component list, so this walks the panes
// and then the components in each. The result is in pane order and, within a pane, in the order of
// its list. A placement mark is a CShapeComponent too and is included.
std::vector<CShapeComponent*> Studies(const CTechDoc& doc)
{
    std::vector<CShapeComponent*> out;
    for (chart::Component* c : doc.m_graph.OfKind(chart::KindCompound))
        for (const auto& p : static_cast<chart::CompoundDisplay*>(c)->PaneComponents())
            if (auto* shape = dynamic_cast<CShapeComponent*>(p.get()))
                out.push_back(shape);
    return out;
}

// The chart's price pane.
const chart::Display* PricePane(const CTechDoc& doc)
{
    // Looks for the price series by indicator id, so the position in the graph does not matter.
    // The result is null when the chart has no price series, which is why callers check it before
    // they use its plot.
    for (const auto& c : doc.m_graph.Components())
        if (auto* d = dynamic_cast<const SyncDisplay*>(c.get()); d && d->m_nIndicatorId == indicatorid::PriceSeries)
            return d;
    return nullptr;
}

} // namespace

TEST_F(ChartFileTest, EveryKindOfLineStudyComesBackFromAChartFile)
{
    CTechView* view = FixtureChart();
    CTechDoc& doc = view->TechDoc();
    auto* pricePane = static_cast<chart::CompoundDisplay*>(doc.m_graph.Nth(chart::KindCompound, 0));
    ASSERT_NE(pricePane, nullptr);
    int k = 0;
    for (const StudyCase& c : kStudies) {
        auto shape = std::make_unique<CShapeComponent>();
        shape->m_strKind = c.kind;
        shape->m_nPane = 0;
        // Every coordinate is a multiple of an eighth, which a double holds exactly, so the tests
        // may compare with plain equality. The values differ from study to study: anchor 1 of the
        // second entry, k = 1, lies at 3.25 + 7 + 1 = 11.25 and 18.5 + 0.75 - 0.125 = 19.125.
        for (int i = 0; i < c.anchors; ++i)
            shape->SetAnchor(i, 3.25 + i * 7 + k, 18.5 + i * 0.75 - k * 0.125);
        // Weights run through 1 to 4 and styles through 0 to 3. For k = 5 the remainder is 1,
        // which gives weight 2 and style 1.
        shape->m_nLineWeight = 1 + k % 4;
        shape->m_nLineStyle = k % 4;
        // Gives each study a colour of its own. The largest factor is 23, so the lowest byte
        // reaches 3 * 23 = 69 and no byte carries into the next.
        shape->m_crLineColor = COLORREF(0x010203 * (k + 1));
        // The reserved fields are stored as well, so they get values that a reader skipping them
        // would lose.
        shape->m_dReserved[2] = k * 1.5;
        shape->m_ptReserved = QPoint(k, -k);
        if (QLatin1String(c.kind) == QLatin1String("text")) {
            shape->m_strText = "Breakout\r\nhere";
            shape->m_strFontName = "Courier New";
            shape->m_nFontSize = 120;
        }
        shape->AttachBarDates(&doc.m_pDates);
        // After the move the local pointer is null, so all settings have to be made before this
        // line.
        pricePane->AddComponent(std::move(shape));
        ++k;
    }
    // A mark of a three-point tool being placed is no part of the chart.
    auto mark = std::make_unique<CShapeComponent>();
    mark->m_strKind = "mark";
    pricePane->AddComponent(std::move(mark));
    view->grab(); // drawn once: names, bounds and outlines are set
    // Selected after the drawing and before the write, so the flag is part of the bytes. Only one
    // study has it, which lets the loop below notice a flag that was lost as well as one given to
    // the wrong study.
    Studies(doc)[3]->m_bSelected = true;

    const QByteArray a = chartfile::Write(doc);
    CTechDoc reopened;
    ASSERT_TRUE(chartfile::Read(a, reopened, "studies.cht").ok);
    EXPECT_EQ(chartfile::Write(reopened), a);

    const std::vector<CShapeComponent*> before = Studies(doc), after = Studies(reopened);
    // The chart in memory has one shape more than the table, the placement mark, and the file
    // leaves it out. The mark was added last, so the indices of the real studies still match in
    // both lists.
    ASSERT_EQ(before.size(), std::size(kStudies) + 1);
    ASSERT_EQ(after.size(), std::size(kStudies));
    for (size_t i = 0; i < after.size(); ++i) {
        const CShapeComponent& x = *before[i];
        const CShapeComponent& y = *after[i];
        SCOPED_TRACE(kStudies[i].kind);
        EXPECT_EQ(y.m_strKind, x.m_strKind);
        EXPECT_EQ(y.m_strName, linestudy::DisplayName(x.m_strKind));
        EXPECT_EQ(y.m_nPane, 0);
        // Compares all anchor slots and not just those in use, so that an unused slot has to come
        // back unused.
        for (int a = 0; a < CShapeComponent::kAnchors; ++a) {
            EXPECT_EQ(y.m_dAnchorX[a], x.m_dAnchorX[a]) << a;
            EXPECT_EQ(y.m_dAnchorY[a], x.m_dAnchorY[a]) << a;
            EXPECT_EQ(y.AnchorInUse(a), x.AnchorInUse(a)) << a;
        }
        EXPECT_EQ(y.m_nLineWeight, x.m_nLineWeight);
        EXPECT_EQ(y.m_nLineStyle, x.m_nLineStyle);
        EXPECT_EQ(y.m_crLineColor, x.m_crLineColor);
        EXPECT_EQ(y.m_dReserved[2], x.m_dReserved[2]);
        EXPECT_EQ(y.m_ptReserved, x.m_ptReserved);
        EXPECT_EQ(y.m_strText, x.m_strText);
        EXPECT_EQ(y.m_strFontName, x.m_strFontName);
        EXPECT_EQ(y.m_nFontSize, x.m_nFontSize);
        EXPECT_EQ(y.m_rcBounds, x.m_rcBounds);
        EXPECT_EQ(y.m_nOutlinePoints, x.m_nOutlinePoints); // until the first draw
        EXPECT_EQ(y.m_bSelected, i == 3);
    }

    // A window on the reopened chart draws them where they were, the selected one current.
    reopened.m_bLoadedFromFile = true; // as read (the write above cleared it)
    CTechView window(reopened);
    // The anchors' pixel positions depend on the window size. With a different size the comparison
    // of m_ptAnchors below would fail even for a chart that was read correctly.
    window.resize(view->size());
    window.LoadSecurityData(false);
    EXPECT_EQ(window.CurrentShape(), after[3]);
    window.RenderToImage().save(qEnvironmentVariable("PRYX_BINARY_DIR", dir.path()) + "/chart-file-studies.png");
    // Drawing is what sets the pixel positions of the anchors, so the window has to be drawn
    // before they are compared.
    window.grab();
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i]->m_ptAnchors, before[i]->m_ptAnchors) << kStudies[i].kind;
    // Written once more after loading and drawing, to show that neither changes what is stored.
    EXPECT_EQ(chartfile::Write(reopened), a);
}

// Writing and reading could agree on a wrong layout and still pass a round trip. This test
// therefore checks the record at fixed byte offsets, so that a field that moves or changes its
// size is noticed even if the reader was changed in the same way.
TEST(ChartFileRecords, ALineStudyRecordKeepsItsFieldsInTheirPlaces)
{
    CShapeComponent shape;
    shape.m_strKind = "line";
    shape.m_nPane = 2;
    shape.SetAnchor(0, 4.5, 21.25);
    shape.SetAnchor(1, 9.0, 23.0);
    shape.m_strName = "Trend Line";
    // QRect takes both corners as inside the rectangle, so its right edge is 49 and its bottom
    // edge 79. The record stores one past them, 50 and 80, as the last four checks expect.
    shape.m_rcBounds = QRect(QPoint(10, 20), QPoint(49, 79));
    ChartArchiveWriter out;
    shape.Serialize(out);
    const QByteArray b = out.Data();
    // Fields follow each other without padding, so an offset such as 33 is not aligned for a
    // double. Copying the bytes avoids an unaligned read.
    auto i32 = [&b](int at) { int32_t v; std::memcpy(&v, b.constData() + at, 4); return v; };
    auto f64 = [&b](int at) { double v; std::memcpy(&v, b.constData() + at, 8); return v; };
    // A short string is a length byte followed by its characters, so the kind takes 5 bytes. The
    // integers after it start at offset 5.
    EXPECT_EQ(b.left(5), QByteArray("\x04line", 5));
    EXPECT_EQ(i32(5 + 12), 2);          // pane, after selected, reserved and tracking
    EXPECT_EQ(i32(5 + 16), 32800);      // the reserved value of a new study
    EXPECT_EQ(f64(33), 4.5);            // X0 after the 8 reserved point bytes
    EXPECT_EQ(f64(41), 21.25);          // Y0
    EXPECT_EQ(f64(49), 9.0);            // X1
    EXPECT_EQ(f64(33 + 16 * 2), MISSING_DOUBLE); // X2 not in use
    // Ten anchors of two doubles each take 10 * 16 = 160 bytes, so the text starts at 33 + 160 =
    // 193. It is empty here and takes just its length byte.
    const int text = 33 + 160;
    EXPECT_EQ(b.mid(text, 1), QByteArray("\x00", 1));
    EXPECT_EQ(i32(text + 1), 100);      // font size
    // The literal is in two parts because a hex escape takes in all hex digits after it: in one
    // piece, the A of Arial would become part of the escape.
    EXPECT_EQ(b.mid(text + 5, 6), QByteArray("\x05" "Arial", 6));
    EXPECT_EQ(uint32_t(i32(text + 11 + 8)), 0xFF0000u); // line colour after weight and style
    // The font fields end at text + 11. After them come 16 bytes that include weight, style and
    // colour, then 40 and 8 more, which puts the name at 193 + 11 + 64 = 268. With 11 bytes of
    // name and 16 of bounds the record is 295 bytes long.
    const int name = text + 11 + 16 + 40 + 8;
    EXPECT_EQ(b.mid(name, 11), QByteArray("\x0ATrend Line", 11));
    EXPECT_EQ(b.size(), name + 11 + 16);
    EXPECT_EQ(i32(name + 11), 20);      // top, left, bottom, right (one past the edges)
    EXPECT_EQ(i32(name + 15), 10);
    EXPECT_EQ(i32(name + 19), 80);
    EXPECT_EQ(i32(name + 23), 50);
    ChartArchiveReader in(b);
    CShapeComponent back;
    ASSERT_TRUE(back.Load(in));
    // Loading has to use up exactly what Serialize wrote. A byte too many or too few would put the
    // next record in a chart file out of step.
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(back.m_rcBounds, shape.m_rcBounds);
}

TEST_F(ChartFileTest, ATemplateBringsItsLineStudiesToTheirDatesOnAnotherSecurity)
{
    CTechView* view = FixtureChart();
    CTechDoc& doc = view->TechDoc();
    auto* pricePane = static_cast<chart::CompoundDisplay*>(doc.m_graph.Nth(chart::KindCompound, 0));
    auto line = std::make_unique<CShapeComponent>();
    line->m_strKind = "line";
    line->AttachBarDates(&doc.m_pDates);
    line->SetAnchor(0, 40, 21.0);
    line->SetAnchor(1, 60, 25.0);
    // The dates are noted here and compared below with the other security's dates at the bars
    // where the anchors are expected.
    const int64_t from = doc.m_pDates[40], to = doc.m_pDates[60];
    pricePane->AddComponent(std::move(line));
    const QByteArray tpl = chartfile::Write(doc);

    // Beta's history starts ten bars later, so the same dates lie ten bars earlier.
    std::vector<PriceBarRecord> beta = charttest::Bars(80, [](int i) { return 50.0 + i; });
    beta.erase(beta.begin(), beta.begin() + 10);
    ASSERT_TRUE(pricecache::Write(pricecache::FilePath(dir.path(), 12), beta.data(), int(beta.size())));
    CTechDoc other;
    other.SetTimeSeriesFolder(dir.path());
    other.m_pSecurity = {12, "Beta Corp", "BET"};
    // Both flags are set before the read, and the security is set before it too, because a
    // template read keeps the security the document already has. The loading flag goes back to
    // false before a window is opened on the document.
    other.m_bLoadingTemplate = true;
    other.m_bUseTemplate = true;
    ASSERT_TRUE(chartfile::Read(tpl, other).ok);
    other.m_bLoadingTemplate = false;
    CTechView window(other);
    window.resize(600, 400);
    // The profile entry is shared state outside this document, so it is 1 only while the prices
    // load. It is put back before the first check, so a failing check cannot leave it set for the
    // tests that follow.
    Profile::User().WriteInt("Chart Analysis", "Template", 1);
    window.LoadSecurityData(false);
    Profile::User().WriteInt("Chart Analysis", "Template", 0);
    ASSERT_EQ(other.m_nRecordCount, 70);
    window.grab();
    const std::vector<CShapeComponent*> studies = Studies(other);
    ASSERT_EQ(studies.size(), 1u);
    EXPECT_EQ(other.m_pDates[30], from);
    // Beta lacks the first ten bars, so the bar that was 40 is 40 - 10 = 30 and the one that was
    // 60 is now 50. Only the bar numbers move; the price of 25 stays.
    EXPECT_DOUBLE_EQ(studies[0]->m_dAnchorX[0], 30.0);
    EXPECT_DOUBLE_EQ(studies[0]->m_dAnchorX[1], 50.0);
    EXPECT_EQ(other.m_pDates[50], to);
    EXPECT_DOUBLE_EQ(studies[0]->m_dAnchorY[1], 25.0);
}

TEST_F(ChartFileTest, DamagedLineStudiesAreRefused)
{
    CTechView* view = FixtureChart();
    CTechDoc& doc = view->TechDoc();
    auto* pricePane = static_cast<chart::CompoundDisplay*>(doc.m_graph.Nth(chart::KindCompound, 0));
    auto* shape = static_cast<CShapeComponent*>(pricePane->AddComponent(std::make_unique<CShapeComponent>()));
    shape->m_strKind = "line";
    // Each case spoils one field of a study that sits in the live chart. The chart is then written
    // as it is, so it is the reader that has to refuse the value.
    struct Case {
        const char* what;
        std::function<void(CShapeComponent&)> damage;
    };
    const Case cases[] = {
        {"unknown kind", [](CShapeComponent& s) { s.m_strKind = "Line"; }},
        {"not a number", [](CShapeComponent& s) { s.m_dAnchorY[1] = std::nan(""); }},
        {"endless anchor", [](CShapeComponent& s) { s.m_dAnchorX[0] = HUGE_VAL; }},
        {"huge pen", [](CShapeComponent& s) { s.m_nLineWeight = 100000; }},
        {"huge font", [](CShapeComponent& s) { s.m_nFontSize = 1 << 30; }},
    };
    for (const Case& c : cases) {
        c.damage(*shape);
        CTechDoc target;
        // A pane count no read of this chart would give. If it is still 7 afterwards, the refused
        // read has left the target document alone.
        target.m_nPaneCount = 7;
        const Result r = chartfile::Read(chartfile::Write(doc), target, "bad.cht");
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_TRUE(r.message.contains("line study")) << r.message.toStdString();
        EXPECT_EQ(target.m_nPaneCount, 7);
        // The next case starts from a sound study.
        shape->m_strKind = "line";
        // Between them, the two anchors replace the values spoilt by the cases with infinity and
        // with no number. Without the reset an earlier fault could cause the refusal and hide that
        // a later one goes unnoticed.
        shape->SetAnchor(0, 1.0, 20.0);
        shape->SetAnchor(1, 2.0, 21.0);
        shape->m_nLineWeight = 1;
        shape->m_nFontSize = 100;
    }
}

TEST_F(ChartFileTest, AWeeklyChartStoresDailySeriesAndReopensWeekly)
{
    CTechView* view = FixtureChart();
    CTechDoc& doc = view->TechDoc();
    // The setting only asks for weekly bars. The recompute that follows applies it, which the
    // check of m_nPeriodicity confirms.
    doc.m_settings.periodicity = PeriodWeekly;
    view->RecomputeIndicators(false);
    ASSERT_EQ(doc.m_nPeriodicity, PeriodWeekly);
    const int weeks = doc.BarCount();
    // Makes sure the bars really were combined. With 80 bars here, the checks below could not tell
    // daily from weekly data.
    ASSERT_LT(weeks, 80);
    const QByteArray bytes = chartfile::Write(doc);
    EXPECT_EQ(doc.BarCount(), weeks); // the window keeps its weekly bars

    CTechDoc reopened;
    ASSERT_TRUE(chartfile::Read(bytes, reopened).ok);
    EXPECT_EQ(reopened.m_nPeriodicity, PeriodWeekly);
    // The file holds the 80 daily records together with the weekly setting, and the weekly bars
    // are there again after reading. Storing only weekly bars would lose the daily history.
    EXPECT_EQ(reopened.m_nRecordCount, 80);
    EXPECT_EQ(reopened.BarCount(), weeks);
    // The zoom range counts the bars shown, so it has to end at the last weekly bar and not at
    // daily bar 79.
    EXPECT_EQ(reopened.m_nZoomFirst, 0);
    EXPECT_EQ(reopened.m_nZoomLast, weeks - 1);
}

TEST_F(ChartFileTest, ATemplateKeepsTheSecurityAndRenamesItsLegends)
{
    CTechView* view = FixtureChart();
    CTechDoc& doc = view->TechDoc();
    const QByteArray tpl = chartfile::Write(doc);
    // Makes sure the old name is there to be replaced. Otherwise the later check that it has gone
    // would pass without any renaming.
    ASSERT_TRUE(doc.m_pPaneSlots[1].legends.join("").contains("Acme"));

    CTechDoc other;
    other.m_pSecurity = {11, "Beta Corp", "BET"};
    other.m_bLoadingTemplate = true;
    other.m_bUseTemplate = true;
    ASSERT_TRUE(chartfile::Read(tpl, other).ok);
    EXPECT_EQ(other.m_pSecurity.id, 11);
    EXPECT_EQ(other.m_pSecurity.name, "Beta Corp");
    EXPECT_FALSE(other.m_bLoadedFromFile); // the window loads Beta's prices
    EXPECT_EQ(other.m_nPaneCount, 3);
    // The base security's legend is its name followed by the ticker in brackets, and both parts
    // have to change. The indicator's legend in slot 0 does not contain the name and stays as it
    // is.
    EXPECT_TRUE(other.m_pPaneSlots[1].legends.contains("Beta Corp (BET)"));
    EXPECT_FALSE(other.m_pPaneSlots[1].legends.join("").contains("Acme"));
    EXPECT_TRUE(other.m_pPaneSlots[0].legends.contains("Closes"));

    // A window on it charts Beta with the template's panes.
    other.SetTimeSeriesFolder(dir.path());
    CTechView window(other);
    window.resize(600, 400);
    Profile::User().WriteInt("Chart Analysis", "Template", 1);
    window.LoadSecurityData(false);
    Profile::User().WriteInt("Chart Analysis", "Template", 0);
    EXPECT_EQ(other.m_nPaneCount, 3);
    EXPECT_EQ(other.m_nRecordCount, 70);
    // A close of 50 on the first bar can only be from security 11, since Acme's history starts at
    // 20.
    EXPECT_DOUBLE_EQ(other.m_pClose[0], 50.0);

    // A template whose stored name is empty keeps every legend as it is.
    doc.m_pSecurity.name = "";
    const QByteArray unnamed = chartfile::Write(doc);
    CTechDoc third;
    third.m_pSecurity = {12, "Gamma", "GAM"};
    third.m_bLoadingTemplate = true;
    third.m_bUseTemplate = true;
    ASSERT_TRUE(chartfile::Read(unnamed, third).ok);
    EXPECT_EQ(third.m_pPaneSlots[0].legends, QStringList{"Closes"});
    EXPECT_FALSE(third.m_pPaneSlots[1].legends.contains("Gamma (GAM)"));
}

TEST(ChartArchive, EveryFieldCutShortStopsTheReader)
{
    // Each kind of field, cut at every length short of whole, inside a longer buffer (a
    // read past the cut finds real bytes there, so only the length check can notice). A
    // whole chart file cannot show a check one byte short: the count before each list, or
    // the next field, stops the reader after such a read.
    using Write = std::function<void(ChartArchiveWriter&)>;
    using Read = std::function<void(ChartArchiveReader&)>;
    // Each entry pairs a write with the read of the same type. A string of 3 characters takes 1 +
    // 3 = 4 bytes, while one of 300 needs the longer head and takes 3 + 300 = 303, so the cuts
    // fall inside both forms of the length.
    const struct {
        const char* kind;
        Write write;
        Read read;
    } fields[] = {
        {"int", [](ChartArchiveWriter& w) { w.Int(0x01020304); }, [](ChartArchiveReader& r) { r.Int(); }},
        {"unsigned", [](ChartArchiveWriter& w) { w.UInt(0x01020304u); }, [](ChartArchiveReader& r) { r.UInt(); }},
        {"float", [](ChartArchiveWriter& w) { w.Float(1.5f); }, [](ChartArchiveReader& r) { r.Float(); }},
        {"double", [](ChartArchiveWriter& w) { w.Double(2.25); }, [](ChartArchiveReader& r) { r.Double(); }},
        {"byte", [](ChartArchiveWriter& w) { w.Byte(7); }, [](ChartArchiveReader& r) { r.Byte(); }},
        {"count", [](ChartArchiveWriter& w) { w.Count(0); }, [](ChartArchiveReader& r) { r.Count(0); }},
        {"string", [](ChartArchiveWriter& w) { w.String(QStringLiteral("abc")); }, [](ChartArchiveReader& r) { r.String(); }},
        {"long string", [](ChartArchiveWriter& w) { w.String(QString(300, QChar('x'))); }, [](ChartArchiveReader& r) { r.String(); }},
    };
    for (const auto& f : fields) {
        ChartArchiveWriter w;
        f.write(w);
        const int whole = int(w.Data().size());
        const QByteArray buffer = w.Data() + QByteArray(1024, '\x01');
        for (int cut = 0; cut <= whole; ++cut) {
            // fromRawData does not copy: the reader gets a view of the first cut bytes, and the
            // rest of the buffer still lies behind them in memory. The buffer has to outlive the
            // reader, which it does in this scope.
            ChartArchiveReader r(QByteArray::fromRawData(buffer.constData(), cut));
            f.read(r);
            // For an int of 4 bytes, cuts 0 to 3 have to fail and cut 4 has to pass. Checking the
            // whole length too notices a reader that is too strict by one byte.
            EXPECT_EQ(r.Ok(), cut == whole) << f.kind << " cut to " << cut << " of " << whole;
        }
    }
}

TEST(ChartArchive, StringsAndCountsSwitchEncodingsAtTheirLimits)
{
    struct Case {
        int length;
        QByteArray head;
    };
    // Lengths up to 254 take one byte. From 255 on comes FF and a 16-bit length, low byte first,
    // so 65533 is FF FD FF. From 65534 on the 16-bit part is FFFF and a 32-bit length follows. The
    // sizes are passed to QByteArray because some heads contain zero bytes, which would end a
    // plain string.
    for (const Case& c : {Case{254, QByteArray("\xFE", 1)}, Case{255, QByteArray("\xFF\xFF\x00", 3)},
                          Case{65533, QByteArray("\xFF\xFD\xFF", 3)}, Case{65534, QByteArray("\xFF\xFF\xFF\xFE\xFF\x00\x00", 7)}}) {
        ChartArchiveWriter out;
        const QString text(c.length, QChar('x'));
        out.String(text);
        EXPECT_EQ(out.Data().left(c.head.size()), c.head) << c.length;
        EXPECT_EQ(out.Data().size(), c.head.size() + c.length) << c.length;
        ChartArchiveReader in(out.Data());
        EXPECT_EQ(in.String(), text);
        EXPECT_TRUE(in.Ok() && in.AtEnd());
    }
    ChartArchiveWriter counts;
    counts.Count(65534);
    counts.Count(65535);
    // Counts switch one step later than strings: 65534 still fits the two-byte form, FE FF, and
    // 65535 is the first to need FFFF and a 32-bit value.
    EXPECT_EQ(counts.Data(), QByteArray("\xFE\xFF\xFF\xFF\xFF\xFF\x00\x00", 8));
    // A count larger than the bytes left stops the reader.
    ChartArchiveReader in(counts.Data());
    // After the first count of 65534 only the 6 bytes of the second one are left, so so many items
    // cannot follow. The result is 0, and a caller that loops over it does nothing.
    EXPECT_EQ(in.Count(1), 0);
    EXPECT_FALSE(in.Ok());
    // A string running past the end too.
    ChartArchiveReader shortString(QByteArray("\x05" "abc", 4));
    // The length byte promises 5 characters and only 3 follow. The result is an empty string and
    // not the part that is there.
    EXPECT_TRUE(shortString.String().isEmpty());
    EXPECT_FALSE(shortString.Ok());
}

TEST_F(ChartFileTest, DamagedAndForeignFilesGiveAMessageAndChangeNothing)
{
    CTechView* view = FixtureChart();
    const QByteArray good = chartfile::Write(view->TechDoc());
    CTechDoc doc;
    doc.m_nPaneCount = 7;
    // All refused reads share one document whose pane count of 7 has to survive them. The result
    // is returned so that the loop over the cuts can stop at the first length that is wrongly
    // accepted.
    auto refused = [&](const QByteArray& bytes) {
        const Result r = chartfile::Read(bytes, doc, "bad.cht");
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.message.startsWith("bad.cht ")) << r.message.toStdString();
        EXPECT_EQ(doc.m_nPaneCount, 7);
        return !r.ok;
    };
    // Cut at every length (for a large file, every length of its last 4 KiB and a sample of
    // the rest): a length check one byte short shows only at a record's last byte.
    const int tail = good.size() <= 16384 ? int(good.size()) : 4096;
    // For a file of up to 16 KiB the tail is the whole file and the step is 1 throughout. For one
    // of 30000 bytes the step is 30000 / 300 = 100 while the cut is below 30000 - 4096 = 25904,
    // and 1 after that.
    for (int cut = 0; cut < good.size(); cut += cut < good.size() - tail ? std::max(1, int(good.size() / 300)) : 1)
        ASSERT_TRUE(refused(good.left(cut))) << cut;
    // The seed is fixed, so a failure comes back with the same bytes on the next run.
    QRandomGenerator rng(42);
    for (int k = 0; k < 50; ++k) {
        QByteArray noise(int(rng.bounded(2000)), '\0');
        for (char& b : noise)
            b = char(rng.bounded(256));
        refused(noise);
        // Noise behind a good head, and single damaged bytes.
        refused(good.left(20) + noise);
        QByteArray flipped = good;
        // The byte is combined by exclusive or with a value from 1 to 255. Zero is left out
        // because it would leave the byte as it was.
        flipped[int(rng.bounded(good.size()))] ^= char(1 + rng.bounded(255));
        // Uses a document of its own, because a changed byte may still give a readable file, and a
        // read that succeeds would overwrite the pane count of 7 that later checks look for.
        CTechDoc scratch;
        chartfile::Read(flipped, scratch); // may read or refuse, never crash
    }
    // An oversized count.
    QByteArray huge = good;
    const int groupsAt = 1 + 16 + 4; // after the magic string and the version
    // Turns the two-byte group count into the marker FFFF and puts a 32-bit count behind it,
    // 0x7FFFFFFF or 2147483647. The reader has to refuse it for lack of bytes and not try to make
    // room for so many groups.
    huge[groupsAt] = char(0xFF);
    huge[groupsAt + 1] = char(0xFF);
    huge.insert(groupsAt + 2, QByteArray("\xFF\xFF\xFF\x7F", 4));
    refused(huge);
    // An indicator this program does not know.
    static_cast<SyncDisplay*>(view->GetGraph().OfKind(chart::KindDisplay).back())->m_nIndicatorId = 99999;
    const Result unknown = chartfile::Read(chartfile::Write(view->TechDoc()), doc, "bad.cht");
    EXPECT_TRUE(unknown.message.contains("99999")) << unknown.message.toStdString();
    // A screening filter of another extension is no chart.
    refused(QByteArray("[Filter]\r\nPrice > 10\r\n"));
}

TEST(ChartExport, MetaStockLinesOfThreeBars)
{
    CTechDoc doc;
    // The blanks after the ticker are intended: the exported lines have to start with ACM and a
    // comma.
    doc.m_pSecurity = {10, "Acme", "ACM  "};
    std::vector<PriceBarRecord> bars = charttest::Bars(3);
    // Gaps in the data for the expected text below. A missing price and a missing volume both come
    // out as 0.0000, while a volume that is present is written as a whole number.
    bars[1].open = MISSING_VALUE;
    bars[2].volume = MISSING_INT32;
    bars[0].volume = 123456;
    doc.SetRecords(bars);
    doc.BuildBars(PeriodDaily);
    QTemporaryDir dir;
    std::vector<int> progress;
    ASSERT_TRUE(chartexport::ExportMetaStock(dir.filePath("ACM.txt"), doc, [&](int p) { progress.push_back(p); }).ok);
    EXPECT_EQ(testutil::ReadAll(dir.filePath("ACM.txt")),
              QByteArray("ACM,D,20240102,19.5000,21.0000,19.0000,20.0000,123456,0\r\n"
                         "ACM,D,20240103,0.0000,21.5100,19.5100,20.5100,1000,0\r\n"
                         "ACM,D,20240104,20.5200,22.0200,20.0200,21.0200,0.0000,0\r\n"));
    // The callback gets bar * 100 / count in whole numbers, so three bars give 0, 33 and 66. The
    // value 100 is not reported.
    EXPECT_EQ(progress, (std::vector<int>{0, 33, 66}));
}

TEST(ChartExport, UnadjustedPricesToggledTwiceGiveEveryBarBack)
{
    chart::Graph graph;
    // Each value tells its group and bar, for example 10 * 4 + 2 = 42 for group 3, bar 2. A value
    // written to the wrong place would be seen at once.
    for (int g = 0; g < 4; ++g)
        for (int i = 0; i < 4; ++i)
            graph.Group(g).SetValue(i, 10.0 * (g + 1) + i);
    graph.Group(2).SetNull(3); // a missing open stays missing
    // One factor for each bar, applied to all four price groups by multiplication. Bar 0 of group
    // 0 goes from 10 to 20, and bar 3 of group 3 from 43 to 43 * 0.5 = 21.5.
    const std::vector<double> split = {2.0, 0.0, MISSING_DOUBLE, 0.5};
    UnadjustedPrices toggle;
    EXPECT_TRUE(toggle.Toggle(graph, split));
    EXPECT_DOUBLE_EQ(graph.Group(0).Value(0), 20.0);
    // A factor of 0 or none at all counts as 1: the bar stays as it is.
    EXPECT_DOUBLE_EQ(graph.Group(0).Value(1), 11.0);
    EXPECT_DOUBLE_EQ(graph.Group(3).Value(2), 42.0);
    EXPECT_TRUE(graph.Group(2).IsNull(3));
    EXPECT_DOUBLE_EQ(graph.Group(3).Value(3), 21.5);
    // The same object has to be used for both calls, since it remembers which state the graph is
    // in. The result is true when the unadjusted prices are now in the graph and false when the
    // adjusted ones are back.
    EXPECT_FALSE(toggle.Toggle(graph, split));
    for (int g = 0; g < 4; ++g)
        for (int i = 0; i < 4; ++i) {
            if (g == 2 && i == 3) {
                EXPECT_TRUE(graph.Group(g).IsNull(i));
                continue;
            }
            EXPECT_FALSE(graph.Group(g).IsNull(i)) << g << "," << i;
            EXPECT_DOUBLE_EQ(graph.Group(g).Value(i), 10.0 * (g + 1) + i);
        }
}

TEST(DataInspector, RowsOverABarAndOffTheBars)
{
    CTechDoc doc;
    doc.SetRecords(charttest::Bars(5));
    doc.BuildBars(PeriodDaily);
    chart::Graph& g = doc.m_graph;
    // The first four groups hold high, low, open and close in that order. The inspector's rows
    // start with the open instead, so the checks below would notice rows that simply follow the
    // group order.
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 5; ++i)
            g.Group(k).SetValue(i, k == 0 ? doc.m_pHigh[size_t(i)] : k == 1 ? doc.m_pLow[size_t(i)] : k == 2 ? doc.m_pOpen[size_t(i)] : doc.m_pClose[size_t(i)]);
    g.Group(0).SetAnnotation(2, "01/04/24");
    g.Group(4).SetValue(2, 77); // not the volume: something else sits in group 4
    g.Group(5).legend = "RSI";
    g.Group(5).SetValue(2, 1234.56789);
    g.Group(6).SetValue(2, 3); // no legend: no row
    g.Group(7).legend = "MACD";
    doc.m_pVolume[2] = 1234567;

    const auto rows = datainspector::Rows(doc, 2, true, 20.126);
    // Nine rows: date, value under the mouse, four prices, volume, RSI and MACD. Group 4 gets no
    // row of its own and group 6 has no legend.
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0].label, "Date");
    EXPECT_EQ(rows[0].value, "01/04/24");
    EXPECT_EQ(rows[1].value, "20.13");
    EXPECT_EQ(rows[2].label, "Open");
    EXPECT_EQ(rows[2].value, "20.5200");
    EXPECT_EQ(rows[5].value, "21.0200");
    EXPECT_EQ(rows[6].label, "Volume");
    // Comes from the document's volume array. Had it been read from group 4, the row would show
    // 77.
    EXPECT_EQ(rows[6].value, "1,234,567");
    EXPECT_EQ(rows[6].colour, QColor(0, 0, 255));
    EXPECT_EQ(rows[7].label, "RSI");
    // Indicator values are rounded to four decimals and separated at the thousands, so 1234.56789
    // becomes 1,234.5679. The value under the mouse has two decimals, which makes 20.126 into
    // 20.13.
    EXPECT_EQ(rows[7].value, "1,234.5679");
    EXPECT_EQ(rows[7].colour, QColor(255, 0, 0));
    // MACD has a legend but no value at bar 2. Its row stays and says so, which keeps the number
    // of rows the same from bar to bar.
    EXPECT_EQ(rows[8].value, "n/a");

    // One bar before the first and one beyond the last of the five. Both have to give the two rows
    // shown off the bars, without any access to the price arrays.
    for (int bar : {-1, 9}) {
        const auto off = datainspector::Rows(doc, bar, true, 1.0);
        ASSERT_EQ(off.size(), 2u);
        EXPECT_EQ(off[0].value, "n/a");
        EXPECT_EQ(off[1].label, "Value");
        EXPECT_EQ(off[1].value, "n/a");
    }
    // A point outside every plot has no bar.
    EXPECT_EQ(datainspector::RowsAt(doc, QPoint(5, 5)).size(), 2u);
}

TEST_F(ChartFileTest, TheDataInspectorAndTheDataTipFollowTheMouse)
{
    CTechView* view = FixtureChart();
    QMainWindow frame;
    auto* dock = new QDockWidget("Data Inspector", &frame);
    // The view is given no pointer to the dock or the grid. They are reachable only through the
    // window they share with the view and the object names set here.
    dock->setObjectName("dataInspector");
    auto* grid = new QTableWidget(2, 2, dock);
    grid->setObjectName("dataInspectorGrid");
    dock->setWidget(grid);
    frame.addDockWidget(Qt::RightDockWidgetArea, dock);
    views.back().release(); // the frame owns the view from here on
    frame.setCentralWidget(view);
    frame.resize(900, 500);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    view->grab(); // draws, and so places the plots

    // A point inside the price pane's plot, on a bar.
    const CTechDoc& doc = view->TechDoc();
    const chart::Display* price = PricePane(doc);
    ASSERT_NE(price, nullptr);
    const QPoint onBar = price->plot.center();
    // Started before the mouse moves, so that the time measured covers the whole rest and cannot
    // come out shorter than it was.
    QElapsedTimer resting;
    resting.start();
    QTest::mouseMove(view, onBar);
    ASSERT_EQ(grid->rowCount(), 8); // 7 rows and the stand-in indicator's
    EXPECT_EQ(grid->item(0, 0)->text(), "Date");
    const int bar = chart::BarAt(doc.m_graph, *price, onBar.x());
    EXPECT_EQ(grid->item(0, 1)->text(), doc.m_graph.FindGroup(0)->Annotation(bar));
    EXPECT_EQ(grid->item(7, 0)->text(), "Closes");
    // The tip waits for the mouse to rest half a second (a loaded machine only shows it later).
    ASSERT_TRUE(QTest::qWaitFor([&] { return chartview::DataTip(*view)->isVisible(); }, 30000));
    EXPECT_GE(resting.elapsed(), 450);  // (a coarse timer may come 5 % early)
    EXPECT_TRUE(chartview::DataTip(*view)->text().contains("\nOpen ")) << chartview::DataTip(*view)->text().toStdString();
    EXPECT_TRUE(chartview::DataTip(*view)->text().endsWith("\nVolume 1000")) << chartview::DataTip(*view)->text().toStdString();

    // Off the bars: two rows of n/a; no tip.
    QTest::mouseMove(view, QPoint(2, 2));
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->item(1, 1)->text(), "n/a");
    // Longer than the half second after which a tip would appear, so a tip wrongly started by this
    // move would be visible by now.
    QTest::qWait(650);
    EXPECT_FALSE(chartview::DataTip(*view)->isVisible());

    // While the inspector is hidden it keeps what it showed.
    EXPECT_TRUE(view->OnCmdMsg(chartview::kDataInspector));
    EXPECT_FALSE(dock->isVisible());
    // The point is on a bar, so a visible inspector would show 8 rows here. The 2 rows that remain
    // show that it was not updated.
    QTest::mouseMove(view, onBar + QPoint(3, 0));
    EXPECT_EQ(grid->rowCount(), 2);
    // The command shows it again, floating at the top right of the window's central area.
    EXPECT_TRUE(view->OnCmdMsg(chartview::kDataInspector));
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(dock->isFloating());
    const QRect central(view->mapToGlobal(QPoint(0, 0)), view->size());
    EXPECT_EQ(dock->frameGeometry().topRight(), central.topRight());
}

TEST_F(ChartFileTest, ThePriceBarTipWritesItsNumbersPlain)
{
    // Prices above a thousand and a volume in the millions: the tip writes them without
    // thousands separators (the Data Inspector's grid is the one that separates them).
    ASSERT_TRUE(pricecache::Write(pricecache::FilePath(dir.path(), 12),
                                  charttest::Bars(60, [](int i) { return 1234.5 + i; }, 3300000).data(), 60));
    CTechView* view = Open(12, "Summit Holdings", "SMT");
    QMainWindow frame;
    // The window deletes its central widget, so the fixture has to give up its own pointer first.
    // Otherwise the view would be deleted twice.
    views.back().release();
    frame.setCentralWidget(view);
    frame.resize(900, 500);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    view->grab();

    const CTechDoc& doc = view->TechDoc();
    const chart::Display* price = PricePane(doc);
    ASSERT_NE(price, nullptr);
    const QPoint onBar = price->plot.center();
    const int bar = chart::BarAt(doc.m_graph, *price, onBar.x());
    ASSERT_GE(bar, 0);
    QTest::mouseMove(view, onBar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chartview::DataTip(*view)->isVisible(); }, 30000));

    const QStringList lines = chartview::DataTip(*view)->text().split('\n');
    // One line for the legend, one for the date and five for the prices and the volume. The count
    // is checked first because the lines are then read by index.
    ASSERT_EQ(lines.size(), 7) << chartview::DataTip(*view)->text().toStdString();
    EXPECT_EQ(lines[0], doc.m_graph.FindGroup(price->firstGroup)->legend + ' ');
    // The bar's date label, month/day/two-digit year.
    const QDate date = QDate::fromString(lines[1].mid(5), "MM/dd/yy").addYears(100);
    // QDate puts two-digit years in the 1900s, so 24 is read as 1924 and the hundred years added
    // above make it 2024. The five characters skipped are the word Date and its blank.
    EXPECT_TRUE(lines[1].startsWith("Date ") && date.isValid()) << lines[1].toStdString();
    // Moves one day on for each bar and goes further while the day is a Saturday or Sunday. For
    // bar 4 the dates are 3, 4 and 5 January and then, past the weekend, the 8th.
    QDate expected(2024, 1, 2); // the bar-th weekday from the first bar
    for (int k = 0; k < bar; ++k)
        do
            expected = expected.addDays(1);
        while (expected.dayOfWeek() > 5);
    EXPECT_EQ(date, expected);
    // The other prices follow from the close as in all bars the helper makes. For bar 30 the close
    // is 1264.50, the open 1264.00, the high 1265.50 and the low 1263.50.
    const double close = 1234.5 + bar;
    const QString rows[] = {
        "Open " + QString::number(close - 0.5, 'f', 2),
        "High " + QString::number(close + 1.0, 'f', 2),
        "Low  " + QString::number(close - 1.0, 'f', 2),
        "Close " + QString::number(close, 'f', 2),
        "Volume 3300000",
    };
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(lines[k + 2], rows[k]);
    EXPECT_FALSE(chartview::DataTip(*view)->text().contains(',')) << chartview::DataTip(*view)->text().toStdString();
}

TEST(DataInspector, TipsOfRanksAndIndicators)
{
    CTechDoc doc;
    doc.SetRecords(charttest::Bars(3));
    doc.BuildBars(PeriodDaily);
    // The rank shown comes from these flags and not from the group's value, which is 1 on both
    // bars. Bar 1 has flag 3 and shows rank 3; bar 0 has flag 6 and gets no tip, though it has a
    // value and a date.
    doc.m_pFlags = {6, 3, 0};
    chart::Graph& g = doc.m_graph;
    g.Group(0).SetAnnotation(1, "01/03/24");
    g.Group(0).SetAnnotation(0, "01/02/24");
    g.Group(5).legend = "Tevrant Rank";
    g.Group(5).SetValue(0, 1);
    g.Group(5).SetValue(1, 1);
    g.Group(6).legend = "RSI";
    g.Group(6).SetValue(1, 55.1234);
    EXPECT_TRUE(datainspector::TipText(doc, 5, 0, {}).isEmpty());
    EXPECT_EQ(datainspector::TipText(doc, 5, 1, {}), "Tevrant Rank \nDate 01/03/24\nRank 3");
    // Other indicators show the group's own value, with three decimals: 55.1234 becomes 55.123.
    EXPECT_EQ(datainspector::TipText(doc, 6, 1, {}), "RSI \nDate 01/03/24\nValue 55.123");
}

TEST_F(ChartFileTest, WebPagesOfTheChartedTickerAreEncoded)
{
    CTechView* view = FixtureChart();
    view->TechDoc().m_pSecurity.ticker = "XYZ.TO";
    AppSettings& s = theApp().Settings();
    s.quotesUrl = "http://quotes.example.org/q?s=";
    s.optionChainUrl = "http://options.example.org/?t=";
    s.messageBoardUrl = "http://boards.example.org/?b=";
    // For the quotes page the ending .TO becomes the prefix CT: before the ticker. The option
    // chain page gets the same ticker as it is.
    EXPECT_EQ(chartview::WebPageAddress(*view, chartview::kQuotes), "http://quotes.example.org/q?s=CT:XYZ");
    EXPECT_EQ(chartview::WebPageAddress(*view, chartview::kOptionChain), "http://options.example.org/?t=XYZ.TO");
    view->TechDoc().m_pSecurity.ticker = "A&B=C";
    // Without the encoding, the & in the ticker would end the parameter and the = would start a
    // value, so the page would be asked for A only.
    EXPECT_EQ(chartview::WebPageAddress(*view, chartview::kMessageBoard), "http://boards.example.org/?b=A%26B%3DC");
}

TEST_F(ChartFileTest, UpdateNowAsksForQuotesOnlyOnline)
{
    CTechView* view = FixtureChart();
    int requests = 0;
    // The handler is shared by all views and this one refers to a local variable. It is cleared at
    // the end of the test, because a call after that would write to a counter that no longer
    // exists.
    CTechView::QuoteRequester() = [&requests](CTechView&) { ++requests; };
    EXPECT_TRUE(view->OnCmdMsg(chartview::kUpdateNowMenu));
    EXPECT_EQ(prompts.LastText(), "You must be connected to the internet to use this feature.");
    // The menu command has already shown its message, so the number of prompts is noted here. The
    // toolbar command must not raise it.
    const size_t asked = prompts.asked.size();
    view->OnCmdMsg(chartview::kUpdateNowToolbar); // silent offline
    EXPECT_EQ(prompts.asked.size(), asked);
    EXPECT_EQ(requests, 0);
    CTechView::OnlineTest() = [] { return true; };
    view->OnCmdMsg(chartview::kUpdateNowMenu);
    view->OnCmdMsg(chartview::kUpdateNowToolbar);
    EXPECT_EQ(requests, 2);
    // While a request is running, a further command sends none and the toolbar button is greyed.
    view->m_bQuoteBusy = true;
    view->OnCmdMsg(chartview::kUpdateNowToolbar);
    EXPECT_EQ(requests, 2);
    EXPECT_FALSE(commands::Update({view}, chartview::kUpdateNowToolbar).enabled);
    CTechView::QuoteRequester() = nullptr;
    CTechView::OnlineTest() = [] { return false; };
}

TEST_F(ChartFileTest, AnOverlayKeepsThePanesGridLines)
{
    // The choosers are shared by all views. This one is kept and put back at the end, so later
    // tests get the chooser they expect.
    const auto placement = CTechView::PlacementChooser();
    CTechView::OverlayChooser() = [](CTechView&) { return 37000; };
    // On a scale of its own at the left or the right, or on the pane's existing scales.
    for (int where : {0, 1, 4}) {
        // A new chart for each placement, so an overlay from one pass cannot influence the next.
        CTechView* view = FixtureChart();
        chart::CompoundDisplay* pane = view->TechDoc().m_pCompound;
        ASSERT_NE(pane, nullptr);
        // The two grids differ in all four properties, and so a mix-up of X and Y would be noticed
        // as well as a reset to default values.
        pane->gridX = chart::GridStyle{true, QColor(255, 0, 0), Qt::DashLine, 3};
        pane->gridY = chart::GridStyle{false, QColor(0, 0, 255), Qt::SolidLine, 2};
        CTechView::PlacementChooser() = [where](CTechView&, const QPoint&) { return where; };
        const size_t displays = view->GetGraph().OfKind(chart::KindDisplay).size();
        EXPECT_TRUE(view->OnCmdMsg(chartview::kOverlayIndicator));
        ASSERT_EQ(view->GetGraph().OfKind(chart::KindDisplay).size(), displays + 1) << where;
        // The overlay has to be in the pane whose grids were set. In a pane of its own it would
        // leave these grids alone and prove nothing.
        EXPECT_EQ(view->GetGraph().PaneOf(static_cast<chart::Display*>(view->GetGraph().OfKind(chart::KindDisplay).back())), pane)
            << where;
        EXPECT_TRUE(pane->gridX.visible) << where;
        EXPECT_EQ(pane->gridX.color, QColor(255, 0, 0)) << where;
        EXPECT_EQ(pane->gridX.pen, Qt::DashLine) << where;
        EXPECT_EQ(pane->gridX.width, 3) << where;
        EXPECT_FALSE(pane->gridY.visible) << where;
        EXPECT_EQ(pane->gridY.color, QColor(0, 0, 255)) << where;
        EXPECT_EQ(pane->gridY.pen, Qt::SolidLine) << where;
        EXPECT_EQ(pane->gridY.width, 2) << where;
    }
    CTechView::OverlayChooser() = nullptr;
    CTechView::PlacementChooser() = placement;
}

TEST_F(ChartFileTest, TheChartMenuOverlaysAnIndicatorAndShowsTheBaseSecurity)
{
    CTechView* view = FixtureChart();
    CTechDoc& doc = view->TechDoc();
    const MenuItem menu = chartview::ChartMenu();
    // The window's file commands are there too: Open, Print and Print Preview.
    for (int id : {int(chartview::kOverlayIndicator), int(chartview::kShowBaseSecurity), 57601, 57607, 57609})
        EXPECT_TRUE(std::any_of(menu.items.begin(), menu.items.end(), [id](const MenuItem& m) { return m.id == id; })) << id;

    // Open... runs the application's Load Chart command.
    {
        // Creating this object is enough for the view's command to reach it, as nothing passes it
        // to the view. The braces end its life right after the check, so the rest of the test runs
        // without it.
        struct App : CPryxAppBase, CommandTarget {
            int opened = 0;
            App() { OnCommand(40001, [this] { ++opened; }); }
        } app;
        EXPECT_TRUE(view->OnCmdMsg(57601));
        EXPECT_EQ(app.opened, 1);
    }

    // Overlay Indicator: the chooser's indicator over the current pane, no pane more.
    const size_t displays = view->GetGraph().OfKind(chart::KindDisplay).size();
    CTechView::OverlayChooser() = [](CTechView&) { return 37000; };
    const auto placement = CTechView::PlacementChooser();
    CTechView::PlacementChooser() = [](CTechView&, const QPoint&) { return 4; };
    EXPECT_TRUE(view->OnCmdMsg(chartview::kOverlayIndicator));
    CTechView::OverlayChooser() = nullptr;
    CTechView::PlacementChooser() = placement;
    EXPECT_EQ(view->GetGraph().OfKind(chart::KindDisplay).size(), displays + 1);
    EXPECT_EQ(doc.m_nPaneCount, 3);

    // Show Base Security is greyed while the base security is shown.
    ASSERT_TRUE(doc.m_bBaseShown);
    EXPECT_FALSE(commands::Update({view}, chartview::kShowBaseSecurity).enabled);
    // Looks the display up anew on each call. The test removes and restores the price series, so a
    // pointer kept from before would no longer be valid.
    auto priceDisplay = [&]() -> SyncDisplay* {
        for (SyncDisplay* d : Series(doc))
            if (d->m_nIndicatorId == indicatorid::PriceSeries)
                return d;
        return nullptr;
    };
    // A failing ASSERT leaves only this function and not the whole test, and the checks after each
    // call then report what is wrong.
    auto removePrice = [&] {
        SyncDisplay* price = priceDisplay();
        ASSERT_NE(price, nullptr);
        view->DetachDisplay(price, static_cast<CMyCompoundDisplay*>(doc.m_graph.PaneOf(price)));
        ASSERT_FALSE(doc.m_bBaseShown);
        ASSERT_EQ(priceDisplay(), nullptr);
    };
    removePrice();
    EXPECT_TRUE(commands::Update({view}, chartview::kShowBaseSecurity).enabled);
    // Yes: a price pane at the top.
    prompts.answers = {prompts::Answer::Yes};
    EXPECT_TRUE(view->OnCmdMsg(chartview::kShowBaseSecurity));
    EXPECT_EQ(prompts.LastText(), "Show in new pane?");
    EXPECT_EQ(prompts.asked.back().caption, "Show Base Security");
    EXPECT_EQ(doc.m_nPaneCount, 4);
    ASSERT_NE(priceDisplay(), nullptr);
    // The first entry of the pane order is the number of the pane shown at the top, which may
    // differ from the order in which the panes were created.
    EXPECT_EQ(doc.m_graph.PaneOf(priceDisplay()), doc.m_graph.Nth(chart::KindCompound, doc.m_pPaneOrder[0]));
    EXPECT_TRUE(doc.m_bBaseShown);
    // No: the price series over the current pane.
    removePrice();
    prompts.answers = {prompts::Answer::No};
    EXPECT_TRUE(view->OnCmdMsg(chartview::kShowBaseSecurity));
    // The answer No adds no pane, so the count stays at the 4 reached by the answer Yes.
    EXPECT_EQ(doc.m_nPaneCount, 4);
    ASSERT_NE(priceDisplay(), nullptr);
    EXPECT_TRUE(doc.m_bBaseShown);
}

TEST_F(ChartFileTest, TheMetaStockExportShowsItsProgressInTheStatusBar)
{
    CTechView* view = FixtureChart();
    QMainWindow frame;
    // QMainWindow creates its status bar on the first call, so this line is what gives the window
    // one for the progress to appear in.
    frame.statusBar();
    views.back().release(); // the frame owns the view from here on
    frame.setCentralWidget(view);
    std::vector<std::pair<QString, int>> seen;
    auto previous = StatusProgress::SetObserver([&](const QString& text, int position, int range) {
        EXPECT_TRUE(position == -1 || range == 100);
        seen.emplace_back(text, position);
    });
    prompts.fileAnswers = {dir.filePath("ACM.txt")};
    EXPECT_TRUE(view->OnCmdMsg(chartview::kExportMetaStock));
    // The observer writes to a local list, so it is taken out before the first ASSERT, which could
    // end the test early.
    StatusProgress::SetObserver(previous);
    EXPECT_EQ(testutil::ReadAll(dir.filePath("ACM.txt")).count("\r\n"), 80);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), std::make_pair(QStringLiteral("Exporting data ..."), 0));
    EXPECT_EQ(seen.back().second, -1); // removed at the end
    // Leaves out the last entry, which is the -1 for removal. With 80 bars each step is 1.25
    // percent, so the whole numbers grow from one bar to the next.
    for (size_t i = 1; i + 1 < seen.size(); ++i)
        EXPECT_GT(seen[i].second, seen[i - 1].second);
    // The last bar is number 79, and 79 * 100 / 80 gives 98 in whole numbers.
    EXPECT_EQ(seen[seen.size() - 2].second, 98);
}

TEST_F(ChartFileTest, DataTipsOfLineStudies)
{
    CTechView* view = FixtureChart();
    CTechDoc& doc = view->TechDoc();
    auto* pricePane = static_cast<chart::CompoundDisplay*>(doc.m_graph.Nth(chart::KindCompound, 0));
    CShapeComponent* line = AddTrendLine(*pricePane);
    auto* text = static_cast<CShapeComponent*>(pricePane->AddComponent(std::make_unique<CShapeComponent>()));
    text->m_strKind = "text";
    text->m_strText = "Note";
    // The size is in tenths of a point. The tip drops the fraction, so 125 is shown as 12 pt.
    text->m_nFontSize = 125;
    text->SetAnchor(0, 5, 27.0);
    text->SetAnchor(1, 8, 26.0);
    view->grab();
    // The pixel positions exist only after a drawing. The size is checked because the next line
    // reads the first two entries.
    ASSERT_EQ(line->m_ptAnchors.size(), size_t(CShapeComponent::kAnchors));
    const QPoint onLine = (line->m_ptAnchors[0] + line->m_ptAnchors[1]) / 2;
    const QString tip = chartview::TipTextAt(*view, onLine);
    const chart::Display* price = pricePane->left;
    const int bar = chart::BarAt(doc.m_graph, *price, onLine.x());
    // The middle of the line is bar 40 at 22.0, but a pixel rarely meets these values exactly. So
    // the expected text is worked out from the same pixel that is passed to TipTextAt.
    double value = 0;
    ASSERT_TRUE(chart::ValueAt(*price, onLine.y(), value));
    EXPECT_EQ(tip, QString("Trend Line\nDate %1\nValue %2").arg(doc.m_graph.FindGroup(0)->Annotation(bar)).arg(value, 0, 'f', 3));
    EXPECT_EQ(chartview::TipTextAt(*view, text->m_rcBounds.center()), "Text Panel\nArial\n12 pt.");
    // Beside the studies: the price bar's tip.
    EXPECT_FALSE(chartview::TipTextAt(*view, QPoint(onLine.x(), price->plot.top() + 2)).startsWith("Trend Line"));
}

// The tip of a trend line goes with the line: deleted under a resting mouse, it leaves no
// tip telling of it.
TEST_F(ChartFileTest, AStudysTipGoesWhenTheStudyIsDeleted)
{
    CTechView* view = FixtureChart();
    QMainWindow frame;
    views.back().release();  // the frame owns the view from here on
    frame.setCentralWidget(view);
    frame.resize(900, 500);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    CTechDoc& doc = view->TechDoc();
    auto* pricePane = static_cast<chart::CompoundDisplay*>(doc.m_graph.Nth(chart::KindCompound, 0));
    CShapeComponent* line = AddTrendLine(*pricePane);
    // The line was added after the window was first shown, so the chart has to be drawn again
    // before the line has pixel positions to aim at.
    view->RedrawChart();
    view->grab();
    ASSERT_EQ(line->m_ptAnchors.size(), size_t(CShapeComponent::kAnchors));
    const QPoint onLine = (line->m_ptAnchors[0] + line->m_ptAnchors[1]) / 2;
    // Selecting makes the line the target of the Delete key, and the focus set next makes sure the
    // view receives the key.
    ASSERT_EQ(view->SelectAt(onLine), line);
    view->setFocus();
    QTest::mouseMove(view, onLine);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chartview::DataTip(*view)->isVisible(); }, 30000));
    ASSERT_TRUE(chartview::DataTip(*view)->text().startsWith("Trend Line")) << chartview::DataTip(*view)->text().toStdString();

    const auto studies = [&] { return pricePane->PaneComponents().size(); };
    const size_t before = studies();
    QTest::keyClick(view, Qt::Key_Delete);
    // The line is deleted at this point and the pointer to it must not be used any more, so the
    // check counts the pane's components.
    EXPECT_EQ(studies(), before - 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !chartview::DataTip(*view)->isVisible(); }, 5000))
        << chartview::DataTip(*view)->text().toStdString();
}

// A chart file holding the simple trend-line components opens with them: kind, colour,
// values and the resizeable flag come back (their two data points are not stored), and
// saving again writes the same file.
TEST_F(ChartFileTest, TrendLineComponentsComeBackFromAChartFile)
{
    CTechView* view = FixtureChart();
    CTechDoc& doc = view->TechDoc();
    // These components are added to the graph itself, while line studies are added to a pane.
    // Studies would therefore not find them.
    auto* plain = doc.m_graph.Add(std::make_unique<SRGraphTrendLine>());
    plain->m_nKind = 36105;
    plain->SetColor(RGBRef(255, 0, 0));
    plain->SetValues(3, 4);
    auto* sized = doc.m_graph.Add(std::make_unique<SRGraphTrendLineResizeable>());
    sized->m_nKind = 36114;
    sized->SetColor(RGBRef(0, 0, 255));
    sized->SetResizeable(false);
    // Set to something other than 0 so that the check after reading means something: the value has
    // to come back as 0.
    sized->m_dEndValue = 25.0;
    const QString path = dir.filePath("lines.cht");
    ASSERT_TRUE(chartfile::Save(path, doc).ok);

    CTechDoc reopened;
    // Opens through the document's own command and not through chartfile directly. If that fails,
    // the last message shown to the user becomes the failure text.
    ASSERT_TRUE(reopened.OnOpenDocument(path)) << prompts.LastText().toStdString();
    const std::vector<chart::Component*> plains = reopened.m_graph.OfKind(SRGraphTrendLine::kKindTrendLine);
    const std::vector<chart::Component*> sizeds = reopened.m_graph.OfKind(SRGraphTrendLineResizeable::kKindResizeable);
    ASSERT_EQ(plains.size(), 1u);
    ASSERT_EQ(sizeds.size(), 1u);
    const auto* a = dynamic_cast<SRGraphTrendLine*>(plains[0]);
    const auto* b = dynamic_cast<SRGraphTrendLineResizeable*>(sizeds[0]);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->m_nKind, 36105);
    EXPECT_EQ(a->GetColor(), RGBRef(255, 0, 0));
    EXPECT_EQ(a->m_nValueA, 3);
    EXPECT_EQ(a->m_nValueB, 4);
    EXPECT_EQ(b->m_nKind, 36114);
    EXPECT_EQ(b->GetColor(), RGBRef(0, 0, 255));
    EXPECT_FALSE(b->GetResizeable());
    EXPECT_EQ(b->m_dEndValue, 0.0) << "the data points are not stored";
    // The bytes are equal although the end value is 25 in one document and 0 in the other, which
    // shows once more that it is not part of the file.
    EXPECT_EQ(chartfile::Write(reopened), chartfile::Write(doc));

    // The window shows the chart with them.
    reopened.m_bLoadedFromFile = true;
    CTechView window(reopened);
    window.resize(600, 400);
    window.LoadSecurityData(false);
    EXPECT_EQ(reopened.m_nPaneCount, 3);
    EXPECT_FALSE(window.RenderToImage().isNull());
    EXPECT_EQ(reopened.m_graph.OfKind(SRGraphTrendLineResizeable::kKindResizeable).size(), 1u);
}

} // namespace chart_file_test
