// Symbol look-ups against the local publisher server and the filling of the result rows.
#include "online/core/AccountRequest.h"
#include "online/core/QuoteParser.h"
#include "tools/server/PublisherServer.h"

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
    EXPECT_EQ(logged.back().query, QString("GetNameCA%3FName=ROYAL%20BANK%26X%3D1"));
    EXPECT_EQ(ApplyLookupAnswer(Fetch(server, LookupKind::Options, "ibm"), 5, rows), 3);
    EXPECT_EQ(rows[2], (QStringList{"IBM", "IBM FEB 125 CALL", "IBMBE", "125.00", "1.80"}));
    EXPECT_FALSE(server.RequestsTo("/quoteserver/quoteserver.dll").back().HasHeader("KWAC"));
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
