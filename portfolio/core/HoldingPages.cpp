/*
 * Turns model records into the strings that the holding, account and report pages show. Missing
 * figures are tested before formatting, and most then leave their cell or text empty. The
 * transaction list and the report share one routine for their money columns, so both show a
 * transaction alike. The summary and account functions take a model they may change, because they
 * have it compute returns before they read the records; the others only read. An index out of
 * range gives an empty result or -1.
 */
#include "portfolio/core/HoldingPages.h"

#include "platform/core/Missing.h"
#include "platform/core/Text1252.h"
#include "platform/core/TypedDate.h"
#include "portfolio/core/MoneyText.h"
#include "portfolio/core/TransactionEntry.h"

#include <cmath>
#include <cstdio>

namespace portfolio {

namespace {
QString Format(const char* format, double v)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, format, v);
    return QString::fromLatin1(buf);
}

QString Number(double v) { return IsMissing(v) ? QString() : Format("%.13g", v); }

// Money and percentages as the grid shows them (634.125 is "$634.13").
QString Dollars(double v) { return QLatin1Char('$') + rounding::Fixed(v, 2); }
QString Percent(double v, int places) { return rounding::Fixed(v, places) + QLatin1Char('%'); }

// Reads at most the size of the field, so a name that fills it without a terminating zero is not
// read past its end.
QString Trimmed(const char* field, std::size_t size)
{
    return text1252::TrimRight(QString::fromLatin1(field, int(qstrnlen(field, size))));
}

// As the transaction dialog's date box shows it, so that a list and its Edit agree.
QString DateText(const TransactionRecord& t) { return typeddate::Shown(t.Date()); }

// Writes four neighbouring cells from firstColumn on, which must already exist: the holding's list
// passes 2 and fills cells 2 to 5 of six, the report passes 5 and fills 5 to 8 of ten.
void FillFigures(const TransactionRecord& t, QStringList& cells, int firstColumn)
{
    // A split shows only its text in the Total column.
    if (t.kind == kSplit) {
        cells[firstColumn + 3] = SplitDisplayText(t.amount);
        return;
    }
    cells[firstColumn] = Number(t.price);
    cells[firstColumn + 1] = Number(t.quantity);
    cells[firstColumn + 2] = Number(t.commission);
    cells[firstColumn + 3] = Number(t.amount);
}
} // namespace

std::vector<TransactionListRow> HoldingTransactionRows(const PortfolioModel& model, int positionIndex)
{
    std::vector<TransactionListRow> rows;
    if (positionIndex < 0 || positionIndex >= int(model.Positions().size()))
        return rows;
    const PositionRecord& p = model.Positions()[size_t(positionIndex)];
    const auto& txs = model.Transactions();
    for (int i = 0; i < int(txs.size()); ++i) {
        const TransactionRecord& t = txs[size_t(i)];
        if (t.positionId != p.positionId)
            continue;
        // The row keeps the index in the whole table, since skipped transactions of other holdings
        // make the row number differ from it.
        TransactionListRow row{i, QStringList(6)};
        row.cells[0] = DateText(t);
        row.cells[1] = TransactionKindName(t.kind);
        FillFigures(t, row.cells, 2);
        rows.push_back(std::move(row));
    }
    return rows;
}

QStringList TransactionReportHeaders()
{
    return {QStringLiteral("Date"),  QStringLiteral("Account"),  QStringLiteral("Action"), QStringLiteral("Security"),
            QStringLiteral("Type"),  QStringLiteral("Price"),    QStringLiteral("Quantity"), QStringLiteral("Fee"),
            QStringLiteral("Total"), QStringLiteral("Cash Balance")};
}

std::vector<QStringList> TransactionReportRows(const PortfolioModel& model)
{
    std::vector<QStringList> rows;
    for (const TransactionRecord& t : model.Transactions()) {
        QStringList cells(10);
        cells[0] = DateText(t);
        // A transaction whose holding is not found still gets its row, with account and security
        // left blank; so does one whose account is not found, without the account.
        const int p = model.FindPosition(t.positionId);
        if (p >= 0) {
            const PositionRecord& pos = model.Positions()[size_t(p)];
            cells[3] = Trimmed(pos.name, sizeof pos.name);
            const int a = model.FindAccount(pos.accountId);
            if (a >= 0)
                cells[1] = model.Accounts()[size_t(a)].Name().trimmed();
        }
        cells[2] = TransactionKindName(t.kind);
        FillFigures(t, cells, 5);
        rows.push_back(std::move(cells));
    }
    return rows;
}

SummaryTexts HoldingSummary(PortfolioModel& model, int positionIndex)
{
    SummaryTexts s;
    if (positionIndex < 0 || positionIndex >= int(model.Positions().size()))
        return s;
    // Computed before the record is read, as the annualised return shown below comes from this
    // call.
    model.ComputePositionReturn(positionIndex);
    const PositionRecord& p = model.Positions()[size_t(positionIndex)];
    s.name = Trimmed(p.name, sizeof p.name);
    s.symbol = Trimmed(p.ticker, sizeof p.ticker);
    // A ticker that begins with a question mark is shown as the mark alone, whatever follows it.
    if (s.symbol.startsWith(QLatin1Char('?')))
        s.symbol = QStringLiteral("?");
    if (!IsMissing(p.lastPrice))
        s.price = QLatin1Char('$') + rounding::Fixed(p.lastPrice, 3);
    if (!IsMissing(p.quantity))
        s.quantity = rounding::Fixed(p.quantity, 0);
    // Value and gain rest on a price: without a last price both stay empty, even when the record
    // holds figures for them.
    if (!IsMissing(p.lastPrice) && !IsMissing(p.marketValue))
        s.marketValue = Dollars(p.marketValue);
    if (!IsMissing(p.lastPrice) && !IsMissing(p.unrealizedGain))
        s.gain = Dollars(p.unrealizedGain);
    // The holding's return over its cost, as the page shows it for a typed price.
    if (!IsMissing(p.lastPrice))
        s.totalReturn = SummaryAtPrice(p, p.lastPrice).totalReturn;
    // Held as a fraction and shown as a percentage: 0.125 gives "12.50%". A missing return is the
    // one figure here shown as a word instead of a blank.
    s.annualizedReturn = IsMissing(p.annualizedReturn) ? QStringLiteral("nmf") : Percent(rounding::FloatFigure(p.annualizedReturn) * 100.0, 2);
    if (!IsMissing(p.highLimit))
        s.highLimit = Dollars(p.highLimit);
    if (!IsMissing(p.lowLimit))
        s.lowLimit = Dollars(p.lowLimit);
    if (!IsMissing(p.marginRequirement))
        s.marginRequirement = Percent(rounding::FloatFigure(p.marginRequirement), 1);
    return s;
}

// Works from its arguments alone, so it can run at each typed price. 100 shares at 25.50 that cost
// 2000 give a value of 2550, a gain of 550 and a return of 27.5%.
PriceTexts SummaryAtPrice(const PositionRecord& p, double price)
{
    PriceTexts t;
    if (IsMissing(p.quantity) || IsMissing(price))
        return t;
    // The amounts as shown, to the cent: the return follows them (a value shown equal to
    // its cost is a return of 0.0%, never -0.0%).
    const double value = CentsOf(p.quantity * price);
    t.marketValue = Dollars(value);
    const double cost = IsMissing(p.costBasis) ? 0.0 : CentsOf(p.costBasis);
    // The absolute amounts let a negative holding gain as its value shrinks: value -900 against
    // cost -1000 is a gain of -100, and the return below, 100 / -1000, is -10.0%.
    t.gain = Dollars(std::fabs(value) - std::fabs(cost));
    // A cost of zero, which a missing cost also counts as, must not be divided by; the difference
    // then stands as it is.
    const double d = cost != 0.0 ? (value - cost) / cost : value - cost;
    t.totalReturn = Percent(d * 100.0, 1);
    return t;
}

// Holdings are tried in table order, and only those that belong to the account are compared by
// name.
int HoldingOfAccountNamed(const PortfolioModel& model, int accountIndex, const QString& name)
{
    if (accountIndex < 0 || accountIndex >= int(model.Accounts().size()))
        return -1;
    const int32_t id = model.Accounts()[size_t(accountIndex)].id;
    const QString key = name.trimmed();
    for (int i = 0; i < int(model.Positions().size()); ++i) {
        const PositionRecord& p = model.Positions()[size_t(i)];
        if (p.accountId == id && Trimmed(p.name, sizeof p.name).compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

AccountDetailTexts AccountDetails(PortfolioModel& model, int accountIndex)
{
    AccountDetailTexts d;
    if (accountIndex < 0 || accountIndex >= int(model.Accounts().size()))
        return d;
    // Both calls come before the account is read, as the figures below are taken from what the
    // model holds after them.
    model.RecalculatePortfolio();
    model.BuildCashFlowSeries(accountIndex);
    AccountRecord& a = model.Accounts()[size_t(accountIndex)];
    if (!IsMissing(a.securitiesValue))
        d.securitiesValue = Dollars(a.securitiesValue);
    // The figures of the account's rows in the grid: a balance the account keeps no cash
    // holding for (the replay's sum of what its trades paid and brought) is none of its value.
    const bool cashCounted = model.Figures()[size_t(accountIndex)].cashCounted;
    // An account that does not track cash leaves the balance blank; one that does shows zero when
    // the balance is not counted or is missing.
    if (a.tracksCash != 0)
        d.cashBalance = !cashCounted || IsMissing(a.cashBalance) ? QStringLiteral("$0.00") : Dollars(a.cashBalance);
    // The Total Account Value. Looking is no change: the page's OK keeps it as the account's equity.
    const double equity = a.totalValue;
    d.equity = Dollars(equity);
    d.equityFigure = equity;
    if (!IsMissing(a.realizedGain))
        d.realizedGain = Dollars(a.realizedGain);
    if (!IsMissing(a.annualizedReturn))
        d.annualizedReturn = Percent(a.annualizedReturn * 100.0, 2);
    if (!IsMissing(a.unrealizedGain)) {
        // The tax is put at 35% of the unrealised gain: a gain of 1000 gives 350, and a loss gives
        // a negative figure.
        d.estimatedTax = Dollars(a.unrealizedGain * 0.35);
        d.unrealizedGain = Dollars(a.unrealizedGain);
    }
    // Buying power is twice the total account value, so 10000 gives 20000.
    d.buyingPower = Dollars(equity * 2.0);
    return d;
}

} // namespace portfolio
