// Replays and recalculates a portfolio at its limits: 100 accounts, 10,000 holdings and
// 10,000 transactions over five years; also times saving and loading it.
#include "tests/common/ScriptedPrompts.h"
#include "portfolio/core/PortfolioModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace portfolio;

namespace {

// Fills a model up to its limits with made-up accounts, holdings and transactions, then times
// replay, recalculation, returns, saving and loading, giving the median of a few runs for each.
// The clock is fixed at this moment in both models, so dates and returns don't depend on the day
// the program runs. Loading uses a second model and reads what the timed saves left in the folder,
// so it must come after them.
const QDateTime kNow(QDate(2024, 6, 14), QTime(15, 30));

// Goes in order: accounts, then holdings with one deposit each account, then trades up to the
// limit, and last the opening dates, which depend on all the transactions.
void Fill(PortfolioModel& m)
{
    m.SetClock([] { return kNow; });
    for (int a = 0; a < kMaxAccounts; ++a)
        m.AddAccount(QStringLiteral("Account %1").arg(a));
    // Does nothing once the limit is reached, so a purchase near the end may lack its sale or
    // dividend. It takes an index into the positions but stores that position's id.
    auto addTx = [&](int pos, int32_t kind, int daysAgo, double q, double p, double c, double amount) {
        if (static_cast<int>(m.Transactions().size()) >= kMaxTransactions)
            return;
        const PositionRecord& h = m.Positions()[pos];
        TransactionRecord t;
        const QDate d = kNow.date().addDays(-daysAgo);
        t.positionId = h.positionId, t.kind = kind, t.year = d.year(), t.month = d.month(), t.day = d.day();
        t.quantity = q, t.price = p, t.commission = c, t.amount = amount, t.openQuantity = q;
        t.importedValue = 0, t.sequence = MISSING_INT32;
        // The key is built once kind and date are set, with a running number that starts at 1.
        BuildSortKey(t, h.accountId, static_cast<int32_t>(m.Transactions().size()) + 1);
        m.Transactions().push_back(t);
    };
    const int perAccount = kMaxPositions / kMaxAccounts;
    uint32_t seed = 12345;
    auto rnd = [&](int n) {
        // Unsigned arithmetic wraps round on overflow, as this generator needs. The low eight bits
        // are dropped because they repeat after few steps; the result is 0 to n - 1.
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    for (int a = 0; a < kMaxAccounts; ++a) {
        const int cash = m.CreatePosition(a, QStringLiteral("<CASH>"), kCashClass);
        // Paid in 1,800 days ago, before the oldest possible purchase at 1,729 days, so the cash
        // is there first.
        addTx(cash, kDeposit, 1800, 1, 100000, 0, 100000);
        // Starts at 1 because the cash holding takes one of the account's 100 places; k = 17, 34,
        // 51, 68 and 85 become options.
        for (int k = 1; k < perAccount; ++k) {
            const int h = m.CreatePosition(a, QStringLiteral("T%1").arg(a * perAccount + k), k % 17 == 0 ? kOption : kStock);
            m.Positions()[h].lastPrice = 10 + rnd(90);
            m.Positions()[h].change = 0.25;
        }
    }
    // Every other holding gets a purchase; some of those a later sale or dividend.
    for (int i = 0; static_cast<int>(m.Transactions().size()) < kMaxTransactions; ++i) {
        // Runs through 1, 3, 5 up to 9999 in the first 5,000 steps, then wraps to 2, 4 and so on;
        // index 0 is never chosen.
        const int h = 1 + (i * 2) % (kMaxPositions - 1);
        if (m.Positions()[h].IsCash())
            continue;
        // At least 30 days back, so a sale 20 days later or a dividend 10 days later is still in
        // the past.
        const int day = 30 + rnd(1700);
        const double price = 10 + rnd(90);
        addTx(h, kBuy, day, 100, price, 9.95, 100 * price + 9.95);
        if (i % 3 == 0)
            addTx(h, kSell, day - 20, 40, price * 1.1, 9.95, 40 * price * 1.1 - 9.95);
        else if (i % 3 == 1)
            addTx(h, kDiv, day - 10, 0, 0, 0, 25);
    }
    // The transactions were added straight to the list, so the first date of each holding and the
    // opening date of its account are moved back here to the earliest one found.
    for (TransactionRecord& t : m.Transactions())
        for (PositionRecord& p : m.Positions())
            if (p.positionId == t.positionId) {
                const double d = t.DateOle();
                if (d < p.firstTransactionDate.date)
                    p.firstTransactionDate = MakeOle(d);
                for (AccountRecord& acc : m.Accounts())
                    if (acc.id == p.accountId && d < acc.openingDate)
                        acc.openingDate = d;
                break;
            }
}

// Sorts the times and returns the middle one, so a slow first run hardly counts; runs must be at
// least 1, and an odd number has a true middle.
double TimeMs(int runs, const std::function<void()>& f)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    prompts::ScriptedPrompts quiet;
    PortfolioModel m;
    Fill(m);
    std::printf("accounts %zu, holdings %zu, transactions %zu\n", m.Accounts().size(), m.Positions().size(),
                m.Transactions().size());

    const double replay = TimeMs(5, [&] { m.RecalculateAllPositions(); });
    // Outlives the timed lambda, so the totals of the last recalculation can be printed at the
    // end.
    PortfolioTotals totals;
    const double recalc = TimeMs(5, [&] { totals = m.RecalculatePortfolio(); });
    const double accountReturns = TimeMs(3, [&] {
        for (int a = 0; a < static_cast<int>(m.Accounts().size()); ++a)
            m.BuildCashFlowSeries(a);
    });
    const double single = TimeMs(9, [&] { m.CheckShortPosition(5000); });

    QTemporaryDir dir;
    const double text = TimeMs(3, [&] { m.PortfolioText(); });
    const double save = TimeMs(3, [&] { m.SaveFiles(dir.path()); });
    PortfolioModel loaded;
    loaded.SetClock([] { return kNow; });
    const double load = TimeMs(3, [&] { loaded.Load(dir.path()); });

    std::printf("replay of every holding (RecalculateAllPositions): %.1f ms\n", replay);
    std::printf("recalculation with every holding's return:        %.1f ms\n", recalc);
    std::printf("returns of all 100 accounts:                       %.1f ms\n", accountReturns);
    std::printf("replay of one holding after an entry:              %.2f ms\n", single);
    std::printf("portfolio text alone:                              %.1f ms\n", text);
    std::printf("save port2.ini (with .bak) + cache2.kwp, atomic:   %.1f ms\n", save);
    std::printf("load, cache and replay:                            %.1f ms\n", load);
    std::printf("portfolio value %.2f, realised %.2f, messages %zu\n", totals.totalValue, totals.realizedGain,
                quiet.asked.size());
    return 0;
}
