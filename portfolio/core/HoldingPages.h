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

struct AccountDetailTexts {
    QString securitiesValue, cashBalance, equity, realizedGain, unrealizedGain, annualizedReturn, buyingPower,
        estimatedTax;
};
// The Account Details page; stores the account's equity and annualised return.
AccountDetailTexts AccountDetails(PortfolioModel& model, int accountIndex);

} // namespace portfolio
