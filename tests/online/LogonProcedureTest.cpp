/*
 * Runs the log-on and log-off against a local HTTP server and compares what the user sees, what
 * the global flags and profile hold afterwards, and which requests the server received. The
 * fixture starts the server with one known account; Context builds the input for a log-on, and Run
 * takes it from Start to the Finished signal. Tests change the server's behaviour first, by a
 * scenario, a stop or a required proxy account, and then count requests to tell retries from
 * refusals. The later tests cancel or destroy work in progress, so there the order of steps
 * between threads matters.
 */
#include "online/core/AccountLogOff.h"
#include "online/core/LogonProcedure.h"
#include "online/core/OnlineFlags.h"
#include "online/ui/CProxyAuthDlg.h"
#include "platform/core/HttpAsync.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/TestUtil.h"
#include "tools/server/PublisherServer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <thread>
#include <gtest/gtest.h>

namespace logon_procedure_test {
using namespace online;
using pryxserver::LogonScenario;
using pryxserver::PublisherServer;

namespace {

// Records what the dialog would show.
struct StatusBox {
    // The lambdas capture this and the connections have no receiver object to end them, so they
    // last as long as the procedure; it must emit nothing more once the box is gone.
    explicit StatusBox(LogonProcedure& p)
    {
        // A reset replaces the visible text but leaves lines alone, so text is what the box shows
        // now and lines is the history across attempts.
        QObject::connect(&p, &LogonProcedure::StatusReset, [this](const QString& t) { text = t; });
        QObject::connect(&p, &LogonProcedure::StatusLine, [this](const QString& l) { text += l + "\r\n"; lines << l; });
        QObject::connect(&p, &LogonProcedure::ButtonsRestored, [this] { ++restored; });
    }
    QString text;
    QStringList lines;
    int restored = 0;
};

class LogonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.AddAccount("A100", "s3cret");
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // server that did not start.
        ASSERT_TRUE(server.Start());
        profile = std::make_unique<Profile>(dir.filePath("profile.ini"));
        // The flags are process-wide and outlive a test. They start opposite to the results
        // checked later: a successful log-on turns g_bOnline to 1, a refused one turns
        // g_bWriteControlFileOnExit to 0.
        g_bOnline = 0;
        g_bLoggedOn = 0;
        g_bWriteControlFileOnExit = 1;
    }

    // Both addresses lead to the same test server, so usePrimary changes the choice but not the
    // destination. The address is read at the time of the call, so build the context while the
    // server is running.
    LogonContext Context(const QString& user, const QString& password, bool usePrimary = true)
    {
        LogonContext c;
        c.servers.primary = server.BaseUrl();
        c.servers.secondary = server.BaseUrl();
        c.choice.usePrimary = usePrimary;
        c.account = {user, password};
        c.timings = {20, 0, 2000, 5000};
        c.profile = profile.get();
        return c;
    }

    // Runs one verification to its end; returns its result.
    bool Run(LogonProcedure& p, const LogonContext& c)
    {
        // The spy must exist before Start so that it can record Finished. Its wait counts only
        // signals that arrive while it runs the event loop, which means Finished has to come after
        // Start has returned.
        QSignalSpy done(&p, &LogonProcedure::Finished);
        EXPECT_TRUE(p.Start(c));
        EXPECT_TRUE(done.wait(60000));
        // EXPECT does not stop the function, so after a timeout the empty check keeps at(0) from
        // reading a missing entry.
        return !done.isEmpty() && done.at(0).at(0).toBool();
    }

    QTemporaryDir dir;
    PublisherServer server;
    std::unique_ptr<Profile> profile;
    prompts::ScriptedPrompts prompts;
};

} // namespace

TEST_F(LogonTest, ValidAccountGoesOnlineAndNamesTheServer)
{
    struct Case {
        bool usePrimary;
        const char* line;
    } cases[] = {
        {true, "Successfully authenticated on Server 5 ..."},
        {false, "Successfully authenticated on Server 10 ..."},
    };
    for (const Case& c : cases) {
        // The log, the stored entry and the flag are put back for each case; otherwise the second
        // case could pass on what the first left behind, and its request count would be 4 instead
        // of 2.
        server.ClearLog();
        profile->WriteInt("Settings", "Connection", 0);
        g_bOnline = 0;
        LogonProcedure p;
        StatusBox box(p);
        EXPECT_TRUE(Run(p, Context("A100", "s3cret", c.usePrimary)));
        EXPECT_EQ(box.text, QString("Connecting to Marrowby...\r\nVerifying account...\r\n%1\r\n").arg(c.line));
        EXPECT_EQ(g_bOnline.load(), 1);
        EXPECT_EQ(profile->GetInt("Settings", "Connection", -1), 1);
        // The same value is expected in both cases, although the server named in the text differs.
        EXPECT_EQ(profile->GetInt("Settings", "Expeditor", -1), 10);
        EXPECT_EQ(g_bWriteControlFileOnExit.load(), 1);

        // Challenged first, then the account; the client header on both.
        const auto log = server.RequestsTo("/UserInfoServlet");
        ASSERT_EQ(log.size(), 2u);
        EXPECT_FALSE(log[0].HasHeader("Authorization"));
        EXPECT_TRUE(log[1].HasHeader("Authorization"));
        for (const auto& r : log)
            EXPECT_EQ(r.Header("KWAC"), QByteArray(kClientToken));
    }
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(LogonTest, WrongPasswordIsSentSixTimesThenRefused)
{
    LogonProcedure p;
    StatusBox box(p);
    EXPECT_FALSE(Run(p, Context("A100", "wrong")));
    // The first request carries no account and is challenged; the remaining five each send the
    // refused account again.
    EXPECT_EQ(server.RequestsTo("/UserInfoServlet").size(), 6u);
    EXPECT_EQ(box.text, QString("Connecting to Marrowby...\r\nVerifying account...\r\n"
                                "Invalid account or password ...\r\nNeed help?  Call 1-800-555-0142\r\n"));
    EXPECT_EQ(box.restored, 1);
    EXPECT_EQ(g_bOnline.load(), 0);
    EXPECT_EQ(g_bWriteControlFileOnExit.load(), 0);
    // The password typed here is the word "wrong", so this checks that it is not echoed. A new
    // message using that word would fail the test too.
    EXPECT_FALSE(box.text.contains("wrong"));
}

TEST_F(LogonTest, EmptyPasswordEndsAtTheFirstChallenge)
{
    LogonProcedure p;
    StatusBox box(p);
    EXPECT_FALSE(Run(p, Context("A100", "")));
    // With no password nothing is sent in reply to the challenge, so the count stays at 1 instead
    // of 6, yet the user reads the same refusal text.
    EXPECT_EQ(server.RequestsTo("/UserInfoServlet").size(), 1u);
    EXPECT_TRUE(box.lines.contains("Invalid account or password ..."));
}

TEST_F(LogonTest, UnsupportedVersionAndServerErrorHaveTheirTexts)
{
    server.SetLogonScenario(LogonScenario::Forbidden);
    {
        LogonProcedure p;
        StatusBox box(p);
        EXPECT_FALSE(Run(p, Context("A100", "s3cret")));
        // mid(2) skips the connecting and verifying lines that open a run, leaving only the
        // outcome.
        EXPECT_EQ(box.lines.mid(2), QStringList({"This version is no longer supported ...", "Need help?  Call 1-800-555-0142"}));
        EXPECT_EQ(server.RequestsTo("/UserInfoServlet").size(), 1u);
        EXPECT_EQ(g_bWriteControlFileOnExit.load(), 0);
        EXPECT_TRUE(prompts.asked.empty());
    }

    // 500: tried once more on a new connection, then the answer's headers are shown.
    server.ClearLog();
    // The refused run above left this at 0, so it must be set again for the check below to prove
    // anything.
    g_bWriteControlFileOnExit = 1;
    server.SetLogonScenario(LogonScenario::ServerError);
    LogonProcedure p;
    StatusBox box(p);
    EXPECT_FALSE(Run(p, Context("A100", "s3cret")));
    EXPECT_EQ(server.RequestsTo("/UserInfoServlet").size(), 2u);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_TRUE(prompts.asked[0].text.startsWith("Status Code not 200: Response header: HTTP/1.1 500"));
    EXPECT_TRUE(prompts.asked[0].caption.isEmpty());
    // The second try repeats only the verifying line, and the failure itself appears in the prompt
    // instead of the box.
    EXPECT_EQ(box.lines, QStringList({"Connecting to Marrowby...", "Verifying account...", "Verifying account..."}));
    EXPECT_EQ(g_bWriteControlFileOnExit.load(), 0);
    EXPECT_EQ(g_bOnline.load(), 0);
}

TEST_F(LogonTest, ASuccessThatIsNotTheServletsAnswerIsNoLogOn)
{
    // A success status alone must not log the user on; the content of the answer decides as well.
    server.SetLogonScenario(LogonScenario::NotTheServlet);
    LogonProcedure p;
    StatusBox box(p);
    EXPECT_FALSE(Run(p, Context("A100", "s3cret")));
    EXPECT_EQ(box.lines.mid(2), QStringList({"The server's answer is not the account check's; the account was not verified."}));
    EXPECT_EQ(g_bOnline.load(), 0);
    EXPECT_EQ(g_bWriteControlFileOnExit.load(), 0);
    // The default here is 0, so an entry that was never written passes just like a stored 0.
    EXPECT_EQ(profile->GetInt("Settings", "Connection", 0), 0);
}

TEST_F(LogonTest, ServerDownRetriesTenTimesWithAttemptLines)
{
    // Built before Stop, so that it holds the address on which the server was listening.
    const LogonContext c = Context("A100", "s3cret");
    server.Stop();
    LogonProcedure p;
    StatusBox box(p);
    QStringList resets;
    QObject::connect(&p, &LogonProcedure::StatusReset, [&](const QString& t) { resets << t; });
    EXPECT_FALSE(Run(p, c));
    // The counter moves on after a failure: when the tenth attempt has failed it reads 11, though
    // no eleventh is announced.
    EXPECT_EQ(p.Attempts(), 11);
    ASSERT_EQ(resets.size(), 10);  // the opening reset and attempts 2 to 10
    EXPECT_EQ(resets[1], QString("Attempt 2 of 10:..."));
    EXPECT_EQ(resets.back(), QString("Attempt 10 of 10:..."));
    // The attempt text replaces the box; the next line follows it directly.
    EXPECT_TRUE(box.text.startsWith("Attempt 10 of 10:...Connecting to Marrowby ...\r\nVerifying account...\r\n"));
    // The port differs from run to run, so the pattern accepts any digits there.
    EXPECT_TRUE(box.text.contains(QRegularExpression("\\.\r\nThe server 127\\.0\\.0\\.1 did not answer on port \\d+ for the account A100\\.\r\n")))
        << box.text.toStdString();
    EXPECT_FALSE(box.text.contains("s3cret"));
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(LogonTest, AbortDuringTheWaitBetweenAttemptsEndsAtOnce)
{
    LogonContext c = Context("A100", "s3cret");
    c.timings.retryWaitMs = 60000;
    server.Stop();
    LogonProcedure p;
    StatusBox box(p);
    QSignalSpy done(&p, &LogonProcedure::Finished);
    // Abort as soon as the first attempt has failed.
    QObject::connect(&p, &LogonProcedure::StatusLine, &p, [&](const QString& line) {
        // The timer lets this handler return first, so Abort runs from the event loop and not from
        // inside the signal that reported the failure.
        if (line.contains("did not answer"))
            QTimer::singleShot(10, &p, [&] { p.Abort(); });
    });
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(p.Start(c));
    ASSERT_TRUE(done.wait(30000));
    EXPECT_FALSE(done.at(0).at(0).toBool());
    EXPECT_LT(clock.elapsed(), 30000);  // the wait is a minute: only a hang fails
    EXPECT_FALSE(p.IsRunning());
    // One attempt has failed and the counter already names the next, which was still waiting to
    // begin.
    EXPECT_EQ(p.Attempts(), 2);
    // A new run can start after an abort.
    ASSERT_TRUE(server.Start());
    // Rebuilt to take the address of the restarted server and to drop the one-minute retry wait.
    c = Context("A100", "s3cret");
    EXPECT_TRUE(Run(p, c));
}

TEST_F(LogonTest, LogOffCarriesTheHeaderAndClearsLoggedOn)
{
    LogOffContext c;
    c.servers.primary = server.BaseUrl();
    c.choice.usePrimary = true;
    c.account = {"A100", "s3cret"};
    g_bLoggedOn = 1;
    g_bOnline = 1;
    // The result tells whether the server answered, not whether it accepted the account: the wrong
    // account below also gives 1, and only the stopped server gives 0.
    EXPECT_EQ(LogOffAccount(c), 1);
    EXPECT_EQ(g_bLoggedOn.load(), 0);
    EXPECT_EQ(g_bOnline.load(), 1) << "going offline is the caller's business";
    const auto log = server.RequestsTo("/LogOffServlet");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].Header("KWAC"), QByteArray(kClientToken));
    EXPECT_EQ(log[1].Header("Authorization"), "Basic " + QByteArray("A100:s3cret").toBase64());

    // Wrong account: at most five re-sends, and the log-off still ends the session.
    server.ClearLog();
    g_bLoggedOn = 1;
    c.account = {"A100", "wrong"};
    EXPECT_EQ(LogOffAccount(c), 1);
    EXPECT_EQ(server.RequestsTo("/LogOffServlet").size(), 6u);
    EXPECT_EQ(g_bLoggedOn.load(), 0);

    // No server: no answer, but the session is over for us.
    server.Stop();
    g_bLoggedOn = 1;
    EXPECT_EQ(LogOffAccount(c), 0);
    EXPECT_EQ(g_bLoggedOn.load(), 0);
}

TEST_F(LogonTest, CancelledLogOffEndsTheSessionOnlyWhenTheServerGotIt)
{
    testutil::SilentServer silent;
    ASSERT_TRUE(silent.IsListening());
    LogOffContext c;
    c.servers.primary = QStringLiteral("http://127.0.0.1:%1").arg(silent.Port());
    c.choice.usePrimary = true;
    c.account = {"A100", "s3cret"};
    c.requestTimeoutMs = 60000;

    // Cancelled before it went out (the program was closing): still logged on.
    std::atomic<bool> cancel{true};
    g_bLoggedOn = 1;
    // Both cancelled calls return 0, so only g_bLoggedOn shows whether the request had gone out.
    EXPECT_EQ(LogOffAccount(c, &cancel), 0);
    EXPECT_EQ(g_bLoggedOn.load(), 1);

    // Cancelled while the server sat on it: the server has it, the session is over.
    cancel = false;
    int answered = -1;
    QElapsedTimer clock;
    // LogOffAccount blocks until it is answered or cancelled, so it runs on its own thread while
    // this one waits for the request to arrive and then cancels it.
    std::thread worker([&] { answered = LogOffAccount(c, &cancel); });
    const bool arrived = silent.WaitForRequest(30000);
    clock.start();
    // The flag is set before the wake-up; in the other order the client could wake, find nothing
    // cancelled and go back to waiting.
    cancel = true;
    http::Client::WakeUp(&cancel);
    worker.join();
    EXPECT_LT(clock.elapsed(), 30000);  // well short of the request timeout: only a hang fails
    // Checked only after the join, because a fatal assertion returns from the test and destroying
    // a thread that is still joinable terminates the program.
    ASSERT_TRUE(arrived);
    EXPECT_EQ(answered, 0);
    EXPECT_EQ(g_bLoggedOn.load(), 0);
}

TEST_F(LogonTest, DestroyingTheLogOnAtTheProxyPromptEndsAtOnce)
{
    // Cancel then Yes in the log-on dialog destroys the procedure while its worker waits
    // for the user's answer to the proxy's question on this very thread.
    testutil::Watchdog watchdog(90000, "LogonTest.DestroyingTheLogOnAtTheProxyPromptEndsAtOnce");
    server.RequireProxyAccount("px", "px-pw");
    // The test server also plays the proxy, so the log-on is met by the demand for a proxy
    // account.
    testutil::ScopedEnv proxy("http_proxy", server.BaseUrl().toUtf8().constData());
    testutil::ScopedEnv noProxy("no_proxy", nullptr);
    LogonContext c = Context("A100", "s3cret");
    c.askProxyCredentials = &CProxyAuthDlg::Ask;
    // A destruction that waited for the request would take a minute.
    c.timings.requestTimeoutMs = 60000;
    auto p = std::make_unique<LogonProcedure>();
    ASSERT_TRUE(p->Start(c));

    QElapsedTimer clock;
    // If the dialog never appears this stays at -1, which would satisfy the limit below; the
    // ASSERT on !p stops the test before that.
    qint64 destroyMs = -1;
    testutil::DriveDialog<CProxyAuthDlg>("the proxy prompt", [&](CProxyAuthDlg*) {
        clock.start();
        // Runs inside the prompt's own event loop, on the thread whose answer the worker is
        // waiting for. The destructor must therefore release the worker without needing that
        // answer.
        p.reset();
        destroyMs = clock.elapsed();
    }, 30000, 20000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p && !testutil::ActiveModal(); }, 30000));
    EXPECT_LT(destroyMs, 20000);
    // The clock started just before the destruction, so this also covers the time the dialog took
    // to close, while destroyMs covers the destructor alone.
    EXPECT_LT(clock.elapsed(), 20000) << "the prompt closes with its request";
}

TEST_F(LogonTest, AbortedLogOnNeverAsksForTheProxyAccount)
{
    server.RequireProxyAccount("px", "px-pw");
    testutil::ScopedEnv proxy("http_proxy", server.BaseUrl().toUtf8().constData());
    testutil::ScopedEnv noProxy("no_proxy", nullptr);
    int asked = 0;
    LogonContext c = Context("A100", "s3cret");
    c.askProxyCredentials = [&asked](QString&, QString&, const std::atomic<bool>* cancel) {
        // Only the inner function counts, so asked records questions that really ran on the UI
        // thread, not calls made by the worker.
        return http::AskOnUiThread(cancel, [&asked](const std::function<bool()>&) {
            ++asked;
            return false;
        });
    };
    for (int round = 0; round < 20; ++round) {
        auto p = std::make_unique<LogonProcedure>();
        QSignalSpy done(p.get(), &LogonProcedure::Finished);
        ASSERT_TRUE(p->Start(c));
        // Vary the moment: before the 407 arrives, or while the question is on its way.
        if (round % 2)
            QThread::usleep(500 * round);
        p->Abort();
        // No event loop has run since Start, so Finished must have been emitted by the time Abort
        // returns.
        ASSERT_EQ(done.size(), 1);
        p.reset();  // the worker is done once this returns
        QCoreApplication::processEvents();  // a question still on its way would run now
    }
    EXPECT_EQ(asked, 0);
}

TEST_F(LogonTest, ProxyAsksAgainAfterEachRefusalUntilCancelled)
{
    server.RequireProxyAccount("px", "px-pw");
    http::Request request;
    request.url = server.BaseUrl() + "/UserInfoServlet";
    request.proxy = server.BaseUrl();
    request.connectTimeoutMs = 2000;
    ApplyConventions(request, {}, true);

    int asked = 0;
    AccountRequestOptions options;
    options.askProxyCredentials = [&](QString& user, QString& password, const std::atomic<bool>*) {
        ++asked;
        user = "px";
        // The first two answers are refused and the third is accepted, which gives the three
        // questions expected below.
        password = asked < 3 ? "bad" : "px-pw";
        return true;
    };
    const AccountRequestResult through = SendAccountRequest(request, {"A100", "s3cret"}, options, nullptr);
    ASSERT_TRUE(through.response.ok()) << through.response.errorText.toStdString();
    EXPECT_EQ(through.response.status, 200);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(through.requestsSent, 5);  // 407, 407, 407, 401, 200
    // Answers to the proxy are not counted here; the single re-send is the A100 account after the
    // 401.
    EXPECT_EQ(through.credentialResends, 1);

    // Returning false stands for a cancelled prompt: the request ends with the proxy's 407 and
    // nothing more is sent.
    options.askProxyCredentials = [&](QString&, QString&, const std::atomic<bool>*) { return false; };
    const AccountRequestResult cancelled = SendAccountRequest(request, {"A100", "s3cret"}, options, nullptr);
    EXPECT_TRUE(cancelled.proxyCancelled);
    EXPECT_EQ(cancelled.response.status, 407);
    EXPECT_EQ(cancelled.requestsSent, 1);

    // In the log-on a cancelled proxy dialog fails the attempt like a refusal, without a retry.
    LogonContext c = Context("A100", "s3cret");
    c.askProxyCredentials = options.askProxyCredentials;
    LogonProcedure p;
    StatusBox box(p);
    // Drops the requests made directly above, so the count of 1 below belongs to the log-on alone.
    server.ClearLog();
    // The log-on reaches the proxy through the environment's settings.
    const QByteArray oldProxy = qgetenv("http_proxy"), oldNoProxy = qgetenv("no_proxy");
    qputenv("http_proxy", server.BaseUrl().toUtf8());
    qputenv("no_proxy", "");
    const bool ok = Run(p, c);
    for (auto [name, value] : {std::pair{"http_proxy", oldProxy}, std::pair{"no_proxy", oldNoProxy}}) {
        // qgetenv returns an empty array both for an unset variable and for one set to nothing, so
        // either is restored as unset.
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(box.restored, 1);
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(box.lines, QStringList({"Connecting to Marrowby...", "Verifying account..."}));
}

} // namespace logon_procedure_test
