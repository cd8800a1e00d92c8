// Chart windows on the sample data, as a newcomer opens them: the Technical Analysis
// command of the company list, File > New's chooser, an index and an
// industry composite; every period redraws; the window is not blank.
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "chart/core/CTechDoc.h"
#include "chart/ui/CTechChildFrame.h"
#include "chart/ui/CTechView.h"
#include "chart/ui/ChartSecurityPicker.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLView.h"
#include "online/core/CLoginModel.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/ChartGraph.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "reports/ui/CQLDlg.h"
#include "tools/sampledata/SampleMarket.h"
#include "tools/sampledata/SamplePriceCaches.h"
#include "tools/server/PublisherServer.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include "tests/common/TestUtil.h"

#include <gtest/gtest.h>

namespace {

class ChartWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        QProcess p;
        p.start(qEnvironmentVariable("PRYX_BINARY_DIR") + "/tools/sampledata/pryx-sampledata",
                {"--out", s_dir->filePath("data"), "--seed", "7", "--date", "2024-06-14"});
        s_ok = p.waitForFinished(180000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    static void TearDownTestSuite() { delete s_dir; }

    std::unique_ptr<CPryxApp> app;
    QTemporaryDir profileDir;

    void SetUp() override
    {
        ASSERT_TRUE(s_ok);
        QApplication::setQuitOnLastWindowClosed(false);
        Profile::SetUserFile(profileDir.filePath("user.ini"));
        Profile& user = Profile::User();
        user.WriteString("Settings", "InstallDrive", profileDir.path());
        user.WriteString("Settings", "DataDrive", s_dir->filePath("data"));
        user.WriteString("Settings", "TimeSeriesDrive", s_dir->filePath("data/TimeSeries"));
        user.WriteString("Settings", "TempDrive", profileDir.path());
        user.WriteInt("Settings", "ShowMaximized", 0);
        g_bOnline = 0;
        app = std::make_unique<CPryxApp>();
        app->m_nSplashMs = 0;
        app->m_bShowStartupTip = false;
        app->m_runLogin = [](bool) { return CLoginModel::kWorkOffline; };
        ASSERT_TRUE(app->InitInstance({}));
    }
    void TearDown() override
    {
        if (app && app->MainFrame()) {
            app->MainFrame()->MdiArea()->closeAllSubWindows();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            delete app->MainFrame();
        }
        app.reset();
        prompts::Install(nullptr);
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
        testutil::DriveDialog<ChartSecurityPicker>("the security picker", [ticker](ChartSecurityPicker* picker) {
            picker->Filter()->setText(ticker);
            for (int i = 0; i < picker->List()->count(); ++i)
                if (picker->List()->item(i)->text().endsWith("(" + ticker + ")"))
                    picker->List()->setCurrentRow(i);
            picker->accept();
        });
    }

    QList<CTechChildFrame*> Charts() const
    {
        QList<CTechChildFrame*> out;
        for (QMdiSubWindow* w : app->MainFrame()->MdiArea()->subWindowList(QMdiArea::CreationOrder))
            if (auto* f = qobject_cast<CTechChildFrame*>(w))
                out << f;
        return out;
    }

    static bool Cached(int32_t id) { return QFile::exists(s_dir->filePath(QStringLiteral("data/TimeSeries/F%1.kwd").arg(id))); }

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

    static QTemporaryDir* s_dir;
    static bool s_ok;
};

QTemporaryDir* ChartWindowTest::s_dir = nullptr;
bool ChartWindowTest::s_ok = false;

} // namespace

TEST_F(ChartWindowTest, ChartCommandOfTheCompanyListOpensPriceCharts)
{
    testutil::DriveDialog<CQLDlg>("the Tallowmere chooser", [](CQLDlg* dlg) { dlg->accept(); });
    app->MainFrame()->LaunchQL();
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
    const SampleMarket market(7, QDate(2024, 6, 14));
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

TEST_F(ChartWindowTest, TheIndicatorsMenuAddsAnIndicatorPane)
{
    const SampleMarket market(7, QDate(2024, 6, 14));
    const SampleCompany* found = nullptr;
    for (const SampleCompany& c : market.Companies())
        if (c.kind == SampleKind::Company && Cached(c.id)) {
            found = &c;
            break;
        }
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
    for (QAction* top : app->MainFrame()->menuBar()->actions())
        if (top->text() == "&Indicators" && top->menu())
            for (QAction* item : top->menu()->actions())
                if (item->text() == "Relative Strength Index")
                    rsi = item;
    ASSERT_NE(rsi, nullptr);
    rsi->trigger();
    QApplication::processEvents();
    EXPECT_EQ(doc.m_nPaneCount, panes + 1);
    EXPECT_GT(InkPixels(frame->View()), 300);
    frame->View()->grab().save(qEnvironmentVariable("PRYX_BINARY_DIR") + "/chart-rsi.png");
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
    app->MainFrame()->LaunchChart();
    ASSERT_EQ(Charts().size(), 1);
    Charts()[0]->resize(800, 500);
    QApplication::processEvents();
    ExpectCharted(Charts()[0], QString::fromLatin1(entry->name).trimmed() + " (" + ticker + ")");
}

TEST_F(ChartWindowTest, OnlineACompanyWithoutCacheIsDownloadedFromThePublisher)
{
    const SampleMarket market(7, QDate(2024, 6, 14));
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
