/*
 * Runs a tabbed dialog whose pages are filled when first shown, and reads, checks and refuses what
 * is typed into entry fields. A page's modified flag reaches the Apply button through
 * ModifiedChanged, and OK closes the sheet only when OnApplyNow succeeds. ShowFigure leaves the
 * shown text and its exact value as properties on the field; the reading functions return that
 * value while the text still matches and parse the text otherwise. The Take functions report bad
 * input through RefuseEntry and leave the caller's variable as it was.
 */
#include "platform/ui/CPropertySheet.h"

#include "platform/core/Prompts.h"
#include "platform/ui/HelpPopups.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

CPropertyPage::CPropertyPage(const QString& caption, QWidget* parent) : QWidget(parent), m_caption(caption) {}

void CPropertyPage::SetModified(bool changed)
{
    m_bModified = changed;
    emit ModifiedChanged();
}

void CPropertyPage::EnsureCreated()
{
    if (m_bCreated)
        return;
    // Set before the call, so an OnInitDialog that leads back here does not run a second time.
    m_bCreated = true;
    OnInitDialog();
}

CPropertySheet::CPropertySheet(const QString& caption, QWidget* parent, int startPage)
    : QDialog(parent), m_nStartPage(startPage)
{
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    layout->addWidget(m_tabs);
    auto* box = new QDialogButtonBox(this);
    m_ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_cancel = box->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_apply = box->addButton(QStringLiteral("&Apply"), QDialogButtonBox::ApplyRole);
    m_help = box->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole);
    m_help->hide();
    m_apply->setEnabled(false);
    m_ok->setDefault(true);
    layout->addWidget(box);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, [this] {
        // The sheet clears no modified flags itself: Apply stays enabled until each page has had
        // SetModified(false), for instance from an OnApplyNow override.
        if (OnApplyNow())
            UpdateApply();
    });
    // A page is filled when it is first shown, not while the sheet is put together.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int i) {
        // Adding the first tab already emits currentChanged, before the sheet is visible;
        // showEvent fills the start page instead.
        if (!isVisible())
            return;
        if (CPropertyPage* page = Page(i))
            page->EnsureCreated();
    });
}

void CPropertySheet::AddPage(CPropertyPage* page)
{
    m_pages.push_back(page);
    m_tabs->addTab(page, page->Caption());
    connect(page, &CPropertyPage::ModifiedChanged, this, &CPropertySheet::UpdateApply);
}

void CPropertySheet::SetHelpHandler(std::function<void()> handler)
{
    m_help->show();
    HelpPopups::HelpButtonOnF1(this, m_help);
    connect(m_help, &QPushButton::clicked, this, [handler] { handler(); });
}

void CPropertySheet::HideApply()
{
    m_bApplyHidden = true;
    m_apply->hide();
}

void CPropertySheet::UpdateApply()
{
    bool any = false;
    for (CPropertyPage* page : m_pages)
        any = any || page->IsModified();
    m_apply->setEnabled(any);
}

void CPropertySheet::OnOK()
{
    // The base class is named because this class's own accept() calls OnOK, and a plain accept()
    // here would recurse without end.
    if (OnApplyNow())
        QDialog::accept();
}

int CPropertySheet::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CPropertySheet::showEvent(QShowEvent* event)
{
    if (!m_pages.empty()) {
        // A start page out of range falls back to the first: 5 in a sheet of three pages opens
        // page 0.
        const int start = m_nStartPage >= 0 && m_nStartPage < PageCount() ? m_nStartPage : 0;
        m_tabs->setCurrentIndex(start);
        // setCurrentIndex emits nothing when that tab is already current, so the page is filled
        // directly. EnsureCreated makes a repeated call harmless.
        m_pages[size_t(start)]->EnsureCreated();
    }
    QDialog::showEvent(event);
}

QString NamedRefusal(const QWidget* field, const QString& message)
{
    const QString name = field ? FieldName(field) : QString();
    return name.isEmpty() ? message : name + QStringLiteral(": ") + message;
}

void RefuseEntry(QLineEdit* edit, const QString& message)
{
    // With a null edit the message appears without a name and no focus moves. Otherwise the text
    // is selected after the prompt, so the next typing replaces it.
    prompts::Show(NamedRefusal(edit, message), {}, prompts::Buttons::Ok, prompts::Icon::Warning);
    if (edit) {
        edit->setFocus();
        edit->selectAll();
    }
}

namespace {
class SelectAllFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            if (auto* edit = qobject_cast<QLineEdit*>(watched))
                // After the click that gave the focus has placed the cursor.
                QTimer::singleShot(0, edit, [edit] {
                    // The focus may have moved on before this delayed call runs. With the edit as
                    // its context, the call is dropped if the edit is deleted first.
                    if (edit->hasFocus())
                        edit->selectAll();
                });
        // False lets the edit handle the event itself.
        return false;
    }
};
} // namespace

void SelectAllOnFocus(QLineEdit* edit)
{
    // The filter is a child of the edit and is deleted with it.
    edit->installEventFilter(new SelectAllFilter(edit));
}

namespace {
const char* const kShownText = "pryxShownFigureText";
const char* const kShownValue = "pryxShownFigureValue";

// The figure a field was given, while it still shows the text it was given.
bool Unchanged(const QLineEdit* edit, double* value)
{
    // A field that never got a figure has no such property. Without the validity check its empty
    // string would match an empty field, which would then read as 0.
    const QVariant shown = edit->property(kShownText);
    if (!shown.isValid() || shown.toString() != edit->text())
        return false;
    *value = edit->property(kShownValue).toDouble();
    return true;
}
} // namespace

void ShowFigure(QLineEdit* edit, double value, int minDecimals, bool single, const QString& sign)
{
    QString text = typednumber::ShowUnambiguous(value, minDecimals, single);
    // With "$", "5" becomes "$5" and "-5" becomes "-$5", the minus staying in front; with "%", "5"
    // becomes "5%".
    if (sign == QLatin1String("%"))
        text += sign;
    else if (text.startsWith(QLatin1Char('-')))
        text.insert(1, sign);
    else
        text.prepend(sign);
    edit->setText(text);
    // The text is stored with its sign because Unchanged compares the field's whole text.
    edit->setProperty(kShownText, text);
    edit->setProperty(kShownValue, value);
}

// Tries the accessible name, then a label anywhere in the window whose buddy is the field, then
// the field's row label in a form layout under its parent; the first two win over the later ones
// when not empty. The field must not be null.
QString FieldName(const QWidget* field)
{
    QString name = field->accessibleName();
    if (name.isEmpty())
        if (QWidget* window = field->window())
            for (const QLabel* label : window->findChildren<QLabel*>())
                if (label->buddy() == field) {
                    name = label->text();
                    break;
                }
    if (name.isEmpty())
        if (QWidget* parent = field->parentWidget())
            for (QFormLayout* form : parent->findChildren<QFormLayout*>())
                if (auto* label = qobject_cast<QLabel*>(form->labelForField(const_cast<QWidget*>(field)))) {
                    name = label->text();
                    break;
                }
    name.remove(QLatin1Char('&'));
    // Trimmed here so that a colon followed by blanks is still found at the end, and again below
    // for a blank before it: "&Price : " ends as "Price".
    name = name.trimmed();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name.trimmed();
}

bool TakeFigure(QLineEdit* edit, double* value, const FigureRules& rules)
{
    // An untouched figure returns its stored value without parsing, so digits the text may not
    // show are kept and the rules apply only to changed text.
    if (Unchanged(edit, value))
        return true;
    const typednumber::Reading r = typednumber::Read(edit->text(), rules.kind);
    if (r.Ok()) {
        *value = r.value;
        return true;
    }
    if (r.status == typednumber::Status::Empty && rules.emptyAllowed) {
        *value = rules.emptyValue;
        return true;
    }
    RefuseEntry(edit, typednumber::Refusal(r, edit->text(), QString(), rules.kind));
    return false;
}

bool FigureUnchanged(const QLineEdit* edit)
{
    double v = 0.0;
    return Unchanged(edit, &v);
}

// Shows no message, unlike TakeFigure, so half-typed text gives 0 rather than a prompt at each
// keystroke.
double FigureValue(const QLineEdit* edit)
{
    double v = 0.0;
    if (Unchanged(edit, &v))
        return v;
    const typednumber::Reading r = typednumber::Read(edit->text());
    return r.Ok() ? r.value : 0.0;
}

bool TakeInt(QLineEdit* edit, int minimum, int maximum, int* value)
{
    double v = 0.0;
    if (!TakeFigure(edit, &v, {typednumber::Kind::Whole}))
        return false;
    // Compared as doubles, with both bounds allowed, before the conversion: 3000000000 is refused
    // here and never reaches int, which could not hold it.
    if (v < minimum || v > maximum) {
        RefuseEntry(edit, QStringLiteral("Please enter an integer between %1 and %2.").arg(minimum).arg(maximum));
        return false;
    }
    *value = int(v);
    return true;
}

// Uses the default rules, so an empty field is refused, and checks no range.
bool TakeAmount(QLineEdit* edit, double* value) { return TakeFigure(edit, value); }

bool TakeDouble(QLineEdit* edit, double minimum, double maximum, double* value, const FigureRules& rules)
{
    double v = 0.0;
    if (!TakeFigure(edit, &v, rules))
        return false;
    // The range also covers an untouched figure and the value standing for an empty field: with
    // emptyValue 0 and a minimum of 1, an allowed empty entry is still refused.
    if (v < minimum || v > maximum) {
        // The C locale writes the bounds with a decimal point whatever the desktop's settings are.
        RefuseEntry(edit, QStringLiteral("Please enter a number between %1 and %2.")
                              .arg(QLocale::c().toString(minimum), QLocale::c().toString(maximum)));
        return false;
    }
    *value = v;
    return true;
}
