#pragma once
// "Comparison Report": the companies selected in a company list side by side, one
// column each (at most ten), one row per column the list shows, read-only. Built once
// when the dialog opens; printed with a title and the date in the page header and the
// publisher's notice in the footer.
#include "platform/ui/GridModel.h"
#include "platform/ui/GridView.h"
#include "reports/core/ComparisonReport.h"

#include <QDialog>

class CQLView;

class CComparisonCtrl : public grid::GridView, public grid::GridModel {
    Q_OBJECT
public:
    explicit CComparisonCtrl(QWidget* parent = nullptr);
    // Reads the list's columns and the companies of its whole-row selection.
    void BuildComparison(CQLView& view);
    // Shows a report made elsewhere.
    void SetReport(comparison::Report report);

    int GetRowCount() const override { return int(m_report.rowColumns.size()); }
    int GetColCount() const override { return int(m_report.companyNames.size()) + 1; }
    void GetStyleRowCol(int row, int col, grid::GridStyle& style) const override;

    const comparison::Report& Report() const { return m_report; }

private:
    comparison::Report m_report;
};

class CComparisonDlg : public QDialog {
    Q_OBJECT
public:
    explicit CComparisonDlg(CQLView& view, QWidget* parent = nullptr);

    CComparisonCtrl& Grid() { return *m_grid; }
    // Prints through the print dialog (or the installed print device).
    void OnPrintButton();

private:
    CComparisonCtrl* m_grid = nullptr;
};
