#include "platform/core/Rounding.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace rounding {

namespace {

using detail::kExactPow10;
using detail::kPow10;
constexpr uint64_t kTwo53 = uint64_t(1) << 53;
// Past this many decimals no double's shortest text is cut (the smallest is 5e-324).
constexpr int kMostPlaces = 400;

// A decimal text in scientific form ("4.36425000000000e+02"): its digits and the power of
// ten of the first one.
struct Digits {
    char digit[20];
    int count = 0;
    int exponent = 0;
};

Digits Parse(const char* text, const char* end)
{
    Digits d;
    const char* e = std::find(text, end, 'e');
    for (const char* c = text; c != e; ++c)
        if (*c != '.')
            d.digit[d.count++] = *c;
    if (++e < end && *e == '+')
        ++e;
    std::from_chars(e, end, d.exponent);
    return d;
}

} // namespace

// The rule worked on the text: the digits cut after `places` decimals, the last kept one
// raised when the first cut one is 5 or more.
Decimal HalfAwayOnText(double value, int places)
{
    places = std::clamp(places, 0, kMostPlaces);
    if (!std::isfinite(value))
        return Decimal{};
    char text[32];
    const double magnitude = std::fabs(value);
    Digits t = Parse(text, std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, 14).ptr);
    if (t.exponent > 13 - places)
        t = Parse(text, std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific).ptr);

    Decimal d;
    const int kept = t.exponent + 1 + places;
    if (kept >= t.count) {
        for (int i = 0; i < t.count; ++i)
            d.digits = d.digits * 10 + uint64_t(t.digit[i] - '0');
        d.exponent = t.exponent - t.count + 1;
    } else if (kept >= 0) {
        for (int i = 0; i < kept; ++i)
            d.digits = d.digits * 10 + uint64_t(t.digit[i] - '0');
        if (t.digit[kept] >= '5')
            ++d.digits;
        d.exponent = -places;
    } else {
        d.exponent = -places;
    }
    d.negative = std::signbit(value) && d.digits != 0;
    return d;
}

double Decimal::ToDouble() const
{
    if (digits == 0)
        return 0.0;
    double v = 0.0;
    if (digits <= kTwo53 && exponent >= -kExactPow10 && exponent <= kExactPow10) {
        // Two exact operands and one correctly rounded operation: the nearest double.
        v = exponent < 0 ? double(digits) / kPow10[-exponent] : double(digits) * kPow10[exponent];
    } else {
        char text[48];
        auto end = std::to_chars(text, text + 24, digits).ptr;
        *end++ = 'e';
        end = std::to_chars(end, text + sizeof text, exponent).ptr;
        std::from_chars(text, end, v);
    }
    return negative ? -v : v;
}

bool UnitsOnText(double value, int places, int64_t& units)
{
    if (!std::isfinite(value))
        return false;
    const Decimal d = HalfAwayOnText(value, places);
    int shift = d.exponent + std::clamp(places, 0, kMostPlaces);
    uint64_t u = d.digits;
    for (; shift > 0 && u != 0; --shift) {
        if (u > kTwo53 / 10)
            return false;
        u *= 10;
    }
    if (u >= kTwo53)
        return false;
    units = d.negative ? -int64_t(u) : int64_t(u);
    return true;
}

double FloatFigure(float value)
{
    if (!std::isfinite(value))
        return double(value);
    char text[32];
    const char* end = std::to_chars(text, text + sizeof text, value).ptr;
    double figure = 0.0;
    std::from_chars(text, end, figure);
    return figure;
}

QString Fixed(double value, int places)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    places = std::clamp(places, 0, kMostPlaces);
    const Decimal d = HalfAway(value, places);
    char digits[24];
    const int count = int(std::to_chars(digits, digits + sizeof digits, d.digits).ptr - digits);
    // The figure times 10^places is `digits` followed by `zeros` zeros.
    const int zeros = d.exponent + places;
    const int total = count + zeros;
    const int wholeCount = std::max(1, total - places);
    QString out(int(d.negative) + wholeCount + (places > 0 ? 1 + places : 0), Qt::Uninitialized);
    QChar* o = out.data();
    if (d.negative)
        *o++ = QLatin1Char('-');
    // Digit i of the figure times 10^places, counted from the left of `total` digits; those
    // before the first are leading zeros.
    const auto digitAt = [&](int i) {
        return i < 0 ? QLatin1Char('0') : i < count ? QLatin1Char(digits[i]) : QLatin1Char('0');
    };
    const int first = total - places - wholeCount;  // negative when the whole part is "0"
    for (int i = 0; i < wholeCount; ++i)
        *o++ = digitAt(first + i);
    if (places > 0) {
        *o++ = QLatin1Char('.');
        for (int i = 0; i < places; ++i)
            *o++ = digitAt(total - places + i);
    }
    return out;
}

} // namespace rounding
