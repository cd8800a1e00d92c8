#include "portfolio/ui/IntervalBox.h"

#include "platform/core/TypedNumber.h"
#include "platform/ui/CPropertySheet.h"

#include <QLineEdit>
#include <QLocale>
#include <QStyleOptionSpinBox>
#include <algorithm>
#include <limits>

IntervalBox::IntervalBox(QWidget* parent) : QAbstractSpinBox(parent)
{
    // Not QSpinBox: it puts the last value it could read back in place of a text it cannot
    // read whenever the focus leaves, so the user would see a period other than the one OK
    // then refuses. This box never rewrites the text but for the arrows and setValue.
    lineEdit()->setAccessibleName(QStringLiteral("Update every"));
    lineEdit()->setText(QString::number(m_value));
}

int IntervalBox::maximum() const { return std::numeric_limits<int>::max() / 60000; }

void IntervalBox::setValue(int minutes)
{
    m_value = std::clamp(minutes, minimum(), maximum());
    lineEdit()->setText(QString::number(m_value));
}

bool IntervalBox::Take()
{
    double v = 0.0;
    if (!TakeFigure(lineEdit(), &v, {typednumber::Kind::Whole}))
        return false;
    if (v < minimum() || v > maximum()) {
        RefuseEntry(lineEdit(), QStringLiteral("Please enter an integer between %1 and %2.").arg(minimum()).arg(maximum()));
        return false;
    }
    setValue(int(v));
    return true;
}

void IntervalBox::stepBy(int steps)
{
    // From the typed period when it reads as one, else from the last one taken.
    const typednumber::Reading r = typednumber::Read(lineEdit()->text(), typednumber::Kind::Whole);
    const int from = r.Ok() && r.value >= minimum() && r.value <= maximum() ? int(r.value) : m_value;
    setValue(std::clamp(from + steps, kLowest, kHighest));
    lineEdit()->selectAll();
}

// Every keystroke is kept (a text the box cannot take is only Intermediate): dropping what it
// did not expect made "1e3" 13 and "-3" 3. OK reads the text and refuses it. Only a key or a
// paste that would make the text longer than the box shows is refused, whole.
QValidator::State IntervalBox::validate(QString& text, int&) const
{
    if (text.size() > kLongestText)
        return QValidator::Invalid;
    const typednumber::Reading r = typednumber::Read(text, typednumber::Kind::Whole);
    return r.Ok() && r.value >= minimum() && r.value <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

// QAbstractSpinBox measures the texts of a range it keeps itself; this box keeps none there, so
// it would be one character wide. It is as wide as its largest period written every way the
// reader takes it ("35791", "35,791", "35.791"), with a sign before it, and as the longest text
// it takes of the characters a figure is written with ("000000035791"): what is typed short of
// that ("1.000", "2,5", "-3") shows whole too.
QSize IntervalBox::sizeHint() const
{
    ensurePolished();
    const QFontMetrics metrics(fontMetrics());
    const QLocale locale;
    int widest = 0;
    for (const QString& figure : {QString::number(maximum()), locale.toString(maximum()), QLocale::c().toString(maximum())})
        for (const QString& sign : {QStringLiteral("-"), locale.negativeSign()})
            widest = std::max(widest, metrics.horizontalAdvance(sign + figure + QLatin1Char(' ')));
    int widestChar = 0;
    for (const QChar c : QStringLiteral("0123456789+-.,' ") + locale.groupSeparator() + locale.decimalPoint() + locale.negativeSign())
        widestChar = std::max(widestChar, metrics.horizontalAdvance(c));
    widest = std::max(widest, widestChar * kLongestText);
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    // The 2 is room for the cursor, as QAbstractSpinBox leaves it.
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option, QSize(widest + 2, lineEdit()->sizeHint().height()), this);
}

QSize IntervalBox::minimumSizeHint() const { return sizeHint(); }

QAbstractSpinBox::StepEnabled IntervalBox::stepEnabled() const
{
    StepEnabled e = StepNone;
    if (m_value < kHighest)
        e |= StepUpEnabled;
    if (m_value > kLowest)
        e |= StepDownEnabled;
    return e;
}
