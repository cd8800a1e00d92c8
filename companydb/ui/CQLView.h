#pragma once
// The company list: one grid row per visible company of the window's own company
// table, one grid column per chosen field. The grid asks the view for every cell
// it draws; filtering and sorting only rebuild the index of visible rows.
#include "companydb/core/ColumnViews.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/core/FieldCatalog.h"
#include "platform/core/CommandTarget.h"
#include "platform/ui/GridModel.h"
#include "platform/ui/GridStyle.h"
#include "platform/ui/GridView.h"

#include <QList>
#include <QString>
#include <array>
#include <map>
#include <mutex>
#include <vector>

class CQLDoc;
class CQLChildFrame;
class CMultiLineTooltipsPlugin;
namespace gridprint {
struct Page;
}

class CQLView : public grid::GridView, public grid::GridModel, public CommandTarget {
    Q_OBJECT
public:
    explicit CQLView(CQLDoc* document, QWidget* parent = nullptr);
    ~CQLView() override;

    CQLDoc* GetDocument() const { return m_document; }

    // Edit > Format: one width for every column, one height for every row.
    static constexpr int kCmdRowHeight = 40031;
    static constexpr int kCmdColumnWidth = 40032;
    // Enter in the main frame's company-name box (the text is the application's
    // m_strCompanyComboText).
    static constexpr int kCmdCompanyCombo = 1089;
    // The Profile Report of the current company, on the report page last set; and the
    // eight commands that set the page first (General ... Fund Owners).
    static constexpr int kCmdProfileReport = 35422;
    static constexpr std::array<int, 8> kReportPageCommands{32884, 32885, 32886, 32887, 32888, 32889, 36047, 35462};
    void OnProfileReport();
    static constexpr int kCmdPrint = 57607;
    static constexpr int kCmdPrintPreview = 57609;
    static constexpr int kCmdPageSetup = 38037;
    static constexpr int kCmdPrinterSetup = 32783;
    static constexpr int kCmdFreezeColumn = 40033;
    static constexpr int kCmdUnfreezeColumn = 40034;
    // Profile section of the list's page setup.
    static inline const QString kPageSetupSection = QStringLiteral("QL PageSetup Properties");

    // Prints the grid with the window's title in the page header; false when nothing
    // was printed. The Custom Filter dialog prints the list through Print().
    bool OnFilePrint();
    bool Print() { return OnFilePrint(); }
    gridprint::Page PrintPageHeader() const;

    // Builds the grid, loads static.kwd, selects the companies (ticker list or the
    // current screen), captions the columns and applies the last intraday prices.
    void OnInitialUpdate();

    // GridModel.
    int GetRowCount() const override { return table.VisibleCount(); }
    int GetColCount() const override { return columnCount; }
    void GetStyleRowCol(int row, int col, grid::GridStyle& style) const override;
    int GetArrowRow() const override { return arrowRow; }
    bool OnLButtonClickedRowCol(int row, int col, Qt::KeyboardModifiers modifiers, const QPoint& globalPos) override;
    bool OnRButtonClickedRowCol(int row, int col, Qt::KeyboardModifiers modifiers, const QPoint& globalPos) override;
    bool OnHeaderDblClk(int row, int col) override;
    // Double-click on a company's cell: its Profile Report, as on its row.
    bool OnLButtonDblClkRowCol(int row, int col, Qt::KeyboardModifiers modifiers, const QPoint& globalPos) override;
    // "Technical Analysis..." (36001): a price chart of the current company; nothing when
    // no company is current.
    void OnTechnicalAnalysis();
    static constexpr int kCmdTechnicalAnalysis = 36001;
    bool ProcessKeys(QKeyEvent* event) override;
    bool OnMoveColumns(int from, int to, int dest) override;
    QString GetScrollTipText(Qt::Orientation orientation, int index) const override;

    // Reads static.kwd of the data folder into the table; returns the record count.
    int LoadStaticFile();
    // Sorts the records by name and merges them into static.kwd (the list's own fields
    // over what the file holds now, so a newer Online Update stays); the list shows the
    // same companies in the new order. Failures are shown.
    bool SaveStaticFile();
    // Titles the user-defined columns from udv30.kwu (created with its defaults when missing).
    void LoadUserDefinedColumns();
    // Recomputes the user-defined fields of every record from udv30.kwu.
    void LoadAndRecalculate();
    // Rebuilds the visible rows from the records' passing and included flags, resizes
    // the grid and shows "%d Records".
    void UpdateFilteredRows();
    // Every included record becomes passing and visible.
    void OnResetFilter();
    // "&News...": the current company's news page in a web window (also a News icon's click).
    void OnNews();
    void ResetFilter() { OnResetFilter(); }
    // The default column order with the catalog's captions, widths and the header tips.
    void ReinitColumns();
    // Replaces every grid column: ids, widths (0 = the kept width) and captions (empty =
    // the kept caption), then freezes the first `frozen` columns and captions the
    // annual-return and user-defined columns.
    void SetColumns(const ColumnLayout& layout);
    // The grid's columns as they stand.
    ColumnLayout CurrentLayout() const;
    // The visible records in display order (under the table's lock).
    std::vector<const CompanyRecord*> VisibleRecords() const;
    // Applies the intraday prices of the data folder (intraday.kwd) to the records, stamps
    // the price alerts in alertd.kwd and recomputes the user-defined fields; 1 when the
    // merge ran and alertd.kwd was rewritten. Without alertd.kwd or intraday.kwd only the
    // user-defined fields are recomputed.
    int ApplyIntradayData();

    // Screens and ticker lists.
    void ClearCriteria();
    // Applies the current screen name; without an installed screen runner (no screening
    // module, as in some tests) every company is shown.
    void ApplyScreenByName();
    using ScreenRunner = void (*)(CQLView&);
    static void SetScreenRunner(ScreenRunner runner);
    bool LoadTickerList(const QString& path);
    void SelectTickerListCompanies(const std::vector<int32_t>& ids);
    // The same, and the window's rows, counts and records text show them.
    void ShowTickerListCompanies(const std::vector<int32_t>& ids);
    // Sorts the table by the current sort state and rebuilds the visible rows.
    void SortRecords();

    // Company-name search: the first visible row whose name begins with `text`
    // (ignoring case) becomes the current cell (row, 2); an empty text goes to row 1.
    // False (after a beep) when no name matches.
    bool SearchCompanyName(const QString& text);

    int VisibleCount() const { return table.VisibleCount(); }
    CompanyRecord* RecordAtRow(int row) { return table.RecordAtRow(row); }
    CQLChildFrame* Frame() const;
    // The open company list views (the intraday prices thread applies prices to them).
    static QList<CQLView*> Views();
    static std::mutex& ViewsLock();

    // The company table and its lock: every change of the records and every long read
    // (sort, screen, export) holds it; the intraday prices thread takes it too.
    CompanyTable table;
    mutable std::recursive_mutex tableLock;

    int arrowRow = 1;
    int contextColumn = 0;
    int criteriaCount = 0;
    int columnCount = kColumnCount;
    std::array<ColumnId, kColumnCount> columnIds{};
    std::array<grid::GridStyle, kColumnCount> columnStyles;
    std::array<int, kColumnCount> columnWidths{};
    QString presetIndustry;
    CMultiLineTooltipsPlugin* tooltips = nullptr;

    // Captions the columns (the annual-return columns by the prices' year) and notes
    // their header styles and widths.
    void CaptionColumns();

    // Format > Cells: the look chosen for the cell at (row, col) is kept with that company
    // and field, so it follows the company through sorts and screens.
    void ChangeCellFormat(int row, int col, const grid::GridStyle& style);

    // The company of grid row `row` becomes the list's current one, its row header
    // showing the arrow, as a click on the row makes it.
    void MakeRowCurrent(int row);

private:
    // The window's title made the current screen name, then the page header.
    gridprint::Page TitledPrintPage();
    void WriteRecordsText();
    void SetCurrentCompany(int row);
    void OpenProfileReport(const CompanyRecord& record, int page);

    CQLDoc* m_document;
    bool m_initialised = false;
    // The user's cell looks by (company id, field).
    std::map<std::pair<int32_t, int>, grid::GridStyle> m_cellFormats;
};
