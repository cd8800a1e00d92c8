#pragma once
// Recording what the transaction dialogs hand over: the holding of the current account is
// found (or created) and the transaction added; then the grid is rebuilt and, online,
// quotes are asked for.
#include "portfolio/core/TransactionEntry.h"

#include <QDate>
#include <QString>

class CBuy;
class CCashDlg;
class CPortView;

struct EntryRequest {
    int kind = portfolio::kBuy;
    int assetClass = portfolio::kStock;
    QString ticker;
    QString description;
    QDate date;
    portfolio::EntryFigures figures;
    double strike = 0.0;
};

// The name of the view's current account (empty when none is selected), as the entry
// dialogs show it.
QString AccountName(CPortView& view);

// Records on the view's current account; false when nothing was recorded.
bool RecordEntry(CPortView& view, const EntryRequest& request);
// The values of an accepted "Record a Transaction" dialog.
bool RecordFromBuy(CPortView& view, const CBuy& dialog, bool upperCaseTicker);
// The amount of an accepted "Record a Cash Transaction" dialog, on the current account's
// cash holding (made when missing), which becomes the selected holding. The portfolio
// menu's cash commands record an amount of 0 too; a holding's Transactions page refuses
// it in the dialog (CCashDlg::RefuseZero).
bool RecordCash(CPortView& view, const CCashDlg& dialog);

// The grid's entry commands: "Record a Transaction" preset to `kind`, or the cash dialog.
void RecordInvestmentTransaction(CPortView& view, int kind);
void RecordCashTransaction(CPortView& view, int kind);
// The preset kind of a context-menu or portfolio-menu command, -1 for other commands;
// `cash` tells the cash kinds.
int KindOfCommand(int command, bool* cash);
