#pragma once
// A spreadsheet grid over QTableView. The grid holds no item per cell: it asks its
// GridModel for the counts and for each cell's style as it draws, lays that over
// the styles stored in the grid (standard style, header styles, the few stored
// cells), and draws the cell with the cell type ("control") the style names.
//
// Coordinates are the grid's: rows and columns count from 1, row 0 is the column
// header row and column 0 the row header column.
#include "platform/ui/GridStyle.h"

#include <QHash>
#include <QList>
#include <QTableView>
#include <map>
#include <memory>

class QPainter;

namespace grid {

class GridControl;
class GridModel;
class GridTableModel;
class GridHeaderView;
class GridFrozenTable;

struct GridRange {
    int top = 0;
    int left = 0;
    int bottom = -1;
    int right = -1;

    bool IsValid() const { return top <= bottom && left <= right; }
    bool Contains(int row, int col) const { return row >= top && row <= bottom && col >= left && col <= right; }
    bool operator==(const GridRange& o) const = default;
};

class GridView : public QTableView {
    Q_OBJECT
public:
    explicit GridView(QWidget* parent = nullptr);
    ~GridView() override;

    // The owner of the data; not owned by the grid. The counts are read at once.
    void SetGridModel(GridModel* model);
    GridModel* GetGridModel() const { return m_model; }

    // Re-reads the counts from the model (rows or columns were added or removed)
    // and redraws. Column widths and stored styles of remaining columns are kept.
    void UpdateCounts();
    int GetRowCount() const;
    int GetColCount() const;
    // Redraws every cell and header (values changed, counts did not).
    void Redraw();
    void RedrawRowHeader(int row);
    void RedrawCell(int row, int col);

    // Stored styles.
    GridStyle& StandardStyle() { return m_standard; }
    const GridStyle& StandardStyle() const { return m_standard; }
    GridStyle& RowHeaderStyle() { return m_rowHeader; }
    GridStyle& ColHeaderStyle() { return m_colHeader; }
    // Replaces the stored style of one cell (headers included).
    void SetStyleRowCol(int row, int col, const GridStyle& style);
    // Lays `style` over the stored style of one cell.
    void ChangeStyleRowCol(int row, int col, const GridStyle& style);
    GridStyle GetStoredStyle(int row, int col) const;
    // The style the cell is drawn with: stored styles, then the model.
    GridStyle ComposeStyle(int row, int col) const;

    // Cell types. The grid owns the registered controls.
    void RegisterControl(int id, std::unique_ptr<GridControl> control);
    GridControl* GetControl(int id) const;

    // Sizes in pixels. Column 0 is the row header column, row 0 the column header row.
    int GetColWidth(int col) const;
    void SetColWidth(int col, int width);
    void SetAllColWidths(int width);  // columns 1..count
    int GetDefaultColWidth() const { return m_defaultColWidth; }
    int GetRowHeight(int row) const;
    void SetRowHeight(int row, int height);
    void SetAllRowHeights(int height);  // rows 1..count
    int GetDefaultRowHeight() const;
    void SetDefaultRowHeight(int height);

    // Leading columns that stay in place while the rest scroll sideways.
    void SetFrozenCols(int count);
    int GetFrozenCols() const { return m_frozenCols; }
    QTableView* FrozenView() const { return m_frozen; }

    // Current cell and selection.
    bool GetCurrentCell(int& row, int& col) const;
    void SetCurrentCell(int row, int col);
    void MoveCurrentCellLeft();
    void MoveCurrentCellRight();
    void SelectRange(const GridRange& range, bool select = true);
    void SelectAll();
    void ClearSelection();
    QList<GridRange> GetSelectedRanges() const;
    // Rows every column of which is selected, ascending.
    QList<int> GetSelectedRows() const;
    bool IsTableSelected() const;

    // Moves columns from..to so that `from` lands at `dest`, with their widths and
    // stored styles; asks the model first. Returns false when refused or invalid.
    bool MoveColumns(int from, int to, int dest);

    // Cell under a global position (headers included); false outside the cells.
    bool CellAtGlobal(const QPoint& globalPos, int& row, int& col) const;
    // The widgets that show cells (for plug-ins that watch the pointer).
    QList<QWidget*> CellWidgets() const;

signals:
    // A widget that shows cells was added (the frozen columns' view).
    void CellWidgetsChanged();

public:

    // Printing: lay the grid out on pages of the given size (device pixels), draw
    // them one by one, then end. While printing IsPrinting() is true.
    int BeginPrinting(const QSize& pageSize, bool selectedRowsOnly = false);
    void PrintPage(QPainter& painter, int page);
    void EndPrinting();
    bool IsPrinting() const { return m_printing; }

    // Keeps a scrolled-to cell clear of the frozen columns.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

    // Draws one cell (header cells included) with its control.
    void DrawCell(QPainter& painter, const QRect& rect, int row, int col, bool selected, bool current);
    // The font of a style (cached): the page's while printing, else the screen's.
    const QFont& FontFor(const GridStyle& style) const;
    const QFont& FontFor(const GridStyle& style, bool printing) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;

private:
    friend class GridTableModel;
    friend class GridHeaderView;
    friend class GridFrozenTable;
    void OnSectionMoved(int logical, int oldVisual, int newVisual);
    void OnColumnResized(int logical, int oldSize, int newSize);
    void OnScrollSliderMoved(Qt::Orientation orientation, int value);
    void OnHorizontalAction(int action);
    void OnHorizontalValue(int value);
    QList<int> ColumnStops() const;
    int ColumnStop(int x, int direction) const;
    bool HandleMouse(QWidget* source, QEvent* event);
    void UpdateFrozenGeometry();
    void UpdateFrozenColumns();
    void ApplyColumnWidths(int fromCol);
    int FrozenWidth() const;
    static quint64 Key(int row, int col) { return (quint64(quint32(row)) << 32) | quint32(col); }

    GridModel* m_model = nullptr;
    GridTableModel* m_adapter = nullptr;
    GridHeaderView* m_hHeader = nullptr;
    GridHeaderView* m_vHeader = nullptr;
    QTableView* m_frozen = nullptr;
    GridHeaderView* m_frozenHeader = nullptr;
    QWidget* m_cornerButton = nullptr;
    GridStyle m_standard;
    GridStyle m_rowHeader;
    GridStyle m_colHeader;
    QList<GridStyle> m_headerCells;        // stored styles of row 0, index = column
    QHash<quint64, GridStyle> m_cells;     // other stored cells
    QList<int> m_colWidths;                // index = column; column 0 unused
    std::map<int, std::unique_ptr<GridControl>> m_controls;
    mutable QHash<int, QFont> m_fonts;
    int m_defaultColWidth = 80;
    int m_frozenCols = 0;
    int m_rowHeaderWidth = 0;
    int m_colHeaderHeight = 0;
    bool m_printing = false;
    bool m_drawingPage = false;  // within PrintPage
    bool m_undoingMove = false;
    bool m_swallowRelease = false;
    bool m_keepColumns = false;            // rows chosen by their numbers: no sideways scrolling
    bool m_syncingFrozen = false;
    bool m_placingColumns = false;         // the sideways position is being set to a column's edge
    int m_lastX = 0;                       // the last sideways position
    // Print layout: bands of rows and columns, pages go down first, then across.
    QList<QPair<int, int>> m_printRowBands;
    QList<QPair<int, int>> m_printColBands;
    QList<int> m_printRows;
};

} // namespace grid
