#pragma once
// The read-only list grids of the portfolio's pages: CGridListCtrl lists symbol look-up
// results ("Symbol", "Name"), CGridTransCtrl the transactions of one holding ("Date",
// "Action", "Price", "Quantity", "Fee", "Total"). The pages fill them; a click on any cell
// highlights the whole row.
#include "platform/ui/GridModel.h"
#include "platform/ui/GridView.h"

#include <QStringList>
#include <vector>

class CGridListCtrl : public grid::GridView, public grid::GridModel {
    Q_OBJECT
public:
    // The layouts of the pages: "LAYOUT3" look-up lists, "LAYOUT4" the transaction list;
    // any other name starts without columns.
    explicit CGridListCtrl(const QString& layout = QStringLiteral("LAYOUT3"), QWidget* parent = nullptr);

    void SetHeaders(const QStringList& headers);
    const QStringList& Headers() const { return m_headers; }
    void SetRows(std::vector<QStringList> rows);
    QString CellText(int row, int col) const;
    // Right-aligned columns (1-based), e.g. the numbers of the transaction list.
    void SetRightAligned(std::vector<int> cols) { m_rightAligned = std::move(cols); }

    // The highlighted rows, ascending.
    QList<int> HighlightedRows() const { return GetSelectedRows(); }

    int GetRowCount() const override { return int(m_rows.size()); }
    int GetColCount() const override { return int(m_headers.size()); }
    void GetStyleRowCol(int row, int col, grid::GridStyle& style) const override;
    bool OnLButtonClickedRowCol(int row, int col, Qt::KeyboardModifiers modifiers, const QPoint& globalPos) override;

private:
    void FitColumns();

    QStringList m_headers;
    std::vector<QStringList> m_rows;
    std::vector<int> m_rightAligned;
};

class CGridTransCtrl : public CGridListCtrl {
    Q_OBJECT
public:
    explicit CGridTransCtrl(QWidget* parent = nullptr);

    // Row of the last left click; 0 before the first. Other selection changes leave it.
    int m_nClickedRow = 0;

    bool OnLButtonClickedRowCol(int row, int col, Qt::KeyboardModifiers modifiers, const QPoint& globalPos) override;
};
