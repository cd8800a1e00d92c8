// The scheduled update: the summary line, the next start, and what each back end would
// run (recorded, never run).
#include "online/core/UpdateSchedule.h"
#include "platform/core/SafeSave.h"
#include "tests/common/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace update_schedule_test {
using namespace updateschedule;

TEST(UpdateScheduleTest, SummaryLinesAndLabels)
{
    const QDate first(1999, 11, 16);
    EXPECT_EQ(SummaryText(QTime(20, 5), kDaily, first), QString("At 20:05 every day, beginning Tuesday, November 16, 1999"));
    EXPECT_EQ(SummaryText(QTime(8, 0), kWeekly, QDate(2026, 1, 2)), QString("At 08:00 every week, beginning Friday, January 02, 2026"));
    EXPECT_EQ(SummaryText(QTime(8, 0), kOnce, first), QString("At 08:00 once, beginning Tuesday, November 16, 1999"));
    EXPECT_EQ(SummaryText(QTime(8, 0), kNoSelection, first), QString("At 08:00, beginning Tuesday, November 16, 1999"));
    EXPECT_EQ(UnitLabel(kOnce), QString());
    EXPECT_EQ(UnitLabel(kWeekly), QString("Week(s)"));
    EXPECT_EQ(GroupCaption(kOnce), QString("Schedule Update One Time Only"));
}

TEST(UpdateScheduleTest, NextStartTime)
{
    struct Case {
        QDateTime now;
        const char* text;
        QDateTime expected;
        const char* error;
    } cases[] = {
        {QDateTime(QDate(2026, 5, 10), QTime(20, 6, 30)), "20:05", QDateTime(QDate(2026, 5, 11), QTime(20, 5)), ""},
        {QDateTime(QDate(2026, 5, 10), QTime(20, 5, 30)), "20:05", QDateTime(QDate(2026, 5, 10), QTime(20, 5)), ""},
        {QDateTime(QDate(2026, 12, 31), QTime(23, 0)), "7:15", QDateTime(QDate(2027, 1, 1), QTime(7, 15)), ""},
        {QDateTime(QDate(2000, 2, 28), QTime(23, 0)), "22:00", QDateTime(QDate(2000, 2, 29), QTime(22, 0)), ""},
        {QDateTime(QDate(2100, 2, 28), QTime(23, 0)), "22:00", QDateTime(QDate(2100, 3, 1), QTime(22, 0)), ""},
        {QDateTime(QDate(2026, 5, 10), QTime(1, 0)), "123", {}, "Error: Invalid time string given\n"},
        {QDateTime(QDate(2026, 5, 10), QTime(1, 0)), "123:4", {}, "Error: Bad hours in time string\n"},
        {QDateTime(QDate(2026, 5, 10), QTime(1, 0)), "24:00", {}, "Error: Invalid hours (need 0 - 23)\n"},
        {QDateTime(QDate(2026, 5, 10), QTime(1, 0)), "12:60", {}, "Error: Invalid minutes (need 0 - 59)\n"},
    };
    for (const Case& c : cases) {
        QString error;
        const QDateTime got = NextStartTime(c.text, c.now, &error);
        EXPECT_EQ(error, QString(c.error)) << c.text;
        EXPECT_EQ(got, c.expected) << c.text;
    }
}

namespace {

struct Recorder {
    std::vector<Command> commands;
    QByteArray crontab = "MAILTO=me\n5 4 * * * backup\n";
    int failAt = -1;
    CommandRunner Runner()
    {
        return [this](const Command& c) {
            commands.push_back(c);
            CommandResult r;
            r.exitCode = int(commands.size()) - 1 == failAt ? 1 : 0;
            if (c.arguments == QStringList{"-l"})
                r.output = crontab;
            return r;
        };
    }
};

Job SampleJob()
{
    return {QStringLiteral("/opt/My Apps/it's/pryx"), {QStringLiteral("-U")}, Schedule{kOnce, 1, QDate(2026, 12, 14), QTime(20, 5)}, {}};
}

// The value a line of text gives NAME: "NAME=value" in a unit's Environment="..." or
// NAME='value' ahead of a crontab line's command.
QString ValueIn(const QString& text, const QString& name)
{
    const int at = text.indexOf(name + '=');
    if (at < 0)
        return {};
    const int from = at + name.size() + 1;
    const QChar close = text[from] == '\'' ? QChar('\'') : QChar('"');
    const int begin = text[from] == '\'' ? from + 1 : from;
    return text.mid(begin, text.indexOf(close, begin) - begin);
}

} // namespace

TEST(UpdateScheduleTest, SystemdTimerIsWrittenAndEnabledFromArgumentLists)
{
    QTemporaryDir dir;
    Recorder rec;
    Scheduler scheduler(rec.Runner(), dir.path(), true);
    ASSERT_TRUE(bool(scheduler.Submit(SampleJob())));
    ASSERT_EQ(rec.commands.size(), 3u);
    EXPECT_EQ(rec.commands[0].program, QString("systemctl"));
    EXPECT_EQ(rec.commands[0].arguments, (QStringList{"--user", "daemon-reload"}));
    EXPECT_EQ(rec.commands[1].arguments, (QStringList{"--user", "enable", "--now", "pryx-update.timer"}));
    const QString service = QString::fromUtf8(testutil::ReadAll(dir.filePath("pryx-update.service")));
    EXPECT_TRUE(service.contains("ExecStart=\"/opt/My Apps/it's/pryx\" \"-U\"\n")) << service.toStdString();
    EXPECT_TRUE(service.contains("Environment=\"PRYX_UPDATE_SCHEDULE=once 1 2026-12-14 20:05\"\n")) << service.toStdString();
    const QString timer = QString::fromUtf8(testutil::ReadAll(dir.filePath("pryx-update.timer")));
    EXPECT_TRUE(timer.contains("OnCalendar=2026-12-14 20:05:00\n")) << timer.toStdString();
    // Nothing of the placement is left in the unit folder.
    EXPECT_EQ(testutil::NamesIn(dir.path()),
              (QStringList{"pryx-update.service", "pryx-update.timer"}));

    Recorder failing;
    failing.failAt = 1;
    Scheduler broken(failing.Runner(), dir.path(), true);
    EXPECT_FALSE(bool(broken.Submit(SampleJob())));
}

// What systemd makes of a quoted word of a unit line (systemd.exec(5), systemd.unit(5)):
// "\\" and "\"" inside the quotes, "%%" for "%" (a lone "%" starts a specifier), and on
// ExecStart= "$$" for "$" ("$NAME" is a variable there); on Environment= "$" is itself.
QString SystemdUnquoted(const QString& word, bool execStart)
{
    QString out;
    for (int i = 1; i + 1 < word.size(); ++i) {
        const QChar c = word[i];
        if (c == '\\') {
            out += word[++i];
        } else if (c == '%') {
            EXPECT_EQ(word[i + 1], QChar('%')) << "a specifier in " << word.toStdString();
            out += word[++i];
        } else if (c == '$' && execStart) {
            EXPECT_EQ(word[i + 1], QChar('$')) << "a variable in " << word.toStdString();
            out += word[++i];
        } else {
            out += c;
        }
    }
    return out;
}

// A folder with "$", "%", quotes or a backslash in its name reaches the job as it is, in the
// service's Environment= lines as in its ExecStart=.
TEST(UpdateScheduleTest, SystemdUnitLinesGiveTheJobItsFoldersUnaltered)
{
    for (const QString& folder : {QStringLiteral("/home/me/$HOME/.config"), QStringLiteral("/home/me/100% mine"),
                                 QStringLiteral("/home/me/it's \"quoted\" \\ $$ %h")}) {
        SCOPED_TRACE(folder.toStdString());
        Job job = SampleJob();
        job.program = folder + "/pryx";
        job.environment = {"XDG_CONFIG_HOME=" + folder};
        const QStringList lines = ServiceUnitText(job).split('\n');
        const auto line = [&](const QString& key) {
            for (const QString& l : lines)
                if (l.startsWith(key))
                    return l.mid(key.size());
            return QString();
        };
        EXPECT_EQ(SystemdUnquoted(line("Environment=\"XDG_CONFIG_HOME").prepend('"'), false), "=" + folder);
        const QString exec = line("ExecStart=");
        EXPECT_EQ(SystemdUnquoted(exec.left(exec.lastIndexOf(" \"-U\"")), true), folder + "/pryx");
    }
}

TEST(UpdateScheduleTest, CrontabLineIsQuotedAndReplacesTheEarlierOne)
{
    Recorder rec;
    Scheduler scheduler(rec.Runner(), QString(), false);
    ASSERT_TRUE(bool(scheduler.Submit(SampleJob())));
    ASSERT_EQ(rec.commands.size(), 2u);
    EXPECT_EQ(rec.commands[0].arguments, QStringList{"-l"});
    EXPECT_EQ(rec.commands[1].arguments, QStringList{"-"});
    const QString line = "5 20 14 12 * PRYX_UPDATE_SCHEDULE='once 1 2026-12-14 20:05' '/opt/My Apps/it'\\''s/pryx' '-U'; crontab -l | grep -vF -- '# Marrowby Tallyvane Update' | crontab - # Marrowby Tallyvane Update";
    EXPECT_EQ(QString::fromLocal8Bit(rec.commands[1].input), "MAILTO=me\n5 4 * * * backup\n" + line + "\n");

    // A second submission replaces the line; the user's own lines stay.
    Recorder again;
    again.crontab = rec.commands[1].input;
    Scheduler second(again.Runner(), QString(), false);
    Job later = SampleJob();
    later.schedule = {kWeekly, 2, QDate(2026, 12, 15), QTime(6, 30)};
    ASSERT_TRUE(bool(second.Submit(later)));
    // A repeating job stays in the table; it is started every day at its time.
    EXPECT_EQ(QString::fromLocal8Bit(again.commands[1].input),
              "MAILTO=me\n5 4 * * * backup\n30 6 * * * PRYX_UPDATE_SCHEDULE='weekly 2 2026-12-15 06:30' '/opt/My Apps/it'\\''s/pryx' '-U' # Marrowby Tallyvane Update\n");
}

TEST(UpdateScheduleTest, TheCrontabJobTakesItselfOutOfTheTableOnceItRan)
{
    // cron hands the command part of the line to /bin/sh: run it so, with a crontab of our
    // own (a file) ahead on the path, and a program that notes it ran.
    QTemporaryDir dir;
    const QString table = dir.filePath("table");
    const QString bin = dir.filePath("bin");
    QDir().mkpath(bin);
    const auto script = [](const QString& path, const QByteArray& text) {
        ASSERT_TRUE(testutil::WriteAll(path, "#!/bin/sh\n" + text));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    script(bin + "/crontab", "if [ \"$1\" = -l ]; then cat \"$PRYX_TABLE\"; else cat > \"$PRYX_TABLE.new\" && mv \"$PRYX_TABLE.new\" \"$PRYX_TABLE\"; fi\n");
    const QString program = dir.filePath("my pryx");
    script(program, "echo \"$1 $XDG_CONFIG_HOME $PRYX_UPDATE_SCHEDULE\" > \"$PRYX_TABLE.ran\"\n");
    Job job = SampleJob();
    job.program = program;
    // The run finds the profile the scheduling session used, although cron knows nothing of it.
    job.environment = {"XDG_CONFIG_HOME=" + dir.filePath("it's my profile")};
    const QString line = CrontabLine(job);
    ASSERT_TRUE(testutil::WriteAll(table, ("MAILTO=me\n5 4 * * * backup\n" + line + "\n").toLocal8Bit()));
    // The command: the line after its five time fields.
    const QString command = line.section(QLatin1Char(' '), 5);
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", bin + ":" + env.value("PATH"));
    env.insert("PRYX_TABLE", table);
    shell.setProcessEnvironment(env);
    shell.start("/bin/sh", {"-c", command});
    ASSERT_TRUE(shell.waitForFinished(10000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromLocal8Bit(testutil::ReadAll(table + ".ran")), "-U " + dir.filePath("it's my profile") + " once 1 2026-12-14 20:05\n");
    EXPECT_EQ(testutil::ReadAll(table), "MAILTO=me\n5 4 * * * backup\n");
}

// A repeating job: its timer and its crontab line start the program every day at the
// chosen time, each with the job's schedule, and the program's check lets the update run on
// the schedule's days alone. Walked day by day from the files the job writes, the runs fall
// on the right days, a run started late by the timer (after a suspend) included.
TEST(UpdateScheduleTest, ARepeatingJobRunsOnTheDaysOfItsSchedule)
{
    const struct {
        const char* what;
        Schedule schedule;
        QDate from;
        int days;
        std::vector<QDate> runs;
    } cases[] = {
        {"every 2 weeks from a Tuesday", {kWeekly, 2, QDate(2026, 12, 15), QTime(20, 5)}, QDate(2026, 12, 1), 60,
         {QDate(2026, 12, 15), QDate(2026, 12, 29), QDate(2027, 1, 12), QDate(2027, 1, 26)}},
        {"every week from a day gone by", {kWeekly, 1, QDate(2026, 11, 4), QTime(8, 0)}, QDate(2026, 12, 1), 21,
         {QDate(2026, 12, 2), QDate(2026, 12, 9), QDate(2026, 12, 16)}},
        {"every 3 days over the year's end", {kDaily, 3, QDate(2026, 12, 28), QTime(23, 59)}, QDate(2026, 12, 27), 11,
         {QDate(2026, 12, 28), QDate(2026, 12, 31), QDate(2027, 1, 3), QDate(2027, 1, 6)}},
        {"every day", {kDaily, 1, QDate(2027, 2, 27), QTime(0, 0)}, QDate(2027, 2, 20), 10,
         {QDate(2027, 2, 27), QDate(2027, 2, 28), QDate(2027, 3, 1)}},
        {"every month from the 31st", {kMonthly, 1, QDate(2027, 1, 31), QTime(6, 30)}, QDate(2027, 1, 1), 125,
         {QDate(2027, 1, 31), QDate(2027, 2, 28), QDate(2027, 3, 31), QDate(2027, 4, 30)}},
        {"every 5 months over the year's end", {kMonthly, 5, QDate(2026, 11, 30), QTime(12, 0)}, QDate(2026, 11, 1), 340,
         {QDate(2026, 11, 30), QDate(2027, 4, 30), QDate(2027, 9, 30)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Job job = SampleJob();
        job.schedule = c.schedule;
        QTemporaryDir dir;
        Recorder rec;
        ASSERT_TRUE(bool(Scheduler(rec.Runner(), dir.path(), true).Submit(job)));
        const QString timer = QString::fromUtf8(testutil::ReadAll(dir.filePath("pryx-update.timer")));
        const QString service = QString::fromUtf8(testutil::ReadAll(dir.filePath("pryx-update.service")));
        const QString at = c.schedule.at.toString("HH:mm");
        // Every day at the time chosen, and the timer stays for the next one.
        EXPECT_TRUE(timer.contains("\nOnCalendar=*-*-* " + at + ":00\n")) << timer.toStdString();
        EXPECT_FALSE(timer.contains("RemainAfterElapse=no"));
        const QString line = CrontabLine(job);
        EXPECT_TRUE(line.startsWith(QString("%1 %2 * * * ").arg(c.schedule.at.minute()).arg(c.schedule.at.hour()))) << line.toStdString();
        EXPECT_FALSE(line.contains("crontab -l"));
        for (const QString& carried : {ValueIn(service, kScheduleVariable), ValueIn(line, kScheduleVariable)}) {
            Schedule read;
            ASSERT_TRUE(ReadSchedule(carried, &read)) << carried.toStdString();
            for (const int lateBy : {0, 3 * 3600}) {
                std::vector<QDate> ran;
                for (QDate day = c.from; day < c.from.addDays(c.days); day = day.addDays(1))
                    if (IsDue(read, QDateTime(day, c.schedule.at).addSecs(lateBy)))
                        ran.push_back(day);
                EXPECT_EQ(ran, c.runs) << "started " << lateBy << " s after the time";
            }
        }
        std::vector<QDateTime> next;
        for (const QDate& d : c.runs)
            next.push_back(QDateTime(d, c.schedule.at));
        EXPECT_EQ(RunsFrom(c.schedule, QDateTime(c.from, QTime(0, 0)), int(c.runs.size())), next);
    }
}

// The program's check: a start is a run when the schedule's latest run began at most a minute
// later or less than twelve hours before; a one-time job runs on its day of its year alone.
TEST(UpdateScheduleTest, AStartIsDueOnlyNearARunOfTheSchedule)
{
    const Schedule weekly{kWeekly, 1, QDate(2026, 12, 15), QTime(20, 5)};
    const Schedule once{kOnce, 1, QDate(2026, 12, 15), QTime(20, 5)};
    // 02:30 does not come on March 14, 2027 in New York: the clock goes from 02:00 to 03:00.
    const Schedule skipped{kDaily, 1, QDate(2027, 3, 1), QTime(2, 30)};
    const struct {
        const Schedule& schedule;
        QDateTime now;
        bool due;
    } cases[] = {
        {weekly, QDateTime(QDate(2026, 12, 15), QTime(20, 5, 0)), true},
        {weekly, QDateTime(QDate(2026, 12, 15), QTime(20, 4, 10)), true},
        {weekly, QDateTime(QDate(2026, 12, 15), QTime(20, 2, 0)), false},
        {weekly, QDateTime(QDate(2026, 12, 16), QTime(8, 4, 0)), true},
        {weekly, QDateTime(QDate(2026, 12, 16), QTime(8, 6, 0)), false},
        {weekly, QDateTime(QDate(2026, 12, 16), QTime(20, 5, 0)), false},
        {weekly, QDateTime(QDate(2026, 12, 8), QTime(20, 5, 0)), false},
        {weekly, QDateTime(QDate(2026, 12, 22), QTime(20, 5, 30)), true},
        {once, QDateTime(QDate(2026, 12, 15), QTime(20, 5, 0)), true},
        {once, QDateTime(QDate(2026, 12, 22), QTime(20, 5, 0)), false},
        {once, QDateTime(QDate(2027, 12, 15), QTime(20, 5, 0)), false},
        {skipped, QDateTime(QDate(2027, 3, 14), QTime(3, 0, 0)), true},
        {skipped, QDateTime(QDate(2027, 3, 14), QTime(3, 30, 0)), true},
        {skipped, QDateTime(QDate(2027, 3, 14), QTime(1, 58, 0)), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsDue(c.schedule, c.now), c.due) << ScheduleText(c.schedule).toStdString() << " at "
                                                   << c.now.toString(Qt::ISODate).toStdString();
    Schedule read;
    for (const char* text : {"", "weekly 2 2026-12-15", "yearly 1 2026-12-15 20:05", "weekly 0 2026-12-15 20:05",
                             "weekly x 2026-12-15 20:05", "weekly 2 2026-02-30 20:05", "weekly 2 2026-12-15 25:00"})
        EXPECT_FALSE(ReadSchedule(text, &read)) << text;
    ASSERT_TRUE(ReadSchedule(ScheduleText(weekly), &read));
    EXPECT_EQ(ScheduleText(read), QString("weekly 1 2026-12-15 20:05"));
}

// The service and its timer are one set: when the second cannot go in, the first is not
// replaced either (an old timer never starts a new service, or the other way round), and no
// systemctl command runs.
TEST(UpdateScheduleTest, TheServiceAndItsTimerArePlacedAsOneSet)
{
    QTemporaryDir dir;
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("pryx-update.service"), "the earlier service\n"));
    // Something that cannot be replaced stands where the timer goes.
    ASSERT_TRUE(QDir(dir.path()).mkdir("pryx-update.timer"));
    Recorder rec;
    Job job = SampleJob();
    job.schedule = {kWeekly, 2, QDate(2026, 12, 15), QTime(20, 5)};
    const Result r = Scheduler(rec.Runner(), dir.path(), true).Submit(job);
    EXPECT_FALSE(bool(r));
    EXPECT_TRUE(r.message.contains("pryx-update.timer")) << r.message.toStdString();
    EXPECT_EQ(testutil::ReadAll(dir.filePath("pryx-update.service")), QByteArray("the earlier service\n"));
    EXPECT_TRUE(rec.commands.empty());
    EXPECT_EQ(testutil::NamesIn(dir.path()),
              (QStringList{"pryx-update.service", "pryx-update.timer"}));
}

// A change of the job stopped dead at any step leaves the earlier service and timer or the
// new ones once the next change has begun (it finishes the one cut short first), and nothing
// of its own behind.
TEST(UpdateScheduleTest, AChangeOfTheJobStoppedAtAnyStepLeavesTheOldPairOrTheNewOne)
{
    QTemporaryDir dir;
    const auto lay = [&] {
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        testutil::WriteAll(dir.filePath("pryx-update.service"), "the earlier service\n");
        testutil::WriteAll(dir.filePath("pryx-update.timer"), "the earlier timer\n");
    };
    const auto state = [&] {
        QStringList files;
        for (const QString& name : testutil::NamesIn(dir.path()))
            files << name + "=" + QString::fromUtf8(testutil::ReadAll(dir.filePath(name)));
        return files.join("|").toStdString();
    };
    lay();
    const std::string old = state();
    Job job = SampleJob();
    job.schedule = {kWeekly, 2, QDate(2026, 12, 15), QTime(20, 5)};
    std::vector<std::string> stopped;
    std::string finished;
    const int stops = testutil::StopAtEachSync(
        [&] {
            Recorder rec;
            ::_exit(Scheduler(rec.Runner(), dir.path(), true).Submit(job) ? 0 : 1);
        },
        [&](int, bool done) {
            // What the next change of the job does first.
            QString message;
            safesave::FinishInterruptedPlacements(dir.path(), &message);
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
            (done ? finished : stopped.emplace_back()) = state();
            lay();
        });
    EXPECT_GE(stops, 3);
    EXPECT_NE(finished, old);
    int updated = 0;
    for (const std::string& s : stopped) {
        EXPECT_TRUE(s == old || s == finished) << s;
        updated += s == finished;
    }
    EXPECT_GT(updated, 0);
}

} // namespace update_schedule_test
