#pragma once
// What a grid asks of its owner. The grid keeps no copy of the data: it asks for
// the counts and, cell by cell as it draws, for the value and look of each cell.
// Rows and columns count from 1; row 0 holds the column headers and column 0 the
// row headers. The hooks return true when the owner has handled the event, in
// which case the grid does nothing of its own with it.
#include <Qt>
#include <QPoint>
#include <QString>

class QKeyEvent;

namespace grid {

class GridStyle;

class GridModel {
public:
    virtual ~GridModel() = default;

    virtual int GetRowCount() const = 0;
    virtual int GetColCount() const = 0;

    // Called after the grid has composed the cell's stored style (standard, header
    // and stored cell styles); the owner fills in what the cell shows.
    virtual void GetStyleRowCol(int row, int col, GridStyle& style) const
    {
        (void)row; (void)col; (void)style;
    }

    // Row whose header shows the current-row arrow; 0 or less for none.
    virtual int GetArrowRow() const { return 0; }

    virtual bool OnLButtonClickedRowCol(int row, int col, Qt::KeyboardModifiers modifiers, const QPoint& globalPos)
    {
        (void)row; (void)col; (void)modifiers; (void)globalPos;
        return false;
    }
    virtual bool OnRButtonClickedRowCol(int row, int col, Qt::KeyboardModifiers modifiers, const QPoint& globalPos)
    {
        (void)row; (void)col; (void)modifiers; (void)globalPos;
        return false;
    }
    // Double-click on a body cell.
    virtual bool OnLButtonDblClkRowCol(int row, int col, Qt::KeyboardModifiers modifiers, const QPoint& globalPos)
    {
        (void)row; (void)col; (void)modifiers; (void)globalPos;
        return false;
    }
    // Double-click on a column header (row 0) or a row header (column 0).
    virtual bool OnHeaderDblClk(int row, int col)
    {
        (void)row; (void)col;
        return false;
    }
    virtual bool ProcessKeys(QKeyEvent* event)
    {
        (void)event;
        return false;
    }
    // Columns from..to are about to move so that column `from` lands at `dest`.
    // Returning false refuses the move.
    virtual bool OnMoveColumns(int from, int to, int dest)
    {
        (void)from; (void)to; (void)dest;
        return true;
    }
    // Text of the scroll tip while a scroll box is dragged (index is a row for the
    // vertical bar, a column for the horizontal one); empty shows none.
    virtual QString GetScrollTipText(Qt::Orientation orientation, int index) const
    {
        (void)orientation; (void)index;
        return {};
    }
};

} // namespace grid
