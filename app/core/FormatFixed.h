#pragma once
// Fixed-point text of a money or share amount, as the transaction dialogs show it:
// rounded half away from zero to `decimals` places, no leading zero below 1 (".50"),
// a bare point with 0 decimals ("3."), "-" in front of negative values ("-.50").
#include <QString>

// decimals is taken within 0..29. The buffer must hold kFormatFixedBufferSize characters;
// longer results are cut to fit.
inline constexpr int kFormatFixedBufferSize = 64;
void FormatFixed(char* buffer, double value, int decimals);
QString FormatFixed(double value, int decimals);
