#pragma once
// The portfolio window's grid: accounts, investments, cash and totals of the document's
// portfolio in the current grouping. The rows and cells come from PortfolioGrid; this
// class draws them and turns clicks into its commands.
#include "platform/core/CommandTarget.h"
#include "platform/core/Result.h"
#include "platform/ui/GridModel.h"
#include "platform/ui/GridView.h"
#include "portfolio/core/PortfolioColumnView.h"
#include "portfolio/core/PortfolioGrid.h"
#include "portfolio/core/PortfolioTicker.h"

#include <QPointer>
#include <array>
#include <functional>
#include <map>
#include <memory>

class QMenu;
class QTimer;

class CMyDialogBar;
class CMyTicker;
class CompanyList;
class CPortDoc;
struct CompanyRecord;

class CPortView : public grid::GridView, public grid::GridModel, public CommandTarget {
    Q_OBJECT
public:
    // Cell types of the grid besides the icon cell.
    static constexpr int kCollapsedControl = 141;
    static constexpr int kExpandedControl = 142;
    static constexpr int kUpArrowControl = 143;
    static constexpr int kDownArrowControl = 144;
    // Commands of the View menu's Group Investments By.
    static constexpr int kCmdGroupByAccount = 38106;  // .. 38109

    static constexpr int kCmdFileOpen = 57601;
    static constexpr int kCmdSave = 57603;
    static constexpr int kCmdSaveAs = 32781;
    static constexpr int kCmdRestore = 32782;
    static constexpr int kCmdNewPortfolio = 40014;
    static constexpr int kCmdUpdatePricesNow = 32784;
    // "P&ortfolio Charting": the pies of the current account (38069 .. 38073).
    static constexpr int kCmdPortfolioChart = 38069;
    static constexpr int kCmdUpdatePricesAutomatically = 36019;
    static constexpr int kCmdShowSold = 32792;
    static constexpr int kCmdViewAllAccounts = 32795;
    static constexpr int kCmdCustomizeColumns = 32892;
    static constexpr int kCmdNewAccount = 32771;
    static constexpr int kCmdRecordBuy = 32785;
    static constexpr int kCmdNewInvestment = 32774;
    static constexpr int kCmdRecordSell = 32786;
    static constexpr int kCmdBackup = 32783;
    static constexpr int kCmdImport = 32777;
    static constexpr int kCmdTransactionReport = 38043;
    static constexpr int kCmdHtmlReport = 32778;

    // Commands of the grid's two context menus.
    static constexpr int kCmdInvestmentDetails = 32833;
    static constexpr int kCmdAccountDetails = 32848;
    static constexpr int kCmdMenuBuy = 32834;
    static constexpr int kCmdMenuSell = 32835;
    static constexpr int kCmdMenuNewAccount = 32836;
    static constexpr int kCmdDelete = 32837;
    static constexpr int kCmdDeletePortfolio = 40017;
    static constexpr int kCmdQuote = 32840;
    static constexpr int kCmdNews = 36014;
    static constexpr int kCmdMessageBoard = 36020;
    static constexpr int kCmdTechnicalAnalysis = 36017;
    static constexpr int kCmdAddToTicker = 36022;
    static constexpr int kCmdRemoveFromTicker = 36023;
    static constexpr int kCmdSummaryReport = 32841;
    static constexpr int kCmdFirstChart = 38069;  // .. 38073
    static constexpr int kCmdPortfolioGraphs = 32842;
    static constexpr int kCmdOnlineTrading = 36018;
    static constexpr int kCmdMenuUpdatePrices = 32838;
    static constexpr int kCmdMenuCustomizeColumns = 36015;
    static constexpr int kCmdPreferences = 32846;

    // The windows of transaction entry and the detail and preference sheets, which the
    // grid's commands open; installed by the code that builds them. Each gets the view
    // and the command; until one is installed these commands do nothing.
    using SheetRunner = std::function<void(CPortView&, int command)>;
    static void SetSheetRunner(SheetRunner runner);
    // Where the main frame's company list comes from (ticker look-ups); none by default.
    using CompanyListProvider = std::function<const CompanyList*()>;
    static void SetCompanyListProvider(CompanyListProvider provider);
    static const CompanyList* CurrentCompanyList();

    // Where the window's quote requests go; until the quote engine is attached they do
    // nothing. The requester fills the holdings' prices and calls RefreshGrid when done.
    using QuoteRequester = std::function<void(CPortView&)>;
    static void SetQuoteRequester(QuoteRequester requester);
    // Wakes the intraday news thread, so that the holdings' news marks follow the quotes;
    // installed by the main frame.
    static void SetNewsWaker(std::function<void()> waker);

    explicit CPortView(CPortDoc& document, QWidget* parent = nullptr);
    ~CPortView() override;

    CPortDoc& Document() { return m_doc; }
    portfolio::PortfolioGrid& Grid() { return m_grid; }
    // Empties the grid and writes it again from the tables.
    void RefreshGrid();
    // Replays every holding (cash, quantities, cost bases, realised gains) behind a small
    // "please wait" box; the caller refreshes the grid.
    void RecalculateAllPositions();
    void SetGroupBy(int mode);
    // Copies the company list's ranks, beta, news mark and rank-change code into the
    // holdings of known companies (at opening, at every refresh, after intraday news).
    void LinkPositionsToCompanies();

    // Grid model.
    int GetRowCount() const override;
    int GetColCount() const override;
    void GetStyleRowCol(int row, int col, grid::GridStyle& style) const override;
    bool OnLButtonClickedRowCol(int row, int col, Qt::KeyboardModifiers modifiers, const QPoint& globalPos) override;
    bool OnRButtonClickedRowCol(int row, int col, Qt::KeyboardModifiers modifiers, const QPoint& globalPos) override;
    bool OnHeaderDblClk(int row, int col) override;
    // Arrows scroll the grid a row or a column at a time (Shift+arrow selects as usual).
    bool ProcessKeys(QKeyEvent* event) override;
    // A dragged column takes its id along; the three frozen columns stay where they are.
    bool OnMoveColumns(int from, int to, int dest) override;

    // Files: a backup archive of the portfolio, a restore from one (-1 cancelled or no
    // such file, 1 restored, 0 refused), New Portfolio and Open. The backup saves the
    // window's changes first; false when they could not be saved (no archive is then made).
    bool BackupPortfolio();
    static constexpr const char* kBackupNotMade =
        "The backup was not made: the portfolio's current files could not be written, so the archive would hold older ones.";
    static constexpr const char* kBackupNotMadeDeclined =
        "The backup was not made: this window's changes were not saved over the other program's files.";
    // Asks first whether unsaved changes are to be saved, unless the caller just asked.
    int RestorePortfolio(bool askToSave = true);
    void OnNewPortfolio();
    void OnFileOpen();
    void SaveCommand();

    // Update Prices Now: offline it says so; online it asks for quotes.
    void UpdatePricesNow();
    // After a new transaction or an import: quotes for every holding, while online.
    void UpdatePricesAfterEntry() { RequestQuotes(true); }
    // The quote request of opening, entries, imports and Update Prices Now: while online
    // and idle, quotes for every holding (`clearReceived` asks again for those already
    // answered); while online with Update Prices Automatically on, the news thread is
    // woken too. Nothing for a portfolio without holdings.
    void RequestQuotes(bool clearReceived);
    // The price timer (UpdateInterval minutes of the Portfolio section), null when it does not run.
    QTimer* PriceTimer() const { return m_priceTimer; }
    // Starts, restarts or stops the price timer after the Portfolio section's values.
    void ApplyPriceTimer();
    bool QuoteBusy() const { return m_quoteBusy; }
    void SetQuoteBusy(bool busy) { m_quoteBusy = busy; }

    // Column views: default.kwp of the data folder is read at opening and written at closing
    // when the window changed its columns.
    void LoadDefaultView();
    Result SaveDefaultView();
    // What another program saved in the data folder, taken when the window has nothing
    // unsaved it would replace (see CPortDoc::TakeSavedFiles); the data folder is watched.
    void TakeSavedFiles();
    // What the document has to tell once (TakeSavedOverNotice), if anything.
    void ShowNotice();

    int SelectedRow() const { return m_selRow; }
    // The account of the selected row; the first account when no row is selected.
    int CurrentAccount() const;
    // Shows the pie of the current account by kind (0 asset classes, 1-4 the ranks).
    void OnPortfolioChart(int kind);
    // The current account and holding (indices into the tables, -1 when none) and the
    // kind of the last clicked row; transaction entry and the sheets work on them.
    int SelAccount() const;
    int SelPosition() const;
    int SelRowKind() const { return m_selRowKind; }
    void SelectAccount(int accountIndex);
    void SelectPosition(int positionIndex);
    // Selects a grid row as a click on it would, without the click's actions.
    void SelectRow(int row);

    // Column sets: the ids shown, with the width and caption kept per id.
    void ApplyColumns(const std::vector<int>& ids);
    int KeptWidth(int id) const;
    void SetKeptWidth(int id, int width);

    // Status bar and ticker strip (the window's, none for a bare grid).
    void AttachBars(CMyTicker* ticker, CMyDialogBar* statusBar);
    CMyTicker* Ticker() const { return m_tickerWnd; }
    CMyDialogBar* StatusBar() const { return m_statusBar; }
    void SetupStatusBars();
    void UpdateStatusBarValues();
    void UpdateTickerText();
    void BuildTickerFromPositions();
    portfolio::TickerStrip& TickerData() { return m_ticker; }
    const QStringList& IndexSymbols() const { return m_indexSymbols; }
    // A quote of a market index for the panes that show it.
    void SetIndexQuote(const QString& symbol, double value, double change);
    bool AutoUpdate() const { return m_autoUpdate; }

    // Deletes and the commands of the context menus.
    void OnDelete();
    void OnDeletePortfolio();
    // The context menu a right click on an account-grouping row shows (null for none).
    std::unique_ptr<QMenu> BuildContextMenu(int kind);
    QMenu* LastMenu() const;
    // Looks a ticker up through the company list and static.kwx; false when not found.
    bool FindCompanyByTicker(const QString& ticker, CompanyRecord& out) const;

private:
    void ApplyColumnHeaders();
    void InstallCommands();
    void InstallMenuCommands();
    void RunSheet(int command);
    void OpenWebCommand(int command);
    void OnIconClick(int col);
    void OnTechnicalAnalysis();
    QString SelTicker() const;
    struct RowKey {
        int type = -1;
        int32_t accountId = -1;
        int32_t positionId = -1;
        QString name;
    };
    RowKey KeyOfRow(int row) const;
    int RowOfKey(const RowKey& key) const;

    CPortDoc& m_doc;
    portfolio::PortfolioGrid m_grid;

    std::vector<portfolio::ColumnViewEntry> CurrentColumnView() const;
    std::vector<portfolio::ColumnViewEntry> m_savedView;  // the columns as default.kwp last had them
    std::map<int, QString> m_captions;  // header texts a column view gave, by column id
    std::array<int, portfolio::kPortfolioColumnCount> m_keptWidths{};
    int m_selRow = 0;
    int m_selRowKind = portfolio::ROWKIND_ACCOUNT;
    int32_t m_selAccountId = -1;
    int32_t m_selPositionId = -1;
    void WatchDataFolder();
    QTimer* m_priceTimer = nullptr;
    QTimer* m_takeTimer = nullptr;
    bool m_quoteBusy = false;
    bool m_autoUpdate = true;
    CMyTicker* m_tickerWnd = nullptr;
    CMyDialogBar* m_statusBar = nullptr;
    portfolio::TickerStrip m_ticker;
    QStringList m_indexSymbols;
    std::array<double, 4> m_statusValue{};
    std::array<double, 4> m_statusChange{};
    std::array<int, 4> m_statusCode{{0, 2, 4, 5}};
    QPointer<QMenu> m_lastMenu;
};
