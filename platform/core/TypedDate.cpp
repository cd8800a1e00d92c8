#include "platform/core/TypedDate.h"

#include <QCalendar>
#include <QLocale>
#include <QRegularExpression>

namespace typeddate {

namespace {

// The format with every year field of the given width ("yy" or "yyyy").
QString WithYear(const QString& format, int digits)
{
    static const QRegularExpression year(QStringLiteral("y+"));
    return QString(format).replace(year, QString(digits, QLatin1Char('y')));
}

QString ShortFormat() { return QLocale().dateFormat(QLocale::ShortFormat); }

// A reading format that takes a day or month typed with or without its leading zero
// ("4.1.2026" as well as "04.01.2026"); "d" and "M" read both, "dd" and "MM" only two digits.
QString Lenient(const QString& format)
{
    static const QRegularExpression day(QStringLiteral("(?<!d)dd(?!d)"));
    static const QRegularExpression month(QStringLiteral("(?<!M)MM(?!M)"));
    return QString(format).replace(day, QStringLiteral("d")).replace(month, QStringLiteral("M"));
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

QDate ReadFullYear(const QLocale& locale, const QString& text, const QString& format)
{
    return locale.toDate(text, WithYear(format, 4));
}

QDate ReadAnyYear(const QLocale& locale, const QString& text, const QString& format)
{
    const QDate full = ReadFullYear(locale, text, format);
    return full.isValid() ? full : ReadTwoDigitYear(locale, text, format);
}

// The program's own month-first form ("12/14/2026") is read only where the locale's own
// numeric order is month first too, or where it spells the month out. Where it puts the day
// first (de_DE, fr_FR, en_GB) or the year (ja_JP), "06/01/2020" would be a guess at the
// 1st of June or the 6th of January: it is refused, and the refusal names the locale's form.
bool MonthFirstIsUnambiguous()
{
    const QString format = ShortFormat();
    if (format.contains(QStringLiteral("MMM")))
        return true;
    for (QChar c : format)
        if (c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y'))
            return c == QLatin1Char('M');
    return true;
}

} // namespace

int WindowedYear(int twoDigits)
{
    const int first = QDate::currentDate().year() - 79;
    return first + ((twoDigits - first) % 100 + 100) % 100;
}

bool PlausibleYear(int year) { return year >= kFirstYear && year <= QDate::currentDate().year() + kYearsAhead; }

QString DisplayFormat() { return WithYear(ShortFormat(), 4); }

QString Shown(const QDate& date) { return date.isValid() ? QLocale().toString(date, DisplayFormat()) : QString(); }

namespace {
QDate ReadAnyForm(const QString& typed)
{
    const QString text = typed.simplified();
    if (text.isEmpty())
        return {};
    QDate d = ReadAnyYear(QLocale(), text, Lenient(DisplayFormat()));
    if (d.isValid())
        return d;
    const QLocale c = QLocale::c();
    for (const QString& format : {QStringLiteral("d MMM yyyy"), QStringLiteral("MMM d yyyy"), QStringLiteral("MMM d, yyyy")}) {
        d = ReadAnyYear(c, text, format);
        if (d.isValid())
            return d;
    }
    if (MonthFirstIsUnambiguous()) {
        d = ReadAnyYear(c, text, QStringLiteral("M/d/yyyy"));
        if (d.isValid())
            return d;
    }
    // Year first only with the year in full: "14-12-26" is no day of the year 2014.
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (iso.match(text).hasMatch())
        return ReadFullYear(c, text, QStringLiteral("yyyy-MM-dd"));
    return {};
}
} // namespace

QDate Read(const QString& typed)
{
    // "14/12/0026" is a slip for 2026, not a day of the year 26.
    const QDate d = ReadAnyForm(typed);
    return d.isValid() && PlausibleYear(d.year()) ? d : QDate();
}

QString FormHint()
{
    const QString format = ShortFormat();
    if (format.contains(QStringLiteral("MMM")))
        return QStringLiteral("mm/dd/yy");
    static const QRegularExpression day(QStringLiteral("d+")), month(QStringLiteral("M+")), year(QStringLiteral("y+"));
    return QString(format).replace(day, QStringLiteral("dd")).replace(month, QStringLiteral("mm")).replace(year, QStringLiteral("yy"));
}

QString Refusal(const QString& field)
{
    return (field.isEmpty() ? QString() : field + QStringLiteral(": ")) + QStringLiteral("Please enter a valid date: ") + FormHint();
}

} // namespace typeddate
