#include "screening/core/TickerListFile.h"

#include "platform/core/SafeSave.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>

namespace tickerlist {

QString ReadFailureMessage() { return QStringLiteral("Unable to open ticker list -  read failure - 002!"); }
QString WriteFailureMessage() { return QStringLiteral("Unable to save ticker list -  write failure - 002!"); }

std::vector<int32_t> Decode(const QByteArray& bytes)
{
    const qsizetype count = std::min<qsizetype>(bytes.size() / 4, kMaxIds);
    std::vector<int32_t> ids(static_cast<std::size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        ids[std::size_t(i)] = qFromLittleEndian<int32_t>(bytes.constData() + i * 4);
    return ids;
}

QByteArray Encode(const std::vector<int32_t>& ids)
{
    const std::size_t count = std::min<std::size_t>(ids.size(), kMaxIds);
    QByteArray bytes(qsizetype(count * 4), '\0');
    for (std::size_t i = 0; i < count; ++i)
        qToLittleEndian<int32_t>(ids[i], bytes.data() + i * 4);
    return bytes;
}

Result Read(const QString& path, std::vector<int32_t>& ids)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result::Fail(ReadFailureMessage());
    const QByteArray bytes = file.read(qint64(kMaxIds) * 4);
    if (file.error() != QFileDevice::NoError)
        return Result::Fail(ReadFailureMessage());
    ids = Decode(bytes);
    return Result::Ok();
}

Result Write(const QString& path, const std::vector<int32_t>& ids)
{
    if (!safesave::WriteFile(path, Encode(ids)))
        return Result::Fail(WriteFailureMessage());
    return Result::Ok();
}

} // namespace tickerlist
