#include "platform/core/Rounding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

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

// The shortest digits of a float, by Ryu's method (Ulf Adams, 2018) for 32-bit floats:
// std::to_chars finds the same digits, but through its text at some 40 ns a float, too slow
// for the statistics of a whole list. The float is m2 x 2^e2; the decimals that read back as
// it lie between the midpoints to its neighbours, mm and mp (in quarters of its last place,
// mv being the float itself). All three are scaled by one power of ten to the point where the
// interval holds one or more whole numbers, with 64-bit approximations of the powers of five
// that are exact enough for every float; digits are then cut from all three while the cut
// interval still holds a whole number, and the last cut digit rounds what is left of mv.
constexpr int kFloatMantissaBits = 23;
constexpr int kFloatBias = 127;
constexpr int kPow5InverseBits = 59;
constexpr int kPow5Bits = 61;

// ceil(log2(5^e)) for 1 <= e <= 3528, and 1 for e = 0.
constexpr int Pow5Bits(int e)
{
    return int((uint32_t(e) * 1217359u) >> 19) + 1;
}
// floor(log10(2^e)) for 0 <= e <= 1650.
constexpr int Log10Pow2(int e)
{
    return int((uint32_t(e) * 78913u) >> 18);
}
// floor(log10(5^e)) for 0 <= e <= 2620.
constexpr int Log10Pow5(int e)
{
    return int((uint32_t(e) * 732923u) >> 20);
}

using Wide = unsigned __int128;

struct Pow5Tables {
    // 2^(Pow5Bits(q) - 1 + 59) / 5^q, plus one, for 10^-q of the floats of 2^0 and above.
    uint64_t inverse[31] = {};
    // The first 61 bits of 5^i, for 10^q of the floats below 1.
    uint64_t power[48] = {};
};

constexpr Pow5Tables MakePow5Tables()
{
    Pow5Tables t;
    Wide pow5 = 1;
    for (int i = 0; i < 48; ++i, pow5 *= 5) {
        const int bits = Pow5Bits(i);
        t.power[i] = uint64_t(bits >= kPow5Bits ? pow5 >> (bits - kPow5Bits) : pow5 << (kPow5Bits - bits));
        if (i < 31) {
            // 5^i divides no power of two but the first, so (2^128 - 1) / 5^i is 2^128 / 5^i.
            const int shift = bits - 1 + kPow5InverseBits;
            t.inverse[i] = uint64_t((shift == 128 ? ~Wide(0) : Wide(1) << shift) / pow5) + 1;
        }
    }
    return t;
}
constexpr Pow5Tables kPow5 = MakePow5Tables();

uint32_t MulShift(uint32_t m, uint64_t factor, int shift)
{
    return uint32_t((Wide(m) * factor) >> shift);
}

bool MultipleOfPowerOf5(uint32_t value, int p)
{
    int count = 0;
    for (; value % 5 == 0; value /= 5)
        ++count;
    return count >= p;
}

bool MultipleOfPowerOf2(uint32_t value, int p)
{
    return (value & ((1u << p) - 1)) == 0;
}

struct ShortestDigits {
    uint32_t digits;
    int exponent;
};

// The digits of the finite, non-zero float of these fields.
ShortestDigits Shortest(uint32_t ieeeMantissa, uint32_t ieeeExponent)
{
    int e2 = 0;
    uint32_t m2 = 0;
    if (ieeeExponent == 0) {
        e2 = 1 - kFloatBias - kFloatMantissaBits - 2;
        m2 = ieeeMantissa;
    } else {
        e2 = int(ieeeExponent) - kFloatBias - kFloatMantissaBits - 2;
        m2 = (1u << kFloatMantissaBits) | ieeeMantissa;
    }
    // A float read back rounds to the even one on a tie: an even float owns its midpoints.
    const bool acceptBounds = (m2 & 1) == 0;
    const uint32_t mv = 4 * m2;
    const uint32_t mp = 4 * m2 + 2;
    // The gap below a power of two is half the one above.
    const uint32_t mmShift = ieeeMantissa != 0 || ieeeExponent <= 1;
    const uint32_t mm = 4 * m2 - 1 - mmShift;

    uint32_t vr = 0, vp = 0, vm = 0;
    int e10 = 0;
    bool vmIsTrailingZeros = false, vrIsTrailingZeros = false;
    uint32_t lastRemovedDigit = 0;
    if (e2 >= 0) {
        const int q = Log10Pow2(e2);
        e10 = q;
        const int k = kPow5InverseBits + Pow5Bits(q) - 1;
        const int i = -e2 + q + k;
        vr = MulShift(mv, kPow5.inverse[q], i);
        vp = MulShift(mp, kPow5.inverse[q], i);
        vm = MulShift(mm, kPow5.inverse[q], i);
        if (q != 0 && (vp - 1) / 10 <= vm / 10) {
            // No digit is cut below, but the one after the last kept still rounds mv.
            const int l = kPow5InverseBits + Pow5Bits(q - 1) - 1;
            lastRemovedDigit = MulShift(mv, kPow5.inverse[q - 1], -e2 + q - 1 + l) % 10;
        }
        if (q <= 9) {
            // Only one of mp, mv and mm can be a multiple of 5, if any.
            if (mv % 5 == 0)
                vrIsTrailingZeros = MultipleOfPowerOf5(mv, q);
            else if (acceptBounds)
                vmIsTrailingZeros = MultipleOfPowerOf5(mm, q);
            else
                vp -= MultipleOfPowerOf5(mp, q);
        }
    } else {
        const int q = Log10Pow5(-e2);
        e10 = q + e2;
        const int i = -e2 - q;
        const int k = Pow5Bits(i) - kPow5Bits;
        int j = q - k;
        vr = MulShift(mv, kPow5.power[i], j);
        vp = MulShift(mp, kPow5.power[i], j);
        vm = MulShift(mm, kPow5.power[i], j);
        if (q != 0 && (vp - 1) / 10 <= vm / 10) {
            j = q - 1 - (Pow5Bits(i + 1) - kPow5Bits);
            lastRemovedDigit = MulShift(mv, kPow5.power[i + 1], j) % 10;
        }
        if (q <= 1) {
            // mv = 4 x m2 has two trailing zero bits; mm has one when mmShift is 1, and mp
            // always has one.
            vrIsTrailingZeros = true;
            if (acceptBounds)
                vmIsTrailingZeros = mmShift == 1;
            else
                --vp;
        } else if (q < 31) {
            vrIsTrailingZeros = MultipleOfPowerOf2(mv, q - 1);
        }
    }

    int removed = 0;
    // Cuts the last digit of all three, keeping the one cut from mv.
    const auto cut = [&] {
        lastRemovedDigit = vr % 10;
        vr /= 10;
        vp /= 10;
        vm /= 10;
        ++removed;
    };
    uint32_t output = 0;
    if (vmIsTrailingZeros || vrIsTrailingZeros) {
        // The interval's lower end or the float itself may be a decimal that the cut digits
        // leave whole (rare).
        while (vp / 10 > vm / 10) {
            vmIsTrailingZeros &= vm % 10 == 0;
            vrIsTrailingZeros &= lastRemovedDigit == 0;
            cut();
        }
        if (vmIsTrailingZeros) {
            while (vm % 10 == 0) {
                vrIsTrailingZeros &= lastRemovedDigit == 0;
                cut();
            }
        }
        // Exactly half way between two: the even one.
        if (vrIsTrailingZeros && lastRemovedDigit == 5 && vr % 2 == 0)
            lastRemovedDigit = 4;
        output = vr + ((vr == vm && (!acceptBounds || !vmIsTrailingZeros)) || lastRemovedDigit >= 5);
    } else {
        while (vp / 10 > vm / 10)
            cut();
        output = vr + (vr == vm || lastRemovedDigit >= 5);
    }
    return ShortestDigits{output, e10 + removed};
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

Decimal FloatDecimal(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const uint32_t mantissa = bits & ((1u << kFloatMantissaBits) - 1);
    const uint32_t exponent = (bits >> kFloatMantissaBits) & 0xff;
    if (exponent == 0xff || (exponent == 0 && mantissa == 0))
        return Decimal{};
    ShortestDigits s = Shortest(mantissa, exponent);
    for (; s.digits % 10 == 0; s.digits /= 10)
        ++s.exponent;
    return Decimal{s.digits, s.exponent, (bits >> 31) != 0};
}

double FloatFigure(float value)
{
    if (!std::isfinite(value) || value == 0.0f)
        return double(value);
    return FloatDecimal(value).ToDouble();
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
