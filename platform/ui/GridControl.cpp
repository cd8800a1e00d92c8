#include "platform/ui/GridControl.h"

#include "platform/core/Rounding.h"

#include "platform/ui/GridStyle.h"
#include "platform/ui/GridView.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionHeader>
#include <cmath>

namespace grid {

bool LooksLikeNumber(const QString& text)
{
    // Most cells are names and codes: only a text that starts like a figure goes to the pattern.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    const QChar first = trimmed.front();
    if (!first.isDigit() && first != QLatin1Char('-') && first != QLatin1Char('+') && first != QLatin1Char('(') &&
        first != QLatin1Char('$'))
        return false;
    // Formatted figures: signs, currency, thousands separators, a decimal point, a percent or
    // accounting parentheses around digits.
    static const QRegularExpression number(QStringLiteral("^\\s*[-+(]?\\$?\\s*[-+]?\\d[\\d,]*(\\.\\d*)?\\s*[%)]?\\s*$"));
    return number.match(text).hasMatch();
}

namespace {

// Digits of any script, those beyond the first plane (Chakma's, Adlam's) included.
bool HasDigit(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (QChar::isDigit(c))
            return true;
    }
    return false;
}

} // namespace

bool LooksLikeDateOrTime(const QString& text)
{
    // Names and codes hold no digit: only a text with one goes to the pattern.
    if (!HasDigit(text))
        return false;
    // A date of three numbers in any order and with any separator the locale's short form
    // gives them ("12/31/2025", "2025. 12. 31.", "31/12 2025", in its own digits too), or with
    // the month named ("31 Dec 2025", "Dec 31, 2025"); a time of day of hours and minutes; or
    // both. An AM/PM or a word of the locale's may follow ("3:35 p.m.", "31.12.2025 г.").
    static const QRegularExpression dateOrTime(
        QStringLiteral("^(?:(?:\\d{1,4}(?:[./-] ?| )\\d{1,2}(?:[./-] ?| )\\d{1,4}\\.?"
                       "|\\d{1,2}[ .-]?\\p{L}{3,9}\\.?[ .-]?\\d{4}|\\p{L}{3,9}\\.? \\d{1,2},? \\d{4})"
                       "(?:,? +\\d{1,2}:\\d\\d(?::\\d\\d)?)?"
                       "|\\d{1,2}:\\d\\d(?::\\d\\d)?)(?: ?\\p{L}[\\p{L}.]{0,3})?$"),
        QRegularExpression::UseUnicodePropertiesOption);
    // Marks that set the writing direction are not shown.
    static const QRegularExpression marks(QStringLiteral("\\p{Cf}"));
    return dateOrTime.match(QString(text).remove(marks).trimmed()).hasMatch();
}

namespace {

// `figure`: the exact figure the text shows rounded, or null to take the text's own digits.
QString Fit(const QString& text, const double* figure, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // Decimals that do not fit are rounded off, as a spreadsheet's general format does:
    // -0.5943531 shows -0.594 in a narrow column (and prints so). They are rounded by the
    // program's one rule, so that 634.15 narrowed is the 634.2 it would be shown as anywhere;
    // from the figure where the cell has one, as its text is already rounded once.
    static const QRegularExpression decimal(QStringLiteral("^(\\D*?)(-?)([\\d,]*)\\.(\\d+)(?:e([-+]\\d+))?(\\D*)$"));
    if (const QRegularExpressionMatch m = decimal.match(text); m.hasMatch()) {
        const QString integer = m.captured(3);
        const QString fraction = m.captured(4);
        // A figure in powers of ten (1.234568e+07) narrows its first digits, in that form.
        const bool scientific = m.hasCaptured(5);
        int exponent = scientific ? m.captured(5).toInt() : 0;
        bool ok = true;
        double magnitude =
            figure ? std::fabs(*figure)
                   : (QString(integer).remove(QLatin1Char(',')) + QLatin1Char('.') + fraction).toDouble(&ok);
        if (figure && scientific) {
            // The digits before the power: scaled by exact powers of ten, each step within half
            // a unit of its last place, so the 15 digits the rounding reads are the figure's.
            for (int e = exponent; e > 0; e -= rounding::detail::kExactPow10)
                magnitude /= rounding::detail::kPow10[std::min(e, rounding::detail::kExactPow10)];
            for (int e = -exponent; e > 0; e -= rounding::detail::kExactPow10)
                magnitude *= rounding::detail::kPow10[std::min(e, rounding::detail::kExactPow10)];
        }
        for (int places = int(fraction.size()) - 1; ok && places >= 0; --places) {
            QString digits = rounding::Fixed(magnitude, places);
            int shownExponent = exponent;
            if (scientific && digits.startsWith(QLatin1String("10"))) {
                // 9.96e+07 at one decimal is 1.0e+08, not 10.0e+07.
                digits = rounding::Fixed(magnitude / 10.0, places);
                ++shownExponent;
            }
            const qsizetype dot = digits.indexOf(QLatin1Char('.'));
            if (integer.contains(QLatin1Char(',')))
                for (qsizetype at = (dot < 0 ? digits.size() : dot) - 3; at > 0; at -= 3)
                    digits.insert(at, QLatin1Char(','));
            QString before = m.captured(1), sign = m.captured(2), after = m.captured(6);
            // Rounded to nothing, a figure shows no loss: never "-0" nor "(0)".
            static const QRegularExpression zeros(QStringLiteral("[0.,]"));
            if (QString(digits).remove(zeros).isEmpty()) {
                sign.clear();
                before.remove(QLatin1Char('-'));
                if (before.contains(QLatin1Char('(')) && after.contains(QLatin1Char(')'))) {
                    before.remove(QLatin1Char('('));
                    after.remove(QLatin1Char(')'));
                }
            }
            if (scientific)
                digits += QStringLiteral("e%1%2").arg(QLatin1Char(shownExponent < 0 ? '-' : '+'))
                              .arg(std::abs(shownExponent), 2, 10, QLatin1Char('0'));
            const QString rounded = before + sign + digits + after;
            if (metrics.horizontalAdvance(rounded) <= width)
                return rounded;
        }
    }
    // A figure cut at either end reads as another figure, a date or a time cut at its end as
    // another day or minute ("12/3", "15:3"): show that it does not fit instead.
    const int hash = std::max(1, metrics.horizontalAdvance(QLatin1Char('#')));
    return QString(std::max(1, width / hash), QLatin1Char('#'));
}

} // namespace

QString FitNumberText(const QString& text, const QFontMetrics& metrics, int width)
{
    return Fit(text, nullptr, metrics, width);
}

QString FitNumberText(const QString& text, double figure, const QFontMetrics& metrics, int width)
{
    return Fit(text, std::isfinite(figure) ? &figure : nullptr, metrics, width);
}

void GridControl::Draw(QPainter& painter, const QRect& rect, int, int, const GridStyle& style, const GridStyle&)
{
    DrawBackground(painter, rect, style);
    DrawText(painter, rect, style);
}

void GridControl::DrawBackground(QPainter& painter, const QRect& rect, const GridStyle& style)
{
    painter.fillRect(rect, style.HasInterior() ? style.GetInterior() : QColor(Qt::white));
}

void GridControl::DrawText(QPainter& painter, const QRect& rect, const GridStyle& style, bool fitNumbers)
{
    const QString text = style.DisplayText();
    if (text.isEmpty())
        return;
    const QRect inner = InnerRect(rect);
    if (inner.width() <= 0 || inner.height() <= 0)
        return;
    if (m_grid)
        painter.setFont(m_grid->FontFor(style));
    painter.setPen(style.HasTextColor() ? style.GetTextColor() : QColor(Qt::black));
    int align = style.HasHorizontalAlignment() ? style.GetHorizontalAlignment()
                                               : (style.GetValueType() == ValueType::Number ? Qt::AlignRight
                                                                                            : Qt::AlignLeft);
    int flags = align | Qt::AlignVCenter;
    if (style.GetWrapText())
        flags |= Qt::TextWordWrap;
    QString shown = text;
    if (fitNumbers && !style.GetWrapText() &&
        (style.GetValueType() == ValueType::Number || LooksLikeNumber(text) || LooksLikeDateOrTime(text))) {
        // A page shows a figure, a date or a time as the screen does: fitted in the cell's room
        // on the screen with the screen's measure, whatever the page's device measures.
        const bool printing = m_grid && m_grid->IsPrinting();
        const QFontMetrics metrics = printing ? QFontMetrics(m_grid->FontFor(style, false)) : painter.fontMetrics();
        double figure = 0.0;
        shown = style.GetFigure(figure) ? FitNumberText(text, figure, metrics, inner.width())
                                        : FitNumberText(text, metrics, inner.width());
    }
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.drawText(inner, flags, shown);
    painter.restore();
}

void HeaderControl::Draw(QPainter& painter, const QRect& rect, int, int, const GridStyle& style, const GridStyle&)
{
    QWidget* widget = Grid();
    QStyle* qs = widget ? widget->style() : QApplication::style();
    QStyleOptionHeader opt;
    opt.rect = rect;
    opt.state = QStyle::State_Enabled | QStyle::State_Raised;
    if (style.HasInterior())
        opt.palette.setColor(QPalette::Button, style.GetInterior());
    qs->drawControl(QStyle::CE_HeaderSection, &opt, &painter, widget);
    GridStyle centred = style;
    if (!style.HasHorizontalAlignment())
        centred.SetHorizontalAlignment(Qt::AlignHCenter);
    DrawText(painter, rect, centred, false);
}

} // namespace grid
