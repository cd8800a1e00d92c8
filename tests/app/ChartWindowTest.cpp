// Chart windows on the sample data, as a newcomer opens them: the Technical Analysis
// command of the company list, File > New's chooser, an index and an
// industry composite; every period redraws; the window is not blank.
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "chart/core/CShapeComponent.h"
#include "chart/core/DataInspector.h"
#include "chart/core/CTechDoc.h"
#include "chart/ui/CTechChildFrame.h"
#include "chart/ui/CTechView.h"
#include "chart/ui/CTechDlg.h"
#include "indicators/core/IndicatorCatalog.h"
#include "indicators/ui/CIndicatorSheet.h"
#include "indicators/ui/CIndicatorsDlg.h"
#include "indicators/ui/CPPageStyle.h"
#include "chart/core/CMyCompoundDisplay.h"
#include "chart/core/SyncDisplay.h"
#include "chart/ui/LineStudyPropertiesDlg.h"
#include "platform/ui/DateField.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLView.h"
#include "online/core/CLoginModel.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/ChartGraph.h"
#include "platform/core/ChartPainter.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "app/ui/CHTMLView.h"
#include "reports/ui/CQLDlg.h"
#include "tools/sampledata/SampleMarket.h"
#include "tools/sampledata/SamplePriceCaches.h"
#include "tools/server/PublisherServer.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDockWidget>
#include <QTableWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QWindow>
#include "tests/common/SampleData.h"
#include "tests/common/AppTestSupport.h"
#include "tests/common/TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace chart_window_test {

namespace {

// An item of the main window's Indicators menu, by its text; null when there is none.
QAction* IndicatorsMenuItem(const QString& text)
{
    for (QAction* top : CMainFrame::Get()->menuBar()->actions())
        if (top->text() == "&Indicators" && top->menu())
            for (QAction* item : top->menu()->actions())
                if (item->text() == text)
                    return item;
    return nullptr;
}

class ChartWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = testutil::SharedSampleData({"--seed", "7", "--date", "2024-06-14"}, 180000);
        s_ok = s_dir != nullptr;
    }

    std::unique_ptr<CPryxApp> app;
    QTemporaryDir profileDir;

    // The Data Inspector shown with the chart's command, and its grid (null when the command fails).
    QTableWidget* ShowDataInspector()
    {
        if (!app->MainFrame()->ExecuteCommand(36049))
            return nullptr;
        QApplication::processEvents();
        return app->MainFrame()->DataInspector()->findChild<QTableWidget*>("dataInspectorGrid");
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_ok);
        apptest::WriteProfileFolders(profileDir.path(), s_dir->filePath("data"), s_dir->filePath("data/TimeSeries"));
        app = apptest::NewApp(apptest::Prompts::Program);
        // A press where a study crosses the bars asks which one; the user takes the study.
        savedChooser = CTechView::AmbiguityChooser();
        CTechView::AmbiguityChooser() = [](CTechView&, const QStringList&, const QPoint&) { return 0; };
        ASSERT_TRUE(app->InitInstance({}));
    }
    std::function<int(CTechView&, const QStringList&, const QPoint&)> savedChooser;
    void TearDown() override
    {
        if (savedChooser)
            CTechView::AmbiguityChooser() = savedChooser;
        apptest::CloseApp(app);
    }

    // Opens a chart of a sample security as the company list's chart command does.
    void OpenChartOf(const SampleCompany& security)
    {
        app->m_strNextTitle = security.name;
        app->m_strNextTicker = security.ticker;
        app->m_nNextCompanyId = security.id;
        app->m_DocType = doctype::Chart;
        app->OnFileNew();
    }

    // Answers the security picker the chart is about to open with `ticker`'s entry.
    static void PickSoon(const QString& ticker)
    {
        testutil::DriveDialog<CTechDlg>("the security chooser", [ticker](CTechDlg* chooser) { Pick(chooser, ticker); });
    }

    // Chooses `ticker` in the chooser grouped by ticker and presses Display.
    static void Pick(CTechDlg* chooser, const QString& ticker)
    {
        chooser->TickerButton()->click();
        const QList<QListWidgetItem*> found = chooser->List()->findItems(ticker, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << ticker.toStdString();
        chooser->List()->setCurrentItem(found.front());
        chooser->OnDisplay();
    }

    QList<CTechChildFrame*> Charts() const
    {
        QList<CTechChildFrame*> out;
        for (QMdiSubWindow* w : app->MainFrame()->MdiArea()->subWindowList(QMdiArea::CreationOrder))
            if (auto* f = qobject_cast<CTechChildFrame*>(w))
                out << f;
        return out;
    }

    static bool Cached(int32_t id) { return QFile::exists(CachePath(id)); }

public:
    static QString CachePath(int32_t id) { return s_dir->filePath(QStringLiteral("data/TimeSeries/F%1.kwd").arg(id)); }

protected:

    // A grab of the window: some of its pixels are neither white nor the background.
    static int InkPixels(QWidget* w)
    {
        const QImage image = w->grab().toImage();
        int ink = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2) {
                const QColor c(image.pixel(x, y));
                ink += c.lightness() < 128;
            }
        return ink;
    }

    static void ExpectCharted(CTechChildFrame* frame, const QString& caption)
    {
        ASSERT_NE(frame, nullptr);
        CTechView* view = frame->View();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(frame->windowTitle(), caption);
        EXPECT_TRUE(view->GetGraph().OfKind(chart::KindTitle).empty()) << caption.toStdString();
        EXPECT_EQ(view->TechDoc().m_nPaneCount, 2);
        EXPECT_GT(view->TechDoc().BarCount(), 100);
        EXPECT_GT(InkPixels(view), 500) << caption.toStdString();
    }

    static const QTemporaryDir* s_dir;
    static bool s_ok;
};

const QTemporaryDir* ChartWindowTest::s_dir = nullptr;
bool ChartWindowTest::s_ok = false;

QString ChartWindowTestData(int32_t id)
{
    return ChartWindowTest::CachePath(id);
}

// The sample market the suite's data was written from, built once (it takes about a second).
const SampleMarket& Market()
{
    static const SampleMarket market(7, QDate(2024, 6, 14));
    return market;
}

// The first sample company (after `skip` others) whose prices are cached.
const SampleCompany* FirstCachedCompany(const SampleMarket& market, int skip = 0)
{
    for (const SampleCompany& c : market.Companies())
        if (c.kind == SampleKind::Company && QFile::exists(ChartWindowTestData(c.id)) && skip-- == 0)
            return &c;
    return nullptr;
}

} // namespace

TEST_F(ChartWindowTest, ChartCommandOfTheCompanyListOpensPriceCharts)
{
    testutil::DriveDialog<CQLDlg>("the Tallowmere chooser", [](CQLDlg* dlg) { dlg->accept(); });
    app->MainFrame()->NewQLWindow();
    CQLView* list = nullptr;
    for (QMdiSubWindow* w : app->MainFrame()->MdiArea()->subWindowList())
        if (auto* f = qobject_cast<CQLChildFrame*>(w))
            list = f->view;
    ASSERT_NE(list, nullptr);
    int row = 0;
    for (int r = 1; r <= list->VisibleCount() && !row; ++r)
        if (Cached(list->RecordAtRow(r)->id))
            row = r;
    ASSERT_GT(row, 0);
    const CompanyRecord* record = list->RecordAtRow(row);
    const QString caption = CompanyRecord::Text(record->name).trimmed() + " (" + CompanyRecord::Text(record->ticker).trimmed() + ")";

    // The list's Technical Analysis command charts the company clicked.
    list->OnLButtonClickedRowCol(row, 1, {}, {});
    EXPECT_TRUE(list->OnCmdMsg(CQLView::kCmdTechnicalAnalysis));
    ASSERT_EQ(Charts().size(), 1);
    CTechChildFrame* frame = Charts()[0];
    frame->resize(900, 600);
    QApplication::processEvents();
    ExpectCharted(frame, caption);
    frame->View()->grab().save(qEnvironmentVariable("PRYX_BINARY_DIR") + "/chart-sample.png");
    frame->grab().save(qEnvironmentVariable("PRYX_BINARY_DIR") + "/chart-frame.png");

    // Every period redraws, with fewer bars each time.
    CTechDoc& doc = frame->View()->TechDoc();
    int previous = doc.BarCount();
    for (int period : {1, 2, 3, 4}) {
        doc.m_settings.periodicity = period;
        frame->View()->RecomputeIndicators(false);
        EXPECT_LT(doc.BarCount(), previous) << period;
        previous = doc.BarCount();
        EXPECT_GT(InkPixels(frame->View()), 300) << period;
    }

    // The list's Technical Analysis command charts the current company; without a
    // current company it charts nothing.
    list->OnLButtonClickedRowCol(row, 1, {}, {});
    EXPECT_TRUE(list->OnCmdMsg(CQLView::kCmdTechnicalAnalysis));
    EXPECT_EQ(Charts().size(), 2);
    list->table.currentRecord = -9999;
    list->OnCmdMsg(CQLView::kCmdTechnicalAnalysis);
    EXPECT_EQ(Charts().size(), 2);

    // The frame's buttons reach the view.
    CTechChildFrame* second = Charts()[1];
    second->View()->resize(800, 500);
    second->View()->LayoutPanes();
    second->OnCmdMsg(CTechChildFrame::kZoomIn);
    EXPECT_TRUE(second->View()->IsZoomed());
    second->OnCmdMsg(CTechChildFrame::kResetZoom);
    EXPECT_FALSE(second->View()->IsZoomed());
    EXPECT_TRUE(second->RanksField()->text().startsWith(" Ranks as of: "));
    // The date boxes show their whole texts, an evening's prices time included.
    second->ShowPricesAsOf(QDateTime(QDate(2026, 12, 15), QTime(20, 45)).toSecsSinceEpoch());
    EXPECT_EQ(second->PricesField()->text(), " Prices as of: 12/15/26 08:45 PM");
    for (QLineEdit* box : {second->RanksField(), second->PricesField()}) {
        ASSERT_GT(box->text().size(), QString(" Ranks as of: ").size()) << "a date is shown";
        // The line edit keeps two pixels free on either side of its text.
        EXPECT_GE(box->width() - 4, box->fontMetrics().horizontalAdvance(box->text())) << box->text().toStdString();
    }

    // "Select a new security": the chooser, then the same window charts the other company.
    const CompanyListEntry* other = nullptr;
    for (const CompanyListEntry& e : app->MainFrame()->m_companyList.Entries())
        if (Cached(e.id) && e.id != record->id) {
            other = &e;
            break;
        }
    ASSERT_NE(other, nullptr);
    const QString otherTicker = QString::fromLatin1(other->ticker).trimmed();
    PickSoon(otherTicker);
    EXPECT_TRUE(commands::Update({second}, CTechChildFrame::kSelectSecurity).enabled);
    second->OnCmdMsg(CTechChildFrame::kSelectSecurity);
    EXPECT_EQ(second->View()->TechDoc().m_pSecurity.id, other->id);
    EXPECT_EQ(second->windowTitle(), QString::fromLatin1(other->name).trimmed() + " (" + otherTicker + ")");
    EXPECT_TRUE(second->View()->TechDoc().m_pPaneSlots[0].legends.join("").contains(QString::fromLatin1(other->name).trimmed()));
    EXPECT_EQ(second->View()->TechDoc().m_nPaneCount, 2);
    EXPECT_TRUE(second->PricesField()->text().startsWith(" Prices as of: "));
}

TEST_F(ChartWindowTest, AnIndexAndAnIndustryCompositeChart)
{
    const SampleMarket& market = Market();
    for (SampleKind kind : {SampleKind::Index, SampleKind::Composite}) {
        const SampleCompany* found = nullptr;
        for (const SampleCompany& c : market.Companies())
            if (c.kind == kind && Cached(c.id)) {
                found = &c;
                break;
            }
        ASSERT_NE(found, nullptr);
        OpenChartOf(*found);
        ASSERT_FALSE(Charts().isEmpty());
        Charts().last()->resize(800, 500);
        QApplication::processEvents();
        ExpectCharted(Charts().last(), found->name.trimmed() + " (" + found->ticker.trimmed() + ")");
    }
}

TEST_F(ChartWindowTest, AnIndicatorSheetsHelpShowsItsSectionBesideTheSheet)
{
    // The built program's guide, as the demo and an installed program find it.
    const QString binary = qEnvironmentVariable("PRYX_BINARY_DIR");
    app->Settings().installFolder =
        QDir::cleanPath((binary.isEmpty() ? QCoreApplication::applicationDirPath() + "/.." : binary) + "/share/pryx");
    const SampleMarket& market = Market();
    const SampleCompany* found = FirstCachedCompany(market);
    ASSERT_NE(found, nullptr);
    OpenChartOf(*found);
    ASSERT_EQ(Charts().size(), 1);
    CTechChildFrame* frame = Charts()[0];
    // Tall enough for five more panes.
    frame->resize(900, 3200);
    app->MainFrame()->MdiArea()->setActiveSubWindow(frame);
    QApplication::processEvents();
    CTechView* view = frame->View();
    CTechDoc& doc = view->TechDoc();
    // Forecast Oscillator (43001), Time Series Forecast (43002), Accumulation/Distribution and
    // Volume (43003), Demand Index (43004): each pane's sheet, as its Properties... opens it.
    const std::pair<int, const char*> sheets[] = {
        {37020, "i37020"}, {37062, "i37062"}, {37001, "volume-sheets"}, {37067, "volume-sheets"}, {37014, "i37014"}};
    for (const auto& [indicator, section] : sheets) {
        SCOPED_TRACE(indicator);
        {
            // Inserted with its defaults: a sheet that shows at insertion is closed with OK.
            QTimer closer;
            closer.setInterval(50);
            QObject::connect(&closer, &QTimer::timeout, [] {
                if (auto* shown = testutil::FindModal<CIndicatorSheet>())
                    shown->OkButton()->click();
            });
            closer.start();
            ASSERT_TRUE(view->OnCmdMsg(indicator));
        }
        SyncDisplay* pane = nullptr;
        for (chart::Component* c : doc.m_graph.OfKind(chart::KindDisplay))
            if (static_cast<SyncDisplay*>(c)->m_nIndicatorId == indicator)
                pane = static_cast<SyncDisplay*>(c);
        ASSERT_NE(pane, nullptr);
        QString shownPage;
        bool beside = false;
        testutil::DriveDialog<CIndicatorSheet>("the indicator sheet", [&](CIndicatorSheet* sheet) {
            ASSERT_FALSE(sheet->HelpButton()->isHidden());
            sheet->HelpButton()->click();
            // The program's help window, not behind the modal sheet: a window of the sheet's
            // own while it runs, in reach.
            if (auto* help = qobject_cast<CHTMLView*>(app->HelpView())) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return help->CurrentUrl().fragment() == QLatin1String(section); }, 60000));
                beside = help->isVisible() && help->isWindow() && help->parentWidget() == sheet;
                shownPage = help->CurrentUrl().toString();
            }
            sheet->OkButton()->click();
        });
        // The help window is the only window the sheets add, and only the first time.
        const qsizetype windows = app->MainFrame()->MdiArea()->subWindowList().size() + (app->HelpView() ? 0 : 1);
        ASSERT_TRUE(indicators::Sheet());
        indicators::Sheet()(*pane, true);
        EXPECT_TRUE(beside);
        EXPECT_TRUE(shownPage.endsWith(QStringLiteral("Docs/indicators.htm#%1").arg(QLatin1String(section)))) << shownPage.toStdString();
        EXPECT_EQ(app->MainFrame()->MdiArea()->subWindowList().size(), windows);
    }
}

TEST_F(ChartWindowTest, TheIndicatorsMenuAddsAnIndicatorPane)
{
    const SampleMarket& market = Market();
    const SampleCompany* found = FirstCachedCompany(market);
    ASSERT_NE(found, nullptr);
    OpenChartOf(*found);
    ASSERT_EQ(Charts().size(), 1);
    CTechChildFrame* frame = Charts()[0];
    frame->resize(800, 500);
    app->MainFrame()->MdiArea()->setActiveSubWindow(frame);
    QApplication::processEvents();
    CTechDoc& doc = frame->View()->TechDoc();
    const int panes = doc.m_nPaneCount;

    // The chart window brings its own menu bar with the indicators.
    QAction* rsi = nullptr;
    for (QAction* top : app->MainFrame()->menuBar()->actions()) {
        if (top->text() != "&Indicators" || !top->menu())
            continue;
        for (QAction* item : top->menu()->actions()) {
            if (item->text() == "Relative Strength Index") {
                rsi = item;
            } else if (item->text() == "Index...") {
                EXPECT_EQ(item->statusTip(), "Insert new index");
            } else if (item->text() == "Security...") {
                EXPECT_EQ(item->statusTip(), "Insert new security");
            }
        }
    }
    ASSERT_NE(rsi, nullptr);
    testutil::DriveDialog<CIndicatorSheet>("the RSI sheet", [](CIndicatorSheet* sheet) { sheet->OkButton()->click(); });
    rsi->trigger();
    QApplication::processEvents();
    EXPECT_EQ(doc.m_nPaneCount, panes + 1);
    EXPECT_GT(InkPixels(frame->View()), 300);
    frame->View()->grab().save(qEnvironmentVariable("PRYX_BINARY_DIR") + "/chart-rsi.png");
}

TEST_F(ChartWindowTest, ANewcomerAddsIndicatorsToACompanysChart)
{
    const SampleMarket& market = Market();
    const SampleCompany* company = nullptr;
    const SampleCompany* index = nullptr;
    for (const SampleCompany& c : market.Companies()) {
        if (!company && c.kind == SampleKind::Company && Cached(c.id))
            company = &c;
        if (!index && c.kind == SampleKind::Index && Cached(c.id))
            index = &c;
    }
    ASSERT_NE(company, nullptr);
    ASSERT_NE(index, nullptr);
    OpenChartOf(*company);
    ASSERT_EQ(Charts().size(), 1);
    CTechChildFrame* frame = Charts()[0];
    frame->resize(900, 700);
    app->MainFrame()->MdiArea()->setActiveSubWindow(frame);
    QApplication::processEvents();
    CTechView* view = frame->View();
    CTechDoc& doc = view->TechDoc();
    const auto placement = CTechView::PlacementChooser();
    CTechView::PlacementChooser() = [](CTechView&, const QPoint&) { return 4; };
    auto newest = [&doc] {
        SyncDisplay* d = nullptr;
        for (chart::Component* c : doc.m_graph.OfKind(chart::KindDisplay))
            d = static_cast<SyncDisplay*>(c);
        return d;
    };
    auto last = [&doc](SyncDisplay* d, int line) {
        const chart::DataGroup* g = doc.m_graph.FindGroup(d->firstGroup + line);
        int i = g ? g->Count() - 1 : -1;
        while (i >= 0 && g->IsNull(i))
            --i;
        return i >= 0 ? g->Value(i) : NAN;
    };

    // RSI: its sheet, OK with the defaults.
    testutil::DriveDialog<CIndicatorSheet>("the RSI sheet", [](CIndicatorSheet* sheet) { sheet->OkButton()->click(); });
    view->OnCmdMsg(37049);
    SyncDisplay* rsi = newest();
    ASSERT_EQ(rsi->m_nIndicatorId, 37049);
    EXPECT_GT(last(rsi, 0), 0.0);
    EXPECT_LT(last(rsi, 0), 100.0);

    // MACD: computed at once.
    view->OnCmdMsg(37025);
    SyncDisplay* macd = newest();
    ASSERT_EQ(macd->m_nIndicatorId, 37025);
    EXPECT_TRUE(std::isfinite(last(macd, 0)));

    // Bollinger bands over the price pane through the Overlay Indicator chooser.
    testutil::DriveDialog<CIndicatorsDlg>("the Overlay Indicator chooser", [](CIndicatorsDlg* chooser) {
        chooser->Entry()->setText("boll");
        chooser->accept();
    });
    testutil::DriveDialog<CIndicatorSheet>("the Bollinger sheet", [](CIndicatorSheet* sheet) { sheet->OkButton()->click(); });
    // The price pane is the current one (as a click on it makes it).
    for (chart::Component* c : doc.m_graph.OfKind(chart::KindCompound)) {
        auto* pane = static_cast<CMyCompoundDisplay*>(c);
        auto* left = static_cast<SyncDisplay*>(pane->left);
        if (left && left->m_nIndicatorId == indicatorid::PriceSeries) {
            doc.m_pCompound = pane;
            doc.m_pPricePane = left;
            view->m_nLegendIndex = left->m_nPosition;
        }
    }
    view->OnCmdMsg(36050);
    SyncDisplay* bands = newest();
    ASSERT_EQ(bands->m_nIndicatorId, 37005);
    const double close = doc.m_pClose.back();
    EXPECT_GT(last(bands, 0), last(bands, 2));
    EXPECT_GT(last(bands, 1), close * 0.5);
    EXPECT_LT(last(bands, 1), close * 1.5);

    // Relative Strength Comparison against an index.
    testutil::DriveDialog<CTechDlg>("the security chooser", [index](CTechDlg* chooser) { Pick(chooser, index->ticker.trimmed()); });
    view->OnCmdMsg(37048);
    SyncDisplay* rsc = newest();
    ASSERT_EQ(rsc->m_nIndicatorId, 37048);
    EXPECT_EQ(rsc->m_nSecondId, index->id);
    EXPECT_GT(last(rsc, 0), 0.0);
    EXPECT_GT(InkPixels(view), 1000);
    view->grab().save(qEnvironmentVariable("PRYX_BINARY_DIR") + "/chart-newcomer.png");
    CTechView::PlacementChooser() = placement;
}

TEST_F(ChartWindowTest, FileNewChoosesTheSecurityFirst)
{
    const CompanyListEntry* entry = nullptr;
    for (const CompanyListEntry& e : app->MainFrame()->m_companyList.Entries())
        if (Cached(e.id)) {
            entry = &e;
            break;
        }
    ASSERT_NE(entry, nullptr);
    const QString ticker = QString::fromLatin1(entry->ticker).trimmed();
    PickSoon(ticker);
    app->MainFrame()->NewChartWindows();
    ASSERT_EQ(Charts().size(), 1);
    Charts()[0]->resize(800, 500);
    QApplication::processEvents();
    ExpectCharted(Charts()[0], QString::fromLatin1(entry->name).trimmed() + " (" + ticker + ")");
}

// A typed text that no security begins with is not taken for the row type-ahead selected
// earlier (the first one, as the chooser opens): it is refused with the list's message and
// nothing is charted.
TEST_F(ChartWindowTest, FileNewRefusesATypedNameThatIsNotInTheList)
{
    prompts::ScriptedPrompts prompts;
    bool stillOpen = false;
    int selectedRows = -1;
    testutil::DriveDialog<CTechDlg>("the security chooser", [&](CTechDlg* chooser) {
        ASSERT_GT(chooser->List()->count(), 0);
        chooser->Entry()->selectAll();
        QTest::keyClicks(chooser->Entry(), "ZZZQX");
        selectedRows = int(chooser->List()->selectedItems().size());
        QTest::keyClick(chooser->Entry(), Qt::Key_Return);
        stillOpen = chooser->isVisible();
        chooser->reject();
    });
    app->MainFrame()->NewChartWindows();
    EXPECT_EQ(selectedRows, 0);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(prompts.Texts(),
              QStringList{"\"ZZZQX\" is not in the company list. Please choose a security from the list."});
    EXPECT_TRUE(Charts().isEmpty());
}

TEST_F(ChartWindowTest, OnlineACompanyWithoutCacheIsDownloadedFromThePublisher)
{
    const SampleMarket& market = Market();
    pryxserver::PublisherServer server;
    server.AddAccount("A100", "Pw-7731x");
    server.SetDailySource([&market](int32_t id) -> std::optional<QByteArray> {
        const SampleCompany* c = market.Find(id);
        return c ? std::optional<QByteArray>(SamplePriceCache(market, *c)) : std::nullopt;
    });
    ASSERT_TRUE(server.Start());
    Profile::User().WriteString("Settings", "PrimaryServer", server.BaseUrl());
    Profile::User().WriteString("Settings", "SecondaryServer", server.BaseUrl());
    const QString folder = profileDir.filePath("TimeSeries");
    QDir().mkpath(folder);
    app->Settings().timeSeriesFolder = folder;
    app->Settings().userId = "A100";
    app->Settings().password = "Pw-7731x";
    // Only the chart talks to the server here: the update-check threads stay out of it.
    app->MainFrame()->StopDownloadThreads();
    g_bOnline = 1;

    const SampleCompany* company = nullptr;
    for (const SampleCompany& c : market.Companies())
        if (c.kind == SampleKind::Company && !Cached(c.id)) {
            company = &c;
            break;
        }
    ASSERT_NE(company, nullptr);
    OpenChartOf(*company);
    g_bOnline = 0;
    ASSERT_EQ(Charts().size(), 1);
    Charts()[0]->resize(800, 500);
    QApplication::processEvents();
    ExpectCharted(Charts()[0], company->name.trimmed() + " (" + company->ticker.trimmed() + ")");
    EXPECT_EQ(server.RequestsTo(QStringLiteral("/daily/F%1.kwd").arg(company->id)).size(), 2u) << "401, then the account";
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("F%1.kwd").arg(company->id))));
}

TEST_F(ChartWindowTest, ANewcomerDrawsMovesReshapesAndDeletesLineStudies)
{
    const SampleMarket& market = Market();
    const SampleCompany* found = FirstCachedCompany(market);
    ASSERT_NE(found, nullptr);
    OpenChartOf(*found);
    ASSERT_EQ(Charts().size(), 1);
    CTechChildFrame* frame = Charts()[0];
    frame->resize(900, 560);
    app->MainFrame()->MdiArea()->setActiveSubWindow(frame);
    QApplication::processEvents();
    CTechView* view = frame->View();
    const QRect plot = static_cast<chart::CompoundDisplay*>(view->GetGraph().Nth(chart::KindCompound, 0))->plot;
    auto at = [&plot](double fx, double fy) { return QPoint(plot.left() + int(plot.width() * fx), plot.top() + int(plot.height() * fy)); };
    auto drag = [view](QPoint from, QPoint to) {
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QTest::mouseMove(view, (from + to) / 2);
        QTest::mouseMove(view, to);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    };

    // The Line Study menu of the chart window arms the trend line; the toolbars the others.
    QAction* trendline = nullptr;
    for (QAction* top : app->MainFrame()->menuBar()->actions())
        if (top->text() == "Line Study" && top->menu())
            for (QAction* item : top->menu()->actions())
                if (item->text() == "&Trendline")
                    trendline = item;
    ASSERT_NE(trendline, nullptr);
    trendline->trigger();
    drag(at(0.1, 0.8), at(0.5, 0.3));
    ASSERT_TRUE(app->MainFrame()->ExecuteCommand(36127));  // Fibonacci retracement
    drag(at(0.55, 0.85), at(0.8, 0.2));
    ASSERT_TRUE(app->MainFrame()->ExecuteCommand(36129));  // Gann fan
    drag(at(0.3, 0.9), at(0.32, 0.9));
    ASSERT_EQ(view->LineStudies().size(), 3u);
    CShapeComponent* line = view->LineStudies()[0];
    CShapeComponent* fib = view->LineStudies()[1];
    EXPECT_EQ(line->m_strKind, "line");
    EXPECT_EQ(fib->m_strKind, "fibretrace");
    EXPECT_EQ(view->LineStudies()[2]->m_strKind, "gannangles");

    // Move the trend line by its body, then stretch it by its end.
    view->RenderToImage();
    const QPoint mid = (line->m_ptAnchors[0] + line->m_ptAnchors[1]) / 2;
    const double before = line->m_dAnchorX[0];
    drag(mid, mid + QPoint(30, 10));
    EXPECT_GT(line->m_dAnchorX[0], before);
    view->RenderToImage();
    const QPoint end = line->m_ptAnchors[1];
    drag(end, end + QPoint(60, -20));
    view->RenderToImage();
    EXPECT_NEAR(line->m_ptAnchors[1].x(), end.x() + 60, 2);

    // The picture shows the trend line in blue halfway along.
    const QImage picture = view->RenderToImage();
    picture.save(qEnvironmentVariable("PRYX_BINARY_DIR") + "/chart-line-studies.png");
    const QPoint half = (line->m_ptAnchors[0] + line->m_ptAnchors[1]) / 2;
    int blue = 0;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            blue += QColor(picture.pixel(half.x() + dx, half.y() + dy)) == QColor(Qt::blue);
    EXPECT_GT(blue, 0);

    // Select the retracement and delete it.
    const QPoint level = (fib->m_ptAnchors[2] + fib->m_ptAnchors[3]) / 2;
    QTest::mouseClick(view, Qt::LeftButton, {}, level);
    ASSERT_EQ(view->CurrentShape(), fib);
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(view->LineStudies().size(), 2u);
}

// A right click on any pixel of the RSI line, at the default zoom (several bars to a pixel
// column) and zoomed in, gives the line's own menu with "Tell me more...".
TEST_F(ChartWindowTest, ARightClickOnAnyPixelOfTheRsiLineGivesItsMenu)
{
    const SampleMarket& market = Market();
    const SampleCompany* company = nullptr;
    for (const SampleCompany& c : market.Companies())
        if (c.kind == SampleKind::Company && Cached(c.id) && !company)
            company = &c;
    ASSERT_NE(company, nullptr);
    OpenChartOf(*company);
    ASSERT_EQ(Charts().size(), 1);
    CTechChildFrame* frame = Charts()[0];
    frame->resize(900, 600);
    app->MainFrame()->MdiArea()->setActiveSubWindow(frame);
    QApplication::processEvents();
    CTechView* view = frame->View();
    QAction* rsi = IndicatorsMenuItem("Relative Strength Index");
    ASSERT_NE(rsi, nullptr);
    testutil::DriveDialog<CIndicatorSheet>("the RSI sheet", [](CIndicatorSheet* sheet) { sheet->OkButton()->click(); });
    rsi->trigger();
    QApplication::processEvents();

    const auto menuTexts = [](QMenu* menu) {
        QStringList texts;
        for (QAction* a : menu->actions())
            texts << a->text();
        return texts;
    };
    for (const char* zoom : {"default zoom", "zoomed in"}) {
        SCOPED_TRACE(zoom);
        if (QLatin1String(zoom) == QLatin1String("zoomed in"))
            frame->OnCmdMsg(CTechChildFrame::kZoomIn);
        const QImage image = view->RenderToImage();
        auto* pane = static_cast<chart::CompoundDisplay*>(view->GetGraph().Nth(chart::KindCompound, view->TechDoc().m_pPaneOrder[0]));
        auto* line = static_cast<SyncDisplay*>(pane->left);
        ASSERT_NE(line, nullptr);
        const QRgb ink = view->GetGraph().Group(line->firstGroup).style.color.rgb();
        std::vector<QPoint> onLine;
        for (int y = pane->plot.top() + 1; y < pane->plot.bottom(); ++y)
            for (int x = pane->plot.left() + 1; x < pane->plot.right(); ++x)
                if ((image.pixel(x, y) & 0xffffff) == (ink & 0xffffff))
                    onLine.push_back({x, y});
        ASSERT_GT(onLine.size(), 100u);
        QStringList missed;
        for (const QPoint& p : onLine) {
            std::unique_ptr<QMenu> menu(view->CreateContextMenu(p));
            if (!menuTexts(menu.get()).contains("&Tell me more..."))
                missed << QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y());
        }
        EXPECT_TRUE(missed.isEmpty()) << missed.size() << " of " << onLine.size() << " pixels of the line, as "
                                      << missed.mid(0, 10).join(' ').toStdString();
        // The click itself, as the user makes it, on a pixel of the line far from the bars' values.
        const QPoint at = onLine[onLine.size() / 2];
        QStringList shown;
        testutil::DriveDialog(
            "the line's menu", [] { return QApplication::activePopupWidget(); },
            [&](QWidget* popup) {
                if (auto* menu = qobject_cast<QMenu*>(popup))
                    shown = menuTexts(menu);
                popup->close();
            });
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, view->mapToGlobal(at));
        QApplication::sendEvent(view, &click);
        EXPECT_TRUE(shown.contains("&Tell me more...")) << shown.join('|').toStdString();
    }
}

TEST_F(ChartWindowTest, ANewcomerMovesPanesEditsATrendLineAndCopiesItToAnotherChart)
{
    const SampleMarket& market = Market();
    std::vector<const SampleCompany*> found;
    for (const SampleCompany& c : market.Companies())
        if (c.kind == SampleKind::Company && Cached(c.id) && found.size() < 2)
            found.push_back(&c);
    ASSERT_EQ(found.size(), 2u);
    OpenChartOf(*found[0]);
    ASSERT_EQ(Charts().size(), 1);
    CTechChildFrame* frame = Charts()[0];
    frame->resize(900, 600);
    app->MainFrame()->MdiArea()->setActiveSubWindow(frame);
    QApplication::processEvents();
    CTechView* view = frame->View();
    CTechDoc& doc = view->TechDoc();

    // RSI from the Indicators menu comes on top; dragged by its caption below Volume, then
    // onto the price pane, it sits just above the price pane.
    QAction* rsi = IndicatorsMenuItem("Relative Strength Index");
    ASSERT_NE(rsi, nullptr);
    testutil::DriveDialog<CIndicatorSheet>("the RSI sheet", [](CIndicatorSheet* sheet) { sheet->OkButton()->click(); });
    rsi->trigger();
    QApplication::processEvents();
    ASSERT_EQ(doc.m_nPaneCount, 3);
    const QStringList rsiLegends = doc.m_pPaneSlots[0].legends;

    // The RSI line turns green through its own menu.
    view->RenderToImage();
    auto* rsiPane = static_cast<chart::CompoundDisplay*>(view->GetGraph().Nth(chart::KindCompound, doc.m_pPaneOrder[0]));
    auto* rsiLine = static_cast<SyncDisplay*>(rsiPane->left);
    ASSERT_NE(rsiLine, nullptr);
    QPoint onRsi;
    for (int x = rsiPane->plot.center().x(); x < rsiPane->plot.right() && onRsi.isNull(); x += 7)
        for (int y = rsiPane->plot.top() + 1; y < rsiPane->plot.bottom() && onRsi.isNull(); ++y)
            if (view->SeriesCandidatesAt({x, y}).size() == 1 && view->SeriesCandidatesAt({x, y}).back().display == rsiLine)
                onRsi = {x, y};
    ASSERT_FALSE(onRsi.isNull());
    testutil::DriveDialog<CIndicatorSheet>("the RSI sheet from its menu", [](CIndicatorSheet* sheet) {
        sheet->StylePage()->OnColorChosen(RGBRef(0, 128, 0));
        sheet->OkButton()->click();
    });
    {
        std::unique_ptr<QMenu> menu(view->CreateContextMenu(onRsi));
        ASSERT_TRUE(menu->actions().value(0)->text().endsWith(" Properties...")) << menu->actions().value(0)->text().toStdString();
        menu->actions().value(0)->trigger();
    }
    EXPECT_EQ(rsiLine->m_crLineColor, RGBRef(0, 128, 0));
    EXPECT_EQ(view->GetGraph().Group(rsiLine->firstGroup).style.color, QColor(0, 128, 0));
    auto captionOf = [view](int position) {
        for (int y = 0; y < view->height(); ++y)
            if (view->PaneHitTest({100, y}) == 1201 + position)
                return QPoint(100, y);
        return QPoint();
    };
    auto drag = [view](QPoint from, QPoint to) {
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QTest::mouseMove(view, to);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    };
    drag(captionOf(0), captionOf(2) + QPoint(0, 20));
    EXPECT_EQ(doc.m_pPaneSlots[2].legends, rsiLegends);
    drag(captionOf(2), captionOf(1) + QPoint(0, 20));
    EXPECT_EQ(doc.m_pPaneSlots[1].legends, rsiLegends);
    EXPECT_EQ(doc.m_pPricePane ? doc.m_pPaneSlots[2].legends.join("").contains(found[0]->ticker.trimmed()) : false, true);

    // A trend line in the price pane, its dates retyped on its page.
    const int pricePane = doc.m_pPaneOrder[2];
    const QRect plot = static_cast<chart::CompoundDisplay*>(view->GetGraph().Nth(chart::KindCompound, pricePane))->plot;
    ASSERT_TRUE(app->MainFrame()->ExecuteCommand(36105));
    drag(plot.topLeft() + QPoint(100, plot.height() - 20), plot.topLeft() + QPoint(400, 20));
    ASSERT_EQ(view->LineStudies().size(), 1u);
    CShapeComponent* line = view->LineStudies()[0];
    view->RenderToImage();
    const QString start = CTechDoc::DateLabel(doc.m_pDates[100]);
    testutil::DriveDialog<LineStudyPropertiesDlg>("the trend line's page", [start](LineStudyPropertiesDlg* page) {
        page->StartDate()->Edit()->setText(start);
        page->accept();
    });
    // A point of the line away from the bars (over the bars the menu would ask which).
    auto offTheBars = [view, line] {
        for (int k = 1; k < 20; ++k) {
            const QPoint p = line->m_ptAnchors[0] + (line->m_ptAnchors[1] - line->m_ptAnchors[0]) * k / 20;
            if (view->SeriesCandidatesAt(p).empty())
                return p;
        }
        return (line->m_ptAnchors[0] + line->m_ptAnchors[1]) / 2;
    };
    {
        std::unique_ptr<QMenu> menu(view->CreateContextMenu(offTheBars()));
        ASSERT_EQ(menu->actions().value(0)->text(), "Trend Line Properties...");
        menu->actions().value(0)->trigger();
    }
    EXPECT_EQ(line->m_dAnchorX[0], 100.0);

    // Copied, then pasted into another company's chart.
    view->RenderToImage();
    ASSERT_EQ(view->SelectAt(offTheBars()), line);
    ASSERT_TRUE(app->MainFrame()->ExecuteCommand(57634));
    OpenChartOf(*found[1]);
    ASSERT_EQ(Charts().size(), 2);
    CTechChildFrame* other = Charts()[1];
    other->resize(900, 600);
    app->MainFrame()->MdiArea()->setActiveSubWindow(other);
    QApplication::processEvents();
    CTechView* second = other->View();
    const QRect target = static_cast<chart::CompoundDisplay*>(second->GetGraph().Nth(chart::KindCompound, 0))->plot;
    ASSERT_TRUE(second->PasteShape(target.center()));
    ASSERT_EQ(second->LineStudies().size(), 1u);
    EXPECT_EQ(second->LineStudies()[0]->m_strKind, "line");
    second->grab().save(qEnvironmentVariable("PRYX_BINARY_DIR") + "/chart-pasted-line.png");
}

// A new chart opens maximised over the whole MDI area with its chart laid out at that
// size; restored, it and every other window come back at a usable size, not a corner.
TEST_F(ChartWindowTest, ANewChartFillsItsMaximisedWindowAndRestoresToAUsableSize)
{
    const SampleMarket& market = Market();
    CMainFrame* main = app->MainFrame();
    main->resize(1400, 900);
    main->show();
    QApplication::processEvents();
    app->m_ShowMaximized = 1;
    const SampleCompany* company = FirstCachedCompany(market);
    ASSERT_NE(company, nullptr);
    OpenChartOf(*company);
    ASSERT_EQ(Charts().size(), 1);
    CTechChildFrame* frame = Charts()[0];
    QApplication::processEvents();
    const QSize area = main->MdiArea()->viewport()->size();
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_EQ(frame->size(), area);
    CTechView* view = frame->View();
    EXPECT_GE(view->width(), area.width() - 20);
    EXPECT_GE(view->height(), area.height() - 80);
    // The chart is drawn at the window's size: its price pane spans the view.
    const auto* pane = static_cast<chart::CompoundDisplay*>(view->GetGraph().Nth(chart::KindCompound, 0));
    view->grab();
    EXPECT_GE(pane->rect.width(), view->width() - 10);

    frame->showNormal();
    QApplication::processEvents();
    EXPECT_GE(frame->width(), 640);
    EXPECT_GE(frame->height(), 440);
    EXPECT_LE(frame->width(), area.width());
    EXPECT_LE(frame->height(), area.height());
    // Another kind of window: the company list.
    testutil::DriveDialog<CQLDlg>("the Tallowmere chooser", [](CQLDlg* dlg) { dlg->accept(); });
    main->NewQLWindow();
    QApplication::processEvents();
    for (QMdiSubWindow* w : main->MdiArea()->subWindowList())
        if (qobject_cast<CQLChildFrame*>(w)) {
            w->showNormal();
            QApplication::processEvents();
            EXPECT_GE(w->width(), 640);
            EXPECT_GE(w->height(), 440);
        }
}

// The windows keep the maximised state the user chose: minimising the maximised chart
// brings the next window forward maximised, not every window small.
TEST_F(ChartWindowTest, MinimisingTheMaximisedChartKeepsTheNextOneMaximised)
{
    const SampleMarket& market = Market();
    CMainFrame* main = app->MainFrame();
    main->resize(1400, 900);
    main->show();
    QApplication::processEvents();
    app->m_ShowMaximized = 1;
    for (int i = 0; i < 2; ++i) {
        const SampleCompany* company = FirstCachedCompany(market, i);
        ASSERT_NE(company, nullptr);
        OpenChartOf(*company);
    }
    ASSERT_EQ(Charts().size(), 2);
    QApplication::processEvents();
    CTechChildFrame* first = Charts()[0];
    CTechChildFrame* second = Charts()[1];
    EXPECT_EQ(main->MdiArea()->activeSubWindow(), second);
    EXPECT_TRUE(second->isMaximized()) << "the new chart opens maximised";
    second->showMinimized();
    QApplication::processEvents();
    main->MdiArea()->setActiveSubWindow(first);
    QApplication::processEvents();
    EXPECT_TRUE(first->isMaximized());
    EXPECT_EQ(first->size(), main->MdiArea()->viewport()->size());
}

// The Data Inspector reads every edge of the price plot as the bar drawn there, at the
// default zoom (many bars to a pixel column), zoomed in and out, maximised and restored:
// the right-most column is the last bar shown, the left-most the first, one column past
// either edge nothing.
TEST_F(ChartWindowTest, TheDataInspectorReadsTheBarsAtBothEdgesOfThePlotAtEveryZoom)
{
    const SampleMarket& market = Market();
    CMainFrame* main = app->MainFrame();
    main->resize(1400, 900);
    main->show();
    const SampleCompany* company = FirstCachedCompany(market);
    ASSERT_NE(company, nullptr);
    OpenChartOf(*company);
    ASSERT_EQ(Charts().size(), 1);
    CTechChildFrame* frame = Charts()[0];
    QApplication::processEvents();
    QTableWidget* grid = ShowDataInspector();
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->isVisible());
    CTechView* view = frame->View();
    const CTechDoc& doc = view->TechDoc();
    const chart::DataGroup* dates = doc.m_graph.FindGroup(0);
    ASSERT_NE(dates, nullptr);
    auto cell = [grid](int row) { return grid->item(row, 1) ? grid->item(row, 1)->text().toStdString() : std::string(); };
    auto date = [dates](int bar) { return dates->Annotation(bar).toStdString(); };

    auto check = [&](const char* state) {
        SCOPED_TRACE(state);
        view->grab();
        const auto* pane = static_cast<chart::CompoundDisplay*>(view->GetGraph().Nth(chart::KindCompound, 0));
        const chart::Display* price = doc.m_pPricePane;
        ASSERT_TRUE(pane && price);
        const QRect plot = pane->plot;
        const int first = std::max(0, price->firstBar);
        const int last = chart::LastBarOf(doc.m_graph, *price);
        ASSERT_GT(last, first);
        const int y = plot.center().y();
        QTest::mouseMove(view, QPoint(plot.right(), y));
        ASSERT_GE(grid->rowCount(), 7);
        EXPECT_EQ(cell(0), date(last)) << "the right-most column: bars " << first << " to " << last << " over "
                                       << plot.width() << " pixels";
        EXPECT_EQ(cell(5), datainspector::Number(doc.m_graph.FindGroup(3)->Value(last), 4).toStdString()) << "its close";
        QTest::mouseMove(view, QPoint(plot.right() + 1, y));
        EXPECT_EQ(cell(0), "n/a") << "past the right edge";
        QTest::mouseMove(view, QPoint(plot.left(), y));
        EXPECT_EQ(cell(0), date(first)) << "the left-most column";
        QTest::mouseMove(view, QPoint(plot.left() - 1, y));
        EXPECT_EQ(cell(0), "n/a") << "past the left edge";
        // Across the plot the dates never go back.
        int previous = first;
        for (int x = plot.left(); x <= plot.right(); x += 7) {
            QTest::mouseMove(view, QPoint(x, y));
            int bar = previous;
            while (bar <= last && date(bar) != cell(0))
                ++bar;
            ASSERT_LE(bar, last) << "at " << x << " the inspector reads " << cell(0);
            previous = bar;
        }
    };

    frame->showMaximized();
    QApplication::processEvents();
    ASSERT_LT(view->width(), doc.BarCount()) << "the default zoom puts several bars in a pixel column";
    check("maximised, default zoom");
    for (int i = 1; i <= 4; ++i) {
        frame->OnCmdMsg(CTechChildFrame::kZoomIn);
        check(QStringLiteral("zoomed in x%1").arg(i).toUtf8().constData());
    }
    frame->OnCmdMsg(CTechChildFrame::kZoomOut);
    check("zoomed out once");
    frame->showNormal();
    frame->resize(700, 500);
    QApplication::processEvents();
    check("restored, zoomed");
    frame->OnCmdMsg(CTechChildFrame::kResetZoom);
    check("restored, default zoom");
}

// The Data Inspector opens docked beside the charts and reads out nothing once the last
// chart has closed.
TEST_F(ChartWindowTest, TheDataInspectorFloatsOverTheChartsAndEmptiesWithTheLastOne)
{
    const SampleMarket& market = Market();
    CMainFrame* main = app->MainFrame();
    main->resize(1400, 900);
    main->show();
    const SampleCompany* company = FirstCachedCompany(market);
    ASSERT_NE(company, nullptr);
    OpenChartOf(*company);
    ASSERT_EQ(Charts().size(), 1);
    CTechChildFrame* frame = Charts()[0];
    frame->showMaximized();
    QApplication::processEvents();
    QDockWidget* dock = main->DataInspector();
    auto* grid = dock->findChild<QTableWidget*>("dataInspectorGrid");
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->item(0, 0)->text(), "Date");
    EXPECT_EQ(grid->item(0, 1)->text(), "n/a");
    // Made with the frame docked on the right; the command shows it floating at the top right
    // of the document area, clear of the task pane, the bars and the left half of the chart.
    EXPECT_EQ(main->dockWidgetArea(dock), Qt::RightDockWidgetArea);
    main->TaskPane()->show();
    ASSERT_TRUE(apptest::PumpUntil([&] { return main->TaskPane()->isVisible(); }, 2000));
    ASSERT_TRUE(main->ExecuteCommand(36049));
    QApplication::processEvents();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(dock->isFloating());
    {
        const auto global = [](QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
        const QRect placed = dock->frameGeometry();
        const QRect documents = global(main->MdiArea());
        EXPECT_TRUE(documents.contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
        EXPECT_FALSE(placed.intersects(global(main->TaskPane())));
        EXPECT_GE(placed.left(), documents.center().x()) << "the left columns stay clear";
        EXPECT_EQ(placed.topRight(), documents.topRight()) << "in the corner of the whole document area";
        EXPECT_LE(placed.height(), documents.height() / 2);
    }
    // Over a bar it reads the bar out.
    CTechView* view = frame->View();
    view->grab();
    const auto* pane = static_cast<chart::CompoundDisplay*>(view->GetGraph().Nth(chart::KindCompound, 0));
    QTest::mouseMove(view, pane->plot.center());
    EXPECT_GE(grid->rowCount(), 7);
    frame->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    apptest::PumpUntil([&] { return grid->rowCount() == 2; });
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->item(1, 0)->text(), "Value");
    EXPECT_EQ(grid->item(1, 1)->text(), "n/a");
}

// The Data Inspector left floating comes back in the next session shown in front of the main
// window: a window of the main window's own, which window managers keep above it.
TEST_F(ChartWindowTest, AFloatingDataInspectorComesBackInFrontInTheNextSession)
{
    const SampleMarket& market = Market();
    const SampleCompany* company = FirstCachedCompany(market);
    ASSERT_NE(company, nullptr);
    app->MainFrame()->show();
    OpenChartOf(*company);
    ASSERT_EQ(Charts().size(), 1);
    QApplication::processEvents();
    ASSERT_NE(ShowDataInspector(), nullptr);
    ASSERT_TRUE(app->MainFrame()->DataInspector()->isFloating());
    ASSERT_TRUE(app->MainFrame()->DataInspector()->isVisible());
    app->MainFrame()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    apptest::CloseApp(app);

    // The order in which the two windows are shown: one shown before the main window goes
    // under it when that comes.
    struct ShowOrder : QObject {
        QStringList shown;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
                if (qobject_cast<CMainFrame*>(watched))
                    shown << "main";
                else if (watched->objectName() == "dataInspector")
                    shown << "inspector";
            }
            return false;
        }
    } order;
    qApp->installEventFilter(&order);
    app = apptest::NewApp(apptest::Prompts::Program);
    ASSERT_TRUE(app->InitInstance({}));
    CMainFrame* main = app->MainFrame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    QDockWidget* dock = main->DataInspector();
    ASSERT_TRUE(apptest::PumpUntil([&] { return order.shown.contains("main") && order.shown.endsWith("inspector"); }, 5000))
        << order.shown.join(' ').toStdString();
    qApp->removeEventFilter(&order);
    ASSERT_TRUE(apptest::PumpUntil([&] { return dock->isVisible(); }, 5000));
    EXPECT_TRUE(dock->isFloating());
    ASSERT_NE(dock->windowHandle(), nullptr);
    EXPECT_EQ(dock->windowHandle()->transientParent(), main->windowHandle());
}

// The Data Inspector reads out the active chart or nothing: a bar read from one chart is not
// left standing over a new chart or a company list that comes in front. Its labels show
// whole, a moving average's long one too, with room for the values beside them.
TEST_F(ChartWindowTest, TheDataInspectorReadsOutTheActiveChartOnlyWithItsLabelsWhole)
{
    const SampleMarket& market = Market();
    CMainFrame* main = app->MainFrame();
    main->resize(1400, 900);
    main->show();
    const SampleCompany* first = FirstCachedCompany(market);
    const SampleCompany* second = FirstCachedCompany(market, 1);
    ASSERT_TRUE(first && second);
    OpenChartOf(*first);
    ASSERT_EQ(Charts().size(), 1);
    QApplication::processEvents();
    QTableWidget* grid = ShowDataInspector();
    ASSERT_NE(grid, nullptr);
    auto hoverBar = [&](CTechChildFrame* frame, int dx = 0) {
        CTechView* view = frame->View();
        view->grab();
        const auto* pane = static_cast<chart::CompoundDisplay*>(view->GetGraph().Nth(chart::KindCompound, 0));
        QTest::mouseMove(view, pane->plot.center() + QPoint(dx, 0));
        QApplication::processEvents();
        return grid->rowCount();
    };
    auto readsNothing = [&] {
        return grid->rowCount() == 2 && grid->item(0, 1)->text() == "n/a" && grid->item(1, 1)->text() == "n/a";
    };
    testutil::DriveDialog<CIndicatorSheet>("the moving average's sheet", [](CIndicatorSheet* sheet) { sheet->OkButton()->click(); });
    Charts()[0]->View()->OnCmdMsg(37032);
    QApplication::processEvents();
    ASSERT_GE(hoverBar(Charts()[0]), 8);
    QString longest;
    for (int r = 0; r < grid->rowCount(); ++r) {
        const QString label = grid->item(r, 0)->text();
        if (label.size() > longest.size())
            longest = label;
        EXPECT_GE(grid->columnWidth(0), grid->fontMetrics().horizontalAdvance(label) + 2) << label.toStdString();
    }
    EXPECT_TRUE(longest.contains("Period Moving Average")) << longest.toStdString();
    EXPECT_GE(grid->viewport()->width() - grid->columnWidth(0), grid->fontMetrics().horizontalAdvance("94,268,055.0000"));

    OpenChartOf(*second);
    ASSERT_EQ(Charts().size(), 2);
    QApplication::processEvents();
    EXPECT_TRUE(readsNothing()) << "over a new chart: " << grid->item(0, 1)->text().toStdString();

    ASSERT_GE(hoverBar(Charts()[1]), 7);
    testutil::DriveDialog<CQLDlg>("the Tallowmere chooser", [](CQLDlg* dlg) { dlg->accept(); });
    main->NewQLWindow();
    QApplication::processEvents();
    ASSERT_TRUE(qobject_cast<CQLChildFrame*>(main->MdiArea()->activeSubWindow()));
    EXPECT_TRUE(readsNothing()) << "over a company list: " << grid->item(0, 1)->text().toStdString();

    // Back to the chart it read last, with the mouse still: nothing until it passes over a bar.
    main->MdiArea()->setActiveSubWindow(Charts()[1]);
    QApplication::processEvents();
    EXPECT_TRUE(readsNothing());
    EXPECT_GE(hoverBar(Charts()[1], 9), 7);
}

} // namespace chart_window_test
