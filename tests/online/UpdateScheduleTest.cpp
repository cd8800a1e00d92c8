// The scheduled update: the summary line, the next start, and what each back end would
// run (recorded, never run).
#include "online/core/UpdateSchedule.h"
#include "tests/common/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    return {QStringLiteral("/opt/My Apps/it's/pryx"), {QStringLiteral("-U")}, QDateTime(QDate(2026, 12, 14), QTime(20, 5)), {}};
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
    const QString timer = QString::fromUtf8(testutil::ReadAll(dir.filePath("pryx-update.timer")));
    EXPECT_TRUE(timer.contains("OnCalendar=2026-12-14 20:05:00\n")) << timer.toStdString();

    Recorder failing;
    failing.failAt = 1;
    Scheduler broken(failing.Runner(), dir.path(), true);
    EXPECT_FALSE(bool(broken.Submit(SampleJob())));
}

TEST(UpdateScheduleTest, CrontabLineIsQuotedAndReplacesTheEarlierOne)
{
    Recorder rec;
    Scheduler scheduler(rec.Runner(), QString(), false);
    ASSERT_TRUE(bool(scheduler.Submit(SampleJob())));
    ASSERT_EQ(rec.commands.size(), 2u);
    EXPECT_EQ(rec.commands[0].arguments, QStringList{"-l"});
    EXPECT_EQ(rec.commands[1].arguments, QStringList{"-"});
    const QString line = "5 20 14 12 * '/opt/My Apps/it'\\''s/pryx' '-U'; crontab -l | grep -vF -- '# Marrowby Tallyvane Update' | crontab - # Marrowby Tallyvane Update";
    EXPECT_EQ(QString::fromLocal8Bit(rec.commands[1].input), "MAILTO=me\n5 4 * * * backup\n" + line + "\n");

    // A second submission replaces the line; the user's own lines stay.
    Recorder again;
    again.crontab = rec.commands[1].input;
    Scheduler second(again.Runner(), QString(), false);
    Job later = SampleJob();
    later.start = QDateTime(QDate(2026, 12, 15), QTime(6, 30));
    ASSERT_TRUE(bool(second.Submit(later)));
    EXPECT_EQ(QString::fromLocal8Bit(again.commands[1].input),
              "MAILTO=me\n5 4 * * * backup\n30 6 15 12 * '/opt/My Apps/it'\\''s/pryx' '-U'; crontab -l | grep -vF -- '# Marrowby Tallyvane Update' | crontab - # Marrowby Tallyvane Update\n");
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
    script(program, "echo \"$1 $XDG_CONFIG_HOME\" > \"$PRYX_TABLE.ran\"\n");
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
    EXPECT_EQ(QString::fromLocal8Bit(testutil::ReadAll(table + ".ran")), "-U " + dir.filePath("it's my profile") + "\n");
    EXPECT_EQ(testutil::ReadAll(table), "MAILTO=me\n5 4 * * * backup\n");
}

} // namespace update_schedule_test
