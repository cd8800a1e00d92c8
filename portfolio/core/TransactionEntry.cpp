/*
 * Works out the figures of a transaction, and turns its kinds, splits and dates into text or back.
 * EntryTotal is the base: booking, the adjustment check and an adjusted total go through it, while
 * QuantityFromTotal and Adjust solve the same equation for another figure. The dialog lists rest
 * on pairs of parallel arrays, in which one position stands for both a kind and its caption.
 */
#include "portfolio/core/TransactionEntry.h"
#include "platform/core/Text1252.h"
#include "platform/core/TypedDate.h"

#include <QRegularExpression>
#include <cmath>
#include <cstdio>

namespace portfolio {

namespace {
// Entry i here belongs to entry i of kOrdinaryNames, and the list position indexes both. A kind
// put in needs its name at the same place, and the 19 written out in KindOfListPosition and
// ListPositionOfKind has to change with it.
const int kOrdinaryKinds[19] = {kBuy,     kSell,      kDiv,       kIntInc,    kLtCG,   kMtCG,    kStCG,
                                kMiscExp, kMiscInc,   kReinvDiv,  kReinvInt,  kReinvLtCG, kReinvMtCG,
                                kReinvStCG, kRetCap,  kAddShrs,   kRemShrs,   kShort,  kCover};
const char* const kOrdinaryNames[19] = {
    "Buy", "Sell", "Dividend", "Interest Income", "Long-Term Capital Gain", "Mid-Term Capital Gain",
    "Short-Term Capital Gain", "Misc Expense", "Misc Income", "Reinvested Dividend", "Reinvested Interest",
    "Reinvested Long-Term Gain", "Reinvested Mid-Term Gain", "Reinvested Short-Term Gain", "Return of Capital",
    "Add Shares", "Remove Shares", "Sell Short", "Cover Short"};
const int kOptionKinds[4] = {kExercise, kExpire, kGrant, kVest};
const char* const kOptionNames[4] = {"Exercise", "Expire", "Grant", "Vest"};

// The text may fill its whole array without a closing zero, so the length is looked for only up to
// size.
QString TrimmedField(const char* field, std::size_t size)
{
    return text1252::TrimRight(QString::fromLatin1(field, int(qstrnlen(field, size))));
}
} // namespace

double EntryTotal(int kind, int assetClass, double quantity, double price, double commission)
{
    const double gross = quantity * price * ContractMultiplier(assetClass);
    return SubtractsCommission(kind) ? gross - commission : gross + commission;
}

namespace {
// Kinds that move the cash by the amount they list rather than by their figures.
bool MovesCashByAmount(int kind)
{
    switch (kind) {
    case kDiv: case kIntInc: case kLtCG: case kMtCG: case kStCG: case kMiscInc: case kMiscExp: case kRetCap:
    case kMargnInt: case kDeposit: case kWithdr: case kMiscCsh:
        return true;
    default:
        return false;
    }
}
} // namespace

// Writes to price and amount in place. A kind in neither group leaves both as they came.
void BookToTheCent(int kind, int assetClass, double quantity, double& price, double commission, double& amount)
{
    if (TotalFromFigures(kind)) {
        amount = CentsOf(EntryTotal(kind, assetClass, quantity, price, commission));
        return;
    }
    if (!MovesCashByAmount(kind))
        return;
    amount = CentsOf(amount);
    if (assetClass == kCashClass)
        price = CentsOf(price);
}

// EntryTotal solved for the quantity. With a multiplier of 1, a purchase totalling 1005 at price
// 10 and commission 5 gives (1005 - 5) / 10 = 100; a sale totalling 995 gives (995 + 5) / 10 = 100
// as well.
double QuantityFromTotal(int kind, int assetClass, double total, double price, double commission)
{
    // The negated test also catches a price that is not a number, which would pass "price <= 0.0".
    if (!(price > 0.0))
        return 0.0;
    const double net = SubtractsCommission(kind) ? total + commission : total - commission;
    return net / (price * ContractMultiplier(assetClass));
}

// The cent of tolerance lets a rounded total through: 3 at 3.333 makes 9.999, and a typed 10.00 is
// only 0.001 away from it.
bool NeedsAdjustment(int kind, int assetClass, const EntryFigures& f)
{
    return f.quantity > 0.0 &&
           std::fabs(f.total - EntryTotal(kind, assetClass, f.quantity, f.price, f.commission)) > 0.01;
}

// Solves total = price * quantity * m + s * commission for the chosen field, s being the sign the
// commission has in the total. Where the price or quantity to divide by is 0, the figures stay as
// they are.
void Adjust(AdjustField field, int kind, int assetClass, EntryFigures& f)
{
    const double m = ContractMultiplier(assetClass);
    const double s = SubtractsCommission(kind) ? -1.0 : 1.0;
    switch (field) {
    case kAdjustShares:
        if (f.price > 0.0)
            f.quantity = (f.total - s * f.commission) / (f.price * m);
        break;
    case kAdjustPrice:
        if (f.quantity != 0.0)
            f.price = (f.total - s * f.commission) / (f.quantity * m);
        break;
    // A sale's total lies below its gross, which makes the difference negative; fabs turns it into
    // a commission: 100 sold at 10 for 995 gives |995 - 1000| = 5.
    case kAdjustCommission: f.commission = std::fabs(f.total - f.price * f.quantity * m); break;
    case kAdjustTotal: f.total = CentsOf(EntryTotal(kind, assetClass, f.quantity, f.price, f.commission)); break;
    }
}

QStringList OrdinaryListNames()
{
    QStringList names;
    for (const char* n : kOrdinaryNames)
        names << QString::fromLatin1(n);
    return names;
}

QStringList EmployeeOptionListNames()
{
    QStringList names;
    for (const char* n : kOptionNames)
        names << QString::fromLatin1(n);
    return names;
}

int KindOfListPosition(bool employeeOptions, int position)
{
    if (employeeOptions)
        return position >= 0 && position < 4 ? kOptionKinds[position] : -1;
    return position >= 0 && position < 19 ? kOrdinaryKinds[position] : -1;
}

// The fallback 0 is itself a listed kind (Buy, or Exercise for employee options), so the result
// does not tell a caller that the kind was missing.
int ListPositionOfKind(bool employeeOptions, int kind)
{
    const int* kinds = employeeOptions ? kOptionKinds : kOrdinaryKinds;
    const int n = employeeOptions ? 4 : 19;
    for (int i = 0; i < n; ++i)
        if (kinds[i] == kind)
            return i;
    return 0;
}

bool IsTotalAmountKind(int kind)
{
    switch (kind) {
    case kDiv: case kIntInc: case kLtCG: case kMtCG: case kStCG: case kMiscExp: case kMiscInc: case kRetCap:
        return true;
    default:
        return false;
    }
}

QString TransactionKindName(int kind)
{
    switch (kind) {
    case kBuy: return QStringLiteral("Buy");
    case kSell: return QStringLiteral("Sell");
    case kDiv: return QStringLiteral("Div");
    case kExercise: return QStringLiteral("Exercise");
    case kExpire: return QStringLiteral("Expire");
    case kGrant: return QStringLiteral("Grant");
    case kIntInc: return QStringLiteral("IntInc");
    case kLtCG: return QStringLiteral("LtCG");
    case kMtCG: return QStringLiteral("MtCG");
    case kStCG: return QStringLiteral("StCG");
    case kMargnInt: return QStringLiteral("MargnInt");
    case kMiscExp: return QStringLiteral("MiscExp");
    case kMiscInc: return QStringLiteral("MiscInc");
    case kReinvDiv: return QStringLiteral("ReinvDiv");
    case kReinvInt: return QStringLiteral("ReinvInt");
    case kReinvLtCG: return QStringLiteral("ReinvLtCG");
    case kReinvMtCG: return QStringLiteral("ReinvMtCG");
    case kReinvStCG: return QStringLiteral("ReinvStCG");
    case kRetCap: return QStringLiteral("RetCap");
    case kAddShrs: return QStringLiteral("AddShrs");
    case kRemShrs: return QStringLiteral("RemShrs");
    case kShort: return QStringLiteral("Short");
    case kCover: return QStringLiteral("Cover");
    case kVest: return QStringLiteral("Vest");
    case kSplit: return QStringLiteral("Split");
    case kDeposit: return QStringLiteral("Deposit");
    case kWithdr: return QStringLiteral("Withdr");
    case kMiscCsh: return QStringLiteral("MiscCsh");
    default: return {};
    }
}

QString SplitDisplayText(double ratio)
{
    char buf[64];
    if (!(ratio > 0.0))
        return {};  // no split to show
    // Tries 1 to 10 new shares and takes the first count whose old shares come out whole, which
    // keeps the text in lowest terms: 1.5 fails for 1 and gives "2 for 3".
    for (int s = 1; s <= 10; ++s) {
        const double v = s * ratio;
        if (std::fmod(v, 1.0) == 0.0) {
            std::snprintf(buf, sizeof buf, "%d for %.0lf", s, v);
            return QString::fromLatin1(buf);
        }
    }
    std::snprintf(buf, sizeof buf, "Split Ratio %.4lf", 1.0 / ratio);
    return QString::fromLatin1(buf);
}

// The asset class is tested before the kind, so a dividend on a cash holding is stored as one unit
// at its amount and not with a quantity of 0.
TransactionEntry EntryOf(int kind, int assetClass, const QDate& date, const EntryFigures& typed)
{
    // An amount typed as it stands moves the cash by what the list shows: to the cent, as
    // every total a trade's figures give ("1.005" is booked and listed as 1.01).
    if (assetClass == kCashClass)
        return TransactionEntry{kind, date, 1.0, CentsOf(typed.total), 0.0, CentsOf(typed.total)};
    if (IsTotalAmountKind(kind))
        return TransactionEntry{kind, date, 0.0, 0.0, 0.0, CentsOf(typed.total)};
    return TransactionEntry{kind, date, typed.quantity, typed.price, typed.commission, typed.total};
}

double SplitRatio(double newShares, double oldShares)
{
    const double ratio = newShares > 0.0 ? oldShares / newShares : 1.0;
    char buf[64];
    // The ratio goes through text to drop what lies past six decimals: 3 new shares for 1 old give
    // 0.333333. Writing and reading use the same C locale, so the decimal sign agrees.
    std::snprintf(buf, sizeof buf, "%lf", ratio);
    return std::strtod(buf, nullptr);
}

QDate ParseDateText(const QString& text)
{
    // Compiled once and kept. At most four digits a part also means that toInt below cannot
    // overflow.
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,4})\\s*[/'-]\\s*(\\d{1,4})\\s*[/'-]\\s*(\\d{1,4})\\s*$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return {};
    const int month = m.captured(1).toInt(), day = m.captured(2).toInt();
    int year = m.captured(3).toInt();
    // Only a first screen: 2/31 passes it, and QDate then makes an invalid date of it.
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return {};
    // A two-digit year as the date box reads it ("47" is 1947 in 2026, not 2047).
    if (m.captured(3).size() <= 2)
        year = typeddate::WindowedYear(year);
    if (!typeddate::PlausibleYear(year))
        return {};
    return QDate(year, month, day);
}

// The first match in the order of the model's holdings wins. The result is an index into
// model.Positions(), not an id, so it may point elsewhere once holdings are added or removed.
int FindHoldingFor(const PortfolioModel& model, int32_t accountId, const QString& ticker, const QString& name,
                   int assetClass)
{
    const QString key = ticker.trimmed();
    const auto& positions = model.Positions();
    for (int i = 0; i < int(positions.size()); ++i) {
        const PositionRecord& p = positions[size_t(i)];
        if (p.accountId != accountId)
            continue;
        const QString t = TrimmedField(p.ticker, sizeof p.ticker);
        // Employee options are compared by name even when they have a ticker, so that several
        // grants on one ticker stay apart.
        if (t.contains(QLatin1String("<NONE>")) || p.assetClass == kEmployeeStockOption) {
            // The name alone is not enough: a search with a real ticker for another class does not
            // end on a holding that merely has the same name.
            if (TrimmedField(p.name, sizeof p.name).compare(name.trimmed(), Qt::CaseInsensitive) == 0 &&
                (key.isEmpty() || key.contains(QLatin1String("<NONE>")) || assetClass == kEmployeeStockOption))
                return i;
        } else if (t.compare(key, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

} // namespace portfolio
