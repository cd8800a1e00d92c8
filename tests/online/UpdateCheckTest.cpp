// The update check against the local publisher server: stamp files, editions, the
// decision order, and the cases that must never report an update that is not there.
#include "appservices/core/AppSettings.h"
#include "online/core/UpdateCheck.h"
#include "platform/core/ProgramEnding.h"
#include "tests/common/TestUtil.h"
#include "tools/server/PublisherServer.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace update_check_test {
using namespace updatecheck;

namespace {

constexpr qint32 kT = 1700000000;

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        request.zipPrepend = server.BaseUrl() + "/7/219/2433/";
        request.dataFolder = dir.path();
        request.version = 1;
        request.askRetry = [this](const QString& q) {
            questions << q;
            return false;
        };
        request.log = [this](const QString& why) { logged << why; };
        running = 1;
        request.running = &running;
    }

    QString Local(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    pryxserver::PublisherServer server;
    Request request;
    std::atomic<int> running{1};
    QStringList questions;
    QStringList logged;
};

} // namespace

TEST(UpdateCheckAddressTest, EditionFoldersAndDownloadNetworkAddresses)
{
    const std::pair<int, const char*> editions[] = {{1, "demo"}, {2, "standard"}, {3, "extended"}, {4, "condens"}, {7, "extended"}, {0, "extended"}};
    for (const auto& [version, folder] : editions)
        EXPECT_EQ(EditionFolder(version), QString(folder)) << version;
    EXPECT_EQ(StampUrl("https://dl.example/7/219/2433/", kWeekly, 2), QString("https://dl.example/f/219/2433/0m/updates/standard/weekly.kwc"));
    EXPECT_EQ(StampUrl("https://dl.example/7/219/2433", kProgram, 2), QString("https://dl.example/f/219/2433/0m/install/latest/update.kwc"));
    EXPECT_EQ(pryxserver::DownloadNetworkPath("/f/219/2433/0m/updates/demo/daily.kwc"), QString("/2433/updates/demo/daily.kwc"));
    EXPECT_EQ(pryxserver::DownloadNetworkPath("/UserInfoServlet"), QString("/UserInfoServlet"));
}

TEST(UpdateCheckStampTest, AStampADayAheadIsTakenOneSecondMoreIsNot)
{
    // A clock up to a day ahead on the publisher's side is allowed for; more is a damaged stamp.
    const int64_t now = kT;
    const std::pair<int64_t, bool> cases[] = {
        {now - 86400, true}, {now, true}, {now + 86400, true}, {now + 86401, false}, {now + 36 * 3600, false}, {now + 2 * 86400, false},
    };
    for (const auto& [stamp, plausible] : cases)
        EXPECT_EQ(StampIsPlausible(stamp, now), plausible) << stamp - now << " s ahead";
}

TEST_F(UpdateCheckTest, EqualStampIsNotNewerOneSecondLaterIs)
{
    server.SetStamp("updates/demo/weekly.kwc", kT);
    EXPECT_EQ(CheckUpdateFile(request, kWeekly, kT), 0);
    EXPECT_EQ(testutil::ReadAll(Local("weekly.kwc")).size(), 4);
    server.SetStamp("updates/demo/weekly.kwc", kT + 1);
    EXPECT_EQ(CheckUpdateFile(request, kWeekly, kT), 1);
    int64_t stored = 0;
    ASSERT_TRUE(ReadStampFile(Local("weekly.kwc"), stored));
    EXPECT_EQ(stored, kT + 1);

    const auto sent = server.RequestsTo("/f/219/2433/0m/updates/demo/weekly.kwc");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Header("KWAC"), QByteArray("PX30W"));
    EXPECT_EQ(sent[0].Header("User-Agent"), QByteArray("Marrowby"));
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(UpdateCheckTest, SettingsVersionPicksTheEditionFolder)
{
    const std::pair<int, const char*> cases[] = {{2, "standard"}, {4, "condens"}, {7, "extended"}};
    for (const auto& [version, folder] : cases) {
        request.version = version;
        server.SetStamp(QString("updates/%1/daily.kwc").arg(folder), kT + version);
        EXPECT_EQ(CheckUpdateFile(request, kDaily, kT), 1) << folder;
        EXPECT_EQ(server.RequestsTo(QString("/f/219/2433/0m/updates/%1/daily.kwc").arg(folder)).size(), 1u) << folder;
    }
}

TEST_F(UpdateCheckTest, NotFoundGivesNoUpdateAndKeepsThePreviousCopy)
{
    const QByteArray previous("\x01\x02\x03\x04", 4);
    testutil::WriteAll(Local("monthly.kwc"), previous);
    EXPECT_EQ(CheckUpdateFile(request, kMonthly, 0), 0);
    EXPECT_EQ(testutil::ReadAll(Local("monthly.kwc")), previous);
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(UpdateCheckTest, NoContentLengthOrNoLocalFileReportsNoUpdate)
{
    server.SetStamp("updates/demo/weekly.kwc", kT + 100);
    server.SetStampsWithoutLength(true);
    EXPECT_EQ(CheckUpdateFile(request, kWeekly, kT), 0);
    EXPECT_FALSE(QFile::exists(Local("weekly.kwc")));
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains("Content-Length")) << logged[0].toStdString();

    server.SetStampsWithoutLength(false);
    testutil::WriteAll(Local("plainfile"), "x");
    request.dataFolder = Local("plainfile");  // a folder that cannot exist
    EXPECT_EQ(CheckUpdateFile(request, kWeekly, kT), 0);
    EXPECT_EQ(logged.size(), 2);
}

TEST_F(UpdateCheckTest, ConnectionFailureAsksAndNoGivesUp)
{
    request.zipPrepend = "http://127.0.0.1:1/7/219/2433/";
    int asked = 0;
    request.askRetry = [&](const QString& q) {
        questions << q;
        return ++asked < 2;  // Yes once, then No
    };
    EXPECT_EQ(CheckUpdateFile(request, kWeekly, 0), 0);
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[0].startsWith("Unable to connect to server (MF 6): "));
    EXPECT_TRUE(questions[0].endsWith("\nTry again?"));
}

// The question comes for each stamp file the check asks for; No ends that file's check
// only, and the decision goes on with the next one. A check that reached no stamp file
// found no update: the first one says so once, and an update found earlier stays reported.
TEST_F(UpdateCheckTest, AServerThatCannotBeReachedIsAskedAboutForEachStampFile)
{
    request.zipPrepend = "http://127.0.0.1:1/7/219/2433/";
    AppSettings s;
    std::atomic<int> program{0};
    const struct {
        int before, after, posts;
    } cases[] = {{kNothingReported, kNoNewUpdate, 1}, {kNoNewUpdate, kNoNewUpdate, 0}, {kDailyAvailable, kDailyAvailable, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        questions.clear();
        std::atomic<int> result{c.before};
        int posts = 0;
        RunDecision(request, s, result, program, [&] { ++posts; }, [] { return true; });
        ASSERT_EQ(questions.size(), 3) << "weekly, daily and the program";
        for (const QString& q : questions)
            EXPECT_TRUE(q.startsWith("Unable to connect to server (MF 6): ") && q.endsWith("\nTry again?")) << q.toStdString();
        EXPECT_EQ(result.load(), c.after);
        EXPECT_EQ(posts, c.posts);
        EXPECT_EQ(program.load(), 0);
    }
    std::atomic<int> result{kNothingReported};
    int posts = 0;

    // Once the server answers, nothing is asked and the weekly update is found.
    request.zipPrepend = server.BaseUrl() + "/7/219/2433/";
    server.SetStamp("updates/demo/weekly.kwc", kT);
    questions.clear();
    RunDecision(request, s, result, program, [&] { ++posts; }, [] { return true; });
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(result.load(), kWeeklyAvailable);
}

// A server that fails every request while the program ends: the check asks at most once, at
// the moment the ending begins, and sends nothing again, neither for that stamp file nor for
// the next, even when told Yes (as the program's ending once answered every question); a check
// begun once the program ends sends nothing at all.
TEST_F(UpdateCheckTest, AsTheProgramEndsAFailingServerIsAskedAboutAtMostOnceAndNotTriedAgain)
{
    const struct {
        const char* what;
        bool endingBefore;  // else: the ending begins as the first question is put
        int questions;
        int requests;
    } cases[] = {{"the ending begins at the first question", false, 1, 1}, {"the ending began before the check", true, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testutil::HangUpServer failing;
        ASSERT_TRUE(failing.IsListening());
        request.zipPrepend = failing.Url("/7/219/2433/");
        questions.clear();
        request.askRetry = [this](const QString& q) {
            questions << q;
            programending::SetUnderway(true);
            return questions.size() < 20;  // Yes, and a way out for a check that never stops asking
        };
        programending::SetUnderway(c.endingBefore);
        AppSettings s;
        std::atomic<int> result{kNothingReported};
        std::atomic<int> program{0};
        int posts = 0;
        RunDecision(request, s, result, program, [&] { ++posts; }, [] { return true; });
        programending::SetUnderway(false);
        EXPECT_EQ(questions.size(), c.questions) << questions.join("\n---\n").toStdString();
        EXPECT_EQ(failing.Connections(), c.requests);
        EXPECT_EQ(posts, 0) << "a result was reported";
        EXPECT_EQ(program.load(), 0);
    }
}

TEST_F(UpdateCheckTest, DecisionOrder)
{
    AppSettings s;
    s.lastWeeklyUpdate = kT;
    s.lastDailyUpdate = kT;
    s.lastMonthlyUpdate = kT;
    s.programUpdateTime = kT;
    for (const char* name : {"weekly", "daily", "monthly"})
        server.SetStamp(QString("updates/demo/%1.kwc").arg(name), kT);
    server.SetStamp("install/latest/update.kwc", kT);
    std::atomic<int> result{kNothingReported};
    std::atomic<int> program{0};
    int posts = 0;
    auto check = [&] { RunDecision(request, s, result, program, [&] { ++posts; }, [] { return true; }); };

    // Nothing newer: reported once.
    check();
    EXPECT_EQ(result.load(), kNoNewUpdate);
    EXPECT_EQ(posts, 1);
    check();
    EXPECT_EQ(posts, 1);

    // A newer daily update: the monthly stamp is fetched too.
    server.ClearLog();
    server.SetStamp("updates/demo/daily.kwc", kT + 1);
    check();
    EXPECT_EQ(result.load(), kDailyAvailable);
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(server.RequestsTo("/f/219/2433/0m/updates/demo/monthly.kwc").size(), 1u);

    // A newer weekly update: daily and monthly are refreshed as well, then the program stamp.
    server.ClearLog();
    server.SetStamp("updates/demo/weekly.kwc", kT + 1);
    server.SetStamp("updates/demo/monthly.kwc", kT + 5);
    check();
    EXPECT_EQ(result.load(), kWeeklyAvailable);
    EXPECT_EQ(posts, 3);
    QStringList order;
    for (const auto& r : server.Requests())
        order << r.path.section('/', -1);
    EXPECT_EQ(order, QStringList({"weekly.kwc", "daily.kwc", "monthly.kwc", "update.kwc"}));
    int64_t monthly = 0;
    ASSERT_TRUE(ReadStampFile(Local("monthly.kwc"), monthly));
    EXPECT_EQ(monthly, kT + 5);
    EXPECT_EQ(program.load(), 0);

    // The weekly update was applied; a found update stays reported while nothing is newer.
    s.lastWeeklyUpdate = kT + 1;
    s.lastDailyUpdate = kT + 1;
    check();
    EXPECT_EQ(result.load(), kWeeklyAvailable);
    EXPECT_EQ(posts, 3);

    // A newer program build.
    server.SetStamp("install/latest/update.kwc", kT + 60);
    check();
    EXPECT_EQ(program.load(), 1);

    // Stopping in the middle skips the rest.
    server.ClearLog();
    running = 0;
    check();
    EXPECT_LE(server.Requests().size(), 1u);
}

TEST_F(UpdateCheckTest, OnlyAnAnswerOfAStampsExactSizeIsTaken)
{
    // A previous stamp stays whatever comes instead of four bytes: a gigabyte (announced or
    // not), two bytes, five bytes.
    server.SetStamp("updates/demo/weekly.kwc", kT);
    ASSERT_EQ(CheckUpdateFile(request, kWeekly, kT), 0);
    const QByteArray previous = testutil::ReadAll(Local("weekly.kwc"));
    const struct {
        const char* name;
        pryxserver::AnswerFault fault;
        qint64 bytes;
    } faults[] = {
        {"a gigabyte announced", pryxserver::AnswerFault::Oversize, qint64(1) << 30},
        {"a gigabyte unannounced", pryxserver::AnswerFault::OversizeUnannounced, qint64(1) << 30},
        {"five bytes", pryxserver::AnswerFault::Oversize, 5},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.name);
        server.SetAnswerFault(f.fault, "weekly\\.kwc$", f.bytes);
        EXPECT_EQ(CheckUpdateFile(request, kWeekly, 0), 0);
        EXPECT_EQ(testutil::ReadAll(Local("weekly.kwc")), previous);
    }
    server.SetAnswerFault(pryxserver::AnswerFault::None);
    server.AddFile("/2433/updates/demo/weekly.kwc", "\x01\x02");
    EXPECT_EQ(CheckUpdateFile(request, kWeekly, 0), 0);
    EXPECT_EQ(testutil::ReadAll(Local("weekly.kwc")), previous);
    EXPECT_TRUE(questions.isEmpty()) << questions.join('|').toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"weekly.kwc"});
}

} // namespace update_check_test
