/*
 * Turns company ids into the bytes of a ticker list and saves them, with Write passing Encode's
 * whole image to safesave in one call.
 */
#include "screening/core/TickerListFile.h"

#include "platform/core/SafeSave.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>

namespace tickerlist {

QString WriteFailureMessage() { return QStringLiteral("Unable to save ticker list -  write failure - 002!"); }

QByteArray Encode(const std::vector<int32_t>& ids)
{
    // Ids past kMaxIds are dropped without an error; an empty list gives an empty image.
    const std::size_t count = std::min<std::size_t>(ids.size(), kMaxIds);
    QByteArray bytes(qsizetype(count * 4), '\0');
    for (std::size_t i = 0; i < count; ++i)
        qToLittleEndian<int32_t>(ids[i], bytes.data() + i * 4);
    return bytes;
}

Result Write(const QString& path, const std::vector<int32_t>& ids)
{
    if (!safesave::WriteFile(path, Encode(ids)))
        return Result::Fail(WriteFailureMessage());
    return Result::Ok();
}

} // namespace tickerlist
