/*
 * Shows rows of text in a grid that is its own data model: the view asks this object for counts
 * and cell styles, answered from m_headers and m_rows. SetHeaders and SetRows replace that data,
 * update the view's counts and refit the columns. Grid cells count from 1, with row 0 holding the
 * headers, while the stored lists count from 0.
 */
#include "portfolio/ui/CGridListCtrl.h"

#include "platform/ui/GridStyle.h"

#include <QFontMetrics>
#include <QScrollBar>

#include <algorithm>

CGridListCtrl::CGridListCtrl(const QString& layout, QWidget* parent) : grid::GridView(parent)
{
    if (layout == QLatin1String("LAYOUT3"))
        m_headers = {QStringLiteral("Symbol"), QStringLiteral("Name")};
    else if (layout == QLatin1String("LAYOUT4"))
        m_headers = {QStringLiteral("Date"), QStringLiteral("Action"), QStringLiteral("Price"), QStringLiteral("Quantity"),
                     QStringLiteral("Fee"), QStringLiteral("Total")};
    StandardStyle().SetControl(grid::kStaticTextControl);
    SetGridModel(this);
    SetHeaders(m_headers);
}

void CGridListCtrl::SetHeaders(const QStringList& headers)
{
    m_headers = headers;
    UpdateCounts();
    // Grid column c shows list entry c - 1, so column 1 takes m_headers[0].
    for (int c = 1; c <= m_headers.size(); ++c) {
        grid::GridStyle header;
        header.SetValue(m_headers[c - 1]);
        ChangeStyleRowCol(0, c, header);
    }
    FitColumns();
}

void CGridListCtrl::SetRows(std::vector<QStringList> rows)
{
    // The highlight belongs to row numbers, not to data; left in place, it would mark whatever new
    // row took that number.
    ClearSelection();
    m_rows = std::move(rows);
    UpdateCounts();
    FitColumns();
    Redraw();
}

void CGridListCtrl::FitColumns()
{
    // Every column as wide as its widest text (a total is never cut at the window's edge),
    // and the list at least as wide as its columns, up to a width a dialog can take.
    const QFontMetrics cells(FontFor(StandardStyle()));
    const QFontMetrics header(FontFor(ColHeaderStyle()));
    constexpr int kPadding = 14;
    int total = 0;
    for (int c = 1; c <= GetColCount(); ++c) {
        int width = header.horizontalAdvance(m_headers[c - 1]) + kPadding;
        // Rows may hold fewer cells than there are columns; the missing ones do not count towards
        // the width.
        for (const QStringList& row : m_rows)
            if (c <= row.size())
                width = std::max(width, cells.horizontalAdvance(row[c - 1]) + kPadding);
        // A widest text of 90 pixels gives 90 + 14 = 104, unless the default column width is
        // larger.
        width = std::max(width, GetDefaultColWidth());
        SetColWidth(c, width);
        total += width;
    }
    constexpr int kWidest = 1000;
    const int needed = GetColWidth(0) + total + 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    // Only the minimum width is capped: if 1200 is needed the minimum becomes 1000, and the
    // columns keep their full widths.
    setMinimumWidth(std::min(needed, kWidest));
}

QString CGridListCtrl::CellText(int row, int col) const
{
    if (row < 1 || row > int(m_rows.size()) || col < 1)
        return {};
    const QStringList& cells = m_rows[size_t(row - 1)];
    return col <= cells.size() ? cells[col - 1] : QString();
}

void CGridListCtrl::GetStyleRowCol(int row, int col, grid::GridStyle& style) const
{
    // Header cells keep the style they already have, including the texts set by SetHeaders.
    if (row < 1 || col < 1)
        return;
    style.SetValue(CellText(row, col));
    if (std::find(m_rightAligned.begin(), m_rightAligned.end(), col) != m_rightAligned.end())
        style.SetHorizontalAlignment(Qt::AlignRight);
}

bool CGridListCtrl::OnLButtonClickedRowCol(int row, int, Qt::KeyboardModifiers, const QPoint&)
{
    if (row < 1 || row > GetRowCount())
        return true;
    // Clearing first keeps a single row highlighted: a click on row 5 after row 2 leaves just row
    // 5.
    ClearSelection();
    SelectRange(grid::GridRange{row, 1, row, GetColCount()});
    Redraw();
    return true;
}

CGridTransCtrl::CGridTransCtrl(QWidget* parent) : CGridListCtrl(QStringLiteral("LAYOUT4"), parent)
{
    SetRightAligned({3, 4, 5, 6});
}

bool CGridTransCtrl::OnLButtonClickedRowCol(int row, int col, Qt::KeyboardModifiers modifiers, const QPoint& globalPos)
{
    // Stored before the base class checks the range, so a click on the header row stores 0; check
    // the value before using it as a row.
    m_nClickedRow = row;
    return CGridListCtrl::OnLButtonClickedRowCol(row, col, modifiers, globalPos);
}
