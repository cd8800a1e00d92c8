#pragma once
// The User-Defined Field Editor: the name and formula of one of the twenty user fields,
// a tree of every field a formula can name and a list of operators and functions
// (a double-click appends either to the formula), and Verify, Calculate and Clear.
// "&Done", Escape and the close box save the definitions and close.
#include "userfields/core/UserDefinedFields.h"

#include <QDialog>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class CQLView;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

class CUserDefinedDlg : public QDialog {
    Q_OBJECT
public:
    explicit CUserDefinedDlg(CQLView& view, QWidget* parent = nullptr);
    ~CUserDefinedDlg() override;

    // Set by the caller before the dialog runs; fieldName is read afterwards.
    int currentField = 0;
    QString fieldName;

    // Fills the tree and the operators and shows the current field (run when shown).
    void OnInitDialog();
    void FillFieldTreeByCategory();
    void FillFieldTreeAlphabetical();
    void OnFieldSelChanged(QTreeWidgetItem* item);
    void OnFieldDblClk();
    void OnOperatorDblClk();
    void OnNameKillFocus();
    void OnClear();
    void OnVerify();
    void OnCalculate();
    // "&Done": takes the name and the formula being edited, saves and closes.
    void OnDone();

    // A field entry's text as a formula names it: "-", "(" and ")" become blanks and
    // "/" becomes " to ".
    static QString FormulaName(const QString& entry);
    // Without one trailing punctuation character other than ")" and ".".
    static QString DropTrailingPunctuation(const QString& formula);
    // The 23 entries of the operator list, in the order they are added.
    static const QStringList& OperatorEntries();

    UserDefinedFields& Fields() { return *m_fields; }
    QString selectedFieldText;

    QLineEdit* nameEdit = nullptr;
    QTreeWidget* fieldTree = nullptr;
    QListWidget* operatorList = nullptr;
    QPlainTextEdit* formulaEdit = nullptr;
    QRadioButton* byCategory = nullptr;
    QRadioButton* alphabetical = nullptr;
    QPushButton* clearButton = nullptr;
    QPushButton* verifyButton = nullptr;
    QPushButton* calculateButton = nullptr;
    QPushButton* doneButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<std::pair<QString, QStringList>> Categories() const;
    void TakeName();
    void TakeFormula();
    void TakeFormulaForRun();
    void AfterTableChange();

    CQLView& m_view;
    std::unique_ptr<UserDefinedFields> m_fields;
    int m_returnsYear = 0;
    bool m_initialised = false;
    bool m_done = false;
    QString m_savedFormula; // the field's formula as the editor opened on it
};
