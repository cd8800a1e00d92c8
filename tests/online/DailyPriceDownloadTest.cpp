// The chart's daily-price download against the local publisher server: the account after
// a 401, the client header, refusals, unknown securities, and a chart document that charts
// a company without a cache when online.
#include "chart/core/CTechDoc.h"
#include "chart/core/PriceCache.h"
#include "companydb/core/TradingCalendar.h"
#include "online/core/DailyPriceDownload.h"
#include "platform/core/Missing.h"
#include "platform/core/Profile.h"
#include "platform/core/ProgramEnding.h"
#include "tools/server/PublisherServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace daily_price_download_test {

using pryxserver::PublisherServer;

namespace {

// Builds the same bars on each call, on successive day numbers from 4 March 2024. Closes run from
// 10 to 29 for 20 bars, with high and low one above and below. The server's answer and the
// expected result can therefore be made separately and compared.
std::vector<PriceBarRecord> Records(int count)
{
    std::vector<PriceBarRecord> out;
    DayNumber d = TradingCalendar::FromDate(2024, 3, 4);
    for (int i = 0; i < count; ++i, ++d) {
        PriceBarRecord r;
        r.date = int32_t(TradingCalendar::ToTime(d));
        r.close = 10.0f + float(i);
        r.high = r.close + 1.0f;
        r.low = r.close - 1.0f;
        r.open = r.close;
        r.volume = 500;
        r.split = MISSING_VALUE;
        out.push_back(r);
    }
    return out;
}

// Serves both as the body the server sends and as the form in which received records are compared,
// so a difference in any byte of a record counts.
QByteArray Bytes(const std::vector<PriceBarRecord>& records)
{
    return QByteArray(reinterpret_cast<const char*>(records.data()), qsizetype(records.size() * sizeof(PriceBarRecord)));
}

// Each test gets its own server with one account and prices for security 42 only, and its own
// folder for the profile and the price cache.
class DailyPriceDownloadTest : public ::testing::Test {
protected:
    PublisherServer server;
    QTemporaryDir dir;

    void SetUp() override
    {
        server.AddAccount("A100", "Pw-7731x");
        // No value means the server has no prices for that id. The download of security 7 relies
        // on this.
        server.SetDailySource([](int32_t id) -> std::optional<QByteArray> {
            if (id != 42)
                return std::nullopt;
            return Bytes(Records(20));
        });
        ASSERT_TRUE(server.Start());
        // Keeps the tests away from the profile of whoever runs them.
        Profile::SetUserFile(dir.filePath("user.ini"));
    }

    // Turning the named servers off makes the download use testServer. The address comes from the
    // running server, so call this after Start and before Stop.
    online::DailyPriceContext Context(const QString& password = "Pw-7731x") const
    {
        online::DailyPriceContext context;
        context.choice.useNamedServers = false;
        context.choice.testServer = server.BaseUrl();
        context.account = {"A100", password};
        context.connectTimeoutMs = 3000;
        context.requestTimeoutMs = 10000;
        return context;
    }
};

} // namespace

TEST_F(DailyPriceDownloadTest, TheAccountFollowsA401AndTheRecordsArrive)
{
    const DailyPriceDownloader::Download d = online::DownloadDailyPrices(Context(), 42);
    EXPECT_EQ(d.outcome, DailyPriceDownloader::Outcome::Loaded);
    EXPECT_EQ(d.url, server.BaseUrl() + "/daily/F42.kwd");
    ASSERT_EQ(d.records.size(), 20u);
    // Comparing the bytes covers the whole record, including fields no check names.
    EXPECT_EQ(Bytes(d.records), Bytes(Records(20)));
    const auto requests = server.RequestsTo("/daily/F42.kwd");
    // Must be an ASSERT, since the next lines index both requests. The first goes out without the
    // account, and only the one after the 401 carries it.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].HasHeader("Authorization"));
    EXPECT_TRUE(requests[1].HasHeader("Authorization"));
    EXPECT_EQ(requests[1].Header("KWAC"), "PX30W");
}

// A refused account and a stopped server both end as NotConnected, while an unknown security
// counts as Loaded with no records. A caller therefore has to look at the records as well as the
// outcome.
TEST_F(DailyPriceDownloadTest, RefusalsUnknownSecuritiesAndNoServer)
{
    DailyPriceDownloader::Download d = online::DownloadDailyPrices(Context("wrong"), 42);
    EXPECT_EQ(d.outcome, DailyPriceDownloader::Outcome::NotConnected) << "the account was refused";
    EXPECT_TRUE(d.records.empty());

    d = online::DownloadDailyPrices(Context(), 7);
    EXPECT_EQ(d.outcome, DailyPriceDownloader::Outcome::Loaded) << "an answer without prices";
    EXPECT_TRUE(d.records.empty());

    // Built while the server still runs, so the last download aims at the address it was listening
    // on.
    const online::DailyPriceContext context = Context();
    server.Stop();
    d = online::DownloadDailyPrices(context, 42);
    EXPECT_EQ(d.outcome, DailyPriceDownloader::Outcome::NotConnected);
}

TEST_F(DailyPriceDownloadTest, AChartOfACompanyWithoutCacheChartsWhenOnline)
{
    online::OnlineDailyPriceDownloader downloader;
    // The context is asked for through this function rather than stored, and it uses the fixture's
    // server, which must still be running when prices load.
    downloader.contextSource = [this] { return Context(); };
    CTechDoc doc;
    doc.SetTimeSeriesFolder(dir.path());
    doc.SetOnline(true);
    // The document is given a pointer to the downloader, which is declared before it and so is
    // destroyed after it.
    doc.SetDownloader(&downloader);
    doc.m_pSecurity = {42, "Forty Two", "FT"};
    EXPECT_EQ(doc.LoadPrices(), 1);
    EXPECT_EQ(doc.BarCount(), 20);
    // The cache file holds the 20 bars at 32 bytes each, 640 in all, with no room for a header.
    EXPECT_EQ(QFile(pricecache::FilePath(dir.path(), 42)).size(), 20 * 32);
}

// A chart's download on the user-interface thread, from a server that sends a byte a second:
// the program told to end cancels it, where it would otherwise wait out the request's bound.
TEST_F(DailyPriceDownloadTest, ADownloadIsCancelledAsTheProgramEnds)
{
    server.SetAnswerFault(pryxserver::AnswerFault::Drip, QStringLiteral("^/daily/"), 100000);
    online::DailyPriceContext context = Context();
    context.requestTimeoutMs = 30000;  // what it would wait
    online::OnlineDailyPriceDownloader downloader;
    downloader.contextSource = [&context] { return context; };
    QTimer ending;  // runs inside the download's own loop
    ending.setInterval(10);
    // Polls every 10 ms and starts the ending only once the server has seen the request, so the
    // test cancels a download under way and not one yet to begin.
    QObject::connect(&ending, &QTimer::timeout, [&] {
        if (!server.RequestsTo("/daily/F42.kwd").empty()) {
            // Stopped first so that no later tick can set the flag again after the test has
            // cleared it.
            ending.stop();
            programending::SetUnderway(true);
        }
    });
    ending.start();
    QElapsedTimer took;
    took.start();
    const DailyPriceDownloader::Download d = downloader.Fetch(42, DailyPriceDownloader::Purpose::ChartedSecurity);
    // The flag belongs to the whole program, so leaving it set would cut short the work of later
    // tests.
    programending::SetUnderway(false);
    EXPECT_NE(d.outcome, DailyPriceDownloader::Outcome::Loaded);
    EXPECT_TRUE(d.records.empty());
    // Half the bound is 15 seconds, which leaves a slow machine plenty of room yet cannot be met
    // by waiting out the 30 seconds.
    EXPECT_LT(took.elapsed(), context.requestTimeoutMs / 2) << "the download was waited out";
}

} // namespace daily_price_download_test
