#include "appservices/core/FormatFixed.h"

#include "platform/core/Rounding.h"

#include <algorithm>
#include <cmath>

QString FormatFixed(double value, int decimals)
{
    decimals = std::clamp(decimals, 0, 29);
    if (!std::isfinite(value))
        return QString();
    // One digit more than shown, rounded; that digit is then cut off.
    QString text = rounding::Fixed(value, decimals + 1);
    text.chop(1);
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        text.remove(0, 1);
    if (text.startsWith(QLatin1String("0.")))
        text.remove(0, 1);
    // No "-" on a result that the cut left at zero.
    const bool zero = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('.'); });
    return negative && !zero ? QLatin1Char('-') + text : text;
}
