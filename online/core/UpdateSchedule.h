#pragma once
// The scheduled update: a per-user job that starts the program with "-U" once, at the
// next occurrence of a chosen time of day. Where systemd runs for the user the job is a
// transient-free pair of user units (a one-shot service and its timer); otherwise a
// crontab line. Every command is run from an argument list, never through a shell
// string, and nothing asks for a password. The command runner is replaceable, so tests
// record what would be run.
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
    QDateTime start;          // local time, seconds 0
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
// "MM HH DD MO * 'program' '-U'; crontab -l | grep -vF -- '# Marrowby Tallyvane Update' |
// crontab - # Marrowby Tallyvane Update": runs at that minute, then takes itself out of the
// table; the job's marker lets a later submission replace it and the run remove it.
QString CrontabLine(const Job& job);
// The user's crontab text with any earlier line of this job replaced by `line` (or removed
// when `line` is empty).
QString ReplaceCrontabJob(const QString& crontab, const QString& line);

// The systemd user units of the job.
QString ServiceUnitText(const Job& job);
QString TimerUnitText(const Job& job);
// systemd's quoting of one word of ExecStart=.
QString SystemdQuote(const QString& argument);

class Scheduler {
public:
    // `unitFolder`: where user units live (~/.config/systemd/user); `useSystemd`: whether
    // systemd runs for the user.
    Scheduler(CommandRunner runner, QString unitFolder, bool useSystemd);
    // Registers the job, replacing an earlier one of the same name.
    Result Submit(const Job& job);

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
