/*
 * Works out when a scheduled update runs and registers the job that starts it, with systemd or
 * with cron. A date becomes a period number and then a run number, and RunAt turns a run number
 * back into a date and time; IsDue and RunsFrom both rest on that path. Registration enters at
 * Submit, which checks the job, builds two unit files or one crontab line from it and passes the
 * commands to the injected runner. The schedule travels in the job's environment as the text of
 * ScheduleText, which ReadSchedule takes back.
 */
#include "online/core/UpdateSchedule.h"

#include "platform/core/SafeSave.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <utility>

namespace updateschedule {

QString SummaryText(const QTime& start, int kind, const QDate& firstDate)
{
    QString phrase;
    switch (kind) {
    case kDaily: phrase = QStringLiteral(" every day"); break;
    case kWeekly: phrase = QStringLiteral(" every week"); break;
    case kMonthly: phrase = QStringLiteral(" every month"); break;
    case kOnce: phrase = QStringLiteral(" once"); break;
    default: break;
    }
    // The C locale keeps the day and month names English, to match the fixed English words around
    // them, whatever the user's locale is.
    const QLocale c = QLocale::c();
    return QStringLiteral("At ") + start.toString(QStringLiteral("HH:mm")) + phrase + QStringLiteral(", beginning ")
         + c.toString(firstDate, QStringLiteral("dddd, MMMM dd, yyyy"));
}

QString UnitLabel(int kind)
{
    switch (kind) {
    case kDaily: return QStringLiteral("Day(s)");
    case kWeekly: return QStringLiteral("Week(s)");
    case kMonthly: return QStringLiteral("Month(s)");
    default: return {};
    }
}

QString GroupCaption(int kind)
{
    switch (kind) {
    case kDaily: return QStringLiteral("Schedule Update Daily");
    case kWeekly: return QStringLiteral("Schedule Update Weekly");
    case kMonthly: return QStringLiteral("Schedule Update Monthly");
    case kOnce: return QStringLiteral("Schedule Update One Time Only");
    default: return {};
    }
}

QDateTime NextStartTime(const QString& text, const QDateTime& now, QString* error)
{
    // Reports a failure in one step: stores the text when the caller passed an `error`, and
    // returns the invalid QDateTime that marks it.
    auto fail = [error](const char* why) {
        if (error)
            *error = QString::fromLatin1(why);
        return QDateTime();
    };
    if (error)
        error->clear();
    // Four or five characters admit "8:05" and "20:05"; the colon must then stand at index 1 or 2,
    // so that one or two digits of hours precede it.
    if (text.size() < 4 || text.size() > 5)
        return fail("Error: Invalid time string given\n");
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon < 1 || colon > 2)
        return fail("Error: Bad hours in time string\n");
    bool okH = false, okM = false;
    const int hours = text.left(colon).toInt(&okH);
    const int minutes = text.mid(colon + 1).toInt(&okM);
    if (!okH || hours < 0 || hours > 23)
        return fail("Error: Invalid hours (need 0 - 23)\n");
    if (!okM || minutes < 0 || minutes > 59)
        return fail("Error: Invalid minutes (need 0 - 59)\n");
    // Only hours and minutes are compared. At 20:05:40 the text "20:05" still gives today, at
    // 20:05:00 and so 40 seconds back, while "20:04" gives tomorrow.
    QDate date = now.date();
    const QTime t = now.time();
    if (hours < t.hour() || (hours == t.hour() && minutes < t.minute()))
        date = date.addDays(1);
    return QDateTime(date, QTime(hours, minutes, 0), now.timeSpec());
}

namespace {

// Indexed by RepeatKind from kDaily (0) to kOnce (3), so the order must follow the enum. The words
// are also the stored form of a schedule: changing one makes ReadSchedule refuse the texts of jobs
// already registered.
const char* const kKindWords[] = {"daily", "weekly", "monthly", "once"};

bool Repeats(const Schedule& s) { return s.kind == kDaily || s.kind == kWeekly || s.kind == kMonthly; }

// The number of whole periods from the first run's day to `date` (negative before it).
int PeriodsTo(const Schedule& s, const QDate& date)
{
    // Months are counted by calendar month and the day is ignored: from January 31 to February 1
    // is already one period. IsDue makes up for this by looking at the neighbouring runs too.
    if (s.kind == kMonthly)
        return (date.year() - s.first.year()) * 12 + date.month() - s.first.month();
    const qint64 days = s.first.daysTo(date);
    const int length = s.kind == kWeekly ? 7 : 1;
    // Rounds down on both sides of the first day, where plain integer division would round towards
    // zero. Weekly, 8 days after gives 1; 1 day before gives -((1 + 6) / 7) = -1, not 0.
    return int(days >= 0 ? days / length : -((-days + length - 1) / length));
}

// The number of the run on or just before `date`'s period, counted in runs.
int RunNumberNear(const Schedule& s, const QDate& date)
{
    const int periods = PeriodsTo(s, date);
    // Rounds down like PeriodsTo. With `every` 3, period 7 belongs to run 2 (which began at period
    // 6), and period -1 to run -1. `every` must be at least 1, since it is the divisor.
    return periods >= 0 ? periods / s.every : -((-periods + s.every - 1) / s.every);
}

} // namespace

QString ScheduleText(const Schedule& s)
{
    // A kind outside the enum's four repeat values is written as "once", which also keeps the
    // index inside kKindWords.
    const int kind = s.kind >= kDaily && s.kind <= kOnce ? s.kind : int(kOnce);
    return QStringLiteral("%1 %2 %3 %4")
        .arg(QLatin1String(kKindWords[kind]))
        .arg(s.every)
        .arg(s.first.toString(Qt::ISODate), s.at.toString(QStringLiteral("HH:mm")));
}

bool ReadSchedule(const QString& text, Schedule* schedule)
{
    // Empty parts are kept, so a doubled or trailing space yields a fifth word and the text is
    // refused.
    const QStringList words = text.split(QLatin1Char(' '));
    if (words.size() != 4)
        return false;
    Schedule s;
    // Stays -1 when no word matches, which the check below turns into a refusal; the default kind,
    // kOnce, would hide an unknown word.
    s.kind = -1;
    for (int k = kDaily; k <= kOnce; ++k)
        if (words[0] == QLatin1String(kKindWords[k]))
            s.kind = k;
    bool ok = false;
    s.every = words[1].toInt(&ok);
    s.first = QDate::fromString(words[2], Qt::ISODate);
    s.at = QTime::fromString(words[3], QStringLiteral("HH:mm"));
    // The caller's schedule is written only after this check, so a refused text leaves it
    // untouched. An interval below 1 must not pass, because RunNumberNear divides by it.
    if (s.kind < 0 || !ok || s.every < 1 || !s.first.isValid() || !s.at.isValid())
        return false;
    *schedule = s;
    return true;
}

QDateTime RunAt(const Schedule& s, int n)
{
    // Callers may ask for run numbers just outside the schedule; they get an invalid time for a
    // negative number, and for anything past 0 when the job does not repeat.
    if (n < 0 || (n > 0 && !Repeats(s)))
        return {};
    QDate day = s.first;
    switch (s.kind) {
    case kDaily: day = s.first.addDays(qint64(n) * s.every); break;
    case kWeekly: day = s.first.addDays(qint64(n) * s.every * 7); break;
    // Counted from the first day each time: January 31 gives February 28, then March 31.
    case kMonthly: day = s.first.addMonths(n * s.every); break;
    default: break;
    }
    QDateTime run(day, s.at);
    // A time the clock skips that day (summer time begins) comes when the clock has passed it.
    for (QTime t = s.at.addSecs(60); !run.isValid() && t > s.at && s.at.secsTo(t) <= 3 * 3600; t = t.addSecs(60))
        run = QDateTime(day, t);
    return run;
}

// Near midnight, or late after a run, the run that matters can belong to another period than
// today's, so three run numbers are tried, from the latest down. With a daily run at 20:05 and a
// start at 07:00, today's run is still ahead and is skipped; yesterday's began 10 h 55 min ago, so
// the start is due.
bool IsDue(const Schedule& s, const QDateTime& now)
{
    constexpr qint64 kEarly = 60;
    constexpr qint64 kLate = 12 * 3600;
    // A one-time job has only run 0; its neighbours 1 and -1 come back invalid from RunAt and are
    // skipped.
    const int near = Repeats(s) ? RunNumberNear(s, now.date()) : 0;
    // The latest run at or before now: the one of this period or the one before it.
    for (int n = near + 1; n >= near - 1; --n) {
        const QDateTime run = RunAt(s, n);
        // A run more than 60 seconds ahead has not come yet. For a daily run at 00:00, a start at
        // 23:59:30 is 30 seconds early and is matched with tomorrow's run, which is why the loop
        // begins at near + 1.
        if (!run.isValid() || run.secsTo(now) < -kEarly)
            continue;
        // The first run that gets here is the latest one, so it decides alone: an older run would
        // lie even further back. Exactly twelve hours late is no longer due.
        return run.secsTo(now) < kLate;
    }
    return false;
}

std::vector<QDateTime> RunsFrom(const Schedule& s, const QDateTime& from, int count)
{
    std::vector<QDateTime> runs;
    // Starts one run before the one near `from`, but never below run 0; runs earlier than `from`
    // are passed over below without being counted.
    for (int n = Repeats(s) ? std::max(0, RunNumberNear(s, from.date()) - 1) : 0; int(runs.size()) < count; ++n) {
        const QDateTime run = RunAt(s, n);
        // Ends the list of a one-time job after run 0, so the result can hold fewer than `count`
        // runs.
        if (!run.isValid())
            break;
        if (run >= from)
            runs.push_back(run);
    }
    return runs;
}

// The result keeps its exit code of -1 when the program does not start within 10 seconds, does not
// finish within 30, or crashes. Callers therefore read -1 as "no answer from the program", and
// other values as its own exit code.
CommandResult RunProcess(const Command& command)
{
    CommandResult result;
    QProcess p;
    p.setProgram(command.program);
    p.setArguments(command.arguments);
    p.start();
    if (!p.waitForStarted(10000))
        return result;
    if (!command.input.isEmpty())
        p.write(command.input);
    // Signals the end of input even when nothing was written; a program that reads its standard
    // input to the end, as "crontab -" does, would otherwise wait until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(1000);
        return result;
    }
    result.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    result.output = p.readAllStandardOutput();
    result.errorOutput = p.readAllStandardError();
    return result;
}

// A quote cannot be escaped inside single quotes, so each one closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
QString ShellQuote(const QString& argument)
{
    QString quoted = argument;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

namespace {

// Ends the job's crontab line as a shell comment and is the only thing that identifies the line
// later. With a different text, lines already in a user's table would no longer be found, and a
// new submission would add a second job beside them.
const QString kMarker = QStringLiteral("# ") + QLatin1String(kJobName);

QStringList Words(const Job& job)
{
    return QStringList{job.program} + job.arguments;
}

// What the run needs of the scheduling session, and the schedule it checks itself against.
QStringList EnvironmentOf(const Job& job)
{
    return job.environment + QStringList{QLatin1String(kScheduleVariable) + QLatin1Char('=') + ScheduleText(job.schedule)};
}

} // namespace

QStringList ProfileEnvironment()
{
    QStringList pairs;
    // A variable set to an empty string is left out like one that is not set.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CACHE_HOME",
                             "XDG_STATE_HOME"})
        if (const QString value = qEnvironmentVariable(name); !value.isEmpty())
            pairs << QLatin1String(name) + QLatin1Char('=') + value;
    return pairs;
}

QString CrontabLine(const Job& job)
{
    QStringList words;
    // Assignments ahead of the command: NAME='value'.
    for (const QString& pair : EnvironmentOf(job)) {
        // Split at the first "=", so the value may contain more of them; a pair without a name is
        // dropped. The name stays outside the quotes, because the shell does not take a quoted
        // name for an assignment.
        const int eq = pair.indexOf(QLatin1Char('='));
        if (eq < 1)
            continue;
        QString q = pair.left(eq) + QLatin1Char('=') + ShellQuote(pair.mid(eq + 1));
        q.replace(QLatin1Char('%'), QStringLiteral("\\%"));
        words << q;
    }
    for (const QString& w : Words(job)) {
        QString q = ShellQuote(w);
        q.replace(QLatin1Char('%'), QStringLiteral("\\%"));  // cron turns a bare % into a newline
        words << q;
    }
    const Schedule& s = job.schedule;
    const QString minuteHour = QStringLiteral("%1 %2").arg(s.at.minute()).arg(s.at.hour());
    // A repeating job is started every day; the program runs the update on the schedule's days.
    if (Repeats(s))
        return QStringLiteral("%1 * * * %2 %3").arg(minuteHour, words.join(QLatin1Char(' ')), kMarker);
    // A one-time job: when the program has run, the line takes itself out of the table (the
    // other lines stay as they are). Should that fail, the program refuses the same day of a
    // later year.
    const QString removal = QStringLiteral("crontab -l | grep -vF -- %1 | crontab -").arg(ShellQuote(kMarker));
    // For December 15 at 20:05 the line begins "5 20 15 12 *". The ";" lets the removal run
    // whatever the program's exit status was. The texts go in last, in a single arg call, so that
    // a "%1" inside a path is not taken for a placeholder.
    return QStringLiteral("%1 %2 %3 * %4; %5 %6")
        .arg(minuteHour)
        .arg(s.first.day())
        .arg(s.first.month())
        .arg(words.join(QLatin1Char(' ')), removal, kMarker);
}

// Works on the whole table, because "crontab -" replaces all of it: the user's other lines and the
// blank lines between them are passed through in order.
QString ReplaceCrontabJob(const QString& crontab, const QString& line)
{
    QStringList kept;
    for (const QString& l : crontab.split(QLatin1Char('\n'))) {
        if (l.endsWith(kMarker))
            continue;
        kept << l;
    }
    // The final newline of the old text leaves an empty last element after the split. Dropping it,
    // and adding one newline at the end, keeps the table from growing a blank line with each
    // submission.
    while (!kept.isEmpty() && kept.last().isEmpty())
        kept.removeLast();
    if (!line.isEmpty())
        kept << line;
    return kept.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString SystemdQuote(const QString& argument)
{
    // ExecStart= expands "$NAME": a "$" of the word is written "$$".
    return SystemdEnvironmentQuote(argument).replace(QLatin1Char('$'), QStringLiteral("$$"));
}

QString SystemdEnvironmentQuote(const QString& assignment)
{
    // Environment= expands specifiers ("%h") but no variables: "$" stands for itself there.
    QString q = assignment;
    // Backslashes go first. Done after the quotes, this step would double the backslash just put
    // before a quote, and the quote would end the string early.
    q.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    q.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    q.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString ServiceUnitText(const Job& job)
{
    QStringList words;
    for (const QString& w : Words(job))
        words << SystemdQuote(w);
    QString environment;
    for (const QString& pair : EnvironmentOf(job))
        environment += QStringLiteral("Environment=") + SystemdEnvironmentQuote(pair) + QLatin1Char('\n');
    // The environment lines bring their own newlines and stand ahead of ExecStart=. One arg call
    // fills all three places at once, so percent signs in the inserted texts are not read as
    // placeholders.
    return QStringLiteral("[Unit]\nDescription=%1\n\n[Service]\nType=oneshot\n%3ExecStart=%2\n")
        .arg(QLatin1String(kJobName), words.join(QLatin1Char(' ')), environment);
}

QString TimerUnitText(const Job& job)
{
    const Schedule& s = job.schedule;
    const QString at = s.at.toString(QStringLiteral("HH:mm:00"));
    // A repeating job: every day at that minute (the program keeps to the schedule's days).
    if (Repeats(s))
        return QStringLiteral("[Unit]\nDescription=%1\n\n[Timer]\nOnCalendar=*-*-* %2\n\n[Install]\nWantedBy=timers.target\n")
            .arg(QLatin1String(kJobName), at);
    // One run at that minute; the timer is gone from the schedule once it has elapsed.
    return QStringLiteral("[Unit]\nDescription=%1\n\n[Timer]\nOnCalendar=%2 %3\nRemainAfterElapse=no\n\n[Install]\nWantedBy=timers.target\n")
        .arg(QLatin1String(kJobName), s.first.toString(Qt::ISODate), at);
}

Scheduler::Scheduler(CommandRunner runner, QString unitFolder, bool useSystemd)
    : m_run(std::move(runner))
    , m_unitFolder(std::move(unitFolder))
    , m_useSystemd(useSystemd)
{
}

bool Scheduler::SystemdRunsForUser()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/systemd/private"));
}

QString Scheduler::DefaultUnitFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/systemd/user");
}

QString Scheduler::Missing() const
{
    // Any exit code but -1 shows that crontab exists: it also fails for a user who has no table
    // yet, and that user can still schedule. With systemd chosen, no command is run.
    if (m_useSystemd || m_run({QStringLiteral("crontab"), {QStringLiteral("-l")}, {}}).exitCode != -1)
        return QString();
    return QStringLiteral("Updates cannot be scheduled on this computer: systemd does not run for your user and "
                          "there is no cron (the crontab program was not found). Install cron, or log in to a "
                          "session where systemd runs for your user, then schedule the update again.");
}

Result Scheduler::Submit(const Job& job)
{
    // Run 0 is valid only when the first date and the time both are, so this one call checks the
    // two before anything is written.
    if (!RunAt(job.schedule, 0).isValid() || job.program.isEmpty())
        return Result::Fail(QStringLiteral("The job has no start time or program."));
    return m_useSystemd ? SubmitSystemd(job) : SubmitCrontab(job);
}

Result Scheduler::SubmitSystemd(const Job& job)
{
    QDir().mkpath(m_unitFolder);
    // A pair that a stop cut short is finished (or undone) before it is replaced.
    QString unfinished;
    safesave::FinishInterruptedPlacements(m_unitFolder, &unfinished);
    if (!unfinished.isEmpty())
        return Result::Fail(unfinished);
    // The service and its timer go in together: never a new timer beside an old service.
    const safesave::StagingFolder staging(m_unitFolder, QStringLiteral("schedule"));
    if (!staging.IsValid())
        return Result::Fail(QStringLiteral("Unable to write in %1\n%2").arg(QDir::toNativeSeparators(m_unitFolder), staging.ErrorString()));
    std::vector<safesave::Placement> placements;
    for (const auto& [suffix, text] : {std::pair{QStringLiteral(".service"), ServiceUnitText(job)},
                                       std::pair{QStringLiteral(".timer"), TimerUnitText(job)}}) {
        const QString name = QLatin1String(kUnitName) + suffix;
        if (const Result r = safesave::WriteFile(staging.FilePath(name), text.toUtf8()); !r)
            return r;
        // Pairs the staged file with its final place. Nothing in the unit folder is replaced until
        // both texts have been written to the staging folder.
        placements.push_back({staging.FilePath(name), QDir(m_unitFolder).filePath(name)});
    }
    if (const Result r = safesave::PlaceAll(placements, staging.Path(), {}, QStringLiteral("the change of the scheduled update's job")); !r)
        return r;
    const QString timer = QLatin1String(kUnitName) + QStringLiteral(".timer");
    const Command commands[] = {
        {QStringLiteral("systemctl"), {QStringLiteral("--user"), QStringLiteral("daemon-reload")}, {}},
        {QStringLiteral("systemctl"), {QStringLiteral("--user"), QStringLiteral("enable"), QStringLiteral("--now"), timer}, {}},
        // A timer already running keeps its old time until it is restarted.
        {QStringLiteral("systemctl"), {QStringLiteral("--user"), QStringLiteral("restart"), timer}, {}},
    };
    // The order matters: systemd must reload the unit files before the timer is enabled, and the
    // restart needs the timer loaded. The first failure ends the sequence; the new unit files stay
    // in place, and submitting again repeats all the steps.
    for (const Command& c : commands) {
        const CommandResult r = m_run(c);
        if (r.exitCode != 0)
            return Result::Fail(QStringLiteral("%1 %2 failed: %3")
                                    .arg(c.program, c.arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(r.errorOutput).trimmed()));
    }
    return Result::Ok();
}

Result Scheduler::SubmitCrontab(const Job& job)
{
    // "crontab -l" fails when the user has none yet: start from an empty table then.
    const CommandResult current = m_run({QStringLiteral("crontab"), {QStringLiteral("-l")}, {}});
    // Without an answer from crontab the present table is unknown, so nothing is written over it.
    if (current.exitCode == -1)
        return Result::Fail(QStringLiteral("crontab could not be started."));
    const QString before = current.exitCode == 0 ? QString::fromLocal8Bit(current.output) : QString();
    const QString after = ReplaceCrontabJob(before, CrontabLine(job));
    // Sends back the complete table in the same local encoding it was read with, so that the other
    // lines keep their text.
    const CommandResult written = m_run({QStringLiteral("crontab"), {QStringLiteral("-")}, after.toLocal8Bit()});
    if (written.exitCode != 0)
        return Result::Fail(QStringLiteral("crontab - failed: %1").arg(QString::fromLocal8Bit(written.errorOutput).trimmed()));
    return Result::Ok();
}

} // namespace updateschedule
