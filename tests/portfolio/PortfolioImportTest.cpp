/*
 * Runs each portfolio importer end to end on small files written to a temporary folder. A reader
 * parses the file into an ImportData without being given a model; ApplyImport or
 * ApplyTagFileImport then books that data into a PortfolioModel, whose accounts, positions and
 * transactions are compared with figures worked out by hand. kToday takes the place of the current
 * date and Lookup that of the company list, so neither the day of the run nor a company database
 * matters. The fixture's model already holds one account, so imported accounts start at index 1.
 * Refused imports are checked at both stages, and must leave the model's saved text as it was.
 */
#include "platform/core/Profile.h"
#include "portfolio/core/PortfolioImport.h"
#include "portfolio/core/PortfolioModel.h"
#include "portfolio/core/TransactionEntry.h"
#include "tests/common/TestUtil.h"
#include "tests/portfolio/PortfolioFixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <functional>
#include <map>

namespace portfolio_import_test {

using namespace portfolio;
using namespace portfolio::test;

namespace {

// Handed to the readers as today's date, so that results cannot vary with the day of the run. It
// lies after all the transaction dates in the files below; a new test file should keep to that.
const QDate kToday(2024, 6, 14);

// Four companies of the main frame's list: id -> ticker and last price.
const std::map<int32_t, std::pair<const char*, double>> kCompanies = {
    {101, {"IBM", 125.0}}, {102, {"ACME ", 50.0}}, {103, {"ZETA", 20.0}}, {104, {"KOA", 8.0}}};

// The callback through which readers turn a company id into a ticker and last price. An id outside
// the table returns false and leaves the outputs untouched, which is how company 999 drops out of
// an import further down. The fourth parameter is accepted and ignored.
bool Lookup(int32_t id, QString* ticker, double* last, QString*)
{
    const auto it = kCompanies.find(id);
    if (it == kCompanies.end())
        return false;
    *ticker = QString::fromLatin1(it->second.first);
    *last = it->second.second;
    return true;
}

// Blanks at either end are cut before comparing, so a company listed as "ACME " is found as
// "ACME". Blanks inside a ticker stay, which the test of inner blanks relies on.
QString Ticker(const PositionRecord& p) { return QString::fromLatin1(p.ticker).trimmed(); }

// googletest builds a new object of this class for each test, so files written and accounts
// imported by one test are gone before the next begins.
class PortfolioImportTest : public ::testing::Test {
protected:
    // Returns the full path of the file it writes. The name counts as test data: an account
    // imported from a ticker list or a QIF file is named after it without the extension, and
    // refusal messages quote it. The write is checked with EXPECT because ASSERT cannot be used in
    // a function that returns a value.
    QString Write(const char* name, const QByteArray& bytes)
    {
        const QString path = QDir(dir.path()).filePath(QString::fromLatin1(name));
        EXPECT_TRUE(testutil::WriteAll(path, bytes));
        return path;
    }

    QTemporaryDir dir;
    PortfolioFixture fx;  // an existing Brokerage account
};

// Buying by equal weight divides the money by the number of companies: 10,000 over four is 2,500
// each, and each quantity is that amount over the company's last price.
TEST_F(PortfolioImportTest, TickerListEquallyWeighted)
{
    // A ticker list is nothing but 4-byte company ids in the machine's byte order, with no header,
    // so these four make a file of 16 bytes.
    QByteArray ids;
    for (int32_t id : {101, 102, 103, 104})
        ids.append(reinterpret_cast<const char*>(&id), 4);
    const QString path = Write("Growth Picks.kwt", ids);
    const ImportData data = ReadTickerList(path, 0, 10000.0, Lookup, kToday);
    ASSERT_TRUE(data.result.ok) << data.result.message.toStdString();
    // Starts at a value that is no index, so that the 1 expected below must have been written by
    // ApplyImport. It is the index of the first account added, after the fixture's own at 0.
    int first = -1;
    ASSERT_TRUE(ApplyImport(fx.model, data, path, false, &first).ok);
    ASSERT_EQ(first, 1);
    EXPECT_EQ(fx.model.Accounts()[1].Name(), "Growth Picks");
    // Collects the buys of the whole model, since the import books a deposit as well. Comparing
    // with exactly four amounts also shows that no other buy is there. The doubles may be compared
    // exactly because 10,000 / 4 has no rounding.
    std::vector<double> amounts;
    for (const TransactionRecord& t : fx.model.Transactions())
        if (t.kind == kBuy)
            amounts.push_back(t.amount);
    EXPECT_EQ(amounts, std::vector<double>(4, 2500.0));
    int acme = -1;
    for (int i = 0; i < int(fx.model.Positions().size()); ++i)
        if (Ticker(fx.Position(i)) == "ACME")
            acme = i;
    ASSERT_GE(acme, 0);
    EXPECT_DOUBLE_EQ(fx.Position(acme).quantity, 50.0);  // $2,500 at 50.00
    // The opening deposit is zero and the cash holding exists.
    const auto deposit = std::find_if(fx.model.Transactions().begin(), fx.model.Transactions().end(),
                                      [](const TransactionRecord& t) { return t.kind == kDeposit; });
    // Must stop the test when no deposit was booked, because the next line dereferences the
    // iterator.
    ASSERT_NE(deposit, fx.model.Transactions().end());
    EXPECT_EQ(deposit->amount, 0.0);

    // 100 shares each, and an unreadable list.
    const ImportData shares = ReadTickerList(path, 2, 0.0, Lookup, kToday);
    // With 2 as the second argument each company is bought at 100 shares and the money passed,
    // here 0.0, plays no part. The first company at 125.00 therefore costs 100 x 125.00 = 12,500.
    ASSERT_EQ(shares.accounts[0].transactions.size(), 4u);
    EXPECT_DOUBLE_EQ(shares.accounts[0].transactions[0].entry.amount, 12500.0);
    // A path where no file exists comes back as a failed result with a message for the user, not
    // as an empty list that succeeded.
    EXPECT_EQ(ReadTickerList(dir.filePath("none.kwt"), 0, 1.0, Lookup, kToday).result.message, "List could not be read.");
}

// Follows a QIF file with one security that has a symbol and two funds that have none, through a
// split, a reinvested dividend and cash entries, first as read and then as booked.
TEST_F(PortfolioImportTest, QuickenAccountWithSplitCashAndFundsWithoutSymbols)
{
    // Dates come in both of the forms the reader must take: "1/ 5' 4", with padding blanks and an
    // apostrophe, is January 5, 2004, and "12/25/98" is in 1998. The first buy is 10 x 100.00 plus
    // 15 commission, hence 1,015.00. The oldest entry is put last on purpose, for the opening date
    // below.
    const QByteArray qif =
        "!Type:Security\r\nNInternational Machines\r\nSibm\r\nTStock\r\n^\r\n"
        "NBlue Growth Fund\r\nTMutual Fund\r\n^\r\nNRed Value Fund\r\nTMutual Fund\r\n^\r\n"
        "!Type:Invst\r\n"
        "D1/ 5' 4\r\nNBuy\r\nYInternational Machines\r\nI100.00\r\nQ10\r\nO15\r\nT1,015.00\r\n^\r\n"
        "D3/ 1' 4\r\nNStkSplit\r\nYInternational Machines\r\nQ20\r\n^\r\n"
        "D4/ 1' 4\r\nNBuyX\r\nYBlue Growth Fund\r\nI10\r\nQ50\r\nT500\r\n^\r\n"
        "D4/ 2' 4\r\nNBuy\r\nYRed Value Fund\r\nI20\r\nQ10\r\nT200\r\n^\r\n"
        "D5/ 1' 4\r\nNReinvDiv\r\nYBlue Growth Fund\r\nI10\r\nQ1\r\nT10\r\n^\r\n"
        "D6/ 1' 4\r\nNIntInc\r\nT12.50\r\n^\r\n"
        "D12/25/98\r\nNXIn\r\nT5,000\r\n^\r\n";
    const QString path = Write("Schwab IRA.QIF", qif);
    const ImportData data = ReadQuickenAccount(path, kToday);
    ASSERT_TRUE(data.result.ok) << data.result.message.toStdString();
    // The two funds have no S line, so the reader reports that symbols are missing while the
    // import as a whole still succeeds.
    EXPECT_TRUE(data.missingSymbols);
    ASSERT_EQ(data.accounts.size(), 1u);
    const auto& txs = data.accounts[0].transactions;
    // One transaction for each record of the investment list; the three security records before it
    // only supply names and symbols.
    ASSERT_EQ(txs.size(), 7u);
    EXPECT_EQ(txs[0].entry.date, QDate(2004, 1, 5));
    // The file spells the symbol "ibm"; it is stored in capitals.
    EXPECT_EQ(txs[0].ticker, "IBM");
    EXPECT_DOUBLE_EQ(txs[0].entry.amount, 1015.0);
    EXPECT_EQ(txs[1].entry.kind, kSplit);
    // A split is kept as old shares per new share: the file's 20 stands for 2 for 1 and becomes
    // 0.5. Once applied, 10 shares / 0.5 gives the 20 shares checked below.
    EXPECT_DOUBLE_EQ(txs[1].entry.amount, 0.5);
    // A fund without a symbol gets a numbered placeholder. The number belongs to the fund and not
    // to the transaction, so a later entry for the same fund must find "?1" again or the holding
    // would be split in two.
    EXPECT_EQ(txs[2].ticker, "?1");
    EXPECT_EQ(txs[3].ticker, "?2");
    EXPECT_EQ(txs[4].ticker, "?1");  // the same fund keeps its symbol
    // Interest that names no security is booked on the account's cash holding, known by this
    // reserved ticker.
    EXPECT_EQ(txs[5].ticker, "<CASH>");
    EXPECT_EQ(txs[6].entry.date, QDate(1998, 12, 25));
    // The opening date is the earliest transaction's, although that record comes last in the file.
    EXPECT_EQ(data.accounts[0].openingDate, QDate(1998, 12, 25));

    ASSERT_TRUE(ApplyImport(fx.model, data, path, true).ok);
    const AccountRecord& account = fx.model.Accounts().back();
    EXPECT_EQ(account.Name(), "Schwab IRA");
    for (const PositionRecord& p : fx.model.Positions()) {
        if (Ticker(p) == "IBM") {
            EXPECT_DOUBLE_EQ(p.quantity, 20.0);  // 10 shares split 2 for 1
        }
    }
    // Works out to 3,297.50. The reinvested dividend of 10 pays for its own share and the split
    // moves no money, so neither appears in the sum.
    EXPECT_NEAR(account.cashBalance, 5000.0 + 12.5 - 1015.0 - 500.0 - 200.0, 1e-6);
}

// Quicken keeps margin interest on the security it was charged for: the import books it
// on that holding, and working the holdings out again, as often as the user has it done,
// moves the cash by nothing (5,000 in, 1,015.00 for IBM, 25.00 of interest: 3,960.00).
TEST_F(PortfolioImportTest, MarginInterestKeptOnAStockMovesTheCashOnceHoweverOftenItIsWorkedOut)
{
    const QString path = Write("Margin.QIF", "!Type:Security\r\nNInternational Machines\r\nSibm\r\nTStock\r\n^\r\n!Type:Invst\r\n"
                                             "D1/ 2' 4\r\nNXIn\r\nT5,000.00\r\n^\r\n"
                                             "D1/ 5' 4\r\nNBuy\r\nYInternational Machines\r\nI100.00\r\nQ10\r\nO15\r\nT1,015.00\r\n^\r\n"
                                             "D2/ 1' 4\r\nNMargInt\r\nYInternational Machines\r\nT25.00\r\n^\r\n");
    ASSERT_TRUE(ApplyImport(fx.model, ReadQuickenAccount(path, kToday), path, true).ok);
    // The import appends its account, so it is the last one.
    const int account = int(fx.model.Accounts().size()) - 1;
    // Account and ticker must both match, which keeps a holding of the same ticker in the
    // fixture's own account from being taken for the imported one.
    int ibm = -1;
    for (int i = 0; i < int(fx.model.Positions().size()); ++i)
        if (fx.model.Positions()[size_t(i)].accountId == fx.model.Accounts()[size_t(account)].id && Ticker(fx.Position(i)) == "IBM")
            ibm = i;
    ASSERT_GE(ibm, 0);
    const auto interest = std::find_if(fx.model.Transactions().begin(), fx.model.Transactions().end(),
                                       [&](const TransactionRecord& t) { return t.kind == kMargnInt; });
    ASSERT_NE(interest, fx.model.Transactions().end());
    // The interest must hang on the stock's holding and not on the cash holding, since that is the
    // case in which working out the holding could charge the cash again.
    EXPECT_EQ(interest->positionId, fx.Position(ibm).positionId);
    // Reads the balance from the model at each call, so that the checks in the loop see the result
    // of the recalculation before them and not a copy taken earlier.
    const auto cash = [&] { return fx.model.Accounts()[size_t(account)].cashBalance; };
    EXPECT_NEAR(cash(), 3960.0, 1e-9);
    // Both ways of working holdings out are repeated: all of them at once, and this one alone. If
    // the interest were taken a second time, the balance would show 3,935.00 in the first round.
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        fx.model.RecalculateAllPositions();
        EXPECT_NEAR(cash(), 3960.0, 1e-9);
        fx.model.ApplyTransactions(ibm, true);
        EXPECT_NEAR(cash(), 3960.0, 1e-9);
    }
}

TEST_F(PortfolioImportTest, TickersWithInnerBlanksReadBackAsImported)
{
    // Each kind of import brings a ticker with blanks in it; the portfolio file keeps
    // tickers without them, so the holding must have its file's ticker from the start.
    const QByteArray qif = "!Type:Security\r\nNBerkshire B\r\nSbrk b \r\nTStock\r\n^\r\n!Type:Invst\r\n"
                           "D1/ 5' 4\r\nNBuy\r\nYBerkshire B\r\nI100.00\r\nQ10\r\nT1,000.00\r\n^\r\n";
    // The smallest tag file that carries a position: a heading, a count, one account numbered 7,
    // and one position that refers to account 7 and has the ticker in small letters with blanks.
    const QByteArray tag = "MSN Investor export\n<HEADING>1\n<COUNT>1\n<ACCOUNT>7,\"Main\",0,0,1,0,0,0.000000,1\n"
                           "<POSITION>\"brk b \",7,0,30,0.0,0.0,0,0,0,\"Berkshire B\",\"\",\"\",0.0,0,0,0.0,0,0.0,3000,"
                           "0.0,0.0,0.0,0.0,0,0,0,41\n";
    // A list of its own, because no ticker in kCompanies has a blank between its letters. The
    // callback below keeps Lookup's contract: false for an unknown id, with the outputs left
    // alone.
    const std::map<int32_t, std::pair<const char*, double>> listed = {{201, {"BRK B", 300.0}}};
    const auto lookup = [&listed](int32_t id, QString* ticker, double* last, QString*) {
        const auto it = listed.find(id);
        if (it == listed.end())
            return false;
        *ticker = QString::fromLatin1(it->second.first);
        *last = it->second.second;
        return true;
    };
    const int32_t id = 201;
    const QByteArray ids(reinterpret_cast<const char*>(&id), 4);
    // The three imports differ in reader, arguments and apply function; wrapping each as a
    // function from a model to a Result lets a single loop hold them all to the same checks.
    const struct {
        const char* kind;
        std::function<Result(PortfolioModel&)> import;
    } cases[] = {
        {"QIF", [&](PortfolioModel& m) { const QString p = Write("Berkshire.QIF", qif); return ApplyImport(m, ReadQuickenAccount(p, kToday), p, true); }},
        {"tag file", [&](PortfolioModel& m) { const QString p = Write("Investor.inv", tag); return ApplyTagFileImport(m, ReadTagFile(p, false, QDateTime(kToday, QTime(16, 0))), p); }},
        {"ticker list", [&](PortfolioModel& m) { const QString p = Write("Picks.kwt", ids); return ApplyImport(m, ReadTickerList(p, 2, 0.0, lookup, kToday), p, false); }},
    };
    // A new model for each kind of import, so that a ticker brought by one cannot satisfy the
    // check of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        PortfolioFixture imported;
        const Result result = c.import(imported.model);
        ASSERT_TRUE(result.ok) << result.message.toStdString();
        // Collected in the order of the positions, so the comparison after rereading covers their
        // order as well as their spelling.
        QStringList tickers;
        for (const PositionRecord& p : imported.model.Positions())
            tickers << Ticker(p);
        EXPECT_TRUE(tickers.contains("BRKB")) << tickers.join('|').toStdString();
        // Saves, reads into a second model and saves again. Equal tickers show that nothing
        // changed on the way in, and equal text that a further save writes the same bytes.
        const QByteArray saved = imported.model.PortfolioText();
        PortfolioFixture reread;
        reread.model.ReadPortfolioText(saved);
        QStringList readTickers;
        for (const PositionRecord& p : reread.model.Positions())
            readTickers << Ticker(p);
        EXPECT_EQ(readTickers, tickers);
        EXPECT_EQ(reread.model.PortfolioText(), saved);
    }
}

// Three refusals: transactions without a security list, a security list without transactions, and
// no file at all. The last reports missing securities, the same as the first.
TEST_F(PortfolioImportTest, QuickenFileWithoutItsListsIsRefused)
{
    EXPECT_EQ(ReadQuickenAccount(Write("a.qif", "!Type:Invst\nNBuy\n^\n"), kToday).result.message, kQuickenNoSecurities);
    EXPECT_EQ(ReadQuickenAccount(Write("b.qif", "!Type:Security\nNX\n^\n"), kToday).result.message, kQuickenNoTransactions);
    EXPECT_EQ(ReadQuickenAccount(dir.filePath("missing.qif"), kToday).result.message, kQuickenNoSecurities);
}

// Builds one account's record: the name at byte 4, the 16-bit holding count at 92, then separate
// tables of ids, dates, quantities and prices in which holding i has slot i. Dates take 11 bytes
// each from 10096 up to the quantities at 12296, which leaves room for (12296 - 10096) / 11 = 200.
// Passing `count` writes a number that need not match the holdings.
QByteArray SurveyRecord(const char* name, const std::vector<std::tuple<int32_t, const char*, double, double>>& holdings,
                        int16_t count = -1)
{
    // The zero fill also ends the strings: name and dates are copied below without their
    // terminators.
    QByteArray r(kSurveyRecordSize, '\0');
    std::memcpy(r.data() + 4, name, std::strlen(name));
    // Any count from 0 up is written as given; the default of -1 means the true number of
    // holdings.
    const int16_t n = count >= 0 ? count : int16_t(holdings.size());
    std::memcpy(r.data() + 92, &n, 2);
    for (size_t i = 0; i < holdings.size(); ++i) {
        const auto& [id, date, qty, price] = holdings[i];
        std::memcpy(r.data() + 96 + 4 * i, &id, 4);
        std::memcpy(r.data() + 10096 + 11 * i, date, std::strlen(date));
        std::memcpy(r.data() + 12296 + 8 * i, &qty, 8);
        std::memcpy(r.data() + 17096 + 8 * i, &price, 8);
    }
    return r;
}

// A file of this kind is a run of equal-sized records, one account each, so joining two records
// gives two accounts. A holding the company list does not know is left out without failing the
// rest of its account.
TEST_F(PortfolioImportTest, EarlierVersionPortfolios)
{
    const QString path = Write("port2.kws", SurveyRecord("Growth", {{101, "3/15/99", 10, 90}, {999, "1/1/01", 5, 5}}) +
                                                SurveyRecord("Income", {{103, "1-5-05", 100, 12.5}}));
    const ImportData data = ReadSurveyPortfolio(path, Lookup, kToday);
    ASSERT_TRUE(data.result.ok);
    ASSERT_EQ(data.accounts.size(), 2u);
    ASSERT_EQ(data.accounts[0].transactions.size(), 1u);  // company 999 is not in the list
    // Taken from the holding that was kept; the year 99 is read as 1999.
    EXPECT_EQ(data.accounts[0].openingDate, QDate(1999, 3, 15));
    ASSERT_TRUE(ApplyImport(fx.model, data, path, false).ok);
    ASSERT_EQ(fx.model.Accounts().size(), 3u);
    EXPECT_EQ(fx.model.Accounts()[2].Name(), "Income");
    EXPECT_EQ(ReadSurveyPortfolio(dir.filePath("none.kws"), Lookup, kToday).result.message, "No Portfolios have been saved.");
}

// Each refusal must be complete. The saved text taken first is compared at the very end, which
// covers accounts, holdings and transactions together.
TEST_F(PortfolioImportTest, MalformedImportsChangeNothing)
{
    const QByteArray before = fx.model.PortfolioText();
    // A holding count beyond its table, a cut record, and more accounts than the portfolio takes.
    const QString tooMany = Write("many.kws", SurveyRecord("Bad", {{101, "1/1/01", 1, 1}}, 201));
    // 201 holdings are one more than the date table has room for, so a reader that believed the
    // count would take quantities for dates.
    ImportData data = ReadSurveyPortfolio(tooMany, Lookup, kToday);
    EXPECT_FALSE(data.result.ok);
    EXPECT_TRUE(data.result.message.startsWith("many.kws could not be imported"));
    // Data that failed to read must be refused when it is applied as well, in case a caller did
    // not look at the result.
    EXPECT_FALSE(ApplyImport(fx.model, data, tooMany, false).ok);
    // 1,000 bytes end long before the record's tables do.
    EXPECT_FALSE(ReadSurveyPortfolio(Write("cut.kws", SurveyRecord("Cut", {}).left(1000)), Lookup, kToday).result.ok);
    EXPECT_FALSE(ReadQuickenAccount(Write("date.qif", "!Type:Security\nNX\n^\n!Type:Invst\nDsoon\n^\n"), kToday).result.ok);

    // A hundred records that are each valid, so reading succeeds. The limit on accounts shows up
    // when they are applied, because it concerns the model that receives them.
    QByteArray records;
    for (int i = 0; i < 100; ++i)
        records += SurveyRecord("Acct", {{101, "1/1/01", 1, 1}});
    const QString big = Write("big.kws", records);
    data = ReadSurveyPortfolio(big, Lookup, kToday);
    ASSERT_TRUE(data.result.ok);
    const Result r = ApplyImport(fx.model, data, big, false);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains("big.kws")) << r.message.toStdString();
    // Not even the accounts that would still have fitted are added: the import is taken whole or
    // not at all.
    EXPECT_EQ(fx.model.Accounts().size(), 1u);
    EXPECT_EQ(fx.model.PortfolioText(), before);
}

// The same record goes through both states of the "Default" setting: prompt texts while it is 0,
// the stored values once it is 1. The second call must therefore replace a prompt text that is
// already there.
TEST(NewAccountDefaults, PromptTextsUnlessTheDefaultsAreSet)
{
    Profile::User().WriteInt("Portfolio", "Default", 0);
    AccountRecord a;
    ApplyNewAccountDefaults(a, Profile::User());
    EXPECT_STREQ(a.emailAddress, "<Enter email address>");
    EXPECT_STREQ(a.pagerPin, "<Enter PIN here>");
    EXPECT_STREQ(a.pagerConfirmation, "<Enter Email/PIN address here>");
    EXPECT_STREQ(a.pagerFrom, "<Enter Email address here>");
    EXPECT_EQ(a.pagerCarrier, -1);
    Profile::User().WriteInt("Portfolio", "Default", 1);
    Profile::User().WriteString("Portfolio", "Address", "me@example.com");
    ApplyNewAccountDefaults(a, Profile::User());
    EXPECT_STREQ(a.emailAddress, "me@example.com");
    // The user profile outlives the test, so the switch is turned off again for the tests that
    // follow.
    Profile::User().WriteInt("Portfolio", "Default", 0);
}

} // namespace

} // namespace portfolio_import_test
