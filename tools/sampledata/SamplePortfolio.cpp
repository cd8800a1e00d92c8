#include "SampleMarket.h"
#include "SampleOutput.h"
#include "SampleTables.h"

#include "companydb/core/CompanyRecord.h"
#include "platform/core/Prompts.h"
#include "portfolio/core/PortfolioModel.h"
#include "portfolio/core/TransactionEntry.h"

#include <QDir>

namespace {

using namespace portfolio;

// Builds the holdings' transactions from the market's price story, so the portfolio's
// prices agree with the company list and the charts.
class Builder {
public:
    Builder(const SampleMarket& market, PortfolioModel& model) : m_market(market), m_model(model) {}

    int Day(int back) const { return m_market.DayBack(back); }
    QDate DateOf(int back) const { return m_market.DateBack(back); }

    int Holding(int32_t account, const SampleCompany& c)
    {
        const int index = m_model.CreatePosition(account, c.ticker, kStock);
        if (index >= 0) {
            PositionRecord& p = m_model.Positions()[size_t(index)];
            p.SetName(c.name);
            p.beta = float(c.beta);
            p.tevrantRank = c.tevrantRank;
            p.safetyRank = c.safetyRank;
            p.technicalRank = c.technicalRank;
            p.kolvaneRank = c.kolvaneRank;
            p.industryRank = c.industryRank;
            m_companies.push_back({index, &c});
        }
        return index;
    }

    int Cash(int32_t account) { return m_model.CreatePosition(account, QStringLiteral("<CASH>"), kCashClass); }

    // Trades, income and splits are recorded as the transaction dialogs record them.
    void Trade(int position, int32_t kind, int back, double quantity, double commission = 9.95)
    {
        if (position < 0)
            return;
        const SampleCompany* c = CompanyOf(position);
        const double close = c ? double(c->closes[size_t(Day(back))]) : 0.0;
        const double price = RoundToCents(close);
        const int32_t assetClass = m_model.Positions()[size_t(position)].assetClass;
        const EntryFigures typed{quantity, price, commission, EntryTotal(kind, assetClass, quantity, price, commission)};
        m_model.AddTransaction(position, EntryOf(kind, assetClass, DateOf(back), typed));
    }

    void Income(int position, int32_t kind, int back, double amount)
    {
        if (position < 0)
            return;
        const EntryFigures typed{0.0, 0.0, 0.0, amount};
        m_model.AddTransaction(position, EntryOf(kind, m_model.Positions()[size_t(position)].assetClass, DateOf(back), typed));
    }

    void Split(int position, int back, double newShares, double oldShares)
    {
        if (position < 0)
            return;
        m_model.AddTransaction(position, TransactionEntry{kSplit, DateOf(back), newShares, oldShares, 0.0,
                                                          SplitRatio(newShares, oldShares)});
    }

    // The as-of day's quote of every holding, as the quote cache keeps it.
    void Quote()
    {
        const int last = m_market.DayCount() - 1;
        for (const auto& [index, c] : m_companies) {
            PositionRecord& p = m_model.Positions()[size_t(index)];
            const double close = c->closes[size_t(last)];
            const double previous = last > 0 ? c->closes[size_t(last - 1)] : close;
            p.lastPrice = close;
            p.change = close - previous;
            p.changePercent = previous != 0.0 ? (close - previous) / previous * 100.0 : 0.0;
            p.volume = c->volumes[size_t(last)];
            p.openPrice = c->lastOpen;
            p.closePrice = float(previous);
            p.quoteReceived = 1;
        }
    }

private:
    const SampleCompany* CompanyOf(int position) const
    {
        for (const auto& [index, c] : m_companies)
            if (index == position)
                return c;
        return nullptr;
    }

    const SampleMarket& m_market;
    PortfolioModel& m_model;
    std::vector<std::pair<int, const SampleCompany*>> m_companies;
};

} // namespace

void WriteSamplePortfolio(const SampleMarket& market, SampleOutput& out)
{
    // Seven priced companies with a year of history, chosen by a stream of their own.
    std::vector<const SampleCompany*> picks;
    SampleRandom random = market.Stream("portfolio");
    for (const SampleCompany& c : market.Companies()) {
        if (c.kind != SampleKind::Company || c.closes.size() < 260 || c.ticker.isEmpty() || c.closes.back() <= 1.0f)
            continue;
        if (random.Chance(0.05))
            picks.push_back(&c);
        if (picks.size() == 7)
            break;
    }
    if (picks.size() < 7 || market.DayCount() < 260)
        return;

    // The generator has no one to ask: a question takes its default answer and its text
    // goes to standard error.
    prompts::UnattendedPrompts unattended;
    struct Restore {
        prompts::PromptService* previous;
        ~Restore() { prompts::Install(previous); }
    } restore{prompts::Install(&unattended)};
    PortfolioModel model;
    const QDate asOf = market.AsOfDate();
    model.SetClock([asOf] { return QDateTime(asOf, QTime(16, 0)); });
    Builder b(market, model);

    // A taxable account with cash: buys, dividends, a split and a sale.
    model.AddAccount(QStringLiteral("Brokerage"));
    const int cash0 = b.Cash(0);
    b.Income(cash0, kDeposit, 250, 50000.0);
    const int a = b.Holding(0, *picks[0]);
    const int c1 = b.Holding(0, *picks[1]);
    const int c2 = b.Holding(0, *picks[2]);
    const int c3 = b.Holding(0, *picks[3]);
    b.Trade(a, kBuy, 245, 100);
    b.Trade(c1, kBuy, 240, 200);
    b.Trade(c2, kBuy, 200, 150);
    b.Trade(c3, kBuy, 180, 300);
    b.Income(a, kDiv, 160, 42.50);
    b.Split(c1, 120, 2, 1);  // two for one
    b.Trade(a, kBuy, 100, 50);
    b.Income(c2, kDiv, 90, 61.20);
    b.Trade(c3, kSell, 60, 100);
    b.Income(a, kDiv, 70, 45.00);
    b.Income(cash0, kWithdr, 30, 2500.0);
    b.Trade(c2, kSell, 10, 50);

    // A retirement account: one company also held in the Brokerage, reinvested dividends.
    model.AddAccount(QStringLiteral("Retirement IRA"));
    const int cash1 = b.Cash(1);
    b.Income(cash1, kDeposit, 240, 20000.0);
    const int r0 = b.Holding(1, *picks[0]);
    const int r4 = b.Holding(1, *picks[4]);
    b.Trade(r0, kBuy, 230, 80, 0.0);
    b.Trade(r4, kBuy, 220, 120, 0.0);
    b.Income(r4, kIntInc, 120, 18.75);
    b.Income(cash1, kDeposit, 40, 3000.0);

    // A small account without cash tracking.
    model.AddAccount(QStringLiteral("College Fund"));
    model.Accounts().back().tracksCash = 0;
    const int f5 = b.Holding(2, *picks[5]);
    const int f6 = b.Holding(2, *picks[6]);
    b.Trade(f5, kBuy, 210, 60);
    b.Trade(f6, kBuy, 150, 40);
    b.Trade(f6, kBuy, 20, 25);

    model.Accounts().back().isExpanded = 0;  // one account to expand
    // Every company held runs along the ticker strip, each once.
    for (const int holding : {a, c1, c2, c3, r4, f5, f6})
        if (holding >= 0)
            model.Positions()[size_t(holding)].onTicker = 1;
    b.Quote();
    model.RecalculatePortfolio();

    const QByteArray text = model.PortfolioText();
    out.Write(QString::fromLatin1(PortfolioModel::kPortfolioFileName), text);
    QDir().mkpath(out.Folder());
    model.SaveQuoteCache(out.Folder(), OleFromDateTime(QDateTime(asOf, QTime(16, 0))));
}
