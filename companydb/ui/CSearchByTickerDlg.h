#pragma once
// "Search By Ticker": finds a ticker among the rows the company list shows, brings its
// row to the top and, when asked, adds it to the selection.
#include <QDialog>

class CQLView;
class QCheckBox;
class QLineEdit;

class CSearchByTickerDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCommand = 32866;

    explicit CSearchByTickerDlg(CQLView& view, QWidget* parent = nullptr);

    // Find: searches, then closes unless "Automatically Select if Found" is checked.
    void Find();

    QLineEdit* Ticker() const { return m_ticker; }

private:
    CQLView& m_view;
    QLineEdit* m_ticker = nullptr;
    QCheckBox* m_autoSelect = nullptr;
};
