#pragma once
// The one rounding of money and of every figure shown or kept to a fixed number of decimals.
//
// The rule: a double is read as the decimal of 15 significant digits nearest to it (15 is
// the most digits that every decimal keeps through a double), and that decimal is rounded
// half away from zero at `places` decimals. So a figure worked out from typed ones rounds
// as the decimal it stands for: 5 x 87.285, held as 436.42499999999995, reads 436.425 and
// gives 436.43, as do 37.5 x 16.91 = 634.125 (634.13) and 1.005, held as 1.00499999...
// (1.01). Where those 15 digits end before the digit after the last place kept (their
// first digit stands for 10^e with e > 13 - places: from 1e12 on in cents), the shortest
// decimal text that reads back as the same double (std::to_chars) is rounded instead, so
// that no place asked for is lost: 1e15 + 0.5 keeps its .50 and is 1000000000000001 at 0
// places.
//
// As a double the result is the one nearest the rounded decimal; a zero result is +0.0.
// Beyond 2^53 units of the last place kept (90,071,992,547,409.92 in cents) not every
// rounded figure has a double of its own, and the nearest one stands for it. NaN and the
// infinities come back as they are; -9999.0, the missing value, comes back as itself.
//
// Figures well clear of a half at the last place kept are rounded from value x 10^places,
// which gives the same result without making any text.
#include <QString>
#include <cmath>
#include <cstdint>

namespace rounding {

// A rounded figure: (negative ? -1 : 1) x digits x 10^exponent, with exponent >= -places.
struct Decimal {
    uint64_t digits = 0;    // at most 18 digits
    int exponent = 0;
    bool negative = false;  // never on zero
    // The double nearest the figure (+0.0 for zero).
    double ToDouble() const;
};

// A whole number as a figure.
inline Decimal WholeDecimal(int64_t value)
{
    return Decimal{value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value), 0, value < 0};
}

// `figure` times 10^power, exactly (a figure kept in hundredths is its whole number shifted by -2).
inline Decimal Shifted(Decimal figure, int power)
{
    if (figure.digits != 0)
        figure.exponent += power;
    return figure;
}

// `value` rounded at `places` decimals, 0 or more (fewer are taken as 0); zero for a value
// that is not finite.
inline Decimal HalfAway(double value, int places);

// `value` rounded at `places` decimals, as a double.
inline double Rounded(double value, int places);

// `value` rounded at `places` decimals in whole units of the last place (cents with 2);
// false when it is not finite or comes to 2^53 units or more.
inline bool Units(double value, int places, int64_t& units);

// The C-locale text of `value` rounded at `places` decimals, with a "0" before the point
// ("634.13", "-0.50", "12" with 0 places); a figure that rounds to 0 carries no "-". Not
// finite: "nan", "inf", "-inf".
QString Fixed(double value, int places);

// The decimal a float stands for: the shortest that reads back as the same float, at any
// magnitude (16.05f, held as 16.0499992370605..., is 1605 x 10^-2; 123456790f, held as
// 123456792, is 12345679 x 10^1), the nearest to the float where two are as short. Zero for
// a value that is not finite.
Decimal FloatDecimal(float value);

// The figure a float stands for, as the double nearest to it: FloatDecimal's decimal, so that
// a figure kept as a float rounds as the decimal it was kept from. NaN, the infinities and
// zeros come back as they are.
double FloatFigure(float value);

// HalfAway and Units always worked on the text, as they are for figures near a half.
Decimal HalfAwayOnText(double value, int places);
bool UnitsOnText(double value, int places, int64_t& units);

namespace detail {
// Powers of ten a double holds exactly.
inline constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline constexpr int kExactPow10 = 22;

// The rounded figure in units of 10^-places, when `value` is clear of a half at the place
// kept. The 15-digit decimal is within half a unit of its 15th digit of the double, and
// value x 10^places within 1.2e-16 of the exact product: together under 0.6e-14 of it.
// Farther than 1e-14 of it from a half, the decimal rounds as the product does. From 5e13
// on no fraction is that far, and the text decides (as it does for NaN and the infinities).
inline bool ClearOfAHalf(double value, int places, double& units)
{
    if (places > kExactPow10)
        return false;
    const double scaled = value * kPow10[places];
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (!(std::fabs(fraction - 0.5) > std::fabs(scaled) * 1e-14))
        return false;
    units = fraction > 0.5 ? whole + 1.0 : whole;
    return true;
}
} // namespace detail

inline Decimal HalfAway(double value, int places)
{
    places = places < 0 ? 0 : places;
    if (double k = 0.0; detail::ClearOfAHalf(value, places, k))
        return Decimal{uint64_t(std::fabs(k)), -places, k < 0.0};
    return HalfAwayOnText(value, places);
}

inline double Rounded(double value, int places)
{
    places = places < 0 ? 0 : places;
    if (double k = 0.0; detail::ClearOfAHalf(value, places, k))
        return k / detail::kPow10[places] + 0.0;
    if (!std::isfinite(value))
        return value;
    return HalfAwayOnText(value, places).ToDouble();
}

inline bool Units(double value, int places, int64_t& units)
{
    places = places < 0 ? 0 : places;
    if (double k = 0.0; detail::ClearOfAHalf(value, places, k)) {
        units = int64_t(k);
        return true;
    }
    return UnitsOnText(value, places, units);
}

} // namespace rounding
