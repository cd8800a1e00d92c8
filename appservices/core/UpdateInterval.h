#pragma once
// The intraday update interval typed on the Connection page: read as a decimal number
// (leading blanks, an optional sign, digits; 0 without digits) and kept within 5 to
// 480 minutes, with the message that says which bound was applied.
#include <QString>

namespace interval {

constexpr int kMinimumMinutes = 5;
constexpr int kMaximumMinutes = 480;

struct Checked {
    int minutes = kMinimumMinutes;  // the value stored
    QString message;                // empty when the text was inside the bounds
};

Checked Check(const QString& text);

} // namespace interval
