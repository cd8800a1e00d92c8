#include "platform/core/Rounding.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace rounding {

namespace {

// Powers of ten a double holds exactly.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kExactPow10 = 22;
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

// The rule worked on the text: the digits cut after `places` decimals, the last kept one
// raised when the first cut one is 5 or more.
Decimal FromText(double value, int places)
{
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

} // namespace

Decimal HalfAway(double value, int places)
{
    places = std::clamp(places, 0, kMostPlaces);
    if (places <= kExactPow10) {
        const double scaled = value * kPow10[places];
        const double magnitude = std::fabs(scaled);
        const double whole = std::floor(scaled);
        const double fraction = scaled - whole;
        // The 15-digit decimal is within half a unit of its 15th digit of the double, and
        // `scaled` within 1.2e-16 of the exact product: together under 0.6e-14 of it. Farther
        // than 1e-14 of it from a half, the decimal rounds as `scaled` does. From 5e13 on no
        // fraction is that far, and the text decides (as it does for NaN and the infinities).
        if (std::fabs(fraction - 0.5) > magnitude * 1e-14) {
            const double k = fraction > 0.5 ? whole + 1.0 : whole;
            Decimal d;
            d.digits = uint64_t(std::fabs(k));
            d.exponent = -places;
            d.negative = k < 0.0;
            return d;
        }
    }
    return FromText(value, places);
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

bool Decimal::Units(int places, int64_t& units) const
{
    int shift = exponent + places;
    if (shift < 0)
        return false;
    uint64_t u = digits;
    for (; shift > 0 && u != 0; --shift) {
        if (u >= kTwo53 / 10 + 1)
            return false;
        u *= 10;
    }
    if (u >= kTwo53)
        return false;
    units = negative ? -int64_t(u) : int64_t(u);
    return true;
}

double Rounded(double value, int places)
{
    if (!std::isfinite(value))
        return value;
    return HalfAway(value, places).ToDouble();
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
