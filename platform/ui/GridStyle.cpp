/*
 * Builds a cell's look from partial styles: each setter stores a value and raises that attribute's
 * bit in m_set, and ChangeStyle copies just the attributes whose bit is raised in the upper style.
 * Value and figure depend on call order: SetValue drops the figure, so SetFigure has to follow it.
 * Under the comma format DisplayText and GetFigure parse the value's text back into a number.
 */
#include "platform/ui/GridStyle.h"

#include "platform/core/Rounding.h"

#include <QLocale>
#include <algorithm>

namespace grid {

// Commas go in from the right end of the whole part, so an insertion never shifts a place still to
// be visited. "-1234567.5" has its dot at 8: commas land at 5 and then 2, giving "-1,234,567.5".
QString FormatComma(double value, int places)
{
    // By the program's one rounding, which also leaves no "-" on a figure that rounds to 0.
    const QString digits = rounding::Fixed(value, std::clamp(places, 0, 15));
    // With a minus sign the loop stops at 1 instead of 0; otherwise "-123" would become "-,123".
    const bool negative = digits.startsWith(QLatin1Char('-'));
    const qsizetype dot = digits.indexOf(QLatin1Char('.'));
    QString out = digits;
    for (qsizetype at = (dot < 0 ? digits.size() : dot) - 3; at > (negative ? 1 : 0); at -= 3)
        out.insert(at, QLatin1Char(','));
    return out;
}

GridStyle& GridStyle::SetValue(const QString& text)
{
    m_value = text;
    // Clearing the bit is enough to forget the figure: m_figure keeps its old number, but
    // GetFigure tests the bit first.
    m_set = uint16_t((m_set | kValue) & ~kFigure);
    return *this;
}

GridStyle& GridStyle::SetFigure(double figure)
{
    m_figure = figure;
    m_set |= kFigure;
    return *this;
}

// A figure set outright wins over the text. When the result is false, the caller's variable is
// left as it was.
bool GridStyle::GetFigure(double& figure) const
{
    if (m_set & kFigure) {
        figure = m_figure;
        return true;
    }
    if (m_format == NumberFormat::Comma && !m_value.isEmpty()) {
        bool ok = false;
        const double v = m_value.toDouble(&ok);
        if (ok)
            figure = v;
        return ok;
    }
    return false;
}

GridStyle& GridStyle::SetValueType(ValueType type)
{
    m_valueType = type;
    m_set |= kValueType;
    return *this;
}

GridStyle& GridStyle::SetControl(int controlId)
{
    m_control = controlId;
    m_set |= kControl;
    return *this;
}

GridStyle& GridStyle::SetTextColor(const QColor& color)
{
    m_textColor = color;
    m_set |= kTextColor;
    return *this;
}

GridStyle& GridStyle::SetInterior(const QColor& color)
{
    m_interior = color;
    m_set |= kInterior;
    return *this;
}

GridStyle& GridStyle::SetFontSize(int points)
{
    m_fontSize = int16_t(points);
    m_set |= kFontSize;
    return *this;
}

GridStyle& GridStyle::SetBold(bool bold)
{
    m_bold = bold;
    m_set |= kBold;
    return *this;
}

GridStyle& GridStyle::SetUnderline(bool underline)
{
    m_underline = underline;
    m_set |= kUnderline;
    return *this;
}

GridStyle& GridStyle::SetItalic(bool italic)
{
    m_italic = italic;
    m_set |= kItalic;
    return *this;
}

GridStyle& GridStyle::SetHorizontalAlignment(int alignment)
{
    m_align = alignment;
    m_set |= kAlign;
    return *this;
}

GridStyle& GridStyle::SetWrapText(bool wrap)
{
    m_wrap = wrap;
    m_set |= kWrap;
    return *this;
}

GridStyle& GridStyle::SetFormat(NumberFormat format, int places)
{
    m_format = format;
    // The clamp comes before the narrowing to int8_t, so a large count cannot wrap round to a
    // negative one.
    m_places = int8_t(std::clamp(places, 0, 15));
    m_set |= kFormat;
    return *this;
}

// Overwrites an id already there, which keeps ids unique in the list; the getter returns the first
// match.
GridStyle& GridStyle::SetUserAttribute(int id, const QVariant& value)
{
    for (auto& a : m_attrs) {
        if (a.first == id) {
            a.second = value;
            return *this;
        }
    }
    m_attrs.emplace_back(id, value);
    return *this;
}

bool GridStyle::HasUserAttribute(int id) const
{
    return std::any_of(m_attrs.begin(), m_attrs.end(), [id](const auto& a) { return a.first == id; });
}

QVariant GridStyle::GetUserAttribute(int id) const
{
    for (const auto& a : m_attrs)
        if (a.first == id)
            return a.second;
    return {};
}

// The value is laid before the figure. Its branch clears this style's figure bit, and the bit
// returns through the final OR only if the upper style brings a figure of its own.
GridStyle& GridStyle::ChangeStyle(const GridStyle& over)
{
    const uint16_t s = over.m_set;
    // A figure belongs to its value's text: another text laid over drops it.
    if (s & kValue) {
        m_value = over.m_value;
        m_set &= ~kFigure;
    }
    if (s & kFigure) m_figure = over.m_figure;
    if (s & kValueType) m_valueType = over.m_valueType;
    if (s & kControl) m_control = over.m_control;
    if (s & kTextColor) m_textColor = over.m_textColor;
    if (s & kInterior) m_interior = over.m_interior;
    if (s & kFontSize) m_fontSize = over.m_fontSize;
    if (s & kBold) m_bold = over.m_bold;
    if (s & kUnderline) m_underline = over.m_underline;
    if (s & kItalic) m_italic = over.m_italic;
    if (s & kAlign) m_align = over.m_align;
    if (s & kWrap) m_wrap = over.m_wrap;
    if (s & kFormat) {
        m_format = over.m_format;
        m_places = over.m_places;
    }
    m_set |= s;
    for (const auto& a : over.m_attrs)
        SetUserAttribute(a.first, a.second);
    return *this;
}

// Text that does not parse as a number is shown as it stands. "1234567" with two places shows as
// "1,234,567.00".
QString GridStyle::DisplayText() const
{
    if (m_format == NumberFormat::Comma && !m_value.isEmpty()) {
        bool ok = false;
        const double v = m_value.toDouble(&ok);
        if (ok)
            return FormatComma(v, m_places);
    }
    return m_value;
}

} // namespace grid
