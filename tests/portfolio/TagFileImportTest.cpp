// The tag files: the other investment program's .inv (its own class and kind codes) and
// the model portfolios (our codes), read whole and added all or nothing.
#include "portfolio/core/PortfolioImport.h"
#include "tests/common/TestUtil.h"
#include "tests/portfolio/PortfolioFixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tag_file_import_test {

using namespace portfolio;
using namespace portfolio::test;

namespace {

// A fixed time handed to the reader and to the model's clock, so no result depends on the day the
// tests run.
const QDateTime kNow(QDate(2024, 6, 14), QTime(16, 0));

// One account line with its line end, ready to be joined to others. The name is quoted because it
// may hold a comma, as "Trading, Main" does below; a quote inside the name is not escaped.
QByteArray Account(int id, const char* name, int isModel = 0)
{
    return QByteArray("<ACCOUNT>") + QByteArray::number(id) + ",\"" + name + "\"," + QByteArray::number(isModel)
        + ",0,1,0,0,0.000000,1\n";
}

// A holding line: ticker, the file's account, quantity, class, description, cost, the file's id.
QByteArray Position(const char* ticker, int account, double qty, int cls, const char* description, double cost, int id)
{
    // The ticker goes in without quotes, so a test that wants a quoted one passes the quotes
    // itself, as with "\"ibm \"".
    return QByteArray("<POSITION>") + ticker + ',' + QByteArray::number(account) + ",0," + QByteArray::number(qty)
        + ",0.0,0.0,0,0," + QByteArray::number(cls) + ",\"" + description + "\",\"\",\"\",0.0,0,0,0.0,0,0.0,"
        + QByteArray::number(cost) + ",0.0,0.0,0.0,0.0,0,0,0," + QByteArray::number(id) + '\n';
}

// The line names no holding: it belongs to the Position line before it, so the order in which the
// pieces are joined decides whose transaction it is. The date must have three parts separated by
// "-", as all three are indexed.
QByteArray Trans(int kind, const char* date, double qty, double price, double amount)
{
    const QList<QByteArray> ymd = QByteArray(date).split('-');
    return QByteArray("<TRANS>") + QByteArray::number(kind) + ',' + ymd[0] + ',' + ymd[1] + ',' + ymd[2] + ','
        + QByteArray::number(qty) + ',' + QByteArray::number(price) + ",0.0," + QByteArray::number(amount) + ",0,0,1\n";
}

class TagFileImportTest : public ::testing::Test {
protected:
    // Writes into the test's own folder and gives the full path. A name used twice replaces the
    // earlier file, which the loops below rely on.
    QString Write(const char* name, const QByteArray& bytes)
    {
        const QString path = QDir(dir.path()).filePath(QString::fromLatin1(name));
        EXPECT_TRUE(testutil::WriteAll(path, bytes));
        return path;
    }
    // The first holding with this ticker in any account, or null. The pointer leads into the
    // model's own vector, so it must not be kept across an import that adds holdings.
    const PositionRecord* Holding(const QString& ticker)
    {
        for (const PositionRecord& p : fx.model.Positions())
            if (p.Ticker().trimmed() == ticker)
                return &p;
        return nullptr;
    }
    // Copies, in the order the model keeps them, so a test can index them by position.
    std::vector<TransactionRecord> TransactionsOf(const PositionRecord& p)
    {
        std::vector<TransactionRecord> out;
        for (const TransactionRecord& t : fx.model.Transactions())
            if (t.positionId == p.positionId)
                out.push_back(t);
        return out;
    }

    QTemporaryDir dir;
    PortfolioFixture fx;  // an existing Brokerage account
};

TEST_F(TagFileImportTest, InvestorFileTranslatesAccountsClassesAndKinds)
{
    // Accounts 7 and 3; a holding of account 3 comes after account 7's line.
    const QByteArray file = "MSN Investor export\n<HEADING>1\n<COUNT>5\n" + Account(7, "Trading, Main") + "<CASH>1500.25\n"
        + Position("\"ibm \"", 7, 30, 10, "International Machines", 3000, 41) + Trans(1, "2021-3-4", 20, 100, 2000)
        + Trans(16, "2022-5-6", 0, 0, 4.0) + Trans(4, "2022-7-8", 0, 0, 0) + Account(3, "Income")
        + Position("BOND1", 3, 10, 9, "Treasury", 1000, 42) + Trans(16, "2022-1-2", 0, 0, 0)
        + Position("CD None", 3, 1, 10, "Bank CD", 500, 43) + Position("WX", 7, 5, 12, "Oddity", 50, 44)
        + Position("FUNDX", 3, 12, 2, "Growth Fund", 240, 45) + Trans(3, "2023-2-1", 1, 12, 12);
    const QString path = Write("Investor.inv", file);
    // With false the file's own codes are translated: kind 1 becomes kBuy, 3 kDiv and 16 kSplit;
    // class 10 becomes kStock and 2 kMutualFund. Holdings are matched to accounts by number, not
    // by place: WX names account 7 although it follows the line of account 3.
    const TagFileImport data = ReadTagFile(path, false, kNow);
    ASSERT_TRUE(data.result.ok) << data.result.message.toStdString();
    ASSERT_EQ(data.accounts.size(), 2u);
    fx.RecordCash(fx.Cash(), kDeposit, 10, 500.0);  // no account at 0: the written cash stays

    int first = -1;
    ASSERT_TRUE(ApplyTagFileImport(fx.model, data, path, &first).ok);
    // The index of the first account added: the portfolio had one, at 0, so the new ones start at
    // 1.
    EXPECT_EQ(first, 1);
    ASSERT_EQ(fx.model.Accounts().size(), 3u);
    const AccountRecord& trading = fx.model.Accounts()[1];
    const AccountRecord& income = fx.model.Accounts()[2];
    EXPECT_EQ(trading.Name(), "Trading, Main");
    // Ids are given anew in file order, so 7 and 3 become 1 and 2, and the holdings have to follow
    // to the new ids.
    EXPECT_EQ(trading.id, 1);
    // Cash is tracked because a CASH line follows this account; the other account has none and
    // stays at 0.
    EXPECT_EQ(trading.tracksCash, 1);
    EXPECT_DOUBLE_EQ(trading.cashBalance, 1500.25);
    EXPECT_EQ(income.id, 2);
    EXPECT_EQ(income.tracksCash, 0);

    const PositionRecord* ibm = Holding("IBM");
    ASSERT_NE(ibm, nullptr);
    EXPECT_EQ(ibm->accountId, trading.id);
    EXPECT_EQ(ibm->assetClass, kStock);
    // The id the file gave the holding is kept here.
    EXPECT_EQ(ibm->importedInt9, 41);
    const std::vector<TransactionRecord> ibmTx = TransactionsOf(*ibm);
    ASSERT_EQ(ibmTx.size(), 3u);
    EXPECT_EQ(ibmTx[0].kind, kBuy);
    EXPECT_EQ(ibmTx[1].kind, kSplit);
    // The file writes a split as new shares per old, the model as old per new: 4 becomes 1 / 4 =
    // 0.25. The replay then gets 20 / 0.25 = 80 shares, and the 30 written on the holding's line
    // gives way to that.
    EXPECT_DOUBLE_EQ(ibmTx[1].amount, 0.25);
    EXPECT_EQ(ibmTx[2].kind, -1);  // a kind the replay does not know
    // The replay follows the transactions: 20 shares bought, four for one.
    EXPECT_DOUBLE_EQ(ibm->quantity, 80.0);

    // "CD None" loses its space and becomes a certificate although its class 10 made IBM a stock,
    // so here the class code alone does not decide. Classes 9 and 12 end as certificates too.
    const struct {
        const char* ticker;
        int32_t account;
        int32_t assetClass;
    } expected[] = {{"BOND1", income.id, kCertificateOfDeposit}, {"CDNONE", income.id, kCertificateOfDeposit},
                    {"WX", trading.id, kCertificateOfDeposit}, {"FUNDX", income.id, kMutualFund}};
    for (const auto& e : expected) {
        const PositionRecord* p = Holding(QString::fromLatin1(e.ticker));
        ASSERT_NE(p, nullptr) << e.ticker;
        EXPECT_EQ(p->accountId, e.account) << e.ticker;
        EXPECT_EQ(p->assetClass, e.assetClass) << e.ticker;
    }
    const std::vector<TransactionRecord> bondTx = TransactionsOf(*Holding("BOND1"));
    ASSERT_EQ(bondTx.size(), 1u);
    EXPECT_DOUBLE_EQ(bondTx[0].amount, 0.0);  // a split of ratio 0 stays as written
    EXPECT_EQ(TransactionsOf(*Holding("FUNDX"))[0].kind, kDiv);
    // The transactions are in key order, and the accounts opened with their first transaction.
    for (std::size_t i = 1; i < fx.model.Transactions().size(); ++i)
        EXPECT_LE(CompareTransactions(fx.model.Transactions()[i - 1], fx.model.Transactions()[i]), 0);
    EXPECT_EQ(DateFromOle(trading.openingDate), QDate(2021, 3, 4));
}

TEST_F(TagFileImportTest, ModelPortfolioKeepsItsCodes)
{
    // The number in the file name is one higher than the index passed: 1 gives portfolio_2.ini.
    const QString path = Write(ModelPortfolioFileName(1).toLatin1().constData(),
                               "model\n" + Account(0, "Income Model", 1) + "<CASH>0\n"
                                   + Position("ACME", 0, 100, kStock, "Acme Widgets", 4000, 0)
                                   + Trans(kBuy, "2024-1-2", 100, 40, 4000) + Trans(kDiv, "2024-3-1", 1, 25, 25));
    EXPECT_TRUE(path.endsWith("portfolio_2.ini"));
    // With true the class and kind codes are taken as they stand, so the file is written with the
    // program's own constants.
    const TagFileImport data = ReadTagFile(path, true, kNow);
    ASSERT_TRUE(ApplyTagFileImport(fx.model, data, path).ok);
    // New accounts are added at the end, so the last one is the imported model.
    EXPECT_EQ(fx.model.Accounts().back().isModel, 1);
    const PositionRecord* acme = Holding("ACME");
    ASSERT_NE(acme, nullptr);
    EXPECT_EQ(acme->assetClass, kStock);
    const std::vector<TransactionRecord> tx = TransactionsOf(*acme);
    ASSERT_EQ(tx.size(), 2u);
    EXPECT_EQ(tx[0].kind, kBuy);
    EXPECT_EQ(tx[1].kind, kDiv);
    EXPECT_DOUBLE_EQ(acme->quantity, 100.0);
}

// An import leaves every account's cash as the next start reads it: a file that writes a
// cash of 0 (as the model portfolios do) keeps none, and the start then rebuilds every
// account's cash from the transactions, so the import does it at once. A cash the file
// writes is the account's, whether or not a rebuild follows: an opening deposit books what
// the transactions leave out.
TEST_F(TagFileImportTest, AnImportsCashIsWhatTheNextStartReads)
{
    const QByteArray model = "model\n" + Account(0, "Model Picks", 1) + "<CASH>0\n" + Position("ACME", 0, 100, kStock, "Acme", 3333.33, 0)
        + Trans(kBuy, "2024-1-2", 100, 33.3333, 3333.33);
    const QByteArray investor = "investor\n" + Account(7, "Old Broker") + "<CASH>250.5\n" + Position("ZETA", 7, 10, 10, "Zeta", 200, 9)
        + Trans(1, "2023-4-5", 10, 20, 200);
    // The model file writes a cash of 0, so its account comes to 0 - 3333.33 from its one buy. The
    // investor file writes 250.5 beside a buy of 200, which leaves 450.5 for the opening deposit.
    // In the last row the portfolio's own account stands at 0, which brings on the rebuild, and
    // the 250.5 has to survive it.
    const struct {
        const char* why;
        QByteArray file;
        bool keepCodes;
        double ownCash;  // the portfolio's account before the import
        double importedCash;
    } cases[] = {
        {"model portfolio", model, true, 500.0, -3333.33},
        {"investor file, no account at 0", investor, false, 500.0, 250.5},
        {"investor file beside an account at 0", investor, false, 0.0, 250.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A new portfolio for each row, so no row sees the accounts or the cash of another.
        PortfolioFixture own;
        if (c.ownCash != 0.0)
            own.RecordCash(own.Cash(), kDeposit, 10, c.ownCash);
        const QString path = Write("import.ini", c.file);
        ASSERT_TRUE(ApplyTagFileImport(own.model, ReadTagFile(path, c.keepCodes, kNow), path).ok);
        ASSERT_EQ(own.model.Accounts().size(), 2u);
        EXPECT_NEAR(own.model.Accounts()[1].cashBalance, c.importedCash, 1e-9);
        EXPECT_EQ(own.model.Accounts()[0].cashBalance, c.ownCash);

        // Saving and loading into a second model stands for the next start of the program. The
        // clock is set before Load, so that anything depending on the time sees the same moment as
        // the import.
        QTemporaryDir folder;
        ASSERT_TRUE(own.model.WriteFiles(folder.path()).ok);
        PortfolioModel next;
        next.SetClock([] { return kNow; });
        next.Load(folder.path());
        ASSERT_EQ(next.Accounts().size(), 2u);
        // Compared exactly, and for both accounts: the import must already have left the figures
        // that loading arrives at.
        for (int a = 0; a < 2; ++a)
            EXPECT_EQ(next.Accounts()[size_t(a)].cashBalance, own.model.Accounts()[size_t(a)].cashBalance) << a;
    }
}

TEST_F(TagFileImportTest, MalformedFilesAreRefusedWhole)
{
    // The whole portfolio as text, so the comparison at the end catches any trace left by any of
    // the refused files.
    const QByteArray before = fx.model.PortfolioText();
    // A file that is good by itself. Most rows add one bad line to it, so the refusal can only
    // come from that line; the two rows about order need a beginning of their own.
    const QByteArray good = "x\n" + Account(1, "A") + Position("IBM", 1, 1, 10, "I", 1, 1) + Trans(1, "2020-1-1", 1, 1, 1);
    const struct {
        const char* why;
        QByteArray text;
    } cases[] = {
        {"account id beyond the table", good + Account(10000, "B")},
        {"holding of an account the file lacks", good + Position("ACME", 5, 1, 10, "A", 1, 2)},
        {"transaction before any holding", "x\n" + Account(1, "A") + Trans(1, "2020-1-1", 1, 1, 1)},
        {"line cut short", good + "<POSITION>ACME,1,0,5\n"},
        {"impossible date", good + Trans(1, "2020-2-31", 1, 1, 1)},
        {"cash before any account", "x\n<CASH>100\n" + Account(1, "A")},
    };
    for (const auto& c : cases) {
        const QString path = Write("bad.inv", c.text);
        const TagFileImport data = ReadTagFile(path, false, kNow);
        EXPECT_FALSE(data.result.ok) << c.why;
        EXPECT_TRUE(data.result.message.startsWith("bad.inv could not be imported")) << c.why;
        // Accounts read before the bad line are dropped too, so a caller cannot take over half a
        // file.
        EXPECT_TRUE(data.accounts.empty()) << c.why;
        // Applying a failed read is refused as well, so a caller that skips the check of the
        // result still changes nothing.
        EXPECT_FALSE(ApplyTagFileImport(fx.model, data, path).ok) << c.why;
    }
    EXPECT_EQ(ReadTagFile(dir.filePath("none.inv"), false, kNow).result.message, "Import Portfolio file failed to open");

    // More accounts than the portfolio takes: nothing is added.
    QByteArray many = "x\n";
    // 100 accounts with ids 0 to 99, each with one holding and one buy. The file itself is well
    // formed and reads without error; the limit is met only when it is applied to a portfolio that
    // already has an account.
    for (int i = 0; i < 100; ++i)
        many += Account(i, "Acct") + Position("IBM", i, 1, 10, "I", 1, i) + Trans(1, "2020-1-1", 1, 1, 1);
    const QString big = Write("big.inv", many);
    const TagFileImport data = ReadTagFile(big, false, kNow);
    ASSERT_TRUE(data.result.ok);
    const Result r = ApplyTagFileImport(fx.model, data, big);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains("big.inv"));
    // Compared once, after all the attempts, since none of them may have changed the portfolio.
    EXPECT_EQ(fx.model.PortfolioText(), before);
}

} // namespace

} // namespace tag_file_import_test
