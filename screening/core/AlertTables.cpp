#include "screening/core/AlertTables.h"

#include <QDir>
#include <QFile>
#include <cstring>

namespace {

QString OpenFailure(const QString& path)
{
    return QStringLiteral("Unable To Open Data File\n%1").arg(QDir::toNativeSeparators(path));
}

bool ReadWhole(const QString& path, QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

bool ReadIds(const QString& path, std::vector<int32_t>& ids)
{
    QByteArray bytes;
    if (!ReadWhole(path, bytes))
        return false;
    ids.clear();
    if (bytes.size() < 4)
        return true;
    const qsizetype count = (bytes.size() - 4) / 4;
    ids.resize(std::size_t(count));
    std::memcpy(ids.data(), bytes.constData() + 4, std::size_t(count) * 4);
    return true;
}

const uint8_t* RecordAt(const QByteArray& data, int position, int size)
{
    if (position < 0 || qsizetype(position + 1) * size > data.size())
        return nullptr;
    return reinterpret_cast<const uint8_t*>(data.constData()) + qsizetype(position) * size;
}

} // namespace

void AlertTables::Clear()
{
    m_weeklyIds.clear();
    m_dailyIds.clear();
    m_weeklyData.clear();
    m_dailyData.clear();
    m_loaded = false;
}

Result AlertTables::LoadAlertIndexes(const QString& dataFolder)
{
    Clear();
    const QDir folder(dataFolder);
    const QString weeklyIndex = folder.filePath(QStringLiteral("alertw.kwx"));
    const QString dailyIndex = folder.filePath(QStringLiteral("alertd.kwx"));
    m_weeklyDataPath = folder.filePath(QStringLiteral("alertw.kwd"));
    m_dailyDataPath = folder.filePath(QStringLiteral("alertd.kwd"));

    if (!ReadIds(weeklyIndex, m_weeklyIds)) {
        Clear();
        return Result::Fail(OpenFailure(weeklyIndex));
    }
    if (!ReadIds(dailyIndex, m_dailyIds)) {
        Clear();
        return Result::Fail(OpenFailure(dailyIndex));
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
    if (!ReadWhole(m_weeklyDataPath, m_weeklyData)) {
        m_weeklyData.clear();
        m_dailyData.clear();
        return Result::Fail(OpenFailure(m_weeklyDataPath));
    }
    if (!ReadWhole(m_dailyDataPath, m_dailyData)) {
        m_weeklyData.clear();
        m_dailyData.clear();
        return Result::Fail(OpenFailure(m_dailyDataPath));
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
    return FindAlert(m_weeklyIds.data(), WeeklyCount(), id);
}

int AlertTables::FindDailyAlert(int32_t id) const
{
    return FindAlert(m_dailyIds.data(), DailyCount(), id);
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
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}
