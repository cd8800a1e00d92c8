#pragma once
// What the portfolio window's grid shows: the rows of the four groupings and the text,
// colour and look of every cell, built from a PortfolioModel. No widgets: the view asks
// this for each cell as it draws. The rows are rebuilt by Refresh, which recalculates the
// model's figures with its totals counting the rows the account grouping shows.
#include "portfolio/core/PortfolioModel.h"

#include <QString>
#include <optional>
#include <vector>

namespace portfolio {

enum PortfolioRowKind : int { ROWKIND_TOTAL = -1, ROWKIND_ACCOUNT = 0, ROWKIND_INVESTMENT = 1, ROWKIND_CASH = 11 };

constexpr int kPortfolioColumnCount = 47;
// Column ids whose totals the account, cash and portfolio rows show.
enum PortfolioColumnId : int {
    kColNews = 0, kColAlert = 1, kColCompany = 2, kColTicker = 3, kColLast = 4, kColChange = 5,
    kColChangePercent = 6, kColToday = 7, kColQuantity = 8, kColMarketValue = 10, kColGain = 11,
    kColGainPercent = 12, kColRealizedGain = 13, kColCostBasis = 15, kColCommissions = 16,
};

// Header text of a column id in the initial layout; empty outside 0..46.
QString PortfolioColumnCaption(int id);

// Number texts of the grid.
QString FormatF5(double value, int places);   // "1,234.50 " / "(1,234.50)"
QString FormatF2(double value, int places);   // "-1234.50"
QString FormatF14(double fraction, int places);  // 0.125 -> "12.50%"

enum class CellColour { Black, Green, Red };

struct GridCell {
    QString text;
    // The exact figure `text` shows rounded: a column too narrow for its decimals rounds this,
    // not the text. Money is its amount to the cent, a float the decimal it stands for.
    std::optional<double> figure;
    CellColour colour = CellColour::Black;
    bool rightAligned = true;
    bool small = false;       // 8-point font
    bool bold = false;
    int arrow = 0;            // 1 up, -1 down
    int box = 0;              // 1 expanded account (minus box), -1 collapsed (plus box)
    int icon = 0;             // icon resource number, 0 none
};

struct GridRow {
    enum Type { Account, Investment, Cash, AccountTotal, PortfolioTotal, Heading, Group };
    Type type = Heading;
    int account = -1;   // index into the accounts
    int position = -1;  // index into the holdings
    int group = -1;     // index into Groups()
    QString heading;

    int Kind() const;   // PortfolioRowKind, or 2 for a heading row (no mark)
};

class PortfolioGrid {
public:
    enum GroupBy { ByAccount = 0, ByAssetClass = 1, ByPosition = 2, ByRisk = 3 };

    explicit PortfolioGrid(PortfolioModel& model);

    // View options.
    int groupBy = ByAccount;
    bool colourGains = true;
    bool showSold = false;
    bool viewAllAccounts = true;
    bool subTotals = true;
    bool grandTotal = true;

    // Ids shown, grid column c shows Columns()[c-1]; all 47 in id order by default.
    const std::vector<int>& Columns() const { return m_columns; }
    void SetColumns(std::vector<int> ids);  // ids 0, 1, 2 are kept as the first three

    // Recalculates the portfolio, totalling what the options above list in the account
    // grouping (in every grouping: the status bar shows those totals), and rebuilds the rows
    // of the current grouping.
    void Refresh();
    const std::vector<GridRow>& Rows() const { return m_rows; }
    const std::vector<PositionRecord>& Groups() const { return m_groups; }
    const PortfolioTotals& Totals() const { return m_totals; }

    // The cell of grid row `row` (1-based) and grid column `col` (1-based).
    GridCell Cell(int row, int col) const;

    // A click on an account row's box toggles its expand state (kept in the account).
    bool ToggleExpand(int row);

    // Header double-click: the portfolio's holdings table is sorted by the column's id in
    // the direction of the sort state the company list shares; the same column again
    // reverses that direction, another column keeps it. The rows follow the table.
    void SortByColumn(int col);
    int SortDirection() const;

private:
    GridCell PositionCell(const PositionRecord& p, int id, bool grouped) const;
    GridCell TotalCell(const GridRow& r, int id) const;
    CellColour Colour(double decider) const;
    CellColour MoneyColour(double amount) const;
    void BuildGroups();

    PortfolioModel& m_model;
    std::vector<int> m_columns;
    std::vector<GridRow> m_rows;
    std::vector<PositionRecord> m_groups;
    PortfolioTotals m_totals;
    int m_sortColumn = -1;
};

} // namespace portfolio
