#pragma once
// The portfolio's money, booked and shown to the cent by the program's one rounding
// (platform/core/Rounding.h), and totals that are the exact sums of the amounts their rows
// show. No widgets.
#include "platform/core/Rounding.h"

#include <cstdint>

namespace portfolio {

// An amount of money to the cent: the total a transaction lists and the cash it moves.
inline double CentsOf(double amount) { return rounding::Rounded(amount, 2); }

// A total of amounts each taken to the cent, kept in whole cents so that it is their exact
// sum. Amounts of 2^53 cents or more, and sums that would pass 2^62 cents, are added as
// doubles beside the cents; NaN and the infinities make the total what they make a sum.
class CentsTotal {
public:
    void Add(double amount)
    {
        int64_t cents = 0;
        if (!rounding::Units(amount, 2, cents)) {
            m_beyond += CentsOf(amount);
            return;
        }
        // Each amount is below 2^53 cents: a sum kept below 2^62 cannot overflow.
        m_cents += cents;
        if (m_cents >= kSpill || m_cents <= -kSpill)
            Spill();
    }
    // The total to the cent.
    double Value() const;

private:
    static constexpr int64_t kSpill = int64_t(1) << 62;
    void Spill();

    int64_t m_cents = 0;
    double m_beyond = 0.0;
};

} // namespace portfolio
