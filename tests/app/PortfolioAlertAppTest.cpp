// A newcomer's portfolio alert end to end: the portfolio window opens on the user's
// portfolio, a target price just below a holding's quote is set, Update Prices Now fetches
// the quotes from the local publisher server and the alert window opens.
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "online/core/CLoginModel.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "portfolio/core/PortfolioAlerts.h"
#include "reports/ui/CAlertDlg.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortView.h"
#include "portfolio/ui/PortfolioAlertDelivery.h"
#include "tests/common/AppTestSupport.h"
#include "tests/portfolio/PortfolioFixture.h"
#include "tools/server/PublisherServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMdiArea>
#include <QDockWidget>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace portfolio_alert_app_test {

namespace {

// Runs the event loop in slices of at most 20 ms until done() holds or ms has passed. done() is
// called before each slice and once more for the result, so it must bear being called repeatedly,
// and a condition met during the last slice still counts.
bool Pump(const std::function<bool()>& done, int ms = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The local server with the account A100, quoting each of `tickers` at $112.50.
bool StartQuoting(pryxserver::PublisherServer& server, std::initializer_list<const char*> tickers)
{
    // The same name and password are put into the program's settings after it starts; the two
    // places must agree.
    server.AddAccount("A100", "Pw-7731x");
    server.SetGenerateQuotes(false);
    for (const char* ticker : tickers)
        server.SetQuote(ticker, {{"LastSalePrice", "112.50"}, {"NetChangePrice", "2.50"}, {"Yield", "1.1"}});
    return server.Start();
}

// The program started offline on the window fixture's portfolio with the server as its
// publisher, and its portfolio window; null when either did not come.
CPortView* OpenPortfolio(CPryxApp& app, const QTemporaryDir& dir, const pryxserver::PublisherServer& server)
{
    const QString data = dir.filePath("data");
    if (!QDir().mkpath(data) || !portfolio::test::SaveWindowFixture(data))
        return nullptr;
    Profile& user = apptest::WriteProfileFolders(dir.path(), data);
    // Both addresses lead to the local server, so a switch from one to the other stays on it. The
    // server must have been started before its address is read here.
    user.WriteString("Settings", "PrimaryServer", server.BaseUrl());
    user.WriteString("Settings", "SecondaryServer", server.BaseUrl());
    app.m_nSplashMs = 0;
    user.WriteInt("SampleTip", "ShowAtStartup", 0);
    // Set before InitInstance, so that the login step gets its answer from this function and waits
    // for no user.
    app.m_runLogin = [](bool) { return CLoginModel::kWorkOffline; };
    if (!app.InitInstance({}) || !app.MainFrame())
        return nullptr;
    // Stopped before the credentials go in and the window opens, so that the main window's own
    // downloads do not mix with the update a test asks for.
    app.MainFrame()->StopDownloadThreads();
    app.Settings().userId = "A100";
    app.Settings().password = "Pw-7731x";
    app.MainFrame()->NewPortfolioWindow();
    CPortView* view = nullptr;
    // Each pass searches all widgets anew. A failed cast sets view back to null, so after a
    // timeout the function returns null and not a widget of another class.
    Pump([&] {
        for (QWidget* w : QApplication::allWidgets())
            if ((view = qobject_cast<CPortView*>(w)))
                return true;
        return false;
    });
    return view;
}

} // namespace

TEST(PortfolioAlertAppTest, ATargetJustBelowTheQuoteOpensTheAlertWindowAfterUpdatePricesNow)
{
    QTemporaryDir dir;
    pryxserver::PublisherServer server;
    ASSERT_TRUE(StartQuoting(server, {"IBM"}));
    prompts::ScriptedPrompts prompts;
    // The flag is global to the process: its value is kept here and put back at the end for the
    // tests that follow.
    const int online = g_bOnline;
    {
        // The inner scope ends the program before the online flag is restored and the scripted
        // prompts are taken out.
        CPryxApp app;
        CPortView* view = OpenPortfolio(app, dir, server);
        ASSERT_NE(view, nullptr);
        // A fixed area makes the placing of alert windows independent of the screen the test runs
        // on. It has to be set before the update that opens them.
        PortfolioAlertDelivery::Of(*view).screenArea = [] { return QRect(0, 0, 1024, 768); };

        // The target of the Brokerage's IBM, just below its coming quote.
        view->SelectRow(2);
        // A row that is no holding gives a negative position, which the cast to size_t below would
        // turn into a huge index.
        ASSERT_GE(view->SelPosition(), 0);
        // A reference, not a copy: the limit set through it reaches the model, and the price read
        // after the update is the model's own. It relies on the update changing the record in
        // place.
        portfolio::PositionRecord& ibm = view->Document().Model().Positions()[size_t(view->SelPosition())];
        ASSERT_EQ(ibm.Ticker().trimmed(), "IBM");
        // The switch and the limit go together: with the limit at 112.00, the coming quote of
        // 112.50 lies 0.50 above it.
        ibm.alertFlags[portfolio::kAlertLimits] = 1;
        ibm.highLimit = 112.0;

        g_bOnline = 1;
        view->UpdatePricesNow();
        const bool shown = Pump([&] { return !PortfolioAlertDelivery::Of(*view).Windows().empty(); });
        // Put back before the assertion, because a failed ASSERT leaves the test at once and would
        // leave the flag set.
        g_bOnline = 0;
        ASSERT_TRUE(shown);
        EXPECT_DOUBLE_EQ(ibm.lastPrice, 112.5);
        const CAlertDlg* window = PortfolioAlertDelivery::Of(*view).Windows().front();
        EXPECT_EQ(window->windowTitle(), "Alert Notification");
        EXPECT_FALSE(window->IconLabel()->pixmap().isNull()) << "the alert icon";
        // The text names the holding, not its ticker, and gives the limit with three decimals:
        // 112.0 becomes $112.000. Only the beginning is compared.
        EXPECT_TRUE(window->Text().startsWith("International Machines has reached it's target price of $112.000"))
            << window->Text().toStdString();
        // Shows that the price came over the connection to the server and was not in the saved
        // portfolio already.
        EXPECT_FALSE(server.RequestsTo("/quoteserver/quoteserver.dll").empty());

        app.MainFrame()->MdiArea()->closeAllSubWindows();
        // Closed windows may be waiting for deferred deletion, which an ordinary pass over the
        // events can leave pending. Sending those events here destroys them while the main window
        // still exists; view, ibm and window must not be used after this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete app.MainFrame();
    }
    g_bOnline = online;
    // Takes the scripted prompts out before the local object goes out of scope.
    prompts::Install(nullptr);
}

// Several alerts at once cascade over the main window's document area: none covers its
// menu bar, a toolbar, the task pane or the status bar.
TEST(PortfolioAlertAppTest, AlertWindowsCoverNoControlOfTheMainWindow)
{
    QTemporaryDir dir;
    pryxserver::PublisherServer server;
    ASSERT_TRUE(StartQuoting(server, {"IBM", "ZZZ", "ACME"}));
    prompts::ScriptedPrompts prompts;
    const int online = g_bOnline;
    {
        CPryxApp app;
        CPortView* view = OpenPortfolio(app, dir, server);
        ASSERT_NE(view, nullptr);
        CMainFrame* main = app.MainFrame();
        // The check below passes over hidden controls, so the pane must be showing to be tested at
        // all.
        main->TaskPane()->show();
        // Every holding's target lies below its coming quote (the cash has no quote).
        int targets = 0;
        for (portfolio::PositionRecord& p : view->Document().Model().Positions()) {
            // A holding without a quote would never raise its alert; counting it would make the
            // wait for `targets` windows run into its timeout.
            if (p.Ticker().trimmed().isEmpty() || p.Ticker().contains(QLatin1String("<CASH>")))
                continue;
            p.alertFlags[portfolio::kAlertLimits] = 1;
            p.highLimit = 100.0;
            // Counts holdings and not tickers: one ticker held in two accounts adds two, and a
            // window is awaited for each.
            ++targets;
        }
        // With fewer windows the cascade would hardly move, and the test would say little about
        // where later ones land.
        ASSERT_GE(targets, 3);

        g_bOnline = 1;
        view->UpdatePricesNow();
        const bool shown = Pump([&] { return int(PortfolioAlertDelivery::Of(*view).Windows().size()) >= targets; });
        g_bOnline = 0;
        ASSERT_TRUE(shown) << PortfolioAlertDelivery::Of(*view).Windows().size();

        struct Control {
            const char* what;
            QWidget* widget;
        };
        std::vector<Control> controls = {{"the menu bar", main->menuBar()},
                                         {"the task pane", main->TaskPane()},
                                         {"the status bar", main->statusBar()}};
        for (QToolBar* bar : main->findChildren<QToolBar*>())
            controls.push_back({"a toolbar", bar});
        // A child's own geometry is relative to its parent, while an alert window's is in screen
        // coordinates. Mapping the corner brings both into one system: a bar at (0, 20) in a
        // window whose content starts at (100, 50) is compared at (100, 70).
        const auto global = [](QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
        ASSERT_TRUE(main->TaskPane()->isVisible());
        for (const CAlertDlg* window : PortfolioAlertDelivery::Of(*view).Windows()) {
            ASSERT_NE(window, nullptr);
            // The frame is included, so a title bar lying over a control counts as covering it.
            const QRect placed = window->frameGeometry();
            for (const Control& c : controls) {
                if (!c.widget->isVisible())
                    continue;
                // Touching edges are no overlap: a bar of height 20 at y 0 ends at pixel row 19,
                // and a window placed at y 20 passes.
                EXPECT_FALSE(placed.intersects(global(c.widget)))
                    << "an alert window at " << placed.x() << "," << placed.y() << " covers " << c.what << " "
                    << c.widget->objectName().toStdString();
            }
        }

        main->MdiArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete app.MainFrame();
    }
    g_bOnline = online;
    prompts::Install(nullptr);
}

// Works by counting: once IBM's price is in and the window is idle, half a second more is allowed,
// then the server's log must hold at most two requests, each naming IBM and none the placeholder.
TEST(PortfolioAlertAppTest, AHoldingWithoutASymbolIsNeverAskedForSoNoCycleRepeatsItsRequests)
{
    QTemporaryDir dir;
    pryxserver::PublisherServer server;
    server.AddAccount("A100", "Pw-7731x");
    server.SetGenerateQuotes(false);
    server.SetQuote("IBM", {{"LastSalePrice", "112.50"}, {"NetChangePrice", "2.50"}, {"Yield", "1.1"}});
    ASSERT_TRUE(server.Start());
    // The steps of OpenPortfolio are repeated here because that function saves the window fixture,
    // while this test needs a portfolio with a holding that has no symbol.
    const QString data = dir.filePath("data");
    ASSERT_TRUE(QDir().mkpath(data));
    {
        // A Quicken import gives a security without a symbol the ticker "?1".
        portfolio::test::PortfolioFixture f;
        const int ibm = f.Holding(QStringLiteral("IBM"));
        f.Record(ibm, {portfolio::kBuy, 30, 10, 100, 0});
        const int bond = f.Holding(QStringLiteral("?1"), portfolio::kBond);
        f.Position(bond).SetName(QStringLiteral("Savings Bond"));
        f.Record(bond, {portfolio::kBuy, 30, 5, 100, 0});
        // Saved before the program starts, which then reads these files as the user's portfolio.
        ASSERT_TRUE(f.model.SaveFiles(data).ok);
    }
    Profile& user = apptest::WriteProfileFolders(dir.path(), data);
    user.WriteString("Settings", "PrimaryServer", server.BaseUrl());
    user.WriteString("Settings", "SecondaryServer", server.BaseUrl());
    prompts::ScriptedPrompts prompts;
    const int online = g_bOnline;
    {
        CPryxApp app;
        app.m_nSplashMs = 0;
        user.WriteInt("SampleTip", "ShowAtStartup", 0);
        app.m_runLogin = [](bool) { return CLoginModel::kWorkOffline; };
        ASSERT_TRUE(app.InitInstance({}));
        app.MainFrame()->StopDownloadThreads();
        app.Settings().userId = "A100";
        app.Settings().password = "Pw-7731x";
        app.MainFrame()->NewPortfolioWindow();
        CPortView* view = nullptr;
        ASSERT_TRUE(Pump([&] {
            for (QWidget* w : QApplication::allWidgets())
                if ((view = qobject_cast<CPortView*>(w)))
                    return true;
            return false;
        }));
        // Requests logged up to here are dropped, so that the count begins just before the update.
        server.ClearLog();
        g_bOnline = 1;
        view->UpdatePricesNow();
        // Looks the holding up afresh on each call; 0.0 when there is none, which can't be taken
        // for the awaited price.
        const auto ibmPrice = [&] {
            for (const portfolio::PositionRecord& p : view->Document().Model().Positions())
                if (p.Ticker().trimmed() == "IBM")
                    return p.lastPrice;
            return 0.0;
        };
        // The price alone isn't enough, as it may arrive while the cycle is still running. The
        // exact comparison holds because 112.5 has an exact binary form.
        EXPECT_TRUE(Pump([&] { return ibmPrice() == 112.5 && !view->QuoteBusy(); })) << ibmPrice() << " busy " << view->QuoteBusy();
        // A moment more: a cycle that went on would send again.
        Pump([] { return false; }, 500);
        g_bOnline = 0;
        // Each cycle asks once: the placeholder is never named, so nothing is asked again
        // (opening the window may start a cycle of its own).
        const auto requests = server.RequestsTo("/quoteserver/quoteserver.dll");
        QStringList queries;
        for (const auto& r : requests)
            queries << r.query;
        // Without a request the loop below would check nothing and pass.
        ASSERT_FALSE(requests.empty());
        // Two are allowed: one for Update Prices Now and one for a cycle begun by opening the
        // window. A third would mean a repeat.
        EXPECT_LE(requests.size(), 2u) << queries.join('\n').toStdString();
        for (const QString& q : queries) {
            EXPECT_TRUE(q.contains("IBM")) << q.toStdString();
            // Looks for a lone 1 as an item after a plus sign, either last or followed by another
            // item; a longer item such as +12 does not match.
            EXPECT_FALSE(q.endsWith("+1") || q.contains("+1+")) << q.toStdString();
        }

        app.MainFrame()->MdiArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete app.MainFrame();
    }
    g_bOnline = online;
    prompts::Install(nullptr);
}

} // namespace portfolio_alert_app_test
