#pragma once
// The portfolio window's grid: accounts, investments, cash and totals of the document's
// portfolio in the current grouping. The rows and cells come from PortfolioGrid; this
// class draws them and turns clicks into its commands.
#include "platform/core/CommandTarget.h"
#include "platform/core/Result.h"
#include "platform/ui/GridModel.h"
#include "platform/ui/GridView.h"
#include "portfolio/core/PortfolioGrid.h"

#include <functional>
#include <map>

class QTimer;

class CPortDoc;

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

    // Where the window's quote requests go; until the quote engine is attached they do
    // nothing. The requester fills the holdings' prices and calls RefreshGrid when done.
    using QuoteRequester = std::function<void(CPortView&)>;
    static void SetQuoteRequester(QuoteRequester requester);

    explicit CPortView(CPortDoc& document, QWidget* parent = nullptr);
    ~CPortView() override;

    CPortDoc& Document() { return m_doc; }
    portfolio::PortfolioGrid& Grid() { return m_grid; }
    // Empties the grid and writes it again from the tables.
    void RefreshGrid();
    void SetGroupBy(int mode);

    // Grid model.
    int GetRowCount() const override;
    int GetColCount() const override;
    void GetStyleRowCol(int row, int col, grid::GridStyle& style) const override;
    bool OnLButtonClickedRowCol(int row, int col, Qt::KeyboardModifiers modifiers, const QPoint& globalPos) override;
    bool OnRButtonClickedRowCol(int row, int col, Qt::KeyboardModifiers modifiers, const QPoint& globalPos) override;
    bool OnHeaderDblClk(int row, int col) override;

    // Files: a backup archive of the portfolio, a restore from one (-1 cancelled or no
    // such file, 1 restored, 0 refused), New Portfolio and Open.
    void BackupPortfolio();
    int RestorePortfolio();
    void OnNewPortfolio();
    void OnFileOpen();
    void SaveCommand();

    // Update Prices Now: offline it says so; online it asks for quotes.
    void UpdatePricesNow();
    // The price timer (UpdateInterval minutes of the Portfolio section), null when it does not run.
    QTimer* PriceTimer() const { return m_priceTimer; }
    bool QuoteBusy() const { return m_quoteBusy; }
    void SetQuoteBusy(bool busy) { m_quoteBusy = busy; }

    // Column views: default.kwp of the data folder is read at opening and written at closing.
    void LoadDefaultView();
    Result SaveDefaultView() const;

    int SelectedRow() const { return m_selRow; }
    // The account of the selected row; the first account when no row is selected.
    int CurrentAccount() const;
    // Shows the pie of the current account by kind (0 asset classes, 1-4 the ranks).
    void OnPortfolioChart(int kind);

private:
    void ApplyColumnHeaders();
    void InstallCommands();

    CPortDoc& m_doc;
    portfolio::PortfolioGrid m_grid;
    void RequestQuotes(bool clearReceived);

    std::map<int, QString> m_captions;  // header texts a column view gave, by column id
    int m_selRow = 0;
    QTimer* m_priceTimer = nullptr;
    bool m_quoteBusy = false;
};
