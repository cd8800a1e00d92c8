#pragma once
// The portfolio's detail sheets: "Investment Details" (Transactions, Summary), "Cash
// Details" (Transactions) and "Account Details", each a tabbed dialog with OK, Cancel and
// Apply over pages that work on the view's current account and holding.
#include "portfolio/core/PortfolioModel.h"

#include <QDialog>
#include <QWidget>
#include <vector>

class CGridTransCtrl;
class CPortView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

class CPortfolioPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Whether the page's entries can be stored; a page that refuses has said why.
    virtual bool CanApply() { return true; }
    virtual void Apply() {}
};

// The pages change the portfolio as the user works (a transaction entered on the
// Transactions page goes in at once, so that the other pages show its effect). OK and
// Apply keep what was done; Cancel puts the portfolio back as it was when the sheet opened
// or last applied, quotes that arrived meanwhile excepted.
class CPortfolioSheet : public QDialog {
    Q_OBJECT
public:
    CPortfolioSheet(const QString& caption, CPortView& view);
    void AddPage(CPortfolioPage* page, const QString& title);
    QTabWidget* Tabs() const { return m_tabs; }
    // Applies every page unless one refuses: that page is brought to the front and
    // nothing is applied.
    bool ApplyAll();
    void accept() override;
    void reject() override;

private:
    void KeepAsApplied();

    CPortView& m_view;
    QTabWidget* m_tabs = nullptr;
    std::vector<CPortfolioPage*> m_pages;
    // The portfolio and the view's current account and holding as last kept.
    portfolio::PortfolioModel m_kept;
    int m_keptAccount = -1;
    int m_keptPosition = -1;
};

// A figure a holding may lack (a limit, a margin requirement, an alert's move or volume),
// taken from its field: a field the user left as shown keeps the stored figure, an empty
// one stores the figure as missing, anything else the number read (the page's CanApply has
// refused what is not one).
void TakeOptionalFigure(const QLineEdit* edit, double& stored);
void TakeOptionalFigure(const QLineEdit* edit, float& stored);
void TakeOptionalFigure(const QLineEdit* edit, int32_t& stored);

// The transactions of the current holding, with New, Edit, Delete and Split.
class CPPageTransactions : public CPortfolioPage {
    Q_OBJECT
public:
    explicit CPPageTransactions(CPortView& view, QWidget* parent = nullptr);

    void FillList();
    void OnNewTransaction();
    void OnEditTransaction();
    void OnDeleteTransaction();
    void OnSplit();
    CGridTransCtrl* List() const { return m_list; }
    int CurrentRow() const;
    QPushButton* m_new = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_split = nullptr;

private:
    int TransactionOfRow(int row) const;
    bool CashMode() const;
    void AfterChange();

    CPortView& m_view;
    CGridTransCtrl* m_list = nullptr;
    QLabel* m_name = nullptr;
    std::vector<int> m_rowTransactions;  // transaction index of each list row
};

// Name, symbol, price and the figures of the current holding.
class CPPageSummary : public CPortfolioPage {
    Q_OBJECT
public:
    explicit CPPageSummary(CPortView& view, QWidget* parent = nullptr);
    void Display();
    bool CanApply() override;
    void Apply() override;
    // The account box: the view's current account becomes the one chosen, and its
    // current holding the one of that account with the same name, when there is one.
    void OnAccountChange(int index);
    // The typed price shows its market value, gain and return at once; Apply stores it.
    void OnPriceChange(const QString& text);
    QComboBox* m_account = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_symbol = nullptr;
    QLineEdit* m_price = nullptr;
    QLineEdit* m_highLimit = nullptr;
    QLineEdit* m_lowLimit = nullptr;
    QLineEdit* m_margin = nullptr;
    QLabel* m_quantity = nullptr;
    QLabel* m_marketValue = nullptr;
    QLabel* m_gain = nullptr;
    QLabel* m_totalReturn = nullptr;
    QLabel* m_annualized = nullptr;

protected:
    // Transactions entered on the sheet's other pages (a split) change the figures.
    void showEvent(QShowEvent* event) override;

private:
    void ShowFigures();
    CPortView& m_view;
    // The name and symbol as shown for the holding: only a changed text is stored.
    QString m_shownName, m_shownSymbol;
};

// The current account's name, switches and figures.
class CPPageAccountDetails : public CPortfolioPage {
    Q_OBJECT
public:
    explicit CPPageAccountDetails(CPortView& view, QWidget* parent = nullptr);
    bool CanApply() override;
    void Apply() override;
    QLineEdit* m_name = nullptr;
    QCheckBox* m_cash = nullptr;
    QCheckBox* m_model = nullptr;
    QCheckBox* m_closed = nullptr;
    QCheckBox* m_margin = nullptr;
    QLabel* m_securities = nullptr;
    QLabel* m_cashBalance = nullptr;
    QLabel* m_equity = nullptr;
    QLabel* m_realized = nullptr;
    QLabel* m_unrealized = nullptr;
    QLabel* m_annualized = nullptr;
    QLabel* m_buyingPower = nullptr;
    QLabel* m_tax = nullptr;

private:
    CPortView& m_view;
    QString m_shownName;
    double m_shownEquity = 0.0;
};

// The sheets the grid opens; each runs modally.
void RunInvestmentDetails(CPortView& view);
void RunCashDetails(CPortView& view);
void RunAccountDetails(CPortView& view);
