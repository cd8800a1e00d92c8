#pragma once
// "Column Width": one width, in pixels, for every column of a grid.
#include "platform/ui/IntegerFieldDlg.h"

namespace grid {
class GridView;
}

class CColumnWidthDlg : public IntegerFieldDlg {
    Q_OBJECT
public:
    explicit CColumnWidthDlg(QWidget* parent = nullptr);

    int Width() const { return Value(); }
    void SetWidth(int width) { SetValue(width); }

    // Presets the grid's default column width, runs the dialog and on OK gives
    // every column 1..count the entered width. Returns whether OK was chosen.
    static bool Run(grid::GridView& grid);
};

// "Row Height": one height, in pixels, for every row of a grid.
class CRowHeightDlg : public IntegerFieldDlg {
    Q_OBJECT
public:
    explicit CRowHeightDlg(QWidget* parent = nullptr);

    int Height() const { return Value(); }
    void SetHeight(int height) { SetValue(height); }

    static bool Run(grid::GridView& grid);
};
