#pragma once
// "Statistics Report": high, low, sample, median, average and standard deviation of
// every numeric column of a company list over the companies it shows, computed once
// when the dialog opens; printed through the grid printing and exported through
// "Export Options".
#include "companydb/core/ListStatistics.h"
#include "platform/ui/GridModel.h"
#include "platform/ui/GridView.h"

#include <QDialog>

class CQLView;
class QCheckBox;
class QLabel;
class QRadioButton;

// The statistics grid: seven columns after the row headers.
class CStatisticsCtrl : public grid::GridView, public grid::GridModel {
    Q_OBJECT
public:
    explicit CStatisticsCtrl(QWidget* parent = nullptr);
    // Builds the rows for the list's columns and computes them.
    void Initialise(const CQLView& view);

    int GetRowCount() const override { return int(m_rows.size()); }
    int GetColCount() const override { return 7; }
    void GetStyleRowCol(int row, int col, grid::GridStyle& style) const override;

    const std::vector<StatisticsRow>& Rows() const { return m_rows; }
    // The width that shows every column, the row headers and a vertical scroll bar.
    int TableWidth() const;

private:
    std::vector<StatisticsRow> m_rows;
};

class CStatisticsDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCommand = 32875;

    explicit CStatisticsDlg(CQLView& view, QWidget* parent = nullptr);

    CStatisticsCtrl& Grid() { return *m_grid; }
    QString Title() const;
    void OnExport();
    void OnPrint();

private:
    CStatisticsCtrl* m_grid = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_date = nullptr;
};

// "Export Options": headings on or off, comma or tab; OK writes the file.
class CExportStatistics : public QDialog {
    Q_OBJECT
public:
    explicit CExportStatistics(CStatisticsDlg& statistics);
    // Writes the export file (asks for its name first); false when cancelled or failed.
    bool Export();

    QCheckBox* Headings() const { return m_headings; }
    QRadioButton* Comma() const { return m_comma; }
    QRadioButton* Tab() const { return m_tab; }

private:
    void StoreChoices();

    CStatisticsDlg& m_statistics;
    QCheckBox* m_headings = nullptr;
    QRadioButton* m_comma = nullptr;
    QRadioButton* m_tab = nullptr;
};
