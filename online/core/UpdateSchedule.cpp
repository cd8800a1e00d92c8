#include "online/core/UpdateSchedule.h"

#include "platform/core/SafeSave.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>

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
    auto fail = [error](const char* why) {
        if (error)
            *error = QString::fromLatin1(why);
        return QDateTime();
    };
    if (error)
        error->clear();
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
    QDate date = now.date();
    const QTime t = now.time();
    if (hours < t.hour() || (hours == t.hour() && minutes < t.minute()))
        date = date.addDays(1);
    return QDateTime(date, QTime(hours, minutes, 0), now.timeSpec());
}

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

QString ShellQuote(const QString& argument)
{
    QString quoted = argument;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

namespace {

const QString kMarker = QStringLiteral("# ") + QLatin1String(kJobName);

QStringList Words(const Job& job)
{
    return QStringList{job.program} + job.arguments;
}

} // namespace

QStringList ProfileEnvironment()
{
    QStringList pairs;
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
    for (const QString& pair : job.environment) {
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
    // The job runs once: when the program has run, the line takes itself out of the table
    // (the other lines stay as they are).
    const QString removal = QStringLiteral("crontab -l | grep -vF -- %1 | crontab -").arg(ShellQuote(kMarker));
    const QDateTime& s = job.start;
    return QStringLiteral("%1 %2 %3 %4 * %5; %6 %7")
        .arg(s.time().minute())
        .arg(s.time().hour())
        .arg(s.date().day())
        .arg(s.date().month())
        .arg(words.join(QLatin1Char(' ')), removal, kMarker);
}

QString ReplaceCrontabJob(const QString& crontab, const QString& line)
{
    QStringList kept;
    for (const QString& l : crontab.split(QLatin1Char('\n'))) {
        if (l.endsWith(kMarker))
            continue;
        kept << l;
    }
    while (!kept.isEmpty() && kept.last().isEmpty())
        kept.removeLast();
    if (!line.isEmpty())
        kept << line;
    return kept.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString SystemdQuote(const QString& argument)
{
    QString q = argument;
    q.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    q.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    q.replace(QLatin1Char('%'), QStringLiteral("%%"));
    q.replace(QLatin1Char('$'), QStringLiteral("$$"));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString ServiceUnitText(const Job& job)
{
    QStringList words;
    for (const QString& w : Words(job))
        words << SystemdQuote(w);
    QString environment;
    for (const QString& pair : job.environment)
        environment += QStringLiteral("Environment=") + SystemdQuote(pair) + QLatin1Char('\n');
    return QStringLiteral("[Unit]\nDescription=%1\n\n[Service]\nType=oneshot\n%3ExecStart=%2\n")
        .arg(QLatin1String(kJobName), words.join(QLatin1Char(' ')), environment);
}

QString TimerUnitText(const Job& job)
{
    // One run at that minute; the timer is gone from the schedule once it has elapsed.
    return QStringLiteral("[Unit]\nDescription=%1\n\n[Timer]\nOnCalendar=%2\nRemainAfterElapse=no\n\n[Install]\nWantedBy=timers.target\n")
        .arg(QLatin1String(kJobName), job.start.toString(QStringLiteral("yyyy-MM-dd HH:mm:00")));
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

Result Scheduler::Submit(const Job& job)
{
    if (!job.start.isValid() || job.program.isEmpty())
        return Result::Fail(QStringLiteral("The job has no start time or program."));
    return m_useSystemd ? SubmitSystemd(job) : SubmitCrontab(job);
}

Result Scheduler::SubmitSystemd(const Job& job)
{
    QDir().mkpath(m_unitFolder);
    const QString base = QDir(m_unitFolder).filePath(QLatin1String(kUnitName));
    if (const Result r = safesave::WriteFile(base + QStringLiteral(".service"), ServiceUnitText(job).toUtf8()); !r)
        return r;
    if (const Result r = safesave::WriteFile(base + QStringLiteral(".timer"), TimerUnitText(job).toUtf8()); !r)
        return r;
    const QString timer = QLatin1String(kUnitName) + QStringLiteral(".timer");
    const Command commands[] = {
        {QStringLiteral("systemctl"), {QStringLiteral("--user"), QStringLiteral("daemon-reload")}, {}},
        {QStringLiteral("systemctl"), {QStringLiteral("--user"), QStringLiteral("enable"), QStringLiteral("--now"), timer}, {}},
        // A timer already running keeps its old time until it is restarted.
        {QStringLiteral("systemctl"), {QStringLiteral("--user"), QStringLiteral("restart"), timer}, {}},
    };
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
    if (current.exitCode == -1)
        return Result::Fail(QStringLiteral("crontab could not be started."));
    const QString before = current.exitCode == 0 ? QString::fromLocal8Bit(current.output) : QString();
    const QString after = ReplaceCrontabJob(before, CrontabLine(job));
    const CommandResult written = m_run({QStringLiteral("crontab"), {QStringLiteral("-")}, after.toLocal8Bit()});
    if (written.exitCode != 0)
        return Result::Fail(QStringLiteral("crontab - failed: %1").arg(QString::fromLocal8Bit(written.errorOutput).trimmed()));
    return Result::Ok();
}

} // namespace updateschedule
