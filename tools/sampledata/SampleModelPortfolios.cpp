// The model portfolios of the data folder (portfolio_1.ini to portfolio_3.ini, tag files in
// our own codes) and a file of the other investment program (Imports/Sample Investor.inv
// in the user's folder, its own codes), so the New Account wizard's model choice and the
// import chooser have something to read.
#include "SampleMarket.h"
#include "SampleOutput.h"
#include "SampleTables.h"

#include "portfolio/core/PortfolioRecords.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using namespace portfolio;

QByteArray Num(double v) { return QByteArray::number(v, 'f', 4); }

QByteArray AccountLine(int id, const QByteArray& name, int isModel)
{
    return "<ACCOUNT>" + QByteArray::number(id) + ",\"" + name + "\"," + QByteArray::number(isModel) + ",0,1,0,0,0.0,1\r\n";
}

// A holding line: ticker, account, quantity, class, description, cost basis, the file's id.
QByteArray PositionLine(const QString& ticker, int account, double quantity, int assetClass, const QString& name,
                        double cost, int id)
{
    QByteArray description = name.toLatin1();
    description.replace('"', ' ');
    return "<POSITION>" + ticker.toLatin1() + ',' + QByteArray::number(account) + ",0," + Num(quantity) + ','
        + Num(quantity != 0.0 ? cost / quantity : 0.0) + ",0.0,0,0," + QByteArray::number(assetClass) + ",\""
        + description + "\",\"\",\"\",0.0,0,0,0.0,0,0.0," + Num(cost) + ",0.0,0.0,0.0,0.0,0,0,0,"
        + QByteArray::number(id) + "\r\n";
}

QByteArray TransLine(int kind, const QDate& d, double quantity, double price, double commission, double amount)
{
    return "<TRANS>" + QByteArray::number(kind) + ',' + QByteArray::number(d.year()) + ',' + QByteArray::number(d.month())
        + ',' + QByteArray::number(d.day()) + ',' + Num(quantity) + ',' + Num(price) + ',' + Num(commission) + ','
        + Num(amount) + ",0,0,1\r\n";
}

class TagFileWriter {
public:
    explicit TagFileWriter(const SampleMarket& market) : m_market(market) {}

    int Day(int back) const { return m_market.DayBack(back); }
    QDate DateBack(int back) const { return m_market.DateBack(back); }
    double PriceBack(const SampleCompany& c, int back) const { return RoundToCents(double(c.closes[size_t(Day(back))])); }

    const SampleMarket& m_market;
};

std::vector<const SampleCompany*> Companies(const SampleMarket& market, const std::function<bool(const SampleCompany&)>& take,
                                            std::size_t count)
{
    std::vector<const SampleCompany*> out;
    for (const SampleCompany& c : market.Companies()) {
        if (c.kind != SampleKind::Company || c.closes.size() < 260 || c.ticker.isEmpty() || c.ticker.size() > 9
            || c.closes.back() <= 1.0f || !take(c))
            continue;
        out.push_back(&c);
        if (out.size() == count)
            break;
    }
    return out;
}

// A model account: $10,000 in each pick, bought a year back, with a zero cash balance.
QByteArray ModelFile(const TagFileWriter& w, const QByteArray& name, const std::vector<const SampleCompany*>& picks)
{
    QByteArray text = "Marrowby model portfolio\r\n<HEADING>1\r\n" + AccountLine(0, name, 1) + "<CASH>0.0\r\n";
    int id = 0;
    for (const SampleCompany* c : picks) {
        const int back = 250;
        const double price = w.PriceBack(*c, back);
        if (price <= 0.0)
            continue;
        const double shares = std::floor(10000.0 / price);
        const double cost = shares * price;
        text += PositionLine(c->ticker, 0, shares, kStock, c->name, cost, id++);
        text += TransLine(kBuy, w.DateBack(back), shares, price, 0.0, cost);
    }
    return text;
}

} // namespace

void WriteModelPortfolios(const SampleMarket& market, SampleOutput& out)
{
    if (market.DayCount() < 260)
        return;
    const TagFileWriter w(market);
    const struct {
        const char* name;
        std::function<bool(const SampleCompany&)> take;
    } models[] = {
        {"Above Average Price Potential", [](const SampleCompany& c) { return c.tevrantRank == 1; }},
        {"Income and Appreciation", [](const SampleCompany& c) { return c.dividendYield >= 3.0 && c.safetyRank <= 2; }},
        {"Long-Term Growth", [](const SampleCompany& c) { return c.salesGrowth >= 10.0 && c.tevrantRank <= 2; }},
    };
    for (int i = 0; i < 3; ++i) {
        auto picks = Companies(market, models[i].take, 6);
        // A market without enough such companies still gives a model of a few holdings.
        for (const SampleCompany* c : Companies(market, [](const SampleCompany&) { return true; }, 12))
            if (picks.size() < 3 && std::find(picks.begin(), picks.end(), c) == picks.end())
                picks.push_back(c);
        out.Write(QStringLiteral("portfolio_%1.ini").arg(i + 1), ModelFile(w, models[i].name, picks));
    }

    // The other program's file: two accounts under its own ids (7 and 3), its own asset
    // class (10 stock, 2 fund) and kind codes (1 buy, 2 sell, 3 dividend, 16 split of new
    // shares per old), as a user would bring it from that program.
    auto picks = Companies(market, [](const SampleCompany& c) { return c.tevrantRank <= 3 && c.dividendYield > 0.5; }, 4);
    for (const SampleCompany* c : Companies(market, [](const SampleCompany&) { return true; }, 8))
        if (picks.size() < 4 && std::find(picks.begin(), picks.end(), c) == picks.end())
            picks.push_back(c);
    if (picks.size() < 4)
        return;
    QByteArray inv = "MSN Investor portfolio export\r\n<PORTFOLIODATA>\r\n";
    inv += AccountLine(7, "Old Broker Account", 0) + "<CASH>1250.00\r\n";
    const double p0 = w.PriceBack(*picks[0], 240), p1 = w.PriceBack(*picks[1], 200);
    inv += PositionLine(picks[0]->ticker, 7, 100, 10, picks[0]->name, 100 * p0, 11);
    inv += TransLine(1, w.DateBack(240), 100, p0, 9.95, 100 * p0 + 9.95);
    inv += TransLine(3, w.DateBack(150), 1, 35.0, 0.0, 35.0);
    inv += TransLine(2, w.DateBack(40), 40, w.PriceBack(*picks[0], 40), 9.95, 40 * w.PriceBack(*picks[0], 40) - 9.95);
    inv += PositionLine(picks[1]->ticker, 7, 50, 10, picks[1]->name, 50 * p1, 12);
    inv += TransLine(1, w.DateBack(200), 50, p1, 9.95, 50 * p1 + 9.95);
    inv += TransLine(16, w.DateBack(100), 0, 0, 0.0, 2.0);  // two for one
    inv += AccountLine(3, "Old Retirement", 0) + "<CASH>0.00\r\n";
    const double p2 = w.PriceBack(*picks[2], 230), p3 = w.PriceBack(*picks[3], 180);
    inv += PositionLine(picks[2]->ticker, 3, 75, 10, picks[2]->name, 75 * p2, 21);
    inv += TransLine(1, w.DateBack(230), 75, p2, 0.0, 75 * p2);
    inv += PositionLine(picks[3]->ticker, 3, 30, 2, picks[3]->name, 30 * p3, 22);
    inv += TransLine(1, w.DateBack(180), 30, p3, 0.0, 30 * p3);
    inv += TransLine(3, w.DateBack(60), 1, 18.4, 0.0, 18.4);
    out.WriteUserFile(QStringLiteral("Imports/Sample Investor.inv"), inv);
}
