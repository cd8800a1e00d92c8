// The portfolio's quote cycles against the local publisher server: batches, the index
// symbols, repeated tickers, the answer's number and time texts, funds, unanswered and
// failed requests; and the parser's bounds.
#include "online/core/AccountRequest.h"
#include "online/core/QuoteParser.h"
#include "portfolio/core/QuoteCycle.h"
#include "tests/portfolio/PortfolioFixture.h"
#include "tools/server/PublisherServer.h"

#include <QUrl>
#include <cstring>
#include <gtest/gtest.h>

namespace quote_cycle_test {

using namespace portfolio;
using namespace portfolio::test;

namespace {

// Ties a portfolio model to a publisher server started afresh for each test. A test adds holdings,
// tells the server what to answer, runs a cycle through RunCycle and then compares the positions
// with the requests the server logged.
class QuoteCycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // RunCycle signs in with this same account, and SentQueries counts only requests that
        // carry credentials, so the two places have to agree.
        server.AddAccount("K123", "secret");
        // A fatal failure here makes the test framework skip the test body, so no cycle runs
        // against a server that did not start.
        ASSERT_TRUE(server.Start());
    }

    // Writes the quantity straight onto the position without recording a transaction, so no cash
    // or cost goes with it. Returns the position's index. The quantity matters to the cycle: a
    // holding with 0 shares is not quoted unless sold holdings are shown.
    int Held(const QString& ticker, double quantity = 10.0, int32_t account = 0, int32_t assetClass = kStock)
    {
        const int i = fx.Holding(ticker, assetClass, account);
        fx.Position(i).quantity = quantity;
        return i;
    }

    // Runs one cycle the way the window does, one request per batch.
    std::vector<QStringList> RunCycle(QuoteCycle& cycle)
    {
        std::vector<QStringList> batches;
        const online::AccountCredentials account{"K123", "secret"};
        std::optional<QuoteCycle::Batch> batch = cycle.Start();
        // Start gives the first batch or nothing, and BatchEnded takes in one answer and gives the
        // next batch or nothing. Each batch has to be reported back before the following one
        // exists, so the loop needs no count of its own.
        while (batch) {
            batches.push_back(batch->symbols);
            const http::Request request = online::AccountDownloadRequest(quotes::QuoteUrl(server.BaseUrl(), batch->symbols), account, {}, true);
            const http::Response r = online::SendAccountRequest(request, account, {}, nullptr).response;
            // A batch succeeds only if the transfer worked and the status is 200. The body is
            // passed on either way, and the cycle moves on after a failure as it does after an
            // answer.
            batch = cycle.BatchEnded(r.ok() && r.status == 200, r.body);
            EXPECT_LT(batches.size(), 10u);
            // EXPECT_LT records a failure but does not stop the loop, and an ASSERT cannot be used
            // in a function that returns a value. The break keeps a cycle that never finishes from
            // hanging the test.
            if (batches.size() >= 10)
                break;
        }
        return batches;
    }

    // The symbols of each quote request the server received, decoded.
    std::vector<QStringList> SentQueries() const
    {
        std::vector<QStringList> out;
        for (const pryxserver::LoggedRequest& r : server.RequestsTo("/quoteserver/quoteserver.dll")) {
            if (!r.HasHeader("Authorization"))
                continue;  // the first try of each request goes without the account
            // The text after the seven characters of "ticker=" is split at the plus signs before
            // it is decoded. In the other order, an encoded plus inside a symbol would turn into a
            // separator. A word such as %24DJI becomes $DJI.
            const QString q = r.query;
            QStringList words;
            for (const QString& w : q.mid(q.indexOf("ticker=") + 7).split('+', Qt::SkipEmptyParts))
                words << QUrl::fromPercentEncoding(w.toLatin1());
            out.push_back(words);
        }
        return out;
    }

    PortfolioFixture fx;
    pryxserver::PublisherServer server;
};

} // namespace

TEST_F(QuoteCycleTest, HundredTwentyTickersGoInBatchesOfFiftyFiftyAndTwentyFirstWithTheIndexes)
{
    // Pads the number with zeros to three digits, giving T000 to T119, so the 120 tickers are all
    // different and none is dropped as a repeat.
    for (int i = 0; i < 120; ++i)
        Held(QStringLiteral("T%1").arg(i, 3, 10, QLatin1Char('0')));
    // The cash holding must not be asked for: the three requests carry 52 + 50 + 20 = 122 symbols,
    // which is the 120 tickers and the two indexes. It is added last so that positions 0 to 119
    // are the stocks checked below.
    fx.Cash();
    QuoteCycle cycle(fx.model);
    const std::vector<QStringList> batches = RunCycle(cycle);
    const std::vector<QStringList> sent = SentQueries();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].mid(0, 2), (QStringList{"$DJI", "$COMP"}));
    // The limit of 50 counts holdings only; the two index symbols come on top of the first batch.
    EXPECT_EQ(sent[0].size(), 52);
    EXPECT_EQ(sent[1].size(), 50);
    EXPECT_EQ(sent[2].size(), 20);
    EXPECT_EQ(sent[2].last(), QString("T119"));
    // Goes through the first tries without credentials as well, which SentQueries leaves out, so
    // both rules hold for each logged request.
    for (const pryxserver::LoggedRequest& r : server.RequestsTo("/quoteserver/quoteserver.dll")) {
        EXPECT_FALSE(r.query.contains("K123")) << "the account never goes in the address";
        EXPECT_EQ(r.Header("KWAC"), QByteArray("PX30W"));
    }
    EXPECT_FALSE(cycle.Running());
    for (int i = 0; i < 120; ++i) {
        EXPECT_GT(fx.Position(i).lastPrice, 0.0) << i;
        EXPECT_EQ(fx.Position(i).quoteReceived, 0) << "marks are cleared at the end";
    }
    EXPECT_NE(cycle.statusValue[0], 0.0) << "$DJI fills the first pane";
    EXPECT_NE(cycle.statusValue[1], 0.0) << "$COMP fills the second pane";
}

TEST_F(QuoteCycleTest, ATickerHeldInTwoAccountsIsSentOnceAndFillsBoth)
{
    fx.model.AddAccount(QStringLiteral("IRA"));
    const int a = Held("IBM", 10.0, 0);
    // Lower case and a trailing space still make the same ticker as IBM, so the two holdings share
    // one symbol in the request and one section of the answer.
    const int b = Held("ibm ", 4.0, 1);
    // With generated quotes off, the server answers only for tickers given to it by SetQuote, so
    // the figures below can come from nowhere else.
    server.SetGenerateQuotes(false);
    server.SetQuote("IBM", {{"ClosePrice", "12"}, {"CompanyName", "INTERNATIONAL BUSINESS MACHINES"},
                            {"LastSalePrice", "12 3/8"}, {"NetChangePrice", "-1/8"}, {"Yield", "1.5"}});
    // A marker value: the cycle would have to overwrite it if it valued this holding, and 4 shares
    // at 12.375 would make 49.50.
    fx.Position(b).marketValue = 1.0;
    QuoteCycle cycle(fx.model);
    RunCycle(cycle);
    const std::vector<QStringList> sent = SentQueries();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].count("IBM"), 1);
    EXPECT_DOUBLE_EQ(fx.Position(a).lastPrice, 12.375);
    EXPECT_DOUBLE_EQ(fx.Position(b).lastPrice, 12.375);
    EXPECT_DOUBLE_EQ(fx.Position(a).change, -0.125);
    EXPECT_DOUBLE_EQ(fx.Position(b).change, -0.125);
    EXPECT_STREQ(fx.Position(b).name, "INTERNATIONAL BUSINESS MACHINES");
    // The cycle itself values the first holding of the ticker, 10 x 12.375 = 123.75. The second
    // receives the price and the change but keeps its market value until the portfolio is
    // recalculated.
    EXPECT_DOUBLE_EQ(fx.Position(a).marketValue, 123.75);
    EXPECT_DOUBLE_EQ(fx.Position(b).marketValue, 1.0) << "left to the recalculation";
}

TEST_F(QuoteCycleTest, CanadianAnswersFillTheTorontoHoldingAndFundsReadTheirSixFields)
{
    const int tor = Held("ABC.TO");
    // Remembered before the cycle, because the check at the end is that the yield has not moved,
    // whatever value the fixture gives it.
    const float torYield = fx.Position(tor).yield;
    const int fund = Held("VMMXX", 1000.0, 0, kMoneyMarket);
    // The answer below carries AskPrice=9 and Volume=5 for the fund, so these two values survive
    // only if the cycle skips those keys for a money market holding.
    fx.Position(fund).ask = 7.0f;
    fx.Position(fund).volume = 77;
    // The Toronto holding ABC.TO is answered under the symbol ABC.CAT. Its section stands last on
    // purpose: its Yield=2.5 must not reach the holding, while the fund's yield, in an earlier
    // section, must.
    server.SetQuoteBody("[VMMXX]\nAverageMaturity=40\nAskPrice=9\nClosePrice=1.00\nCompanyName=PRIME MONEY MARKET\n"
                        "LastSalePrice=1.01\nNetChangePercent=1.0\nNetChangePrice=0.01\nVolume=5\nYield=4.75\n"
                        "[$DJI]\nLastSalePrice=10000\nNetChangePrice=5\nYield=0\n"
                        "[ABC.CAT]\nClosePrice=20\nLastSalePrice=21.5\nYield=2.5\n");
    QuoteCycle cycle(fx.model);
    cycle.SetStatusBarCodes({0, 4, 0, 5});  // the Dow in two panes
    // Panes 0 and 2 show the same index, yet its symbol is listed once, and the one answer fills
    // both panes.
    EXPECT_EQ(cycle.IndexSymbols(), QStringList{"$DJI"});
    RunCycle(cycle);
    EXPECT_DOUBLE_EQ(cycle.statusValue[2], 10000.0) << "both panes that show the Dow";
    EXPECT_DOUBLE_EQ(fx.Position(tor).lastPrice, 21.5);
    const PositionRecord& f = fx.Position(fund);
    EXPECT_FLOAT_EQ(f.closePrice, 1.0f);
    EXPECT_STREQ(f.name, "PRIME MONEY MARKET");
    EXPECT_DOUBLE_EQ(f.lastPrice, 1.01);
    // 1000 shares at the new price of 1.01.
    EXPECT_DOUBLE_EQ(f.marketValue, 1010.0);
    EXPECT_DOUBLE_EQ(f.changePercent, 1.0);
    EXPECT_DOUBLE_EQ(f.change, 0.01);
    EXPECT_FLOAT_EQ(f.ask, 7.0f) << "a fund answer reads no ask";
    EXPECT_EQ(f.volume, 77) << "nor a volume";
    EXPECT_FLOAT_EQ(f.yield, 4.75f);
    EXPECT_FLOAT_EQ(fx.Position(tor).yield, torYield) << "the last section of an answer never gives its yield";
    EXPECT_DOUBLE_EQ(cycle.statusValue[0], 10000.0);
    EXPECT_DOUBLE_EQ(cycle.statusChange[0], 5.0);
}

TEST_F(QuoteCycleTest, UnansweredAndFailedRequestsKeepTheOldPricesAndEndTheCycle)
{
    const int known = Held("KNOWN");
    const int gone = Held("GONE");
    fx.Position(gone).lastPrice = 7.0;
    server.SetGenerateQuotes(false);
    server.SetQuote("KNOWN", {{"LastSalePrice", "3.5"}, {"Yield", "0"}});
    {
        QuoteCycle cycle(fx.model);
        EXPECT_EQ(RunCycle(cycle).size(), 1u);
        EXPECT_DOUBLE_EQ(fx.Position(known).lastPrice, 3.5);
        EXPECT_DOUBLE_EQ(fx.Position(gone).lastPrice, 7.0);
        // GONE was asked for in the same request as KNOWN but has no section in the answer, so it
        // is reported and keeps its price of 7.
        EXPECT_EQ(cycle.Unanswered(), QStringList{"GONE"});
        EXPECT_FALSE(cycle.Running());
    }
    // Each fault meets a new cycle on the same model, so the 3.5 and 7.0 left by the good cycle
    // above must still stand after each one. A batch count of 1 also shows that a failed batch is
    // not sent again.
    for (pryxserver::QuoteFault fault : {pryxserver::QuoteFault::ServerError, pryxserver::QuoteFault::Garbage,
                                         pryxserver::QuoteFault::Truncated}) {
        server.SetQuoteFault(fault);
        QuoteCycle cycle(fx.model);
        EXPECT_EQ(RunCycle(cycle).size(), 1u) << int(fault);
        EXPECT_FALSE(cycle.Running());
        EXPECT_DOUBLE_EQ(fx.Position(known).lastPrice, 3.5) << int(fault);
        EXPECT_DOUBLE_EQ(fx.Position(gone).lastPrice, 7.0) << int(fault);
    }
}

TEST_F(QuoteCycleTest, NoQuotableTickerSendsNothing)
{
    fx.Cash();
    // Neither the placeholder ticker nor the holding with 0 shares can be quoted. The index panes
    // alone do not cause a request either.
    Held("<NONE>");
    Held("SOLD", 0.0);
    QuoteCycle cycle(fx.model);
    EXPECT_FALSE(cycle.Start().has_value());
    EXPECT_FALSE(cycle.Running());
    EXPECT_TRUE(server.RequestsTo("/quoteserver/quoteserver.dll").empty());
    // Now the holding with 0 shares counts, and the same cycle object can start although its first
    // Start gave nothing.
    cycle.SetShowSold(true);
    ASSERT_TRUE(cycle.Start().has_value()) << "sold holdings are quoted when they are shown";
}

TEST(QuoteParserTest, PriceAndTimeTexts)
{
    // The sign applies to the fraction too, even when the whole part is 0: "-0 3/8" is -(0 +
    // 0.375). A division by zero gives 0, a second number without a slash is ignored, so "4 1" is
    // 4, and text that is no number gives 0.
    const std::pair<const char*, double> prices[] = {{"12 3/8", 12.375}, {"-12 3/8", -12.375}, {"-0 3/8", -0.375}, {"-3/8", -0.375},
                                                     {"0 3/8", 0.375}, {"3/8", 0.375}, {"12.5", 12.5},
                                                     {"7", 7.0}, {"5/0", 0.0}, {"4 1", 4.0}, {"abc", 0.0}};
    for (const auto& [text, value] : prices)
        EXPECT_DOUBLE_EQ(quotes::ParseQuoteNumber(text), value) << text;
    const QDateTime now(QDate(2024, 6, 14), QTime(11, 22, 33));
    // A text with a colon is a time on the day of `now`; one with a slash is a month and day in
    // the year of `now`, at midnight. Anything that makes neither gives `now` itself, even "N/A",
    // which has a slash.
    EXPECT_EQ(quotes::ParseQuoteTime("16:05", now), QDateTime(QDate(2024, 6, 14), QTime(16, 5)));
    EXPECT_EQ(quotes::ParseQuoteTime("12/24", now), QDateTime(QDate(2024, 12, 24), QTime(0, 0)));
    EXPECT_EQ(quotes::ParseQuoteTime("N/A", now), now) << "no such date";
    EXPECT_EQ(quotes::ParseQuoteTime("close", now), now);
}

TEST(QuoteParserTest, AnswersOfAnySizeOrShapeAreReadWithinBounds)
{
    // Long values and symbols are cut; sections without keys change nothing; a body
    // without sections yields none.
    const QByteArray longName(500, 'N');
    // The first symbol is 300 characters and its company name 500, both over the limits. The last
    // section ends right after "Yield=", with no value and no line feed.
    const QByteArray body = "[" + QByteArray(300, 'S') + "]\nCompanyName=" + longName + "\nYield=1\n[X]\nno keys here\n[Y]\nYield=";
    const quotes::QuoteAnswer answer = quotes::SplitQuoteAnswer(body);
    ASSERT_EQ(answer.sections.size(), 3u);
    EXPECT_EQ(answer.sections[0].symbol.size(), quotes::kMaxSymbolChars);
    quotes::QuoteKeyReader reader(answer.sections[0].text);
    EXPECT_EQ(reader.Next("CompanyName=")->size(), quotes::kMaxValueChars);
    PositionRecord p{};
    // A marker price: text that was wrongly read as a price would give 0, as "abc" does above, and
    // show up as a change.
    p.lastPrice = 9.0;
    ApplyPositionQuote(p, answer.sections[1].text, QDateTime::currentDateTime());
    EXPECT_DOUBLE_EQ(p.lastPrice, 9.0);
    ApplyPositionQuote(p, QByteArray("LastSalePrice=" + longName), QDateTime::currentDateTime());
    EXPECT_DOUBLE_EQ(p.lastPrice, 9.0) << "a value without its line feed is not read";
    EXPECT_TRUE(quotes::SplitQuoteAnswer(QByteArray(100000, '\x01')).sections.empty());
    // Opening brackets that are never closed make no section.
    EXPECT_TRUE(quotes::SplitQuoteAnswer("[[[[[[[[").sections.empty());
    // The price comes from the IBM section although an empty symbol stands before it and a section
    // without keys after it.
    EXPECT_EQ(quotes::ParseSingleQuotePrice("[]\n[IBM]\nClosePrice=1\nLastSalePrice=101 1/2\nYield=1\n[Z]\n"), 101.5);
}

// A "[" makes text look like a section: an error text in brackets, or stray bytes, is still
// no quote, and the window says the answer could not be read rather than keeping quiet.
TEST(QuoteParserTest, AnAnswerWithoutAQuoteIsSaidToBeUnreadable)
{
    const QString unreadable = "Prices were not updated: the quote server's answer could not be read. The prices shown are the earlier ones.";
    // Built from a C string, a QByteArray ends at the first zero byte, so the zeros are appended
    // through the constructor that takes a count. The result has two opening brackets and a
    // "Yield=" but no closing bracket.
    QByteArray binary("\x01\x02[\xfe\xff");
    binary += QByteArray(40, '\0') + "\x7f[\x10\x11" + QByteArray(40, '\x03') + "Yield=";
    // An empty `said` means no message. What decides is whether some section gives a price: an
    // error text before a real quote is tolerated, and a section with only a name and a yield is
    // not enough. A body of nothing but a line break counts as an answer that left out each
    // ticker, not as a failure.
    const struct {
        const char* what;
        QByteArray body;
        QString said;
    } cases[] = {
        {"an error text", "[error] upstream feed timeout\n[retry] after=30s\nYield=\n", unreadable},
        {"an error text alone", "[error] upstream feed timeout", unreadable},
        {"binary bytes", binary, unreadable},
        {"a section without a price", "[IBM]\nCompanyName=INTERNATIONAL BUSINESS MACHINES\nYield=1\n", unreadable},
        {"a quote", "[IBM]\nClosePrice=1\nLastSalePrice=101 1/2\nYield=1\n", ""},
        {"an error text before a quote", "[error] one feed late\n[IBM]\nLastSalePrice=101\nYield=1\n", ""},
        {"every ticker left out", "\r\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quotes::QuoteFailureText(true, {}, 200, c.body), c.said) << c.what;
}

// What the status line says of a quote request that brought nothing: one sentence for the
// reason, whether or not the network library's own text ends with a period.
TEST(QuoteParserTest, AFailureIsSaidInOneSentence)
{
    // The tail brings its own period, so a library text that already ends with one must lose it,
    // or the message would show two.
    const QString tail = QStringLiteral(". The prices shown are the earlier ones.");
    // The reasons are tried in order: a server not reached gives the library's text, or a fixed
    // phrase if that is empty; then a status such as 500; then a body that cannot be read. An
    // empty body with status 200 is no failure.
    const struct {
        bool reached;
        const char* error;
        int status;
        QByteArray body;
        const char* why;  // nullptr: nothing to say
    } cases[] = {
        {false, "The server stopped sending (less than 100 bytes a second for 30 seconds).", 0, {},
         "The server stopped sending (less than 100 bytes a second for 30 seconds)"},
        {false, "Could not resolve hostname", 0, {}, "Could not resolve hostname"},
        {false, "", 0, {}, "the quote server could not be reached"},
        {true, "", 500, "Internal error.", "the quote server answered with error 500"},
        {true, "", 200, "\x01\x7f<html>", "the quote server's answer could not be read"},
        {true, "", 200, "", nullptr},
        {true, "", 200, pryxserver::QuoteSectionText("IBM", {{"LastSalePrice", "1"}, {"Yield", "0"}}), nullptr},
    };
    for (const auto& c : cases) {
        const QString said = quotes::QuoteFailureText(c.reached, QString::fromLatin1(c.error), c.status, c.body);
        const QString expected = c.why ? QStringLiteral("Prices were not updated: ") + QString::fromLatin1(c.why) + tail : QString();
        EXPECT_EQ(said.toStdString(), expected.toStdString()) << c.error << " " << c.status;
    }
}

} // namespace quote_cycle_test
