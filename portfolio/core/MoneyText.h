#pragma once
// The one rounding of the portfolio's money, for what is booked and for what is shown: half
// away from zero at the last place kept, worked on the figure's shortest decimal text, so
// that 436.425 (held as 436.42499...) and 634.125 round up as a person rounds them and a
// figure shows as it is booked. No widgets.
#include <QString>

namespace portfolio {

// `value` rounded at `places` decimals (0 to 15); values of 1e15 and more, and values that
// are not finite, come back as they are.
double RoundedTo(double value, int places);
// An amount of money to the cent: the total a transaction lists and the cash it moves.
inline double CentsOf(double amount) { return RoundedTo(amount, 2); }
// The C-locale text of `value` at `places` decimals by that rounding ("634.13", "-0.50");
// a value that rounds to 0 carries no "-".
QString FixedText(double value, int places);

} // namespace portfolio
