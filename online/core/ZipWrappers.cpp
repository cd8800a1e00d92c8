/*
 * Turns the profile's megabyte setting into the byte limit for extractions.
 */
#include "online/core/ZipWrappers.h"

#include "platform/core/Profile.h"

#include <algorithm>

ziparchive::ExtractLimits ExtractionLimits()
{
    ziparchive::ExtractLimits limits;
    const int mb = Profile::User().GetInt(QStringLiteral("Settings"), QStringLiteral("MaxExtractMB"), int(limits.maxTotalBytes >> 20));
    // Widened before the shift: 4096 << 20 overflows a 32-bit int.
    limits.maxTotalBytes = qint64(std::max(mb, 1)) << 20;
    return limits;
}
