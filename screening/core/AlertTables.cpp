#include "screening/core/AlertTables.h"

#include <QDir>
#include <QFileInfo>
#include <cstring>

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
    return !bytes.isEmpty() || QFileInfo(table.DataPath()).size() == 0;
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
    m_weekly = DataTable();
    m_daily = DataTable();
    m_weeklyData.clear();
    m_dailyData.clear();
    m_loaded = false;
}

Result AlertTables::LoadAlertIndexes(const QString& dataFolder)
{
    Clear();
    if (!m_weekly.Open(dataFolder, QStringLiteral("alertw"), kWeeklyAlertRecordSize)) {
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
    for (const auto& [table, data] : {std::pair{&m_weekly, &m_weeklyData}, std::pair{&m_daily, &m_dailyData}}) {
        if (!ReadData(*table, *data)) {
            m_weeklyData.clear();
            m_dailyData.clear();
            return Result::Fail(OpenFailure(table->DataPath()));
        }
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
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}
