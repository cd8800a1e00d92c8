// The Find Symbol pages against the local publisher server.
#include "tests/common/ScriptedPrompts.h"
#include "portfolio/core/PortfolioRecords.h"
#include "portfolio/ui/CFindSymbol.h"
#include "tools/server/PublisherServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace c_find_symbol_test {

namespace {

// Runs the event loop until done() holds or 60 seconds have passed. The searches end while events
// are processed, so a test has to wait here between a click and its checks. False means the wait
// ran out, and callers wrap it in ASSERT_TRUE so that later lines don't read a grid that was never
// filled.
bool Pump(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before the first pass, so one that already holds returns without
    // running any events. Callers must therefore wait for something that was not yet true at the
    // click.
    while (!done() && t.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so a condition met during the last pass still counts although the time is
    // up.
    return done();
}

// A sheet whose pages ask the local server with its account.
class FindSymbolSheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.AddAccount("K1", "pw");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no search runs without
        // a server.
        ASSERT_TRUE(server.Start());
        for (int k = 0; k < 4; ++k) {
            CFindSymbolPage* page = sheet.Page(CFindSymbolPage::Kind(k));
            // The base URL is asked for at each call rather than copied here, and a test can
            // replace the function for one page.
            page->serverBase = [this] { return server.BaseUrl(); };
            page->account = [] { return std::make_pair(QString("K1"), QString("pw")); };
        }
    }
    // Members are destroyed in reverse order: the sheet goes first, while the server its pages'
    // functions refer to still exists.
    pryxserver::PublisherServer server;
    prompts::ScriptedPrompts prompts;
    CFindSymbol sheet;
};

} // namespace

TEST_F(FindSymbolSheet, EmptyBoxSendsNothingAndNamesGoUpperCased)
{
    CFindSymbolPage* stocks = sheet.Page(CFindSymbolPage::Stocks);
    stocks->FindIt()->click();
    EXPECT_EQ(prompts.LastText(), QString("Please enter as much of the name you are searching for as you are sure of."));
    sheet.Page(CFindSymbolPage::Options)->FindIt()->click();
    EXPECT_EQ(prompts.LastText(), QString("Please enter ticker of the company for the options you are searching for."));
    // This has to come before the first real search, because the server's record of requests grows
    // through the test.
    EXPECT_TRUE(server.RequestsTo("/quoteserver/quoteserver.dll").empty());

    stocks->TextBox()->setText("general");
    stocks->FindIt()->click();
    // Row 0 holds the headings and is not counted: three matches are rows 1 to 3.
    ASSERT_TRUE(Pump([&] { return stocks->Grid()->GetRowCount() == 3; }));
    EXPECT_EQ(stocks->Grid()->ComposeStyle(0, 1).GetValue(), QString("Symbol"));
    EXPECT_EQ(stocks->Grid()->ComposeStyle(1, 2).GetValue(), QString("GENERAL ELECTRIC CO"));
    stocks->Country()->setCurrentIndex(0);  // Canada
    stocks->TextBox()->setText("royal bank");
    stocks->FindIt()->click();
    // The earlier search left three rows, so a count of one can only come from the new answer.
    ASSERT_TRUE(Pump([&] { return stocks->Grid()->GetRowCount() == 1; }));
    const auto sent = server.RequestsTo("/quoteserver/quoteserver.dll");
    ASSERT_FALSE(sent.empty());
    // The typed "royal bank" goes out upper-cased with its space as %20, and the Canadian choice
    // shows in GetNameCA.
    EXPECT_EQ(sent.back().requestLine, QByteArray("GET /quoteserver/quoteserver.dll?GetNameCA?Name=ROYAL%20BANK HTTP/1.1"));
    EXPECT_FALSE(sent.back().query.contains("pw"));
    EXPECT_EQ(stocks->TextBox()->text(), QString("royal bank")) << "the box keeps what was typed";
    sheet.show();
    QApplication::processEvents();
    EXPECT_TRUE(sheet.grab().save(QDir(qEnvironmentVariable("PRYX_BINARY_DIR", QDir::tempPath())).filePath("find-symbol.png")));

    CFindSymbolPage* funds = sheet.Page(CFindSymbolPage::Funds);
    funds->MoneyMarket()->setChecked(true);
    funds->TextBox()->setText("prime");
    funds->FindIt()->click();
    ASSERT_TRUE(Pump([&] { return funds->Grid()->GetRowCount() == 1; }));
    EXPECT_EQ(sheet.Page(CFindSymbolPage::Indexes)->TextBox()->maxLength(), 80);
    // The sheet's symbol and asset class come from the chosen row, so the cell is set before
    // accept() and the results are read after it.
    funds->Grid()->SetCurrentCell(1, 1);
    sheet.accept();
    EXPECT_EQ(sheet.Symbol(), QString("VMMXX"));
    EXPECT_EQ(sheet.AssetClass(), int(portfolio::kMoneyMarket));
}

// A search that finds nothing says so, on each page, naming what was looked for.
TEST_F(FindSymbolSheet, ASearchWithoutAMatchSaysSo)
{
    const struct {
        CFindSymbolPage::Kind kind;
        const char* message;
    } cases[] = {{CFindSymbolPage::Stocks, "No company was found for \"ZQXW NOTHING\"."},
                 {CFindSymbolPage::Funds, "No fund was found for \"ZQXW NOTHING\"."},
                 {CFindSymbolPage::Indexes, "No index was found for \"ZQXW NOTHING\"."},
                 {CFindSymbolPage::Options, "No options were found for \"ZQXW NOTHING\"."}};
    for (const auto& c : cases) {
        CFindSymbolPage* page = sheet.Page(c.kind);
        // The prompts of all four pages collect in one list. Waiting for it to grow past this
        // count keeps an earlier page's message from ending the wait.
        const std::size_t asked = prompts.asked.size();
        page->TextBox()->setText("zqxw nothing");
        page->FindIt()->click();
        ASSERT_TRUE(Pump([&] { return prompts.asked.size() > asked; })) << c.message;
        EXPECT_EQ(prompts.LastText(), QString::fromLatin1(c.message));
        EXPECT_EQ(page->Grid()->GetRowCount(), 0);
        EXPECT_EQ(page->TextBox()->text(), "zqxw nothing");
    }
}

// A search the server cannot answer (offline, or the server gone) says so and keeps the list.
TEST_F(FindSymbolSheet, ASearchTheServerCannotAnswerSaysWhy)
{
    CFindSymbolPage* page = sheet.Page(CFindSymbolPage::Stocks);
    // Replaces what SetUp installed, for this page only, with a local port where no server is
    // expected to answer.
    page->serverBase = [] { return QStringLiteral("http://127.0.0.1:9"); };
    page->TextBox()->setText("royal");
    page->FindIt()->click();
    ASSERT_TRUE(Pump([&] { return !prompts.asked.empty(); }));
    // Only the start is compared, since the reason after the colon depends on the network error.
    EXPECT_TRUE(prompts.LastText().startsWith("The search for \"ROYAL\" could not be made: ")) << prompts.LastText().toStdString();
    EXPECT_EQ(page->Grid()->GetRowCount(), 0);
}

} // namespace c_find_symbol_test
