/*
 * Turns the whole-row selection of a company list into a grid with one column for each company,
 * and prints it. BuildComparison copies the column ids, titles and selected records out of the
 * list, comparison::Build makes the report from them, and SetReport installs it. The grid is its
 * own model: GetStyleRowCol answers for the body cells from m_report, so later changes to the list
 * do not reach an open report.
 */
#include "reports/ui/CComparisonDlg.h"

#include "companydb/ui/CQLView.h"
#include "companydb/ui/CompanyCells.h"
#include "platform/core/Prompts.h"
#include "platform/ui/CGXIconControl.h"
#include "platform/ui/GridPrinting.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPagedPaintDevice>
#include <QPushButton>
#include <QVBoxLayout>

CComparisonCtrl::CComparisonCtrl(QWidget* parent) : grid::GridView(parent)
{
    // Nothing can become current or be edited.
    StandardStyle().SetControl(grid::kStaticTextControl);
    RegisterControl(kIconControlId, std::make_unique<CGXIconControl>());
    RegisterListIcons();
    ColHeaderStyle().SetBold(true);
    setSelectionMode(QAbstractItemView::NoSelection);
}

void CComparisonCtrl::BuildComparison(CQLView& view)
{
    std::vector<ColumnId> columns;
    QStringList titles;
    // Grid columns count from 1 and the ids from 0; row 0 holds the titles. Both lists are filled
    // in the same pass, so a title and its id share an index.
    for (int c = 1; c <= view.columnCount; ++c) {
        columns.push_back(view.columnIds[size_t(c - 1)]);
        titles << view.ComposeStyle(0, c).GetValue();
    }
    const int cols = view.GetColCount();
    comparison::Report report;
    {
        std::lock_guard<std::recursive_mutex> lock(view.tableLock);
        // Whole-row ranges in selection order, each from top to bottom; the records are
        // copied, so the report never points into the list's table.
        std::vector<CompanyRecord> records;
        for (const grid::GridRange& r : view.GetSelectedRanges()) {
            if (r.left != 1 || r.right != cols)
                continue;
            // The limit counts over all ranges together. With a limit of ten and a record in each
            // row, ranges 3-5 and 9-20 give rows 3 to 5 and 9 to 15. A row without a record is
            // passed over and does not count.
            for (int row = r.top; row <= r.bottom && int(records.size()) < comparison::kMaxCompanies; ++row)
                if (const CompanyRecord* record = view.table.RecordAtRow(row))
                    records.push_back(*record);
        }
        // Pointers are taken after the vector has stopped growing, as push_back may move its
        // elements and leave earlier pointers dangling.
        std::vector<const CompanyRecord*> pointers;
        for (const CompanyRecord& r : records)
            pointers.push_back(&r);
        report = comparison::Build(columns, titles, pointers);
    }
    SetReport(std::move(report));
}

void CComparisonCtrl::SetReport(comparison::Report report)
{
    m_report = std::move(report);
    // Set after m_report is in place, because the row and column counts the view gets from this
    // model are computed from the report.
    SetGridModel(this);
    grid::GridStyle fieldName;
    fieldName.SetValue(QStringLiteral("Field Name"));
    SetStyleRowCol(0, 1, fieldName);
    // Company k stands in grid column k + 2: column 0 is the row header and column 1 holds the
    // field names.
    for (int k = 0; k < int(m_report.companyNames.size()); ++k) {
        grid::GridStyle title;
        title.SetValue(m_report.companyNames[k]);
        SetStyleRowCol(0, k + 2, title);
        SetColWidth(k + 2, 120);
    }
    SetColWidth(1, 200);
    SetFrozenCols(1);
    Redraw();
}

void CComparisonCtrl::GetStyleRowCol(int row, int col, grid::GridStyle& style) const
{
    if (row < 1 || row > GetRowCount() || col < 1 || col > GetColCount())
        return;
    if (col == 1) {
        style.SetValue(m_report.captions[row - 1]).SetHorizontalAlignment(Qt::AlignLeft);
        return;
    }
    // The cells are stored by company first, then by row: grid row 3, column 4 is cells[2][2].
    const comparison::Cell& cell = m_report.cells[size_t(col - 2)][size_t(row - 1)];
    if (cell.icon) {
        style.SetControl(kIconControlId).SetValue(cell.text);
    } else if (cell.numeric) {
        style.SetValue(cell.text)
            .SetFigure(cell.number)
            .SetValueType(grid::ValueType::Number)
            .SetHorizontalAlignment(Qt::AlignRight);
    } else {
        style.SetValue(cell.text);
    }
}

CComparisonDlg::CComparisonDlg(CQLView& view, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Comparison Report"));
    auto* layout = new QVBoxLayout(this);
    m_grid = new CComparisonCtrl(this);
    m_grid->BuildComparison(view);
    layout->addWidget(m_grid, 1);
    auto* buttons = new QHBoxLayout;
    auto* print = new QPushButton(QStringLiteral("&Print ..."), this);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    // Buttons in a dialog are auto-default, so Enter could start a printout; with this off for
    // Print, Enter goes to Close instead.
    print->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(print);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(print, &QPushButton::clicked, this, &CComparisonDlg::OnPrintButton);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(840, 420);
}

void CComparisonDlg::OnPrintButton()
{
    const QString title = QStringLiteral("Comparison Report");
    std::unique_ptr<QPagedPaintDevice> device = gridprint::ChooseDevice(this, title);
    if (!device)
        return;
    gridprint::Page page;
    page.title = title;
    // A fresh time at every printing; the hour is a 12-hour one with its AM/PM.
    page.dateText = gridprint::PrintDateText(QDateTime::currentDateTime());
    page.footer = gridprint::LegalNotice();
    const Result printed = gridprint::PrintGrid(*m_grid, *device, page, gridprint::StartFailureMessage());
    if (!printed)
        prompts::Show(printed.message);
}
