#pragma once
// What the holding and account pages and the transaction report show, as texts: the
// transaction list of a holding, the Summary page's figures, the Account Details page's
// figures with buying power and estimated tax, and the rows of the Transaction Report.
// No widgets.
#include "portfolio/core/PortfolioModel.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace portfolio {

// The rows of a holding's transaction list ("Date", "Action", "Price", "Quantity", "Fee",
// "Total"), in table order, with the transactions they show.
struct TransactionListRow {
    int transaction = -1;  // index into the model's transactions
    QStringList cells;
};
std::vector<TransactionListRow> HoldingTransactionRows(const PortfolioModel& model, int positionIndex);

// The Transaction Report's rows: "Date", "Account", "Action", "Security", "Type", "Price",
// "Quantity", "Fee", "Total", "Cash Balance".
std::vector<QStringList> TransactionReportRows(const PortfolioModel& model);
QStringList TransactionReportHeaders();

struct SummaryTexts {
    QString name, symbol, price, quantity, marketValue, gain, totalReturn, annualizedReturn, highLimit, lowLimit,
        marginRequirement;
};
// The Summary page of a holding (its annualised return computed first).
SummaryTexts HoldingSummary(PortfolioModel& model, int positionIndex);

// The figures the Summary page shows while a price is typed (the holding is not changed):
// market value, gain (|value| - |cost|) and total return in percent of the cost.
struct PriceTexts {
    QString marketValue, gain, totalReturn;
};
PriceTexts SummaryAtPrice(const PositionRecord& p, double price);
// The holding of an account that the Summary page's account box moves to: the first whose
// name, trailing blanks removed, equals `name` ignoring case; -1 when none.
int HoldingOfAccountNamed(const PortfolioModel& model, int accountIndex, const QString& name);

struct AccountDetailTexts {
    QString securitiesValue, cashBalance, equity, realizedGain, unrealizedGain, annualizedReturn, buyingPower,
        estimatedTax;
    double equityFigure = 0.0;  // the equity shown: what OK keeps as the account's equity
};
// The Account Details page; stores the account's annualised return.
AccountDetailTexts AccountDetails(PortfolioModel& model, int accountIndex);

} // namespace portfolio
