#pragma once
// The intraday update interval typed on the Connection page: a whole number of minutes read
// by the one reader of typed figures (an empty box reads as 0), kept within 5 to 480
// minutes with the message that says which bound was applied.
#include <QString>

namespace interval {

constexpr int kMinimumMinutes = 5;
constexpr int kMaximumMinutes = 480;

struct Checked {
    int minutes = kMinimumMinutes;  // the value stored
    QString message;                // the bound applied, or the refusal; empty when the text was inside the bounds
    bool refused = false;           // no whole number of minutes ("7.9", "abc"): nothing is stored
};

// The field's name in a refusal.
inline const char* const kFieldName = "Update intraday every";

Checked Check(const QString& text);

} // namespace interval
