#include "platform/ui/CCurrencyEdit.h"

#include "platform/core/TypedNumber.h"

#include <cmath>

CCurrencyEdit::CCurrencyEdit(QWidget* parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // No keystroke is filtered: a mask that drops what it does not expect changes the figure
    // ("1e3" would become 13). What the reader cannot take stays as typed for OK to refuse;
    // an amount it reads is formatted again when the user leaves the field or presses Enter,
    // unless the format would show digits other than those typed.
    connect(this, &QLineEdit::editingFinished, this, [this] {
        double value = 0;
        if (GetValue(value) && KeepsEveryDigit(text()))
            SetValue(value);
    });
}

QString CCurrencyEdit::Format(double value) const
{
    const bool negative = value < 0;
    QString digits = typednumber::ShowUnambiguous(std::fabs(value), m_decimals);
    QString whole = digits, fraction;
    if (const qsizetype point = digits.indexOf(QLatin1Char('.')); point >= 0) {
        whole = digits.left(point);
        fraction = digits.mid(point + 1);
    }
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, m_thousands);
    QString text = (negative ? QStringLiteral("-") : QString()) + m_symbol + whole;
    if (m_decimals > 0)
        text += m_decimal + fraction;
    return text;
}

bool CCurrencyEdit::KeepsEveryDigit(const QString& text)
{
    // The digits before any power of ten, without the zeros that only place the point.
    QString digits;
    for (const QChar c : text) {
        if (c == QLatin1Char('e') || c == QLatin1Char('E'))
            break;
        if (c.isDigit())
            digits += c;
    }
    while (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    return digits.size() <= 15;
}

bool CCurrencyEdit::Parse(const QString& text, double& value) const
{
    // Typed figures are read one way throughout the program: "," only between thousands.
    const typednumber::Reading r = typednumber::Read(text);
    if (!r.Ok())
        return false;
    value = r.value;
    return true;
}

bool CCurrencyEdit::GetValue(double& value) const { return Parse(text(), value); }

void CCurrencyEdit::SetValue(double value) { setText(Format(value)); }
