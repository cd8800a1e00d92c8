#include "appservices/core/UpdateInterval.h"

#include <cstdlib>

namespace interval {

Checked Check(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    const long value = std::strtol(bytes.constData(), nullptr, 10);
    Checked out;
    if (value < kMinimumMinutes) {
        out.minutes = kMinimumMinutes;
        out.message = QStringLiteral("The minimum update interval is 5 minutes.");
    } else if (value > kMaximumMinutes) {
        out.minutes = kMaximumMinutes;
        out.message = QStringLiteral("The maximum update interval is 8 hours.");
    } else {
        out.minutes = int(value);
    }
    return out;
}

} // namespace interval
