#include "portfolio/core/MoneyText.h"

#include <cmath>

namespace portfolio {

namespace {
constexpr int64_t kSpill = int64_t(1) << 62;
}

void CentsTotal::Add(double amount)
{
    int64_t cents = 0;
    if (!std::isfinite(amount) || !rounding::HalfAway(amount, 2).Units(2, cents)) {
        m_beyond += CentsOf(amount);
        return;
    }
    // Each amount is below 2^53 cents: a sum kept below 2^62 cannot overflow.
    m_cents += cents;
    if (m_cents >= kSpill || m_cents <= -kSpill) {
        m_beyond += double(m_cents) / 100.0;
        m_cents = 0;
    }
}

double CentsTotal::Value() const
{
    if (m_beyond == 0.0 && m_cents > -(int64_t(1) << 53) && m_cents < (int64_t(1) << 53))
        return double(m_cents) / 100.0 + 0.0;
    return CentsOf(double(m_cents) / 100.0 + m_beyond);
}

} // namespace portfolio
