/*
 * Two modal number prompts that set one column width or one row height across a grid. Each opens
 * on the grid's current default and changes the grid only after the dialog is accepted.
 */
#include "platform/ui/CColumnWidthDlg.h"

#include "platform/ui/GridView.h"

CColumnWidthDlg::CColumnWidthDlg(QWidget* parent)
    : IntegerFieldDlg(QStringLiteral("Column Width"), QStringLiteral("Column width:"), 1458, 0, 255, parent)
{
}

bool CColumnWidthDlg::Run(grid::GridView& grid)
{
    CColumnWidthDlg dlg(&grid);
    dlg.SetWidth(grid.GetDefaultColWidth());
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // Cancelling has already returned by now, leaving the grid's sizes untouched.
    grid.SetAllColWidths(dlg.Width());
    grid.Redraw();
    return true;
}

CRowHeightDlg::CRowHeightDlg(QWidget* parent)
    : IntegerFieldDlg(QStringLiteral("Row Height"), QStringLiteral("Row height:"), 1459, 0, 409, parent)
{
}

bool CRowHeightDlg::Run(grid::GridView& grid)
{
    CRowHeightDlg dlg(&grid);
    dlg.SetHeight(grid.GetDefaultRowHeight());
    if (dlg.exec() != QDialog::Accepted)
        return false;
    grid.SetAllRowHeights(dlg.Height());
    grid.Redraw();
    return true;
}
