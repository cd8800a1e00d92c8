/*
 * Turns the typed text into minutes to store, or into a refusal with its message.
 */
#include "appservices/core/UpdateInterval.h"

#include "platform/core/TypedNumber.h"

namespace interval {

Checked Check(const QString& text)
{
    Checked out;
    const typednumber::Reading r = typednumber::Read(text, typednumber::Kind::Whole);
    // Empty text is let through: it counts as 0 below and is raised to 5 with the minimum message.
    if (!r.Ok() && r.status != typednumber::Status::Empty) {
        out.refused = true;
        out.message = typednumber::Refusal(r, text, QString::fromLatin1(kFieldName), typednumber::Kind::Whole);
        return out;
    }
    const double value = r.Ok() ? r.value : 0.0;
    // Bounds are tested on the double, so a figure too large for int is capped before the cast.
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
