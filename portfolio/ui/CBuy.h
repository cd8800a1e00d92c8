#pragma once
// The transaction dialogs of the portfolio: "Record a Transaction" (CBuy; in edit mode
// the transaction editor without symbol and type), "Record a Cash Transaction"
// (CCashDlg), the "Adjustment" question of a total that does not add up (CAdjust) and
// the "Split" dialog (CSplitInfoDlg).
#include "platform/ui/DateField.h"
#include "portfolio/core/TransactionEntry.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class CPortView;
class CGetQuoteMoniker;

class CAdjust : public QDialog {
    Q_OBJECT
public:
    explicit CAdjust(QWidget* parent = nullptr);
    portfolio::AdjustField Choice() const;
    void SetChoice(portfolio::AdjustField field);
    void accept() override;  // writes the choice to Portfolio\Adjust

private:
    QButtonGroup* m_group = nullptr;
};

class CSplitInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSplitInfoDlg(const QString& positionName, QWidget* parent = nullptr);
    // The shares typed, once OK has taken them.
    double NewShares() const;
    double OldShares() const;
    // Refuses an impossible date, and shares that are not a number above 0, with the dialog
    // kept open on them.
    void accept() override;
    QLineEdit* m_newShares = nullptr;  // x of "x for y"
    QLineEdit* m_oldShares = nullptr;  // y
    DateField* m_date = nullptr;
};

class CCashDlg : public QDialog {
    Q_OBJECT
public:
    CCashDlg(int kind, const QString& accountName, QWidget* parent = nullptr);
    int Kind() const;
    void SetKind(int kind);
    QDate Date() const;
    void SetDate(const QDate& date);
    // The amount typed, once OK has taken it.
    double Amount() const;
    // Refuses an amount that is not a number, or a negative one for the kinds that name
    // their direction, with the dialog kept open on it.
    void accept() override;
    // Refuses an amount that is 0 to the cent too, where such a transaction is not kept.
    void RefuseZero() { m_zeroRefused = true; }
    QComboBox* m_transaction = nullptr;
    QLineEdit* m_amount = nullptr;
    DateField* m_date = nullptr;

private:
    bool m_zeroRefused = false;
};

class CBuy : public QDialog {
    Q_OBJECT
public:
    // A new transaction of `accountName` (editMode false), or the editor of a recorded one.
    CBuy(int kind, const QString& accountName, const QString& ticker, CPortView* view, bool editMode = false,
         int assetClass = portfolio::kStock, QWidget* parent = nullptr);

    // The values after OK.
    int Kind() const;
    int AssetClass() const;
    QString Symbol() const;
    QString Description() const;
    QDate Date() const;
    portfolio::EntryFigures Figures() const;
    void SetFigures(const portfolio::EntryFigures& f);
    void SetDate(const QDate& date);

    QComboBox* m_symbol = nullptr;
    QComboBox* m_type = nullptr;
    QComboBox* m_transaction = nullptr;
    QLineEdit* m_description = nullptr;
    DateField* m_date = nullptr;
    QLineEdit* m_quantity = nullptr;
    QLineEdit* m_price = nullptr;
    QLineEdit* m_commission = nullptr;
    QLineEdit* m_total = nullptr;
    QLabel* m_commissionLabel = nullptr;
    QLabel* m_priceLabel = nullptr;
    QLabel* m_quantityLabel = nullptr;
    QComboBox* m_contracts = nullptr;  // "Contracts" / "Shares", shown for options
    QCheckBox* m_remember = nullptr;
    QPushButton* m_recordAnother = nullptr;
    QPushButton* m_findSymbol = nullptr;
    QPushButton* m_getQuote = nullptr;
    CGetQuoteMoniker* Quote() const { return m_quote; }

    void accept() override;
    // "Record Another": records through the view and clears the figures.
    void RecordAnother();
    // "&Get Quote": online only; the quote's last price goes into the price field.
    void OnGetQuote();
    // "&Find Symbol": the chosen symbol and its asset class come back into the dialog.
    void OnFindSymbol();

private:
    bool EmployeeList() const;
    void OnTypeChanged();
    void OnItemChanged();
    void UpdateTotal();
    void OnTotalEdited();
    bool Check();
    bool CheckFigures();
    void UpdateGetQuote();
    // The captions of the description and total rows follow their fields.
    void SyncCaptions();
    void OnQuotePrice(double price);

    CPortView* m_view;
    class QFormLayout* m_form = nullptr;
    bool m_editMode;
    bool m_updating = false;
    CGetQuoteMoniker* m_quote = nullptr;
};
