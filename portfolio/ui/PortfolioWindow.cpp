/*
 * Ties the portfolio to its host frame: it makes the document and its view, opens the dialog or
 * sheet that belongs to a command, and extends the frame's menu. Creating a view registers
 * RunPortfolioWindow with CPortView through a static call, so one runner serves every view and is
 * told which view a command concerns. The menu carries the command ids that CPortView and the
 * runner work with, so an id changed on one side has to change on the other. A portfolio that
 * opens without accounts leads to the new account wizard once the event loop runs.
 */
#include "portfolio/ui/PortfolioWindow.h"

#include "portfolio/ui/CCustomizePortfolioColumns.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortForm.h"
#include "portfolio/ui/CPortNewDlg.h"
#include "portfolio/ui/CPortView.h"
#include "portfolio/ui/CPortfolioPreferences.h"
#include "portfolio/ui/CTransactionDlg.h"
#include "portfolio/ui/PortfolioEntry.h"
#include "portfolio/ui/PortfolioSheets.h"
#include "portfolio/ui/PortfolioOutputs.h"
#include "platform/core/Profile.h"
#include "portfolio/ui/CPortfolioPreferences.h"
#include "portfolio/ui/CMyTicker.h"

#include <QPointer>
#include <QTimer>

// CreatePortfolioView casts its argument to CPortDoc unchecked, so the two functions must be used
// as a pair.
std::unique_ptr<CDocument> CreatePortfolioDocument() { return std::make_unique<CPortDoc>(); }

// The document must be a CPortDoc, since the static_cast does not verify it. The form is returned
// as a plain pointer with no parent passed to it here, so the caller has to see to its ownership.
QWidget* CreatePortfolioView(CDocument& document)
{
    // Done before the form exists, so that the view never lacks a runner for its commands. Further
    // views only set the same function again.
    InstallPortfolioWindows();
    auto* form = new CPortForm(static_cast<CPortDoc&>(document));
    portfolioout::Install(*form->View());
    // A portfolio without accounts (none yet, or a file that holds none) starts with the
    // wizard; an unreadable one does not, so that nothing is added to what cannot be saved,
    // nor one not read yet (another program is putting its files in place).
    auto& doc = static_cast<CPortDoc&>(document);
    const auto status = doc.Outcome().status;
    if (doc.Model().Accounts().empty() && status != portfolio::LoadOutcome::Unreadable && !doc.FilesPending()) {
        QPointer<CPortView> view = form->View();
        // The zero delay lets this function return its form before the wizard opens. With the view
        // as context object, Qt drops the call if the view is destroyed first.
        QTimer::singleShot(0, view.data(), [view] {
            // Tested again because an account may have been added between the scheduling and this
            // call.
            if (view && view->Document().Model().Accounts().empty())
                NewAccount(*view);
        });
    }
    return form;
}

void RunPortfolioWindow(CPortView& view, int command)
{
    switch (command) {
    // The braces end the dialog's lifetime within this case; without them the later case labels
    // would jump past its initialization, which C++ forbids.
    case CPortView::kCmdCustomizeColumns: {
        // The dialog applies and saves the column set itself; its result is not needed.
        CCustomizePortfolioColumns dialog(view);
        dialog.exec();
        break;
    }
    // One command serves two sheets: the kind of the selected row decides, and whatever is not a
    // cash row gets the investment sheet.
    case CPortView::kCmdInvestmentDetails:
        if (view.SelRowKind() == portfolio::ROWKIND_CASH)
            RunCashDetails(view);
        else
            RunInvestmentDetails(view);
        break;
    case CPortView::kCmdAccountDetails: RunAccountDetails(view); break;
    case CPortView::kCmdPreferences: RunPortfolioPreferences(view); break;
    case CPortView::kCmdSummaryReport: portfolioout::OnSummaryReport(view); break;
    case CPortView::kCmdNewAccount:
    case CPortView::kCmdMenuNewAccount: NewAccount(view); break;
    case CPortView::kCmdImport: ImportPortfolioFile(view); break;
    case CPortView::kCmdTransactionReport:
    case CPortView::kCmdHtmlReport: {
        CTransactionDlg dialog(view);
        dialog.exec();
        break;
    }
    // Everything without a case of its own is tried as a transaction command. KindOfCommand gives
    // the transaction kind and sets the cash flag that picks the entry function; a negative kind
    // means the command is ignored.
    default: {
        bool cash = false;
        const int kind = KindOfCommand(command, &cash);
        if (kind < 0)
            break;
        if (cash)
            RecordCashTransaction(view, kind);
        else
            RecordInvestmentTransaction(view, kind);
        break;
    }
    }
}

void InstallPortfolioWindows() { CPortView::SetSheetRunner(RunPortfolioWindow); }

namespace {
MenuItem Item(int id, const char* text) { return MenuItem{id, QString::fromLatin1(text), {}, {}}; }
MenuItem Popup(const char* text, std::vector<MenuItem> items) { return MenuItem{0, QString::fromLatin1(text), std::move(items), {}}; }

// Searches the top level only and compares the whole text, ampersand included: "&View" matches,
// "View" does not. A plain item with the same text is passed over. The pointer refers into the
// vector, so it must be used before anything is inserted there.
MenuItem* FindPopup(std::vector<MenuItem>& menu, const char* text)
{
    for (MenuItem& m : menu)
        if (m.text == QLatin1String(text) && m.IsPopup())
            return &m;
    return nullptr;
}
} // namespace

// Works on its own copy of the frame's menu. Each call adds the entries anew, so pass the frame's
// menu and not an earlier result.
std::vector<MenuItem> PortfolioMenu(std::vector<MenuItem> frameMenu)
{
    // The ids count up from kCmdGroupByAccount in this order, so "&Position" is the base plus 2.
    // Moving an entry must not change its offset, and the ids up to base plus 3 have to stay
    // reserved for this group.
    const MenuItem groupBy = Popup("&Group Investments By", {Item(CPortView::kCmdGroupByAccount, "&Account"),
                                                             Item(CPortView::kCmdGroupByAccount + 1, "Asset &Class"),
                                                             Item(CPortView::kCmdGroupByAccount + 2, "&Position"),
                                                             Item(CPortView::kCmdGroupByAccount + 3, "&Risk")});
    // The chart ids likewise run from kCmdPortfolioChart to that value plus 4. The empty item in
    // front sets these entries apart from those the View popup already has.
    const std::vector<MenuItem> viewItems = {MenuItem{}, groupBy, Item(CPortView::kCmdShowSold, "&Show Sold Securities"),
                                             Item(CPortView::kCmdViewAllAccounts, "&View All Accounts"),
                                             Item(CPortView::kCmdCustomizeColumns, "Customize Column Set..."),
                                             Popup("P&ortfolio Charting", {Item(CPortView::kCmdPortfolioChart, "&Asset Allocation"),
                                                                           Item(CPortView::kCmdPortfolioChart + 1, "&Tevrant Rank"),
                                                                           Item(CPortView::kCmdPortfolioChart + 2, "&Kolvane Rank"),
                                                                           Item(CPortView::kCmdPortfolioChart + 3, "T&echnical Rank"),
                                                                           Item(CPortView::kCmdPortfolioChart + 4, "&Safety Rank")})};
    // New popups go before Help, which stays last.
    auto beforeHelp = [&frameMenu] {
        // Worked out afresh at each call, because an insertion invalidates earlier iterators. The
        // empty test must come first, as back() on an empty vector is undefined.
        return !frameMenu.empty() && frameMenu.back().text == QLatin1String("&Help") ? frameMenu.end() - 1 : frameMenu.end();
    };
    if (MenuItem* view = FindPopup(frameMenu, "&View"))
        view->items.insert(view->items.end(), viewItems.begin(), viewItems.end());
    else
        frameMenu.insert(beforeHelp(), Popup("&View", viewItems));

    // The portfolio's file commands go first in the File menu.
    const std::vector<MenuItem> fileItems = {Item(CPortView::kCmdNewPortfolio, "New &Portfolio"),
                                             Item(CPortView::kCmdFileOpen, "&Open..."),
                                             Item(CPortView::kCmdSave, "&Save"),
                                             Item(CPortView::kCmdSaveAs, "Sa&ve as..."),
                                             Item(CPortView::kCmdBackup, "&Backup..."),
                                             Item(CPortView::kCmdRestore, "&Restore..."),
                                             Item(CPortView::kCmdImport, "&Import..."),
                                             MenuItem{}};
    // Unlike View, a missing File popup is not created; the file commands are then left out.
    if (MenuItem* file = FindPopup(frameMenu, "&File"))
        file->items.insert(file->items.begin(), fileItems.begin(), fileItems.end());

    // Entries are sorted by text, not by id, so each number belongs to its own label and has to
    // move with it.
    const MenuItem otherTransaction = Popup("Record Other Transaction",
                                            {Item(38028, "Add Shares"), Item(38022, "Cash Deposit"),
                                             Item(38023, "Cash Withdrawal"), Item(38024, "Dividend"),
                                             Item(38034, "Interest Expense"), Item(38035, "Interest Income"),
                                             Item(38036, "Misc"), Item(38029, "Remove Shares"),
                                             Item(38027, "Return of Capital")});
    const MenuItem portfolio = Popup("&Portfolio", {Item(CPortView::kCmdNewAccount, "&New Account..."),
                                                    Item(CPortView::kCmdNewInvestment, "New In&vestment..."),
                                                    MenuItem{},
                                                    Item(CPortView::kCmdRecordBuy, "Record a &Buy..."),
                                                    Item(CPortView::kCmdRecordSell, "Record a &Sell..."),
                                                    otherTransaction,
                                                    MenuItem{},
                                                    Item(CPortView::kCmdUpdatePricesNow, "&Update Prices Now"),
                                                    Item(CPortView::kCmdUpdatePricesAutomatically, "Update Prices Automatically"),
                                                    MenuItem{},
                                                    Item(CPortView::kCmdTransactionReport, "&Transaction Report..."),
                                                    MenuItem{},
                                                    Item(CPortView::kCmdPreferences, "P&references...")});
    // Comes after the View step, so File, View, Help becomes File, View, Portfolio, Help, whether
    // or not View had to be created.
    frameMenu.insert(beforeHelp(), portfolio);
    return portfolioout::AddOutputMenus(std::move(frameMenu));
}
