/*
 * Checks which server a request goes to and what is put on the request before it leaves. The named
 * servers come from the user's and the machine's profiles, a test server from iptest.ini once the
 * user agrees, and the chosen base is then joined with a path. ApplyConventions adds the client
 * header, user agent, certificate file and stall bound. Only the last test performs requests; the
 * stall bound test writes to the shared user profile and therefore has to clean up after itself.
 */
#include "online/core/AccountRequest.h"
#include "online/core/ServerAddressing.h"
#include "tools/server/PublisherServer.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/TestUtil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace server_addressing_test {
using namespace online;

TEST(ServerAddressing, ChoosesServerByUsePrimaryAndTestMode)
{
    ServerConfig config;
    // One address ends in a slash and the other does not; joined with "/UserInfoServlet", both
    // must give exactly one slash.
    config.primary = "https://www5.example.com/";
    config.secondary = "https://www10.example.com";
    struct Case {
        bool usePrimary;
        bool named;
        // Used only when named is false, and then it wins over usePrimary whichever way that is
        // set.
        const char* testServer;
        const char* expected;
    } cases[] = {
        {true, true, "", "https://www5.example.com/UserInfoServlet"},
        {false, true, "", "https://www10.example.com/UserInfoServlet"},
        {true, false, "http://127.0.0.1:8080", "http://127.0.0.1:8080/UserInfoServlet"},
        {false, false, "https://test.example.com", "https://test.example.com/UserInfoServlet"},
        // Test mode without an accepted server stays on the named servers.
        {false, false, "", "https://www10.example.com/UserInfoServlet"},
    };
    for (const Case& c : cases) {
        ServerChoice choice{c.usePrimary, c.named, c.testServer};
        EXPECT_EQ(AccountServerUrl(config, choice, "/UserInfoServlet"), QString(c.expected)) << c.expected;
    }
    // Requests that never go to the test server.
    EXPECT_EQ(NamedServerUrl(config, false, "/quoteserver/quoteserver.dll"), "https://www10.example.com/quoteserver/quoteserver.dll");
}

TEST(ServerAddressing, TestServerOnlyOnThisComputerOrOverHttps)
{
    struct Case {
        const char* word;
        const char* base;   // "" = refused
    } cases[] = {
        {"127.0.0.1", "http://127.0.0.1"},
        {"127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"localhost:99", "http://localhost:99"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {"test.example.com", "https://test.example.com"},
        {"10.1.2.3", "https://10.1.2.3"},
        {"https://test.example.com:8443", "https://test.example.com:8443"},
        {"http://test.example.com", ""},
        {"ftp://127.0.0.1", ""},
        {"user:pw@127.0.0.1", ""},
        {"127.0.0.1/some/path", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TestServerBase(c.word), QString(c.base)) << c.word;
}

TEST(ServerAddressing, ReadTestModeAsksNamingTheHost)
{
    QTemporaryDir dir;
    // ReadTestMode is not handed this object, yet its questions arrive here, so it must exist
    // before the first call.
    prompts::ScriptedPrompts prompts;

    // No file: named servers, nothing asked.
    EXPECT_TRUE(ReadTestMode(dir.path()).useNamedServers);
    EXPECT_TRUE(prompts.asked.empty());

    // Only the first word of the first line counts; the rest of the file is ignored.
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("iptest.ini"), "127.0.0.1:8123 anything after\nmore\n"));
    // Taken in order: Yes for the first reading of the file, No for the second.
    prompts.answers = {prompts::Answer::Yes, prompts::Answer::No};
    TestMode yes = ReadTestMode(dir.path());
    EXPECT_FALSE(yes.useNamedServers);
    EXPECT_EQ(yes.testServer, QString("http://127.0.0.1:8123"));
    ASSERT_EQ(prompts.asked.size(), 1u);
    // The question names the host without its port, so 8123 does not appear.
    EXPECT_EQ(prompts.asked[0].text, QString("You are in a testing mode. Continue?\n\nYour account will be sent to 127.0.0.1."));
    EXPECT_EQ(prompts.asked[0].caption, QString("Message"));
    EXPECT_EQ(prompts.asked[0].buttons, prompts::Buttons::YesNo);

    TestMode no = ReadTestMode(dir.path());
    EXPECT_TRUE(no.useNamedServers);

    // A plain-http server elsewhere would receive the account in clear: not even asked.
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("iptest.ini"), "http://test.example.com\n"));
    EXPECT_TRUE(ReadTestMode(dir.path()).useNamedServers);
    // Still two, one for each earlier reading that asked; this third one added none.
    EXPECT_EQ(prompts.asked.size(), 2u);
}

TEST(ServerAddressing, ConfigurationDefaultsToHttpsAndConventionsAddTheHeaderOnce)
{
    QTemporaryDir dir;
    Profile profile(dir.filePath("p.ini"));
    Profile machine(dir.filePath("m.ini"));
    // Neither file has been written yet, so these are the built-in addresses.
    ServerConfig defaults = ServerConfig::FromProfiles(profile, machine);
    EXPECT_TRUE(defaults.primary.startsWith("https://"));
    EXPECT_TRUE(defaults.secondary.startsWith("https://"));
    EXPECT_NE(defaults.primary, defaults.secondary);

    // The user's value first, then the machine-wide one.
    machine.WriteString("Settings", "PrimaryServer", "https://machine.example.com");
    machine.WriteString("Settings", "SecondaryServer", "https://machine2.example.com");
    // The primary is now set in both profiles and the secondary only in the machine's. Each
    // setting falls back by itself: the user's primary goes together with the machine's secondary.
    profile.WriteString("Settings", "PrimaryServer", "http://127.0.0.1:5000");
    profile.WriteString("Settings", "ServerCAFile", "/etc/pryx/ca.pem");
    const ServerConfig set = ServerConfig::FromProfiles(profile, machine);
    EXPECT_EQ(set.primary, QString("http://127.0.0.1:5000"));
    EXPECT_EQ(set.secondary, QString("https://machine2.example.com"));
    EXPECT_EQ(set.caFile, QString("/etc/pryx/ca.pem"));

    http::Request r;
    ApplyConventions(r, set, true);
    // Repeated on the same request to show that the header is not added a second time.
    ApplyConventions(r, set, true);
    ASSERT_EQ(r.headers.size(), 1u);
    EXPECT_EQ(r.headers[0].first, QByteArray(kClientHeaderName));
    EXPECT_EQ(r.headers[0].second.size(), 5);
    EXPECT_EQ(r.userAgent, QByteArray("Marrowby"));
    EXPECT_EQ(r.caFile, set.caFile);

    http::Request outside;
    // With false as the last argument the client header is left out.
    ApplyConventions(outside, set, false);
    EXPECT_TRUE(outside.headers.empty());
}

// The profile's settings object belongs to the interface thread: a download thread's
// requests carry the stall bound the interface thread read last, and a value written since
// reaches them only once the interface thread has read it.
TEST(ServerAddressing, ADownloadThreadTakesTheStallBoundTheInterfaceThreadRead)
{
    const auto onThread = [] {
        http::Request r;
        // Joining before the return means the request is complete, and no longer in use by the
        // other thread, when its field is read.
        std::thread([&r] { ApplyConventions(r, ServerConfig{}, false); }).join();
        return r.lowSpeedSeconds;
    };
    Profile::User().WriteInt("Settings", "StallSeconds", 5);
    // Called for its side effect, as the result is dropped: it reads the 5 that later requests on
    // other threads will carry.
    ServerConfig::FromProfile(Profile::User());  // a run sets up its servers
    Profile::User().WriteInt("Settings", "StallSeconds", 600);
    EXPECT_EQ(onThread(), 5);
    // This call both returns 600 and makes it the value for other threads. Just before it a thread
    // still got 5, although 600 was already written.
    EXPECT_EQ(StallSeconds(), 600);
    EXPECT_EQ(onThread(), 600);
    Profile::User().Remove("Settings", "StallSeconds");
    // Besides checking the default of 30, this replaces the 600 held for other threads, so later
    // tests do not inherit it.
    EXPECT_EQ(StallSeconds(), 30);
}

TEST(ServerAddressing, DownloadsCarryTheAccountInTheHeaderOnly)
{
    pryxserver::PublisherServer server;
    server.AddFile("/f/222/2433/15m/F1234.kwd", "bars");
    ASSERT_TRUE(server.Start());
    const QString url = server.BaseUrl() + "/f/222/2433/15m/F1234.kwd";
    const http::Request r = AccountDownloadRequest(url, {"A1:@/", "p@ss:w/d"}, {}, true);
    // The account must not show up in the address, where logs and proxies could record it.
    EXPECT_EQ(r.url, url);
    const http::Response got = http::Client::Perform(r);
    ASSERT_TRUE(got.ok()) << got.errorText.toStdString();
    EXPECT_EQ(got.body, QByteArray("bars"));
    const auto log = server.Requests();
    // A single request means the account went along at once, not only after a first refusal by the
    // server.
    ASSERT_EQ(log.size(), 1u);
    // User ids and passwords with ":", "@" or "/" reach the server whole.
    EXPECT_EQ(log[0].Header("Authorization"), "Basic " + QByteArray("A1:@/:p@ss:w/d").toBase64());
    EXPECT_TRUE(log[0].HasHeader("KWAC"));
    EXPECT_EQ(log[0].path, QString("/f/222/2433/15m/F1234.kwd"));

    // No complete account: nothing sent; plain http elsewhere: refused before it leaves.
    EXPECT_FALSE(AccountDownloadRequest(url, {"A1", ""}, {}, false).sendCredentials);
    const http::Response refused =
        http::Client::Perform(AccountDownloadRequest("http://download.marrowby.example/x.zip", {"A1", "pw"}, {}, false));
    // The error comes from the client itself, so the test needs no such host to exist.
    EXPECT_EQ(refused.error, http::Error::InsecureCredentials);
}

} // namespace server_addressing_test
