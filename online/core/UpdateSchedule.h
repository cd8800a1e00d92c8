#pragma once
// The scheduled update: a per-user job that starts the program with "-U" at a chosen time
// of day, every N days, weeks or months from a first date, or once. Where systemd runs for
// the user the job is a pair of user units (a one-shot service and its timer); otherwise a
// crontab line. Every command is run from an argument list, never through a shell
// string, and nothing asks for a password. The command runner is replaceable, so tests
// record what would be run.
//
// Neither a systemd calendar nor a crontab line can say "every 3 days (or 2 weeks) from
// this date", nor run a monthly job on the 31st in a shorter month: a repeating job's
// timer starts the program every day at the chosen time, and the job's schedule goes with
// it in the environment (kScheduleVariable). The program, started with "-U" and that
// variable, runs the update only when a run of the schedule is due (IsDue) and otherwise
// ends at once, before it loads anything. A one-time job fires on its date alone.
#include "platform/core/Result.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>
#include <vector>

namespace updateschedule {

inline constexpr char kJobName[] = "Marrowby Tallyvane Update";
inline constexpr char kUnitName[] = "pryx-update";   // pryx-update.service / .timer

enum RepeatKind { kNoSelection = -1, kDaily = 0, kWeekly = 1, kMonthly = 2, kOnce = 3 };

// "At 20:05 every day, beginning Tuesday, November 16, 1999".
QString SummaryText(const QTime& start, int repeatKind, const QDate& firstDate);
// The count's unit label ("Day(s)", "Week(s)", "Month(s)", "") and the group caption.
QString UnitLabel(int repeatKind);
QString GroupCaption(int repeatKind);

// The next start from a "HH:MM" text: today at that time when it has not passed yet
// (the current minute counts as not passed), else tomorrow. Empty `error` on success;
// otherwise one of the texts "Error: Invalid time string given\n" and the like.
QDateTime NextStartTime(const QString& text, const QDateTime& now, QString* error);

// When the job runs: at `at` on `first` and then every `every` days, weeks or months after
// it (a monthly run on a day the month lacks falls on its last day), or only once.
struct Schedule {
    int kind = kOnce;
    int every = 1;
    QDate first;
    QTime at;
};
// The variable that carries a job's schedule to the program it starts.
inline constexpr char kScheduleVariable[] = "PRYX_UPDATE_SCHEDULE";
// "weekly 2 2026-12-15 20:05"; ReadSchedule takes that form back (false for anything else).
QString ScheduleText(const Schedule& schedule);
bool ReadSchedule(const QString& text, Schedule* schedule);
// The run number `n` (0 the first) of the schedule; invalid past a one-time job's only run.
QDateTime RunAt(const Schedule& schedule, int n);
// Whether a start at `now` is a run of the schedule: its latest run at or before `now` (a
// minute early counts) began less than twelve hours before, so that a run the timer brings
// late (after a suspend) still counts and a start on another day never does.
bool IsDue(const Schedule& schedule, const QDateTime& now);
// The first `count` runs at or after `from`.
std::vector<QDateTime> RunsFrom(const Schedule& schedule, const QDateTime& from, int count);

// What a back end runs: one program with its arguments, optionally fed `input`.
struct Command {
    QString program;
    QStringList arguments;
    QByteArray input;
};
struct CommandResult {
    int exitCode = -1;        // -1: could not be started
    QByteArray output;
    QByteArray errorOutput;
};
using CommandRunner = std::function<CommandResult(const Command& command)>;
// Runs the command with QProcess (no shell), waiting at most 30 s.
CommandResult RunProcess(const Command& command);

struct Job {
    QString program;          // absolute path of the program
    QStringList arguments;    // {"-U"}
    Schedule schedule;        // local time, seconds 0
    // NAME=value pairs the run needs from the session that scheduled it (where the
    // profile and the data live); cron and systemd start it with an environment of their own.
    QStringList environment;
};

// The profile's locations as the scheduling session has them, the user's and the machine's
// (only those set).
QStringList ProfileEnvironment();

// Quotes one argument for a crontab line (cron hands the line to /bin/sh): single quotes,
// with every ' written as '\''.
QString ShellQuote(const QString& argument);
// A repeating job: "MM HH * * * PRYX_UPDATE_SCHEDULE='daily 3 ...' 'program' '-U' # Marrowby
// Tallyvane Update", every day at that minute. A one-time job: "MM HH DD MO * ... '-U';
// crontab -l | grep -vF -- '# Marrowby Tallyvane Update' | crontab - # Marrowby Tallyvane
// Update": runs on that day, then takes itself out of the table. The job's marker lets a
// later submission replace it.
QString CrontabLine(const Job& job);
// The user's crontab text with any earlier line of this job replaced by `line` (or removed
// when `line` is empty).
QString ReplaceCrontabJob(const QString& crontab, const QString& line);

// The systemd user units of the job.
QString ServiceUnitText(const Job& job);
QString TimerUnitText(const Job& job);
// systemd's quoting of one word of ExecStart= ("%" as "%%", "$" as "$$").
QString SystemdQuote(const QString& argument);
// systemd's quoting of one NAME=value of Environment= ("%" as "%%"; "$" means nothing there).
QString SystemdEnvironmentQuote(const QString& assignment);

class Scheduler {
public:
    // `unitFolder`: where user units live (~/.config/systemd/user); `useSystemd`: whether
    // systemd runs for the user.
    Scheduler(CommandRunner runner, QString unitFolder, bool useSystemd);
    // Registers the job, replacing an earlier one of the same name. The two unit files go
    // in as one set: an old pair stays whole when the new one cannot be written.
    Result Submit(const Job& job);
    // What this computer lacks to schedule a job (neither systemd for the user nor a crontab
    // program), as the message to show; empty when a job can be registered.
    QString Missing() const;
    // Whether jobs go to systemd (else to cron, which starts them outside the user's session:
    // without the session bus, so without the keyring).
    bool UsesSystemd() const { return m_useSystemd; }

    // True when systemd manages this user's session (its private socket exists).
    static bool SystemdRunsForUser();
    static QString DefaultUnitFolder();

private:
    Result SubmitSystemd(const Job& job);
    Result SubmitCrontab(const Job& job);
    CommandRunner m_run;
    QString m_unitFolder;
    bool m_useSystemd;
};

} // namespace updateschedule
