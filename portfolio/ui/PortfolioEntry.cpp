/*
 * Turns what a transaction dialog hands over into a transaction on a holding of the view's current
 * account. A menu command goes through KindOfCommand to one of the two Record...Transaction
 * functions, which run a dialog; the accepted values become an EntryRequest, and AddEntry finds or
 * makes the holding and adds the transaction. The view's selection is the shared state: the
 * account must be selected beforehand, and a successful record leaves the affected holding
 * selected. Selecting comes before the grid is rebuilt, and a failed record touches neither.
 */
#include "portfolio/ui/PortfolioEntry.h"

#include "online/core/OnlineFlags.h"
#include "portfolio/ui/CBuy.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortView.h"

#include <QLineEdit>

using namespace portfolio;

QString AccountName(CPortView& view)
{
    const int a = view.SelAccount();
    return a >= 0 ? view.Document().Model().Accounts()[size_t(a)].Name() : QString();
}

namespace {

// Adds the transaction to the holding of the current account it belongs to, made when
// missing; the holding's index, -1 when nothing was added.
int AddEntry(CPortView& view, const EntryRequest& r)
{
    // The account is taken from the view's selection when the entry is recorded, not from the
    // request, so the selection must not change between showing the dialog and recording.
    PortfolioModel& model = view.Document().Model();
    const int a = view.SelAccount();
    const QString ticker = r.ticker.trimmed();
    // Whatever the dialogs accepted is recorded, a total of 0 included (10 shares at
    // 0.000123 cost 0.00): what cannot be recorded is refused there, with its message.
    if (a < 0 || ticker.isEmpty())
        return -1;
    const int32_t accountId = model.Accounts()[size_t(a)].id;
    // The description and class take part in the search along with the ticker. Name, description
    // and strike are set just for a holding made here; an existing one keeps its own.
    int p = FindHoldingFor(model, accountId, ticker, r.description, r.assetClass);
    if (p < 0) {
        p = model.CreatePosition(accountId, ticker, r.assetClass);
        if (p < 0)
            return -1;
        PositionRecord& pos = model.Positions()[size_t(p)];
        if (ticker.contains(QLatin1String("<CASH>")))
            pos.SetName(QStringLiteral("Cash"));
        else if (ticker.contains(QLatin1String("<NONE>")) || r.assetClass == kEmployeeStockOption || ticker.startsWith(QLatin1Char('?')))
            pos.SetName(r.description);
        pos.SetDescription(r.description);
        pos.strikePrice = r.strike;
    }
    // The class comes from the holding rather than the request, and an invalid date becomes the
    // model's current day.
    const TransactionEntry e = EntryOf(r.kind, model.Positions()[size_t(p)].assetClass,
                                       r.date.isValid() ? r.date : model.Now().date(), r.figures);
    return model.AddTransaction(p, e) ? p : -1;
}

} // namespace

bool RecordEntry(CPortView& view, const EntryRequest& r)
{
    const int p = AddEntry(view, r);
    if (p < 0)
        return false;
    view.SelectPosition(p);
    view.RefreshGrid();
    view.UpdatePricesAfterEntry();
    return true;
}

bool RecordCash(CPortView& view, const CCashDlg& dialog)
{
    const double amount = dialog.Amount();
    // Cash is one unit priced at the amount: a deposit of 250 is stored as quantity 1, price 250,
    // commission 0, total 250. The edit dialog relies on this when it reads the amount back from
    // the price.
    const EntryRequest r{dialog.Kind(), kCashClass, QStringLiteral("<CASH>"), {}, dialog.Date(), {1.0, amount, 0.0, amount}};
    const int p = AddEntry(view, r);
    if (p < 0)
        return false;
    // Cash has no quote to ask for.
    view.SelectPosition(p);
    view.RefreshGrid();
    return true;
}

bool RecordFromBuy(CPortView& view, const CBuy& dialog, bool upperCaseTicker)
{
    EntryRequest r;
    r.kind = dialog.Kind();
    r.assetClass = dialog.AssetClass();
    r.ticker = upperCaseTicker ? dialog.Symbol().toUpper() : dialog.Symbol();
    r.description = dialog.Description();
    r.date = dialog.Date();
    r.figures = dialog.Figures();
    // With a grant of 100 options at 12.50, the strike becomes 12.50, the price stays 12.50, and
    // total and commission become 0.
    if (r.kind == kGrant) {
        // A grant costs nothing; its price is the option's strike.
        r.strike = r.figures.price;
        r.figures.total = r.figures.commission = 0.0;
    }
    return RecordEntry(view, r);
}

void RecordInvestmentTransaction(CPortView& view, int kind)
{
    if (view.SelAccount() < 0)
        return;
    QString ticker;
    if (view.SelPosition() >= 0) {
        const PositionRecord& p = view.Document().Model().Positions()[size_t(view.SelPosition())];
        // The ticker is a fixed-size field that may be full without a terminating zero, so the
        // length is bounded by the field. A cash ticker is cleared so that the dialog does not
        // start with it.
        ticker = QString::fromLatin1(p.ticker, int(qstrnlen(p.ticker, sizeof p.ticker))).trimmed();
        if (ticker.contains(QLatin1String("<CASH>")))
            ticker.clear();
    }
    CBuy dialog(kind, AccountName(view), ticker, &view, false, kStock, &view);
    if (dialog.exec() == QDialog::Accepted)
        RecordFromBuy(view, dialog, true);
}

void RecordCashTransaction(CPortView& view, int kind)
{
    if (view.SelAccount() < 0)
        return;
    CCashDlg dialog(kind, AccountName(view), &view);
    if (dialog.exec() != QDialog::Accepted)
        return;
    RecordCash(view, dialog);
}

// `cash` must not be null: it is written on each call, also for commands that return -1.
int KindOfCommand(int command, bool* cash)
{
    *cash = false;
    switch (command) {
    case CPortView::kCmdRecordBuy: case CPortView::kCmdMenuBuy: case 32774: return kBuy;
    case CPortView::kCmdRecordSell: case CPortView::kCmdMenuSell: return kSell;
    case 38028: return kAddShrs;
    case 38024: return kDiv;
    case 38046: return kExercise;
    case 38047: return kExpire;
    case 38048: return kGrant;
    case 38058: return kIntInc;
    case 38059: return kLtCG;
    case 38060: return kMtCG;
    case 38061: return kStCG;
    case 38034: return kMiscExp;
    case 38035: return kMiscInc;
    case 38050: return kReinvDiv;
    case 38051: return kReinvInt;
    case 38052: return kReinvLtCG;
    case 38053: return kReinvMtCG;
    case 38055: return kReinvStCG;
    case 38027: return kRetCap;
    case 38029: return kRemShrs;
    case 38056: return kVest;
    case 38049: *cash = true; return kMargnInt;
    case 38022: *cash = true; return kDeposit;
    case 38023: *cash = true; return kWithdr;
    case 38036: *cash = true; return kMiscCsh;
    default: return -1;
    }
}
