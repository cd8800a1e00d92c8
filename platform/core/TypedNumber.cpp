#include "platform/core/TypedNumber.h"

#include <QRegularExpression>

#include <charconv>
#include <cfloat>
#include <cmath>
#include <vector>

namespace typednumber {

namespace {

bool AllDigits(const QString& s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The digits of `body` read with `point` before the decimals and `group` between
// thousands; groups stand only in their places ("1,5" is no number, not 15). `exponent`
// ("e3", "E-2" or empty) follows the digits as typed. A whole number takes decimals only
// before a power of ten that makes them whole.
bool ReadBody(const QString& body, const QString& exponent, const QString& point, const QString& group, Kind kind,
              double* value)
{
    QString whole = body, fraction;
    bool hasPoint = false;
    if (const qsizetype at = body.indexOf(point); at >= 0) {
        hasPoint = true;
        whole = body.left(at);
        fraction = body.mid(at + point.size());
    }
    // "2.0" is no whole number as typed; "1.5e6" is one.
    if (hasPoint && kind == Kind::Whole && exponent.isEmpty())
        return false;
    if (!AllDigits(fraction))
        return false;
    if (!group.isEmpty() && whole.contains(group)) {
        const QStringList groups = whole.split(group);
        if (groups.front().isEmpty() || groups.front().size() > 3 || !AllDigits(groups.front()))
            return false;
        for (qsizetype i = 1; i < groups.size(); ++i)
            if (groups[i].size() != 3 || !AllDigits(groups[i]))
                return false;
        whole = groups.join(QString());
    } else if (!AllDigits(whole)) {
        return false;
    }
    if (whole.isEmpty() && fraction.isEmpty())
        return false;
    bool ok = false;
    const double v = QLocale::c().toDouble((whole.isEmpty() ? QStringLiteral("0") : whole) + QLatin1Char('.') +
                                               (fraction.isEmpty() ? QStringLiteral("0") : fraction) + exponent,
                                           &ok);
    if (!ok || !std::isfinite(v) || (kind == Kind::Whole && v != std::trunc(v)))
        return false;
    *value = v;
    return true;
}

bool IsWhole(double v) { return v == std::trunc(v); }

// The figure as a text no desktop reads otherwise: three decimals would pass for a group of
// thousands where "." marks them ("12.345"), so a fourth is added ("12.3450").
QString Unambiguous(double value)
{
    QString s = Show(value);
    if (s.contains(QLatin1Char('.')) && s.size() - s.indexOf(QLatin1Char('.')) - 1 == 3)
        s += QLatin1Char('0');
    return s;
}

bool IsBlank(const QString& s) { return s == QLatin1String(" ") || s == QString(QChar(0xA0)) || s == QString(QChar(0x202F)); }

} // namespace

Reading Read(const QString& text, Kind kind, const QLocale& locale)
{
    Reading r;
    QString s = text.trimmed();
    if (s.endsWith(QLatin1Char('%')))
        s = s.chopped(1).trimmed();
    bool negative = false, signSeen = false;
    auto takeSign = [&] {
        if (!signSeen && (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+')))) {
            negative = s.front() == QLatin1Char('-');
            signSeen = true;
            s = s.mid(1).trimmed();
        }
    };
    takeSign();
    if (s.startsWith(QLatin1Char('$')))
        s = s.mid(1).trimmed();
    takeSign();
    if (s.isEmpty()) {
        r.status = signSeen ? Status::NotANumber : Status::Empty;
        return r;
    }
    const double sign = negative ? -1.0 : 1.0;

    // A power of ten after the digits ("1e3", "2.5E-2") reads alike on every desktop.
    QString exponent;
    static const QRegularExpression power(QStringLiteral("[eE][+-]?\\d+$"));
    if (const QRegularExpressionMatch m = power.match(s); m.hasMatch() && m.capturedStart() > 0) {
        exponent = m.captured();
        s.truncate(m.capturedStart());
    }

    double own = 0.0;
    const bool ownForm = ReadBody(s, exponent, QStringLiteral("."), QStringLiteral(","), kind, &own);

    // What the user's own form makes of the same text; where the locale writes a decimal
    // comma, a "." between thousands is read that way too (as people there type it).
    const QString point = locale.decimalPoint();
    QString group = locale.groupSeparator();
    QString local = s;
    if (IsBlank(group)) {
        group = QStringLiteral(" ");
        local.replace(QChar(0xA0), QLatin1Char(' ')).replace(QChar(0x202F), QLatin1Char(' '));
    }
    // The user means a number there even where the field wants a whole one.
    std::vector<double> meanings;
    double v = 0.0;
    const bool ownSeparators = point == QLatin1String(".") && group == QLatin1String(",");
    if (!ownSeparators && ReadBody(local, exponent, point, group, Kind::Number, &v))
        meanings.push_back(v);
    if (point == QLatin1String(",") && group != QLatin1String(".") && ReadBody(s, exponent, point, QStringLiteral("."), Kind::Number, &v))
        meanings.push_back(v);

    if (ownForm) {
        r.value = sign * own;
        r.status = Status::Ok;
        for (double m : meanings)
            if (m != own) {
                r.status = Status::Ambiguous;
                r.localValue = sign * m;
            }
        return r;
    }
    // A fraction in the desktop's form is no figure for a whole-number field either.
    if (kind == Kind::Whole)
        std::erase_if(meanings, [](double m) { return !IsWhole(m); });
    if (!meanings.empty()) {
        r.status = Status::LocaleForm;
        r.localValue = sign * meanings.front();
        return r;
    }
    r.status = Status::NotANumber;
    return r;
}

QString Refusal(const Reading& reading, const QString& text, const QString& field, Kind kind)
{
    const QString form = QStringLiteral("with \".\" before the decimals and \",\" only between thousands, as in 1,234.56.");
    const QString who = field.isEmpty() ? QString() : field + QStringLiteral(": ");
    switch (reading.status) {
    case Status::Ambiguous:
        // A field of whole numbers is offered only the whole reading.
        if (kind == Kind::Whole && !IsWhole(reading.localValue))
            return who + QStringLiteral("\"%1\" could mean %2 or %3. This field takes an integer: please type %4 for %2.")
                             .arg(text.trimmed(), Show(reading.value), Show(reading.localValue), Unambiguous(reading.value));
        return who + QStringLiteral("\"%1\" could mean %2 or %3. Please type %4 for the first or %5 for the second, ")
                         .arg(text.trimmed(), Show(reading.value), Show(reading.localValue), Unambiguous(reading.value), Unambiguous(reading.localValue)) +
               form;
    case Status::LocaleForm:
        return who + QStringLiteral("\"%1\" is not a number as this program reads numbers. Please type %2 for it, ").arg(text.trimmed(), Unambiguous(reading.localValue)) + form;
    default:
        return who + (kind == Kind::Whole ? QStringLiteral("Please enter an integer.") : QStringLiteral("Please enter a number."));
    }
}

QString Show(double value, int minDecimals, bool single)
{
    if (!std::isfinite(value))
        return QString();
    // The shortest text in plain decimals that reads back as the same figure (as a float when
    // the figure is kept as one); 0.0066666666666666671 needs all its 17 significant digits.
    char digits[400];
    std::to_chars_result written;
    if (single && std::fabs(value) <= FLT_MAX)
        written = std::to_chars(std::begin(digits), std::end(digits), float(value) + 0.0f, std::chars_format::fixed);
    else
        written = std::to_chars(std::begin(digits), std::end(digits), value + 0.0, std::chars_format::fixed);
    if (written.ec != std::errc())
        return QString();
    QString s = QString::fromLatin1(digits, written.ptr - digits);
    const qsizetype point = s.indexOf(QLatin1Char('.'));
    const qsizetype decimals = point < 0 ? 0 : s.size() - point - 1;
    if (minDecimals > decimals) {
        if (point < 0)
            s += QLatin1Char('.');
        s += QString(minDecimals - decimals, QLatin1Char('0'));
    }
    return s;
}

QString ShowUnambiguous(double value, int minDecimals, bool single, const QLocale& locale)
{
    QString s = Show(value, minDecimals, single);
    if (!s.isEmpty() && Read(s, Kind::Number, locale).status == Status::Ambiguous)
        s += QLatin1Char('0');
    return s;
}

} // namespace typednumber
