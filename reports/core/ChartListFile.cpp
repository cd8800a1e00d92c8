/*
 * Converts a chart list to and from a flat run of 32-bit integers and saves or loads it as a file.
 * Save goes through ToBytes and Load through FromBytes, so the two must agree on the field order:
 * five head fields at offsets 0 to 16, then the ids from offset 20. Failures come back as a Result
 * with a message to show.
 */
#include "reports/core/ChartListFile.h"

#include "platform/core/SafeSave.h"

#include <QDateTime>
#include <QFile>
#include <cstring>

namespace chartlist {

namespace {

void Append(QByteArray& out, int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

// Does no bounds check, so the caller must know that four bytes follow the offset. The copy also
// avoids reading an int through a misaligned pointer.
int32_t At(const QByteArray& bytes, int offset)
{
    int32_t v = 0;
    std::memcpy(&v, bytes.constData() + offset, 4);
    return v;
}

} // namespace

QByteArray ToBytes(const ChartList& list)
{
    QByteArray out;
    Append(out, list.from);
    Append(out, list.to);
    Append(out, list.logScale);
    Append(out, list.command);
    Append(out, list.style);
    // Ids past the tenth are dropped, which keeps the image at 60 bytes or fewer.
    for (size_t i = 0; i < list.ids.size() && i < size_t(kMaxCompanies); ++i)
        Append(out, list.ids[i]);
    return out;
}

Result FromBytes(const QByteArray& bytes, ChartList& out)
{
    static const char* const kReadFailures[] = {
        "Unable to read chart date -  read failure - 000!", "Unable to read chart date -  read failure - 001!",
        "Unable to read chart scale type -  read failure - 002!", "Unable to read chart data type -  read failure - 003!",
        "Unable to read chart style -  read failure - 004!"};
    // The first field that does not fit selects the message. A file of 10 bytes holds both dates
    // but not the 12 bytes needed for the third field, so it reports failure 002.
    for (int field = 0; field < 5; ++field)
        if (bytes.size() < (field + 1) * 4)
            return Result::Fail(QString::fromLatin1(kReadFailures[field]));
    // Filled apart from the caller's list, which therefore stays unchanged on failure.
    ChartList list;
    list.from = At(bytes, 0);
    list.to = At(bytes, 4);
    list.logScale = At(bytes, 8);
    list.command = At(bytes, 12);
    list.style = At(bytes, 16);
    if ((list.logScale != 0 && list.logScale != 1) || list.command < kFirstChartCommand ||
        list.command > kLastChartCommand || list.style < kFirstStyle || list.style > kLastStyle)
        return Result::Fail(QStringLiteral("This file is not a Fundamental Charts list."));
    // One to three bytes left over at the end do not form an id and are ignored.
    for (int offset = 20; offset + 4 <= bytes.size() && list.ids.size() < size_t(kMaxCompanies); offset += 4)
        list.ids.push_back(At(bytes, offset));
    out = list;
    return Result::Ok();
}

Result Save(const QString& path, const ChartList& list)
{
    if (Result r = safesave::WriteFile(path, ToBytes(list)); !r)
        return Result::Fail(QStringLiteral("Unable to save chart list -  write failure - 005!\n\n") + r.message);
    return Result::Ok();
}

Result Load(const QString& path, ChartList& out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result::Fail(QStringLiteral("Unable to open chart list -  read failure - 003!"));
    // A chart list is 60 bytes at most; reading a little more tells a longer file apart.
    const QByteArray bytes = file.read(20 + 4 * kMaxCompanies + 4096);
    return FromBytes(bytes, out);
}

int64_t EndOfMonth(int64_t time)
{
    // The date is taken in local time. Any time in February 2024 gives the start of the 29th, so a
    // moment later on that last day lies after the result.
    const QDate d = QDateTime::fromSecsSinceEpoch(time).date();
    const QDate end(d.year(), d.month(), d.daysInMonth());
    return end.startOfDay().toSecsSinceEpoch();
}

} // namespace chartlist
