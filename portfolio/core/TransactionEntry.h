#pragma once
// The arithmetic and texts of transaction entry: the live total of the transaction
// dialogs, the quantity worked back from a typed total, the Adjustment choices, the
// kinds of the dialogs' lists, the Action names and split texts of the transaction
// list, and the date texts of imported files. No widgets.
#include "portfolio/core/MoneyText.h"
#include "portfolio/core/PortfolioModel.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace portfolio {

// Kinds that take money out of the total: Sell and Sell Short (commission subtracted).
inline bool SubtractsCommission(int kind) { return kind == kSell || kind == kShort; }

// price x quantity x contract multiplier, plus the commission (less it for sales).
double EntryTotal(int kind, int assetClass, double quantity, double price, double commission);
// Kinds whose money is their figures' total to the cent rather than an amount of their own:
// a purchase, sale, short, cover or reinvestment.
inline bool TotalFromFigures(int kind)
{
    return kind == kBuy || kind == kSell || kind == kShort || kind == kCover || IsReinvestKind(kind);
}
// A transaction read from another program's file, booked as one typed in is: a purchase,
// sale, short, cover or reinvestment at its figures' total to the cent (a file may round
// its own way, or not at all: 3333.3333), and every other amount of money (income,
// expenses, deposits, withdrawals; for a cash holding also its price, which is that
// amount) to the cent.
void BookToTheCent(int kind, int assetClass, double quantity, double& price, double commission, double& amount);
// The quantity a typed total stands for; 0 when the price is not above 0.
double QuantityFromTotal(int kind, int assetClass, double total, double price, double commission);

// The most shares or units one entry may record: more than any company has issued, few
// enough that amounts of such quantities keep their cents.
inline constexpr double kMaxEntryQuantity = 1e10;

// Which field the Adjustment dialog changes when a total does not add up.
enum AdjustField { kAdjustShares = 0, kAdjustPrice = 1, kAdjustCommission = 2, kAdjustTotal = 3 };
struct EntryFigures {
    double quantity = 0.0;
    double price = 0.0;
    double commission = 0.0;
    double total = 0.0;
};
// Whether the total differs from price, quantity and commission by more than a cent
// (only asked for a positive quantity).
bool NeedsAdjustment(int kind, int assetClass, const EntryFigures& f);
void Adjust(AdjustField field, int kind, int assetClass, EntryFigures& f);

// The Transaction box of "Record a Transaction": 19 kinds of the ordinary list, or the 4
// of an employee stock option.
QStringList OrdinaryListNames();
QStringList EmployeeOptionListNames();
int KindOfListPosition(bool employeeOptions, int position);  // -1 outside the list
int ListPositionOfKind(bool employeeOptions, int kind);      // 0 when the kind is not listed
// Positions of the ordinary list whose only amount is "Total Amount" (the income kinds).
bool IsTotalAmountKind(int kind);

// The transaction recorded for what was typed into an entry dialog, so that every way into
// the portfolio stores a kind alike: the income kinds keep only their total amount, and
// the transactions of a cash holding are one unit priced at the amount.
TransactionEntry EntryOf(int kind, int assetClass, const QDate& date, const EntryFigures& typed);

// Action texts of the transaction list ("Buy", "Div", "Withdr", "Split"); empty for others.
QString TransactionKindName(int kind);
// A split's text: "2 for 1" for the ratio 0.5, "Split Ratio 13.0000" for 1/13, empty for 0.
QString SplitDisplayText(double ratio);
// The ratio a split entered as x new for y old shares is stored with (six decimals; 1 when
// x is not above 0).
double SplitRatio(double newShares, double oldShares);

// Month, day and year separated by "/", "-" or "'" (Quicken writes 1/ 5' 4). A year of one or
// two digits is read in the window the date box reads it in (typeddate::WindowedYear: in 2026
// "47" is 1947 and "46" is 2046); a year outside the plausible ones ("0026") or any other text
// gives an invalid date.
QDate ParseDateText(const QString& text);

// The holding of an account a transaction goes to: the same ticker, trimmed and without
// regard to case, or, for holdings without a ticker ("<NONE>") and employee options, the
// same name; -1 when there is none.
int FindHoldingFor(const PortfolioModel& model, int32_t accountId, const QString& ticker, const QString& name,
                   int assetClass);

} // namespace portfolio
