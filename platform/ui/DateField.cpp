#include "platform/ui/DateField.h"

#include "platform/core/Prompts.h"

#include <QCalendar>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QToolButton>

namespace {

// The format with every year field of the given width ("yy" or "yyyy").
QString WithYear(const QString& format, int digits)
{
    static const QRegularExpression year(QStringLiteral("y+"));
    return QString(format).replace(year, QString(digits, QLatin1Char('y')));
}

// The locale's short date with the year in full: en_US "M/d/yy" shows as "M/d/yyyy" and
// de_DE "dd.MM.yy" as "dd.MM.yyyy", so a shown date reads back without a century to guess.
QString DisplayFormat() { return WithYear(QLocale().dateFormat(QLocale::ShortFormat), 4); }

// A reading format that takes a day or month typed with or without its leading zero
// ("4.1.2026" as well as "04.01.2026"); "d" and "M" read both, "dd" and "MM" only two digits.
QString Lenient(const QString& format)
{
    static const QRegularExpression day(QStringLiteral("(?<!d)dd(?!d)"));
    static const QRegularExpression month(QStringLiteral("(?<!M)MM(?!M)"));
    return QString(format).replace(day, QStringLiteral("d")).replace(month, QStringLiteral("M"));
}

// A two-digit year typed by the user is the one of the hundred years from 79 years before
// this year to 20 after it (in 2026: 1947 to 2046), so "12/14/26" is a day of 2026, not 1926.
int WindowedYear(int twoDigits)
{
    const int first = QDate::currentDate().year() - 79;
    return first + ((twoDigits - first) % 100 + 100) % 100;
}

// Qt reads "yy" as a year of the 1900s. The text is read in the Julian calendar, whose
// 1900 has a 29 February, so that "29.02.00" survives until the year is windowed; the
// Gregorian date made from the parts then decides whether the day exists.
QDate ReadTwoDigitYear(const QLocale& locale, const QString& text, const QString& format)
{
    const QCalendar julian(QCalendar::System::Julian);
    const QDate read = locale.toDate(text, WithYear(format, 2), julian);
    if (!read.isValid())
        return {};
    const QCalendar::YearMonthDay parts = julian.partsFromDate(read);
    return QDate(WindowedYear(parts.year % 100), parts.month, parts.day);
}

QDate Read(const QLocale& locale, const QString& text, const QString& format)
{
    const QDate full = locale.toDate(text, WithYear(format, 4));
    return full.isValid() ? full : ReadTwoDigitYear(locale, text, format);
}

} // namespace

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
        const QDate typed = Parse(text);
        if (typed.isValid())
            m_date = typed;
    });
    setDate(date);
}

QDate DateField::Parse(const QString& text)
{
    const QString t = text.simplified();
    QDate d = Read(QLocale(), t, Lenient(DisplayFormat()));
    if (d.isValid())
        return d;
    for (const QString& format : {QStringLiteral("d MMM yyyy"), QStringLiteral("MMM d yyyy"), QStringLiteral("MMM d, yyyy"),
                                  QStringLiteral("M/d/yyyy"), QStringLiteral("yyyy-MM-dd")}) {
        d = Read(QLocale::c(), t, format);
        if (d.isValid())
            return d;
    }
    return {};
}

QDate DateField::date() const { return m_date; }

void DateField::setDate(const QDate& date)
{
    if (!date.isValid())
        return;
    m_date = date;
    m_edit->setText(QLocale().toString(date, DisplayFormat()));
}

bool DateField::HasValidText() const { return Parse(m_edit->text()).isValid(); }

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
