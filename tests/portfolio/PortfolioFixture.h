#pragma once
// A small portfolio built in memory for the tests, on a fixed clock.
#include "tests/common/ScriptedPrompts.h"
#include "portfolio/core/PortfolioModel.h"

#include <QDateTime>

namespace portfolio::test {

inline const QDateTime kNow(QDate(2024, 6, 14), QTime(15, 30));

struct Tx {
    int32_t kind;
    int day;  // days before kNow's date
    double quantity = 0.0;
    double price = 0.0;
    double commission = 0.0;
    double amount = -1.0;  // -1: price x quantity x multiplier + commission (less for sells)
};

class PortfolioFixture {
public:
    PortfolioFixture()
    {
        model.SetClock([] { return kNow; });
        model.AddAccount(QStringLiteral("Brokerage"));
    }

    int Holding(const QString& ticker, int32_t assetClass = kStock, int32_t accountId = 0)
    {
        return model.CreatePosition(accountId, ticker, assetClass);
    }

    int Cash(int32_t accountId = 0) { return Holding(QStringLiteral("<CASH>"), kCashClass, accountId); }

    void Record(int position, const Tx& tx)
    {
        TransactionEntry e;
        e.kind = tx.kind;
        e.date = kNow.date().addDays(-tx.day);
        e.quantity = tx.quantity;
        e.price = tx.price;
        e.commission = tx.commission;
        e.amount = tx.amount;
        if (tx.amount == -1.0) {
            const double m = ContractMultiplier(model.Positions()[position].assetClass);
            const double sign = (tx.kind == kSell || tx.kind == kShort) ? -1.0 : 1.0;
            e.amount = tx.price * tx.quantity * m + sign * tx.commission;
        }
        model.AddTransaction(position, e);
    }

    // Cash transactions are kept on the "<CASH>" holding as one unit priced at the amount.
    void RecordCash(int cashPosition, int32_t kind, int day, double amount)
    {
        Record(cashPosition, Tx{kind, day, 1.0, amount, 0.0, amount});
    }

    AccountRecord& Account(int i = 0) { return model.Accounts()[i]; }
    PositionRecord& Position(int i) { return model.Positions()[i]; }

    prompts::ScriptedPrompts prompts;
    PortfolioModel model;
};

// The window tests' portfolio, saved in `folder`: Brokerage with cash, IBM (a gain) and
// Zeta (a loss of 1234.50); Retirement with IBM and Acme, no cash holding.
inline bool SaveWindowFixture(const QString& folder)
{
    PortfolioFixture fx;
    fx.model.AddAccount(QStringLiteral("Retirement"));
    const int cash = fx.Cash(0);
    fx.RecordCash(cash, kDeposit, 100, 20000.0);
    const struct {
        const char* ticker;
        const char* name;
        int account;
        double qty, price, last, change;
    } holdings[] = {{"IBM", "International Machines", 0, 10, 100, 110, 2},
                    {"ZZZ", "Zeta Corp", 0, 100, 22.345, 10, -0.5},
                    {"IBM", "International Machines", 1, 5, 120, 110, 2},
                    {"ACME", "Acme Widgets", 1, 50, 40, 41.25, 0.25}};
    for (const auto& h : holdings) {
        const int p = fx.Holding(QString::fromLatin1(h.ticker), kStock, h.account);
        fx.Position(p).SetName(QString::fromLatin1(h.name));
        fx.Record(p, Tx{kBuy, 30, h.qty, h.price, 0.0});
        fx.Position(p).lastPrice = h.last;
        fx.Position(p).change = h.change;
    }
    return fx.model.SaveFiles(folder).ok;
}

} // namespace portfolio::test
