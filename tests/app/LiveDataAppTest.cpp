// Live data in the running program against the local publisher server answering for the
// sample market: a chart's Update Now moves its last bar and its indicator panes, the
// portfolio's status bar shows the market indexes, opening the portfolio online brings
// quotes and the news, a holding the user adds takes its company's ranks and beta and
// raises its rank-change alert, pages go out through the form poster to every carrier,
// and the company list's News icon opens the company's news page.
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "chart/core/CTechDoc.h"
#include "chart/core/SyncDisplay.h"
#include "chart/ui/CTechChildFrame.h"
#include "chart/ui/CTechView.h"
#include "chart/ui/ChartViewCommands.h"
#include "companydb/core/CompanyList.h"
#include "companydb/core/IntradayPrices.h"
#include "companydb/ui/CQLView.h"
#include "indicators/core/CIndicatorCalculator.h"
#include "indicators/ui/CIndicatorSheet.h"
#include "online/core/OnlineFlags.h"
#include "online/core/QuoteParser.h"
#include "online/core/WorkerThread.h"
#include "platform/core/ChartGraph.h"
#include "platform/core/CommandTarget.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "platform/core/Zip.h"
#include "platform/ui/CDocTemplate.h"
#include "platform/ui/CMDIChildWnd.h"
#include "platform/ui/MyStatusBar.h"
#include "portfolio/core/PortfolioAlerts.h"
#include "portfolio/core/PortfolioModel.h"
#include "portfolio/ui/CBuy.h"
#include "portfolio/ui/CMyDialogBar.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortView.h"
#include "portfolio/ui/CMyTicker.h"
#include "portfolio/ui/PortfolioAlertDelivery.h"
#include "reports/ui/CAlertDlg.h"
#include "tests/common/AppTestSupport.h"
#include "tests/common/TestUtil.h"
#include "tests/portfolio/DamagedCaches.h"
#include "tools/sampledata/SampleMarket.h"
#include "tools/sampledata/SampleOutput.h"
#include "tools/sampledata/SampleTables.h"
#include "tools/sampledata/SamplePriceCaches.h"
#include "tools/server/PublisherServer.h"
#include "tools/server/SampleQuotes.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace live_data_app_test {

namespace {

using pryxserver::QuoteFields;

QByteArray FieldOf(const QuoteFields& fields, const QByteArray& key)
{
    for (const auto& [k, v] : fields)
        if (k == key)
            return v;
    return {};
}

class LiveDataAppTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_market = new SampleMarket(7, QDate(2024, 6, 14)); }
    static void TearDownTestSuite()
    {
        delete s_market;
        s_market = nullptr;
    }

    void SetUp() override
    {
        quotes = std::make_unique<pryxserver::SampleQuotes>(*s_market);
        server.AddAccount("A100", "Pw-7731x");
        pryxserver::SampleQuotes* q = quotes.get();
        server.SetQuoteSource([q](const QString& s) { return q->Quote(s, QDateTime::currentDateTime()); });
        ASSERT_TRUE(server.Start());

        // A ranked company with a beta of a risk group, its price history in the cache.
        for (const SampleCompany& c : s_market->Companies())
            if (c.kind == SampleKind::Company && c.record.tevrantRank > 0 && c.record.safetyRank > 0 && c.record.technicalRank > 0
                && c.record.beta >= 0.5f && c.record.beta < 3.0f
                && !c.ticker.trimmed().isEmpty() && c.closes.size() > 100 && c.record.newsFlag != '1') {
                company = &c;
                break;
            }
        ASSERT_NE(company, nullptr);
        ticker = company->ticker.trimmed().toUpper();
        data = dir.filePath("data");
        series = dir.filePath("TimeSeries");
        ASSERT_TRUE(QDir().mkpath(data));
        ASSERT_TRUE(QDir().mkpath(series));
        QByteArray records;
        for (const SampleCompany& c : s_market->Companies())
            records.append(reinterpret_cast<const char*>(&c.record), qsizetype(sizeof c.record));
        testutil::WriteAll(data + "/static.kwd", records);
        testutil::WriteAll(series + QStringLiteral("/F%1.kwd").arg(company->id), SamplePriceCache(*s_market, *company));

        Profile& user = apptest::WriteProfileFolders(dir.path(), data, series);
        user.WriteString("Settings", "PrimaryServer", server.BaseUrl());
        user.WriteString("Settings", "SecondaryServer", server.BaseUrl());
        user.WriteString("Settings", "ZipPrepend", server.BaseUrl() + "/7/219/2433/");
        user.WriteString("Settings", "NewsURL", server.BaseUrl() + "/news?ticker=");
        // Alerts go out by page, not on the screen, unless a test wants the windows.
        user.WriteInt("Portfolio", "OnScreenAlerts", 0);
        app = apptest::NewApp(apptest::Prompts::Test);
        ASSERT_TRUE(app->InitInstance({}));
        ASSERT_NE(app->MainFrame(), nullptr);
        app->Settings().userId = "A100";
        app->Settings().password = "Pw-7731x";
        app->Settings().zipPrepend = server.BaseUrl() + "/7/219/2433/";
        app->Settings().kwdPrepend = server.BaseUrl() + "/f/222/2433/15m/";
    }

    void TearDown() override
    {
        g_bOnline = 0;
        if (app)
            apptest::CloseApp(app);
    }

    const CompanyListEntry& Entry() const
    {
        const CompanyList& list = app->MainFrame()->m_companyList;
        const int i = list.FindByTicker(ticker);
        EXPECT_GE(i, 0);
        return list.Entry(std::max(i, 0));
    }
    CompanyListEntry& MutableEntry() { return const_cast<CompanyListEntry&>(Entry()); }

    // Saves a portfolio of one account, its cash and, when `holding`, 100 shares of the company.
    void SavePortfolio(bool holding)
    {
        portfolio::PortfolioModel model;
        model.AddAccount(QStringLiteral("Brokerage"));
        const int cash = model.CreatePosition(0, QStringLiteral("<CASH>"), portfolio::kCashClass);
        model.Positions()[size_t(cash)].SetName(QStringLiteral("Cash"));
        portfolio::TransactionEntry deposit;
        deposit.kind = portfolio::kDeposit;
        deposit.date = QDate(2024, 1, 2);
        deposit.quantity = 1.0;
        deposit.price = deposit.amount = 50000.0;
        model.AddTransaction(cash, deposit);
        if (holding)
            Buy(model, ticker, 100.0);
        ASSERT_TRUE(model.SaveFiles(data).ok);
    }

    // A holding of `ticker` in the first account, bought at 20.
    static void Buy(portfolio::PortfolioModel& model, const QString& ticker, double quantity)
    {
        const int p = model.CreatePosition(0, ticker, portfolio::kStock);
        portfolio::TransactionEntry buy;
        buy.kind = portfolio::kBuy;
        buy.date = QDate(2024, 2, 1);
        buy.quantity = quantity;
        buy.price = 20.0;
        buy.amount = quantity * 20.0;
        model.AddTransaction(p, buy);
    }

    CPortView* OpenPortfolio()
    {
        app->MainFrame()->NewPortfolioWindow();
        CPortView* view = nullptr;
        apptest::PumpUntil([&] {
            for (QWidget* w : QApplication::allWidgets())
                if ((view = qobject_cast<CPortView*>(w)))
                    return true;
            return false;
        });
        return view;
    }

    // The portfolio of the data folder, opened online with no timed updates; the quotes of its
    // opening are in.
    CPortView* OpenOnline()
    {
        Profile::User().WriteInt("Portfolio", "AutoUpdate", 0);
        g_bOnline = 1;
        CPortView* view = OpenPortfolio();
        if (view && !apptest::PumpUntil([&] { return !view->QuoteBusy(); }, 60000))
            return nullptr;
        return view;
    }

    // The same with the portfolio of SavePortfolio(true).
    CPortView* OpenQuotedPortfolio()
    {
        app->MainFrame()->StopDownloadThreads();
        SavePortfolio(true);
        return OpenOnline();
    }

    portfolio::PositionRecord* Holding(CPortView& view)
    {
        for (portfolio::PositionRecord& p : view.Document().Model().Positions())
            if (p.Ticker().trimmed().toUpper() == ticker)
                return &p;
        return nullptr;
    }

    // The company's chart, in its own window.
    CTechChildFrame* OpenChart()
    {
        app->m_strNextTitle = company->name;
        app->m_strNextTicker = company->ticker;
        app->m_nNextCompanyId = company->id;
        app->m_DocType = doctype::Chart;
        app->OnFileNew();
        CTechChildFrame* frame = nullptr;
        for (QMdiSubWindow* w : app->MainFrame()->MdiArea()->subWindowList())
            if ((frame = qobject_cast<CTechChildFrame*>(w)))
                break;
        if (!frame)
            return nullptr;
        frame->resize(900, 600);
        app->MainFrame()->MdiArea()->setActiveSubWindow(frame);
        QApplication::processEvents();
        return frame;
    }

    // Requests for the intraday archive, the one the news thread fetches.
    int IntradayArchiveRequests() const
    {
        int n = 0;
        for (const pryxserver::LoggedRequest& r : server.Requests())
            n += r.path.contains("/15m/updates/") ? 1 : 0;
        return n;
    }

    static QByteArray IntradayZip(const QTemporaryDir& where, int32_t companyId, qint64 stamp)
    {
        QByteArray kwd(4, '\0');
        qToLittleEndian<qint32>(qint32(stamp), kwd.data());
        IntradayRecord r{};
        r.companyId = companyId;
        r.newsFlag = '1';
        kwd.append(reinterpret_cast<const char*>(&r), sizeof r);
        testutil::WriteAll(where.filePath("intraday.kwd"), kwd);
        const QString zip = where.filePath("intraday.zip");
        if (!ziparchive::AddFiles(zip, where.filePath("*.kwd")))
            return {};
        QFile f(zip);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static SampleMarket* s_market;
    const SampleCompany* company = nullptr;
    QString ticker;
    QTemporaryDir dir;
    QString data, series;
    prompts::ScriptedPrompts prompts;
    pryxserver::PublisherServer server;
    std::unique_ptr<pryxserver::SampleQuotes> quotes;
    std::unique_ptr<CPryxApp> app;
};

SampleMarket* LiveDataAppTest::s_market = nullptr;

} // namespace

TEST_F(LiveDataAppTest, UpdateNowMovesTheChartsLastBarAndItsRsiPane)
{
    app->MainFrame()->StopDownloadThreads();
    CTechChildFrame* frame = OpenChart();
    ASSERT_NE(frame, nullptr);
    CTechView* view = frame->View();
    CTechDoc& doc = view->TechDoc();

    // An RSI pane from the Indicators menu, with its sheet's defaults.
    QAction* rsi = nullptr;
    for (QAction* top : app->MainFrame()->menuBar()->actions())
        if (top->text() == "&Indicators" && top->menu())
            for (QAction* item : top->menu()->actions())
                if (item->text() == "Relative Strength Index")
                    rsi = item;
    ASSERT_NE(rsi, nullptr);
    testutil::DriveDialog<CIndicatorSheet>("the RSI sheet", [](CIndicatorSheet* sheet) { sheet->OkButton()->click(); });
    rsi->trigger();
    QApplication::processEvents();
    SyncDisplay* rsiPane = nullptr;
    for (chart::Component* c : doc.m_graph.OfKind(chart::KindDisplay))
        if (static_cast<SyncDisplay*>(c)->m_nIndicatorId == 37049)
            rsiPane = static_cast<SyncDisplay*>(c);
    ASSERT_NE(rsiPane, nullptr);
    const int n = doc.BarCount();
    ASSERT_GT(n, 100);
    auto rsiLast = [&] { return doc.m_graph.FindGroup(rsiPane->firstGroup)->Value(n - 1); };
    auto plottedClose = [&] { return doc.m_graph.FindGroup(3)->Value(n - 1); };
    const double oldClose = doc.m_pClose[size_t(n - 1)];
    const double oldRsi = rsiLast();
    EXPECT_NEAR(plottedClose(), oldClose, 1e-4);

    // The server's quote of the company raised by 10 above the chart's last close.
    const double raised = std::round((oldClose + 10.0) * 100.0) / 100.0;
    const QuoteFields fields = *quotes->Quote(ticker, QDateTime::currentDateTime(), raised);
    server.SetQuote(ticker, fields);

    g_bOnline = 1;
    const QString pricesBefore = frame->PricesField()->text();
    server.ClearLog();
    // A failure text of an earlier request goes once the next one has started.
    frame->StatusBar()->SetMessageText("an earlier failure");
    app->MainFrame()->StatusBar()->SetMessageText("an earlier failure");
    ASSERT_TRUE(commands::Execute({view}, chartview::kUpdateNowMenu));
    // Once the request has started, the chart is no longer busy and both status texts are
    // clear, while the answer is still to come; Update Now is on again.
    EXPECT_FALSE(view->m_bQuoteBusy);
    EXPECT_EQ(frame->StatusBar()->MessageText(), QString());
    EXPECT_EQ(app->MainFrame()->StatusBar()->MessageText(), QString());
    EXPECT_NEAR(doc.m_pClose[size_t(n - 1)], oldClose, 1e-4);
    CmdUI ui;
    ui.id = chartview::kUpdateNowToolbar;
    view->OnUpdateCmdUI(ui);
    EXPECT_TRUE(ui.enabled);
    // A second Update Now while the answer is under way asks nothing more of the server.
    ASSERT_TRUE(commands::Execute({view}, chartview::kUpdateNowToolbar));
    ASSERT_TRUE(apptest::PumpUntil([&] { return std::abs(doc.m_pClose[size_t(n - 1)] - raised) < 1e-4; }, 60000));
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
    // The quote is asked for once, the account going with the request.
    const auto asked = server.RequestsTo("/quoteserver/quoteserver.dll");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].HasHeader("Authorization"));
    EXPECT_TRUE(frame->StatusBar()->MessageText().isEmpty());
    EXPECT_TRUE(app->MainFrame()->StatusBar()->MessageText().isEmpty());

    // The last bar: the quote's close, high, low and volume; the plot shows the new close.
    EXPECT_NEAR(doc.m_pClose[size_t(n - 1)], raised, 1e-4);
    EXPECT_NEAR(doc.m_pHigh[size_t(n - 1)], FieldOf(fields, "HighPrice").toDouble(), 1e-4);
    EXPECT_NEAR(doc.m_pLow[size_t(n - 1)], FieldOf(fields, "LowPrice").toDouble(), 1e-4);
    EXPECT_NEAR(doc.m_pVolume[size_t(n - 1)], FieldOf(fields, "Volume").toDouble(), 0.5);
    EXPECT_NEAR(doc.m_pRecords[size_t(doc.m_nRecordCount - 1)].close, raised, 1e-3);
    EXPECT_NEAR(plottedClose(), raised, 1e-4);
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(doc.m_pDates[size_t(n - 1)]).date(), QDate::currentDate())
        << "the bar's time is the last sale's";
    // The prices box tells the time of the last sale the chart now shows.
    EXPECT_EQ(frame->PricesField()->text(), CTechChildFrame::PricesText(doc.m_pDates[size_t(n - 1)]));
    EXPECT_NE(frame->PricesField()->text(), pricesBefore);
    // The RSI pane's last value is the RSI of the closes with the new one.
    CIndicatorCalculator calc(&doc);
    const double expected = calc.CalcRSI(rsiPane->m_nParams[2])->at(size_t(n - 1));
    EXPECT_NEAR(rsiLast(), expected, 1e-6);
    EXPECT_GT(rsiLast(), oldRsi);

    // A request the server fails is told in the status lines, without a box: the download
    // was opened, and its answer was an error.
    server.SetQuoteFault(pryxserver::QuoteFault::ServerError);
    const size_t boxes = prompts.asked.size();
    ASSERT_TRUE(commands::Execute({view}, chartview::kUpdateNowMenu));
    const QString failed = "Prices were not updated: the quote server answered with error 500. The prices shown are the earlier ones.";
    ASSERT_TRUE(apptest::PumpUntil([&] { return frame->StatusBar()->MessageText() == failed; }, 60000));
    EXPECT_EQ(app->MainFrame()->StatusBar()->MessageText(), failed);
    EXPECT_EQ(prompts.asked.size(), boxes) << prompts.LastText().toStdString();
    EXPECT_NEAR(doc.m_pClose[size_t(n - 1)], raised, 1e-4);
    // An answer that is no quote answer is said for what it is, not as an unknown ticker.
    server.SetQuoteFault(pryxserver::QuoteFault::Garbage);
    const size_t before = prompts.asked.size();
    ASSERT_TRUE(commands::Execute({view}, chartview::kUpdateNowMenu));
    const QString unreadable = "Prices were not updated: the quote server's answer could not be read. The prices shown are the earlier ones.";
    ASSERT_TRUE(apptest::PumpUntil([&] { return frame->StatusBar()->MessageText() == unreadable; }, 60000));
    EXPECT_EQ(app->MainFrame()->StatusBar()->MessageText(), unreadable);
    EXPECT_EQ(prompts.asked.size(), before);
    EXPECT_NEAR(doc.m_pClose[size_t(n - 1)], raised, 1e-4);

    // A ticker the quote service does not know is left out of its answer: the window says
    // so under the chart, and the last bar stays.
    server.SetQuoteFault(pryxserver::QuoteFault::None);
    server.SetGenerateQuotes(false);
    doc.m_pSecurity.ticker = "ZZZQX";
    doc.m_quoteTickers = QStringList{"ZZZQX"};
    const size_t shown = prompts.asked.size();
    ASSERT_TRUE(commands::Execute({view}, chartview::kUpdateNowMenu));
    ASSERT_TRUE(apptest::PumpUntil([&] { return frame->StatusBar()->MessageText() == "No quote was found for ZZZQX."; }, 60000));
    EXPECT_EQ(prompts.asked.size(), shown);
    EXPECT_NEAR(doc.m_pClose[size_t(n - 1)], raised, 1e-4);

    // A download that cannot be opened at all (no server there) is told in a box too.
    server.Stop();
    ASSERT_TRUE(commands::Execute({view}, chartview::kUpdateNowMenu));
    ASSERT_TRUE(apptest::PumpUntil([&] { return prompts.asked.size() > shown; }, 60000));
    EXPECT_EQ(prompts.asked.size(), shown + 1);
    EXPECT_EQ(prompts.LastText(), "Failed to bind to server");
    EXPECT_NEAR(doc.m_pClose[size_t(n - 1)], raised, 1e-4);
}

TEST_F(LiveDataAppTest, UpdateNowOnAWeeklyChartWritesTheQuoteIntoTheLastDaysRecord)
{
    app->MainFrame()->StopDownloadThreads();
    Profile::User().WriteInt("Chart Analysis", "Periodicity", PeriodWeekly);
    CTechChildFrame* frame = OpenChart();
    ASSERT_NE(frame, nullptr);
    CTechView* view = frame->View();
    CTechDoc& doc = view->TechDoc();
    ASSERT_EQ(doc.m_nPeriodicity, PeriodWeekly);
    const int weeks = doc.BarCount();
    const int days = doc.m_nRecordCount;
    ASSERT_LT(weeks * 3, days);
    const PriceBarRecord weeksAgo = doc.m_pRecords[size_t(weeks - 1)];
    const double lastClose = doc.m_pRecords[size_t(days - 1)].close;

    const double raised = std::round((lastClose + 10.0) * 100.0) / 100.0;
    server.SetQuote(ticker, *quotes->Quote(ticker, QDateTime::currentDateTime(), raised));
    g_bOnline = 1;
    ASSERT_TRUE(commands::Execute({view}, chartview::kUpdateNowMenu));
    ASSERT_TRUE(apptest::PumpUntil([&] { return std::abs(doc.m_pClose[size_t(weeks - 1)] - raised) < 1e-4; }, 60000));
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();

    // The week's bar closes at the quote; the day's record holds it, and the record that
    // happens to stand at the number of weeks is left alone.
    EXPECT_NEAR(doc.m_pClose[size_t(weeks - 1)], raised, 1e-4);
    EXPECT_NEAR(doc.m_pRecords[size_t(days - 1)].close, raised, 1e-3);
    EXPECT_EQ(std::memcmp(&doc.m_pRecords[size_t(weeks - 1)], &weeksAgo, sizeof weeksAgo), 0);
    // Back to daily bars, the last day shows the quote.
    doc.m_settings.periodicity = PeriodDaily;
    view->RecomputeIndicators(false);
    ASSERT_EQ(doc.BarCount(), days);
    EXPECT_NEAR(doc.m_pClose[size_t(days - 1)], raised, 1e-3);
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(doc.m_pDates[size_t(days - 1)]).date(), QDate::currentDate());
}

TEST_F(LiveDataAppTest, WithPricesNotUpdatedAutomaticallyAQuoteRequestLeavesTheNewsAlone)
{
    SavePortfolio(true);
    // The user turned "Update Prices Automatically" off in an earlier session.
    Profile::User().WriteInt("Portfolio", "AutoUpdate", 0);
    const QDateTime now = QDateTime::currentDateTime();
    QTemporaryDir zipDir;
    const QByteArray zip = IntradayZip(zipDir, company->id, now.toSecsSinceEpoch());
    ASSERT_FALSE(zip.isEmpty());
    server.SetIntradayArchive(zip, now);

    g_bOnline = 1;
    app->MainFrame()->ResumeDownloadThreads();
    CPortView* view = OpenPortfolio();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(apptest::PumpUntil([&] { return !view->QuoteBusy(); }, 60000));
    ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdUpdatePricesNow));
    ASSERT_TRUE(apptest::PumpUntil([&] { return !view->QuoteBusy(); }, 60000));
    // Time enough for a woken news thread to have asked the server.
    apptest::PumpUntil([] { return false; }, 1500);
    EXPECT_EQ(IntradayArchiveRequests(), 0);

    // Switched on, the next quote request wakes the news thread, and the server hears it.
    ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdUpdatePricesAutomatically));
    ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdUpdatePricesNow));
    EXPECT_TRUE(apptest::PumpUntil([&] { return IntradayArchiveRequests() > 0; }, 60000));
    app->MainFrame()->StopDownloadThreads();
}

// Update Prices Now answered with an error or with something that is no quote answer: the
// prices stay, and the main window's status line says they were not updated and why. The
// quote cache is not written: its stamp still says how old the prices are.
TEST_F(LiveDataAppTest, UpdatePricesNowThatBringsNoPricesSaysSoInTheStatusLine)
{
    CPortView* view = OpenQuotedPortfolio();
    ASSERT_NE(view, nullptr);
    const struct {
        pryxserver::QuoteFault fault;
        const char* said;
    } cases[] = {
        {pryxserver::QuoteFault::ServerError, "Prices were not updated: the quote server answered with error 500. The prices shown are the earlier ones."},
        {pryxserver::QuoteFault::Garbage, "Prices were not updated: the quote server's answer could not be read. The prices shown are the earlier ones."},
        {pryxserver::QuoteFault::ErrorText, "Prices were not updated: the quote server's answer could not be read. The prices shown are the earlier ones."},
        {pryxserver::QuoteFault::None, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        portfolio::PositionRecord* holding = Holding(*view);
        ASSERT_NE(holding, nullptr);
        holding->lastPrice = 1.25;
        const QString dow = view->StatusBar()->Value(1);
        const QByteArray cache = testutil::ReadAll(data + "/cache2.kwp");
        const double stamp = view->Document().Model().QuoteCacheStamp();
        server.SetQuoteFault(c.fault);
        ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdUpdatePricesNow));
        ASSERT_TRUE(apptest::PumpUntil([&] { return !view->QuoteBusy(); }, 60000));
        EXPECT_EQ(app->MainFrame()->StatusBar()->MessageText(), QString::fromLatin1(c.said));
        EXPECT_EQ(Holding(*view)->lastPrice == 1.25, c.fault != pryxserver::QuoteFault::None);
        EXPECT_EQ(testutil::ReadAll(data + "/cache2.kwp") == cache, c.fault != pryxserver::QuoteFault::None);
        EXPECT_EQ(view->Document().Model().QuoteCacheStamp() == stamp, c.fault != pryxserver::QuoteFault::None);
        if (c.fault != pryxserver::QuoteFault::None) {
            EXPECT_EQ(view->StatusBar()->Value(1), dow) << "the Dow keeps the figures it showed";
            EXPECT_FALSE(dow.startsWith("0.00")) << dow.toStdString();
        }
    }
    EXPECT_EQ(prompts.Texts(), QStringList());
}

// Quote updates on a full disk: the first says in the status line that the new prices were
// not saved and why, with no message box; the next ones say nothing more until an update
// could write its prices again.
TEST_F(LiveDataAppTest, QuoteUpdatesOnAFullDiskSayOnceInTheStatusLineThatThePricesWereNotSaved)
{
    CPortView* view = OpenQuotedPortfolio();
    ASSERT_NE(view, nullptr);
    const QString cacheFile = data + "/cache2.kwp";
    MyStatusBar* status = app->MainFrame()->StatusBar();
    const auto update = [&] {
        ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdUpdatePricesNow));
        ASSERT_TRUE(apptest::PumpUntil([&] { return !view->QuoteBusy(); }, 60000));
    };
    const QString said = QString::fromLatin1(CPortDoc::kQuotesNotSaved).arg("unable to write " + cacheFile + ": File too large");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const QByteArray cache = testutil::ReadAll(cacheFile);
        {
            testutil::FileSizeLimit full(100);
            update();
            EXPECT_EQ(status->MessageText(), said);
            update();
            EXPECT_EQ(status->MessageText(), QString()) << "said once";
        }
        EXPECT_EQ(testutil::ReadAll(cacheFile), cache);
        update();  // room again: written, and nothing to say
        EXPECT_NE(testutil::ReadAll(cacheFile), cache);
        EXPECT_EQ(status->MessageText(), QString());
    }
    EXPECT_EQ(prompts.Texts(), QStringList());
}

// A portfolio of more than 50 quoted holdings asks for its quotes in two requests. The
// first failing (an answer larger than it may be) and the second bringing its prices: the
// holdings of the first keep their old prices, and the status line still says so once the
// second has come.
TEST_F(LiveDataAppTest, AFailedFirstRequestOfTwoIsStillSaidAfterTheSecondBringsItsPrices)
{
    app->MainFrame()->StopDownloadThreads();
    {
        portfolio::PortfolioModel model;
        model.AddAccount(QStringLiteral("Brokerage"));
        QStringList tickers;
        for (const SampleCompany& c : s_market->Companies()) {
            const QString t = c.ticker.trimmed().toUpper();
            if (c.kind != SampleKind::Company || t.isEmpty() || tickers.contains(t) || t.startsWith('$'))
                continue;
            tickers << t;
            Buy(model, t, 10.0);
            if (tickers.size() == 60)
                break;
        }
        ASSERT_EQ(tickers.size(), 60);
        ASSERT_TRUE(model.SaveFiles(data).ok);
    }
    CPortView* view = OpenOnline();
    ASSERT_NE(view, nullptr);
    const auto quoted = [&] {
        std::vector<portfolio::PositionRecord*> out;
        for (portfolio::PositionRecord& p : view->Document().Model().Positions())
            if (p.assetClass == portfolio::kStock)
                out.push_back(&p);
        return out;
    };
    ASSERT_EQ(quoted().size(), 60u);
    for (portfolio::PositionRecord* p : quoted())
        p->lastPrice = 1.25;

    // The index quotes go with the first request only: an oversized one spoils that request alone.
    QuoteFields dow = *quotes->Quote("$DJI", QDateTime::currentDateTime());
    dow.emplace_back("Remark", QByteArray(1 << 20, 'x'));
    server.SetQuote("$DJI", dow);
    app->MainFrame()->StatusBar()->SetMessageText(QString());
    server.ClearLog();
    ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdUpdatePricesNow));
    ASSERT_TRUE(apptest::PumpUntil([&] { return !view->QuoteBusy(); }, 60000));
    int requests = 0;
    for (const pryxserver::LoggedRequest& r : server.Requests())
        requests += r.path.contains("quoteserver") ? 1 : 0;
    EXPECT_EQ(requests, 2);
    int kept = 0;
    int updated = 0;
    for (portfolio::PositionRecord* p : quoted())
        (p->lastPrice == 1.25 ? kept : updated) += 1;
    EXPECT_GT(kept, 0);
    EXPECT_GT(updated, 0);
    const QString said = app->MainFrame()->StatusBar()->MessageText();
    EXPECT_TRUE(said.startsWith("Prices were not updated: ") && said.endsWith(". The prices shown are the earlier ones.")) << said.toStdString();
    EXPECT_EQ(prompts.Texts(), QStringList());
}

// The portfolio opened online while the quote server fails: its first request says so too.
TEST_F(LiveDataAppTest, APortfolioOpenedWhileTheQuoteServerFailsSaysSoInTheStatusLine)
{
    app->MainFrame()->StopDownloadThreads();
    SavePortfolio(true);
    Profile::User().WriteInt("Portfolio", "AutoUpdate", 0);
    g_bOnline = 1;
    server.SetQuoteFault(pryxserver::QuoteFault::ServerError);
    CPortView* view = OpenPortfolio();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(apptest::PumpUntil([&] { return !view->QuoteBusy(); }, 60000));
    const QString said = "Prices were not updated: the quote server answered with error 500. The prices shown are the earlier ones.";
    EXPECT_TRUE(apptest::PumpUntil([&] { return app->MainFrame()->StatusBar()->MessageText() == said; }, 10000))
        << app->MainFrame()->StatusBar()->MessageText().toStdString();
    server.SetQuoteFault(pryxserver::QuoteFault::None);
}

// With only the portfolio open, the intraday archive its quote requests bring that cannot be
// taken (an error answer, or bytes that are no archive) leaves intraday.kwd as it was, and the
// main window's status line says the intraday prices were not updated.
TEST_F(LiveDataAppTest, AnIntradayAnswerThatBringsNoPricesSaysSoWithOnlyThePortfolioOpen)
{
    SavePortfolio(true);
    const QDateTime now = QDateTime::currentDateTime();
    QTemporaryDir zipDir;
    const QByteArray zip = IntradayZip(zipDir, company->id, now.toSecsSinceEpoch());
    ASSERT_FALSE(zip.isEmpty());
    const QByteArray before = testutil::ReadAll(data + "/intraday.kwd");
    g_bOnline = 1;
    app->MainFrame()->ResumeDownloadThreads();
    CPortView* view = OpenPortfolio();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(apptest::PumpUntil([&] { return !view->QuoteBusy(); }, 60000));
    WorkerThread* news = app->MainFrame()->NewsThread();
    ASSERT_NE(news, nullptr);
    const struct {
        const char* what;
        int status;  // 0: a 200 answer of the bytes below
        QByteArray bytes;
        const char* says;
    } cases[] = {
        {"error 500", 500, {}, "Intraday prices were not fetched: the server answered with error 500."},
        {"error 404", 404, {}, "Intraday prices were not fetched: the server answered with error 404."},
        {"no archive", 0, zip.left(zip.size() / 2) + QByteArray(4000, 'x'), "Intraday prices were not taken: the server's archive could not be unpacked"},
    };
    int cycle = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.SetAnswerFault(c.status ? pryxserver::AnswerFault::Status : pryxserver::AnswerFault::None, "intraday\\.zip$", c.status);
        server.SetIntradayArchive(c.status ? zip : c.bytes, now.addSecs(++cycle));
        // The news thread's fetch of the portfolio's opening, or of the case before, is over.
        ASSERT_TRUE(apptest::PumpUntil([&] { return news->InWait() && !view->QuoteBusy(); }, 60000));
        app->MainFrame()->StatusBar()->SetMessageText(QString());
        const int cycles = news->Cycles();
        ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdUpdatePricesNow));
        ASSERT_TRUE(apptest::PumpUntil([&] { return news->Cycles() > cycles; }, 60000));
        EXPECT_TRUE(apptest::PumpUntil([&] { return app->MainFrame()->StatusBar()->MessageText().startsWith(QLatin1String(c.says)); }, 60000))
            << app->MainFrame()->StatusBar()->MessageText().toStdString();
        EXPECT_EQ(testutil::ReadAll(data + "/intraday.kwd"), before);
    }
    server.SetAnswerFault(pryxserver::AnswerFault::None);
    app->MainFrame()->StopDownloadThreads();
}

TEST_F(LiveDataAppTest, OpeningThePortfolioOnlineBringsTheIndexesTheQuotesAndTheNews)
{
    SavePortfolio(true);
    const QDateTime now = QDateTime::currentDateTime();
    // Fixed index answers, so that the five-minute moves do not come in between.
    const QuoteFields dow = *quotes->Quote("$DJI", now);
    const QuoteFields nasdaq = *quotes->Quote("$COMP", now);
    server.SetQuote("$DJI", dow);
    server.SetQuote("$COMP", nasdaq);
    QTemporaryDir zipDir;
    const QByteArray zip = IntradayZip(zipDir, company->id, now.toSecsSinceEpoch());
    ASSERT_FALSE(zip.isEmpty());
    server.SetIntradayArchive(zip, now);
    ASSERT_EQ(Entry().newsFlag, '0');
    Profile::User().WriteInt("Portfolio", "UpdateInterval", 1);

    // Going online resumes the threads; opening the window asks for quotes and the news.
    g_bOnline = 1;
    app->MainFrame()->ResumeDownloadThreads();
    CPortView* view = OpenPortfolio();
    ASSERT_NE(view, nullptr);
    CMyDialogBar* bar = view->StatusBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Caption(1), "Dow: ");
    EXPECT_EQ(bar->Caption(2), "NASDAQ: ");
    auto text = [](const QuoteFields& f) {
        return QString::asprintf("%.2lf  %+.2lf", FieldOf(f, "LastSalePrice").toDouble(), FieldOf(f, "NetChangePrice").toDouble());
    };
    EXPECT_TRUE(apptest::PumpUntil([&] { return bar->Value(1) == text(dow); }, 60000)) << bar->Value(1).toStdString();
    EXPECT_EQ(bar->Value(2), text(nasdaq));
    portfolio::PositionRecord* holding = Holding(*view);
    ASSERT_NE(holding, nullptr);
    EXPECT_EQ(holding->Name().trimmed(), company->name.trimmed());
    // The news thread was woken: the company list and the holding carry the news mark.
    EXPECT_TRUE(apptest::PumpUntil([&] { return holding->newsFlag == '1'; }, 60000)) << [&] {
        std::string paths;
        for (const pryxserver::LoggedRequest& r : server.Requests())
            paths += r.path.toStdString() + " ";
        return paths;
    }();
    EXPECT_EQ(Entry().newsFlag, '1');

    // "Update Prices Automatically" switches the price timer off and on again.
    ASSERT_NE(view->PriceTimer(), nullptr);
    ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdUpdatePricesAutomatically));
    EXPECT_EQ(view->PriceTimer(), nullptr);
    EXPECT_EQ(Profile::User().GetInt("Portfolio", "AutoUpdate", 1), 0);
    ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdUpdatePricesAutomatically));
    ASSERT_NE(view->PriceTimer(), nullptr);
    EXPECT_TRUE(view->PriceTimer()->isActive());
    app->MainFrame()->StopDownloadThreads();
}

TEST_F(LiveDataAppTest, AnIndexShowsWholeInEveryStatusBarPaneChosenForIt)
{
    SavePortfolio(true);
    // NASDAQ in the first two panes, the Dow in the third.
    for (const auto& [pane, code] : {std::pair{1, 2}, std::pair{2, 2}, std::pair{3, 0}, std::pair{4, 5}})
        Profile::User().WriteInt("Portfolio", QStringLiteral("StatusBar%1").arg(pane), code);
    const QDateTime now = QDateTime::currentDateTime();
    QuoteFields nasdaq = *quotes->Quote("$COMP", now);
    for (auto& [key, value] : nasdaq) {
        if (key == "LastSalePrice")
            value = "13588.86";
        if (key == "NetChangePrice")
            value = "-406.24";
    }
    const QuoteFields dow = *quotes->Quote("$DJI", now);
    server.SetQuote("$COMP", nasdaq);
    server.SetQuote("$DJI", dow);

    g_bOnline = 1;
    CPortView* view = OpenPortfolio();
    ASSERT_NE(view, nullptr);
    QMdiSubWindow* window = nullptr;
    for (QWidget* w = view; w && !window; w = w->parentWidget())
        window = qobject_cast<QMdiSubWindow*>(w);
    ASSERT_NE(window, nullptr);
    window->showNormal();
    window->resize(760, 500);
    CMyDialogBar* bar = view->StatusBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(apptest::PumpUntil([&] { return bar->Value(1) == "13588.86  -406.24"; }, 60000)) << bar->Value(1).toStdString();
    EXPECT_EQ(bar->Value(2), "13588.86  -406.24");
    EXPECT_EQ(bar->Value(3), QString::asprintf("%.2lf  %+.2lf", FieldOf(dow, "LastSalePrice").toDouble(), FieldOf(dow, "NetChangePrice").toDouble()));
    QApplication::processEvents();

    // Every caption and value fits its box, and no box runs into the next one.
    for (int k = 1; k <= CMyDialogBar::kPanes; ++k) {
        for (QLineEdit* box : {bar->CaptionEdit(k), bar->ValueEdit(k)})
            EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->text()) + 4) << k << " " << box->text().toStdString();
        EXPECT_LE(bar->CaptionEdit(k)->geometry().right(), bar->ValueEdit(k)->x()) << k;
        if (k < CMyDialogBar::kPanes) {
            EXPECT_LE(bar->ValueEdit(k)->geometry().right(), bar->CaptionEdit(k + 1)->x()) << k;
        }
    }
    EXPECT_LE(bar->ValueEdit(CMyDialogBar::kPanes)->geometry().right(), bar->width());
}

TEST_F(LiveDataAppTest, TheSamplePortfoliosTickerStripRunsThroughItsHoldingsAfterEveryQuoteCycle)
{
    SampleOutput out(data);
    WriteSamplePortfolio(*s_market, out);
    ASSERT_TRUE(out.Errors().isEmpty()) << out.Errors().join(' ').toStdString();
    CPortView* view = OpenPortfolio();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->Ticker(), nullptr);
    QStringList held;
    for (const portfolio::PositionRecord& p : view->Document().Model().Positions())
        if (p.assetClass != portfolio::kCashClass && !held.contains(p.Ticker().trimmed().toUpper()))
            held << p.Ticker().trimmed().toUpper();
    ASSERT_GE(held.size(), 5);
    auto shown = [&] {
        QStringList tickers;
        for (const QString& part : view->Ticker()->m_tickerText.split(QStringLiteral("    "), Qt::SkipEmptyParts))
            tickers << part.section(QLatin1Char(' '), 0, 0);
        return tickers;
    };
    EXPECT_EQ(shown(), held);

    // A quote cycle rebuilds the strip's text from the new prices: still every holding once.
    g_bOnline = 1;
    ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdUpdatePricesNow));
    ASSERT_TRUE(apptest::PumpUntil([&] { return !view->QuoteBusy(); }, 60000));
    EXPECT_EQ(shown(), held);
    for (const portfolio::PositionRecord& p : view->Document().Model().Positions())
        if (p.onTicker) {
            const QString entry = p.Ticker().trimmed().toUpper() + QString::asprintf(" %.2f", p.lastPrice);
            EXPECT_TRUE(view->Ticker()->m_tickerText.contains(entry)) << entry.toStdString();
        }
}

// A quote update writes the new prices into the quote cache as another copy of the program
// saved it meanwhile, keeping that copy's comment; the window, which had nothing unsaved,
// shows the comment too, and closes without writing or asking.
TEST_F(LiveDataAppTest, AQuoteUpdateKeepsTheCommentAnotherCopySavedInTheQuoteCache)
{
    SavePortfolio(true);
    g_bOnline = 1;
    CPortView* view = OpenPortfolio();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(apptest::PumpUntil([&] { return !view->QuoteBusy(); }, 60000));
    portfolio::PortfolioModel onDisk;
    onDisk.Load(data);
    const double opened = onDisk.QuoteCacheStamp();
    EXPECT_GT(opened, 0.0) << "the opening's quotes were written";

    {
        portfolio::PortfolioModel other;
        other.Load(data);
        for (portfolio::PositionRecord& p : other.Positions())
            if (p.Ticker().trimmed().toUpper() == ticker)
                p.SetNotes(QStringLiteral("Set in the other copy"));
        ASSERT_TRUE(other.SaveFiles(data).ok);
    }
    const auto shown = [&] {
        for (const portfolio::PositionRecord& p : view->Document().Model().Positions())
            if (p.Ticker().trimmed().toUpper() == ticker)
                return p.Notes();
        return QString();
    };
    ASSERT_TRUE(apptest::PumpUntil([&] { return shown() == "Set in the other copy"; }, 60000));
    QuoteFields later = *quotes->Quote(ticker, QDateTime::currentDateTime());
    for (auto& [key, value] : later)
        if (key == "LastSalePrice")
            value = "77.77";
    server.SetQuote(ticker, later);
    ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdUpdatePricesNow));
    ASSERT_TRUE(apptest::PumpUntil([&] { return !view->QuoteBusy(); }, 60000));
    const auto heldOnDisk = [&](portfolio::PortfolioModel& saved) {
        saved.Load(data);
        const auto held = std::find_if(saved.Positions().begin(), saved.Positions().end(),
                                       [&](const portfolio::PositionRecord& p) { return p.Ticker().trimmed().toUpper() == ticker; });
        EXPECT_NE(held, saved.Positions().end());
        return held;
    };
    {
        portfolio::PortfolioModel saved;
        const auto held = heldOnDisk(saved);
        ASSERT_NE(held, saved.Positions().end());
        EXPECT_EQ(held->Notes(), "Set in the other copy");
        EXPECT_EQ(held->lastPrice, 77.77) << "the update's price was written";
    }

    prompts.asked.clear();
    QPointer<CMainFrame> frame = app->MainFrame();
    apptest::MenuBarItems(app->MainFrame()).at("&File/E&xit")->trigger();
    ASSERT_TRUE(apptest::PumpUntil([&] { return frame.isNull(); })) << "the program ends";
    app.reset();
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
    portfolio::PortfolioModel saved;
    const auto held = heldOnDisk(saved);
    ASSERT_NE(held, saved.Positions().end());
    EXPECT_EQ(held->Notes(), "Set in the other copy");
}

// The sample portfolio open online, its quote cache going bad under it (cut short, random
// bytes of a cache's size, images that hold what no cache does) or deleted, then Update
// Prices Now: the window, which read the cache whole, shows every row as before (names,
// prices, Portfolio Value) and keeps its comments and alert settings; a bad file is kept
// aside as it was; either is said once; the cache written holds all of it, and so does the
// window's next save.
TEST_F(LiveDataAppTest, ACacheGoneBadOrDeletedWhileThePortfolioIsOpenChangesNothingTheWindowShows)
{
    app->MainFrame()->StopDownloadThreads();
    SampleOutput out(data);
    WriteSamplePortfolio(*s_market, out);
    const QDateTime now = QDateTime::currentDateTime();
    {
        portfolio::PortfolioModel model;
        model.Load(data);
        for (portfolio::PositionRecord& p : model.Positions()) {
            if (p.IsCash())
                continue;
            p.SetNotes(QStringLiteral("watch ") + p.Ticker().trimmed());
            p.lowLimit = 1.5;
            p.alertFlags[2] = 1;
            // The same quote at every update, so that nothing shown moves of itself.
            server.SetQuote(p.Ticker().trimmed(), *quotes->Quote(p.Ticker().trimmed(), now));
        }
        ASSERT_TRUE(model.SaveFiles(data).ok);
    }
    CPortView* view = OpenOnline();
    ASSERT_NE(view, nullptr);
    // Every cell of every row, a row to a line.
    const auto shown = [&] {
        QStringList rows;
        for (int row = 1; row <= view->GetRowCount(); ++row) {
            QStringList cells;
            for (int col = 1; col <= view->GetColCount(); ++col)
                cells << view->ComposeStyle(row, col).GetValue();
            rows << cells.join('|');
        }
        return rows.join('\n').toStdString();
    };
    const auto held = [](const portfolio::PortfolioModel& model) {
        QStringList holdings;
        for (const portfolio::PositionRecord& p : model.Positions())
            holdings << QStringLiteral("%1|%2|%3|%4|%5|%6")
                            .arg(p.Ticker(), p.Name(), QString::number(p.lastPrice), p.Notes(), QString::number(p.lowLimit))
                            .arg(p.alertFlags[2]);
        return holdings.join('\n').toStdString();
    };
    const auto update = [&] {
        ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdUpdatePricesNow));
        ASSERT_TRUE(apptest::PumpUntil([&] { return !view->QuoteBusy(); }, 60000));
    };
    // A comment typed on the first holding, then File > Save.
    const auto typeAndSave = [&](const QString& comment) {
        for (portfolio::PositionRecord& p : view->Document().Model().Positions())
            if (!p.IsCash()) {
                p.SetNotes(comment);
                break;
            }
        ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdSave));
    };
    update();
    // What this window saved is what stands in for a bad cache.
    typeAndSave(QStringLiteral("typed and saved here"));
    const std::string before = shown();
    const std::string holdings = held(view->Document().Model());
    ASSERT_NE(before.find("Portfolio Value"), std::string::npos);
    ASSERT_NE(holdings.find("typed and saved here"), std::string::npos);
    // The sample's cache, written as every release writes it, was read whole; every holding has
    // its name and price, so that one lost would show.
    EXPECT_TRUE(view->Document().Outcome().cacheApplied);
    EXPECT_EQ(view->Document().Outcome().cacheKeptAside, QString());
    for (const portfolio::PositionRecord& p : view->Document().Model().Positions())
        if (!p.IsCash()) {
            ASSERT_FALSE(p.Name().isEmpty()) << p.Ticker().toStdString();
            ASSERT_FALSE(IsMissing(p.lastPrice)) << p.Ticker().toStdString();
        }
    const QString cacheFile = data + "/cache2.kwp";
    const QString kept = cacheFile + ".not-read";
    const QByteArray whole = testutil::ReadAll(cacheFile);
    struct Spoilt {
        const char* what;
        std::optional<QByteArray> bytes;  // none: deleted
    };
    std::vector<Spoilt> spoilt{{"deleted", std::nullopt}};
    for (const portfolio::test::DamagedCache& damaged : portfolio::test::DamagedCaches(whole))
        spoilt.push_back({damaged.what, damaged.bytes});
    for (const Spoilt& damaged : spoilt) {
        SCOPED_TRACE(damaged.what);
        prompts.asked.clear();
        ASSERT_TRUE(damaged.bytes ? testutil::WriteAll(cacheFile, *damaged.bytes) : QFile::remove(cacheFile));
        update();
        ASSERT_TRUE(apptest::PumpUntil([&] { return !prompts.asked.empty(); }, 10000)) << "the bad or missing file is said";
        if (damaged.bytes) {
            EXPECT_EQ(prompts.LastText(), QString::fromLatin1(portfolio::PortfolioModel::kCacheReplaced)
                                              .arg(QDir::toNativeSeparators(cacheFile), QDir::toNativeSeparators(kept)));
            EXPECT_EQ(testutil::ReadAll(kept), *damaged.bytes);
        } else {
            EXPECT_EQ(prompts.LastText(),
                      QString::fromLatin1(portfolio::PortfolioModel::kCacheWrittenAgain).arg(QDir::toNativeSeparators(cacheFile)));
            EXPECT_FALSE(QFileInfo::exists(kept));
        }
        EXPECT_EQ(shown(), before);
        EXPECT_EQ(held(view->Document().Model()), holdings);
        portfolio::PortfolioModel onDisk;
        EXPECT_TRUE(onDisk.Load(data).cacheApplied);
        EXPECT_EQ(held(onDisk), holdings);
        // Said once: another update and another look at the folder say nothing more.
        update();
        view->TakeSavedFiles();
        EXPECT_EQ(prompts.asked.size(), 1u) << prompts.Texts().join('\n').toStdString();
        ASSERT_TRUE(!damaged.bytes || QFile::remove(kept));
    }

    // The window's next save: the files hold everything it shows.
    typeAndSave(QStringLiteral("typed after the damage"));
    portfolio::PortfolioModel saved;
    EXPECT_TRUE(saved.Load(data).cacheApplied);
    EXPECT_EQ(held(saved), held(view->Document().Model()));
    EXPECT_NE(held(saved).find("typed after the damage"), std::string::npos);
}

TEST_F(LiveDataAppTest, AHoldingTheUserAddsTakesItsCompanysRanksAndRaisesItsRankChangeAlert)
{
    app->MainFrame()->StopDownloadThreads();
    SavePortfolio(false);
    CPortView* view = OpenPortfolio();
    ASSERT_NE(view, nullptr);
    PortfolioAlertDelivery::Of(*view).screenArea = [] { return QRect(0, 0, 1024, 768); };
    Profile::User().WriteInt("Portfolio", "OnScreenAlerts", 1);

    // Record a Transaction: a buy of the company in the Brokerage.
    view->SelectRow(1);
    const QString t = ticker;
    testutil::DriveDialog<CBuy>("buy", [t](CBuy* dlg) {
        dlg->m_symbol->setEditText(t);
        for (auto [edit, text] : {std::pair{dlg->m_quantity, "100"}, std::pair{dlg->m_price, "20"}, std::pair{dlg->m_commission, "0"}}) {
            edit->clear();
            QTest::keyClicks(edit, text);
        }
        dlg->accept();
    });
    ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdMenuBuy));
    portfolio::PositionRecord* holding = Holding(*view);
    ASSERT_NE(holding, nullptr);
    const CompanyListEntry& e = Entry();
    EXPECT_EQ(holding->tevrantRank, e.tevrantRank);
    EXPECT_EQ(holding->kolvaneRank, e.kolvaneRank);
    EXPECT_EQ(holding->technicalRank, e.technicalRank);
    EXPECT_EQ(holding->safetyRank, e.safetyRank);
    EXPECT_EQ(holding->industryRank, e.industryRank);
    EXPECT_FLOAT_EQ(holding->beta, e.beta);
    EXPECT_FLOAT_EQ(holding->beta, company->record.beta);
    EXPECT_EQ(holding->tevrantRank, company->record.tevrantRank);
    EXPECT_EQ(holding->safetyRank, company->record.safetyRank);

    // Grouped by risk, the holding stands under its beta's group.
    const double beta = holding->beta;
    const QString expectedGroup = beta >= 2.0 ? "High Risk" : beta >= 1.5 ? "Moderate Risk" : beta >= 1.0 ? "Market Risk"
                                : beta >= 0.75 ? "Below Average Risk" : "Low Risk";
    view->SetGroupBy(3);
    QStringList headings;
    for (const portfolio::GridRow& r : view->Grid().Rows())
        if (r.type == portfolio::GridRow::Heading)
            headings << r.heading;
    EXPECT_EQ(headings, QStringList{expectedGroup});
    view->SetGroupBy(0);

    // The company's rank is raised in the company data: the next quote cycle's alert check
    // tells of it.
    holding->alertFlags[portfolio::kAlertRank] = 1;
    MutableEntry().iconCode = 20;
    g_bOnline = 1;
    view->UpdatePricesNow();
    ASSERT_TRUE(apptest::PumpUntil([&] { return !PortfolioAlertDelivery::Of(*view).Windows().empty(); }, 60000));
    EXPECT_EQ(holding->rankChangeCode, char(20));
    EXPECT_TRUE(PortfolioAlertDelivery::Of(*view).Windows().front()->Text().contains("Marrowby rank has been raised"))
        << PortfolioAlertDelivery::Of(*view).Windows().front()->Text().toStdString();

    // Intraday news of the company reaches the list and the holding.
    QTemporaryDir zipDir;
    ASSERT_FALSE(IntradayZip(zipDir, company->id, QDateTime::currentSecsSinceEpoch()).isEmpty());
    ASSERT_TRUE(QFile::copy(zipDir.filePath("intraday.kwd"), data + "/intraday.kwd") || QFile::exists(data + "/intraday.kwd"));
    ASSERT_TRUE(CMainFrame::IntradayNewsHandler());
    CMainFrame::IntradayNewsHandler()();
    EXPECT_EQ(Entry().newsFlag, '1');
    EXPECT_EQ(holding->newsFlag, '1');
}

// Every carrier's page goes out through the form poster: the form with the PIN and the
// message is posted, and the gateway's redirect is followed with a GET without the form.
TEST_F(LiveDataAppTest, PagesGoToEveryCarrierAndARedirectedPostIsRepeatedAsAGet)
{
    app->MainFrame()->StopDownloadThreads();
    SavePortfolio(true);
    CPortView* view = OpenPortfolio();
    ASSERT_NE(view, nullptr);
    portfolio::PositionRecord* holding = Holding(*view);
    ASSERT_NE(holding, nullptr);
    portfolio::AccountRecord& account = view->Document().Model().Accounts()[0];
    account.pagerAlerts = 1;
    std::strncpy(account.pagerPin, "5551234567", sizeof account.pagerPin - 1);
    std::strncpy(account.pagerFrom, "Jo", sizeof account.pagerFrom - 1);
    MutableEntry().newsFlag = '1';
    holding->alertFlags[portfolio::kAlertNews] = 1;
    g_bOnline = 1;
    for (int carrier = 0; carrier < 5; ++carrier) {
        SCOPED_TRACE(portfolio::PagerCarrierName(carrier).toStdString());
        Profile::User().WriteString("Pager", QStringLiteral("Server%1").arg(carrier), server.BaseUrl());
        account.pagerCarrier = carrier;
        std::fill(std::begin(holding->alertLastIssued), std::end(holding->alertLastIssued), portfolio::OleDateTime{0.0, 0});
        server.ClearLog();
        view->UpdatePricesNow();
        ASSERT_TRUE(apptest::PumpUntil([&] { return !server.RequestsTo("/formpost/done").empty(); }, 60000));
        QString path = portfolio::PagerFormPath(carrier);
        path.remove('?');
        const std::vector<pryxserver::LoggedRequest> posts = server.RequestsTo(path);
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(posts[0].method, "POST");
        EXPECT_TRUE(posts[0].Header("Content-Type").startsWith("application/x-www-form-urlencoded"));
        const std::vector<pryxserver::LoggedRequest> gets = server.RequestsTo("/formpost/done");
        EXPECT_EQ(gets[0].method, "GET");
        EXPECT_FALSE(gets[0].HasHeader("Content-Type"));
        EXPECT_TRUE(gets[0].body.isEmpty());
        const QMap<QString, QString> form = server.LastForm();
        bool pinSent = false, messageSent = false;
        for (auto it = form.begin(); it != form.end(); ++it) {
            pinSent = pinSent || QString(it.value()).remove('-').startsWith("5551234567");
            messageSent = messageSent || it.value().contains("has recent news");
        }
        EXPECT_TRUE(pinSent);
        EXPECT_TRUE(messageSent);
        ASSERT_TRUE(apptest::PumpUntil([&] { return !PortfolioAlertDelivery::Of(*view).Sending(); }, 60000));
    }
}

TEST_F(LiveDataAppTest, TheCompanyListsNewsIconOpensTheCompanysNewsPage)
{
    app->MainFrame()->StopDownloadThreads();
    CMDIChildWnd* window = app->FindDocTemplate("Q&L")->OpenDocumentFile({});
    ASSERT_NE(window, nullptr);
    QTest::qWait(20);
    auto* list = qobject_cast<CQLView*>(window->GetActiveView());
    ASSERT_NE(list, nullptr);
    int newsCol = 0;
    for (size_t c = 0; c < list->columnIds.size(); ++c)
        if (list->columnIds[c] == 0) {
            newsCol = int(c) + 1;
            break;
        }
    ASSERT_GT(newsCol, 0);
    int row = 0;
    QString rowTicker;
    for (int r = 1; r <= list->GetRowCount() - 1 && row == 0; ++r)
        if (const CompanyRecord* rec = list->RecordAtRow(r); rec && rec->newsFlag == '1') {
            row = r;
            rowTicker = CompanyRecord::Text(rec->ticker).trimmed();
        }
    ASSERT_GT(row, 0) << "a company with news";
    const int windows = int(app->MainFrame()->MdiArea()->subWindowList().size());
    g_bOnline = 1;
    EXPECT_TRUE(list->OnLButtonClickedRowCol(row, newsCol, Qt::NoModifier, QPoint()));
    EXPECT_TRUE(app->m_strNextUrl.startsWith(server.BaseUrl() + "/news?ticker=")) << app->m_strNextUrl.toStdString();
    EXPECT_TRUE(app->m_strNextUrl.contains(rowTicker.section('.', 0, 0))) << app->m_strNextUrl.toStdString();
    EXPECT_EQ(int(app->MainFrame()->MdiArea()->subWindowList().size()), windows + 1);
}

} // namespace live_data_app_test
