#pragma once
// "Transaction Report": every transaction of the portfolio in one printable grid.
#include <QDialog>

class CGridListCtrl;
class CPortView;
class QLabel;

class CTransactionDlg : public QDialog {
    Q_OBJECT
public:
    explicit CTransactionDlg(CPortView& view, QWidget* parent = nullptr);

    CGridListCtrl* Grid() const { return m_grid; }
    void FillReport();
    // "&Print ...": the print dialog's printer (tests: the installed device), the title
    // and the print time in the header, the publisher's notice in the footer.
    void OnPrint();

private:
    CPortView& m_view;
    CGridListCtrl* m_grid = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_date = nullptr;
};
