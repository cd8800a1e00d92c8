/*
 * Shows the portfolio as a grid and carries out its commands. The view is its own grid model: it
 * answers row, column and style queries from m_grid, which turns the document's accounts and
 * positions into rows. Changes to the holdings go to the document or its model, and RefreshGrid
 * then relinks positions to companies, rebuilds the rows, finds the highlighted row again and
 * updates status bar and ticker. Quotes, news, entry sheets and the company list come from
 * functions installed through static setters. Selection is kept twice: as a row number for
 * display, and as record ids for commands.
 */
#include "portfolio/ui/CPortView.h"
#include "platform/ui/WaitCursor.h"

#include "reports/core/CFundamentalChart.h"

#include "appservices/core/PryxAppBase.h"
#include "companydb/ui/CompanyCells.h"
#include "companydb/core/CompanyList.h"
#include "companydb/core/CompanyRecord.h"
#include "companydb/core/CompanySort.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/core/DataTable.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/core/Text1252.h"
#include "platform/ui/CGXIconControl.h"
#include "platform/ui/GridControl.h"
#include "platform/ui/GridStyle.h"
#include "portfolio/core/CompanyLink.h"
#include "portfolio/core/PortfolioBackup.h"
#include "portfolio/core/PortfolioColumnView.h"
#include "portfolio/ui/CMyDialogBar.h"
#include "portfolio/ui/CMyTicker.h"
#include "portfolio/ui/CPortDoc.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QUrl>

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {
// The installed functions live in function-local statics, so they exist from the first call,
// whatever the start-up order, and are shared by the views of the program. Until a setter has run
// the std::function is empty; calling an empty one throws, which is why the callers test it first.
CPortView::QuoteRequester& Requester()
{
    static CPortView::QuoteRequester requester;
    return requester;
}

std::function<void()>& NewsWaker()
{
    static std::function<void()> waker;
    return waker;
}

CPortView::SheetRunner& Sheets()
{
    static CPortView::SheetRunner runner;
    return runner;
}

CPortView::CompanyListProvider& Companies()
{
    static CPortView::CompanyListProvider provider;
    return provider;
}

const QString kPortViewSection = QStringLiteral("Portfolio");

struct MenuEntry {
    int id;
    const char* text;
};

// Text after a 10 x 10 box with a plus (collapsed account) or a minus (expanded).
class BoxControl : public grid::GridControl {
public:
    explicit BoxControl(bool expanded) : m_expanded(expanded) {}
    void Draw(QPainter& painter, const QRect& rect, int, int, const grid::GridStyle& style, const grid::GridStyle&) override
    {
        DrawBackground(painter, rect, style);
        painter.save();
        painter.setClipRect(rect);
        // The box starts 3 pixels in and is 10 wide, so the text drawn afterwards starts at 3 + 10
        // = 13. Changing either number means changing the 13 as well.
        const QRect box(rect.left() + 3, rect.center().y() - 5, 10, 10);
        painter.setPen(Qt::black);
        painter.setBrush(Qt::white);
        // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and
        // height, so it is shrunk by one to keep the outline inside the 10 x 10 box.
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        painter.drawLine(box.left() + 2, box.center().y(), box.right() - 2, box.center().y());
        // The minus stroke is drawn in both states; the vertical stroke turns it into a plus for a
        // collapsed account.
        if (!m_expanded)
            painter.drawLine(box.center().x(), box.top() + 2, box.center().x(), box.bottom() - 2);
        painter.restore();
        DrawText(painter, rect.adjusted(13, 0, 0, 0), style);
    }

private:
    bool m_expanded;
};

// Text after a green up or red down arrow 8 wide and 11 high.
class ArrowControl : public grid::GridControl {
public:
    explicit ArrowControl(bool up) : m_up(up) {}
    void Draw(QPainter& painter, const QRect& rect, int, int, const grid::GridStyle& style, const grid::GridStyle&) override
    {
        DrawBackground(painter, rect, style);
        painter.save();
        painter.setClipRect(rect);
        painter.setRenderHint(QPainter::Antialiasing);
        // Same layout as the box: 3 pixels of margin and 8 of arrow give the 11 by which the text
        // is moved right. Starting 5 above the centre line puts the 11 high shape about the middle
        // of the row.
        const int x = rect.left() + 3, y = rect.center().y() - 5;
        QPainterPath path;
        if (m_up) {
            path.moveTo(x + 4, y);
            path.lineTo(x + 8, y + 11);
            path.lineTo(x, y + 11);
        } else {
            path.moveTo(x, y);
            path.lineTo(x + 8, y);
            path.lineTo(x + 4, y + 11);
        }
        path.closeSubpath();
        painter.fillPath(path, m_up ? QColor(0, 128, 0) : QColor(255, 0, 0));
        painter.restore();
        DrawText(painter, rect.adjusted(11, 0, 0, 0), style);
    }

private:
    bool m_up;
};
} // namespace

CPortView::CPortView(CPortDoc& document, QWidget* parent) : grid::GridView(parent), m_doc(document), m_grid(document.Model())
{
    // The order matters here. Controls are registered before cells can name them, the display
    // options are read before the first Refresh builds rows from them, and the column view is
    // loaded once the grid has its model. Commands and the price timer come last, when the state
    // they use is set.
    setObjectName(QStringLiteral("PortfolioGrid"));
    RegisterControl(kIconControlId, std::make_unique<CGXIconControl>());
    RegisterListIcons();  // the news flash and the rank arrows, also with no company list open
    RegisterControl(kCollapsedControl, std::make_unique<BoxControl>(false));
    RegisterControl(kExpandedControl, std::make_unique<BoxControl>(true));
    RegisterControl(kUpArrowControl, std::make_unique<ArrowControl>(true));
    RegisterControl(kDownArrowControl, std::make_unique<ArrowControl>(false));
    // The portfolio sorts ascending first; the company list's direction comes back when it closes.
    SortState& sort = CurrentSortState();
    // The sort state is shared with the company list, so its direction is put aside before it is
    // overwritten. Swapping these two lines would save the portfolio's own 1 and lose the list's
    // direction; the destructor puts the saved value back.
    sort.savedDirection = sort.direction;
    sort.direction = 1;
    Profile& user = Profile::User();
    const QString section = QStringLiteral("Portfolio");
    m_grid.colourGains = user.GetInt(section, QStringLiteral("Red"), 1) != 0;
    m_grid.showSold = user.GetInt(section, QStringLiteral("ShowSoldSecurites"), 0) != 0;
    m_grid.viewAllAccounts = user.GetInt(section, QStringLiteral("ViewAllAccounts"), 1) != 0;
    m_grid.subTotals = user.GetInt(section, QStringLiteral("SubTotals"), 1) != 0;
    m_grid.grandTotal = user.GetInt(section, QStringLiteral("GrandTotal"), 1) != 0;
    // The show-sold setting is held in the grid and in the model. Both must change together, here
    // and in the menu command, or rows and calculated figures would follow different rules.
    document.Model().SetShowSold(m_grid.showSold);
    m_autoUpdate = user.GetInt(section, QStringLiteral("AutoUpdate"), 1) != 0;
    StandardStyle().SetControl(grid::kStaticTextControl);
    // Kept widths are indexed by column id, not by position on screen. The default goes in first
    // so that the named columns can then override it.
    m_keptWidths.fill(GetDefaultColWidth());
    m_keptWidths[portfolio::kColNews] = 120;  // the account rows write their names here
    m_keptWidths[portfolio::kColAlert] = 36;
    m_keptWidths[portfolio::kColCompany] = 180;
    LinkPositionsToCompanies();
    m_grid.Refresh();
    SetGridModel(this);
    SetFrozenCols(3);
    for (int c = 1; c <= 3; ++c)
        SetColWidth(c, m_keptWidths[size_t(c - 1)]);
    LoadDefaultView();
    // This snapshot is the baseline for "has the column view changed". It is taken after loading,
    // so opening the portfolio does not by itself count as a change.
    m_savedView = CurrentColumnView();
    // The document gets the path of the column view and callbacks that compare it with the
    // baseline, save it, load it again and accept the current state as saved. They capture this
    // view, so the destructor has to take them back before the view is gone.
    m_doc.SetViewFile({QDir(m_doc.DataFolder()).filePath(QLatin1String(portfolio::kDefaultColumnViewFile)),
                       [this] { return CurrentColumnView() != m_savedView; }, [this] { return SaveDefaultView(); },
                       [this] {
                           LoadDefaultView();
                           m_savedView = CurrentColumnView();
                           ApplyColumnHeaders();
                           Redraw();
                       },
                       [this] { m_savedView = CurrentColumnView(); }});
    m_doc.SetQuotesTakenHandler([this] { RefreshGrid(); });
    WatchDataFolder();
    // The first account is the current one after loading.
    if (!m_grid.Rows().empty() && m_grid.Rows().front().type == portfolio::GridRow::Account)
        SelectRow(1);
    ApplyColumnHeaders();
    InstallCommands();
    ApplyPriceTimer();
}

void CPortView::WatchDataFolder()
{
    // Another copy of the program saving the portfolio replaces files of the data folder.
    // A short pause lets a save of several files end before they are looked at.
    m_takeTimer = new QTimer(this);
    // One single-shot timer gathers bursts: starting a running QTimer begins its 300 ms again.
    // Three files replaced 100 ms apart therefore lead to one look, 300 ms after the last change.
    m_takeTimer->setSingleShot(true);
    m_takeTimer->setInterval(300);
    connect(m_takeTimer, &QTimer::timeout, this, [this] { TakeSavedFiles(); });
    // Files already awaited when the portfolio opened may bring no further folder change, so the
    // timer is started by hand. This comes before the folder test, because it does not depend on
    // the watcher.
    if (m_doc.FilesPending())
        m_takeTimer->start();
    if (!QFileInfo(m_doc.DataFolder()).isDir())
        return;
    auto* watcher = new QFileSystemWatcher(QStringList{m_doc.DataFolder()}, this);
    // QTimer::start has several overloads; the empty qOverload picks the one without arguments,
    // which keeps the interval set above.
    connect(watcher, &QFileSystemWatcher::directoryChanged, m_takeTimer, qOverload<>(&QTimer::start));
}

void CPortView::TakeSavedFiles()
{
    // An open dialog or menu, or a running quote update, works on the holdings as they
    // are: later.
    if (m_quoteBusy || QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        m_takeTimer->start();
        return;
    }
    // The key must be taken before the document reads the files: it is built by following the
    // row's indexes into the account and position tables, which the reading may replace.
    const RowKey selected = KeyOfRow(m_selRow);
    // Remembered before the attempt, because FilesPending may have changed after it. It tells a
    // portfolio that is only now complete from an ordinary update by another copy.
    const bool waited = m_doc.FilesPending();
    const bool taken = m_doc.TakeSavedFiles();
    if (m_doc.FilesPending())
        m_takeTimer->start();  // another program's files are not all in place yet: soon again
    if (!taken) {
        ShowNotice();
        return;
    }
    // The rows still name the tables as they were: the selection is found again by its key.
    m_selRow = 0;
    BuildTickerFromPositions();
    RefreshGrid();
    const int row = RowOfKey(selected);
    // If the selected account or holding is no longer there, the first row is selected, so that
    // the record ids used by the commands follow the new tables too.
    if (row > 0)
        SelectRow(row);
    else if (!m_grid.Rows().empty())
        SelectRow(1);
    // A portfolio read at last is quoted as one read at opening is.
    if (waited)
        RequestQuotes(true);
    ShowNotice();
}

void CPortView::ShowNotice()
{
    if (const QString told = m_doc.TakeSavedOverNotice(); !told.isEmpty())
        prompts::Show(told, QString(), prompts::Buttons::Ok, prompts::Icon::Warning);
}

void CPortView::ApplyPriceTimer()
{
    // With "Update every" ticked (UpdateInterval) prices are fetched every Interval minutes,
    // as the preference page says.
    Profile& user = Profile::User();
    // "Update Prices Automatically" switches the timed updates off and on again.
    const bool on = m_autoUpdate && user.GetInt(kPortViewSection, QStringLiteral("UpdateInterval"), 0) != 0;
    // At least one minute: a stored 0 would give a zero interval, and a QTimer with that fires
    // whenever the event loop is idle. Without a stored value 5 minutes apply, 5 * 60 * 1000 =
    // 300000 ms.
    const int minutes = std::max(1, user.GetInt(kPortViewSection, QStringLiteral("Interval"), 5));
    if (!on) {
        delete m_priceTimer;
        m_priceTimer = nullptr;
        return;
    }
    if (!m_priceTimer) {
        m_priceTimer = new QTimer(this);
        connect(m_priceTimer, &QTimer::timeout, this, [this] {
            // A tick is dropped, not queued, when an update is running, the program is offline,
            // there are no holdings or no requester is installed. The next tick tests again.
            if (!m_quoteBusy && g_bOnline && !m_doc.Model().Positions().empty() && Requester())
                Requester()(*this);
        });
    }
    m_priceTimer->setInterval(minutes * 60 * 1000);
    // Starting a running timer begins its interval afresh, so a changed preference counts from
    // now.
    m_priceTimer->start();
}

void CPortView::LinkPositionsToCompanies()
{
    // Without a company list the positions keep the ranks and marks they have. Callers do this
    // before m_grid.Refresh, because the rows and totals are built from those values.
    if (const CompanyList* companies = CurrentCompanyList())
        portfolio::LinkPositionsToCompanies(m_doc.Model().Positions(), *companies);
}

void CPortView::SetQuoteRequester(QuoteRequester requester) { Requester() = std::move(requester); }
void CPortView::SetNewsWaker(std::function<void()> waker) { NewsWaker() = std::move(waker); }
void CPortView::SetSheetRunner(SheetRunner runner) { Sheets() = std::move(runner); }
void CPortView::SetCompanyListProvider(CompanyListProvider provider) { Companies() = std::move(provider); }
// The provider is asked on each call and no pointer is kept here, so a list that has been opened
// or closed since is noticed. The result is null when there is no provider, and callers have to
// test for it.
const CompanyList* CPortView::CurrentCompanyList() { return Companies() ? Companies()() : nullptr; }

void CPortView::RequestQuotes(bool clearReceived)
{
    if (m_doc.Model().Positions().empty() || !g_bOnline)
        return;
    // A running update is left alone: its received marks are not cleared and no second request
    // goes out. The news waker further down is still called in that case, provided automatic
    // updating is on.
    if (!m_quoteBusy) {
        // The marks have to be cleared before the requester runs, so that marks set afterwards
        // belong to this update and not to an earlier one.
        if (clearReceived)
            for (portfolio::PositionRecord& p : m_doc.Model().Positions())
                p.quoteReceived = 0;
        if (Requester())
            Requester()(*this);
    }
    if (m_autoUpdate && NewsWaker())
        NewsWaker()();
}

void CPortView::UpdatePricesNow()
{
    // Unlike the timed update, which passes over an offline state silently, a user who asked for
    // prices is told why nothing happens.
    if (!g_bOnline) {
        prompts::Show(QStringLiteral("You must be connected to the internet and working online to update your prices."));
        return;
    }
    RequestQuotes(true);
}

void CPortView::InstallCommands()
{
    // The four grouping commands have consecutive ids, so the mode is the distance from the first:
    // kCmdGroupByAccount + 2 gives mode 2. The same arithmetic serves the five chart commands
    // below.
    OnCommandRange(kCmdGroupByAccount, kCmdGroupByAccount + 3, [this](int id) { SetGroupBy(id - kCmdGroupByAccount); });
    for (int mode = 0; mode < 4; ++mode)
        OnUpdate(kCmdGroupByAccount + mode, [this, mode](CmdUI& ui) { ui.SetCheck(m_grid.groupBy == mode); });
    OnCommand(kCmdFileOpen, [this] { OnFileOpen(); });
    OnCommand(kCmdSave, [this] { SaveCommand(); });
    OnCommand(kCmdSaveAs, [this] { SaveCommand(); });
    OnCommand(kCmdRestore, [this] { RestorePortfolio(); });
    OnCommand(kCmdNewPortfolio, [this] { OnNewPortfolio(); });
    OnCommand(kCmdUpdatePricesNow, [this] { RequestQuotes(true); });
    OnUpdate(kCmdUpdatePricesNow, [this](CmdUI& ui) { ui.enabled = !m_quoteBusy; });
    OnCommandRange(kCmdPortfolioChart, kCmdPortfolioChart + 4, [this](int id) { OnPortfolioChart(id - kCmdPortfolioChart); });
    OnCommand(kCmdBackup, [this] { BackupPortfolio(); });
    OnCommand(kCmdUpdatePricesAutomatically, [this] {
        // The switch is written to the profile at once, not on closing, and ApplyPriceTimer then
        // starts or removes the timer to match.
        m_autoUpdate = !m_autoUpdate;
        Profile::User().WriteInt(kPortViewSection, QStringLiteral("AutoUpdate"), m_autoUpdate ? 1 : 0);
        ApplyPriceTimer();
    });
    OnUpdate(kCmdUpdatePricesAutomatically, [this](CmdUI& ui) { ui.SetCheck(m_autoUpdate); });
    OnCommand(kCmdShowSold, [this] {
        m_grid.showSold = !m_grid.showSold;
        m_doc.Model().SetShowSold(m_grid.showSold);
        Profile::User().WriteInt(kPortViewSection, QStringLiteral("ShowSoldSecurites"), m_grid.showSold ? 1 : 0);
        // Turning it on rebuilds the holdings from their transactions. Either way the rows
        // and the totals follow at once: a total never counts a row the grid does not show.
        if (m_grid.showSold)
            RecalculateAllPositions();
        RefreshGrid();
    });
    OnUpdate(kCmdShowSold, [this](CmdUI& ui) { ui.SetCheck(m_grid.showSold); });
    OnCommand(kCmdViewAllAccounts, [this] {
        m_grid.viewAllAccounts = !m_grid.viewAllAccounts;
        Profile::User().WriteInt(kPortViewSection, QStringLiteral("ViewAllAccounts"), m_grid.viewAllAccounts ? 1 : 0);
        RefreshGrid();
    });
    OnUpdate(kCmdViewAllAccounts, [this](CmdUI& ui) { ui.SetCheck(m_grid.viewAllAccounts); });
    // Transactions and new accounts are entered in the account grouping only.
    for (int id : {kCmdNewAccount, kCmdRecordBuy, kCmdRecordSell, 38028, 38022, 38023, 38024, 38034, 38035, 38036, 38029, 38027})
        OnUpdate(id, [this, id](CmdUI& ui) {
            ui.Enable(m_grid.groupBy == portfolio::PortfolioGrid::ByAccount && (HasHandler(id) || Sheets()));
        });
    // A new investment goes into an account of the account grouping.
    OnUpdate(kCmdNewInvestment, [this](CmdUI& ui) {
        ui.Enable(m_grid.groupBy == portfolio::PortfolioGrid::ByAccount && !m_doc.Model().Accounts().empty());
    });
    for (int id : {kCmdNewAccount, kCmdRecordBuy, kCmdRecordSell, kCmdNewInvestment, kCmdCustomizeColumns, kCmdPreferences, kCmdImport,
                   kCmdTransactionReport, kCmdHtmlReport})
        OnCommand(id, [this, id] { RunSheet(id); });
    InstallMenuCommands();
}

int CPortView::CurrentAccount() const
{
    // Returns an index into Accounts(), not an account id. The highlighted row decides; a row
    // without an account, or no highlight, falls back to the first account, and -1 means there are
    // no accounts.
    const auto& rows = m_grid.Rows();
    const auto& accounts = m_doc.Model().Accounts();
    if (m_selRow >= 1 && m_selRow <= int(rows.size())) {
        // Rows are numbered from 1, with the header as row 0, so the vector index is one less.
        const int account = rows[size_t(m_selRow - 1)].account;
        if (account >= 0 && account < int(accounts.size()))
            return account;
    }
    return accounts.empty() ? -1 : 0;
}

void CPortView::OnPortfolioChart(int kind)
{
    CFundamentalChart chart;
    // The five chart kinds map to consecutive chart commands: kind 0 gives 165 and kind 4 gives
    // 169.
    chart.m_nChartCommand = 165 + kind;
    const auto& accounts = m_doc.Model().Accounts();
    const int account = CurrentAccount();
    if (account >= 0) {
        const portfolio::AccountRecord& a = accounts[size_t(account)];
        chart.m_pieAccount = PieAccount{a.id, a.cashBalance, a.tracksCash != 0};
    }
    // Holdings of all accounts are handed over, each with its account id, beside the one account
    // chosen above. Cash positions are skipped, or the same cash would count twice.
    for (const portfolio::PositionRecord& p : m_doc.Model().Positions()) {
        if (p.IsCash())
            continue; // the account's cash counts through its balance
        PieHolding h;
        h.accountId = p.accountId;
        h.marketValue = p.marketValue;
        h.assetClass = p.assetClass;
        h.ranks[0] = p.tevrantRank;
        h.ranks[1] = p.kolvaneRank;
        h.ranks[2] = p.technicalRank;
        h.ranks[3] = p.safetyRank;
        chart.m_pieHoldings.push_back(h);
    }
    chart.DoModal();
}

bool CPortView::BackupPortfolio()
{
    // One save, backup or restore at a time: another clicked while one waits does nothing.
    if (m_doc.Awaiting())
        return false;
    // The archive is made from the files on disk: what was changed since the last save goes in
    // too. A window that changed nothing writes nothing (its prices went to the quote cache
    // with the quote update); one whose save failed makes no archive of the older files.
    if (m_doc.HasUnsavedChanges()) {
        bool declined = false;
        if (!m_doc.SaveAll(&declined)) {
            // A wait the user cancelled needs no message. Otherwise the flag filled in by SaveAll
            // chooses between the text for a declined save and the one for a failed save.
            if (!m_doc.WaitCancelled())
                prompts::Show(QString::fromLatin1(declined ? kBackupNotMadeDeclined : kBackupNotMade));
            return false;
        }
    }
    prompts::FileRequest request;
    request.caption = QStringLiteral("Backup");
    request.directory = m_doc.DataFolder();
    request.filter = QStringLiteral("Backup Files (*.mrw)|*.mrw|All Files (*.*)|*.*||");
    request.defaultSuffix = QStringLiteral("mrw");
    const QString path = prompts::Service().SaveFile(request);
    if (path.isEmpty())
        return true;
    // The files are taken under the data folder's lock, waited for as a save waits for it.
    portfolio::LastKnownFiles::Hold hold = m_doc.FolderHold();
    if (const Result held = m_doc.AwaitFolder(hold, portfolio::PortfolioModel::kWriterWaitMs, QString::fromLatin1(CPortDoc::kWaitingToBackUp));
        !held) {
        if (!held.message.isEmpty())
            prompts::Show(QString::fromLatin1(portfolio::kBackupPortfolioFailed) + held.message);
        return true;
    }
    const Result r = portfolio::BackupPortfolio(m_doc.DataFolder(), path);
    // Released before the message box opens, so that the folder is not kept from other writers
    // until the user answers. The restore does the same on its way out.
    hold.Release();
    prompts::Show(r ? QString::fromLatin1(portfolio::kBackupCreated) : r.message);
    return true;
}

int CPortView::RestorePortfolio(bool askToSave)
{
    // Returns 1 when the archive was restored, 0 when it failed and an error was shown, and -1
    // when nothing was attempted: the document was waiting, the user backed out, or the chosen
    // file does not exist.
    if (m_doc.Awaiting())
        return -1;
    // Restoring replaces the portfolio in memory: changes not yet saved are offered a save and a backup.
    if (askToSave && m_doc.HasUnsavedChanges()) {
        const prompts::Answer a = prompts::Show(QStringLiteral("Do you want to save this portfolio?"), QStringLiteral("Message"),
                                                prompts::Buttons::YesNoCancel, prompts::Icon::Question, prompts::Answer::Yes);
        if (a == prompts::Answer::Cancel)
            return -1;
        // Yes goes through BackupPortfolio, which saves first. If it reports false, the restore
        // stops here, since it would replace changes that are not on disk. Answering No goes on
        // without saving.
        if (a == prompts::Answer::Yes && !BackupPortfolio())
            return -1;
    }
    prompts::FileRequest request;
    request.caption = QStringLiteral("Restore Portfolio");
    request.directory = m_doc.DataFolder();
    request.filter = QStringLiteral("Restore Files (*.mrw)|*.mrw|All Files (*.*)|*.*||");
    const QString path = prompts::Service().OpenFile(request);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return -1;
    // The files go in under the data folder's lock, waited for as a save waits for it, and
    // are read back under it.
    portfolio::LastKnownFiles::Hold hold = m_doc.FolderHold();
    if (const Result held = m_doc.AwaitFolder(hold, portfolio::PortfolioModel::kWriterWaitMs, QString::fromLatin1(CPortDoc::kWaitingToRestore));
        !held) {
        if (held.message.isEmpty())
            return -1;
        prompts::Error(QString::fromLatin1(portfolio::kRestoreFailed).arg(QDir::toNativeSeparators(QDir(m_doc.DataFolder()).absolutePath()))
                       + held.message);
        return 0;
    }
    const Result r = portfolio::RestorePortfolio(m_doc.DataFolder(), path);
    if (!r) {
        hold.Release();
        prompts::Error(r.message);
        return 0;
    }
    // Read back while the folder is still held, so that no other writer using the same lock can
    // change the files between restoring and reading them.
    m_doc.ReloadRestored();
    hold.Release();
    // The strip takes the restored holdings first: the refresh would mark the old strip's on them.
    BuildTickerFromPositions();
    // Row and record ids belong to the portfolio just replaced. They are cleared before the
    // refresh, and the first row is selected from the restored tables.
    m_selRow = 0;
    m_selAccountId = m_selPositionId = -1;
    RefreshGrid();
    if (!m_grid.Rows().empty())
        SelectRow(1);
    prompts::Show(QString::fromLatin1(portfolio::kRestored).arg(QDir::toNativeSeparators(path)));
    return 1;
}

void CPortView::SaveCommand()
{
    // Saving offers a backup: the backup chooser, which may be cancelled.
    if (m_doc.SaveAll())
        BackupPortfolio();
}

void CPortView::OnFileOpen()
{
    // Changes that could not be saved are not replaced by the restore.
    if (prompts::AskYesNo(QStringLiteral("Do you want to save this portfolio?"), QStringLiteral("Message")) && !BackupPortfolio())
        return;
    // The question about saving has been asked above, so the restore is told not to ask it again.
    RestorePortfolio(false);
}

void CPortView::OnNewPortfolio()
{
    const prompts::Answer a = prompts::Show(QStringLiteral("Do you want to save this portfolio?"), QStringLiteral("Message"),
                                            prompts::Buttons::YesNoCancel, prompts::Icon::Question, prompts::Answer::Yes);
    if (a == prompts::Answer::Cancel)
        return;
    if (a == prompts::Answer::Yes && !BackupPortfolio())
        return;
    // What is needed to show the old portfolio again is noted before anything changes: the key of
    // the highlighted row, the grouping and the selected record ids. The row number alone would
    // not do, as the rows are rebuilt twice in between.
    const RowKey selected = KeyOfRow(m_selRow);
    const int groupBy = m_grid.groupBy;
    const int selRowKind = m_selRowKind;
    const int32_t selAccountId = m_selAccountId, selPositionId = m_selPositionId;
    // Set directly and not through SetGroupBy, which would write the grouping to the profile. New
    // accounts are entered in the account grouping, and this change may be undone below.
    m_grid.groupBy = portfolio::PortfolioGrid::ByAccount;
    m_doc.StartNewPortfolio();
    // The old portfolio's symbols and prices leave the strip with it.
    BuildTickerFromPositions();
    m_selRow = 0;
    m_selAccountId = m_selPositionId = -1;
    RefreshGrid();
    RunSheet(kCmdNewAccount);
    // False means the new portfolio stays and the window already shows it. True means the old one
    // is back in the document, so strip, rows and selection have to be put back to match.
    if (!m_doc.EndNewPortfolio())
        return;
    // Backed out of before the new portfolio had an account: the window shows the old one
    // again, as it was.
    m_grid.groupBy = groupBy;
    BuildTickerFromPositions();
    RefreshGrid();
    // Looked up after the refresh, when the rows describe the old portfolio again. The ids saved
    // above are restored directly, because calling SelectRow would derive them anew from the row.
    m_selRow = RowOfKey(selected);
    m_selRowKind = selRowKind;
    m_selAccountId = selAccountId;
    m_selPositionId = selPositionId;
    Redraw();
}

CPortView::~CPortView()
{
    // The steps below depend on their order. The quotes handler goes first, because it would
    // refresh a grid that is closing; SaveOnClose still needs the column view callbacks; those are
    // then dropped because they capture this view; the grid lets go of its model last.
    CurrentSortState().direction = CurrentSortState().savedDirection;
    // Saved while the grid is still there: the column view is read from it. Prices taken on
    // the way are not shown any more.
    m_doc.SetQuotesTakenHandler({});
    m_doc.SaveOnClose();
    m_doc.SetViewFile({});
    SetGridModel(nullptr);
}

void CPortView::LoadDefaultView()
{
    std::vector<portfolio::ColumnViewEntry> view;
    // A view file that cannot be read leaves columns, captions and widths as they were.
    if (!portfolio::ReadColumnView(QDir(m_doc.DataFolder()).filePath(QLatin1String(portfolio::kDefaultColumnViewFile)), view))
        return;
    std::vector<int> ids;
    for (const portfolio::ColumnViewEntry& e : view)
        ids.push_back(e.id);
    m_grid.SetColumns(ids);
    UpdateCounts();
    for (const portfolio::ColumnViewEntry& e : view) {
        m_captions[e.id] = e.caption;
        // Widths from 1 to 1999 are accepted. A stored 0 or 2000 is ignored and the column keeps
        // its earlier width, so a bad entry cannot hide a column or push the others out of reach.
        // The id test protects the array index.
        if (e.width > 0 && e.width < 2000 && e.id >= 0 && e.id < portfolio::kPortfolioColumnCount)
            m_keptWidths[size_t(e.id)] = e.width;
    }
    for (int c = 1; c <= int(m_grid.Columns().size()); ++c)
        SetColWidth(c, KeptWidth(m_grid.Columns()[size_t(c - 1)]));
}

std::vector<portfolio::ColumnViewEntry> CPortView::CurrentColumnView() const
{
    // Describes the columns in screen order with id, present width and caption. Because the order
    // is part of it, moving a column makes the view differ from m_savedView just as resizing one
    // does. A column without a caption of its own gets the standard text.
    std::vector<portfolio::ColumnViewEntry> view;
    for (int c = 1; c <= int(m_grid.Columns().size()); ++c) {
        const int id = m_grid.Columns()[c - 1];
        const auto caption = m_captions.find(id);
        view.push_back({id, GetColWidth(c),
                        caption != m_captions.end() ? caption->second : portfolio::PortfolioColumnCaption(id)});
    }
    return view;
}

Result CPortView::SaveDefaultView()
{
    const std::vector<portfolio::ColumnViewEntry> view = CurrentColumnView();
    const Result r = portfolio::WriteColumnView(QDir(m_doc.DataFolder()).filePath(QLatin1String(portfolio::kDefaultColumnViewFile)), view);
    // The baseline moves only after a successful write, so a view that could not be saved still
    // counts as changed and can be saved later.
    if (r)
        m_savedView = view;
    return r;
}

void CPortView::ApplyColumnHeaders()
{
    // Header texts are stored by position in row 0, while captions belong to column ids. They have
    // to be written again whenever a new set of columns is applied.
    for (int c = 1; c <= int(m_grid.Columns().size()); ++c) {
        grid::GridStyle header;
        const int id = m_grid.Columns()[c - 1];
        const auto caption = m_captions.find(id);
        header.SetValue(caption != m_captions.end() ? caption->second : portfolio::PortfolioColumnCaption(id));
        ChangeStyleRowCol(0, c, header);
    }
}

void CPortView::RefreshGrid()
{
    // The highlighted row follows its account or holding through the rebuild.
    const RowKey selected = KeyOfRow(m_selRow);
    // The ranks, beta and marks of the company list reach every holding, also one just
    // entered, before anything is totalled or grouped by them.
    LinkPositionsToCompanies();
    m_grid.Refresh();
    // RowOfKey gives 0 when the account or holding no longer has a row, and then nothing is
    // highlighted. The record ids used by commands are left as they are.
    m_selRow = RowOfKey(selected);
    UpdateCounts();
    Redraw();
    // The recalculation gives the portfolio figures of the status bar.
    const portfolio::PortfolioTotals& t = m_grid.Totals();
    for (size_t k = 0; k < 4; ++k) {
        // Only codes 4, 5 and 6 take their figure from the totals. Codes 0 to 3 are market indexes
        // filled by SetIndexQuote, and panes with other codes keep their value. A missing total
        // return is shown as 0.
        switch (m_statusCode[k]) {
        case 4: m_statusValue[k] = t.todaysGain; break;
        case 5: m_statusValue[k] = t.todaysPercent; break;
        case 6: m_statusValue[k] = IsMissing(t.totalReturnPercent) ? 0.0 : t.totalReturnPercent; break;
        default: break;
        }
    }
    UpdateStatusBarValues();
    // New prices on the strip; with no symbols the strip keeps its invitation.
    if (!(m_tickerWnd ? m_tickerWnd->m_tickerSymbols : m_ticker.symbols).isEmpty())
        UpdateTickerText();
}

CPortView::RowKey CPortView::KeyOfRow(int row) const
{
    // A row outside the grid returns the key as constructed. The key holds ids and not table
    // indexes, so it still finds the same record after sorting or reloading. The bounds are tested
    // because a row may name an index that its table no longer has.
    RowKey key;
    if (row < 1 || row > int(m_grid.Rows().size()))
        return key;
    const portfolio::GridRow& r = m_grid.Rows()[size_t(row - 1)];
    const auto& model = m_doc.Model();
    key.type = r.type;
    if (r.account >= 0 && r.account < int(model.Accounts().size()))
        key.accountId = model.Accounts()[size_t(r.account)].id;
    if (r.position >= 0 && r.position < int(model.Positions().size()))
        key.positionId = model.Positions()[size_t(r.position)].positionId;
    // Headings and merged rows have no single record id, so their text is part of the key and
    // tells them apart.
    if (r.group >= 0 && r.group < int(m_grid.Groups().size()))
        key.name = QString::fromLatin1(m_grid.Groups()[size_t(r.group)].name);
    else
        key.name = r.heading;
    return key;
}

int CPortView::RowOfKey(const RowKey& key) const
{
    if (key.type < 0)
        return 0;
    // Compares type, account, position and name together and returns the first match. If two rows
    // had equal keys, the upper one would be chosen. A negative type means no row was remembered.
    for (int row = 1; row <= int(m_grid.Rows().size()); ++row) {
        const RowKey k = KeyOfRow(row);
        if (k.type == key.type && k.accountId == key.accountId && k.positionId == key.positionId && k.name == key.name)
            return row;
    }
    return 0;
}

void CPortView::SetGroupBy(int mode)
{
    if (mode < 0 || mode > 3)
        return;
    // The rows are rebuilt for the new grouping. The highlight stays only if a row with the same
    // key, including its type, exists there; otherwise it disappears.
    m_grid.groupBy = mode;
    Profile::User().WriteInt(QStringLiteral("Portfolio"), QStringLiteral("GroupBy"), mode);
    RefreshGrid();
}

int CPortView::GetRowCount() const { return int(m_grid.Rows().size()); }
int CPortView::GetColCount() const { return int(m_grid.Columns().size()); }

void CPortView::GetStyleRowCol(int row, int col, grid::GridStyle& style) const
{
    // The header has its own styles, set in ApplyColumnHeaders, so row 0 and column 0 are left
    // alone.
    if (row < 1 || col < 1)
        return;
    const portfolio::GridCell cell = m_grid.Cell(row, col);
    // An icon replaces the text: icon 3 becomes the value "#ICO(3)", drawn by the icon control.
    // For text cells the sign picks the control: box above 0 is expanded, below 0 collapsed, and
    // an arrow is looked at only if there is no box.
    if (cell.icon > 0) {
        style.SetControl(kIconControlId).SetValue(QStringLiteral("#ICO(%1)").arg(cell.icon));
    } else {
        style.SetValue(cell.text);
        if (cell.figure)
            style.SetFigure(*cell.figure);
        if (cell.box)
            style.SetControl(cell.box > 0 ? kExpandedControl : kCollapsedControl);
        else if (cell.arrow)
            style.SetControl(cell.arrow > 0 ? kUpArrowControl : kDownArrowControl);
    }
    style.SetHorizontalAlignment(cell.rightAligned ? Qt::AlignRight : Qt::AlignLeft);
    if (cell.small)
        style.SetFontSize(8);
    if (cell.bold)
        style.SetBold(true);
    switch (cell.colour) {
    case portfolio::CellColour::Green: style.SetTextColor(QColor(0, 128, 0)); break;
    case portfolio::CellColour::Red: style.SetTextColor(QColor(255, 0, 0)); break;
    case portfolio::CellColour::Black: style.SetTextColor(Qt::black); break;
    }
    // The highlight comes last so that its white text wins over the green or red set just before,
    // which would be hard to read on dark blue.
    if (row == m_selRow)
        style.SetInterior(QColor(0, 0, 128)).SetTextColor(Qt::white);
}

bool CPortView::OnLButtonClickedRowCol(int row, int col, Qt::KeyboardModifiers, const QPoint&)
{
    if (row < 1 || row > GetRowCount())
        return false;
    SelectRow(row);
    const portfolio::GridRow& r = m_grid.Rows()[size_t(row - 1)];
    if (r.type == portfolio::GridRow::Account || r.type == portfolio::GridRow::AccountTotal) {
        // Only a click in the first column of an account row opens or closes it; elsewhere in an
        // account or its total the click just selects. The reference r points into the row list
        // that RefreshGrid rebuilds, so the method returns without using it again.
        if (col == 1 && r.type == portfolio::GridRow::Account)
            m_grid.ToggleExpand(row);
        RefreshGrid();
        return false;
    }
    Redraw();
    // OnIconClick works on the position id that SelectRow has just set, so the selection has to
    // come first.
    if ((r.type == portfolio::GridRow::Investment || r.type == portfolio::GridRow::Group) && (col == 1 || col == 2))
        OnIconClick(col);
    return false;
}

bool CPortView::OnRButtonClickedRowCol(int row, int, Qt::KeyboardModifiers, const QPoint& globalPos)
{
    if (row < 1 || row > GetRowCount())
        return true;
    SelectRow(row);
    Redraw();
    // The row is selected and redrawn before this test, so a right click moves the highlight in
    // the other groupings too, even though no menu follows.
    if (m_grid.groupBy != portfolio::PortfolioGrid::ByAccount) {
        prompts::Show(QStringLiteral("To view details securities must be grouped by account."));
        return true;
    }
    const int kind = m_grid.Rows()[size_t(row - 1)].Kind();
    if (kind == portfolio::ROWKIND_TOTAL || kind == 2)
        return true;
    if (kind == portfolio::ROWKIND_CASH) {
        RunSheet(kCmdInvestmentDetails);  // on the cash row: the Cash Details sheet
        return true;
    }
    std::unique_ptr<QMenu> owned = BuildContextMenu(kind);
    if (!owned)
        return true;
    // Shown without a nested event loop: the chosen item runs once the menu has closed.
    QMenu* menu = owned.release();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // QMenu passes triggered up from submenus, so this one connection also serves the items of the
    // nested menus. Actions without an id are ignored.
    connect(menu, &QMenu::triggered, this, [this](QAction* chosen) {
        if (chosen->data().isValid())
            commands::Execute({this}, chosen->data().toInt());
    });
    m_lastMenu = menu;
    menu->popup(globalPos);
    return true;
}

bool CPortView::ProcessKeys(QKeyEvent* event)
{
    // Keys pressed with Shift, and keys other than the arrows, return false and are left to the
    // grid.
    if (event->type() != QEvent::KeyPress || (event->modifiers() & Qt::ShiftModifier))
        return false;
    const int key = event->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        // Rows scroll by whole rows: the bar's value is the top row less one.
        QScrollBar* bar = verticalScrollBar();
        const int top = bar->value() + 1;
        // Down stops when the last row is at the top: with 5 rows and a bar value of 4, top is 5
        // and nothing moves. The key still counts as handled at either end.
        if (key == Qt::Key_Up && top > 1)
            bar->setValue(bar->value() - 1);
        else if (key == Qt::Key_Down && top < GetRowCount())
            bar->setValue(bar->value() + 1);
        return true;
    }
    if (key != Qt::Key_Left && key != Qt::Key_Right)
        return false;
    // Columns scroll by pixels: put the next (or previous) column's left edge at the
    // right edge of the frozen columns.
    const QHeaderView* header = horizontalHeader();
    QScrollBar* bar = horizontalScrollBar();
    const int frozen = std::min(GetFrozenCols(), GetColCount());
    // Positions are measured from the first scrollable column, so that a bar value of 0 means this
    // column is fully in view beside the frozen ones.
    const int origin = frozen > 0 ? header->sectionPosition(frozen) : 0;
    int first = frozen;  // 0-based: the first scrollable column at least partly in view
    while (first + 1 < GetColCount() && header->sectionPosition(first) + header->sectionSize(first) - origin <= bar->value())
        ++first;
    // With scrollable columns 100 wide and the bar at 150, the second one is partly cut off and is
    // first. Right goes to the third, value 200. Left first uncovers the cut one, value 100;
    // pressed again it goes to the column before, value 0.
    const int target = key == Qt::Key_Right ? std::min(first + 1, GetColCount() - 1)
                       : header->sectionPosition(first) - origin < bar->value() ? first
                                                                                 : std::max(first - 1, frozen);
    if (target >= frozen && target < GetColCount())
        bar->setValue(std::clamp(header->sectionPosition(target) - origin, bar->minimum(), bar->maximum()));
    return true;
}

bool CPortView::OnMoveColumns(int from, int to, int dest)
{
    std::vector<int> ids = m_grid.Columns();
    const int cols = int(ids.size());
    const int frozen = 3;
    // from, to and dest count from 1, and dest is where the block's first column stands after the
    // move. The last test keeps the whole block inside the grid.
    if (from < 1 || to < from || to > cols || dest < 1 || dest + (to - from) > cols)
        return false;
    // The three frozen columns keep their places: they cannot be moved, and nothing can be put
    // among them.
    if (from <= frozen || dest <= frozen)
        return false;
    std::vector<int> block(ids.begin() + (from - 1), ids.begin() + to);
    ids.erase(ids.begin() + (from - 1), ids.begin() + to);
    // The insert position applies to the list with the block already taken out. With A B C D in
    // columns 4 to 7, moving 4 to 5 to dest 6 leaves C D and puts A B after them, in columns 6 and
    // 7.
    ids.insert(ids.begin() + (dest - 1), block.begin(), block.end());
    m_grid.SetColumns(ids);
    return true;
}

bool CPortView::OnHeaderDblClk(int row, int col)
{
    if (row != 0 || col < 1)
        return false;
    // The holdings table itself is reordered: the highlighted row is found again by its key.
    const RowKey selected = KeyOfRow(m_selRow);
    {
        WaitCursor wait;
        m_grid.SortByColumn(col);
    }
    // Must be done before RefreshGrid, which reads the key of m_selRow again. With the old number
    // it would follow whatever row the sort has put there.
    m_selRow = RowOfKey(selected);
    RefreshGrid();
    return true;
}

// --- selection ---------------------------------------------------------------------

void CPortView::SelectRow(int row)
{
    if (row < 1 || row > GetRowCount())
        return;
    // Sets the highlight and also the record ids on which the commands act. Headings and the
    // portfolio total move the highlight but leave the ids alone, since there is no record behind
    // them.
    m_selRow = row;
    const portfolio::GridRow& r = m_grid.Rows()[size_t(row - 1)];
    const int kind = r.Kind();
    if (kind == 2 || kind == portfolio::ROWKIND_TOTAL) {
        if (kind == portfolio::ROWKIND_TOTAL)
            m_selRowKind = kind;
        return;  // no record behind a heading or the portfolio total
    }
    m_selRowKind = kind;
    const auto& model = m_doc.Model();
    if (kind == portfolio::ROWKIND_ACCOUNT) {
        if (r.account >= 0)
            m_selAccountId = model.Accounts()[size_t(r.account)].id;
        // An account row clears the position, so commands that need a holding find none and do not
        // use the one selected earlier.
        m_selPositionId = -1;
        return;
    }
    if (r.type == portfolio::GridRow::Group) {
        m_selPositionId = -1;  // a merged row stands for no one holding
        return;
    }
    if (r.position >= 0)
        m_selPositionId = model.Positions()[size_t(r.position)].positionId;
    if (r.account >= 0)
        m_selAccountId = model.Accounts()[size_t(r.account)].id;
}

// The selection is kept as an id and turned into a table index at each use, because deleting and
// sorting shift the indexes. Callers must treat a result below 0 as no selection and should not
// keep the index across a change.
int CPortView::SelAccount() const { return m_selAccountId < 0 ? -1 : m_doc.Model().FindAccount(m_selAccountId); }
int CPortView::SelPosition() const { return m_selPositionId < 0 ? -1 : m_doc.Model().FindPosition(m_selPositionId); }

void CPortView::SelectAccount(int accountIndex)
{
    const auto& accounts = m_doc.Model().Accounts();
    // Takes a table index and stores the account's id; an index outside the table clears the
    // selection. The highlighted row does not move.
    m_selAccountId = accountIndex >= 0 && accountIndex < int(accounts.size()) ? accounts[size_t(accountIndex)].id : -1;
}

void CPortView::SelectPosition(int positionIndex)
{
    const auto& positions = m_doc.Model().Positions();
    if (positionIndex < 0 || positionIndex >= int(positions.size())) {
        m_selPositionId = -1;
        return;
    }
    m_selPositionId = positions[size_t(positionIndex)].positionId;
    // The holding's account is selected along with it. For an index outside the table only the
    // position is cleared, and the account stays.
    m_selAccountId = positions[size_t(positionIndex)].accountId;
}

QString CPortView::SelTicker() const
{
    const int p = SelPosition();
    if (p < 0)
        return {};
    const portfolio::PositionRecord& pos = m_doc.Model().Positions()[size_t(p)];
    // The ticker is a fixed-size field that need not end in a zero byte, so the length is limited
    // to the field size before converting. Trailing blanks are trimmed so that it compares equal
    // to tickers from other sources.
    return text1252::TrimRight(QString::fromLatin1(pos.ticker, int(qstrnlen(pos.ticker, sizeof pos.ticker))));
}

// --- column sets -------------------------------------------------------------------

int CPortView::KeptWidth(int id) const
{
    // The id is tested because column sets may hold ids beyond the width table; those get the
    // default width.
    return id >= 0 && id < portfolio::kPortfolioColumnCount ? m_keptWidths[size_t(id)] : GetDefaultColWidth();
}

void CPortView::SetKeptWidth(int id, int width)
{
    if (id >= 0 && id < portfolio::kPortfolioColumnCount && width > 0 && width < 2000)
        m_keptWidths[size_t(id)] = width;
}

void CPortView::ApplyColumns(const std::vector<int>& ids)
{
    // Widths the user gave the columns shown now are kept for their ids.
    for (int c = 1; c <= int(m_grid.Columns().size()); ++c)
        SetKeptWidth(m_grid.Columns()[size_t(c - 1)], GetColWidth(c));
    m_grid.SetColumns(ids);
    UpdateCounts();
    SetFrozenCols(3);
    for (int c = 1; c <= int(m_grid.Columns().size()); ++c)
        SetColWidth(c, KeptWidth(m_grid.Columns()[size_t(c - 1)]));
    ApplyColumnHeaders();
    RefreshGrid();
}

// --- status bar and ticker -----------------------------------------------------------

void CPortView::AttachBars(CMyTicker* ticker, CMyDialogBar* statusBar)
{
    // Either pointer may be null, and the code then works on the view's own copies. Symbols
    // collected before the window existed are handed to it here; from then on the window's list is
    // the one that counts.
    m_tickerWnd = ticker;
    m_statusBar = statusBar;
    if (m_tickerWnd) {
        m_tickerWnd->m_tickerSymbols = m_ticker.symbols;
        // An empty strip text is replaced by a single blank.
        m_tickerWnd->m_tickerText = m_ticker.text.isEmpty() ? QStringLiteral(" ") : m_ticker.text;
    }
    SetupStatusBars();
    UpdateStatusBarValues();
}

void CPortView::SetupStatusBars()
{
    static const struct {
        const char* caption;
        const char* symbol;
    } kPanes[10] = {{"Dow: ", "$DJI"},
                    {"S&P 500: ", "$SPX"},
                    {"NASDAQ: ", "$COMP"},
                    {"AMEX: ", "$XAX"},
                    {"Today's Gain: ", nullptr},
                    {"Today's % Gain: ", nullptr},
                    {"Total Return (%): ", nullptr},
                    {"YTD Return (%): ", nullptr},
                    {"Ann'd Return: ", nullptr},
                    {"", nullptr}};
    // Codes index the table above, so without a profile entry the panes show Dow, NASDAQ, today's
    // gain and today's percentage.
    static const int kDefaults[4] = {0, 2, 4, 5};
    m_indexSymbols.clear();
    Profile& user = Profile::User();
    for (int k = 0; k < 4; ++k) {
        const int code = user.GetInt(kPortViewSection, QStringLiteral("StatusBar%1").arg(k + 1), kDefaults[k]);
        // The code is stored even if it is outside the table, and the range test then protects the
        // lookups below. Two panes with the same index put its symbol in the list twice.
        m_statusCode[size_t(k)] = code;
        if (code < 0 || code > 9)
            continue;  // an unknown choice leaves the pane as it is
        if (m_statusBar)
            m_statusBar->SetCaption(k + 1, QString::fromLatin1(kPanes[code].caption));
        if (kPanes[code].symbol)
            m_indexSymbols << QString::fromLatin1(kPanes[code].symbol);
    }
}

void CPortView::UpdateStatusBarValues()
{
    if (!m_statusBar)
        return;
    for (int k = 0; k < 4; ++k)
        m_statusBar->SetValue(k + 1, portfolio::StatusBarValueText(m_statusCode[size_t(k)], m_statusValue[size_t(k)],
                                                                   m_statusChange[size_t(k)]));
}

void CPortView::SetIndexQuote(const QString& symbol, double value, double change)
{
    // The order must match codes 0 to 3 of the pane table in SetupStatusBars, because the array
    // index is used as the code: "$SPX" is entry 1 and fills the panes whose code is 1. A symbol
    // that is not listed changes no value.
    static const char* const kSymbols[4] = {"$DJI", "$SPX", "$COMP", "$XAX"};
    for (int code = 0; code < 4; ++code) {
        if (symbol.compare(QLatin1String(kSymbols[code]), Qt::CaseInsensitive) != 0)
            continue;
        // Every pane that shows this index (two panes may show the same one).
        for (size_t k = 0; k < 4; ++k)
            if (m_statusCode[k] == code) {
                m_statusValue[k] = value;
                m_statusChange[k] = change;
            }
    }
    UpdateStatusBarValues();
}

void CPortView::UpdateTickerText()
{
    // Symbols are taken from the window first, as they may have been changed there; the text is
    // then made from the holdings and given back to the window.
    if (m_tickerWnd)
        m_ticker.symbols = m_tickerWnd->m_tickerSymbols;
    portfolio::UpdateTickerText(m_doc.Model().Positions(), m_ticker);
    if (m_tickerWnd)
        m_tickerWnd->SetTickerText(m_ticker.text);
}

void CPortView::BuildTickerFromPositions()
{
    // Starts from an empty strip, so symbols the user added by hand are dropped along with those
    // of the former holdings. Without a window the result stays in m_ticker until AttachBars hands
    // it over.
    m_ticker = {};
    portfolio::BuildTickerFromPositions(m_doc.Model().Positions(), m_ticker);
    if (m_tickerWnd) {
        m_tickerWnd->m_tickerSymbols = m_ticker.symbols;
        m_tickerWnd->SetTickerText(m_ticker.text, true);
    }
}

// --- deletes -------------------------------------------------------------------------

void CPortView::OnDelete()
{
    portfolio::PortfolioModel& model = m_doc.Model();
    // The kind of the last selected row decides what is deleted: an account row means the account
    // with its contents, and other kinds mean the selected investment.
    if (m_selRowKind != portfolio::ROWKIND_ACCOUNT) {
        const prompts::Answer a = prompts::Show(
            QStringLiteral("Deleting this investment will delete all transactions associated with it. Do you wish to continue?"),
            QString(), prompts::Buttons::YesNoCancel, prompts::Icon::Question);
        if (a != prompts::Answer::Yes)
            return;
        // The id is turned into an index only after the question is answered, directly before it
        // is used. With no holding selected nothing is deleted.
        const int p = SelPosition();
        if (p >= 0)
            model.DeletePosition(p);
        m_selPositionId = -1;
    } else {
        const prompts::Answer a = prompts::Show(
            QStringLiteral("Deleting this account will delete all investments and transactions associated with it. Do you wish to continue?"),
            QString(), prompts::Buttons::YesNoCancel, prompts::Icon::Question);
        if (a != prompts::Answer::Yes)
            return;
        const int acc = SelAccount();
        if (acc >= 0)
            model.DeleteAccount(acc);
        m_selAccountId = m_selPositionId = -1;
        m_selRow = 0;
    }
    RefreshGrid();
    UpdateTickerText();
}

void CPortView::OnDeletePortfolio()
{
    const prompts::Answer a = prompts::Show(
        QStringLiteral("Deleting this portfolio will permanently delete all accounts, investments and transactions associated with it. Do you wish to continue?"),
        QStringLiteral("Warning!"), prompts::Buttons::YesNoCancel, prompts::Icon::Warning);
    if (a != prompts::Answer::Yes)
        return;
    portfolio::PortfolioModel& model = m_doc.Model();
    // Deleted from the end, so the indexes of the accounts still to go do not shift. The loop
    // relies on each call removing one account.
    while (!model.Accounts().empty())
        model.DeleteAccount(int(model.Accounts().size()) - 1);
    // Clears what may be left without an account, so that the save below writes an empty
    // portfolio.
    model.Positions().clear();
    model.Transactions().clear();
    m_selAccountId = m_selPositionId = -1;
    m_selRow = 0;
    RefreshGrid();
    // A save the user declined has nothing more to say.
    const Result saved = m_doc.SaveAll();
    if (!saved && !saved.message.isEmpty())
        prompts::Error(saved.message);
    RunSheet(kCmdNewAccount);
}

// --- context menus -------------------------------------------------------------------

std::unique_ptr<QMenu> CPortView::BuildContextMenu(int kind)
{
    // Accounts and investments have a menu; other kinds give null, which the caller takes as
    // nothing to show.
    if (kind != portfolio::ROWKIND_ACCOUNT && kind != portfolio::ROWKIND_INVESTMENT)
        return nullptr;
    const bool investment = kind == portfolio::ROWKIND_INVESTMENT;
    auto menu = std::make_unique<QMenu>(this);
    auto add = [this](QMenu* m, int id, const char* text) {
        QAction* action = m->addAction(QString::fromLatin1(text));
        action->setData(id);
        // Enabled and checked states are asked for once, while the item is added. That is enough
        // because the menu is built anew for each right click.
        const CmdUI state = commands::Update({this}, id);
        action->setEnabled(state.enabled);
        if (state.checkable) {
            action->setCheckable(true);
            action->setChecked(state.checked);
        }
    };
    if (investment)
        add(menu.get(), kCmdInvestmentDetails, "&Investment Details...");
    else
        add(menu.get(), kCmdAccountDetails, "&Account Details...");
    menu->addSeparator();
    add(menu.get(), kCmdMenuBuy, "Record a &Buy...");
    add(menu.get(), kCmdMenuSell, "Record a &Sell...");
    QMenu* other = menu->addMenu(QStringLiteral("Record Other Transaction"));
    // The ids in this table lie between 38022 and 38061, the range InstallMenuCommands sends to
    // RunSheet. A new entry outside that range would need a handler of its own.
    static const MenuEntry kOther[] = {
        {38028, "Add Shares"}, {38022, "Cash Deposit"}, {38023, "Cash Withdrawal"}, {38024, "Dividend"},
        {38046, "Exercise Option"}, {38047, "Expire Option"}, {38048, "Grant Option"}, {38058, "Interest Income"},
        {38059, "Long-Term Capital Gain"}, {38049, "Margin Interest"}, {38060, "Mid-Term Capital Gain"},
        {38036, "Misc Cash"}, {38034, "Misc Expense"}, {38035, "Misc Income"}, {38050, "Reinvested Dividend"},
        {38051, "Reinvested Interest"}, {38052, "Reinvested LT Capital Gain"}, {38053, "Reinvested MT Capital Gain"},
        {38055, "Reinvested ST Capital Gain"}, {38029, "Remove Shares"}, {38027, "Return of Capital"},
        {38061, "Short-Term Capital Gain"}, {38056, "Vest"}};
    for (const MenuEntry& e : kOther)
        add(other, e.id, e.text);
    menu->addSeparator();
    add(menu.get(), kCmdMenuNewAccount, "New &Account...");
    add(menu.get(), kCmdDelete, investment ? "&Delete Investment" : "&Delete Account");
    add(menu.get(), kCmdDeletePortfolio, "Delete Portfolio");
    menu->addSeparator();
    add(menu.get(), kCmdQuote, "&Quote...");
    add(menu.get(), kCmdNews, "&News...");
    if (investment) {
        add(menu.get(), kCmdMessageBoard, "Message Board");
        add(menu.get(), kCmdTechnicalAnalysis, "Technical Anal&ysis...");
        QMenu* ticker = menu->addMenu(QStringLiteral("Ticker"));
        add(ticker, kCmdAddToTicker, "&Add to Ticker");
        add(ticker, kCmdRemoveFromTicker, "&Remove from Ticker");
    }
    menu->addSeparator();
    add(menu.get(), kCmdSummaryReport, "&Portfolio Summary Report...");
    if (investment) {
        QMenu* charts = menu->addMenu(QStringLiteral("P&ortfolio Charting"));
        static const MenuEntry kCharts[] = {{38069, "&Asset Allocation"}, {38070, "&Tevrant Rank"}, {38071, "&Kolvane Rank"},
                                            {38072, "T&echnical Rank"}, {38073, "&Safety Rank"}};
        for (const MenuEntry& e : kCharts)
            add(charts, e.id, e.text);
    } else {
        add(menu.get(), kCmdPortfolioGraphs, "&Portfolio Graphs...");
    }
    add(menu.get(), kCmdOnlineTrading, "&Online Trading...");
    menu->addSeparator();
    add(menu.get(), kCmdMenuUpdatePrices, "&Update Prices Now");
    add(menu.get(), kCmdMenuCustomizeColumns, "&Customize Column Set...");
    add(menu.get(), kCmdPreferences, "P&references...");
    return menu;
}

QMenu* CPortView::LastMenu() const { return m_lastMenu.data(); }

void CPortView::InstallMenuCommands()
{
    OnCommand(kCmdDelete, [this] { OnDelete(); });
    OnCommand(kCmdDeletePortfolio, [this] { OnDeletePortfolio(); });
    for (int id : {kCmdQuote, kCmdNews, kCmdMessageBoard, kCmdOnlineTrading}) {
        OnCommand(id, [this, id] { OpenWebCommand(id); });
        OnUpdate(id, [](CmdUI& ui) { ui.Enable(g_bOnline != 0); });
    }
    OnCommand(kCmdTechnicalAnalysis, [this] { OnTechnicalAnalysis(); });
    OnCommand(kCmdAddToTicker, [this] {
        const QString key = SelTicker().toUpper();
        if (key.isEmpty())
            return;
        // The symbol is appended without looking for an earlier one, so adding it twice puts it on
        // the strip twice. The removal below takes out one match at a time, ignoring case.
        if (m_tickerWnd)
            m_tickerWnd->m_tickerSymbols << key;
        else
            m_ticker.symbols << key;
        UpdateTickerText();
    });
    OnCommand(kCmdRemoveFromTicker, [this] {
        // A reference to whichever list is in force, the window's or the view's, so that the
        // removal changes the real list and not a copy.
        QStringList& symbols = m_tickerWnd ? m_tickerWnd->m_tickerSymbols : m_ticker.symbols;
        const QString key = SelTicker();
        for (int i = 0; i < symbols.size(); ++i)
            if (symbols[i].compare(key, Qt::CaseInsensitive) == 0) {
                symbols.removeAt(i);
                break;
            }
        UpdateTickerText();
    });
    OnCommand(kCmdMenuUpdatePrices, [this] { UpdatePricesNow(); });
    OnCommand(kCmdMenuCustomizeColumns, [this] { RunSheet(kCmdCustomizeColumns); });
    // The summary needs at least one row to report on and a runner that can open it.
    OnUpdate(kCmdSummaryReport, [this](CmdUI& ui) { ui.Enable(GetRowCount() > 0 && Sheets()); });
    // Entry, details and reports open the windows their builders installed.
    for (int id : {kCmdInvestmentDetails, kCmdAccountDetails, kCmdMenuBuy, kCmdMenuSell, kCmdMenuNewAccount,
                   kCmdSummaryReport})
        OnCommand(id, [this, id] { RunSheet(id); });
    // The id itself is passed on, so the sheet runner can tell the transaction kinds apart by it.
    OnCommandRange(38022, 38061, [this](int id) { RunSheet(id); });
}

void CPortView::RecalculateAllPositions()
{
    QDialog box(window(), Qt::Dialog | Qt::CustomizeWindowHint);
    box.setObjectName(QStringLiteral("CClosingDlg"));
    auto* layout = new QVBoxLayout(&box);
    auto* text = new QLabel(QStringLiteral("Recalculating realized gain (loss)  Please wait..."), &box);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    box.setModal(false);
    box.show();
    // The calculation below runs on this thread without returning to the event loop, so show()
    // alone might leave the box unpainted; repaint() draws it at once. The box is a local object
    // and disappears when the method ends.
    box.repaint();
    WaitCursor wait;
    m_doc.Model().RecalculateAllPositions();
}

void CPortView::RunSheet(int command)
{
    if (command == kCmdCustomizeColumns && !Sheets())
        return;
    // Without an installed runner the command does nothing.
    if (Sheets())
        Sheets()(*this, command);
}

void CPortView::OpenWebCommand(int command)
{
    const AppSettings& s = theApp().Settings();
    const QString ticker = SelTicker();
    QString url;
    switch (command) {
    case kCmdQuote:
        // The whole address is put in upper case, not just the ticker. The extra parameter goes on
        // afterwards, so it keeps its own spelling, and only if the default quote service is set.
        // With nothing selected the ticker is empty and the plain address is opened.
        url = (s.quotesUrl + ticker).toUpper();
        if (s.quotesUrl == QLatin1String(settingsdefaults::kQuotesUrl))
            url += QStringLiteral("&Mode=QUOTE");
        break;
    case kCmdNews: url = (s.newsUrl + ticker).toUpper(); break;
    case kCmdMessageBoard: url = (s.messageBoardUrl + ticker).toUpper(); break;
    default: url = s.onlineBrokerUrl; break;
    }
    WaitCursor wait;
    theApp().m_strNextUrl = url;
    theApp().OpenWebPage(url);
}

bool CPortView::FindCompanyByTicker(const QString& ticker, CompanyRecord& out) const
{
    const CompanyList* list = Companies() ? Companies()() : nullptr;
    if (!list)
        return false;
    // False covers three cases: no company list, a ticker the list does not know, and a record
    // that could not be read. The list supplies the id, and the record itself is then read from
    // the data folder.
    const int entry = list->FindByTicker(ticker.trimmed());
    if (entry < 0)
        return false;
    // The record's place in static.kwd comes from its index; no scan of the data file.
    const QString folder = theApp().Settings().dataFolder;
    DataTable table(folder, QStringLiteral("static"), int(sizeof(CompanyRecord)));
    return table.Read(list->Entry(entry).id, out);
}

void CPortView::OnIconClick(int col)
{
    const int p = SelPosition();
    if (p < 0)
        return;
    const portfolio::PositionRecord& pos = m_doc.Model().Positions()[size_t(p)];
    const QString ticker = SelTicker();
    if (col == 1) {
        // The outside quote service's news page of the ticker.
        QUrl base(theApp().Settings().quotesUrl);
        if (!base.isValid() || base.host().isEmpty())
            base = QUrl(QString::fromLatin1(settingsdefaults::kQuotesUrl));
        const QString url = base.scheme() + QStringLiteral("://") + base.host() +
                            QStringLiteral("/marrowby/quote.asp?Symbol=") + ticker.toUpper() + QStringLiteral("&Mode=NEWS");
        theApp().OpenWebPage(url);
        return;
    }
    // Read as unsigned, so that a byte above 127 does not become negative. The field holds either
    // small numbers or digit characters: 21 and '1' lead to page 6, 32 and '3' to page 5. With
    // other codes the click opens nothing.
    const int code = static_cast<unsigned char>(pos.rankChangeCode);
    int page = 0;
    if (code == 11 || code == 21 || code == 31 || code == '1')
        page = 6;  // Supplement
    else if (code == 12 || code == 22 || code == 32 || code == '3')
        page = 5;  // Commentary
    if (page == 0)
        return;
    CompanyRecord record{};
    if (!FindCompanyByTicker(ticker, record)) {
        const QString path = QDir(theApp().Settings().dataFolder).filePath(QLatin1String(kStaticFileName));
        // The user is told only if the data file itself is missing. A ticker that is not in the
        // company list ends quietly.
        if (!QFileInfo::exists(path))
            prompts::Show(QStringLiteral("Unable To Open Static Data File"), QString(), prompts::Buttons::Ok,
                          prompts::Icon::Warning);
        return;
    }
    CPryxAppBase& app = theApp();
    // The report is handed over through fields of the application, which have to be filled in
    // before OnFileNew. QByteArray copies the record's bytes, so the local record may go out of
    // scope.
    app.m_CurrentRecord = QByteArray(reinterpret_cast<const char*>(&record), int(sizeof record));
    app.m_strNextTitle = text1252::TrimRight(CompanyRecord::Text(record.name));
    app.m_ReportPage = page;
    app.m_DocType = 6;  // Report
    app.OnFileNew();
}

void CPortView::OnTechnicalAnalysis()
{
    const int p = SelPosition();
    if (p < 0)
        return;
    const CompanyList* list = Companies() ? Companies()() : nullptr;
    const QString ticker = SelTicker().toUpper();
    const int entry = list ? list->FindByTicker(ticker) : -1;
    // A missing company list and an unknown ticker end in the same message, because entry is -1 in
    // both cases.
    if (entry < 0) {
        prompts::Show(QStringLiteral("Historical prices are not available for this security."), QStringLiteral("Message"));
        return;
    }
    const portfolio::PositionRecord& pos = m_doc.Model().Positions()[size_t(p)];
    const QString name = text1252::TrimRight(QString::fromLatin1(pos.name, int(qstrnlen(pos.name, sizeof pos.name))));
    CPryxAppBase& app = theApp();
    // The chart list is filled with this one company and its count set to 1, so entries left from
    // an earlier comparison are not counted. The id comes from the company list, the name from the
    // holding.
    app.m_ChartList[0].companyId = list->Entry(entry).id;
    app.m_ChartList[0].name = name;
    app.m_ChartList[0].ticker = ticker;
    app.m_nChartCount = 1;
    app.m_strNextTitle = name;
    app.m_strNextTicker = ticker;
    app.m_nNextCompanyId = list->Entry(entry).id;
    app.m_DocType = 4;  // Chart
    app.OnFileNew();
}
