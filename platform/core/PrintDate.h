#pragma once
// The date line of every printout, grids and pages alike.
#include <QDateTime>
#include <QString>

namespace gridprint {

// "Dec 15, 2026 17:07 PM": the hour 00-23 followed by the AM/PM marker, month names in
// English whatever the user's locale.
QString PrintDateText(const QDateTime& time);

} // namespace gridprint
