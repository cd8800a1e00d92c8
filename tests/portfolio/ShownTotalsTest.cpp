// The portfolio window's totals are the sums of the rows it shows: holdings sold whole
// count while Show Sold lists them, hidden accounts count nothing, and an account folded
// away counts as it would unfolded, its row showing its totals.
#include "online/core/OnlineFlags.h"
#include "platform/core/CommandTarget.h"
#include "platform/core/Profile.h"
#include "portfolio/core/HoldingPages.h"
#include "portfolio/core/PortfolioSummary.h"
#include "portfolio/core/TransactionEntry.h"
#include "portfolio/ui/CMyDialogBar.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortForm.h"
#include "portfolio/ui/CPortView.h"
#include "portfolio/ui/PortfolioEntry.h"
#include "portfolio/ui/PortfolioSheets.h"
#include "portfolio/ui/PortfolioWindow.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/TestUtil.h"
#include "tests/portfolio/PortfolioFixture.h"
#include "tests/portfolio/ShownTotals.h"

#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace shown_totals_test {

using namespace portfolio;
using namespace portfolio::test;

namespace {

// A window of its own (grid, ticker strip and status bar): its profile (Show Sold off),
// offline, on a portfolio saved in `dir`.
class ShownTotals : public ::testing::Test {
protected:
    void SetUp() override
    {
        Profile::SetUserFile(dir.filePath("user.ini"));
        online = g_bOnline;
        g_bOnline = 0;
    }
    void TearDown() override
    {
        Close();
        CPortView::SetSheetRunner({});
        g_bOnline = online;
    }
    void Open()
    {
        doc = std::make_unique<CPortDoc>(dir.path());
        ASSERT_TRUE(doc->OnNewDocument());
        form = std::make_unique<CPortForm>(*doc);
        view = form->View();
    }
    void Close()
    {
        view = nullptr;
        form.reset();
        doc.reset();
    }
    int RowOf(GridRow::Type type, const QString& tickerOrAccount = {}) const
    {
        const auto& model = doc->Model();
        for (int row = 1; row <= view->GetRowCount(); ++row) {
            const GridRow& r = view->Grid().Rows()[size_t(row - 1)];
            if (r.type != type)
                continue;
            if (tickerOrAccount.isEmpty() || (r.position >= 0 && model.Positions()[size_t(r.position)].Ticker().trimmed() == tickerOrAccount) ||
                (type == GridRow::Account && model.Accounts()[size_t(r.account)].Name() == tickerOrAccount))
                return row;
        }
        return 0;
    }
    std::string Shown(int row, int id) const { return view->ComposeStyle(row, 1 + id).GetValue().trimmed().toStdString(); }
    std::string Totals() const { return TotalsNotAddingUp(*view).join(QLatin1Char('\n')).toStdString(); }

    // A click on the box of an account's row.
    void Fold(int account)
    {
        const int row = RowOf(GridRow::Account, doc->Model().Accounts()[size_t(account)].Name());
        ASSERT_GT(row, 0);
        view->OnLButtonClickedRowCol(row, 1, Qt::NoModifier, QPoint());
    }

    // The random steps' portfolio: Brokerage and Retirement with cash, College without, each
    // given a deposit (College's bought nothing yet); opened with Show Sold off and every
    // account listed.
    void OpenForSteps();
    // One step a user takes in the window, chosen at random (its name in `step`): buys, sales
    // in part and whole, short sales and covers in part and whole, dividends, cash, new
    // prices, Show Sold, View All Accounts, sub-totals, accounts closed, collapsed and
    // expanded. `day` goes forward with the steps.
    void RandomStep(std::mt19937& random, int& day, std::string& step);
    // The totals worked out by hand from what the steps entered (`entered`), apart from the
    // program's figures, against the Portfolio Value row, each account's row of totals and
    // the status bar's Today's Gain: Market Value, Today's Gain and Commissions to the cent.
    // One line for each figure that differs.
    std::string TotalsByHandDiffer() const;
    // 60 random steps from the steps' portfolio for each seed (seeded, so that a failure comes
    // back the same), `check` after each one; stops at the first fatal failure.
    void EveryStep(std::initializer_list<unsigned> seeds, const std::function<void()>& check);

    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<CPortDoc> doc;
    std::unique_ptr<CPortForm> form;
    CPortView* view = nullptr;
    int online = 0;

    // What the steps typed in and set, in whole units: each holding's shares (in tenths, below
    // 0 while sold short), price and change (in ten-thousandths) and commissions (in cents),
    // by account and ticker; each account's cash (in cents).
    struct EnteredHolding {
        long long tenths = 0, price = 0, change = 0, commissions = 0;
    };
    struct Entered {
        std::map<std::pair<int, std::string>, EnteredHolding> holdings;
        long long cash[3] = {};
    } entered;
};

void ShownTotals::OpenForSteps()
{
    Close();
    {
        PortfolioFixture f;
        f.model.AddAccount(QStringLiteral("Retirement"));
        f.model.AddAccount(QStringLiteral("College"));
        f.Account(2).tracksCash = 0;
        f.RecordCash(f.Cash(0), kDeposit, 400, 50000.0);
        f.RecordCash(f.Cash(1), kDeposit, 400, 20000.0);
        ASSERT_TRUE(f.model.SaveFiles(dir.path()).ok);
    }
    entered = Entered{{}, {5000000, 2000000, 0}};
    Profile::User().WriteInt(QStringLiteral("Portfolio"), QStringLiteral("ShowSoldSecurites"), 0);
    Profile::User().WriteInt(QStringLiteral("Portfolio"), QStringLiteral("ViewAllAccounts"), 1);
    Open();
}

void ShownTotals::EveryStep(std::initializer_list<unsigned> seeds, const std::function<void()>& check)
{
    for (const unsigned seed : seeds) {
        SCOPED_TRACE(seed);
        OpenForSteps();
        ASSERT_FALSE(HasFatalFailure());
        std::mt19937 random(seed);
        int day = 304;
        for (int n = 0; n < 60; ++n) {
            std::string step;
            RandomStep(random, day, step);
            ASSERT_FALSE(HasFatalFailure()) << "at step " << n << ": " << step;
            SCOPED_TRACE("after step " + std::to_string(n) + ": " + step);
            check();
            if (HasFatalFailure())
                return;
        }
    }
}

void ShownTotals::RandomStep(std::mt19937& random, int& day, std::string& step)
{
    static const char* const tickers[] = {"AAA", "BBB", "CCC", "DDD"};
    static const char* const shorted[] = {"SSS", "TTT"};  // sold short, never bought
    PortfolioModel& model = doc->Model();
    const auto below = [&random](int n) { return int(random() % unsigned(n)); };
    const auto price = [&] { return (1000 + below(60000)) / 1000.0; };  // 1.000 to 60.999
    day -= 4;  // the steps' dates follow each other
    const auto record = [&](int account, int32_t kind, const QString& ticker, int32_t assetClass, EntryFigures figures) {
        view->SelectAccount(account);
        return RecordEntry(*view, EntryRequest{kind, assetClass, ticker, {}, kNow.date().addDays(-day), figures});
    };
    const auto entry = [&](int account, const QString& ticker) -> EnteredHolding& {
        return entered.holdings[{account, ticker.trimmed().toStdString()}];
    };
    // A trade of shares, as typed in: the holding's shares, commissions and the account's cash
    // move by its figures; a holding new to the window gets its first quote.
    const auto trade = [&](int account, int32_t kind, const QString& ticker, double quantity, double at, double commission) {
        const double total = CentsOf(EntryTotal(kind, kStock, quantity, at, commission));
        ASSERT_TRUE(record(account, kind, ticker, kStock, {quantity, at, commission, total}));
        EnteredHolding& e = entry(account, ticker);
        const bool adds = kind == kBuy || kind == kCover;
        e.tenths += (adds ? 1 : -1) * std::llround(quantity * 10.0);
        e.commissions += std::llround(commission * 100.0);
        entered.cash[account] += (adds ? -1 : 1) * std::llround(total * 100.0);
        PositionRecord& p = model.Positions()[size_t(view->SelPosition())];
        if (IsMissing(p.lastPrice)) {  // as its first quote brings
            p.lastPrice = at;
            p.change = (below(200) - 100) / 1000.0;
            e.price = std::llround(p.lastPrice * 10000.0);
            e.change = std::llround(p.change * 10000.0);
            view->RefreshGrid();
        }
    };
    // The holdings of an account that hold shares (`sign` 1), or owe them, sold short (-1).
    const auto held = [&](int account, int sign) {
        std::vector<int> out;
        for (int i = 0; i < int(model.Positions().size()); ++i) {
            const PositionRecord& p = model.Positions()[size_t(i)];
            if (p.accountId == model.Accounts()[size_t(account)].id && !p.IsCash() && sign * p.quantity > 0.0)
                out.push_back(i);
        }
        return out;
    };
    const int account = below(3);
    const double commissions[] = {0.0, 4.95, 7.99};
    const double commission = commissions[below(3)];
    const std::vector<int> shares = held(account, 1), owed = held(account, -1);
    const int what = below(100);
    // Now and then the steps go short: shares sold short, then covered in part or whole.
    const bool shortSide = what < 10;
    const std::vector<int>& closable = shortSide ? owed : shares;
    if ((shortSide ? what < 6 : what < 30) || closable.empty()) {
        step = shortSide ? "sold short" : "buy";
        const QString ticker = QString::fromLatin1(shortSide ? shorted[below(2)] : tickers[below(4)]);
        const double quantity = (1 + below(3000)) / (below(2) ? 1.0 : 10.0), at = price();
        trade(account, shortSide ? kShort : kBuy, ticker, quantity, at, commission);
    } else if (what < 50) {
        const PositionRecord& p = model.Positions()[size_t(closable[size_t(below(int(closable.size())))])];
        const double owned = std::fabs(p.quantity);
        const bool whole = below(2) || owned < 2.0;
        step = std::string(shortSide ? "covered" : "sold") + (whole ? " whole" : " in part");
        const double quantity = whole ? owned : std::max(1.0, std::floor(owned * (1 + below(99)) / 100.0));
        trade(account, shortSide ? kCover : kSell, p.Ticker().trimmed(), quantity, price(), commission);
    } else if (what < 58) {
        step = "dividend";
        const PositionRecord& p = model.Positions()[size_t(shares[size_t(below(int(shares.size())))])];
        const double amount = (1 + below(50000)) / 100.0;
        ASSERT_TRUE(record(account, kDiv, p.Ticker().trimmed(), kStock, {0.0, 0.0, 0.0, amount}));
        entered.cash[account] += std::llround(amount * 100.0);
    } else if (what < 64 && account < 2) {
        step = "cash";
        const double amount = (1 + below(300000)) / 100.0;
        const int32_t kind = below(2) ? kDeposit : kWithdr;
        ASSERT_TRUE(record(account, kind, QStringLiteral("<CASH>"), kCashClass, {1.0, amount, 0.0, amount}));
        entered.cash[account] += (kind == kDeposit ? 1 : -1) * std::llround(amount * 100.0);
    } else if (what < 74) {
        step = "new prices";
        for (const std::vector<int>* of : {&shares, &owed})
            for (int i : *of) {
                PositionRecord& p = model.Positions()[size_t(i)];
                p.lastPrice = (10000 + below(600000)) / 10000.0;  // to four decimals
                p.change = (below(2000) - 1000) / 10000.0;
                entry(account, p.Ticker()).price = std::llround(p.lastPrice * 10000.0);
                entry(account, p.Ticker()).change = std::llround(p.change * 10000.0);
            }
        view->RefreshGrid();
    } else if (what < 81) {
        step = "Show Sold Securities";
        ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdShowSold));
    } else if (what < 91) {
        step = "account collapsed or expanded";
        if (RowOf(GridRow::Account, model.Accounts()[size_t(account)].Name()) > 0)
            Fold(account);
    } else if (what < 95) {
        step = "sub-totals";
        view->Grid().subTotals = !view->Grid().subTotals;
        view->RefreshGrid();
    } else if (what < 98) {
        step = "account closed or opened";
        model.Accounts()[size_t(account)].isClosed = !model.Accounts()[size_t(account)].isClosed;
        view->RefreshGrid();
    } else {
        step = "View All Accounts";
        ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdViewAllAccounts));
    }
}

std::string ShownTotals::TotalsByHandDiffer() const
{
    const PortfolioModel& model = doc->Model();
    const PortfolioGrid& grid = view->Grid();
    // Hundred-thousandths (tenths of a share times ten-thousandths of a dollar) to cents, half
    // away from zero as amounts are shown.
    const auto cents = [](long long units) { return (units < 0 ? -1 : 1) * ((std::llabs(units) + 500) / 1000); };
    struct Sums {
        long long value = 0, today = 0, commissions = 0;
    };
    std::vector<Sums> ofAccount(model.Accounts().size());
    for (const auto& [key, e] : entered.holdings) {
        if (e.tenths == 0 && !grid.showSold)
            continue;  // no shares left, no row
        Sums& s = ofAccount[size_t(key.first)];
        // Shares sold short are owed: their worth, and what the day's change makes of it, count
        // against the account.
        s.value += cents(e.tenths * e.price);
        s.today += cents(e.tenths * e.change);
        s.commissions += e.commissions;
    }
    // Brokerage and Retirement keep cash; College keeps none.
    for (size_t a = 0; a < 2; ++a)
        ofAccount[a].value += entered.cash[a];

    std::string out;
    const auto compare = [&](const std::string& what, int row, const Sums& s) {
        for (const auto& [id, byHand] : {std::pair{kColMarketValue, s.value}, {kColToday, s.today}, {kColCommissions, s.commissions}}) {
            const auto at = std::find(grid.Columns().begin(), grid.Columns().end(), id);
            bool ok = at != grid.Columns().end();
            const QString text = ok ? view->ComposeStyle(row, int(at - grid.Columns().begin()) + 1).GetValue() : QString();
            const long long shown = ok ? ShownHundredths(text, &ok) : 0;
            if (!ok || shown != byHand)
                out += what + ", " + PortfolioColumnCaption(id).toStdString() + ": shows \"" + text.trimmed().toStdString() + "\", by hand " +
                       std::to_string(byHand) + " cents\n";
        }
    };
    Sums all;
    for (int a = 0; a < int(model.Accounts().size()); ++a) {
        const AccountRecord& acc = model.Accounts()[size_t(a)];
        if (acc.isClosed && !grid.viewAllAccounts)
            continue;  // hidden, it counts nothing
        all.value += ofAccount[size_t(a)].value;
        all.today += ofAccount[size_t(a)].today;
        all.commissions += ofAccount[size_t(a)].commissions;
        // Its totals: on its own row while folded, else on its Total Account Value row.
        for (int row = 1; row <= int(grid.Rows().size()); ++row) {
            const GridRow& r = grid.Rows()[size_t(row - 1)];
            if (r.account == a && (r.type == GridRow::AccountTotal || (r.type == GridRow::Account && !acc.isExpanded)))
                compare(acc.Name().toStdString(), row, ofAccount[size_t(a)]);
        }
    }
    const int total = RowOf(GridRow::PortfolioTotal);
    if (total == 0)
        out += "no Portfolio Value row\n";
    else
        compare("Portfolio Value", total, all);
    for (int k = 1; k <= 4; ++k)
        if (view->StatusBar()->Caption(k).startsWith(QLatin1String("Today's Gain"))) {
            bool ok = false;
            const QString text = view->StatusBar()->Value(k);
            if (ShownHundredths(text, &ok) != all.today || !ok)
                out += "status bar, Today's Gain: shows \"" + text.toStdString() + "\", by hand " + std::to_string(all.today) + " cents\n";
        }
    return out;
}

// A stock holding named as its ticker, with a quote.
int PricedHolding(PortfolioFixture& f, const char* ticker, int account, double last, double change)
{
    const int p = f.Holding(QString::fromLatin1(ticker), kStock, account);
    f.Position(p).SetName(QString::fromLatin1(ticker));
    f.Position(p).lastPrice = last;
    f.Position(p).change = change;
    return p;
}

// Brokerage: cash, IBM sold in part (a realised gain of 123.43), ACME, and OLD bought and
// sold whole at a loss of 5.88, each trade with a commission of 4.95; Retirement: ACME.
void SaveSoldWholeFixture(const QString& folder)
{
    PortfolioFixture f;
    f.model.AddAccount(QStringLiteral("Retirement"));
    f.RecordCash(f.Cash(0), kDeposit, 100, 20000.0);
    const auto holding = [&f](const char* ticker, int account, double last, double change) {
        return PricedHolding(f, ticker, account, last, change);
    };
    const int ibm = holding("IBM", 0, 55.0, 0.5);
    f.Record(ibm, Tx{kBuy, 60, 100, 50.0, 4.95});
    f.Record(ibm, Tx{kSell, 30, 40, 53.259, 4.95});
    f.Record(holding("ACME", 0, 41.25, -0.25), Tx{kBuy, 50, 50, 40.0, 4.95});
    const int old = holding("OLD", 0, 31.0, 1.0);
    f.Record(old, Tx{kBuy, 40, 10, 30.0, 4.95});
    f.Record(old, Tx{kSell, 20, 10, 30.402, 4.95});
    f.Record(holding("ACME", 1, 41.25, -0.25), Tx{kBuy, 50, 20, 38.0, 0.0});
    ASSERT_TRUE(f.model.SaveFiles(folder).ok);
}

// With Show Sold off the holding sold whole has no row and counts in no total; the View
// menu's Show Sold Securities lists it at once, worth 0.00, and every total takes in its
// loss and commissions; off again, it leaves the rows and the totals together.
TEST_F(ShownTotals, AHoldingSoldWholeCountsWhileItsRowShows)
{
    SaveSoldWholeFixture(dir.path());
    Open();
    const int brokerage = 0;
    const auto totalOfBrokerage = [&] {
        for (int row = 1; row <= view->GetRowCount(); ++row) {
            const GridRow& r = view->Grid().Rows()[size_t(row - 1)];
            if (r.type == GridRow::AccountTotal && r.account == brokerage)
                return row;
        }
        return 0;
    };
    const struct {
        bool showSold;
        const char *realized, *commissions, *gainPercent;
    } states[] = {
        // Gains 297.03 (IBM 60 x 55 - 3,002.97) and 57.55 (ACME 2,062.50 - 2,004.95) on a
        // cost of 5,007.92: (354.58 + 123.43) / 5,007.92 and (354.58 + 117.55) / 5,007.92.
        {false, "123.43", "14.85", "9.55"},
        {true, "117.55", "24.75", "9.43"},
        {false, "123.43", "14.85", "9.55"},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(s.showSold ? "Show Sold on" : "Show Sold off");
        if (view->Grid().showSold != s.showSold) {
            ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdShowSold));
        }
        const int old = RowOf(GridRow::Investment, QStringLiteral("OLD"));
        EXPECT_EQ(old > 0, s.showSold);
        if (old > 0) {
            EXPECT_EQ(Shown(old, kColMarketValue), "0.00");
            EXPECT_EQ(Shown(old, kColRealizedGain), "(5.88)");
            EXPECT_EQ(Shown(old, kColCommissions), "9.90");
        }
        const int total = totalOfBrokerage();
        ASSERT_GT(total, 0);
        EXPECT_EQ(Shown(total, kColRealizedGain), s.realized);
        EXPECT_EQ(Shown(total, kColCommissions), s.commissions);
        EXPECT_EQ(Shown(total, kColGainPercent), s.gainPercent);
        EXPECT_EQ(Totals(), "");
    }
    EXPECT_TRUE(prompts.asked.empty());
}

// The Account Details page shows the figures of the account's rows, with the grid's Show
// Sold, also while the account is collapsed in the grid.
TEST_F(ShownTotals, AccountDetailsShowTheAccountsRowsCollapsedOrNot)
{
    SaveSoldWholeFixture(dir.path());
    InstallPortfolioWindows();
    Open();
    struct Details {
        std::string securities, realized;
    };
    const auto details = [&] {
        Details s;
        view->SelectRow(RowOf(GridRow::Account, QStringLiteral("Brokerage")));
        testutil::DriveDialog<CPortfolioSheet>("account details", [&](CPortfolioSheet* sheet) {
            auto* page = qobject_cast<CPPageAccountDetails*>(sheet->Tabs()->widget(0));
            ASSERT_NE(page, nullptr);
            s = {page->m_securities->text().toStdString(), page->m_realized->text().toStdString()};
            sheet->reject();
        });
        EXPECT_TRUE(commands::Execute({view}, CPortView::kCmdAccountDetails));
        return s;
    };
    Details s = details();
    EXPECT_EQ(s.securities, "$5362.50");  // IBM 3,300.00 and ACME 2,062.50
    EXPECT_EQ(s.realized, "$123.43");
    view->OnLButtonClickedRowCol(RowOf(GridRow::Account, QStringLiteral("Brokerage")), 1, Qt::NoModifier, QPoint());
    ASSERT_EQ(RowOf(GridRow::Investment, QStringLiteral("IBM")), 0) << "Brokerage collapsed";
    s = details();
    EXPECT_EQ(s.securities, "$5362.50");
    EXPECT_EQ(s.realized, "$123.43");
    ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdShowSold));
    s = details();
    EXPECT_EQ(s.realized, "$117.55");
    EXPECT_EQ(Totals(), "");
}

// Brokerage keeps cash (its switch stored as 2, as some files have it); College keeps none
// (it tracks no cash); Retirement tracks cash but holds no cash holding (a file made so).
// Every trade's money goes through the replay, so College's and Retirement's balances are
// what their trades took, -5,765.69 and -1,999.95.
void SaveCashKindsFixture(const QString& folder)
{
    PortfolioFixture f;
    f.model.AddAccount(QStringLiteral("College"));
    f.model.AddAccount(QStringLiteral("Retirement"));
    f.Account(0).tracksCash = 2;
    f.Account(1).tracksCash = 0;
    f.RecordCash(f.Cash(0), kDeposit, 100, 20000.0);
    const auto holding = [&f](const char* ticker, int account, double last, double change) {
        return PricedHolding(f, ticker, account, last, change);
    };
    f.Record(holding("IBM", 0, 55.0, 0.5), Tx{kBuy, 60, 100, 50.0, 4.95});
    const int acme = holding("ACME", 1, 41.25, -0.25);
    f.Record(acme, Tx{kBuy, 50, 120, 40.0, 4.95});
    f.Record(acme, Tx{kSell, 20, 20, 45.01, 4.95});
    f.Record(holding("ZETA", 1, 18.5, 0.1), Tx{kBuy, 40, 80, 23.1, 7.99});
    f.Record(holding("OLD", 2, 21.0, 0.0), Tx{kBuy, 30, 100, 19.95, 4.95});
    ASSERT_TRUE(f.model.SaveFiles(folder).ok);
}

// The Account Details page shows the figures of the account's rows, whether the account
// keeps cash or not and folded or not: its securities are what its holding rows are worth,
// its cash the Cash row (none for an account that keeps no cash, 0.00 where no cash holding
// stands behind the balance), its equity the Total Account Value and its buying power twice
// that, its gains the Total Account Value's. Folded, the account's row shows those totals.
TEST_F(ShownTotals, AccountDetailsAreTheGridsFiguresOfTheAccount)
{
    SaveCashKindsFixture(dir.path());
    ASSERT_FALSE(HasFatalFailure());
    InstallPortfolioWindows();
    Open();
    const PortfolioModel& model = doc->Model();
    const auto cents = [](const QString& text) {
        bool ok = false;
        const long long value = ShownHundredths(QString(text).remove(QLatin1Char('$')), &ok);
        EXPECT_TRUE(ok) << text.toStdString();
        return value;
    };
    const auto cell = [&](int row, int id) { return view->ComposeStyle(row, 1 + id).GetValue(); };
    struct Case {
        const char* account;
        double balance;    // as the replay leaves it
        const char* cash;  // the page's Cash Balance as shown
    } cases[] = {{"Brokerage", 14995.05, "$14995.05"}, {"College", -5765.69, ""}, {"Retirement", -1999.95, "$0.00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        const int account = RowOf(GridRow::Account, QString::fromLatin1(c.account));
        ASSERT_GT(account, 0);
        const int index = view->Grid().Rows()[size_t(account - 1)].account;
        ASSERT_TRUE(model.Accounts()[size_t(index)].isExpanded);
        EXPECT_NEAR(model.Accounts()[size_t(index)].cashBalance, c.balance, 1e-9);
        // The grid's figures of the account, open: its rows up to its Total Account Value.
        long long securities = 0, cash = 0;
        int row = account + 1;
        for (; view->Grid().Rows()[size_t(row - 1)].type != GridRow::AccountTotal; ++row) {
            const GridRow::Type type = view->Grid().Rows()[size_t(row - 1)].type;
            (type == GridRow::Cash ? cash : securities) += cents(cell(row, kColMarketValue));
        }
        const long long total = cents(cell(row, kColMarketValue)), gain = cents(cell(row, kColGain)),
                        realized = cents(cell(row, kColRealizedGain));
        ASSERT_EQ(total, securities + cash);
        for (const bool folded : {false, true}) {
            SCOPED_TRACE(folded ? "folded" : "open");
            if (folded) {
                Fold(index);
                ASSERT_FALSE(model.Accounts()[size_t(index)].isExpanded);
                const int own = RowOf(GridRow::Account, QString::fromLatin1(c.account));
                EXPECT_EQ(cents(cell(own, kColMarketValue)), total);
                EXPECT_EQ(cents(cell(own, kColGain)), gain);
                EXPECT_EQ(cents(cell(own, kColRealizedGain)), realized);
            }
            view->SelectRow(RowOf(GridRow::Account, QString::fromLatin1(c.account)));
            bool shown = false;
            testutil::DriveDialog<CPortfolioSheet>("account details", [&](CPortfolioSheet* sheet) {
                auto* page = qobject_cast<CPPageAccountDetails*>(sheet->Tabs()->widget(0));
                ASSERT_NE(page, nullptr);
                shown = true;
                EXPECT_EQ(page->m_cashBalance->text().toStdString(), c.cash);
                EXPECT_EQ(cents(page->m_securities->text()), securities);
                EXPECT_EQ(cents(page->m_cashBalance->text()), cash);
                EXPECT_EQ(cents(page->m_equity->text()), total);
                EXPECT_EQ(cents(page->m_buyingPower->text()), 2 * total);
                EXPECT_EQ(cents(page->m_unrealized->text()), gain);
                EXPECT_EQ(cents(page->m_realized->text()), realized);
                sheet->reject();
            });
            ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdAccountDetails));
            EXPECT_TRUE(shown);
        }
        Fold(index);
    }
    EXPECT_EQ(Totals(), "");
    EXPECT_TRUE(prompts.asked.empty());
}

// Random steps a user takes in the window (RandomStep): after each one every total shown is
// the sum of the rows shown. Seeded, so a failure comes back the same.
TEST_F(ShownTotals, EveryTotalIsTheSumOfTheRowsShownAfterEveryStep)
{
    InstallPortfolioWindows();
    int soldHidden = 0, soldShown = 0, collapsed = 0, folded = 0, hidden = 0;
    EveryStep({1u, 2u, 3u, 4u, 5u, 6u}, [&] {
        ASSERT_EQ(Totals(), "");

        // What the steps met, so that the cases that matter are known to be taken.
        const PortfolioModel& model = doc->Model();
        for (const GridRow& r : view->Grid().Rows())
            if (r.type == GridRow::Investment && model.Positions()[size_t(r.position)].quantity == 0.0)
                soldShown++;
        for (int a = 0; a < int(model.Accounts().size()); ++a) {
            const AccountRecord& acc = model.Accounts()[size_t(a)];
            const bool listed = RowOf(GridRow::Account, acc.Name()) > 0;
            hidden += !listed;
            collapsed += listed && !acc.isExpanded;
            folded += listed && acc.tracksCash && (!acc.isExpanded || !view->Grid().subTotals);
            for (const PositionRecord& p : model.Positions())
                soldHidden += listed && acc.isExpanded && p.accountId == acc.id && !p.IsCash() && p.quantity == 0.0 &&
                              !view->Grid().showSold;
        }
    });
    EXPECT_GT(soldHidden, 0);
    EXPECT_GT(soldShown, 0);
    EXPECT_GT(collapsed, 0);
    EXPECT_GT(folded, 0);
    EXPECT_GT(hidden, 0);
}

// Every figure a user reads off the window and what it opens, by what it is: the Portfolio
// Value row, the status bar, each account's figures and its Account Details page, each
// holding's figures (what the alerts, the ticker and the groupings read) and the Portfolio
// Summary report. `shown` keeps each account's totals as a row shows them: its own row
// while folded, its Total Account Value row while open with sub-totals on.
struct Figures {
    std::map<std::string, std::string> all, shown;
};

Figures Read(CPortView& view)
{
    Figures f;
    PortfolioModel& model = view.Document().Model();
    const auto& rows = view.Grid().Rows();
    const auto& columns = view.Grid().Columns();
    const auto number = [](double v) { return QString::number(v, 'g', 17).toStdString(); };
    for (int row = 1; row <= int(rows.size()); ++row) {
        const GridRow& r = rows[size_t(row - 1)];
        const bool accountTotals = r.type == GridRow::AccountTotal ||
                                   (r.type == GridRow::Account && !model.Accounts()[size_t(r.account)].isExpanded);
        if (!accountTotals && r.type != GridRow::PortfolioTotal)
            continue;
        const std::string what = r.type == GridRow::PortfolioTotal ? "Portfolio Value" : model.Accounts()[size_t(r.account)].Name().toStdString();
        for (int c = 4; c <= int(columns.size()); ++c)
            (accountTotals ? f.shown : f.all)[what + ", " + PortfolioColumnCaption(columns[size_t(c - 1)]).toStdString()] =
                view.ComposeStyle(row, c).GetValue().toStdString();
    }
    for (int k = 1; k <= 4; ++k)
        f.all["status bar, " + view.StatusBar()->Caption(k).toStdString()] = view.StatusBar()->Value(k).toStdString();
    for (size_t a = 0; a < model.Accounts().size(); ++a) {
        const AccountRecord& acc = model.Accounts()[a];
        const std::string name = acc.Name().toStdString() + ", ";
        for (const auto& [field, value] : {std::pair{"total value", acc.totalValue}, {"securities", acc.securitiesValue},
                                           {"today", acc.todaysGain}, {"commissions", acc.commissions}, {"cost", acc.costBasis},
                                           {"realized", acc.realizedGain}, {"unrealized", acc.unrealizedGain},
                                           {"return", acc.totalReturnPercent}, {"today %", model.Figures()[a].todaysPercent}})
            f.all[name + field] = number(value);
    }
    for (size_t i = 0; i < model.Positions().size(); ++i) {
        const PositionRecord& p = model.Positions()[i];
        f.all["holding " + std::to_string(i)] = number(p.marketValue) + " " + number(p.unrealizedGain) + " " + number(p.todaysGain) +
                                                " " + number(double(p.annualizedReturn));
    }
    f.all["Portfolio Summary report"] = SummaryReportPage(model, kNow).toStdString();
    // The page recalculates as it opens: read last.
    for (int a = 0; a < int(model.Accounts().size()); ++a) {
        const AccountDetailTexts d = AccountDetails(model, a);
        const std::string name = model.Accounts()[size_t(a)].Name().toStdString() + " Account Details, ";
        for (const auto& [field, text] : {std::pair{"securities", d.securitiesValue}, {"cash", d.cashBalance}, {"equity", d.equity},
                                          {"realized", d.realizedGain}, {"unrealized", d.unrealizedGain},
                                          {"annualized", d.annualizedReturn}, {"buying power", d.buyingPower}, {"tax", d.estimatedTax}})
            f.all[name + field] = text.toStdString();
    }
    return f;
}

// What differs between two readings, one line each; an account's shown totals are compared
// where both readings show them.
std::string Differences(const Figures& before, const Figures& after)
{
    std::string out;
    const auto line = [&](const std::string& what, const std::string& a, const std::string& b) {
        if (a != b)
            out += what + ": " + (a.size() > 80 ? "(text)" : a) + " then " + (b.size() > 80 ? "(text)" : b) + "\n";
    };
    for (const auto& [what, value] : before.all)
        line(what, value, after.all.count(what) ? after.all.at(what) : "(not shown)");
    for (const auto& [what, value] : after.all)
        if (!before.all.count(what))
            line(what, "(not shown)", value);
    for (const auto& [what, value] : before.shown)
        if (after.shown.count(what))
            line(what, value, after.shown.at(what));
    return out;
}

// After every random step: folding the accounts open, then folding them all, with the mouse
// on their rows, changes no figure anywhere; open, every total is the sum of the rows shown,
// and folded too, a folded account's row standing for its rows; and every way, the totals are
// those worked out by hand from what the steps entered, a short counting against its account.
// The model alone gives the window's totals whichever accounts are folded.
TEST_F(ShownTotals, FoldingAnAccountChangesNoFigure)
{
    InstallPortfolioWindows();
    // The status bar shows the portfolio's three figures besides an index.
    for (const auto& [pane, code] : {std::pair{1, 4}, {2, 5}, {3, 6}})
        Profile::User().WriteInt(QStringLiteral("Portfolio"), QStringLiteral("StatusBar%1").arg(pane), code);
    int foldedHoldings = 0, comparedTotals = 0, withoutSubTotals = 0, hiddenAccounts = 0, soldShown = 0, shortWithSoldHidden = 0;
    EveryStep({11u, 12u, 13u, 14u, 15u, 16u}, [&] {
        PortfolioModel& model = doc->Model();
        const PortfolioTotals totals = view->Grid().Totals();
        ASSERT_EQ(TotalsByHandDiffer(), "") << "as the step left them";
        for (const auto& [key, e] : entered.holdings)
            shortWithSoldHidden += e.tenths < 0 && !view->Grid().showSold && RowOf(GridRow::Account, model.Accounts()[size_t(key.first)].Name()) > 0;
        std::vector<char> open;
        for (const AccountRecord& a : model.Accounts()) {
            open.push_back(char(a.isExpanded != 0));
            const bool listed = RowOf(GridRow::Account, a.Name()) > 0;
            hiddenAccounts += !listed;
            for (const PositionRecord& p : model.Positions())
                foldedHoldings += listed && !a.isExpanded && p.accountId == a.id && ListsHolding(p, view->Grid().showSold);
        }
        withoutSubTotals += !view->Grid().subTotals;
        soldShown += view->Grid().showSold;
        const Figures asStepped = Read(*view);

        const auto foldAll = [&](bool toOpen) {
            for (int a = 0; a < int(model.Accounts().size()); ++a)
                if (RowOf(GridRow::Account, model.Accounts()[size_t(a)].Name()) > 0 && (model.Accounts()[size_t(a)].isExpanded != 0) != toOpen)
                    Fold(a);
        };
        foldAll(true);
        ASSERT_EQ(Totals(), "") << "every account open";
        ASSERT_EQ(TotalsByHandDiffer(), "") << "every account open";
        const Figures opened = Read(*view);
        ASSERT_EQ(Differences(asStepped, opened), "") << "every account open";
        foldAll(false);
        ASSERT_EQ(Totals(), "") << "every account folded";
        ASSERT_EQ(TotalsByHandDiffer(), "") << "every account folded";
        const Figures folded = Read(*view);
        ASSERT_EQ(Differences(opened, folded), "") << "every account folded";
        for (const auto& [what, value] : opened.shown)
            comparedTotals += folded.shown.count(what);

        // The model alone, under the window's listing, folded every way.
        const Listing listing{view->Grid().showSold, view->Grid().viewAllAccounts};
        for (const int pattern : {0, 1, 2, 3}) {
            for (size_t a = 0; a < model.Accounts().size(); ++a)
                model.Accounts()[a].isExpanded = pattern == 3 ? int32_t(a % 2) : int32_t(pattern == 1 || (pattern == 2 && open[a]));
            const PortfolioTotals t = model.RecalculatePortfolio(listing);
            SCOPED_TRACE(pattern);
            for (const auto field : {&PortfolioTotals::totalValue, &PortfolioTotals::securitiesValue, &PortfolioTotals::todaysGain,
                                     &PortfolioTotals::commissions, &PortfolioTotals::costBasis, &PortfolioTotals::realizedGain,
                                     &PortfolioTotals::unrealizedGain, &PortfolioTotals::sumAbsCost,
                                     &PortfolioTotals::totalReturnPercent, &PortfolioTotals::todaysPercent})
                ASSERT_EQ(t.*field, totals.*field);
        }
        // Folded back as the step left them.
        for (size_t a = 0; a < model.Accounts().size(); ++a)
            model.Accounts()[a].isExpanded = open[a];
        view->RefreshGrid();
    });
    // The cases that matter were met: holdings folded away, totals on both kinds of row,
    // sub-totals off, a hidden account, Show Sold on, shares held short while it is off.
    EXPECT_GT(shortWithSoldHidden, 0);
    EXPECT_GT(foldedHoldings, 0);
    EXPECT_GT(comparedTotals, 0);
    EXPECT_GT(withoutSubTotals, 0);
    EXPECT_GT(hiddenAccounts, 0);
    EXPECT_GT(soldShown, 0);
}

} // namespace

} // namespace shown_totals_test
