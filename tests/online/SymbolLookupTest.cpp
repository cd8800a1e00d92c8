// Symbol look-ups against the local publisher server and the filling of the result rows.
#include "online/core/AccountRequest.h"
#include "online/core/QuoteParser.h"
#include "tools/server/PublisherServer.h"
#include "tools/server/SelfSignedCertificate.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace symbol_lookup_test {
using namespace quotes;

namespace {

QByteArray Fetch(pryxserver::PublisherServer& server, LookupKind kind, const QString& text)
{
    const http::Request request = online::AccountDownloadRequest(LookupUrl(server.BaseUrl(), kind, text), {}, {}, false);
    return http::Client::Perform(request).body;
}

} // namespace

TEST(SymbolLookupTest, ThreeRecordsThenOneLeaveExactlyOneRow)
{
    pryxserver::PublisherServer server;
    ASSERT_TRUE(server.Start());
    std::vector<QStringList> rows;
    EXPECT_EQ(ApplyLookupAnswer(Fetch(server, LookupKind::StocksUS, "general"), 2, rows), 3);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (QStringList{"GE", "GENERAL ELECTRIC CO"}));
    EXPECT_EQ(ApplyLookupAnswer(Fetch(server, LookupKind::StocksUS, "apple"), 2, rows), 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (QStringList{"AAPL", "APPLE INC"}));
    // An answer without records leaves the rows as they were.
    EXPECT_EQ(ApplyLookupAnswer(Fetch(server, LookupKind::StocksUS, "nothing like it"), 2, rows), 0);
    EXPECT_EQ(rows.size(), 1u);
    // The text goes upper-cased and percent-encoded.
    Fetch(server, LookupKind::StocksCanada, "royal bank&x=1");
    const auto logged = server.RequestsTo("/quoteserver/quoteserver.dll");
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back().query, QString("GetNameCA?Name=ROYAL%20BANK%26X%3D1"));
    EXPECT_EQ(ApplyLookupAnswer(Fetch(server, LookupKind::Options, "ibm"), 5, rows), 3);
    EXPECT_EQ(rows[2], (QStringList{"IBM", "IBM FEB 125 CALL", "IBMBE", "125.00", "1.80"}));
    EXPECT_FALSE(server.RequestsTo("/quoteserver/quoteserver.dll").back().HasHeader("KWAC"));
}

// Every look-up and the quote request reach the server with the literal second "?" in
// the request line; the same commands with the "?" written "%3F" are refused.
TEST(SymbolLookupTest, TheRequestLineCarriesTheSecondQuestionMarkAsItStands)
{
    pryxserver::PublisherServer server;
    ASSERT_TRUE(server.Start());
    const std::pair<LookupKind, const char*> cases[] = {
        {LookupKind::StocksUS, "GetNameUS?Name=GENERAL"},     {LookupKind::StocksCanada, "GetNameCA?Name=GENERAL"},
        {LookupKind::MoneyMarket, "GetNameMM?Name=GENERAL"},   {LookupKind::MutualFunds, "GetNameMF?Name=GENERAL"},
        {LookupKind::Indexes, "GetNameINDEX?Name=GENERAL"},    {LookupKind::Options, "GetOptionChain?Ticker=GENERAL"}};
    for (const auto& [kind, query] : cases) {
        Fetch(server, kind, "general");
        EXPECT_EQ(server.RequestsTo("/quoteserver/quoteserver.dll").back().requestLine,
                  "GET /quoteserver/quoteserver.dll?" + QByteArray(query) + " HTTP/1.1");
    }
    std::vector<QStringList> rows;
    EXPECT_EQ(ApplyLookupAnswer(Fetch(server, LookupKind::StocksUS, "general"), 2, rows), 3) << "the server reads the command";

    const http::Response quoted = http::Client::Perform(online::AccountDownloadRequest(QuoteUrl(server.BaseUrl(), {"IBM", "GE"}), {}, {}, false));
    EXPECT_EQ(server.RequestsTo("/quoteserver/quoteserver.dll").back().requestLine,
              QByteArray("GET /quoteserver/quoteserver.dll?GetQuote?ticker=+IBM+GE HTTP/1.1"));
    EXPECT_TRUE(quoted.body.contains("[IBM]") && quoted.body.contains("[GE]")) << quoted.body.constData();

    for (const char* encoded : {"GetNameUS%3FName=GENERAL", "GetQuote%3Fticker=+IBM", "GetQuote%3fticker=+IBM"}) {
        const http::Response refused = http::Client::Perform(online::AccountDownloadRequest(
            server.BaseUrl() + "/quoteserver/quoteserver.dll?" + encoded, {}, {}, false));
        EXPECT_EQ(refused.status, 400) << encoded;
        EXPECT_FALSE(refused.body.contains("GENERAL") || refused.body.contains("[IBM]")) << refused.body.constData();
    }
}

// The same over https: the server reads the line the same way behind TLS.
TEST(SymbolLookupTest, AQuoteOverHttpsKeepsTheSecondQuestionMark)
{
    QTemporaryDir dir;
    const QString cert = dir.filePath("server.pem");
    QString error;
    ASSERT_TRUE(pryxserver::WriteSelfSignedCertificate(cert, dir.filePath("server.key"), &error)) << error.toStdString();
    pryxserver::PublisherServer server;
    pryxserver::ServerOptions options;
    options.certFile = cert;
    options.keyFile = dir.filePath("server.key");
    ASSERT_TRUE(server.Start(options));
    ASSERT_TRUE(server.BaseUrl().startsWith("https://"));
    const http::Response quoted = http::Client::Perform(online::AccountDownloadRequest(QuoteUrl(server.BaseUrl(), {"IBM"}), {}, cert, false));
    ASSERT_TRUE(quoted.ok()) << quoted.errorText.toStdString();
    EXPECT_TRUE(quoted.body.contains("[IBM]")) << quoted.body.constData();
    ASSERT_FALSE(server.RequestsTo("/quoteserver/quoteserver.dll").empty());
    EXPECT_EQ(server.RequestsTo("/quoteserver/quoteserver.dll").back().requestLine,
              QByteArray("GET /quoteserver/quoteserver.dll?GetQuote?ticker=+IBM HTTP/1.1"));
}

TEST(SymbolLookupTest, RecordsWithMissingFieldEnds)
{
    std::vector<QStringList> rows{{"OLD", "OLD NAME"}, {"X", "Y"}};
    // The first record's name is not ended: the row keeps the name it had.
    EXPECT_EQ(ApplyLookupAnswer("value=NEW\x02OPEN NAME", 2, rows), 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (QStringList{"NEW", "OLD NAME"}));
    // A record without an ended symbol gets no row.
    EXPECT_EQ(ApplyLookupAnswer("value=A\x02" "AA\x02junk value=B", 2, rows), 1);
    EXPECT_EQ(rows[0], (QStringList{"A", "AA"}));
    // An option record of three ended fields fills columns 1 to 3.
    rows.clear();
    EXPECT_EQ(ApplyLookupAnswer("value=IBM\x02" "CALL\x02" "IBMAD\x02", 5, rows), 1);
    EXPECT_EQ(rows[0], (QStringList{"IBM", "CALL", "IBMAD", "", ""}));
    // Long fields are cut.
    EXPECT_EQ(ApplyLookupAnswer("value=" + QByteArray(400, 'Q') + "\x02" "N\x02", 2, rows), 1);
    EXPECT_EQ(rows[0][0].size(), kMaxValueChars);
}

} // namespace symbol_lookup_test
