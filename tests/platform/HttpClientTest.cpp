/*
 * Runs http::Client::Perform and http::AsyncRequest over real sockets against servers started
 * inside the test process. The usual path is to start a server, fill a Request, perform it, then
 * compare the Response with what the server logged or what lies on disk. PublisherServer gives
 * ordinary answers and can be told to send oversized, slow or dripping ones, while silent sockets
 * stand in for a server that never replies. Asynchronous answers reach the test through the Qt
 * event loop, so those tests must let it run before they look. Time limits are mostly loose: they
 * tell which rule ended a request, not how fast it was.
 */
#include "platform/core/HttpAsync.h"
#include "platform/core/HttpClient.h"
#include "tests/common/TestUtil.h"
#include "tools/server/PublisherServer.h"
#include "tools/server/SelfSignedCertificate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace http_client_test {

using pryxserver::PublisherServer;

namespace {

// GoogleTest builds a new fixture for each test, so the request log, added files and answer faults
// do not carry over from one test to the next. Within a test a fault stays set until it is
// replaced.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The account exists before the server starts. A failed ASSERT in SetUp keeps the test
        // body from running against a server that is not there.
        server.AddAccount("A100", "s3cret");
        ASSERT_TRUE(server.Start());
    }
    // Requests start without credentials and with a 5 second overall limit. A test about slow
    // answers has to set timeoutMs to 0, or this limit would end the request before the rule under
    // test does.
    http::Request Get(const QString& path) const
    {
        http::Request r;
        r.url = server.BaseUrl() + path;
        r.connectTimeoutMs = 2000;
        r.timeoutMs = 5000;
        return r;
    }
    PublisherServer server;
};

// The job of one request, as the program's callers hand it to an AsyncRequest.
http::AsyncRequest::Job Perform(http::Request request)
{
    // The request is captured by value, so the job does not depend on the caller's copy staying
    // alive. The lambda is mutable because each run points that copy's cancel field at the flag
    // handed to the job.
    return [request](const std::atomic<bool>& cancel) mutable {
        request.cancel = &cancel;
        return http::Client::Perform(request);
    };
}

} // namespace

TEST_F(HttpClientTest, SendsHeadersAndCredentialsOnlyWhenAsked)
{
    http::Request r = Get("/UserInfoServlet");
    r.headers = {{"KWAC", "TOKEN"}};
    r.userAgent = "Marrowby";
    r.userName = "A100";
    r.password = "s3cret";

    // Without sendCredentials the account stays home.
    http::Response plain = http::Client::Perform(r);
    // ok() speaks of the exchange, not of the status: a 401 that arrived whole still counts as ok,
    // so the status needs its own check.
    ASSERT_TRUE(plain.ok()) << plain.errorText.toStdString();
    EXPECT_EQ(plain.status, 401);
    EXPECT_EQ(plain.HeaderValue("www-authenticate"), QByteArray("Basic realm=\"Marrowby\""));
    EXPECT_TRUE(plain.rawHeaders.startsWith("HTTP/1.1 401"));

    r.sendCredentials = true;
    const http::Response authed = http::Client::Perform(r);
    ASSERT_TRUE(authed.ok()) << authed.errorText.toStdString();
    EXPECT_EQ(authed.status, 200);
    EXPECT_EQ(authed.body, QByteArray("OK\n"));

    const auto log = server.RequestsTo("/UserInfoServlet");
    // At least two, not exactly two, since the call with credentials may take more than one round
    // trip. The first entry belongs to the plain call and the last to the accepted one.
    ASSERT_GE(log.size(), 2u);
    EXPECT_FALSE(log.front().HasHeader("Authorization"));
    EXPECT_EQ(log.front().Header("KWAC"), QByteArray("TOKEN"));
    EXPECT_EQ(log.front().Header("User-Agent"), QByteArray("Marrowby"));
    EXPECT_EQ(log.back().Header("Authorization"), "Basic " + QByteArray("A100:s3cret").toBase64());
}

TEST(HttpClientRules, CredentialsGoOnlyOverHttpsOrToThisComputer)
{
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://logon.example.com/UserInfoServlet", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://127.2.3.4/x", true},
        {"http://localhost/x", true},
        {"http://[::1]:99/x", true},
        {"http://logon.example.com/UserInfoServlet", false},
        {"http://127.0.0.1.example.com/x", false},
        {"http://10.0.0.1/x", false},
        {"ftp://127.0.0.1/x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(http::Client::MaySendCredentials(c.url), c.allowed) << c.url;

    // Refused before anything leaves the machine: no resolver, no connection.
    http::Request r;
    // Names under .invalid never resolve. Getting InsecureCredentials instead of a lookup or
    // connect error shows that the rule is applied before the network is touched.
    r.url = "http://logon.example.invalid/UserInfoServlet";
    r.sendCredentials = true;
    r.userName = "A100";
    r.password = "s3cret";
    const http::Response refused = http::Client::Perform(r);
    EXPECT_EQ(refused.error, http::Error::InsecureCredentials);
    EXPECT_FALSE(refused.errorText.contains("s3cret"));
}

TEST_F(HttpClientTest, PostsBodyAndReportsRedirectUnlessAskedToFollow)
{
    http::Request r = Get("/formpost");
    r.method = http::Method::Post;
    r.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    r.body = "PIN=123&MSG=Hello%20there";
    // Without followRedirects the 302 itself is the result, and the caller reads the target from
    // Location.
    const http::Response first = http::Client::Perform(r);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.status, 302);
    EXPECT_EQ(first.HeaderValue("Location"), QByteArray("/formpost/done"));
    EXPECT_EQ(server.LastForm().value("MSG"), QString("Hello there"));
    const auto posts = server.RequestsTo("/formpost");
    // Counted before the second Perform, which posts the same form again.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, QString("POST"));
    EXPECT_EQ(posts[0].body, r.body);
    // An Expect header would have the client wait for the server's interim go-ahead before sending
    // the body, a delay with servers that do not answer it.
    EXPECT_FALSE(posts[0].HasHeader("Expect"));

    r.followRedirects = true;
    const http::Response followed = http::Client::Perform(r);
    ASSERT_TRUE(followed.ok());
    EXPECT_EQ(followed.status, 200);
    EXPECT_TRUE(followed.effectiveUrl.endsWith("/formpost/done"));
    // After a 302 the POST is followed by a GET, so the form is not posted a second time to the
    // new address.
    EXPECT_EQ(server.RequestsTo("/formpost/done").back().method, QString("GET"));
}

TEST_F(HttpClientTest, DownloadsToTemporaryFileAndRenamesOnlyOnSuccess)
{
    QTemporaryDir dir;
    const QByteArray bytes(100000, 'k');
    // Whole seconds in UTC, because an HTTP date carries no fractions; otherwise the comparison
    // with lastModified could not be exact.
    const QDateTime stamp(QDate(2004, 1, 14), QTime(9, 30, 0), Qt::UTC);
    server.AddFile("/daily/F1234.kwd", bytes, stamp);

    http::Request r = Get("/daily/F1234.kwd");
    r.downloadTo = dir.filePath("F1234.kwd");
    qint64 lastDone = 0;
    // Returning true lets the transfer go on. The last call must report the full size, which
    // lastDone keeps for the check below.
    r.progress = [&](qint64 done, qint64) {
        lastDone = done;
        return true;
    };
    const http::Response ok = http::Client::Perform(r);
    ASSERT_TRUE(ok.ok()) << ok.errorText.toStdString();
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.contentLength, bytes.size());
    EXPECT_EQ(ok.lastModified, stamp);
    EXPECT_TRUE(ok.body.isEmpty());
    EXPECT_EQ(lastDone, bytes.size());
    EXPECT_EQ(testutil::ReadAll(r.downloadTo), bytes);

    // A missing file (404) leaves the old download whole and no temporary behind.
    r.url = server.BaseUrl() + "/daily/F9999.kwd";
    // downloadTo still names the finished F1234.kwd, so a 404 page written to the target would
    // destroy good data.
    const http::Response missing = http::Client::Perform(r);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(testutil::ReadAll(r.downloadTo), bytes);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"F1234.kwd"});

    // Cancelled part way: the target is not created.
    r.url = server.BaseUrl() + "/daily/F1234.kwd";
    r.downloadTo = dir.filePath("cancelled.kwd");
    // Goes on while nothing has arrived and refuses at the first call that reports bytes, so the
    // cancel falls after the transfer has begun.
    r.progress = [](qint64 done, qint64) { return done == 0; };
    const http::Response cancelled = http::Client::Perform(r);
    EXPECT_EQ(cancelled.error, http::Error::Cancelled);
    EXPECT_FALSE(QFile::exists(r.downloadTo));
}

// A disk that cannot take the download is a file error that names the reason, whether it
// fills up at the first bytes or part way, for a small answer as for a large one; the
// target is left as it was.
TEST_F(HttpClientTest, ADownloadTheDiskCannotTakeIsAFileErrorWithTheReason)
{
    QTemporaryDir dir;
    // With 136 bytes, a limit of 64 lets part of the answer through and a limit of 1 almost
    // nothing; 100000 against 50000 fails half way. A small answer can sit in a write buffer,
    // where the failure may appear only when it is flushed.
    const struct {
        int bytes;
        long long limit;
    } cases[] = {{136, 64}, {136, 1}, {100000, 1}, {100000, 50000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes, " << c.limit << " allowed");
        server.AddFile("/daily/F77.kwd", QByteArray(c.bytes, 'k'));
        http::Request r = Get("/daily/F77.kwd");
        r.downloadTo = dir.filePath("F77.kwd");
        // The old content is written before the limit applies, since even these three bytes would
        // exceed a limit of 1.
        ASSERT_TRUE(testutil::WriteAll(r.downloadTo, "old"));
        http::Response response;
        {
            // The limit covers only the request. The inner block ends it before the checks, so the
            // rest of the test can write normally.
            testutil::FileSizeLimit full(c.limit);
            response = http::Client::Perform(r);
        }
        EXPECT_EQ(response.error, http::Error::File);
        EXPECT_TRUE(response.errorText.contains("File too large")) << response.errorText.toStdString();
        EXPECT_EQ(testutil::ReadAll(r.downloadTo), "old");
        // Hidden files are listed too, so that a leftover temporary with a dot name would be
        // noticed.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"F77.kwd"});
    }
}

TEST(HttpClientErrors, ClosedPortIsAConnectFailureReportedAtOnce)
{
    int port = 0;
    {
        // Starting a server and letting it go out of scope yields a port number that was just in
        // use and now has no listener, so the connection is refused.
        PublisherServer gone;
        ASSERT_TRUE(gone.Start());
        port = gone.Port();
    }
    http::Request r;
    r.url = QString("http://127.0.0.1:%1/UserInfoServlet").arg(port);
    // Set far above the 30 second check below, so a client that sat out its connect timeout
    // instead of reporting the refusal would fail the test.
    r.connectTimeoutMs = 60000;
    QElapsedTimer clock;
    clock.start();
    const http::Response down = http::Client::Perform(r);
    EXPECT_EQ(down.error, http::Error::Connect);
    EXPECT_EQ(down.status, 0);
    EXPECT_FALSE(down.errorText.isEmpty());
    EXPECT_LT(clock.elapsed(), 30000) << "not at the connect timeout";
}

TEST(HttpClientTls, SelfSignedServerRefusedUntilItsAuthorityIsConfigured)
{
    QTemporaryDir dir;
    const QString cert = dir.filePath("server.pem");
    const QString key = dir.filePath("server.key");
    QString error;
    ASSERT_TRUE(pryxserver::WriteSelfSignedCertificate(cert, key, &error)) << error.toStdString();
    PublisherServer server;
    server.AddAccount("A100", "s3cret");
    pryxserver::ServerOptions options;
    // Starting with a certificate and key makes the server speak https, as the base URL check
    // confirms.
    options.certFile = cert;
    options.keyFile = key;
    ASSERT_TRUE(server.Start(options));
    ASSERT_TRUE(server.BaseUrl().startsWith("https://"));

    http::Request r;
    r.url = server.BaseUrl() + "/UserInfoServlet";
    r.sendCredentials = true;
    r.userName = "A100";
    r.password = "s3cret";
    r.connectTimeoutMs = 3000;
    r.timeoutMs = 5000;
    const http::Response refused = http::Client::Perform(r);
    EXPECT_EQ(refused.error, http::Error::Tls);
    // The handshake fails before any HTTP is sent, so the server's log has no request at all, let
    // alone one with the account in it.
    EXPECT_TRUE(server.RequestsTo("/UserInfoServlet").empty()) << "the account must not reach an untrusted server";

    // A self-signed certificate is its own issuer, so the same file serves as the authority that
    // vouches for the server.
    r.caFile = cert;
    const http::Response trusted = http::Client::Perform(r);
    ASSERT_TRUE(trusted.ok()) << trusted.errorText.toStdString();
    EXPECT_EQ(trusted.status, 200);
}

TEST_F(HttpClientTest, AsyncRequestDeliversOnTheOwningThreadAndCancels)
{
    http::AsyncRequest async;
    QSignalSpy spy(&async, &http::AsyncRequest::Finished);
    Qt::HANDLE deliveredOn = nullptr;
    // Connected without a context object, the lambda runs directly in whichever thread emits the
    // signal, so it records the thread that really delivers.
    QObject::connect(&async, &http::AsyncRequest::Finished, [&] { deliveredOn = QThread::currentThreadId(); });
    ASSERT_TRUE(async.StartJob(Perform(Get("/UserInfoServlet"))));
    // The event loop has not run since the first StartJob. The object must therefore stay busy
    // until its answer is delivered, even if the server has already replied.
    EXPECT_FALSE(async.StartJob(Perform(Get("/UserInfoServlet")))) << "one job at a time";
    // wait() runs the event loop, which the delivery needs.
    ASSERT_TRUE(spy.wait(30000));
    EXPECT_EQ(deliveredOn, QThread::currentThreadId());
    EXPECT_EQ(spy.at(0).at(0).value<http::Response>().status, 401);
    EXPECT_FALSE(async.IsRunning());

    // A job that waits for its cancel flag ends when Cancel() is called.
    ASSERT_TRUE(async.StartJob([](const std::atomic<bool>& cancel) {
        // Polls the flag, so the job ends only through Cancel() and has no time limit of its own.
        while (!cancel)
            QThread::msleep(5);
        http::Response r;
        r.error = http::Error::Cancelled;
        return r;
    }));
    // QSignalSpy::wait() counts only signals emitted while it runs. Finished must therefore come
    // through the event loop, not from inside Cancel().
    async.Cancel();
    ASSERT_TRUE(spy.wait(30000));
    // The spy keeps the first job's signal at index 0, so the cancelled job's answer is at index
    // 1.
    EXPECT_EQ(spy.at(1).at(0).value<http::Response>().error, http::Error::Cancelled);
}

TEST(HttpClientErrors, ServerThatNeverAnswersTimesOutAfterConnecting)
{
    // A listening socket nobody serves: the connection opens, the answer never comes.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at 0, so the system picks a free one; getsockname below reads back which.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The system completes connections into the backlog although accept() is never called. That is
    // why the request gets past connecting and must fail with Timeout rather than Connect.
    ASSERT_EQ(::listen(fd, 4), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);

    http::Request r;
    r.url = QString("http://127.0.0.1:%1/UserInfoServlet").arg(ntohs(addr.sin_port));
    r.timeoutMs = 300;
    const http::Response slow = http::Client::Perform(r);
    ::close(fd);
    EXPECT_EQ(slow.error, http::Error::Timeout);
    EXPECT_EQ(slow.status, 0);
}

TEST(HttpClientCancel, RequestBlockedOnASilentServerEndsSoonAfterTheCancel)
{
    // Program exit and Work Offline wait for a cancelled request; whichever way it is
    // cancelled, it ends soon after rather than at the 30 s timeout. The bound only
    // catches a hang; how fast a cancel is is not measured here.
    enum class Way { AsyncCancel, AsyncDestroyed, FlagOnly };
    const std::pair<Way, const char*> ways[] = {
        {Way::AsyncCancel, "AsyncRequest::Cancel"},
        {Way::AsyncDestroyed, "AsyncRequest destroyed"},
        {Way::FlagOnly, "cancel flag set, nobody woken"},
    };
    // Each way gets a silent server of its own, so WaitForRequest cannot be satisfied by the
    // request of an earlier round.
    for (const auto& [way, what] : ways) {
        testutil::SilentServer silent;
        ASSERT_TRUE(silent.IsListening());
        http::Request r;
        r.url = silent.Url("/LogOffServlet");
        r.timeoutMs = 30000;

        QElapsedTimer clock;
        qint64 took = -1;
        http::Response response;
        if (way == Way::FlagOnly) {
            std::atomic<bool> cancel{false};
            r.cancel = &cancel;
            // Perform blocks, so it needs its own thread. The worker writes response, and the test
            // reads it only after join().
            std::thread worker([&] { response = http::Client::Perform(r); });
            // The result is kept and asserted after join(): an ASSERT returns from the test at
            // once, and destroying a std::thread that is still joinable terminates the program.
            const bool arrived = silent.WaitForRequest(30000);
            clock.start();
            cancel = true;
            worker.join();
            took = clock.elapsed();
            ASSERT_TRUE(arrived) << what;
        } else {
            auto async = std::make_unique<http::AsyncRequest>();
            QSignalSpy spy(async.get(), &http::AsyncRequest::Finished);
            ASSERT_TRUE(async->StartJob(Perform(r)));
            // Cancelling only after the request has arrived makes sure the client is blocked
            // waiting for the answer, not still connecting.
            ASSERT_TRUE(silent.WaitForRequest(30000)) << what;
            clock.start();
            if (way == Way::AsyncCancel) {
                async->Cancel();
                // Waits longer than the request's own 30 seconds, so a cancel that has no effect
                // shows up as a wrong time or error instead of a missing signal.
                ASSERT_TRUE(spy.wait(60000)) << what;
                took = clock.elapsed();
                response = spy.at(0).at(0).value<http::Response>();
            } else {
                // Destroying the object gives no answer to inspect. This way is judged by time
                // alone, and the response is filled in by hand to pass the shared checks below.
                async.reset();
                took = clock.elapsed();
                response.error = http::Error::Cancelled;
                response.requestSent = true;
            }
        }
        // Below the 30 second timeout, so passing means that the cancel ended the request and not
        // the timeout.
        EXPECT_LT(took, 20000) << what;
        EXPECT_EQ(response.error, http::Error::Cancelled) << what;
        EXPECT_TRUE(response.requestSent) << what;
    }

    // Cancelled before it started: nothing is sent.
    testutil::SilentServer silent;
    // The flag is already set when Perform begins, so the client has to look at it before sending,
    // not only while waiting.
    std::atomic<bool> cancel{true};
    http::Request r;
    r.url = silent.Url("/LogOffServlet");
    r.cancel = &cancel;
    const http::Response never = http::Client::Perform(r);
    EXPECT_EQ(never.error, http::Error::Cancelled);
    EXPECT_FALSE(never.requestSent);
    // A short wait is enough: Perform has already returned, so nothing more is on its way.
    EXPECT_FALSE(silent.WaitForRequest(50));
}

TEST_F(HttpClientTest, AnAnswerPastTheRequestsBoundEndsItWithoutKeepingAnything)
{
    // A 4-byte stamp request meets a gigabyte, announced or not, in memory or to a file; a
    // refused answer's page is bounded too, whatever the request takes.
    QTemporaryDir dir;
    // An announced size can be refused from the headers, while an unannounced one is noticed only
    // as the bytes are counted. The last row sends 5 bytes against a bound of 4 to pin the edge.
    const struct {
        const char* name;
        pryxserver::AnswerFault fault;
        qint64 bytes;
        qint64 bound;
        bool toFile;
    } cases[] = {
        {"announced, in memory", pryxserver::AnswerFault::Oversize, qint64(1) << 30, 4, false},
        {"unannounced, in memory", pryxserver::AnswerFault::OversizeUnannounced, qint64(1) << 30, 4, false},
        {"announced, to a file", pryxserver::AnswerFault::Oversize, qint64(1) << 30, 1 << 20, true},
        {"unannounced, to a file", pryxserver::AnswerFault::OversizeUnannounced, qint64(1) << 30, 1 << 20, true},
        {"one byte over", pryxserver::AnswerFault::OversizeUnannounced, 5, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetAnswerFault(c.fault, "^/big$", c.bytes);
        http::Request r = Get("/big");
        r.maxBodyBytes = c.bound;
        if (c.toFile)
            r.downloadTo = dir.filePath("big.zip");
        QElapsedTimer clock;
        clock.start();
        const http::Response response = http::Client::Perform(r);
        // Under the 5 second overall limit set by Get(), so it is the size bound that ends the
        // request.
        EXPECT_LT(clock.elapsed(), 4000);
        EXPECT_EQ(response.error, http::Error::TooLarge);
        EXPECT_EQ(response.errorText, QStringLiteral("The server's answer is larger than the %1 bytes this request takes; it was not kept.").arg(c.bound));
        EXPECT_LE(response.body.size(), c.bound);
        // Neither the target nor a temporary may remain, even though up to 1 MiB was acceptable
        // before the bound was passed.
        EXPECT_TRUE(QDir(dir.path()).isEmpty());
    }
    // Exactly the bound is taken.
    server.SetAnswerFault(pryxserver::AnswerFault::OversizeUnannounced, "^/big$", 4);
    http::Request exact = Get("/big");
    exact.maxBodyBytes = 4;
    const http::Response taken = http::Client::Perform(exact);
    EXPECT_TRUE(taken.ok()) << taken.errorText.toStdString();
    EXPECT_EQ(taken.body, "xxxx");
}

TEST_F(HttpClientTest, ARequestForTheHeadersOnlyEndsWhereTheBodyBegins)
{
    // A gigabyte, with or without its length, in memory or to a file: the status and the
    // headers come back at once, nothing of the body is kept. A refused answer's page is
    // still read (an account challenge needs it).
    QTemporaryDir dir;
    for (const auto fault : {pryxserver::AnswerFault::Oversize, pryxserver::AnswerFault::OversizeUnannounced})
        for (const bool toFile : {false, true}) {
            SCOPED_TRACE(std::string(fault == pryxserver::AnswerFault::Oversize ? "announced" : "unannounced") + (toFile ? ", to a file" : ""));
            server.SetAnswerFault(fault, "^/big$", qint64(1) << 30);
            http::Request r = Get("/big");
            r.stopAtBody = true;
            // Four gigabytes are allowed and one is offered, so the size bound cannot be what ends
            // the request early.
            r.maxBodyBytes = qint64(4) << 30;
            if (toFile)
                r.downloadTo = dir.filePath("big.zip");
            QElapsedTimer clock;
            clock.start();
            const http::Response response = http::Client::Perform(r);
            EXPECT_LT(clock.elapsed(), 2000);
            EXPECT_TRUE(response.ok()) << response.errorText.toStdString();
            EXPECT_EQ(response.status, 200);
            // The length comes from the headers alone; -1 means that the server did not announce
            // one.
            EXPECT_EQ(response.contentLength, fault == pryxserver::AnswerFault::Oversize ? qint64(1) << 30 : -1);
            EXPECT_TRUE(response.body.isEmpty());
            // QFileInfo gives size 0 for a file that does not exist, so both an empty target and
            // none at all pass.
            EXPECT_LE(toFile ? QFileInfo(r.downloadTo).size() : 0, 0);
            QFile::remove(r.downloadTo);
        }
    server.SetAnswerFault(pryxserver::AnswerFault::None);
    // A 404 is still ok() and its page is read despite stopAtBody, which cuts short only an
    // accepted answer.
    http::Request missing = Get("/nothing-here");
    missing.stopAtBody = true;
    const http::Response refused = http::Client::Perform(missing);
    EXPECT_TRUE(refused.ok()) << refused.errorText.toStdString();
    EXPECT_EQ(refused.status, 404);
    EXPECT_FALSE(refused.body.isEmpty());
}

TEST_F(HttpClientTest, AServerJustAboveTheStallLimitIsGivenUpAndASlowWorkingOneIsNot)
{
    // 150 bytes a second never meets the stall limit; the whole download's average does.
    struct Case {
        int rate;
        qint64 bytes;
        bool whole;
    } cases[] = {{150, 3000, false}, {4000, 24000, true}};  // the second takes three times the stall time
    QTemporaryDir dir;
    for (const Case& c : cases)
        for (const bool toFile : {false, true}) {
            SCOPED_TRACE(c.rate);
            SCOPED_TRACE(toFile);
            server.SetAnswerFault(pryxserver::AnswerFault::Trickle, "^/trickle$", c.bytes);
            server.SetAnswerRate(c.rate);
            http::Request r = Get("/trickle");
            // No overall limit, so only the two speed rules can end the request.
            r.timeoutMs = 0;
            r.lowSpeedSeconds = 2;
            r.maxBodyBytes = c.bytes;
            if (toFile)
                r.downloadTo = dir.filePath("trickle.zip");
            QElapsedTimer clock;
            clock.start();
            const http::Response response = http::Client::Perform(r);
            if (c.whole) {
                EXPECT_TRUE(response.ok()) << response.errorText.toStdString();
                // Running past 5 seconds proves that the download outlived the 4 second average
                // check, not that it finished before it.
                EXPECT_GT(clock.elapsed(), 5000);
                EXPECT_EQ(toFile ? QFileInfo(r.downloadTo).size() : response.body.size(), c.bytes);
            } else {
                EXPECT_LT(clock.elapsed(), 15000);  // the whole answer takes 20 s
                EXPECT_EQ(response.error, http::Error::Timeout);
                EXPECT_EQ(response.errorText, "The server sent too slowly (less than 1024 bytes a second on average after 4 seconds).");
                EXPECT_FALSE(QFileInfo::exists(dir.filePath("trickle.zip")));
            }
            // The target is cleared so that one round's file cannot be mistaken for the next
            // round's result.
            QFile::remove(dir.filePath("trickle.zip"));
        }
}

TEST_F(HttpClientTest, ADrippingServerIsGivenUpWithinTheStallBound)
{
    // 1000 bytes over a quarter of an hour is about one byte a second. The connection is never
    // quite idle, so a rule that looked only for complete silence would not catch it.
    server.SetAnswerFault(pryxserver::AnswerFault::Drip, "^/drip$", 1000);
    QTemporaryDir dir;
    for (const bool toFile : {false, true}) {
        SCOPED_TRACE(toFile);
        http::Request r = Get("/drip");
        r.timeoutMs = 0;  // no overall bound: the stall bound alone ends it
        r.lowSpeedSeconds = 2;
        if (toFile)
            r.downloadTo = dir.filePath("drip.zip");
        QElapsedTimer clock;
        clock.start();
        const http::Response response = http::Client::Perform(r);
        EXPECT_LT(clock.elapsed(), 30000);  // the whole answer takes a quarter of an hour
        EXPECT_EQ(response.error, http::Error::Timeout);
        EXPECT_EQ(response.errorText, "The server stopped sending (less than 100 bytes a second for 2 seconds).");
        EXPECT_TRUE(QDir(dir.path()).isEmpty());
    }
}

TEST_F(HttpClientTest, ASlowButSteadyDownloadLongerThanTheStallBoundIsTaken)
{
    // 160 KiB at 8 KiB every 200 ms: well above the stall rate, but twice its time.
    QByteArray archive(160 * 1024, '\0');
    // The product with 7 alone repeats every 256 bytes, so swapped or repeated 8 KiB pieces would
    // look the same. Adding i / 251 tells them apart: byte 0 is 0, while byte 8192 is 32.
    for (qsizetype i = 0; i < archive.size(); ++i)
        archive[i] = char(i * 7 + i / 251);
    server.AddFile("/steady.zip", archive);
    server.SetArchiveFault(pryxserver::PackageFault::Slow);
    QTemporaryDir dir;
    for (const bool toFile : {false, true}) {
        SCOPED_TRACE(toFile);
        http::Request r = Get("/steady.zip");
        r.timeoutMs = 0;
        r.lowSpeedSeconds = 2;
        // Equal to the archive's size, so a full download sits exactly on the bound and must still
        // be accepted.
        r.maxBodyBytes = archive.size();
        if (toFile)
            r.downloadTo = dir.filePath("steady.zip");
        QElapsedTimer clock;
        clock.start();
        const http::Response response = http::Client::Perform(r);
        // Twenty pieces at 200 ms take about 4 seconds against a stall time of 2. An answer that
        // came faster would pass without testing the rule.
        EXPECT_GT(clock.elapsed(), 3000) << "the answer took little more than the stall time: it proves little";
        ASSERT_TRUE(response.ok()) << response.errorText.toStdString();
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(toFile ? testutil::ReadAll(r.downloadTo) : response.body, archive);
    }
}

TEST(HttpAsyncRequest, ARequestDeletedAsItsJobFinishesHearsNothingAndNoOtherDoes)
{
    // A window closed just as its request ends: the answer posted to the request must go with
    // it. A second request made in the same place (as the next window's often is) must not
    // receive it either.
    alignas(http::AsyncRequest) unsigned char place[sizeof(http::AsyncRequest)];
    int firstHeard = 0, secondHeard = 0;
    std::atomic<bool> finishing{false};
    auto* first = new (place) http::AsyncRequest;
    QObject::connect(first, &http::AsyncRequest::Finished, [&] { ++firstHeard; });
    ASSERT_TRUE(first->StartJob([&](const std::atomic<bool>&) {
        finishing = true;
        // Keeps the job running a little after it raises the flag, so that the destructor starts
        // while the answer has yet to be posted.
        QThread::msleep(20);
        http::Response r;
        r.status = 200;
        return r;
    }));
    while (!finishing)
        QThread::msleep(1);
    // The deletion waits for the job, which posts its answer before it ends.
    first->~AsyncRequest();
    // Built before the event loop has run again, so an answer still queued for this address would
    // now find a live object there.
    auto* second = new (place) http::AsyncRequest;
    QObject::connect(second, &http::AsyncRequest::Finished, [&] { ++secondHeard; });
    QElapsedTimer clock;
    clock.start();
    // Gives a stray answer 200 ms of event processing to turn up before the counters are read.
    while (clock.elapsed() < 200) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    EXPECT_EQ(firstHeard, 0);
    EXPECT_EQ(secondHeard, 0);
    EXPECT_FALSE(second->IsRunning());
    // An object made by placement new needs an explicit destructor call; its storage is the local
    // array, so nothing is deleted.
    second->~AsyncRequest();
}

} // namespace http_client_test
