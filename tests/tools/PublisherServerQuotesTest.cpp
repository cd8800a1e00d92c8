// The local publisher server as the demo starts it (--sample-market): it listens at once, and
// from its first answer on, asked while its market is still being built, every sample company
// and index is quoted with its own name and a quote that agrees with itself and with the sample
// data, daily prices are the sample's, and the price file moves a last price.
#include "online/core/QuoteParser.h"
#include "platform/core/HttpClient.h"
#include "tools/sampledata/SampleMarket.h"
#include "tools/sampledata/SamplePriceCaches.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace publisher_server_quotes_test {

namespace {

using Section = QHash<QByteArray, QByteArray>;

// The sections of a quote answer by symbol.
QHash<QString, Section> Sections(const QByteArray& body)
{
    QHash<QString, Section> out;
    QString symbol;
    for (const QByteArray& line : body.split('\n')) {
        if (line.startsWith('[')) {
            symbol = QString::fromLatin1(line.mid(1, line.indexOf(']') - 1));
            out.insert(symbol, {});
        } else if (const qsizetype eq = line.indexOf('='); eq > 0 && !symbol.isEmpty()) {
            out[symbol].insert(line.left(eq), line.mid(eq + 1));
        }
    }
    return out;
}

class ServerProgram {
public:
    static QString Program() { return qEnvironmentVariable("PRYX_BINARY_DIR") + "/tools/server/pryx-publisher-server"; }

    // Starts the program and waits until it says where it listens; false when it ended (or
    // hung) without saying it.
    bool Start(const QStringList& args)
    {
        m_process.start(Program(), args);
        if (!WaitFor("Listening on "))
            return false;
        const qsizetype at = out.indexOf("Listening on ");
        base = QString::fromLatin1(out.mid(at + 13, out.indexOf('\n', at) - at - 13)).trimmed();
        return true;
    }
    // Waits until the program says its sample market is built; false when it ended (or hung)
    // without saying it.
    bool WaitForMarket() { return WaitFor("Sample market ready"); }
    ~ServerProgram()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    QHash<QString, Section> Quotes(const QStringList& symbols) const
    {
        http::Request r;
        r.url = quotes::QuoteUrl(base, symbols);
        r.timeoutMs = 90000;
        const http::Response response = http::Client::Perform(r);
        EXPECT_TRUE(response.ok() && response.status == 200) << response.status << " " << response.errorText.toStdString();
        return Sections(response.body);
    }

    QString base;
    QByteArray out;   // what the program printed so far

private:
    // Until a whole line of the output starts with `text`.
    bool WaitFor(const QByteArray& text)
    {
        const auto said = [&] {
            const qsizetype at = out.startsWith(text) ? 0 : out.indexOf('\n' + text);
            return at >= 0 && out.indexOf('\n', at + 1) > 0;
        };
        // A hang, not a speed: a busy machine may take long to build the market.
        while (!said() && m_process.waitForReadyRead(120000))
            out += m_process.readAllStandardOutput();
        return said();
    }

    QProcess m_process;
};

double Num(const Section& s, const char* key)
{
    return s.value(key).toDouble();
}

} // namespace

TEST(PublisherServerQuotes, FromItsFirstAnswerEverySampleSecurityIsQuotedWithItsOwnNameAndAConsistentQuote)
{
    if (!QFileInfo::exists(ServerProgram::Program()))
        GTEST_SKIP() << "needs the built pryx-publisher-server";
    QTemporaryDir dir;
    const QString prices = dir.filePath("quote-prices.txt");
    const SampleMarket market(1, QDate(2024, 6, 14));
    QStringList symbols;
    QHash<QString, const SampleCompany*> bySymbol;
    int companies = 0, indexes = 0;
    for (const SampleCompany& c : market.Companies()) {
        const QString t = c.ticker.trimmed().toUpper();
        if (t.isEmpty() || bySymbol.contains(t) || c.closes.size() < 2)
            continue;
        const bool index = c.kind == SampleKind::Index;
        if ((index && indexes < 6) || (c.kind == SampleKind::Company && companies < 40)) {
            symbols << t;
            bySymbol.insert(t, &c);
            (index ? indexes : companies)++;
        }
    }
    // The portfolio status bar's names of the Dow and NASDAQ indexes.
    for (const char* alias : {"$DJI", "$COMP"})
        symbols << alias;
    const SampleCompany& charted = market.Companies().front();

    // Asked as soon as the server says where it listens, while its market is still being built:
    // the answers wait for the market and name no one made up.
    ServerProgram server;
    ASSERT_TRUE(server.Start({"--sample-market", "--sample-date", "2024-06-14", "--quote-prices", prices}));
    http::Response bars;
    std::thread chart([&] {
        http::Request daily;
        daily.url = server.base + "/daily/F" + QString::number(charted.id) + ".kwd";
        daily.timeoutMs = 90000;
        bars = http::Client::Perform(daily);
    });
    const QHash<QString, Section> answer = server.Quotes(symbols);
    chart.join();
    EXPECT_EQ(bars.status, 200) << bars.errorText.toStdString();
    EXPECT_TRUE(bars.body == SamplePriceCache(market, charted)) << "the daily prices are not the sample market's";
    // It listened first, and says when the market is built.
    ASSERT_TRUE(server.WaitForMarket()) << server.out.constData();
    EXPECT_LT(server.out.indexOf("Listening on "), server.out.indexOf("Sample market ready")) << server.out.constData();

    for (const QString& symbol : symbols) {
        SCOPED_TRACE(symbol.toStdString());
        ASSERT_TRUE(answer.contains(symbol));
        const Section& s = answer[symbol];
        const SampleCompany* c = bySymbol.value(symbol);
        if (symbol == "$DJI") {
            EXPECT_EQ(s.value("CompanyName"), "Index-Dow Jones Industrials");
        } else if (symbol == "$COMP") {
            EXPECT_EQ(s.value("CompanyName"), "Index-NASDAQ Composite");
        } else {
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(QString::fromLatin1(s.value("CompanyName")), c->name.left(60));
            const double previous = c->closes[c->closes.size() - 2];
            EXPECT_NEAR(Num(s, "ClosePrice"), previous, 0.006);
            // Within the day's moves of the intraday prices.
            EXPECT_NEAR(Num(s, "LastSalePrice"), c->closes.back(), c->closes.back() * 0.031);
        }
        const double last = Num(s, "LastSalePrice");
        EXPECT_GT(last, 0.0);
        EXPECT_LT(Num(s, "BidPrice"), last);
        EXPECT_GT(Num(s, "AskPrice"), last);
        EXPECT_LE(Num(s, "LowPrice"), last);
        EXPECT_GE(Num(s, "HighPrice"), last);
        EXPECT_NEAR(Num(s, "NetChangePrice"), last - Num(s, "ClosePrice"), 0.011);
        EXPECT_GT(Num(s, "Volume"), 0.0);
    }

    // A last price set by hand in the price file: the next answer quotes it.
    const QString first = symbols.front();
    {
        QFile file(prices);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# set by hand\n" + first.toLatin1() + " 123.45\n");
    }
    const Section raised = server.Quotes({first})[first];
    EXPECT_DOUBLE_EQ(Num(raised, "LastSalePrice"), 123.45);
    EXPECT_LT(Num(raised, "BidPrice"), 123.45);
    EXPECT_GT(Num(raised, "AskPrice"), 123.45);
    EXPECT_GE(Num(raised, "HighPrice"), 123.45);
    EXPECT_NEAR(Num(raised, "NetChangePrice"), 123.45 - Num(raised, "ClosePrice"), 0.011);
}

// An unknown ticker is left out of the answer, as the publisher's quote service leaves it
// out; the known ones beside it are answered.
TEST(PublisherServerQuotes, AnUnknownTickerIsLeftOutOfTheAnswer)
{
    if (!QFileInfo::exists(ServerProgram::Program()))
        GTEST_SKIP() << "needs the built pryx-publisher-server";
    QTemporaryDir dir;
    ServerProgram server;
    ASSERT_TRUE(server.Start({"--sample-market", "--sample-date", "2024-06-14", "--quote-prices", dir.filePath("quote-prices.txt")}));
    ASSERT_TRUE(server.WaitForMarket()) << server.out.constData();
    const SampleMarket market(1, QDate(2024, 6, 14));
    QString known;
    for (const SampleCompany& c : market.Companies())
        if (c.kind == SampleKind::Company && !c.ticker.trimmed().isEmpty()) {
            known = c.ticker.trimmed().toUpper();
            break;
        }
    ASSERT_FALSE(known.isEmpty());
    const QHash<QString, Section> answer = server.Quotes({"ZZZQX", known});
    EXPECT_FALSE(answer.contains("ZZZQX"));
    EXPECT_TRUE(answer.contains(known));
    EXPECT_EQ(answer.size(), 1);
}

} // namespace publisher_server_quotes_test
