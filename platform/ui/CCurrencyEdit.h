#pragma once
// An amount edit: the value shows with its currency symbol, thousands separators and at
// least a fixed number of decimals, right aligned ("$10,000.00", "$0.025"); while it is
// being typed the symbol and separators may be left out. Every keystroke is kept; the text
// is read as every typed figure is (platform/core/TypedNumber) and shown formatted only
// where the format reads back as exactly the figure typed.
#include <QLineEdit>

class CCurrencyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CCurrencyEdit(QWidget* parent = nullptr);

    // The value of the text; false when it holds no number.
    bool GetValue(double& value) const;
    // Shows the value in the edit's format.
    void SetValue(double value);

    // "$10,000.00" for 10000 with the default settings, "$0.025" for 0.025: never rounded.
    QString Format(double value) const;
    // Whether a double keeps every digit of the figure in `text` (at most 15 significant
    // digits), so that the amount read is the one typed.
    static bool KeepsEveryDigit(const QString& text);
    // The number in a text of the format, with or without symbol and separators; the
    // separators count only in their places ("25,5" is no amount, not 255).
    bool Parse(const QString& text, double& value) const;

private:
    QString m_symbol = QStringLiteral("$");
    QChar m_thousands = QLatin1Char(',');
    QChar m_decimal = QLatin1Char('.');
    int m_decimals = 2;
};
