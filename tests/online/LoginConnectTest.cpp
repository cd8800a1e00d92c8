// The log-on model against the local publisher server: Connect, Abort, log-off and
// where the password may and may not end up.
#include "appservices/core/AccountPassword.h"
#include "appservices/core/AppSettings.h"
#include "online/core/AccountLogOff.h"
#include "online/core/CLoginModel.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/ProgramEnding.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/MemorySecretStore.h"
#include "tests/common/TestUtil.h"
#include "tools/server/PublisherServer.h"
#include "tools/server/SelfSignedCertificate.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace login_connect_test {

using pryxserver::PublisherServer;

namespace {

class LoginConnectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.AddAccount("A100", "Pw-7731x");
        ASSERT_TRUE(server.Start());
        Profile::SetUserFile(dir.filePath("config/user.ini"));
        Profile::SetMachineFile(dir.filePath("etc/machine.ini"));
        Profile::User().WriteString("Settings", "PrimaryServer", server.BaseUrl());
        Profile::User().WriteString("Settings", "SecondaryServer", server.BaseUrl());
        settings.installFolder = dir.filePath("install");
        settings.usePrimary = 1;
        g_bOnline = 0;
        g_bLoggedOn = 0;
        g_bWriteControlFileOnExit = 1;
        g_bUseNamedServers = 1;
        g_strTestServer.clear();
    }
    void TearDown() override
    {
        // Later tests must not see this test's profiles.
        Profile::SetUserFile(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath("x.ini"));
        Profile::SetMachineFile(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath("none/machine.ini"));
    }

    std::unique_ptr<CLoginModel> Model()
    {
        auto m = std::make_unique<CLoginModel>(settings, Profile::User());
        m->m_timings = {20, 0, 2000, 5000};
        m->Init();
        return m;
    }

    // Connect as the dialog's button does, until the attempt ends.
    static bool Connect(CLoginModel& m)
    {
        return testutil::RunUntilDone([&m](std::function<void(bool)> done) { return m.StartConnect(done); });
    }

    QTemporaryDir dir;
    PublisherServer server;
    secrets::MemoryStore keyring;
    prompts::ScriptedPrompts prompts;
    AppSettings settings;
};

} // namespace

TEST_F(LoginConnectTest, ConnectLogsOnAndLogOffEndsTheSession)
{
    auto m = Model();
    m->SetUserId("A100");
    m->SetPassword("Pw-7731x");
    EXPECT_TRUE(Connect(*m));
    EXPECT_EQ(g_bLoggedOn.load(), 1);
    EXPECT_EQ(g_bOnline.load(), 1);
    EXPECT_EQ(Profile::User().GetInt("Settings", "Connection", -1), 1);
    EXPECT_TRUE(m->m_strStatus.endsWith("Successfully authenticated on Server 5 ...\r\n"));
    EXPECT_EQ(settings.userId, QString("A100"));

    EXPECT_EQ(CLoginModel::LogOff(settings), 1);
    EXPECT_EQ(g_bLoggedOn.load(), 0);
    const auto logoff = server.RequestsTo("/LogOffServlet");
    ASSERT_FALSE(logoff.empty());
    EXPECT_TRUE(logoff.front().HasHeader("KWAC"));
    EXPECT_EQ(logoff.back().Header("Authorization"), "Basic " + QByteArray("A100:Pw-7731x").toBase64());
}

TEST_F(LoginConnectTest, FailedConnectOffersTryAgainAndAbortStopsTheRetries)
{
    auto m = Model();
    m->SetUserId("A100");
    m->SetPassword("nope");
    EXPECT_FALSE(Connect(*m));
    EXPECT_EQ(m->m_strConnectLabel, QString("Try Again"));
    EXPECT_EQ(m->m_strWorkOfflineLabel, QString("Work Offline"));
    EXPECT_TRUE(m->m_bConnectEnabled);
    EXPECT_FALSE(m->m_bAnimating);
    EXPECT_EQ(g_bLoggedOn.load(), 0);
    EXPECT_EQ(g_bWriteControlFileOnExit.load(), 0);

    // Server down: while the attempts go on, the button reads "Abort" and stops them.
    server.Stop();
    m->m_timings.retryWaitMs = 60000;
    QStringList labels;
    QObject context;  // drops the queued abort if the test ends first
    testutil::Deadline deadline(10000, "aborting the attempts", [&] { m->Abort(); });
    m->onChanged = [&] {
        labels << m->m_strWorkOfflineLabel;
        if (m->m_strStatus.contains("port "))
            QTimer::singleShot(0, &context, [&] { m->Abort(); });
    };
    EXPECT_FALSE(Connect(*m));
    EXPECT_TRUE(labels.contains("Abort"));
    EXPECT_FALSE(m->IsConnecting());
    EXPECT_EQ(m->m_strConnectLabel, QString("Try Again"));
    m->onChanged = nullptr;
}

// What a failed connection adds to the status (which "pryx -U" writes to standard error):
// sentences, not a bare host, account and port on lines of their own.
TEST_F(LoginConnectTest, AConnectionThatCannotBeMadeIsToldInSentences)
{
    const QUrl address(server.BaseUrl());
    server.Stop();
    auto m = Model();
    m->SetUserId("A100");
    m->SetPassword("Pw-7731x");
    m->m_timings.retryWaitMs = 60000;
    QObject context;
    testutil::Deadline deadline(10000, "aborting the attempts", [&] { m->Abort(); });
    m->onChanged = [&] {
        if (m->m_strStatus.contains("did not answer"))
            QTimer::singleShot(0, &context, [&] { m->Abort(); });
    };
    EXPECT_FALSE(Connect(*m));
    m->onChanged = nullptr;
    const QStringList lines = m->m_strStatus.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2) << m->m_strStatus.toStdString();
    EXPECT_EQ(lines.back(), QString("The server %1 did not answer on port %2 for the account A100.")
                                .arg(address.host()).arg(address.port()));
    const QString why = lines[lines.size() - 2];
    EXPECT_TRUE(why.endsWith('.')) << why.toStdString();
    for (const QString& line : lines) {
        EXPECT_NE(line, address.host());
        EXPECT_NE(line, QString("A100"));
        EXPECT_FALSE(line.startsWith("port ")) << line.toStdString();
        EXPECT_FALSE(line.contains("Pw-7731x"));
    }
}

TEST_F(LoginConnectTest, UpdateModeDisablesBothButtons)
{
    settings.installFolder = dir.filePath("none");
    CLoginModel m(settings, Profile::User());
    m.m_bAutoConnect = true;
    m.Init();
    EXPECT_FALSE(m.m_bConnectEnabled);
    EXPECT_FALSE(m.m_bWorkOfflineEnabled);
}

TEST_F(LoginConnectTest, DemoAccountTakesItsPasswordFromConfiguration)
{
    struct Case {
        const char* userId;
        const char* machineDemoPassword;
        const char* expected;
    } cases[] = {
        {"Demo", "Quirel-conf", "Quirel-conf"},
        {"MyDemoAccount", "Quirel-conf", "Quirel-conf"},  // "Demo" anywhere in the id
        {"demo", "Quirel-conf", ""},                       // case matters
        {"Demo", "", ""},                                  // nothing configured: nothing filled in
    };
    for (const Case& c : cases) {
        Profile::Machine().WriteString("Settings", "DemoPassword", c.machineDemoPassword);
        Profile::User().WriteString("Settings", "UserID", c.userId);
        auto m = Model();
        EXPECT_EQ(m->m_strPassword, QString(c.expected)) << c.userId;
    }
}

TEST_F(LoginConnectTest, PasswordIsKeptOnlyInTheKeyringAndOnlyWhenAsked)
{
    const QString password = "Pw-7731x";
    {
        // Not ticked: a successful log-on remembers nothing.
        auto m = Model();
        m->SetUserId("A100");
        m->SetSavePassword(false);
        m->SetPassword(password);
        ASSERT_TRUE(Connect(*m));
        EXPECT_EQ(AccountPassword::Load(), QString());
    }
    {
        // Ticked: typing alone stores nothing; the accepted password goes to the keyring.
        auto m = Model();
        m->SetSavePassword(true);
        m->SetPassword(password);
        EXPECT_EQ(AccountPassword::Load(), QString());
        ASSERT_TRUE(Connect(*m));
        EXPECT_EQ(AccountPassword::Load(), password);
        EXPECT_EQ(CLoginModel::LogOff(settings), 1);
    }
    auto again = Model();
    EXPECT_EQ(again->m_strPassword, password);
    again->SetSavePassword(false);
    EXPECT_EQ(again->m_strPassword, QString());
    EXPECT_EQ(AccountPassword::Load(), QString());

    // A failed attempt leaves the password out of every status line.
    again->SetSavePassword(true);
    again->SetPassword("Wrong-4409q");
    EXPECT_FALSE(Connect(*again));
    EXPECT_FALSE(again->m_strStatus.contains("Wrong-4409q"));

    // Nothing the program wrote holds either password.
    Profile::User().Sync();
    const QStringList roots = {dir.path(), QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                               QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                               QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)};
    int files = 0;
    for (const QString& root : roots) {
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            ++files;
            const QByteArray bytes = testutil::ReadAll(path);
            EXPECT_FALSE(bytes.contains(password.toUtf8())) << path.toStdString();
            EXPECT_FALSE(bytes.contains("Wrong-4409q")) << path.toStdString();
        }
    }
    EXPECT_GT(files, 0);
}

TEST_F(LoginConnectTest, SelfSignedServerIsRefusedUntilItsAuthorityIsConfigured)
{
    const QString cert = dir.filePath("server.pem");
    const QString key = dir.filePath("server.key");
    ASSERT_TRUE(pryxserver::WriteSelfSignedCertificate(cert, key));
    PublisherServer secure;
    secure.AddAccount("A100", "Pw-7731x");
    pryxserver::ServerOptions options;
    options.certFile = cert;
    options.keyFile = key;
    ASSERT_TRUE(secure.Start(options));
    Profile::User().WriteString("Settings", "PrimaryServer", secure.BaseUrl());

    auto m = Model();
    m->SetUserId("A100");
    m->SetPassword("Pw-7731x");
    EXPECT_FALSE(Connect(*m));
    ASSERT_EQ(prompts.asked.size(), 1u);  // the reason, in a message box
    EXPECT_FALSE(prompts.asked[0].text.isEmpty());
    EXPECT_TRUE(m->m_strStatus.endsWith("Unable to connect.\r\n"));
    EXPECT_TRUE(secure.Requests().empty());
    EXPECT_EQ(g_bOnline.load(), 0);

    Profile::User().WriteString("Settings", "ServerCAFile", cert);
    EXPECT_TRUE(Connect(*m));
    EXPECT_EQ(g_bOnline.load(), 1);
    EXPECT_FALSE(secure.RequestsTo("/UserInfoServlet").empty());
}

TEST_F(LoginConnectTest, NewerInstallationHandsItsSettingsToTheUserOnce)
{
    Profile& machine = Profile::Machine();
    machine.WriteInt("Settings", "Version", 3);
    machine.WriteString("Settings", "UserID", "B200");
    machine.WriteString("Settings", "Password", "Inst-5512k");
    machine.WriteString("Settings", "DataDrive", "/srv/pryx/data");
    machine.Sync();
    Profile& user = Profile::User();
    user.WriteInt("Settings", "Version", 2);
    user.WriteString("Settings", "UserID", "A100");
    user.WriteString("Settings", "ChartDrive", "/home/me/charts");
    settings.chartFolder = "/home/me/charts";

    auto m = Model();
    EXPECT_EQ(m->m_dwInstalledVersion, 3);
    EXPECT_EQ(m->m_strUserId, QString("B200"));
    EXPECT_EQ(settings.dataFolder, QString("/srv/pryx/data"));
    EXPECT_EQ(user.GetString("Settings", "DataDrive"), QString("/srv/pryx/data"));
    EXPECT_EQ(user.GetString("Settings", "ChartDrive"), QString("/home/me/charts")) << "missing from the installation: kept";
    EXPECT_EQ(settings.chartFolder, QString("/home/me/charts"));
    EXPECT_EQ(user.GetString("Settings", "RegisteredOwner"), QString("Preferred Subscriber"));
    EXPECT_EQ(user.GetInt("Settings", "Version", 0), 3);
    EXPECT_EQ(AccountPassword::Load(), QString("Inst-5512k"));
    user.Sync();
    EXPECT_FALSE(testutil::ReadAll(user.FileName()).contains("Inst-5512k"));

    // Same version: nothing is copied again.
    user.WriteString("Settings", "UserID", "A100");
    auto again = Model();
    EXPECT_EQ(again->m_strUserId, QString("A100"));
}

TEST(LoginGreeting, ChosenByLocalHour)
{
    const std::pair<int, const char*> cases[] = {{0, "Good Morning!"},    {11, "Good Morning!"},   {12, "Good Afternoon!"},
                                                 {17, "Good Afternoon!"}, {18, "Good Evening!"}, {23, "Good Evening!"}};
    for (const auto& [hour, text] : cases)
        EXPECT_EQ(CLoginModel::GreetingFor(hour), QString(text)) << hour;
}

} // namespace login_connect_test

namespace login_connect_test {

// A log-off under way as the program begins to end, on a server that holds its answer or
// never takes the connection: the ending gives it up there and then, with a bound or
// without, where the log-off would sit out its request's time-outs (10 s; 5 s to connect).
// What was sent stays sent: a held log-off reached the server, and the session is over.
TEST_F(LoginConnectTest, TheProgramEndingGivesUpALogOffUnderWay)
{
    testutil::UnansweredServer unanswered;
    ASSERT_TRUE(unanswered.IsListening());
    const auto released = std::make_shared<std::atomic<bool>>(false);
    server.SetAnswerFault(pryxserver::AnswerFault::Oversize, QStringLiteral("^/LogOffServlet$"), 1000);
    server.SetAnswerHold(1, [released] { return released->load(); });
    const online::LogOffContext bounds;
    const struct {
        const char* what;
        bool held;    // else: the connection is never taken
        int boundMs;
    } cases[] = {
        {"the answer held", true, 0},
        {"the answer held, a bound longer than the wait", true, 60000},
        {"the connection never taken", false, 0},
    };
    settings.userId = "A100";
    settings.password = "Pw-7731x";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString url = c.held ? server.BaseUrl() : unanswered.Url({});
        Profile::User().WriteString("Settings", "PrimaryServer", url);
        Profile::User().WriteString("Settings", "SecondaryServer", url);
        server.ClearLog();
        g_bLoggedOn = 1;
        // The ending begins inside the log-off's own loop, once the request is on its way.
        const int level = QThread::currentThread()->loopLevel();
        QTimer ending;
        ending.setInterval(10);
        QObject::connect(&ending, &QTimer::timeout, [&] {
            if (QThread::currentThread()->loopLevel() <= level || (c.held && server.RequestsTo("/LogOffServlet").empty()))
                return;
            ending.stop();
            programending::SetUnderway(true);
        });
        ending.start();
        QElapsedTimer took;
        took.start();
        const int answered = CLoginModel::LogOff(settings, c.boundMs);
        const qint64 ms = took.elapsed();
        programending::SetUnderway(false);
        EXPECT_FALSE(ending.isActive()) << "the log-off ended before the ending began";
        EXPECT_EQ(answered, 0);
        EXPECT_LT(ms, c.held ? bounds.requestTimeoutMs : bounds.connectTimeoutMs) << "the log-off was waited out";
        EXPECT_EQ(programending::Running(), 0);
        EXPECT_EQ(g_bLoggedOn.load(), c.held ? 0 : 1) << "the session's state";
    }
    released->store(true);
}

// The log-off the ending itself makes on the way out, with its short bound, still goes out
// and is answered: the session ends on the server.
TEST_F(LoginConnectTest, TheLogOffOfTheWayOutGoesOutAsTheProgramEnds)
{
    settings.userId = "A100";
    settings.password = "Pw-7731x";
    g_bLoggedOn = 1;
    programending::SetUnderway(true);
    const int answered = CLoginModel::LogOff(settings, CLoginModel::kExitLogOffBoundMs);
    programending::SetUnderway(false);
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(g_bLoggedOn.load(), 0);
    EXPECT_FALSE(server.RequestsTo("/LogOffServlet").empty());
}

// The account check under way as the program begins to end, or begun once it ends, on a
// server that never answers: it ends as Abort ends it, a failure, where it would wait out
// its minute-long time-outs, and holds the close back no longer.
TEST_F(LoginConnectTest, TheProgramEndingAbortsTheAccountCheck)
{
    testutil::SilentServer silent;
    ASSERT_TRUE(silent.IsListening());
    Profile::User().WriteString("Settings", "PrimaryServer", silent.Url({}));
    Profile::User().WriteString("Settings", "SecondaryServer", silent.Url({}));
    for (const bool begunWhileEnding : {false, true}) {
        SCOPED_TRACE(begunWhileEnding ? "begun while the program ends" : "under way as the program begins to end");
        auto m = Model();
        m->m_timings = {20, 0, 60000, 60000};
        m->SetUserId("A100");
        m->SetPassword("Pw-7731x");
        if (begunWhileEnding)
            programending::SetUnderway(true);
        bool ended = false, ok = true;
        ASSERT_TRUE(m->StartConnect([&](bool loggedOn) {
            ended = true;
            ok = loggedOn;
        }));
        if (!begunWhileEnding) {
            ASSERT_TRUE(silent.WaitForRequest(30000));
            programending::SetUnderway(true);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return ended && programending::Running() == 0; }, 30000))
            << "ended: " << ended << ", work running: " << programending::Running();
        programending::SetUnderway(false);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(m->IsConnecting());
        EXPECT_EQ(g_bLoggedOn.load(), 0);
    }
}

} // namespace login_connect_test
