#include "portfolio/core/MoneyText.h"

#include <algorithm>
#include <cmath>

namespace portfolio {

double RoundedTo(double value, int places)
{
    places = std::clamp(places, 0, 15);
    const double scale = std::pow(10.0, places);
    const double scaled = value * scale;
    if (!std::isfinite(scaled) || std::fabs(value) >= 1e15)
        return value;
    // Read through its shortest decimal text, so that the figure the user sees is rounded.
    const double shown = QString::number(scaled, 'g', 15).toDouble();
    return std::round(shown) / scale + 0.0;
}

QString FixedText(double value, int places)
{
    places = std::clamp(places, 0, 15);
    const double rounded = RoundedTo(value, places);
    // The nearest double to a figure of `places` decimals prints back as that figure.
    return QString::number(rounded == 0.0 ? 0.0 : rounded, 'f', places);
}

} // namespace portfolio
