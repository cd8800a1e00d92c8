/*
 * Moves price bars between memory and a company's cache file by copying bytes unchanged, which
 * relies on PriceBarRecord having the same packed 32-byte layout in both. FilePath builds the path
 * that Read and Write take.
 */
#include "chart/core/PriceCache.h"

#include "platform/core/SafeSave.h"

#include <QFile>
#include <cstring>

namespace pricecache {

QString FileName(int32_t companyId)
{
    return QStringLiteral("F%1.kwd").arg(companyId);
}

QString FilePath(const QString& folder, int32_t companyId)
{
    QString path = folder;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + FileName(companyId);
}

bool Read(const QString& path, std::vector<PriceBarRecord>& records)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // Whole-number division leaves out a partial record at the end: 100 bytes give 3 records and
    // the last 4 bytes are ignored.
    const size_t count = size_t(bytes.size()) / sizeof(PriceBarRecord);
    records.resize(count);
    if (count > 0)
        std::memcpy(records.data(), bytes.constData(), count * sizeof(PriceBarRecord));
    return true;
}

Result Write(const QString& path, const PriceBarRecord* records, int count)
{
    QByteArray bytes;
    // A count of zero or less writes an empty file, which Read returns as no records.
    if (count > 0)
        bytes = QByteArray(reinterpret_cast<const char*>(records), qsizetype(count) * qsizetype(sizeof(PriceBarRecord)));
    const Result written = safesave::WriteFile(path, bytes);
    if (!written)
        return Result::Fail(QStringLiteral("Unable to create cache file. Be sure you have sufficient disk space."));
    return Result::Ok();
}

} // namespace pricecache
