/*
 * Folds whole cents into a double before they can overflow, and reads totals from the cents alone
 * while those convert exactly.
 */
#include "portfolio/core/MoneyText.h"

#include <cmath>

namespace portfolio {

void CentsTotal::Spill()
{
    m_beyond += double(m_cents) / 100.0;
    m_cents = 0;
}

double CentsTotal::Value() const
{
    if (m_beyond == 0.0 && m_cents > -(int64_t(1) << 53) && m_cents < (int64_t(1) << 53))
        return double(m_cents) / 100.0 + 0.0;
    return CentsOf(double(m_cents) / 100.0 + m_beyond);
}

} // namespace portfolio
