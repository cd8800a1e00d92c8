/*
 * Formats a time in the C locale and takes the marker from the hour: 11:59 gives AM, 12:00 PM.
 */
#include "platform/core/PrintDate.h"

#include <QLocale>

namespace gridprint {

QString PrintDateText(const QDateTime& time)
{
    return QLocale::c().toString(time, QStringLiteral("MMM dd, yyyy HH:mm ")) +
           (time.time().hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

} // namespace gridprint
