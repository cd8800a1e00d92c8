// The portfolio window's totals are the sums of the rows it shows: holdings sold whole
// count while Show Sold lists them, collapsed and hidden accounts count no holding.
#include "online/core/OnlineFlags.h"
#include "platform/core/CommandTarget.h"
#include "platform/core/Profile.h"
#include "portfolio/core/TransactionEntry.h"
#include "portfolio/ui/CPortDoc.h"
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
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace shown_totals_test {

using namespace portfolio;
using namespace portfolio::test;

namespace {

// A window of its own: its profile (Show Sold off), offline, on a portfolio saved in `dir`.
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
        view.reset();
        doc.reset();
        CPortView::SetSheetRunner({});
        g_bOnline = online;
    }
    void Open()
    {
        doc = std::make_unique<CPortDoc>(dir.path());
        ASSERT_TRUE(doc->OnNewDocument());
        view = std::make_unique<CPortView>(*doc);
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

    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<CPortDoc> doc;
    std::unique_ptr<CPortView> view;
    int online = 0;
};

// Brokerage: cash, IBM sold in part (a realised gain of 123.43), ACME, and OLD bought and
// sold whole at a loss of 5.88, each trade with a commission of 4.95; Retirement: ACME.
void SaveSoldWholeFixture(const QString& folder)
{
    PortfolioFixture f;
    f.model.AddAccount(QStringLiteral("Retirement"));
    f.RecordCash(f.Cash(0), kDeposit, 100, 20000.0);
    const auto holding = [&](const char* ticker, int account, double last, double change) {
        const int p = f.Holding(QString::fromLatin1(ticker), kStock, account);
        f.Position(p).SetName(QString::fromLatin1(ticker));
        f.Position(p).lastPrice = last;
        f.Position(p).change = change;
        return p;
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
            ASSERT_TRUE(commands::Execute({view.get()}, CPortView::kCmdShowSold));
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
        EXPECT_TRUE(commands::Execute({view.get()}, CPortView::kCmdAccountDetails));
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
    ASSERT_TRUE(commands::Execute({view.get()}, CPortView::kCmdShowSold));
    s = details();
    EXPECT_EQ(s.realized, "$117.55");
    EXPECT_EQ(Totals(), "");
}

// Random steps a user takes in the window (buys, sales in part and whole, dividends, cash,
// new prices, Show Sold, View All Accounts, sub-totals, accounts closed, collapsed and
// expanded): after each one every total shown is the sum of the rows shown. Seeded, so a
// failure comes back the same.
TEST_F(ShownTotals, EveryTotalIsTheSumOfTheRowsShownAfterEveryStep)
{
    InstallPortfolioWindows();
    const char* const tickers[] = {"AAA", "BBB", "CCC", "DDD"};
    int soldHidden = 0, soldShown = 0, collapsed = 0, folded = 0, hidden = 0;
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        view.reset();
        doc.reset();
        {
            PortfolioFixture f;
            f.model.AddAccount(QStringLiteral("Retirement"));
            f.model.AddAccount(QStringLiteral("College"));
            f.Account(2).tracksCash = 0;
            f.RecordCash(f.Cash(0), kDeposit, 400, 50000.0);
            f.RecordCash(f.Cash(1), kDeposit, 400, 20000.0);
            ASSERT_TRUE(f.model.SaveFiles(dir.path()).ok);
        }
        Profile::User().WriteInt(QStringLiteral("Portfolio"), QStringLiteral("ShowSoldSecurites"), 0);
        Profile::User().WriteInt(QStringLiteral("Portfolio"), QStringLiteral("ViewAllAccounts"), 1);
        Open();
        PortfolioModel& model = doc->Model();
        std::mt19937 random(seed);
        const auto below = [&random](int n) { return int(random() % unsigned(n)); };
        const auto price = [&] { return (1000 + below(60000)) / 1000.0; };  // 1.000 to 60.999
        int day = 300;  // the steps' dates follow each other
        const auto record = [&](int account, int32_t kind, const QString& ticker, int32_t assetClass, EntryFigures figures) {
            view->SelectAccount(account);
            return RecordEntry(*view, EntryRequest{kind, assetClass, ticker, {}, kNow.date().addDays(-day), figures});
        };
        // The holdings of an account that hold shares.
        const auto held = [&](int account) {
            std::vector<int> out;
            for (int i = 0; i < int(model.Positions().size()); ++i) {
                const PositionRecord& p = model.Positions()[size_t(i)];
                if (p.accountId == model.Accounts()[size_t(account)].id && !p.IsCash() && p.quantity > 0.0)
                    out.push_back(i);
            }
            return out;
        };
        for (int n = 0; n < 60; ++n, day -= 4) {
            const int account = below(3);
            const double commissions[] = {0.0, 4.95, 7.99};
            const double commission = commissions[below(3)];
            const std::vector<int> shares = held(account);
            const int what = below(100);
            std::string step;
            if (what < 30 || shares.empty()) {
                step = "buy";
                const QString ticker = QString::fromLatin1(tickers[below(4)]);
                const double quantity = (1 + below(3000)) / (below(2) ? 1.0 : 10.0), at = price();
                ASSERT_TRUE(record(account, kBuy, ticker, kStock, {quantity, at, commission, CentsOf(EntryTotal(kBuy, kStock, quantity, at, commission))}));
                PositionRecord& p = model.Positions()[size_t(view->SelPosition())];
                if (IsMissing(p.lastPrice)) {  // as its first quote brings
                    p.lastPrice = at;
                    p.change = (below(200) - 100) / 1000.0;
                    view->RefreshGrid();
                }
            } else if (what < 50) {
                const PositionRecord& p = model.Positions()[size_t(shares[size_t(below(int(shares.size())))])];
                const bool whole = below(2) || p.quantity < 2.0;
                step = whole ? "sold whole" : "sold in part";
                const double quantity = whole ? p.quantity : std::max(1.0, std::floor(p.quantity * (1 + below(99)) / 100.0));
                const double at = price();
                ASSERT_TRUE(record(account, kSell, p.Ticker().trimmed(), kStock,
                                   {quantity, at, commission, CentsOf(EntryTotal(kSell, kStock, quantity, at, commission))}));
            } else if (what < 58) {
                step = "dividend";
                const PositionRecord& p = model.Positions()[size_t(shares[size_t(below(int(shares.size())))])];
                const double amount = (1 + below(50000)) / 100.0;
                ASSERT_TRUE(record(account, kDiv, p.Ticker().trimmed(), kStock, {0.0, 0.0, 0.0, amount}));
            } else if (what < 64 && account < 2) {
                step = "cash";
                const double amount = (1 + below(300000)) / 100.0;
                ASSERT_TRUE(record(account, below(2) ? kDeposit : kWithdr, QStringLiteral("<CASH>"), kCashClass, {1.0, amount, 0.0, amount}));
            } else if (what < 74) {
                step = "new prices";
                for (int i : shares) {
                    model.Positions()[size_t(i)].lastPrice = (10000 + below(600000)) / 10000.0;  // to four decimals
                    model.Positions()[size_t(i)].change = (below(2000) - 1000) / 10000.0;
                }
                view->RefreshGrid();
            } else if (what < 81) {
                step = "Show Sold Securities";
                ASSERT_TRUE(commands::Execute({view.get()}, CPortView::kCmdShowSold));
            } else if (what < 91) {
                step = "account collapsed or expanded";
                const int row = RowOf(GridRow::Account, model.Accounts()[size_t(account)].Name());
                if (row > 0)
                    view->OnLButtonClickedRowCol(row, 1, Qt::NoModifier, QPoint());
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
                ASSERT_TRUE(commands::Execute({view.get()}, CPortView::kCmdViewAllAccounts));
            }
            ASSERT_EQ(Totals(), "") << "after step " << n << ": " << step;

            // What the steps met, so that the cases that matter are known to be taken.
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
        }
    }
    EXPECT_GT(soldHidden, 0);
    EXPECT_GT(soldShown, 0);
    EXPECT_GT(collapsed, 0);
    EXPECT_GT(folded, 0);
    EXPECT_GT(hidden, 0);
}

} // namespace

} // namespace shown_totals_test
