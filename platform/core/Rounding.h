#pragma once
// The one rounding of money and of every figure shown or kept to a fixed number of decimals.
//
// The rule: a double is read as the decimal of 15 significant digits nearest to it (15 is
// the most digits that every decimal keeps through a double), and that decimal is rounded
// half away from zero at `places` decimals. So a figure worked out from typed ones rounds
// as the decimal it stands for: 5 x 87.285, held as 436.42499999999995, reads 436.425 and
// gives 436.43, as do 37.5 x 16.91 = 634.125 (634.13) and 1.005, held as 1.00499999...
// (1.01). Where those 15 digits end before the digit after the last place kept (a decimal
// exponent above 13 - places: from 1e12 on in cents), the shortest decimal text that reads
// back as the same double (std::to_chars) is rounded instead, so that no place asked for is
// lost: 1e15 + 0.5 keeps its .50 and is 1000000000000001 at 0 places.
//
// As a double the result is the one nearest the rounded decimal; a zero result is +0.0.
// Beyond 2^53 units of the last place kept (90,071,992,547,409.92 in cents) not every
// rounded figure has a double of its own, and the nearest one stands for it. NaN and the
// infinities come back as they are; -9999.0, the missing value, comes back as itself.
//
// Figures well clear of a half at the last place kept are rounded from value x 10^places,
// which gives the same result without making any text.
#include <QString>
#include <cstdint>

namespace rounding {

// A rounded figure: (negative ? -1 : 1) x digits x 10^exponent, with exponent >= -places.
struct Decimal {
    uint64_t digits = 0;    // at most 18 digits
    int exponent = 0;
    bool negative = false;  // never on zero
    // The double nearest the figure (+0.0 for zero).
    double ToDouble() const;
    // The figure in whole units of 10^-places (cents with 2) when it is below 2^53 of them.
    bool Units(int places, int64_t& units) const;
};

// `value` rounded at `places` decimals, 0 or more (fewer are taken as 0); zero for a value
// that is not finite.
Decimal HalfAway(double value, int places);

// `value` rounded at `places` decimals, as a double.
double Rounded(double value, int places);

// The C-locale text of `value` rounded at `places` decimals, with a "0" before the point
// ("634.13", "-0.50", "12" with 0 places); a figure that rounds to 0 carries no "-". Not
// finite: "nan", "inf", "-inf".
QString Fixed(double value, int places);

} // namespace rounding
