#include "appservices/core/FormatFixed.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Rounds the shortest decimal text of |value| (digits with an optional point) half away
// from zero at `decimals` places. Working on the decimal text, not the binary value, makes
// 12.345 give 12.35 as a person expects of money.
std::string RoundDecimal(const std::string& text, int decimals)
{
    std::string intPart = text;
    std::string frac;
    const auto dot = text.find('.');
    if (dot != std::string::npos) {
        intPart = text.substr(0, dot);
        frac = text.substr(dot + 1);
    }
    if (intPart.empty())
        intPart = "0";
    bool roundUp = false;
    if (int(frac.size()) > decimals) {
        roundUp = frac[decimals] >= '5';
        frac.resize(decimals);
    } else {
        frac.append(decimals - frac.size(), '0');
    }
    std::string digits = intPart + frac;
    if (roundUp) {
        int i = int(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
        }
        if (i < 0)
            digits.insert(digits.begin(), '1');
    }
    std::string whole = digits.substr(0, digits.size() - decimals);
    const std::string fraction = digits.substr(digits.size() - decimals);
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    return whole + "." + fraction;
}

} // namespace

QString FormatFixed(double value, int decimals)
{
    decimals = std::clamp(decimals, 0, 29);
    if (!std::isfinite(value))
        return QString();
    char shortest[400];
    const auto res = std::to_chars(shortest, shortest + sizeof shortest, std::fabs(value), std::chars_format::fixed);
    if (res.ec != std::errc())
        return QString();
    // One digit more than shown, rounded; that digit is then cut off.
    std::string text = RoundDecimal(std::string(shortest, res.ptr), decimals + 1);
    text.pop_back();
    // No "-" on a result that rounded to zero.
    const bool zero = text.find_first_not_of("0.") == std::string::npos;
    if (value < 0 && !zero)
        text.insert(text.begin(), '-');
    return QString::fromLatin1(text.c_str());
}
