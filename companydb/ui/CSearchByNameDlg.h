#pragma once
// "Search By Name": finds a text in one column of the rows the company list shows,
// from the top row shown downwards, and brings the found row to the top.
#include "companydb/core/CompanySearch.h"

#include <QDialog>

class CQLView;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CSearchByNameDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCommand = 32865;

    explicit CSearchByNameDlg(CQLView& view, QWidget* parent = nullptr);

    // What leaving the text box does: the text is taken, Find First comes back and the
    // end-of-records question may be asked again. Find Next still goes on after the last
    // row found (clicking it takes the focus from the box).
    void CommitText();
    void FindFirst();
    void FindNext();

    QComboBox* Where() const { return m_where; }
    QComboBox* Type() const { return m_type; }
    QLineEdit* What() const { return m_what; }
    QCheckBox* MatchCase() const { return m_matchCase; }
    QPushButton* FindFirstButton() const { return m_findFirst; }
    QPushButton* FindNextButton() const { return m_findNext; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int TopRow() const;
    void Search(int start, int end);

    CQLView& m_view;
    QComboBox* m_where = nullptr;
    QComboBox* m_type = nullptr;
    QLineEdit* m_what = nullptr;
    QCheckBox* m_matchCase = nullptr;
    QPushButton* m_findFirst = nullptr;
    QPushButton* m_findNext = nullptr;
    bool m_wrap = false;
    int m_lastFound = -1;  // position of the last match in the visible rows
    QString m_lastFoundText;  // the text it matched
};
