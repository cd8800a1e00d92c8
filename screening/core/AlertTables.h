#pragma once
// The weekly and daily alert tables as screening reads them: the company ids of
// alertw.kwx and alertd.kwx (a 4-byte head, then one int32 id per record) and the
// records of alertw.kwd (252 bytes each) and alertd.kwd (52 bytes each).
#include "companydb/core/DataTable.h"
#include "platform/core/Result.h"
#include "screening/core/AlertEvents.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

class AlertTables {
public:
    // Reads both indexes and both data files. On failure nothing is kept and the
    // result names the file that could not be read.
    Result LoadAlertIndexes(const QString& dataFolder);
    // Reads the data files again (the daily one is rewritten by intraday price
    // updates); the indexes stay as loaded. A file unchanged since it was read (same
    // file, size and change times, and already settled when it was read) is kept as it
    // is. False when either file cannot be read, in which case every company counts as
    // absent until the next successful read.
    Result ReloadRecords();
    bool IsLoaded() const { return m_loaded; }
    void Clear();

    // Position of a company id in an index, or -1: a bisection that assumes ascending
    // ids and gives up after 27 probes, then a scan from the first entry, so ids in
    // any order are still found.
    static int FindAlert(const int32_t* ids, int count, int32_t key);
    int FindWeeklyAlert(int32_t id) const;
    int FindDailyAlert(int32_t id) const;

    // The record of the company at an index position; nullptr when the position has
    // no whole record in the data file (an index longer than its data).
    const uint8_t* WeeklyRecord(int position) const;
    const uint8_t* DailyRecord(int position) const;

    // The event date of a slot in a record, as stored (a 32-bit time value).
    static int32_t SlotValue(const uint8_t* record, int offset);

    // The ids of the two indexes, in file order.
    const std::vector<int32_t>& WeeklyIds() const { return m_weekly.Ids(); }
    const std::vector<int32_t>& DailyIds() const { return m_daily.Ids(); }

    int WeeklyCount() const { return int(m_weekly.Ids().size()); }
    int DailyCount() const { return int(m_daily.Ids().size()); }

private:
    // What identifies one version of a file: which file, its size and its change
    // times. `settled` is set when the last change lay well before the stamp was
    // taken, so that any later change gives a different stamp even on file systems
    // whose times are coarse.
    struct FileStamp {
        bool valid = false;
        bool settled = false;
        int64_t device = 0;
        int64_t inode = 0;
        int64_t size = 0;
        int64_t modifiedNs = 0;
        int64_t changedNs = 0;
        bool SameFile(const FileStamp& other) const;
    };
    static FileStamp StampOf(const QString& path);

    DataTable m_weekly;
    DataTable m_daily;
    QByteArray m_weeklyData;
    QByteArray m_dailyData;
    FileStamp m_weeklyStamp;
    FileStamp m_dailyStamp;
    bool m_loaded = false;
};
