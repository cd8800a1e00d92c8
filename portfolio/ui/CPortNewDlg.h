#pragma once
// The New Account wizard: page 1 chooses how (a regular account, a ticker list bought
// with a weighting, an import of another program's portfolio, or a saved portfolio);
// page 2 names a regular account and its opening cash.
#include <QDialog>

class CPortView;
class DateField;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QRadioButton;

class CPortNewDlg1 : public QDialog {
    Q_OBJECT
public:
    explicit CPortNewDlg1(int choice, QWidget* parent = nullptr);
    int Choice() const;
    void SetChoice(int choice);

private:
    QButtonGroup* m_group = nullptr;
};

class CPortNewDlg2 : public QDialog {
    Q_OBJECT
public:
    static constexpr int kBack = 2;  // result of "&Back"
    explicit CPortNewDlg2(QWidget* parent = nullptr);
    // "&Next": refused without a name, or with an opening cash that is no amount of 0 or more.
    void accept() override;
    // The opening cash taken when the page was accepted; 0 when no cash is linked.
    double Cash() const;
    QLineEdit* m_name = nullptr;
    QCheckBox* m_linkCash = nullptr;
    QLineEdit* m_initialCash = nullptr;
    DateField* m_date = nullptr;

private:
    double m_cash = 0.0;
};

// The whole wizard on the view; "Cancel" on page 1 closes the portfolio window, unless the
// wizard is a New Portfolio's (the window then keeps its old portfolio).
void NewAccount(CPortView& view);
class CModelPortfolioDlg;

// The Import command: the import chooser, then its importer on the file chosen.
void ImportPortfolioFile(CPortView& view);
// Runs the importer of an import chooser's end code on a file; true when accounts were added.
// A file that is no Quicken investment account is refused with a spoken and shown
// explanation, followed by a pause of this length.
inline constexpr int kQuickenRefusalPauseMs = 2000;
bool ImportChosenFile(CPortView& view, int code, const QString& path);
// The model portfolio or ticker list an accepted "Create Model Account" chose.
bool ImportModelPortfolio(CPortView& view, const CModelPortfolioDlg& chooser);
