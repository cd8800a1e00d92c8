#include "appservices/core/AppSettings.h"
#include "online/core/ControlFile.h"
#include "online/core/OnlineFlags.h"
#include "tests/common/TestUtil.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <utility>

namespace control_file_test {

namespace {

QByteArray Stamps(std::initializer_list<qint32> values)
{
    QByteArray out;
    for (qint32 v : values) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    }
    return out;
}

class ControlFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    AppSettings s;
    ControlFileContext ctx;
    void SetUp() override
    {
        s.dataFolder = dir.path();
        ctx.now = QDateTime(QDate(2026, 6, 15), QTime(12, 0));
        ctx.programFile = dir.filePath("pryx");
        testutil::WriteAll(ctx.programFile, "program");
        g_bRunUpdateAtStart = 0;
    }
    QString ControlPath() const { return dir.filePath("control_2.kwc"); }
    static qint32 At(int year, int month, int day) { return qint32(QDateTime(QDate(year, month, day), QTime(9, 0)).toSecsSinceEpoch()); }
};

TEST_F(ControlFileTest, WriteThenReadRoundTrips)
{
    s.programUpdateTime = At(2026, 1, 2);
    s.intradayPricesDate = At(2026, 6, 14);
    s.lastDailyUpdate = At(2026, 6, 13);
    s.lastWeeklyUpdate = At(2026, 6, 10);
    s.lastMonthlyUpdate = At(2026, 6, 1);
    ASSERT_TRUE(WriteControlFile(s));
    const QByteArray bytes = testutil::ReadAll(ControlPath());
    EXPECT_EQ(bytes, Stamps({At(2026, 1, 2), At(2026, 6, 14), At(2026, 6, 13), At(2026, 6, 10), At(2026, 6, 1)}));

    AppSettings r;
    r.dataFolder = dir.path();
    r.dailyDataDate = At(2026, 6, 13);
    r.weeklyDataDate = At(2026, 6, 10);
    ReadControlFile(r, ctx);
    EXPECT_EQ(r.programUpdateTime, At(2026, 1, 2));
    EXPECT_EQ(r.intradayPricesDate, At(2026, 6, 14));
    EXPECT_EQ(r.lastDailyUpdate, At(2026, 6, 13));
    EXPECT_EQ(r.lastWeeklyUpdate, At(2026, 6, 10));
    EXPECT_EQ(r.lastMonthlyUpdate, At(2026, 6, 1));
    // Nothing needed repair: the file is unchanged.
    EXPECT_EQ(testutil::ReadAll(ControlPath()), bytes);
}

TEST_F(ControlFileTest, MissingOrShortFileIsCreatedWithTheProgramTime)
{
    for (const QByteArray& content : {QByteArray(), QByteArray("\x01\x02\x03", 3)}) {
        QFile::remove(ControlPath());
        if (!content.isNull())
            testutil::WriteAll(ControlPath(), content);
        AppSettings r;
        r.dataFolder = dir.path();
        r.dailyDataDate = At(2026, 6, 12);
        ReadControlFile(r, ctx);
        EXPECT_EQ(r.programUpdateTime, QFileInfo(ctx.programFile).lastModified().toSecsSinceEpoch());
        EXPECT_EQ(r.lastDailyUpdate, At(2026, 6, 12)); // taken from the daily data date
        EXPECT_EQ(testutil::ReadAll(ControlPath()).size(), 20);
    }
}

TEST_F(ControlFileTest, UnsetStampsAreRepairedAndTheFileRebuilt)
{
    testutil::WriteAll(ControlPath(), Stamps({-5, 0, At(2026, 6, 1), At(2026, 5, 1), -1}));
    s.dailyDataDate = At(2026, 6, 12);
    s.weeklyDataDate = 0; // no weekly data: the last weekly update is forgotten too
    ReadControlFile(s, ctx);
    EXPECT_EQ(s.intradayPricesDate, 0);
    EXPECT_EQ(s.lastWeeklyUpdate, 0);
    EXPECT_EQ(s.lastMonthlyUpdate, 0);
    EXPECT_EQ(s.lastDailyUpdate, At(2026, 6, 1));
    EXPECT_GT(s.programUpdateTime, 0);
    const QByteArray bytes = testutil::ReadAll(ControlPath());
    EXPECT_EQ(bytes.mid(4, 4), Stamps({0}));
    EXPECT_EQ(bytes.mid(12, 8), Stamps({0, 0}));
}

TEST_F(ControlFileTest, StampsFromTheFutureCountAsNotSet)
{
    // Kept by an older build from a damaged server answer: read as they are, they would
    // call every later update old.
    const qint32 future = 0x7FFFFFFF;
    testutil::WriteAll(ControlPath(), Stamps({future, At(2026, 6, 14), future, future, future}));
    s.dailyDataDate = At(2026, 6, 12);
    s.weeklyDataDate = At(2026, 6, 10);
    ReadControlFile(s, ctx);
    EXPECT_EQ(s.programUpdateTime, QFileInfo(ctx.programFile).lastModified().toSecsSinceEpoch());
    EXPECT_EQ(s.lastDailyUpdate, At(2026, 6, 12));
    EXPECT_EQ(s.lastWeeklyUpdate, 0);
    EXPECT_EQ(s.lastMonthlyUpdate, 0);
    EXPECT_FALSE(testutil::ReadAll(ControlPath()).contains(Stamps({future})));
}

TEST_F(ControlFileTest, AStampADayAheadIsKeptOneSecondMoreCountsAsNotSet)
{
    s.dailyDataDate = At(2026, 6, 12);
    s.weeklyDataDate = At(2026, 6, 10);
    const qint32 now = qint32(ctx.now.toSecsSinceEpoch());
    for (const auto& [monthly, kept] : {std::pair{now + 86400, true}, std::pair{now + 86401, false}}) {
        testutil::WriteAll(ControlPath(), Stamps({At(2026, 1, 2), At(2026, 6, 14), At(2026, 6, 12), At(2026, 6, 10), monthly}));
        ReadControlFile(s, ctx);
        EXPECT_EQ(s.lastMonthlyUpdate, kept ? monthly : 0) << monthly - now << " s ahead";
    }
}

TEST_F(ControlFileTest, DataFileDatesAreReadAndOrdered)
{
    testutil::WriteAll(dir.filePath("static.kwx"), Stamps({At(2026, 6, 5)}));
    testutil::WriteAll(dir.filePath("staticD.kwx"), Stamps({At(2024, 6, 5)})); // two years old: not set
    testutil::WriteAll(dir.filePath("intraday.kwd"), Stamps({At(2026, 6, 1)}));
    ReadDataFileDates(s, 0, ctx);
    EXPECT_EQ(s.weeklyDataDate, At(2026, 6, 5));
    EXPECT_EQ(s.dailyDataDate, At(2026, 6, 5));      // raised to the weekly date
    EXPECT_EQ(s.intradayPricesDate, At(2026, 6, 5)); // raised to the daily date
    EXPECT_EQ(g_bRunUpdateAtStart, 0);
}

TEST_F(ControlFileTest, IntradayYearCheckCanBeSkipped)
{
    testutil::WriteAll(dir.filePath("static.kwx"), Stamps({At(2020, 1, 3)}));
    testutil::WriteAll(dir.filePath("staticD.kwx"), Stamps({At(2020, 1, 4)}));
    testutil::WriteAll(dir.filePath("intraday.kwd"), Stamps({At(2020, 1, 5)}));
    ReadDataFileDates(s, 0, ctx);
    EXPECT_EQ(s.intradayPricesDate, At(2020, 1, 3));
    ReadDataFileDates(s, 1, ctx);
    EXPECT_EQ(s.intradayPricesDate, At(2020, 1, 5));
}

TEST_F(ControlFileTest, MissingAndEmptyDataFiles)
{
    struct Case {
        const char* emptyFile;  // created empty; the others are present and dated
        int runUpdate;
    } cases[] = {{"intraday.kwd", 0}, {"staticD.kwx", 1}, {"static.kwx", 1}};
    for (const Case& c : cases) {
        for (const char* name : {"intraday.kwd", "staticD.kwx", "static.kwx"})
            testutil::WriteAll(dir.filePath(name), QString(name) == c.emptyFile ? QByteArray() : Stamps({At(2026, 6, 1)}));
        g_bRunUpdateAtStart = 0;
        ReadDataFileDates(s, 0, ctx);
        EXPECT_EQ(g_bRunUpdateAtStart, c.runUpdate) << c.emptyFile;
        EXPECT_FALSE(QFile::exists(dir.filePath(c.emptyFile))) << c.emptyFile; // deleted
        // Once missing, the file asks for the update whatever it is.
        g_bRunUpdateAtStart = 0;
        ReadDataFileDates(s, 0, ctx);
        EXPECT_EQ(g_bRunUpdateAtStart, 1) << c.emptyFile;
    }
}

// What another copy of the program on the same data folder wrote is taken stamp by stamp
// when it is later than what this copy holds; an earlier stamp, or one from the future (a
// day's leeway given), is not: that one would hide every update until its date.
TEST_F(ControlFileTest, LaterStampsAnotherCopyWroteAreTakenButNotOnesFromTheFuture)
{
    const qint32 now = qint32(ctx.now.toSecsSinceEpoch());
    const qint32 held = At(2026, 6, 10);
    const struct {
        const char* what;
        qint32 written;
        qint32 taken;
    } cases[] = {
        {"later", At(2026, 6, 14), At(2026, 6, 14)},
        {"earlier", At(2026, 6, 1), held},
        {"the same", held, held},
        {"a day ahead", now + 86400, now + 86400},
        {"a day and a second ahead", now + 86401, held},
        {"years ahead", 0x7FFFFFFF, held},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The four stamps an update or an install advances, each its own case; the intraday
        // one between them is taken alike.
        for (int field = 0; field < 5; ++field) {
            SCOPED_TRACE(field);
            AppSettings mine;
            mine.dataFolder = dir.path();
            mine.programUpdateTime = mine.intradayPricesDate = mine.lastDailyUpdate = mine.lastWeeklyUpdate = mine.lastMonthlyUpdate = held;
            qint32 written[5] = {held, held, held, held, held};
            written[field] = c.written;
            testutil::WriteAll(ControlPath(), Stamps({written[0], written[1], written[2], written[3], written[4]}));
            TakeLaterStamps(mine, ctx);
            const int64_t got[5] = {mine.programUpdateTime, mine.intradayPricesDate, mine.lastDailyUpdate, mine.lastWeeklyUpdate,
                                    mine.lastMonthlyUpdate};
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(got[i], i == field ? c.taken : held) << "stamp " << i;
        }
    }
    // A file too short to hold the stamps changes nothing.
    AppSettings mine;
    mine.dataFolder = dir.path();
    mine.lastDailyUpdate = held;
    testutil::WriteAll(ControlPath(), Stamps({At(2026, 6, 14), At(2026, 6, 14)}));
    TakeLaterStamps(mine, ctx);
    EXPECT_EQ(mine.lastDailyUpdate, held);
}

} // namespace

} // namespace control_file_test
