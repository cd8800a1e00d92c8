#pragma once
// Fixed-point text of a money or share amount, as the transaction dialogs show it:
// rounded by the program's one rounding (rounding::HalfAway) at the place after the last
// shown one, then cut to `decimals` places (12.345 and 12.346 give "12.34", 0.0199 gives
// ".02"); no leading zero below 1 (".50"), a bare point with 0 decimals ("3."), "-" in front
// of negative values ("-.50") but not of one the cut leaves at zero. Not finite: empty.
#include <QString>

// decimals is taken within 0..29.
QString FormatFixed(double value, int decimals);
