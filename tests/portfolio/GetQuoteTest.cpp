// The transaction dialog's "&Get Quote" against the local publisher server.
#include "online/core/OnlineFlags.h"
#include "platform/core/TypedNumber.h"
#include "tests/common/TestUtil.h"
#include "tests/common/ScriptedPrompts.h"
#include "portfolio/core/PortfolioRecords.h"
#include "portfolio/ui/CBuy.h"
#include "portfolio/ui/CGetQuoteMoniker.h"
#include "tools/server/PublisherServer.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace get_quote_test {

using namespace portfolio;

namespace {

// Runs the event loop on the test's own thread until the condition holds or about ten seconds
// pass. The condition is evaluated once more at the end, so a timeout returns false instead of
// hanging the test.
bool PumpUntil(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Each test gets its own server with one account and one IBM quote, and a buy dialog pointed at
// that server. The online flag is a global that outlives the test, so it is saved in SetUp and put
// back in TearDown.
class GetQuoteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        online = g_bOnline;
        g_bOnline = 1;
        server.AddAccount("K1", "pw");
        server.SetGenerateQuotes(false);
        server.SetQuote("IBM", {{"LastSalePrice", "12 3/8"}, {"NetChangePrice", "1/4"}, {"Yield", "1.2"}});
        // A fatal failure here ends SetUp before the dialog exists and the test body is skipped.
        // TearDown still runs, and resetting the empty pointer does nothing.
        ASSERT_TRUE(server.Start());
        // The symbol is lower case with a trailing blank on purpose: the request is later expected
        // to carry IBM.
        dlg = std::make_unique<CBuy>(kBuy, QStringLiteral("Brokerage"), QStringLiteral("ibm "), nullptr);
        dlg->m_type->setCurrentIndex(kStock);
        // The lambda refers to the fixture's server, so the dialog must not outlive it. TearDown
        // destroys the dialog first.
        dlg->Quote()->serverBase = [this] { return server.BaseUrl(); };
        dlg->Quote()->account = [] { return std::make_pair(QString("K1"), QString("pw")); };
    }
    void TearDown() override
    {
        dlg.reset();
        g_bOnline = online;
    }
    // Counts every quote request since the server started, so a test with earlier requests must
    // compare against a count taken beforehand.
    size_t QuoteRequests() const { return server.RequestsTo("/quoteserver/quoteserver.dll").size(); }

    pryxserver::PublisherServer server;
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<CBuy> dlg;
    int online = 0;
};

} // namespace

TEST_F(GetQuoteTest, ThePriceArrivesOffTheUiThreadAndTheTotalFollows)
{
    dlg->m_quantity->setText("100");
    dlg->m_commission->setText("10");
    // isHidden is used because the dialog has not been shown yet, and isVisible would be false for
    // every child.
    ASSERT_FALSE(dlg->m_getQuote->isHidden());
    dlg->m_getQuote->click();
    // The click returns before the answer: the dialog is not blocked while the request runs.
    EXPECT_TRUE(dlg->m_price->text().isEmpty());
    ASSERT_TRUE(PumpUntil([&] { return !dlg->m_price->text().isEmpty(); }));
    EXPECT_EQ(dlg->m_price->text(), QString("12.375"));
    // 12 3/8 is 12.375, and 100 * 12.375 + 10 commission = 1247.50.
    EXPECT_EQ(dlg->m_total->text(), QString("1247.50"));
    dlg->show();
    QApplication::processEvents();
    EXPECT_TRUE(dlg->grab().save(QDir(qEnvironmentVariable("PRYX_BINARY_DIR", QDir::tempPath())).filePath("record-transaction-quote.png")));
    const auto sent = server.RequestsTo("/quoteserver/quoteserver.dll");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().requestLine, QByteArray("GET /quoteserver/quoteserver.dll?GetQuote?ticker=+IBM HTTP/1.1"));
    EXPECT_FALSE(sent.back().query.contains("pw")) << "the account goes in the Authorization header only";
    EXPECT_TRUE(prompts.asked.empty());
}

// The quoted price is written with three decimals, rounded, and a leading zero below 1; where
// "." may stand between thousands (de_DE, fr_FR) with a fourth, so that the price the dialog
// shows is the one it takes.
TEST_F(GetQuoteTest, AQuotedPriceIsRoundedToThreeDecimals)
{
    // The total follows from the rounded price: 12.3756 becomes 12.376, and 100 of them cost
    // 1237.60, not 1237.56. 1234.5 needs no fourth decimal, since four digits before the point
    // rule out a thousands separator.
    const struct { const char* quoted; const char* price; const char* priceComma; const char* total; } cases[] = {
        {"12.3756", "12.376", "12.3760", "1237.60"}, {"12.3754", "12.375", "12.3750", "1237.50"},
        {"12.3745", "12.375", "12.3750", "1237.50"},  // half away from zero, as money is rounded
        {"3/8", "0.375", "0.3750", "37.50"}, {"7", "7.000", "7.0000", "700.00"}, {"1234.5", "1234.500", "1234.500", "123450.00"}};
    dlg->m_quantity->setText("100");
    for (const char* name : {"en_US", "en_GB", "de_DE", "fr_FR"}) {
        // The dialog was built in SetUp under the earlier locale, so the price format has to
        // follow the locale in force when the quote is filled in.
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(name))};
        const bool comma = QLocale().decimalPoint() == QLatin1String(",");
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name) + " " + c.quoted);
            server.SetQuote("IBM", {{"LastSalePrice", c.quoted}, {"NetChangePrice", "1/4"}, {"Yield", "1.2"}});
            // The wait below ends at the first non-empty price. Without clearing, the previous
            // case's text would satisfy it at once.
            dlg->m_price->clear();
            dlg->m_getQuote->click();
            ASSERT_TRUE(PumpUntil([&] { return !dlg->m_price->text().isEmpty(); }));
            EXPECT_EQ(dlg->m_price->text(), QString(comma ? c.priceComma : c.price));
            EXPECT_EQ(dlg->m_total->text(), QString(c.total));
            const typednumber::Reading taken = typednumber::Read(dlg->m_price->text());
            EXPECT_TRUE(taken.Ok());
            EXPECT_EQ(taken.value, QByteArray(c.price).toDouble());
        }
    }
}

TEST_F(GetQuoteTest, AFailedRequestSaysSoAndKeepsThePrice)
{
    server.SetQuoteFault(pryxserver::QuoteFault::ServerError);
    dlg->m_price->setText("9.00");
    dlg->m_getQuote->click();
    ASSERT_TRUE(PumpUntil([&] { return !prompts.asked.empty(); }));
    EXPECT_EQ(prompts.LastText(), QString("Failed to bind to server"));
    EXPECT_EQ(dlg->m_price->text(), QString("9.00"));
    // The failed request must also release the busy state, as the second half of this test waits
    // on it.
    EXPECT_FALSE(dlg->Quote()->Busy());

    // An unknown ticker: the quote service leaves it out of its answer; the price stays
    // and the dialog says that no quote was found.
    server.SetQuoteFault(pryxserver::QuoteFault::None);
    dlg->m_symbol->setEditText("zzzqx ");
    // The failed request above may already be counted, so only the increase from here matters.
    const size_t before = QuoteRequests();
    dlg->m_getQuote->click();
    // Both halves are needed: the count alone can rise while the answer is still on its way, and
    // not being busy alone could hold before the request reaches the server.
    ASSERT_TRUE(PumpUntil([&] { return QuoteRequests() > before && !dlg->Quote()->Busy(); }));
    // The prompts accumulate: the first is the server failure, the second the missing quote.
    ASSERT_TRUE(PumpUntil([&] { return prompts.asked.size() == 2u; }));
    EXPECT_EQ(dlg->m_price->text(), QString("9.00"));
    EXPECT_EQ(prompts.LastText(), "No quote was found for ZZZQX.");
    EXPECT_EQ(QuoteRequests() - before, 1u) << "asked for once, with the account";
}

TEST_F(GetQuoteTest, NothingIsAskedOfflineOrForSymbolsThatHaveNoQuote)
{
    g_bOnline = 0;
    dlg->m_getQuote->click();
    QApplication::processEvents();
    EXPECT_EQ(QuoteRequests(), 0u);
    g_bOnline = 1;

    // listPosition is an index into the transaction list, whose entries depend on the type:
    // position 0 is Exercise for an employee stock option.
    struct Case {
        const char* symbol;
        int type;
        int listPosition;
        bool shown;
    } const cases[] = {
        {"IBM", kStock, 0, true},          {"<NONE>", kStock, 0, false},   {"", kStock, 0, false},
        {"<CASH>", kStock, 0, false},      {"VMMXX", kMoneyMarket, 0, false}, {"FCNTX", kMutualFund, 0, true},
        {"IBM", kStock, 2, false},         // Dividend: one amount, no price
        {"IBM", kEmployeeStockOption, 3, false},  // Vest
        {"IBM", kEmployeeStockOption, 0, true},   // Exercise
    };
    for (const Case& c : cases) {
        // The type is set before the transaction, because the same position stands for a different
        // transaction under another type.
        dlg->m_type->setCurrentIndex(c.type);
        dlg->m_symbol->setEditText(c.symbol);
        dlg->m_transaction->setCurrentIndex(c.listPosition);
        EXPECT_EQ(!dlg->m_getQuote->isHidden(), c.shown) << c.symbol << " type " << c.type << " item " << c.listPosition;
    }
    // Calls the request directly, past the hidden button: a placeholder symbol is refused even
    // with blanks around it, and the count below stays at zero for the whole test.
    EXPECT_FALSE(dlg->Quote()->RequestQuote(" <NONE> "));
    EXPECT_EQ(QuoteRequests(), 0u);
}

} // namespace get_quote_test
