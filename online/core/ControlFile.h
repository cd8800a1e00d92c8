#pragma once
// The data-file dates and the control file control_2.kwc in the data folder: the time
// stamps that say how current the local data and the installed program are.
#include <QDateTime>
#include <QString>
#include <cstdint>

struct AppSettings;

// control_2.kwc: five little-endian 32-bit time stamps, no header.
#pragma pack(push, 1)
struct ControlFileRecord {
    int32_t programUpdateStamp;
    int32_t intradayDate;
    int32_t lastDailyUpdate;
    int32_t lastWeeklyUpdate;
    int32_t lastMonthlyUpdate;
};
#pragma pack(pop)
static_assert(sizeof(ControlFileRecord) == 20);
static_assert(offsetof(ControlFileRecord, intradayDate) == 4);
static_assert(offsetof(ControlFileRecord, lastMonthlyUpdate) == 16);

inline constexpr const char* kControlFileName = "control_2.kwc";

// The clock and the program file, replaceable in tests.
struct ControlFileContext {
    QDateTime now = QDateTime::currentDateTime();
    QString programFile;  // empty: the running executable
};

// Reads the time stamps at the head of intraday.kwd, staticD.kwx and static.kwx into the
// intraday, daily and weekly dates; a missing file sets g_bRunUpdateAtStart, an empty one is
// deleted. With skipIntradayYearCheck 0 an intraday date outside this year and the last
// counts as not set. Afterwards weekly <= daily <= intraday whenever the weekly date is set.
void ReadDataFileDates(AppSettings& settings, int skipIntradayYearCheck, const ControlFileContext& context = {});

// Reads control_2.kwc; a missing, short or unset file is rebuilt (CreateControlFile).
void ReadControlFile(AppSettings& settings, const ControlFileContext& context = {});

// Writes the five stamps to control_2.kwc; false when it could not be written (callers stay silent).
bool WriteControlFile(const AppSettings& settings);

// Repairs the stamps (program update: the program file's time) and writes the file.
void CreateControlFile(AppSettings& settings, const ControlFileContext& context = {});

// Takes over each stamp of control_2.kwc that is later than the one in `settings` (and not
// from the future): what another copy of the program on the same data folder wrote since
// this one read the file, such as a program build it installed or an update it applied.
void TakeLaterStamps(AppSettings& settings, const ControlFileContext& context = {});
