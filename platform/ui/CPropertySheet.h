#pragma once
// The one property-sheet helper of the program: a dialog with tabs and OK, Cancel, Apply
// and (when a handler is given) Help. Each page keeps a modified flag; Apply is enabled
// while any page is modified. A page fills its controls the first time it is shown
// (OnInitDialog) and takes its values back through UpdateData(true), which shows the
// framework's range messages and refuses bad entries.
#include "platform/core/TypedNumber.h"

#include <QDialog>
#include <functional>
#include <vector>

class QLineEdit;
class QPushButton;
class QTabWidget;

class CPropertySheet;

class CPropertyPage : public QWidget {
    Q_OBJECT
public:
    explicit CPropertyPage(const QString& caption, QWidget* parent = nullptr);

    QString Caption() const { return m_caption; }
    // Marks the page changed (the sheet's Apply becomes enabled) or unchanged.
    void SetModified(bool changed = true);
    bool IsModified() const { return m_bModified; }
    // Whether the page has been shown (its controls hold the values).
    bool IsCreated() const { return m_bCreated; }
    // Runs OnInitDialog once.
    void EnsureCreated();

    // Fills the controls from the values; once, before the page is first shown.
    virtual void OnInitDialog() {}
    // save: takes the values out of the controls, false (after the message) when one is
    // refused; !save: shows the values in the controls.
    virtual bool UpdateData(bool save)
    {
        (void)save;
        return true;
    }

signals:
    void ModifiedChanged();

private:
    QString m_caption;
    bool m_bModified = false;
    bool m_bCreated = false;
};

class CPropertySheet : public QDialog {
    Q_OBJECT
public:
    enum { IDOK = 1, IDCANCEL = 2 };

    CPropertySheet(const QString& caption, QWidget* parent = nullptr, int startPage = 0);

    void AddPage(CPropertyPage* page);
    int PageCount() const { return int(m_pages.size()); }
    CPropertyPage* Page(int i) const { return i >= 0 && i < PageCount() ? m_pages[size_t(i)] : nullptr; }
    QTabWidget* Tabs() const { return m_tabs; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* ApplyButton() const { return m_apply; }
    QPushButton* HelpButton() const { return m_help; }
    // Shows a Help button that runs `handler`.
    void SetHelpHandler(std::function<void()> handler);
    void HideApply();

    // Apply: false when a page refused its values (nothing was applied).
    virtual bool OnApplyNow() { return true; }
    // OK: applies, then closes with IDOK; stays open when the apply was refused.
    virtual void OnOK();
    // IDOK or IDCANCEL.
    int DoModal();

    void accept() override { OnOK(); }

protected:
    void showEvent(QShowEvent* event) override;
    void UpdateApply();

private:
    QTabWidget* m_tabs = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_help = nullptr;
    std::vector<CPropertyPage*> m_pages;
    int m_nStartPage = 0;
    bool m_bApplyHidden = false;
};

// Typed figures, through the one reader of them (platform/core/TypedNumber). A field shows a
// stored figure with every digit it holds, in a form the reader takes back on this desktop
// ("12.3450" where "12.345" could be twelve thousand), and while its text is the one shown it
// reads back as exactly that figure, so OK on a field nobody changed changes nothing.
// `sign` goes before the figure ("$") or, when it is "%", after it.
void ShowFigure(QLineEdit* edit, double value, int minDecimals = 0, bool single = false, const QString& sign = {});
struct FigureRules {
    typednumber::Kind kind = typednumber::Kind::Number;
    bool emptyAllowed = false; // an empty field reads as emptyValue instead of being refused
    double emptyValue = 0.0;
};
// Reads the field; on a refusal the message (after the field's name) shows, the field keeps
// its text and gets the focus, and false returns.
bool TakeFigure(QLineEdit* edit, double* value, const FigureRules& rules = {});
// The figure the field holds, for what is worked out while the user types; 0 while it holds none.
double FigureValue(const QLineEdit* edit);
// Whether the field still shows the figure ShowFigure gave it.
bool FigureUnchanged(const QLineEdit* edit);
// The name of the field as its accessible name or its caption gives it ("Price" for
// "Share &Price:").
QString FieldName(const QWidget* field);
// A refusal of what was typed into `field`, after the field's name: "Price: Please enter a
// number." (the message alone where the field has no name).
QString NamedRefusal(const QWidget* field, const QString& message);

// Entry checks with the framework's messages after the field's name ("Periods: Please enter
// an integer between %1 and %2."); on a refusal the message is shown, the entry gets the
// focus and false returns.
bool TakeInt(QLineEdit* edit, int minimum, int maximum, int* value);
bool TakeDouble(QLineEdit* edit, double minimum, double maximum, double* value, const FigureRules& rules = {});
// A sum of money as typed: a leading "$" and thousands commas in their places are allowed
// ("$1,250.00"); anything else (also "1,5") is refused.
bool TakeAmount(QLineEdit* edit, double* value);
// Shows a refusal of the entry the same way, after the entry's name.
void RefuseEntry(QLineEdit* edit, const QString& message);
// The entry's whole text is selected whenever it takes the focus, by mouse or key, so
// that what is typed replaces a shown value instead of running on from it.
void SelectAllOnFocus(QLineEdit* edit);
