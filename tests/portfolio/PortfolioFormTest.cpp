// The portfolio window as a user meets it: status bar and ticker strip around the grid,
// the context menus and their commands, deletes, the column set dialog and the list grids.
#include "appservices/core/PryxAppBase.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/Profile.h"
#include "portfolio/core/PortfolioColumnView.h"
#include "portfolio/ui/CCustomizePortfolioColumns.h"
#include "portfolio/ui/CGridListCtrl.h"
#include "portfolio/ui/CMyDialogBar.h"
#include "portfolio/ui/CMyTicker.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortForm.h"
#include "portfolio/ui/CPortView.h"
#include "portfolio/ui/PortfolioWindow.h"
#include "reports/core/CFundamentalChart.h"
#include "tests/common/TestUtil.h"
#include "tests/portfolio/PortfolioFixture.h"
#include "tests/common/ScriptedPrompts.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace portfolio_form_test {

using namespace portfolio;
using namespace portfolio::test;

namespace {

// Drives the portfolio window and its parts through their own handlers and command ids, and checks
// what the grid, status bar, ticker strip, menus and saved files then hold. Most tests load the
// saved sample portfolio with a CPortDoc, call OnNewDocument, and put a CPortForm or a bare
// CPortView on top of it. Prompts are answered from scripted lists, and sheet commands land in a
// recorded vector, so nothing waits for a person. Row numbers refer to the sample's ten rows:
// Brokerage at 1, IBM 2, Zeta 3, cash 4, Retirement 6, ACME 8, the portfolio total 10. Profile
// options, the online flag and the static runners outlive a test, so whatever changes them has to
// put them back.
class PortfolioFormTest : public ::testing::Test {
protected:
    // Writes a fresh sample portfolio for the test and puts shared state into a known condition
    // before any window exists, since the windows read the profile and the files when they are
    // built or loaded.
    void SetUp() override
    {
        // The tests address rows and positions by number, so a portfolio that was not saved would
        // make their later checks meaningless.
        ASSERT_TRUE(SaveWindowFixture(dir.path()));
        // The user profile is shared between tests; an option left in it would override the
        // default status bar codes that some tests expect.
        for (const char* key : {"StatusBar1", "StatusBar2", "StatusBar3", "StatusBar4", "ShowTicker", "ShowStatusBar"})
            Profile::User().Remove(QStringLiteral("Portfolio"), QString::fromLatin1(key));
        // The runner is static and captures this fixture, so it must not stay installed after the
        // test. It records the command id in place of opening a sheet.
        CPortView::SetSheetRunner([this](CPortView&, int command) { sheets.push_back(command); });
        online = g_bOnline;
    }
    // Undoes the static and global changes, because the next test builds a new fixture and the
    // recorded runner would still point at this one.
    void TearDown() override
    {
        CPortView::SetSheetRunner({});
        g_bOnline = online;
    }

    // Grid columns count from 1, so a column id sits at 1 + id. That holds while the full column
    // set is shown in id order; after customizing, a column must be addressed by its place in the
    // set.
    QString Cell(CPortView& view, int row, int id) { return view.ComposeStyle(row, 1 + id).GetValue(); }
    // Texts of a menu's actions, popups' items included, with their enabled state.
    static QStringList Items(QMenu* menu, bool enabledOnly = false)
    {
        // A popup's own title is left out and its items are added in place by recursion, so a
        // caller can look for a nested command without knowing which popup holds it. Separators
        // are dropped.
        QStringList texts;
        for (QAction* a : menu->actions()) {
            if (a->menu())
                texts << Items(a->menu(), enabledOnly);
            else if (!a->isSeparator() && (!enabledOnly || a->isEnabled()))
                texts << a->text();
        }
        return texts;
    }

    // Holds the saved portfolio; QTemporaryDir removes the folder with the fixture, so files
    // written by one test do not reach another.
    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
    // Command ids of the sheets asked for, in order. Checking the whole vector also shows that no
    // extra sheet was requested.
    std::vector<int> sheets;
    // The value of g_bOnline before the test, put back in TearDown.
    int online = 0;
};

TEST_F(PortfolioFormTest, StatusBarCaptionsValuesAndIndexSymbols)
{
    // Codes for the four slots, written before the form is built. They give AMEX, Dow, an empty
    // slot and Total Return; the two index slots are also what IndexSymbols must ask quotes for,
    // in slot order.
    const int codes[] = {3, 0, 9, 6};
    for (int k = 0; k < 4; ++k)
        Profile::User().WriteInt("Portfolio", QStringLiteral("StatusBar%1").arg(k + 1), codes[k]);
    CPortDoc doc(dir.path());
    doc.OnNewDocument();
    CPortForm form(doc);
    CMyDialogBar& bar = *form.StatusBar();
    EXPECT_EQ(bar.Caption(1), "AMEX: ");
    EXPECT_EQ(bar.Caption(2), "Dow: ");
    EXPECT_EQ(bar.Caption(3), "");
    EXPECT_EQ(bar.Caption(4), "Total Return (%): ");
    EXPECT_EQ(form.View()->IndexSymbols(), QStringList({"$XAX", "$DJI"}));

    // The symbol is given in lower case on purpose: the quote must still reach the slot of "$XAX".
    // The Dow slot has had no quote yet and shows zeros, with a plus sign on the change.
    form.View()->SetIndexQuote("$xax", 1050.3, -4.2);
    EXPECT_EQ(bar.Value(1), "1050.30  -4.20");
    EXPECT_EQ(bar.Value(2), "0.00  +0.00");
    EXPECT_EQ(bar.Value(4), QString::asprintf("%.2f", doc.Model().RecalculatePortfolio().totalReturnPercent));

    // The defaults: Dow, NASDAQ, Today's Gain and Today's % Gain from the recalculation.
    for (int k = 1; k <= 4; ++k)
        Profile::User().Remove("Portfolio", QStringLiteral("StatusBar%1").arg(k));
    // SetupStatusBars picks up the removed codes as defaults, then RefreshGrid fills the values;
    // both are called before the captions and values are compared.
    form.View()->SetupStatusBars();
    form.View()->RefreshGrid();
    EXPECT_EQ(bar.Caption(3), "Today's Gain: ");
    const PortfolioTotals t = doc.Model().RecalculatePortfolio();
    EXPECT_EQ(bar.Value(3), QString::asprintf("%.2f", t.todaysGain));
    // 15 x 2 = 30 for IBM in both accounts, 100 x -0.5 = -50 for Zeta and 50 x 0.25 = 12.50 for
    // Acme, which adds up to -7.50. The literal guards against the recalculation and the bar being
    // wrong together.
    EXPECT_EQ(bar.Value(3), "-7.50");  // 15 IBM up 2, 100 Zeta down 0.5, 50 Acme up 0.25
    EXPECT_EQ(form.View()->IndexSymbols(), QStringList({"$DJI", "$COMP"}));

    // Each pair keeps to the start of a quarter of the bar.
    form.resize(1200, 400);
    // Positions are settled when the window is shown and its events are handled, so both come
    // before reading any x.
    form.show();
    QApplication::processEvents();
    // Integer division, as the expected positions use: a bar 1200 wide gives quarters of 300, with
    // the third caption at 600 and its value right after the caption's width.
    const int q = bar.width() / 4;
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(bar.CaptionEdit(k)->x(), (k - 1) * q);
        EXPECT_EQ(bar.ValueEdit(k)->x(), (k - 1) * q + bar.CaptionEdit(k)->width());
    }
    // Shrinking must lay the pairs out again; a bar 800 wide puts the third caption at 400.
    form.resize(800, 400);
    QApplication::processEvents();
    EXPECT_EQ(bar.CaptionEdit(3)->x(), 2 * (bar.width() / 4));
}

TEST_F(PortfolioFormTest, TickerTakesANewTextOnlyAtTheEndOfAPass)
{
    CMyTicker ticker;
    ticker.resize(200, CMyTicker::kStripHeight);
    // The strip is used without a form, so the test sets the text itself. The first tick brings it
    // in.
    ticker.m_tickerText = "IBM 110.00    ";
    ticker.Tick();
    ASSERT_EQ(ticker.ShownTexts(), QStringList({"IBM 110.00    "}));
    // Changing the text mid-pass must neither replace nor cut the entry already coming in.
    ticker.m_tickerText = "IBM 110.00    ACME 41.25    ";
    // Until the first text has come in whole, the new one waits.
    const int width = QFontMetrics(ticker.font()).horizontalAdvance("IBM 110.00    ");
    // Counting the first tick, this makes width - 4 ticks, just short of the whole text at a pixel
    // a tick. The ten that follow reach width + 6, so the check does not depend on the exact tick
    // of the change.
    for (int i = 0; i < width - 5; ++i)
        ticker.Tick();
    EXPECT_EQ(ticker.ShownTexts(), QStringList({"IBM 110.00    "}));
    for (int i = 0; i < 10; ++i)
        ticker.Tick();
    EXPECT_EQ(ticker.ShownTexts(), QStringList({"IBM 110.00    ", "IBM 110.00    ACME 41.25    "}));
}

TEST_F(PortfolioFormTest, TickerStripFollowsAddAndRemove)
{
    CPortDoc doc(dir.path());
    doc.OnNewDocument();
    CPortForm form(doc);
    CPortView& view = *form.View();
    // The long hint belongs to a strip that has had no symbol yet; once symbols were added and all
    // removed, a shorter hint is expected.
    EXPECT_EQ(form.Ticker()->m_tickerText, " < To Add a Ticker - Right Mouse Click and choose Add to Ticker >");
    view.SelectRow(8);  // ACME
    // Sent to the form with an id of the view, so this also checks that the form passes the
    // command on. The view's selected row decides which ticker is meant.
    EXPECT_TRUE(commands::Execute({&form}, CPortView::kCmdAddToTicker));
    EXPECT_EQ(form.Ticker()->m_tickerSymbols, QStringList({"ACME"}));
    EXPECT_EQ(form.Ticker()->m_tickerText, "ACME 41.25    ");
    view.SelectRow(2);  // IBM, held in both accounts: on the strip once
    commands::Execute({&form}, CPortView::kCmdAddToTicker);
    // ACME was added first, yet IBM leads the text: the strip does not go by the order of adding.
    EXPECT_EQ(form.Ticker()->m_tickerText, "IBM 110.00    ACME 41.25    ");
    commands::Execute({&form}, CPortView::kCmdRemoveFromTicker);
    view.SelectRow(8);
    commands::Execute({&form}, CPortView::kCmdRemoveFromTicker);
    EXPECT_EQ(form.Ticker()->m_tickerText, " < To Add a Ticker - Right Mouse Click >");

    form.resize(1100, 420);
    form.show();
    for (int i = 0; i < 5; ++i)
        form.Ticker()->Tick();
    QApplication::processEvents();
    // The picture goes to the folder named by PRYX_BINARY_DIR, or to the system's temporary folder
    // when it is unset, so it stays after the test's own folder is gone.
    const QString png = QDir(qEnvironmentVariable("PRYX_BINARY_DIR", QDir::tempPath())).filePath("portfolio-form.png");
    EXPECT_TRUE(form.grab().save(png));
}

// A portfolio window with its ticker strip, and a backup archive's name.
struct StripWindow {
    explicit StripWindow(const QString& folder) : doc(folder)
    {
        doc.OnNewDocument();
        form = std::make_unique<CPortForm>(doc);
        view = form->View();
        ticker = form->Ticker();
        // The strip gets a fixed width without showing the window, so several copies of a short
        // text can be on it at the same time.
        ticker->resize(700, CMyTicker::kStripHeight);
    }
    QTemporaryDir archives;
    const QString mrw = QDir(archives.path()).filePath("x.mrw");
    prompts::ScriptedPrompts prompts;
    CPortDoc doc;
    std::unique_ptr<CPortForm> form;
    CPortView* view = nullptr;
    CMyTicker* ticker = nullptr;
};

// New prices reach the entries already scrolling, so no holding shows an old price beside
// its new one; after Restore the strip shows the restored portfolio's text alone.
TEST_F(PortfolioFormTest, TheStripShowsEachHoldingAtItsLatestPriceAlone)
{
    StripWindow w(dir.path());
    CPortView& view = *w.view;
    CMyTicker& ticker = *w.ticker;
    view.SelectRow(8);  // ACME
    commands::Execute({w.form.get()}, CPortView::kCmdAddToTicker);
    view.SelectRow(2);  // IBM
    commands::Execute({w.form.get()}, CPortView::kCmdAddToTicker);
    ASSERT_EQ(ticker.m_tickerText, "IBM 110.00    ACME 41.25    ");
    // The file prompt's answer is queued before the call, because BackupPortfolio asks for the
    // archive name while it runs. The same path is queued again before Restore.
    w.prompts.fileAnswers = {w.mrw};
    view.BackupPortfolio();  // IBM at 110.00

    // Collects the distinct prices that follow a symbol in all texts now on the strip. With "IBM
    // 110.00" in one copy and "IBM 112.50" in another the set has two members, so a set of one
    // means no old price is left.
    const auto pricesOf = [&](const char* symbol) {
        QSet<QString> prices;
        const QRegularExpression entry(QStringLiteral("\\b%1 (\\S+)").arg(QLatin1String(symbol)));
        for (const QString& text : ticker.ShownTexts())
            for (const QRegularExpressionMatch& m : entry.globalMatch(text))
                prices.insert(m.captured(1));
        return prices;
    };
    // Several passes on the strip, then a quote cycle's new prices.
    for (int i = 0; i < 800 && ticker.ShownTexts().size() < 3; ++i)
        ticker.Tick();
    ASSERT_GE(ticker.ShownTexts().size(), 3);
    // Both IBM holdings take the new price, as they would from a quote. The strip shows IBM once,
    // so a difference between the accounts would make the expected price ambiguous.
    for (PositionRecord& p : w.doc.Model().Positions())
        if (p.Ticker().trimmed() == "IBM")
            p.lastPrice = 112.5;
    // The refresh alone must carry the price to the strip; no tick lies between it and the check,
    // so texts already on the strip have to be rewritten in place.
    view.RefreshGrid();
    EXPECT_EQ(pricesOf("IBM"), QSet<QString>{"112.50"});
    EXPECT_EQ(pricesOf("ACME"), QSet<QString>{"41.25"});
    // Entries that come in later must carry the new price too, not a remembered old text.
    for (int i = 0; i < 400; ++i) {
        ticker.Tick();
        ASSERT_EQ(pricesOf("IBM"), QSet<QString>{"112.50"}) << "tick " << i;
    }

    w.prompts.fileAnswers = {w.mrw};
    // A return of 1 means the restore went through. The texts are then compared with m_tickerText,
    // so a copy left from before the restore would show up as a difference.
    ASSERT_EQ(view.RestorePortfolio(false), 1);
    for (int i = 0; i < 800 && ticker.ShownTexts().size() < 3; ++i)
        ticker.Tick();
    for (const QString& text : ticker.ShownTexts())
        EXPECT_EQ(text, ticker.m_tickerText);
    EXPECT_EQ(pricesOf("IBM").size(), 1u);
}

// Restore replaces what the strip scrolls at once: an archive holding other entries than
// those now passing shows only its own, none of the strip's old ones left running.
TEST_F(PortfolioFormTest, RestoreStartsTheStripOverWithTheRestoredHoldings)
{
    StripWindow w(dir.path());
    CPortView& view = *w.view;
    CMyTicker& ticker = *w.ticker;
    view.SelectRow(2);  // IBM
    commands::Execute({w.form.get()}, CPortView::kCmdAddToTicker);
    w.prompts.fileAnswers = {w.mrw};
    commands::Execute({w.form.get()}, CPortView::kCmdSave);  // saves, then makes the backup asked for
    ASSERT_TRUE(QFileInfo::exists(w.mrw));

    // The strip now scrolls ACME alone.
    view.SelectRow(8);
    // ACME is added before IBM is removed, so the strip does not fall back to its hint in between.
    commands::Execute({w.form.get()}, CPortView::kCmdAddToTicker);
    view.SelectRow(2);
    commands::Execute({w.form.get()}, CPortView::kCmdRemoveFromTicker);
    ASSERT_EQ(ticker.m_tickerText, "ACME 41.25    ");
    // An empty strip does not count as a match: all_of is true for an empty list, which would let
    // the loop below end before anything was shown.
    const auto showsOnly = [&ticker](const QString& text) {
        const QStringList shown = ticker.ShownTexts();
        return !shown.isEmpty() && std::all_of(shown.begin(), shown.end(), [&text](const QString& s) { return s == text; });
    };
    // Removing IBM changes m_tickerText at once, but texts with IBM still have to scroll off.
    // Waiting for them makes sure that any ACME text seen after Restore is a leftover.
    for (int i = 0; i < 2000 && !showsOnly("ACME 41.25    "); ++i)
        ticker.Tick();
    ASSERT_TRUE(showsOnly("ACME 41.25    ")) << ticker.ShownTexts().join('|').toStdString();

    w.prompts.fileAnswers = {w.mrw};
    ASSERT_EQ(view.RestorePortfolio(false), 1);
    EXPECT_EQ(ticker.m_tickerText, "IBM 110.00    ");
    // A single tick is enough to bring in the restored text, and far too few to scroll ACME away,
    // so a strip that merely waited for the end of a pass would fail here.
    ticker.Tick();
    EXPECT_TRUE(showsOnly("IBM 110.00    ")) << ticker.ShownTexts().join('|').toStdString();
}

TEST_F(PortfolioFormTest, ContextMenusOfAccountAndInvestmentRows)
{
    CPortDoc doc(dir.path());
    doc.OnNewDocument();
    CPortForm form(doc);
    form.resize(1000, 400);
    form.show();
    CPortView& view = *form.View();
    // Offline is set explicitly, since the flag decides whether the quote and news items are
    // enabled; TearDown puts the old value back.
    g_bOnline = 0;
    // The menu of a row: the items it has and has not, those enabled and not (offline),
    // and the row it selects.
    struct MenuCase {
        const char* what;
        int row, col;
        QStringList has, hasNot, enabled, disabled;
        int position, account;
    };
    const MenuCase cases[] = {
        {"IBM of the Brokerage", 2, 4,
         {"&Investment Details...", "&Delete Investment", "&Add to Ticker", "Reinvested LT Capital Gain"}, {},
         {"Technical Anal&ysis..."}, {"&Quote...", "&News..."}, 1, 0},
        {"the second account", 6, 3, {"&Account Details...", "&Delete Account"}, {"Technical Anal&ysis..."}, {}, {}, -1, 1},
    };
    for (const MenuCase& c : cases) {
        // The click itself selects the row and opens the menu, so the selection is checked without
        // an earlier SelectRow.
        view.OnRButtonClickedRowCol(c.row, c.col, {}, view.mapToGlobal(QPoint(50, 50)));
        ASSERT_NE(view.LastMenu(), nullptr) << c.what;
        const QStringList items = Items(view.LastMenu());
        const QStringList enabled = Items(view.LastMenu(), true);
        for (const QString& text : c.has)
            EXPECT_TRUE(items.contains(text)) << c.what << ": " << text.toStdString();
        for (const QString& text : c.hasNot)
            EXPECT_FALSE(items.contains(text)) << c.what << ": " << text.toStdString();
        for (const QString& text : c.enabled)
            EXPECT_TRUE(enabled.contains(text)) << c.what << ": " << text.toStdString();
        for (const QString& text : c.disabled)
            EXPECT_FALSE(enabled.contains(text)) << c.what << ": " << text.toStdString();
        // Checked while the menu is open, because its commands act on the selected row and would
        // otherwise hit another holding.
        EXPECT_EQ(view.SelPosition(), c.position) << c.what;
        EXPECT_EQ(view.SelAccount(), c.account) << c.what;
        view.LastMenu()->close();
    }

    // The cash row opens its sheet, no menu; the portfolio total does nothing.
    QPointer<QMenu> before = view.LastMenu();
    view.OnRButtonClickedRowCol(4, 3, {}, {});
    EXPECT_EQ(sheets, std::vector<int>{CPortView::kCmdInvestmentDetails});
    EXPECT_EQ(view.SelRowKind(), ROWKIND_CASH);
    // The count stays at 1, so the click on the total added no sheet to the one from the cash row.
    view.OnRButtonClickedRowCol(10, 3, {}, {});
    EXPECT_EQ(sheets.size(), 1u);

    // A chosen item runs on the view: Technical Analysis without the company in the list.
    view.OnRButtonClickedRowCol(3, 4, {}, view.mapToGlobal(QPoint(50, 50)));
    for (QAction* a : view.LastMenu()->actions())
        if (a->text() == "Technical Anal&ysis...")
            a->trigger();
    EXPECT_EQ(prompts.LastText(), "Historical prices are not available for this security.");
    EXPECT_EQ(prompts.asked.back().caption, "Message");
}

TEST_F(PortfolioFormTest, RightClickChartsThePieOfTheClickedAccount)
{
    CPortDoc doc(dir.path());
    doc.OnNewDocument();
    CPortForm form(doc);
    form.resize(1000, 400);
    form.show();
    CPortView& view = *form.View();
    // Filled by the runner when a chart is opened. The account starts at -1, which matches no
    // account of the sample, so a runner that was not called cannot pass for account 0.
    struct Seen {
        int command = 0;
        int32_t account = -1;
        QString title;
    } seen;
    // Stands in for the modal chart dialog. The chart must be drawn first, as its title is read
    // from the finished graph. The runner holds a reference to the local seen, so it is removed at
    // the end of the test.
    CFundamentalChart::SetModalRunner([&seen](CFundamentalChart& chart) {
        chart.DrawChartByCommand(chart.m_nChartCommand, chart.m_nChartStyle);
        seen.command = chart.m_nChartCommand;
        seen.account = chart.m_pieAccount.id;
        seen.title = chart.Graph().title.text;
        return 1;
    });
    // Looks for the item inside the charting popup alone and returns false when it is not there,
    // so a renamed or missing item fails the ASSERT and not the later comparisons.
    auto choose = [&view](const QString& text) {
        for (QAction* a : view.LastMenu()->actions())
            if (a->menu() && a->text() == "P&ortfolio Charting")
                for (QAction* item : a->menu()->actions())
                    if (item->text() == text) {
                        item->trigger();
                        return true;
                    }
        return false;
    };
    // An investment of each account: the pie is that account's.
    for (int account = 0; account < 2; ++account) {
        // Searches for the account's first investment row, skipping headers, cash and totals. If
        // none is found, row ends one past GetRowCount and the ASSERT_LE stops the test.
        int row = 1;
        for (; row <= view.GetRowCount(); ++row) {
            view.SelectRow(row);
            if (view.SelRowKind() == ROWKIND_INVESTMENT && view.SelAccount() == account)
                break;
        }
        ASSERT_LE(row, view.GetRowCount()) << account;
        view.OnRButtonClickedRowCol(row, 4, {}, view.mapToGlobal(QPoint(50, 50)));
        ASSERT_NE(view.LastMenu(), nullptr);
        ASSERT_TRUE(choose(account == 0 ? "&Asset Allocation" : "&Safety Rank"));
        view.LastMenu()->close();
        // The two accounts use different charts, so values left from the first pass cannot satisfy
        // the second. The title of the Safety Rank item's chart is "Safety File", not the menu's
        // text.
        EXPECT_EQ(seen.command, account == 0 ? 165 : 169);
        EXPECT_EQ(seen.title, account == 0 ? "Asset Allocation" : "Safety File");
        EXPECT_EQ(seen.account, doc.Model().Accounts()[size_t(account)].id);
    }
    CFundamentalChart::SetModalRunner({});
}

TEST_F(PortfolioFormTest, DeletesAskFirstAndKeepTheRest)
{
    CPortDoc doc(dir.path());
    doc.OnNewDocument();
    CPortView view(doc);
    PortfolioModel& model = doc.Model();
    // Both amounts are taken before anything is deleted, since deleting a position moves the ones
    // behind it to lower indexes.
    const double cashBefore = model.Accounts()[0].cashBalance;
    const double zetaCost = model.Positions()[2].costBasis;

    view.SelectRow(3);  // Zeta
    // No must leave all five positions: cash, IBM, Zeta, IBM and ACME.
    prompts.answers = {prompts::Answer::No};
    EXPECT_TRUE(commands::Execute({&view}, CPortView::kCmdDelete));
    EXPECT_EQ(prompts.LastText(),
              "Deleting this investment will delete all transactions associated with it. Do you wish to continue?");
    EXPECT_EQ(model.Positions().size(), 5u);

    prompts.answers = {prompts::Answer::Yes};
    commands::Execute({&view}, CPortView::kCmdDelete);
    EXPECT_EQ(model.Positions().size(), 4u);
    // Deleting Zeta also deletes its buy, so the cash spent comes back: 100 x 22.345 = 2234.50.
    EXPECT_NEAR(model.Accounts()[0].cashBalance, cashBefore + zetaCost, 1e-9);
    EXPECT_EQ(view.GetRowCount(), 9);

    // Deleting the first account renumbers the other one and keeps its holdings.
    view.SelectRow(1);
    prompts.answers = {prompts::Answer::Yes};
    commands::Execute({&view}, CPortView::kCmdDelete);
    ASSERT_EQ(model.Accounts().size(), 1u);
    EXPECT_EQ(QString::fromLatin1(model.Accounts()[0].name), "Retirement");
    EXPECT_EQ(model.Accounts()[0].id, 0);
    ASSERT_EQ(model.Positions().size(), 2u);
    for (const PositionRecord& p : model.Positions())
        EXPECT_EQ(p.accountId, 0);

    // Delete Portfolio: Cancel changes nothing; Yes writes an empty portfolio and starts a new account.
    prompts.answers = {prompts::Answer::Cancel};
    commands::Execute({&view}, CPortView::kCmdDeletePortfolio);
    EXPECT_EQ(model.Accounts().size(), 1u);
    EXPECT_EQ(prompts.asked.back().caption, "Warning!");
    prompts.answers = {prompts::Answer::Yes};
    commands::Execute({&view}, CPortView::kCmdDeletePortfolio);
    EXPECT_EQ(view.GetRowCount(), 0);
    EXPECT_EQ(sheets, std::vector<int>{CPortView::kCmdNewAccount});
    // A second model reads the folder again, so the check covers the files written and not just
    // the emptied model in memory.
    PortfolioModel reread;
    reread.Load(dir.path());
    EXPECT_TRUE(reread.Accounts().empty());
    EXPECT_TRUE(reread.Positions().empty());
}

TEST_F(PortfolioFormTest, SelectionFollowsItsRowThroughRefreshes)
{
    CPortDoc doc(dir.path());
    doc.OnNewDocument();
    CPortView view(doc);
    EXPECT_EQ(view.SelectedRow(), 1);  // the first account is current after loading
    view.OnLButtonClickedRowCol(8, 4, {}, {});  // ACME of the Retirement
    ASSERT_EQ(Cell(view, view.SelectedRow(), kColTicker), "ACME");
    // Collapsing hides the four rows below the header, so ACME moves from row 8 to row 4. The
    // click selects the header, which is why ACME is clicked again there.
    view.OnLButtonClickedRowCol(1, 1, {}, {});  // collapse the Brokerage above it
    EXPECT_EQ(view.SelectedRow(), 1);
    view.OnLButtonClickedRowCol(4, 4, {}, {});
    ASSERT_EQ(Cell(view, view.SelectedRow(), kColTicker), "ACME");
    view.OnLButtonClickedRowCol(1, 1, {}, {});  // expanding moves ACME down
    EXPECT_EQ(view.SelectedRow(), 1);
    // The click that expanded the account left the selection on row 1, so ACME is chosen again
    // before sorting.
    view.SelectRow(8);
    view.OnHeaderDblClk(0, 1 + kColTicker);
    view.OnHeaderDblClk(0, 1 + kColTicker);  // descending: ACME after IBM
    // The first double click sorts ascending and the second descending; the selection must stay
    // with the holding through both, not merely with the row number.
    EXPECT_EQ(Cell(view, view.SelectedRow(), kColTicker), "ACME");
    EXPECT_EQ(view.SelectedRow(), 8);
    EXPECT_EQ(view.ComposeStyle(8, 4).GetInterior(), QColor(0, 0, 128));
}

TEST_F(PortfolioFormTest, ViewCommandsWriteTheirOptions)
{
    CPortDoc doc(dir.path());
    doc.OnNewDocument();
    CPortView view(doc);
    EXPECT_TRUE(commands::Update({&view}, CPortView::kCmdUpdatePricesAutomatically).checked);
    commands::Execute({&view}, CPortView::kCmdUpdatePricesAutomatically);
    EXPECT_EQ(Profile::User().GetInt("Portfolio", "AutoUpdate", 1), 0);
    EXPECT_FALSE(commands::Update({&view}, CPortView::kCmdUpdatePricesAutomatically).checked);
    // Switched back on, because the option is kept in the shared user profile and SetUp does not
    // clear it.
    commands::Execute({&view}, CPortView::kCmdUpdatePricesAutomatically);

    // Accounts closed are hidden when View All Accounts is off.
    doc.Model().Accounts()[1].isClosed = 1;
    commands::Execute({&view}, CPortView::kCmdViewAllAccounts);
    EXPECT_EQ(Profile::User().GetInt("Portfolio", "ViewAllAccounts", 1), 0);
    EXPECT_EQ(view.GetRowCount(), 6);
    commands::Execute({&view}, CPortView::kCmdViewAllAccounts);
    EXPECT_EQ(view.GetRowCount(), 10);

    // Entry commands are off in the grouped modes.
    EXPECT_TRUE(commands::Update({&view}, CPortView::kCmdRecordBuy).enabled);
    EXPECT_TRUE(commands::Update({&view}, CPortView::kCmdNewInvestment).enabled);
    view.SetGroupBy(PortfolioGrid::ByRisk);
    EXPECT_FALSE(commands::Update({&view}, CPortView::kCmdRecordBuy).enabled);
    EXPECT_FALSE(commands::Update({&view}, CPortView::kCmdNewInvestment).enabled);
    EXPECT_FALSE(commands::Update({&view}, 38022).enabled);

    // The window's menu carries the commands, Work Offline of the File menu among them.
    const std::vector<MenuItem> menu = PortfolioMenu({MenuItem{0, "&File", {MenuItem{38021, "&Work Offline", {}, {}}}, {}},
                                                      MenuItem{0, "&Help", {}, {}}});
    QStringList texts;
    // std::function is needed because the lambda calls itself by name to go down into nested
    // popups.
    std::function<void(const std::vector<MenuItem>&)> walk = [&](const std::vector<MenuItem>& items) {
        for (const MenuItem& m : items) {
            texts << m.text;
            walk(m.items);
        }
    };
    walk(menu);
    for (const char* t : {"&Work Offline", "&Update Prices Now", "Update Prices Automatically", "&Show Sold Securities",
                          "&View All Accounts", "Customize Column Set...", "&Restore...", "New &Portfolio",
                          "New In&vestment...", "Record Other Transaction", "Cash Deposit", "Interest Expense", "Misc",
                          "Return of Capital"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(t))) << t;
    EXPECT_EQ(menu.back().text, "&Help");
}

TEST_F(PortfolioFormTest, IconClicksOpenNewsAndReportPages)
{
    std::vector<int> opened;
    // The opener captures the local vector by reference, so it is cleared before the test ends. It
    // records the kind of window in place of opening one.
    theApp().SetWindowOpener([&](int kind) { opened.push_back(kind); });
    CPortDoc doc(dir.path());
    doc.OnNewDocument();
    CPortView view(doc);
    view.OnLButtonClickedRowCol(2, 1, {}, {});
    ASSERT_EQ(opened, std::vector<int>{0});
    EXPECT_TRUE(theApp().m_strNextUrl.endsWith("/marrowby/quote.asp?Symbol=IBM&Mode=NEWS")) << theApp().m_strNextUrl.toStdString();
    // A rank change without the company list to find the company opens nothing.
    doc.Model().Positions()[1].rankChangeCode = 21;
    view.OnLButtonClickedRowCol(2, 2, {}, {});
    EXPECT_EQ(opened.size(), 1u);
    theApp().SetWindowOpener({});
}

TEST_F(PortfolioFormTest, CustomizeColumnSetAppliesAndWritesTheDefaultView)
{
    // This test works the real column set dialog, so the portfolio windows are installed before
    // the command is run.
    InstallPortfolioWindows();
    CPortDoc doc(dir.path());
    doc.OnNewDocument();
    CPortView view(doc);
    // The steps are handed over before the command, since the dialog is open while Execute runs
    // and has to be worked and closed from inside it.
    testutil::DriveDialog<CCustomizePortfolioColumns>("column set", [](CCustomizePortfolioColumns* dlg) {
        // Opening applies the default (no default.kwp: every column).
        EXPECT_EQ(dlg->Selected()->count(), 44);
        EXPECT_EQ(dlg->Available()->count(), 0);
        // All columns go to the Available list first, which makes the picks below predictable.
        // Market Value is shown first and Ticker second, so the order is wrong until MoveUp swaps
        // them.
        dlg->HideAll();
        dlg->Available()->setCurrentRow(7);  // "Market Value"
        dlg->Show();
        dlg->Show();  // nothing chosen now: the first, "Ticker"
        dlg->Selected()->setCurrentRow(1);
        dlg->MoveDown();  // the last stays last
        EXPECT_EQ(dlg->SelectedIds(), (std::vector<int>{kColMarketValue, kColTicker}));
        dlg->MoveUp();
        EXPECT_EQ(dlg->SelectedIds(), (std::vector<int>{kColTicker, kColMarketValue}));
        dlg->accept();
    });
    commands::Execute({&view}, CPortView::kCmdCustomizeColumns);
    // Columns 0, 1 and 2 stay in front and frozen whatever is chosen, and are not offered in the
    // dialog. The chosen two therefore land in grid columns 4 and 5, and the saved view has two
    // entries, not five.
    EXPECT_EQ(view.Grid().Columns(), (std::vector<int>{0, 1, 2, kColTicker, kColMarketValue}));
    EXPECT_EQ(view.GetFrozenCols(), 3);
    EXPECT_EQ(view.ComposeStyle(0, 5).GetValue(), "Market Value");
    EXPECT_EQ(view.ComposeStyle(2, 4).GetValue(), "IBM");  // the ticker column moved up
    std::vector<ColumnViewEntry> saved;
    ASSERT_TRUE(ReadColumnView(QDir(dir.path()).filePath("default.kwp"), saved));
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].id, kColTicker);

    // Cancel keeps what opening applied; Reset to Default brings every column back.
    testutil::DriveDialog<CCustomizePortfolioColumns>("column set reset", [](CCustomizePortfolioColumns* dlg) {
        // The count of 2 shows that the dialog opened with the saved default view. Reset takes
        // effect at once, so leaving by reject does not bring the two columns back, and the file
        // is gone.
        EXPECT_EQ(dlg->Selected()->count(), 2);
        dlg->ResetToDefault();
        EXPECT_EQ(dlg->Selected()->count(), 44);
        dlg->reject();
    });
    commands::Execute({&view}, CPortView::kCmdCustomizeColumns);
    EXPECT_EQ(view.GetColCount(), kPortfolioColumnCount);
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath("default.kwp")));
}

TEST_F(PortfolioFormTest, ListGridsHighlightTheClickedRow)
{
    CGridTransCtrl trans;
    EXPECT_EQ(trans.Headers(), QStringList({"Date", "Action", "Price", "Quantity", "Fee", "Total"}));
    trans.SetRows({{"05/01/2024", "Buy", "10.00", "100.0000", "15.00", "1,015.00"},
                   {"06/01/2024", "Div", "", "", "", "25.00"}});
    // Filling the grid chooses no row: 0 is the header row, and data rows start at 1.
    EXPECT_EQ(trans.m_nClickedRow, 0);
    trans.OnLButtonClickedRowCol(2, 3, {}, {});
    EXPECT_EQ(trans.HighlightedRows(), QList<int>({2}));
    EXPECT_EQ(trans.m_nClickedRow, 2);
    // A selection made by code must leave m_nClickedRow alone, so it keeps naming the transaction
    // the user clicked.
    trans.SelectRange(grid::GridRange{1, 1, 1, 6});
    EXPECT_EQ(trans.m_nClickedRow, 2);  // only clicks move it

    CGridListCtrl lookup;
    EXPECT_EQ(lookup.Headers(), QStringList({"Symbol", "Name"}));
    lookup.SetRows({{"IBM", "International Machines"}, {"ACME", "Acme Widgets"}});
    lookup.OnLButtonClickedRowCol(2, 2, {}, {});
    EXPECT_EQ(lookup.HighlightedRows(), QList<int>({2}));
    EXPECT_EQ(CGridListCtrl(QStringLiteral("LAYOUT13")).GetColCount(), 0);
}

} // namespace

} // namespace portfolio_form_test
