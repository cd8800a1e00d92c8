#include "platform/ui/DateField.h"

#include "platform/core/Prompts.h"
#include "platform/core/TypedDate.h"
#include "platform/ui/CPropertySheet.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

DateField::DateField(const QDate& date, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_edit = new QLineEdit(this);
    m_button = new QToolButton(this);
    m_button->setArrowType(Qt::DownArrow);
    m_button->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    setFocusProxy(m_edit);
    connect(m_button, &QToolButton::clicked, this, &DateField::ShowCalendar);
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QDate typed = text == m_shownText ? m_shownDate : Parse(text);
        if (typed.isValid())
            m_date = typed;
    });
    setDate(date);
}

QDate DateField::Parse(const QString& text) { return typeddate::Read(text); }

QString DateField::InvalidDateMessage() const
{
    QString name = FieldName(this);
    if (name.isEmpty())
        name = FieldName(m_edit);
    return typeddate::Refusal(name);
}

QDate DateField::date() const { return m_date; }

void DateField::setDate(const QDate& date)
{
    if (!date.isValid())
        return;
    m_date = m_shownDate = date;
    m_shownText = typeddate::Shown(date);
    m_edit->setText(m_shownText);
}

// A date the box was given stands while its text is left as shown, even one outside the years
// a typed date may fall in.
bool DateField::HasValidText() const { return m_edit->text() == m_shownText || Parse(m_edit->text()).isValid(); }

bool DateField::Refused()
{
    if (HasValidText())
        return false;
    prompts::Show(InvalidDateMessage(), {}, prompts::Buttons::Ok, prompts::Icon::Warning);
    m_edit->setFocus();
    m_edit->selectAll();
    return true;
}

void DateField::ShowCalendar()
{
    if (!m_calendar) {
        m_calendar = new QCalendarWidget(this);
        m_calendar->setWindowFlags(Qt::Popup);
        // A click, or Enter on the day the arrow keys reached.
        const auto choose = [this](const QDate& chosen) {
            setDate(chosen);
            m_calendar->hide();
            m_edit->setFocus();
        };
        connect(m_calendar, &QCalendarWidget::clicked, this, choose);
        connect(m_calendar, &QCalendarWidget::activated, this, choose);
    }
    m_calendar->setSelectedDate(m_date);
    m_calendar->move(mapToGlobal(rect().bottomLeft()));
    m_calendar->show();
    // The days take the keys from the first showing, not only after a click on them.
    m_calendar->setFocus(Qt::PopupFocusReason);
}
