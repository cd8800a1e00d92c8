#include "platform/ui/CCurrencyEdit.h"

#include <QRegularExpressionValidator>
#include <cmath>

CCurrencyEdit::CCurrencyEdit(QWidget* parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\s*\\$?\\s*[0-9,]*(\\.[0-9]*)?\\s*")), this));
    // Formatted again when the user leaves the field or presses Enter.
    connect(this, &QLineEdit::editingFinished, this, [this] {
        double value = 0;
        if (GetValue(value))
            SetValue(value);
    });
}

QString CCurrencyEdit::Format(double value) const
{
    const bool negative = value < 0;
    QString digits = QString::number(std::fabs(value), 'f', m_decimals);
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

bool CCurrencyEdit::Parse(const QString& text, double& value) const
{
    QString plain = text.trimmed();
    plain.remove(m_symbol).remove(m_thousands).remove(QLatin1Char(' '));
    if (m_decimal != QLatin1Char('.'))
        plain.replace(m_decimal, QLatin1Char('.'));
    if (plain.isEmpty())
        return false;
    bool ok = false;
    const double v = plain.toDouble(&ok); // C locale: '.' is the point
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool CCurrencyEdit::GetValue(double& value) const { return Parse(text(), value); }

void CCurrencyEdit::SetValue(double value) { setText(Format(value)); }
