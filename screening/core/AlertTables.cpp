/*
 * Holds the weekly and daily alert tables in memory and finds a company's event dates in them.
 * LoadAlertIndexes opens both indexes and then calls ReloadRecords, which can be called again
 * later to refresh only the data. A lookup goes from company id to index position, from there to a
 * record pointer, and from that to a date with SlotValue. Record pointers lead into the data
 * buffers, so they must not be kept across a reload or Clear.
 */
#include "screening/core/AlertTables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <time.h>
#endif

namespace {

QString OpenFailure(const QString& path)
{
    return QStringLiteral("Unable To Open Data File\n%1").arg(QDir::toNativeSeparators(path));
}

// The whole data file; false when it cannot be read (an empty file reads as empty).
bool ReadData(const DataTable& table, QByteArray& bytes)
{
    bytes.clear();
    if (!table.DataExists())
        return false;
    bytes = table.ReadAll();
    // No bytes can mean a failed read or an empty file; the size on disk tells them apart.
    return !bytes.isEmpty() || QFileInfo(table.DataPath()).size() == 0;
}

const uint8_t* RecordAt(const QByteArray& data, int position, int size)
{
    // Tests the end of the record, not its start. With 104 bytes of 52-byte records, position 1
    // ends at 104 and passes; position 2 would end at 156 and gives nullptr.
    if (position < 0 || qsizetype(position + 1) * size > data.size())
        return nullptr;
    return reinterpret_cast<const uint8_t*>(data.constData()) + qsizetype(position) * size;
}

} // namespace

void AlertTables::Clear()
{
    m_weekly = DataTable();
    m_daily = DataTable();
    m_weeklyData.clear();
    m_dailyData.clear();
    m_weeklyStamp = {};
    m_dailyStamp = {};
    m_loaded = false;
}

bool AlertTables::FileStamp::SameFile(const FileStamp& other) const
{
    // An invalid stamp equals nothing, not even another invalid one, so where no stamp can be
    // taken the file is read on each call.
    return valid && other.valid && device == other.device && inode == other.inode && size == other.size
        && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

AlertTables::FileStamp AlertTables::StampOf(const QString& path)
{
    FileStamp stamp;
#ifdef Q_OS_UNIX
    // The change time follows every write and cannot be set back; a file changed more
    // than two seconds before now (beyond the coarsest file-system clock) changes it
    // again only to a later time.
    constexpr int64_t kSettleNs = 2'000'000'000;
    timespec now{};
    struct stat info{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return stamp;
    const auto ns = [](const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + int64_t(t.tv_nsec); };
    stamp.valid = true;
    stamp.device = int64_t(info.st_dev);
    stamp.inode = int64_t(info.st_ino);
    stamp.size = int64_t(info.st_size);
    stamp.modifiedNs = ns(info.st_mtim);
    stamp.changedNs = ns(info.st_ctim);
    stamp.settled = stamp.changedNs + kSettleNs < ns(now) && stamp.modifiedNs + kSettleNs < ns(now);
#else
    Q_UNUSED(path);
#endif
    return stamp;
}

Result AlertTables::LoadAlertIndexes(const QString& dataFolder)
{
    Clear();
    if (!m_weekly.Open(dataFolder, QStringLiteral("alertw"), kWeeklyAlertRecordSize)) {
        // The path is fetched before Clear, which replaces the table that knows it.
        const QString path = m_weekly.IndexPath();
        Clear();
        return Result::Fail(OpenFailure(path));
    }
    if (!m_daily.Open(dataFolder, QStringLiteral("alertd"), kDailyAlertRecordSize)) {
        const QString path = m_daily.IndexPath();
        Clear();
        return Result::Fail(OpenFailure(path));
    }
    const Result records = ReloadRecords();
    if (!records) {
        Clear();
        return records;
    }
    m_loaded = true;
    return Result::Ok();
}

Result AlertTables::ReloadRecords()
{
    struct File {
        const DataTable* table;
        QByteArray* data;
        FileStamp* stamp;
    };
    for (const File& file : {File{&m_weekly, &m_weeklyData, &m_weeklyStamp}, File{&m_daily, &m_dailyData, &m_dailyStamp}}) {
        // Stamped before reading: a change while it is read gives the next run a new stamp.
        const FileStamp stamp = StampOf(file.table->DataPath());
        // Tests the flag of the stored stamp: data read within two seconds of a write is read once
        // more next time, even if the stamps agree.
        if (file.stamp->settled && stamp.SameFile(*file.stamp))
            continue;
        *file.stamp = {};
        if (!ReadData(*file.table, *file.data)) {
            // Both tables are dropped even if only one failed, and both stamps with them; a stamp
            // left behind would make the next call skip a file whose data is gone.
            m_weeklyData.clear();
            m_dailyData.clear();
            m_weeklyStamp = {};
            m_dailyStamp = {};
            return Result::Fail(OpenFailure(file.table->DataPath()));
        }
        *file.stamp = stamp;
    }
    return Result::Ok();
}

int AlertTables::FindAlert(const int32_t* ids, int count, int32_t key)
{
    if (count <= 0)
        return -1;
    int low = 0;
    int high = count;
    int probe = count / 2;
    // With ids 10, 20, 30, 40 and key 10 the probes are positions 2 and 0. With key 50 the probe
    // goes from 2 to 3 and then stays at 3, so only the probe limit ends the loop.
    for (int probes = 1; probe >= 0 && probe < count; ++probes) {
        if (ids[probe] == key)
            return probe;
        if (key < ids[probe]) {
            high = probe;
            probe = probe - 1 - (probe - low) / 2;
        } else {
            low = probe;
            probe = probe + (high - probe) / 2;
        }
        if (probes >= 27)
            break;
    }
    for (int i = 0; i < count; ++i)
        if (ids[i] == key)
            return i;
    return -1;
}

int AlertTables::FindWeeklyAlert(int32_t id) const
{
    return FindAlert(m_weekly.Ids().data(), WeeklyCount(), id);
}

int AlertTables::FindDailyAlert(int32_t id) const
{
    return FindAlert(m_daily.Ids().data(), DailyCount(), id);
}

const uint8_t* AlertTables::WeeklyRecord(int position) const
{
    return RecordAt(m_weeklyData, position, kWeeklyAlertRecordSize);
}

const uint8_t* AlertTables::DailyRecord(int position) const
{
    return RecordAt(m_dailyData, position, kDailyAlertRecordSize);
}

int32_t AlertTables::SlotValue(const uint8_t* record, int offset)
{
    int32_t value = 0;
    // Copies the bytes because the pointer need not be aligned for int32. The caller must check
    // the slot with IsValid first: offset 0 would read the company id as a date.
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}
