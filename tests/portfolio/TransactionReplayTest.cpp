#include "portfolio/core/HoldingPages.h"
#include "portfolio/core/TransactionEntry.h"
#include "tests/portfolio/PortfolioFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace transaction_replay_test {

using namespace portfolio;
using namespace portfolio::test;

namespace {

const QString kShortMessage = QStringLiteral(
    "This transaction will result in a short position (negative share balance)\n"
    "at some point. Please review and adjust your transactions.");

struct ReplayCase {
    const char* name;
    int32_t assetClass;
    std::vector<Tx> txs;
    double quantity;
    double costBasis;
    double realizedGain;
    double income;
    double commissions;
    double cash;
    size_t transactionsLeft;
    int shortMessages;
};

class Replay : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(Replay, GivesTheHoldingAndCashFigures)
{
    const ReplayCase& c = GetParam();
    PortfolioFixture f;
    f.Cash();  // the account keeps its cash
    const int h = f.Holding(QStringLiteral("XYZ"), c.assetClass);
    for (const Tx& tx : c.txs)
        f.Record(h, tx);

    const PositionRecord& p = f.Position(h);
    EXPECT_NEAR(p.quantity, c.quantity, 1e-9);
    EXPECT_NEAR(p.costBasis, c.costBasis, 1e-9);
    EXPECT_NEAR(p.realizedGain, c.realizedGain, 1e-9);
    EXPECT_NEAR(p.income, c.income, 1e-9);
    EXPECT_NEAR(p.commissions, c.commissions, 1e-9);
    EXPECT_NEAR(f.Account().cashBalance, c.cash, 1e-9);
    EXPECT_EQ(f.model.Transactions().size(), c.transactionsLeft);
    EXPECT_EQ(f.prompts.Texts().count(kShortMessage), c.shortMessages);
    // The cash view of a holding: its effect on cash is realised gain + income - cost.
    EXPECT_NEAR(p.realizedGain + p.income - p.costBasis, f.Account().cashBalance, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Replay,
    ::testing::Values(
        ReplayCase{"BuyThenPartialSell", kStock, {{kBuy, 10, 100, 10, 10}, {kSell, 5, 40, 15, 5}},
                   60, 606, 191, 0, 15, -415, 2, 0},
        ReplayCase{"SellOfTheWholeLotChargesTheSellCommission", kStock, {{kBuy, 10, 100, 10, 10}, {kSell, 5, 100, 15, 5}},
                   0, 0, 485, 0, 15, 485, 2, 0},
        // The first lot is relieved over two sales: its commission of 10 is charged 4 + 6.
        ReplayCase{"LotReliefOverTwoSellsChargesTheLotCommissionOnce", kStock,
                   {{kBuy, 10, 100, 10, 10}, {kBuy, 9, 100, 12, 10}, {kSell, 8, 40, 15, 5}, {kSell, 7, 160, 15, 5}},
                   0, 0, 770, 0, 30, 770, 4, 0},
        ReplayCase{"SplitThenSellOfEverything", kStock, {{kBuy, 10, 100, 10, 10}, {kSplit, 8, 2, 1, 0, 0}, {kSell, 5, 200, 6, 0}},
                   0, 0, 190, 0, 10, 190, 3, 0},
        ReplayCase{"SplitThenPartialSell", kStock, {{kBuy, 10, 100, 10, 10}, {kSplit, 8, 2, 1, 0, 0}, {kSell, 5, 50, 6, 0}},
                   150, 757.5, 47.5, 0, 10, -710, 3, 0},
        ReplayCase{"SellBeyondTheLotsIsRemoved", kStock, {{kBuy, 10, 100, 10, 0}, {kSell, 5, 150, 12, 0}},
                   100, 1000, 0, 0, 0, -1000, 1, 1},
        ReplayCase{"ShortOfTheSameSizeIsKept", kStock, {{kBuy, 10, 100, 10, 0}, {kShort, 5, 150, 12, 0}},
                   -50, -800, 0, 0, 0, 800, 2, 0},
        ReplayCase{"ShortThenCover", kStock, {{kShort, 10, 100, 50, 10}, {kCover, 5, 100, 40, 10}},
                   0, 0, 980, 0, 20, 980, 2, 0},
        ReplayCase{"OptionContractsCarryAHundredShares", kOption, {{kBuy, 10, 1, 2, 0}, {kSell, 5, 1, 3, 0}},
                   0, 0, 100, 0, 0, 100, 2, 0},
        ReplayCase{"Dividend", kStock, {{kBuy, 10, 10, 20, 0}, {kDiv, 5, 0, 0, 0, 5}},
                   10, 200, 0, 5, 0, -195, 2, 0},
        ReplayCase{"IncomeAndExpenseKinds", kStock,
                   {{kBuy, 10, 10, 20, 0}, {kIntInc, 9, 0, 0, 0, 3}, {kLtCG, 8, 0, 0, 0, 4}, {kMtCG, 7, 0, 0, 0, 5},
                    {kStCG, 6, 0, 0, 0, 6}, {kMiscInc, 5, 0, 0, 0, 7}, {kMiscExp, 4, 0, 0, 0, 2}},
                   10, 200, 0, 23, 0, -177, 7, 0},
        ReplayCase{"ReturnOfCapital", kStock, {{kBuy, 10, 10, 20, 0}, {kRetCap, 5, 0, 0, 0, 50}},
                   10, 150, 0, 0, 0, -150, 2, 0},
        // The reinvested 20 and its commission of 1 are both cost and income; cash does not move.
        ReplayCase{"ReinvestedDividendBooksTheAmountAndOneCommission", kStock,
                   {{kBuy, 10, 10, 20, 0}, {kReinvDiv, 5, 2, 10, 1}},
                   12, 221, 0, 21, 1, -200, 2, 0},
        ReplayCase{"EveryReinvestedKind", kMutualFund,
                   {{kReinvInt, 10, 1, 10, 0}, {kReinvLtCG, 9, 1, 10, 0}, {kReinvMtCG, 8, 1, 10, 0}, {kReinvStCG, 7, 1, 10, 0}},
                   4, 40, 0, 40, 0, 0, 4, 0},
        ReplayCase{"GrantVestExercise", kEmployeeStockOption,
                   {{kGrant, 10, 100, 12.5, 0, 0}, {kVest, 9, 100, 0, 0, 0}, {kExercise, 5, 100, 20, 10, 0}},
                   0, 0, 740, 0, 10, 740, 3, 0},
        ReplayCase{"ExpireClosesWhatIsLeft", kEmployeeStockOption,
                   {{kGrant, 10, 100, 12.5, 0, 0}, {kVest, 9, 60, 0, 0, 0}, {kExercise, 8, 20, 20, 0, 0}, {kExpire, 5, 0, 0, 0, 0}},
                   0, 0, 150, 0, 0, 150, 4, 0},
        ReplayCase{"AddAndRemoveShares", kStock, {{kAddShrs, 10, 50, 0, 0, 0}, {kRemShrs, 5, 20, 0, 0, 0}},
                   30, 0, 0, 0, 0, 0, 2, 0},
        ReplayCase{"RemovingMoreSharesThanHeldIsRemoved", kStock, {{kAddShrs, 10, 50, 0, 0, 0}, {kRemShrs, 5, 60, 0, 0, 0}},
                   50, 0, 0, 0, 0, 0, 1, 1},
        // The Sell was entered with an earlier date than the Buy it needs.
        ReplayCase{"SellDatedBeforeItsBuyIsRemoved", kStock, {{kBuy, 5, 10, 10, 0}, {kSell, 10, 10, 12, 0}},
                   10, 100, 0, 0, 0, -100, 1, 1}),
    [](const ::testing::TestParamInfo<ReplayCase>& info) { return std::string(info.param.name); });

TEST(ReplayCash, CashKindsMoveTheBalanceThroughTheCashHolding)
{
    PortfolioFixture f;
    const int cash = f.Cash();
    f.RecordCash(cash, kDeposit, 10, 1000);
    f.RecordCash(cash, kWithdr, 9, 200);
    f.RecordCash(cash, kMiscCsh, 8, 50);
    f.RecordCash(cash, kMargnInt, 7, 30);
    EXPECT_DOUBLE_EQ(f.Account().cashBalance, 820);
    EXPECT_DOUBLE_EQ(f.Position(cash).costBasis, 820);
}

TEST(ReplayCash, ReplayingAgainLeavesEveryFigureUnchanged)
{
    PortfolioFixture f;
    const int cash = f.Cash();
    f.RecordCash(cash, kDeposit, 30, 5000);
    const int h = f.Holding(QStringLiteral("ABC"));
    for (const Tx& tx : std::vector<Tx>{{kBuy, 20, 100, 10, 7}, {kBuy, 18, 50, 11, 7}, {kDiv, 15, 0, 0, 0, 12},
                                        {kSell, 12, 120, 13, 5}, {kReinvDiv, 10, 3, 12, 1}, {kSell, 8, 20, 14, 5}})
        f.Record(h, tx);
    const PositionRecord before = f.Position(h);
    const double cashBefore = f.Account().cashBalance;

    for (int pass = 0; pass < 3; ++pass) {
        f.model.CheckShortPosition(h);
        f.model.ApplyTransactions(cash, true);
    }
    EXPECT_EQ(f.Account().cashBalance, cashBefore);
    EXPECT_EQ(std::memcmp(&before, &f.Position(h), sizeof before), 0);

    f.model.RecalculateAllPositions();
    f.model.RecalculateAllPositions();
    EXPECT_NEAR(f.Account().cashBalance, cashBefore, 1e-9);
    EXPECT_EQ(f.Position(h).realizedGain, before.realizedGain);
    EXPECT_EQ(f.Position(h).costBasis, before.costBasis);
    EXPECT_TRUE(f.prompts.asked.empty());
}

// A sale refused for going short leaves the cash that the transactions left give, to the
// cent, however large the sale's passing figures were.
TEST(ReplayCash, ARefusedSaleLeavesTheCashOfTheTransactionsLeft)
{
    const struct {
        double quantity;
        double price;
    } sales[] = {{1e15, 15}, {1e12, 15}, {9999999999, 1500000}, {200, 15}};
    for (const auto& sale : sales) {
        SCOPED_TRACE(sale.quantity);
        PortfolioFixture f;
        const int cash = f.Cash();
        f.RecordCash(cash, kDeposit, 30, 44554.15);
        const int h = f.Holding(QStringLiteral("ABC"));
        f.Record(h, {kBuy, 20, 100, 10, 0});
        const double before = f.Account().cashBalance;
        ASSERT_NEAR(before, 43554.15, 1e-9);

        f.Record(h, {kSell, 10, sale.quantity, sale.price, 0});
        EXPECT_EQ(f.prompts.Texts(), QStringList{kShortMessage});
        EXPECT_EQ(f.model.Transactions().size(), 2u);
        EXPECT_NEAR(f.Account().cashBalance, before, 1e-9);
        f.model.RecalculateAllPositions();
        EXPECT_NEAR(f.Account().cashBalance, before, 1e-9);
    }
}

TEST(ReplayCash, DeletingAnInvestmentTakesItsIncomeOutOfCashToo)
{
    PortfolioFixture f;
    const int cash = f.Cash();
    f.RecordCash(cash, kDeposit, 30, 1000);
    const int h = f.Holding(QStringLiteral("ABC"));
    f.Record(h, {kBuy, 20, 10, 10, 0});
    f.Record(h, {kDiv, 10, 0, 0, 0, 25});
    f.Record(h, {kSell, 5, 5, 12, 0});
    ASSERT_DOUBLE_EQ(f.Account().cashBalance, 1000 - 100 + 25 + 60);

    f.model.DeletePosition(h);
    EXPECT_DOUBLE_EQ(f.Account().cashBalance, 1000);
    EXPECT_EQ(f.model.Transactions().size(), 1u);  // the deposit
}

bool IsCashKind(int32_t kind) { return kind == kDeposit || kind == kWithdr || kind == kMargnInt || kind == kMiscCsh; }

// What the transactions of an account's holdings list, added up as a user adds them: the
// Total column, taken in for sales, shorts, income and deposits, paid out for purchases,
// covers, expenses and withdrawals, and nothing for shares that come or go without money.
double ListedCash(const PortfolioModel& model, int accountIndex)
{
    static const QStringList in = {"Sell", "Short", "Div", "IntInc", "LtCG", "MtCG", "StCG", "MiscInc", "RetCap",
                                   "Deposit", "MiscCsh"};
    static const QStringList out = {"Buy", "Cover", "MiscExp", "MargnInt", "Withdr"};
    double sum = 0.0;
    for (int i = 0; i < int(model.Positions().size()); ++i) {
        if (model.Positions()[size_t(i)].accountId != model.Accounts()[size_t(accountIndex)].id)
            continue;
        for (const TransactionListRow& row : HoldingTransactionRows(model, i)) {
            const double total = row.cells[5].toDouble();
            if (in.contains(row.cells[1]))
                sum += total;
            else if (out.contains(row.cells[1]))
                sum -= total;
        }
    }
    return sum;
}

// Transactions of several accounts entered, edited, deleted and worked out again in random
// order, as the dialogs record them (a trade's total is its figures to the cent): after
// every step, and after a save and a new reading, each account's cash is what its
// transactions list. Seeded, so that a failure comes back the same.
TEST(ReplayCash, TheCashIsWhatTheTransactionsListWhateverTheOrderOfSteps)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const auto below = [&random](int n) { return int(random() % unsigned(n)); };
        PortfolioFixture f;
        f.model.AddAccount(QStringLiteral("Retirement"));
        f.model.AddAccount(QStringLiteral("Options"));
        const struct Holding {
            const char* ticker;
            int32_t assetClass;
            int32_t account;
        } pool[] = {{"<CASH>", kCashClass, 0}, {"CM", kStock, 0},     {"ZZ", kStock, 0},      {"<CASH>", kCashClass, 1},
                    {"CM", kStock, 1},         {"FUND", kMutualFund, 1}, {"<CASH>", kCashClass, 2}, {"XYZ", kOption, 2}};
        // The holding of the pool's entry, created when it is not there (yet, or any more).
        const auto holding = [&](const Holding& h) {
            const int found = FindHoldingFor(f.model, h.account, QString::fromLatin1(h.ticker), {}, h.assetClass);
            return found >= 0 ? found : f.model.CreatePosition(h.account, QString::fromLatin1(h.ticker), h.assetClass);
        };
        const auto cents = [&](int most) { return (1 + below(most * 100)) / 100.0; };
        // Figures as the entry dialog records them for a kind of a holding.
        const auto entry = [&](int32_t kind, int position) {
            const int32_t assetClass = f.model.Positions()[size_t(position)].assetClass;
            const QDate date = kNow.date().addDays(-below(400));
            if (kind == kSplit) {
                const double shares[][2] = {{2, 1}, {3, 2}, {1, 3}};
                const auto& s = shares[below(3)];
                return TransactionEntry{kSplit, date, s[0], s[1], 0.0, SplitRatio(s[0], s[1])};
            }
            EntryFigures typed;
            const double held = std::fabs(f.model.Positions()[size_t(position)].quantity);
            typed.quantity = (kind == kSell || kind == kCover || kind == kRemShrs) && held > 0.0 && below(4) > 0
                                 ? std::max(1.0, std::floor(held * (1 + below(100)) / 100.0))
                                 : (1 + below(3000)) / (below(2) ? 1.0 : 10.0);
            typed.price = (1000 + below(60000)) / 1000.0;  // 1.000 to 60.999, three decimals
            const double commissions[] = {0.0, 4.95, 7.99, 19.5};
            typed.commission = commissions[below(4)];
            if (kind == kAddShrs || kind == kRemShrs)
                typed.price = typed.commission = 0.0;
            // A cash kind on an investment comes from another program's file, which keeps
            // margin interest or a deposit on the security it names, by its amount alone.
            if (IsCashKind(kind) && assetClass != kCashClass)
                return TransactionEntry{kind, date, 0.0, 0.0, 0.0, cents(2000)};
            typed.total = assetClass == kCashClass || IsTotalAmountKind(kind)
                              ? cents(2000)
                              : CentsOf(EntryTotal(kind, assetClass, typed.quantity, typed.price, typed.commission));
            return EntryOf(kind, assetClass, date, typed);
        };
        // Every kind on every holding: a holding whose cash effect its figures do not give
        // back (margin interest on a stock, a return of capital on cash) is booked as the rest.
        const int32_t kinds[] = {kBuy,    kBuy,      kBuy,     kSell,    kSell,    kShort,  kCover,
                                 kDiv,    kIntInc,   kMiscInc, kMiscExp, kRetCap,  kLtCG,   kReinvDiv,
                                 kAddShrs, kRemShrs, kSplit,   kDeposit, kDeposit, kWithdr, kMargnInt, kMiscCsh};
        const auto check = [&](const char* step, int n) {
            for (int a = 0; a < int(f.model.Accounts().size()); ++a)
                ASSERT_NEAR(f.model.Accounts()[size_t(a)].cashBalance, ListedCash(f.model, a), 1e-6)
                    << "account " << a << " after step " << n << " (" << step << ")";
        };
        for (int n = 0; n < 160; ++n) {
            const char* step = "";
            const int what = below(100);
            if (what < 55) {
                step = "entered";
                const Holding& h = pool[below(int(std::size(pool)))];
                const int p = holding(h);
                ASSERT_GE(p, 0);
                const int32_t kind = kinds[below(int(std::size(kinds)))];
                f.model.AddTransaction(p, entry(kind, p));
            } else if (what < 70 && !f.model.Transactions().empty()) {
                step = "edited";
                const int t = below(int(f.model.Transactions().size()));
                const TransactionRecord r = f.model.Transactions()[size_t(t)];
                const int p = f.model.FindPosition(r.positionId);
                // Half the edits change nothing: OK on the editor as it opened.
                const TransactionEntry e = below(2) ? TransactionEntry{r.kind, r.Date(), r.quantity, r.price, r.commission, r.amount}
                                                    : entry(r.kind, p);
                f.model.UpdateTransaction(t, e);
            } else if (what < 78 && !f.model.Transactions().empty()) {
                step = "deleted";
                f.model.DeleteTransaction(below(int(f.model.Transactions().size())));
            } else if (what < 80 && !f.model.Positions().empty()) {
                step = "holding deleted";
                f.model.DeletePosition(below(int(f.model.Positions().size())));
            } else if (what < 93 && !f.model.Positions().empty()) {
                step = "worked out again";
                const int p = below(int(f.model.Positions().size()));
                if (below(2))
                    f.model.CheckShortPosition(p);
                else
                    f.model.ApplyTransactions(p, true);
            } else if (what < 96) {
                step = "all worked out again";
                f.model.RecalculateAllPositions();
            } else {
                // What a save writes as port2.ini, without its syncs to the disk (the end of
                // each sequence saves for real).
                step = "saved and read again";
                QFile file(QDir(dir.path()).filePath(QStringLiteral("port2.ini")));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(f.model.PortfolioText());
                file.close();
                f.model = PortfolioModel();
                f.model.SetClock([] { return kNow; });
                ASSERT_EQ(f.model.Load(dir.path()).status, LoadOutcome::Loaded);
            }
            check(step, n);
            if (HasFatalFailure())
                return;
        }
        ASSERT_TRUE(f.model.SaveFiles(dir.path()).ok);
        f.model = PortfolioModel();
        ASSERT_EQ(f.model.Load(dir.path()).status, LoadOutcome::Loaded);
        check("saved and read at the end", 160);
        // Some sales went short and were taken out again, with their message.
        EXPECT_GE(f.model.Transactions().size(), 40u);
    }
}

// A balance saved by an earlier release that had already drifted (992.075 where the
// transactions list 992.07) is read as it stands: it moves by what the user does from
// then on, and no more by working its holdings out again.
TEST(ReplayCash, ABalanceSavedWithADriftIsKeptAndDriftsNoFurther)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        PortfolioFixture f;
        f.RecordCash(f.Cash(), kDeposit, 30, 1234.56);
        const int cm = f.Holding(QStringLiteral("CM"));
        for (const Tx& tx : std::vector<Tx>{{kBuy, 20, 30, 12.345, 4.95, 375.30}, {kBuy, 18, 20, 15.10, 4.95, 306.95},
                                            {kSell, 15, 25, 17.655, 4.95, 436.43}, {kDiv, 10, 0, 0, 0, 3.33}})
            f.Record(cm, tx);
        QByteArray text = f.model.PortfolioText();
        ASSERT_EQ(text.count("<CASH>992.070000"), 1);
        text.replace("<CASH>992.070000", "<CASH>992.075000");
        QFile file(QDir(dir.path()).filePath(QStringLiteral("port2.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    PortfolioFixture f;
    ASSERT_EQ(f.model.Load(dir.path()).status, LoadOutcome::Loaded);
    ASSERT_EQ(f.model.Positions().size(), 2u);
    const int cm = f.model.Positions()[0].IsCash() ? 1 : 0;
    EXPECT_NEAR(f.Position(cm).realizedGain, 123.68, 1e-9);
    for (int pass = 0; pass < 3; ++pass) {
        f.model.CheckShortPosition(cm);
        f.model.CheckShortPosition(1 - cm);
    }
    EXPECT_EQ(f.Account().cashBalance, 992.075);
    f.Record(cm, {kDiv, 5, 0, 0, 0, 1.00});
    EXPECT_NEAR(f.Account().cashBalance, 993.075, 1e-9);
    EXPECT_TRUE(f.prompts.asked.empty());
}

TEST(ReplayMessages, EditedHistoryThatGoesShortIsReportedWithTheTickerAndDropped)
{
    PortfolioFixture f;
    f.Cash();
    const int h = f.Holding(QStringLiteral("QRS"));
    f.Record(h, {kBuy, 10, 100, 10, 0});
    f.Record(h, {kSell, 5, 60, 12, 0});
    f.Record(h, {kSell, 4, 40, 12, 0});
    // An edit raises the first sale beyond the shares held.
    for (TransactionRecord& t : f.model.Transactions())
        if (t.kind == kSell && t.quantity == 60)
            t.quantity = 120;
    f.model.ApplyTransactions(h, true);

    ASSERT_EQ(f.prompts.asked.size(), 1u);
    EXPECT_EQ(f.prompts.LastText(),
              "This transaction for QRS will result in a short position (negative share balance)\n"
              "at some point. Transaction will be ignored. Please review and adjust your transactions.");
    EXPECT_EQ(f.model.Transactions().size(), 2u);
    EXPECT_DOUBLE_EQ(f.Position(h).quantity, 60);
    EXPECT_DOUBLE_EQ(f.Account().cashBalance, -1000 + 480);
}

TEST(ReplayMessages, SplitWithRatioZeroIsRefused)
{
    PortfolioFixture f;
    const int h = f.Holding(QStringLiteral("XYZ"));
    f.Record(h, {kBuy, 10, 100, 10, 0});
    TransactionEntry split;
    split.kind = kSplit;
    split.date = kNow.date();
    split.quantity = 2;  // new shares for no old shares
    split.price = 0;
    const Result r = f.model.AddTransaction(h, split);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(f.prompts.LastText(),
              "The split ratio cannot be 0. Please enter the new shares and the old shares of the split.");
    EXPECT_EQ(f.model.Transactions().size(), 1u);
    EXPECT_DOUBLE_EQ(f.Position(h).quantity, 100);
}

TEST(ReplayMessages, QuantityWithinATenThousandthOfZeroBecomesZero)
{
    PortfolioFixture f;
    const int h = f.Holding(QStringLiteral("XYZ"));
    f.Record(h, {kBuy, 10, 1, 10, 0});
    f.Record(h, {kSell, 5, 0.99995, 10, 0});
    EXPECT_EQ(f.Position(h).quantity, 0.0);
    EXPECT_EQ(f.Position(h).averageCost, 0.0);
    EXPECT_TRUE(f.prompts.asked.empty());
}

} // namespace

namespace {

TEST(ReplayPrices, HoldingsWithoutQuotesTakeTheirPriceFromPurchasesOnly)
{
    PortfolioFixture f;
    const int mm = f.Holding(QStringLiteral("<NONE>"), kMoneyMarket);
    f.Record(mm, {kBuy, 10, 1000, 1, 0});
    EXPECT_EQ(f.Position(mm).lastPrice, 1.0);
    f.Record(mm, {kDiv, 5, 0, 0, 0, 5});  // income carries no price
    EXPECT_EQ(f.Position(mm).lastPrice, 1.0);
    const int stock = f.Holding(QStringLiteral("XYZ"));
    f.Record(stock, {kBuy, 10, 10, 7, 0});
    EXPECT_TRUE(IsMissing(f.Position(stock).lastPrice));  // quoted holdings wait for their quote
}

} // namespace

namespace {

TEST(ReplayEdits, EditingOrDeletingATransactionReplaysItsHolding)
{
    PortfolioFixture f;
    f.Cash();
    const int h = f.Holding(QStringLiteral("XYZ"));
    f.Record(h, {kBuy, 10, 100, 10, 0});
    f.Record(h, {kSell, 5, 40, 15, 0});
    ASSERT_DOUBLE_EQ(f.Account().cashBalance, -400);

    // The sale moves before the purchase: it would go short, so it is dropped.
    const int sell = f.model.Transactions()[0].kind == kSell ? 0 : 1;
    TransactionEntry e;
    e.kind = kSell, e.date = kNow.date().addDays(-20), e.quantity = 40, e.price = 15, e.amount = 600;
    EXPECT_TRUE(f.model.UpdateTransaction(sell, e).ok);
    EXPECT_EQ(f.prompts.LastText(), kShortMessage);
    ASSERT_EQ(f.model.Transactions().size(), 1u);
    EXPECT_DOUBLE_EQ(f.Account().cashBalance, -1000);

    f.model.DeleteTransaction(0);
    EXPECT_DOUBLE_EQ(f.Account().cashBalance, 0);
    EXPECT_DOUBLE_EQ(f.Position(h).quantity, 0);
}

} // namespace

} // namespace transaction_replay_test
