/*
 * Keeps the settings' update stamps in step with the data files and with a small control file of
 * five 32-bit little-endian times. ReadDataFileDates takes dates from the heads of the data files;
 * ReadControlFile loads the recorded stamps and has CreateControlFile write the file anew when it
 * is unreadable or a stamp fails its checks. Both judge the daily stamp by dailyDataDate, which
 * ReadDataFileDates fills in, so that date has to be set before they run. TakeLaterStamps only
 * merges newer recorded stamps into the settings and writes nothing.
 */
#include "online/core/ControlFile.h"

#include "appservices/core/AppSettings.h"
#include "online/core/OnlineFlags.h"
#include "online/core/UpdateCheck.h"
#include "platform/core/SafeSave.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <array>
#include <cstring>

namespace {

enum class Head { Missing, Empty, Present };

// Reads the 4-byte little-endian time stamp at the head of a data file. An empty file is
// deleted (it can only be the remains of a failed download).
Head ReadHead(const QString& path, int64_t& stamp)
{
    // Callers reuse one variable for several files, so it is cleared here: a missing or empty file
    // must not leave the previous file's stamp behind.
    stamp = 0;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Head::Missing;
    if (f.size() == 0) {
        f.close();
        QFile::remove(path);
        return Head::Empty;
    }
    // A file of one to three bytes still counts as Present, with stamp 0.
    char bytes[4] = {};
    if (f.read(bytes, 4) == 4)
        stamp = qFromLittleEndian<qint32>(bytes);
    return Head::Present;
}

// A date counts only when its local year is this year or the last.
bool RecentYear(int64_t stamp, const QDateTime& now)
{
    // With a current date in 2024, stamps from 2023 and 2024 pass, while 2022 and 2025 are
    // refused.
    const int year = QDateTime::fromSecsSinceEpoch(stamp).date().year();
    const int current = now.date().year();
    return year == current || year == current - 1;
}

int32_t ToStamp(int64_t v) { return int32_t(v); }

// The five stamps of a whole control file, in the order they are written.
bool ReadRecord(const QString& path, int64_t (&stamps)[5])
{
    QFile f(path);
    char bytes[sizeof(ControlFileRecord)];
    if (!f.open(QIODevice::ReadOnly) || f.read(bytes, sizeof bytes) != qint64(sizeof bytes))
        return false;
    // The order must match StampsOf, because callers pair the two arrays by index. Taking offsets
    // from the struct keeps reading in line with WriteControlFile, which saves that struct's bytes
    // as they are.
    const size_t offsets[5] = {offsetof(ControlFileRecord, programUpdateStamp), offsetof(ControlFileRecord, intradayDate),
                               offsetof(ControlFileRecord, lastDailyUpdate), offsetof(ControlFileRecord, lastWeeklyUpdate),
                               offsetof(ControlFileRecord, lastMonthlyUpdate)};
    for (int i = 0; i < 5; ++i)
        stamps[i] = qFromLittleEndian<qint32>(bytes + offsets[i]);
    return true;
}

// The settings' fields of those stamps, in the same order.
std::array<int64_t*, 5> StampsOf(AppSettings& s)
{
    // The pointers refer into the caller's settings, so writing through them changes the settings
    // directly.
    return {&s.programUpdateTime, &s.intradayPricesDate, &s.lastDailyUpdate, &s.lastWeeklyUpdate, &s.lastMonthlyUpdate};
}

QString ProgramFile(const ControlFileContext& context)
{
    return context.programFile.isEmpty() ? QCoreApplication::applicationFilePath() : context.programFile;
}

} // namespace

void ReadDataFileDates(AppSettings& s, int skipIntradayYearCheck, const ControlFileContext& context)
{
    int64_t stamp = 0;
    switch (ReadHead(s.DataPath(QStringLiteral("intraday.kwd")), stamp)) {
    case Head::Missing:
        g_bRunUpdateAtStart = 1;
        s.intradayPricesDate = 0;
        break;
    // Unlike a missing file, an empty one does not ask for an update at start. ReadHead has tried
    // to delete it, though, so once it is gone the next call finds it missing and does ask.
    case Head::Empty:
        s.intradayPricesDate = 0;
        break;
    case Head::Present:
        s.intradayPricesDate = stamp;
        if (stamp > 0 && !skipIntradayYearCheck && !RecentYear(stamp, context.now))
            s.intradayPricesDate = 0;
        break;
    }

    switch (ReadHead(s.DataPath(QStringLiteral("staticD.kwx")), stamp)) {
    case Head::Missing:
    case Head::Empty:
        g_bRunUpdateAtStart = 1;
        s.dailyDataDate = 0;
        break;
    case Head::Present:
        s.dailyDataDate = stamp;
        if (stamp > 0 && !RecentYear(stamp, context.now))
            s.dailyDataDate = 0;
        break;
    }
    if (s.intradayPricesDate == 0)
        s.intradayPricesDate = s.dailyDataDate;

    switch (ReadHead(s.DataPath(QStringLiteral("static.kwx")), stamp)) {
    case Head::Missing:
    case Head::Empty:
        g_bRunUpdateAtStart = 1;
        s.weeklyDataDate = 0;
        break;
    case Head::Present:
        // The weekly stamp has no year check. It also lifts an older daily date, including one
        // just set to 0 for its year.
        if (stamp > 0) {
            s.weeklyDataDate = stamp;
            if (s.dailyDataDate < stamp)
                s.dailyDataDate = stamp;
        } else {
            s.weeklyDataDate = 0;
        }
        break;
    }

    // Leaves weekly <= daily <= intraday. The daily date has to be raised first, since the
    // intraday one is compared with the result: weekly 300, daily 100 and intraday 200 end as 300,
    // 300 and 300.
    if (s.dailyDataDate < s.weeklyDataDate)
        s.dailyDataDate = s.weeklyDataDate;
    if (s.intradayPricesDate < s.dailyDataDate)
        s.intradayPricesDate = s.dailyDataDate;
}

bool WriteControlFile(const AppSettings& s)
{
    ControlFileRecord r;
    qToLittleEndian<qint32>(ToStamp(s.programUpdateTime), &r.programUpdateStamp);
    qToLittleEndian<qint32>(ToStamp(s.intradayPricesDate), &r.intradayDate);
    qToLittleEndian<qint32>(ToStamp(s.lastDailyUpdate), &r.lastDailyUpdate);
    qToLittleEndian<qint32>(ToStamp(s.lastWeeklyUpdate), &r.lastWeeklyUpdate);
    qToLittleEndian<qint32>(ToStamp(s.lastMonthlyUpdate), &r.lastMonthlyUpdate);
    const QByteArray bytes(reinterpret_cast<const char*>(&r), sizeof r);
    return safesave::WriteFile(s.DataPath(QString::fromLatin1(kControlFileName)), bytes).ok;
}

void CreateControlFile(AppSettings& s, const ControlFileContext& context)
{
    // The program file's modification time wins over the stamp already in the settings; that stamp
    // is kept only if the file does not exist, and the current time serves when neither gives a
    // positive value.
    const QFileInfo program(ProgramFile(context));
    if (program.exists())
        s.programUpdateTime = program.lastModified().toSecsSinceEpoch();
    if (s.programUpdateTime <= 0)
        s.programUpdateTime = context.now.toSecsSinceEpoch();
    if (s.intradayPricesDate <= 0)
        s.intradayPricesDate = 0;
    // Without daily data there can be no daily update to remember. With data but no recorded
    // update, the data's own date stands in: dailyDataDate 500 and lastDailyUpdate 0 give
    // lastDailyUpdate 500.
    if (s.dailyDataDate <= 0)
        s.lastDailyUpdate = 0;
    if (s.lastDailyUpdate <= 0 && s.dailyDataDate > 0)
        s.lastDailyUpdate = s.dailyDataDate;
    if (s.weeklyDataDate <= 0)
        s.weeklyDataDate = 0;
    if (s.lastWeeklyUpdate < 0)
        s.lastWeeklyUpdate = 0;
    if (s.lastMonthlyUpdate <= 0)
        s.lastMonthlyUpdate = 0;
    WriteControlFile(s);
}

void ReadControlFile(AppSettings& s, const ControlFileContext& context)
{
    // A file shorter than the record cannot come from WriteControlFile: rebuild it.
    int64_t stamps[5];
    if (!ReadRecord(s.DataPath(QString::fromLatin1(kControlFileName)), stamps)) {
        CreateControlFile(s, context);
        return;
    }
    const std::array<int64_t*, 5> fields = StampsOf(s);
    for (int i = 0; i < 5; ++i)
        *fields[i] = stamps[i];

    bool rebuild = false;
    // A stamp from the future (kept by an older build) would hide every later update:
    // it counts as not set.
    const int64_t latest = context.now.toSecsSinceEpoch() + updatecheck::kStampLeewaySeconds;
    // The intraday date is not held to this limit. A cleared stamp need not stay 0: the rebuild
    // below gives the program stamp the program file's time, and the daily stamp the date of the
    // daily data if there is any.
    for (int64_t* stamp : {&s.programUpdateTime, &s.lastDailyUpdate, &s.lastWeeklyUpdate, &s.lastMonthlyUpdate})
        if (*stamp > latest) {
            *stamp = 0;
            rebuild = true;
        }
    if (s.programUpdateTime <= 0)
        s.programUpdateTime = context.now.toSecsSinceEpoch();
    if (s.intradayPricesDate <= 0) {
        s.intradayPricesDate = 0;
        rebuild = true;
    }
    if (s.dailyDataDate <= 0) {
        s.lastDailyUpdate = 0;
        rebuild = true;
    }
    if (s.weeklyDataDate <= 0) {
        s.lastWeeklyUpdate = 0;
        rebuild = true;
    }
    if (s.lastMonthlyUpdate <= 0)
        s.lastMonthlyUpdate = 0;
    // Runs last so that the file receives the corrected values. A missing monthly stamp alone does
    // not cause a rewrite.
    if (rebuild)
        CreateControlFile(s, context);
}

void TakeLaterStamps(AppSettings& s, const ControlFileContext& context)
{
    int64_t stamps[5];
    if (!ReadRecord(s.DataPath(QString::fromLatin1(kControlFileName)), stamps))
        return;
    const int64_t latest = context.now.toSecsSinceEpoch() + updatecheck::kStampLeewaySeconds;
    const std::array<int64_t*, 5> fields = StampsOf(s);
    // Stamps only move forward, each on its own. With a limit of 1000 and 200 in the settings, a
    // recorded 300 is taken, while 100 is ignored as older and 1200 as lying in the future.
    for (int i = 0; i < 5; ++i)
        if (stamps[i] > *fields[i] && stamps[i] <= latest)
            *fields[i] = stamps[i];
}
