#include "tests/common/TestUtil.h"
#include "portfolio/core/LastKnownFiles.h"
#include "portfolio/core/PortfolioChanges.h"
#include "portfolio/ui/CPortDoc.h"
#include "tests/portfolio/PortfolioFixture.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstring>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <tuple>
#include <gtest/gtest.h>

namespace portfolio_file_test {

using namespace portfolio;
using namespace portfolio::test;

namespace {

// Saves `model` as the portfolio window saves its portfolio: a window opens on the folder,
// takes the model's tables and saves what changed.
Result SaveAsTheWindowDoes(const PortfolioModel& model, const QString& folder)
{
    CPortDoc doc(folder);
    doc.OnNewDocument();
    doc.Model() = model;
    return doc.SaveAll();
}

// A file as the plain format writes it: six decimals, quoted texts, accounts with ids
// 3 and 7, a "no date" sentinel and a transaction whose day is negative.
QByteArray PlainFormatFile()
{
    const char* lines[] = {
        "",
        "<HEADING>1.1",
        "<LASTUSED>20240601",
        "<SECURE>0",
        "<COUNT>5",
        "<ACCOUNT>3,\"Retirement\",0,1,1,0,1,0.000000,1,\"me@example.com\",1,\"5551234\",2,\"Me\",\"conf\",\"Hello\",0,50.00",
        "<GUID>{00000000-0000-0000-0000-000000000000}",
        "<CASH>1500.000000",
        "<ACCOUNT>7,\"Trading\",0,0,1,0,1,0.000000,2,\"\",0,\"\",-1,\"\",\"\",\"\",0,100.00",
        "<GUID>{00000000-0000-0000-0000-000000000000}",
        "<CASH>-250.000000",
        "<POSITION><CASH>,3,-9999,1.000000,2000.000000,0.000000,-9999,-9999,11,\"\",\"\",\"\",0.000000,-9999,-9999,"
        "-9999.000000,-9999,-9999.000000,2000.000000,-9999.000000,-9999.000000,-9999.000000,0.000000,-9999,-9999,-9999,1",
        "<TRANS>98,2023,1,5,1.000000,2000.000000,0.000000,2000.000000,0,1,1",
        "<POSITION>IBM,7,-9999,7.000000,100.500000,10.000000,-9999,-9999,8,\"International\",\"t2\",\"t3\",-9999.000000,"
        "-9999,-9999,-9999.000000,-9999,150.000000,703.500000,-9999.000000,-9999.000000,-9999.000000,5.000000,-9999,-9999,-9999,2",
        "<TRANS>0,2023,2,1,10.000000,100.000000,5.000000,1005.000000,0,2,2",
        "<TRANS>2,1969,12,31,0.000000,0.000000,0.000000,5.000000,0,2,3",
        "<TRANS>1,2023,3,1,4.000000,110.000000,5.000000,435.000000,0,2,4",
        "<TRANS>19,2023,4,-1,1.000000,0.000000,0.000000,0.000000,0,2,5",
        "<POSITION>\"ms ft\",3,-9999,0.000000,0.000000,0.000000,-9999,-9999,8,\"\",\"\",\"\",-9999.000000,-9999,-9999,"
        "-9999.000000,-9999,-9999.000000,0.000000,-9999.000000,-9999.000000,-9999.000000,0.000000,-9999,-9999,-9999,4",
    };
    QByteArray out;
    for (const char* l : lines)
        out += QByteArray(l) + "\r\n";
    return out;
}

QString FilePath(const QTemporaryDir& dir, const char* name) { return QDir(dir.path()).filePath(QString::fromLatin1(name)); }

void ExpectSameTables(const PortfolioModel& a, const PortfolioModel& b)
{
    ASSERT_EQ(a.Accounts().size(), b.Accounts().size());
    for (size_t i = 0; i < a.Accounts().size(); ++i) {
        const AccountRecord &x = a.Accounts()[i], &y = b.Accounts()[i];
        EXPECT_EQ(x.id, y.id);
        EXPECT_EQ(x.Name(), y.Name());
        EXPECT_EQ(x.cashBalance, y.cashBalance);
        EXPECT_EQ(x.totalEquity, y.totalEquity);
        EXPECT_EQ(x.marginRequirement, y.marginRequirement);
        EXPECT_EQ(std::tie(x.isModel, x.isMargin, x.isExpanded, x.isClosed, x.tracksCash, x.emailAlerts, x.pagerAlerts,
                           x.pagerCarrier),
                  std::tie(y.isModel, y.isMargin, y.isExpanded, y.isClosed, y.tracksCash, y.emailAlerts, y.pagerAlerts,
                           y.pagerCarrier));
        EXPECT_STREQ(x.emailAddress, y.emailAddress);
        EXPECT_STREQ(x.pagerPin, y.pagerPin);
        EXPECT_STREQ(x.pagerFrom, y.pagerFrom);
        EXPECT_STREQ(x.pagerConfirmation, y.pagerConfirmation);
        EXPECT_STREQ(x.emailGreeting, y.emailGreeting);
        EXPECT_EQ(x.openingDate, y.openingDate);
    }
    ASSERT_EQ(a.Positions().size(), b.Positions().size());
    for (size_t i = 0; i < a.Positions().size(); ++i)
        EXPECT_EQ(std::memcmp(&a.Positions()[i], &b.Positions()[i], sizeof(PositionRecord)), 0) << "holding " << i;
    ASSERT_EQ(a.Transactions().size(), b.Transactions().size());
    for (size_t i = 0; i < a.Transactions().size(); ++i) {
        const TransactionRecord &x = a.Transactions()[i], &y = b.Transactions()[i];
        EXPECT_EQ(std::tie(x.positionId, x.kind, x.year, x.month, x.day, x.importedValue),
                  std::tie(y.positionId, y.kind, y.year, y.month, y.day, y.importedValue));
        EXPECT_EQ(std::tie(x.quantity, x.price, x.commission, x.amount, x.openQuantity, x.adjustmentFactor),
                  std::tie(y.quantity, y.price, y.commission, y.amount, y.openQuantity, y.adjustmentFactor));
    }
}

TEST(PortfolioFile, PlainFormatIsReadRenumberedAndRepaired)
{
    QTemporaryDir dir;
    ASSERT_TRUE(testutil::WriteAll(FilePath(dir, "port2.ini"), PlainFormatFile()));
    PortfolioFixture f;
    const LoadOutcome out = f.model.Load(dir.path());
    EXPECT_EQ(out.status, LoadOutcome::Loaded);
    EXPECT_TRUE(out.complete);
    EXPECT_FALSE(out.cashRebuilt);

    const auto& accounts = f.model.Accounts();
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].id, 0);
    EXPECT_EQ(accounts[1].id, 1);
    EXPECT_EQ(accounts[0].Name(), QStringLiteral("Retirement"));
    EXPECT_STREQ(accounts[0].emailGreeting, "Hello");
    EXPECT_EQ(accounts[0].marginRequirement, 50.0f);
    EXPECT_EQ(accounts[0].cashBalance, 1500.0);  // kept as saved
    EXPECT_EQ(accounts[1].cashBalance, -250.0);

    const auto& pos = f.model.Positions();
    ASSERT_EQ(pos.size(), 3u);
    EXPECT_TRUE(pos[0].IsCash());  // the line holding both tags is a holding
    EXPECT_EQ(pos[0].accountId, 0);
    EXPECT_EQ(pos[1].Ticker(), QStringLiteral("IBM"));
    EXPECT_EQ(pos[1].accountId, 1);
    EXPECT_EQ(pos[1].Description(), QStringLiteral("International"));
    EXPECT_EQ(pos[1].highLimit, 150.0);
    EXPECT_EQ(pos[2].Ticker(), QStringLiteral("MSFT"));
    EXPECT_EQ(pos[2].accountId, 0);

    // The sentinel date is read silently; the negative day once, with its message.
    ASSERT_EQ(f.prompts.asked.size(), 1u);
    EXPECT_EQ(f.prompts.asked[0].text,
              "ransaction for IBM has an invalid date. Please review\nthe transactions for IBM and correct the date if "
              "necessary.\n  NOTE: This may generate message that says a short position\nwill be created. This will be "
              "corrected once you edit\nthe date.");
    int earliest = 0;
    for (const TransactionRecord& t : f.model.Transactions())
        if (t.year == 1900 && t.month == 1 && t.day == 1)
            ++earliest;
    EXPECT_EQ(earliest, 2);

    // The file keeps no realised gain: the replay derives it (4 x 10 less commissions 2 + 5).
    EXPECT_DOUBLE_EQ(pos[1].realizedGain, 33);
    EXPECT_DOUBLE_EQ(pos[1].quantity, 7);
    EXPECT_DOUBLE_EQ(pos[1].income, 5);
}

TEST(PortfolioFile, LoadSaveLoadGivesEqualTablesAndTheSameText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(testutil::WriteAll(FilePath(dir, "port2.ini"), PlainFormatFile()));
    PortfolioFixture first;
    first.model.Load(dir.path());
    ASSERT_TRUE(SaveAsTheWindowDoes(first.model, dir.path()).ok);
    const QByteArray saved = testutil::ReadAll(FilePath(dir, "port2.ini"));

    PortfolioFixture second;
    second.model.Load(dir.path());
    EXPECT_TRUE(second.prompts.asked.empty());
    // The save wrote the quote cache: the stock that gets its image back loses its
    // description (its name comes with the quote); everything else reads back the same.
    for (PositionRecord& p : first.model.Positions())
        if (p.Ticker() == "IBM") {
            EXPECT_EQ(p.Description(), "International");
            p.SetDescription(QString());
        }
    ExpectSameTables(first.model, second.model);
    // Read back unchanged, the portfolio is the user's as the file holds it: the window's
    // save leaves port2.ini as it was.
    ASSERT_TRUE(SaveAsTheWindowDoes(second.model, dir.path()).ok);
    EXPECT_EQ(testutil::ReadAll(FilePath(dir, "port2.ini")), saved);
}

TEST(PortfolioFile, WritesHeadingOnePointOneAndSixDecimalsAndTextsWithCommasAndQuotesSurvive)
{
    QTemporaryDir dir;
    PortfolioFixture f;
    f.Account().SetName(QStringLiteral("Smith, \"Joint\" account"));
    std::strcpy(f.Account().emailGreeting, "Hi, \"you\"");
    f.Account().marginRequirement = 33.3333f;
    // A class whose description stays when the holding gets its cached image.
    const int h = f.Holding(QStringLiteral("BRK.B"), kOther);
    f.Position(h).SetDescription(QStringLiteral("Class B, \"the\" other"));
    f.Position(h).highLimit = 123.456789012345;
    f.Record(h, {kBuy, 20, 20.0, 1.0 / 3.0, 0.0});
    f.Account().cashBalance = 1.0 / 3.0;
    ASSERT_TRUE(SaveAsTheWindowDoes(f.model, dir.path()).ok);
    const QList<QByteArray> lines = testutil::ReadAll(FilePath(dir, "port2.ini")).split('\n');
    ASSERT_GT(lines.size(), 8);
    EXPECT_EQ(lines[1], "<HEADING>1.1\r");
    EXPECT_EQ(lines[7], "<CASH>0.333333\r");
    EXPECT_TRUE(lines[5].endsWith(",33.33\r")) << lines[5].constData();
    const auto trans = std::find_if(lines.begin(), lines.end(), [](const QByteArray& l) { return l.startsWith("<TRANS>0,"); });
    ASSERT_NE(trans, lines.end());
    EXPECT_TRUE(trans->contains(",20.000000,0.333333,0.000000,6.666667,")) << trans->constData();

    PortfolioFixture g;
    g.model.Load(dir.path());
    EXPECT_TRUE(g.prompts.asked.empty());
    EXPECT_EQ(g.Account().Name(), QStringLiteral("Smith, \"Joint\" account"));
    EXPECT_STREQ(g.Account().emailGreeting, "Hi, \"you\"");
    EXPECT_EQ(g.Position(0).Description(), QStringLiteral("Class B, \"the\" other"));
    EXPECT_EQ(g.Account().marginRequirement, 33.33f);
    EXPECT_EQ(g.Position(0).highLimit, 123.456789);
}

// Every figure is written as the file always wrote it (QByteArray::number's 'f' form): a
// half at the last decimal goes away from zero, 0.0 and NaN carry no "-", and figures of any
// size keep all their digits. Each goes in as an account's cash (6 decimals) and margin
// requirement (a float, 2 decimals).
TEST(PortfolioFile, FiguresAreWrittenInTheFormTheFileAlwaysHad)
{
    const auto written = [](double cash, float margin) {
        PortfolioFixture f;
        f.Account().cashBalance = cash;
        f.Account().marginRequirement = margin;
        const QList<QByteArray> lines = f.model.PortfolioText().split('\n');
        return std::pair{lines.size() > 7 ? lines[7].chopped(1) : QByteArray(), lines.size() > 5 ? lines[5].chopped(1) : QByteArray()};
    };
    const auto check = [&](double cash, float margin) {
        const auto [cashLine, accountLine] = written(cash, margin);
        EXPECT_EQ(cashLine, "<CASH>" + QByteArray::number(cash, 'f', 6)) << QByteArray::number(cash, 'g', 17).constData();
        EXPECT_TRUE(accountLine.endsWith(',' + QByteArray::number(double(margin), 'f', 2)))
            << accountLine.constData() << " " << QByteArray::number(double(margin), 'g', 9).constData();
    };
    struct Case {
        double cash;
        float margin;
        const char* cashText;
        const char* marginText;
    };
    const Case cases[] = {
        {0.0078125, 0.125f, "0.007813", "0.13"},            // halves: 1/128 and 1/8
        {-0.0078125, -0.375f, "-0.007813", "-0.38"},
        {2.0 + 0.0234375, 342988.125f, "2.023438", "342988.13"},
        {-0.0, -0.0f, "0.000000", "0.00"},
        {-0.0000004, -0.004f, "-0.000000", "-0.00"},
        {0.0000005, 0.005f, "0.000000", "0.00"},            // both held just below the half
        {std::nan(""), -std::nanf(""), "nan", "nan"},
        {-std::numeric_limits<double>::infinity(), std::numeric_limits<float>::infinity(), "-inf", "inf"},
        {1e15 + 0.5, 1e10f, "1000000000000000.500000", "10000000000.00"},
        {4503599627370495.5, 16777217.0f, "4503599627370495.500000", "16777216.00"},
        {-9999.0, -9999.0f, "-9999.000000", "-9999.00"},
    };
    for (const Case& c : cases) {
        const auto [cashLine, accountLine] = written(c.cash, c.margin);
        EXPECT_EQ(cashLine, QByteArray("<CASH>") + c.cashText);
        EXPECT_TRUE(accountLine.endsWith(QByteArray(",") + c.marginText)) << accountLine.constData();
        check(c.cash, c.margin);
    }
    // The user's locale has no say in the file: a point, no group separators.
    for (const char* name : {"en_US", "en_GB", "de_DE", "fr_FR"}) {
        SCOPED_TRACE(name);
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        const auto [cashLine, accountLine] = written(1234567.0078125, 1234.125f);
        EXPECT_EQ(cashLine, "<CASH>1234567.007813");
        EXPECT_TRUE(accountLine.endsWith(",1234.13")) << accountLine.constData();
    }
    QLocale::setDefault(QLocale::c());
    // 1e300 and the smallest double keep every digit.
    const QByteArray huge = written(1e300, 0.0f).first;
    EXPECT_EQ(huge.size(), int(std::strlen("<CASH>")) + 301 + 7);
    EXPECT_TRUE(huge.startsWith("<CASH>10000000000000000525047602552044202487")) << huge.constData();
    check(1e300, 0.0f);
    EXPECT_EQ(written(5e-324, 0.0f).first, "<CASH>0.000000");
    // Halves of every size, and figures with no half, against the form itself.
    uint64_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull; };
    for (int i = 0; i < 300; ++i) {
        const double whole = double(next() >> (12 + i % 52));
        const double half = (double(next() % 64) * 2 + 1) / 128;  // an odd number of 128ths
        check((i % 2 ? -1 : 1) * (whole + half), float((i % 3 ? 1 : -1) * (double(next() % 100000) + (double(next() % 4) * 2 + 1) / 8)));
        double any;
        const uint64_t bits = next();
        std::memcpy(&any, &bits, sizeof any);
        check(std::isfinite(any) ? any : 1.0 / double(bits | 1), float(double(int64_t(next())) / 1e12));
    }
}

// Files of the earlier heading "1.2" keep being read: numbers in their exact form, and
// 12/31/1969 as the date it says.
TEST(PortfolioFile, EarlierExactHeadingIsStillRead)
{
    QByteArray text = PlainFormatFile();
    text.replace("<HEADING>1.1", "<HEADING>1.2");
    text.replace("<CASH>1500.000000", "<CASH>0.3333333333333333");
    QTemporaryDir dir;
    ASSERT_TRUE(testutil::WriteAll(FilePath(dir, "port2.ini"), text));
    PortfolioFixture f;
    EXPECT_EQ(f.model.Load(dir.path()).status, LoadOutcome::Loaded);
    EXPECT_EQ(f.model.Accounts()[0].cashBalance, 0.3333333333333333);
    int sentinel = 0;
    for (const TransactionRecord& t : f.model.Transactions())
        if (t.year == 1969 && t.month == 12 && t.day == 31)
            ++sentinel;
    EXPECT_EQ(sentinel, 1);
}

TEST(PortfolioFile, EverySaveKeepsThePreviousFileAsBackup)
{
    QTemporaryDir dir;
    PortfolioFixture f;
    ASSERT_TRUE(SaveAsTheWindowDoes(f.model, dir.path()).ok);
    const QByteArray first = testutil::ReadAll(FilePath(dir, "port2.ini"));
    EXPECT_FALSE(QFile::exists(FilePath(dir, "port2.ini.bak")));

    f.model.AddAccount(QStringLiteral("Second"));
    ASSERT_TRUE(SaveAsTheWindowDoes(f.model, dir.path()).ok);
    EXPECT_EQ(testutil::ReadAll(FilePath(dir, "port2.ini.bak")), first);
    EXPECT_TRUE(testutil::ReadAll(FilePath(dir, "port2.ini")).contains("\"Second\""));
}

// A file is known by all its bytes: one byte changed in place, its size and time kept, is
// another program's save; a file emptied or removed is too, and an unchanged one is not.
TEST(PortfolioFile, AFileIsKnownByEveryByteItHolds)
{
    QTemporaryDir dir;
    const QString path = FilePath(dir, "port2.ini");
    const QByteArray bytes = PlainFormatFile();
    struct Case {
        const char* what;
        std::function<void()> change;
        bool moved;
    };
    const Case cases[] = {
        {"unchanged", [] {}, false},
        {"rewritten as it was", [&] { ASSERT_TRUE(testutil::WriteAll(path, bytes)); }, false},
        {"a byte changed in the middle", [&] { QByteArray b = bytes; b[b.size() / 2] = b[b.size() / 2] == '1' ? '2' : '1'; ASSERT_TRUE(testutil::WriteAll(path, b)); }, true},
        {"the last byte changed", [&] { QByteArray b = bytes; b[b.size() - 1] = 'x'; ASSERT_TRUE(testutil::WriteAll(path, b)); }, true},
        {"emptied", [&] { ASSERT_TRUE(testutil::WriteAll(path, QByteArray())); }, true},
        {"removed", [&] { ASSERT_TRUE(QFile::remove(path)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(testutil::WriteAll(path, bytes));
        LastKnownFiles files(dir.path());
        files.NotePortfolio({bytes, std::nullopt});
        EXPECT_FALSE(files.Moved(path));
        const QDateTime modified = QFileInfo(path).lastModified();
        c.change();
        if (QFile::exists(path)) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.setFileTime(modified, QFileDevice::FileModificationTime));
        }
        EXPECT_EQ(files.Moved(path), c.moved);
        EXPECT_EQ(files.Match({testutil::ReadAll(path), std::nullopt}), !c.moved && QFile::exists(path));
    }
}

// A line's tag is found wherever it stands: lines indented by another program read as they
// are, and text before a tag leaves the line damaged (the load incomplete), never skipped as blank.
TEST(PortfolioFile, ALinesTagIsFoundWhereverItStands)
{
    PortfolioFixture plain;
    ASSERT_TRUE(plain.model.ReadPortfolioText(PlainFormatFile()).complete);
    for (const char* before : {" ", "\t  ", "x", "<X>", "<CASH"}) {
        SCOPED_TRACE(before);
        QList<QByteArray> lines = PlainFormatFile().split('\n');
        for (QByteArray& l : lines)
            if (l.startsWith('<'))
                l.prepend(before);
        PortfolioFixture f;
        const LoadOutcome outcome = f.model.ReadPortfolioText(lines.join('\n'));
        if (QByteArray(before).trimmed().isEmpty()) {
            EXPECT_TRUE(outcome.complete);
            ExpectSameTables(f.model, plain.model);
        } else {
            EXPECT_FALSE(outcome.complete);
            EXPECT_EQ(outcome.damagedLine, 5);  // the first line read, <COUNT>
            EXPECT_TRUE(f.model.Accounts().empty());
        }
    }
}

// A save knows the files it wrote from their bytes, without reading them back: what it
// hands back is what a later reading finds, byte for byte, so that the window does not take
// its own save for another program's.
TEST(PortfolioFile, ASaveHandsBackTheBytesItPutInPlace)
{
    QTemporaryDir dir;
    PortfolioFixture f;
    const int ibm = f.Holding(QStringLiteral("IBM"));
    f.Record(ibm, Tx{kBuy, 10, 5, 100.0});
    f.Record(ibm, Tx{kBuy, 5, 5, 110.0});  // numbered afresh when written
    f.Position(ibm).SetNotes(QStringLiteral("Kept in the cache"));
    for (int save = 0; save < 2; ++save) {
        PortfolioModel::Written written;
        ASSERT_TRUE(f.model.WriteFiles(dir.path(), &written).ok);
        for (const auto& [name, bytes] : {std::pair{"port2.ini", written.portfolio}, std::pair{"cache2.kwp", written.cache}}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(testutil::ReadAll(FilePath(dir, name)), bytes);
            EXPECT_EQ(FileFingerprint::OfBytes(bytes), FileFingerprint::Of(FilePath(dir, name)));
        }
    }
}

TEST(PortfolioFile, APortfolioThatFailedToLoadIsNeverSavedOverItsFile)
{
    struct Case {
        const char* name;
        std::function<void(const QString& path)> make;
        LoadOutcome::Status status;
        QStringList loadMessages;  // parts of what the user is told
    };
    QByteArray tooMany = PlainFormatFile();
    for (int i = 0; i < 10001; ++i)
        tooMany += "<TRANS>19,2023,5,2,1.000000,0.000000,0.000000,0.000000,0,4," + QByteArray::number(i + 6) + "\r\n";
    QByteArray accounts = PlainFormatFile();
    for (int i = 0; i < 100; ++i)
        accounts += "<ACCOUNT>" + QByteArray::number(10 + i) + ",\"A\",0,0,1,0,1,0.000000,1,\"\",0,\"\",-1,\"\",\"\",\"\",0,100.00\r\n";
    const QByteArray whole = PlainFormatFile();
    const int sellAt = whole.indexOf("<TRANS>1,2023,3,1");
    QByteArray shortLine = whole;
    shortLine.replace("<TRANS>1,2023,3,1,4.000000,110.000000,5.000000,435.000000,0,2,4", "<TRANS>1,2023,3,1,4.000000,110.000000");
    QByteArray noAccount;
    for (const QByteArray& line : whole.split('\n'))
        if (!line.contains("<ACCOUNT>"))
            noAccount += line + '\n';
    noAccount.chop(1);
    const std::vector<Case> cases = {
        {"unreadable", [](const QString& p) { QDir().mkpath(p); }, LoadOutcome::Unreadable, {}},
        {"transaction limit", [&](const QString& p) { testutil::WriteAll(p, tooMany); }, LoadOutcome::Loaded,
         {QStringLiteral("Maximum number of transactions is 10,000")}},
        {"account limit", [&](const QString& p) { testutil::WriteAll(p, accounts); }, LoadOutcome::Loaded,
         {QStringLiteral("Maximum number of accounts per portfolio is 100")}},
        // A copy cut off in the middle of a line, and one cut off right after a tag.
        {"cut in a line", [&](const QString& p) { testutil::WriteAll(p, whole.left(sellAt + 30)); }, LoadOutcome::Loaded,
         {QStringLiteral("Line 17 of %1 could not be read; the portfolio file is damaged.\nThe portfolio is shown as far "
                         "as it could be read, and it will not be saved over that file.")}},
        {"cut after a tag", [&](const QString& p) { testutil::WriteAll(p, whole.left(sellAt + 7)); }, LoadOutcome::Loaded,
         {QStringLiteral("Line 17 of %1 could not be read")}},
        {"a line short of fields", [&](const QString& p) { testutil::WriteAll(p, shortLine); }, LoadOutcome::Loaded,
         {QStringLiteral("Line 17 of %1 could not be read")}},
        {"holdings without an account", [&](const QString& p) { testutil::WriteAll(p, noAccount); }, LoadOutcome::NoAccount,
         {QStringLiteral("%1 holds investments but no account; the portfolio file is damaged.\nIt will not be saved over.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = FilePath(dir, "port2.ini");
        c.make(path);
        // The backup may be the only good copy left.
        const QString backup = FilePath(dir, "port2.ini.bak");
        ASSERT_TRUE(testutil::WriteAll(backup, whole));
        const QByteArray before = testutil::ReadAll(path);
        PortfolioFixture f;
        const LoadOutcome out = f.model.Load(dir.path());
        EXPECT_EQ(out.status, c.status);
        EXPECT_FALSE(out.complete);
        for (const QString& m : c.loadMessages) {
            const QString text = m.contains("%1") ? m.arg(QDir::toNativeSeparators(path)) : m;
            EXPECT_TRUE(std::any_of(f.prompts.asked.begin(), f.prompts.asked.end(),
                                    [&](const auto& asked) { return asked.text.contains(text); }))
                << f.prompts.Texts().join(" | ").toStdString();
        }
        f.prompts.asked.clear();

        f.model.AddAccount(QStringLiteral("New"));
        const Result r = f.model.SaveFiles(dir.path());
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(f.prompts.LastText(), r.message);
        EXPECT_EQ(testutil::ReadAll(path), before);
        EXPECT_EQ(testutil::ReadAll(backup), whole);
    }
}

TEST(PortfolioFile, ADamagedLineIsLeftOutWholeAndNothingOfItBecomesMoney)
{
    // Each line cut short in turn (the rest of the file intact) must read as if the line
    // were not there: no field it lacks turns into -9999 shares, dollars or ids.
    const QList<QByteArray> lines = PlainFormatFile().split('\n');
    for (int k = 1; k < lines.size(); ++k) {
        // Lines of many fields; a cut in the one number of a cash or count line cannot be told.
        const QByteArray line = lines[k].trimmed();
        if (!line.contains("<ACCOUNT>") && !line.contains("<POSITION>") && !line.contains("<TRANS>"))
            continue;
        SCOPED_TRACE(line.constData());
        QByteArray damaged, reference;
        for (int j = 0; j < lines.size(); ++j) {
            const QByteArray& l = lines[j];
            const bool last = j == lines.size() - 1;
            damaged += (j == k ? l.left(l.size() / 2) + "\r" : l) + (last ? "" : "\n");
            // An account left out takes its cash line with it.
            const bool dropped = j == k || (lines[k].contains("<ACCOUNT>") && j == k + 2);
            if (!dropped)
                reference += l + (last ? "" : "\n");
        }
        QTemporaryDir a, b;
        ASSERT_TRUE(testutil::WriteAll(FilePath(a, "port2.ini"), damaged));
        ASSERT_TRUE(testutil::WriteAll(FilePath(b, "port2.ini"), reference));
        PortfolioFixture fa, fb;
        const LoadOutcome out = fa.model.Load(a.path());
        fb.model.Load(b.path());
        EXPECT_FALSE(out.complete);
        EXPECT_EQ(out.damagedLine, k + 1);
        ExpectSameTables(fb.model, fa.model);
        for (const PositionRecord& p : fa.model.Positions())
            EXPECT_NE(p.positionId, MISSING_INT32);
        for (const TransactionRecord& t : fa.model.Transactions())
            EXPECT_FALSE(IsMissing(t.commission) || IsMissing(t.amount) || IsMissing(t.quantity));
    }
}

TEST(PortfolioFile, TheCashOfAnAccountLeftOutGoesNowhere)
{
    QByteArray text = "\r\n<HEADING>1.1\r\n";
    for (int i = 0; i < 101; ++i)
        text += "<ACCOUNT>" + QByteArray::number(i) + ",\"A\",0,0,1,0,1,0.000000,1,\"\",0,\"\",-1,\"\",\"\",\"\",0,100.00\r\n"
              + "<GUID>{00000000-0000-0000-0000-000000000000}\r\n<CASH>" + QByteArray::number(i + 1) + ".000000\r\n";
    PortfolioFixture f;
    f.model.ReadPortfolioText(text);
    ASSERT_EQ(f.model.Accounts().size(), 100u);
    EXPECT_EQ(f.model.Accounts()[99].cashBalance, 100.0);
    EXPECT_EQ(f.model.Accounts()[98].cashBalance, 99.0);
}

TEST(PortfolioFile, EveryTransactionReadIsWrittenBackWithItsNumber)
{
    // Numbers out of order, a transaction whose holding is gone, and one dated before year 1.
    QByteArray text = PlainFormatFile();
    text.replace(",0,1,1\r\n", ",0,1,40\r\n");
    text.replace(",0,2,2\r\n", ",0,2,17\r\n");
    text.replace(",0,2,3\r\n", ",0,2,23\r\n");
    text.replace(",0,2,4\r\n", ",0,2,8\r\n");
    text.replace(",0,2,5\r\n", ",0,2,31\r\n");
    text += "<TRANS>0,2022,7,1,3.000000,50.000000,1.000000,151.000000,0,77,12\r\n";
    QTemporaryDir dir;
    ASSERT_TRUE(testutil::WriteAll(FilePath(dir, "port2.ini"), text));
    PortfolioFixture f;
    ASSERT_TRUE(f.model.Load(dir.path()).complete);
    ASSERT_EQ(f.model.Transactions().size(), 6u);
    for (TransactionRecord& t : f.model.Transactions())
        if (t.sequence == 31)
            t.year = 0, t.month = 0, t.day = 0;
    ASSERT_TRUE(SaveAsTheWindowDoes(f.model, dir.path()).ok);

    auto numbers = [](const QByteArray& file) {
        std::map<int, QByteArray> out;  // number -> kind, holding
        for (const QByteArray& line : file.split('\n'))
            if (line.startsWith("<TRANS>")) {
                const QList<QByteArray> fields = line.trimmed().mid(7).split(',');
                out[fields.last().toInt()] = fields[0] + '/' + fields[9];
            }
        return out;
    };
    const std::map<int, QByteArray> expected = {{40, "98/1"}, {17, "0/2"}, {23, "2/2"}, {8, "1/2"}, {31, "19/2"}, {12, "0/77"}};
    const QByteArray saved = testutil::ReadAll(FilePath(dir, "port2.ini"));
    EXPECT_EQ(numbers(saved), expected);

    // Read again, the file keeps its numbers and its holding-less transaction; a new
    // transaction takes the next free number.
    PortfolioFixture g;
    g.model.Load(dir.path());
    ASSERT_EQ(g.model.Transactions().size(), 6u);
    TransactionEntry e;
    e.kind = kBuy, e.date = QDate(2024, 1, 2), e.quantity = 1, e.price = 10, e.amount = 10;
    ASSERT_TRUE(g.model.AddTransaction(1, e).ok);
    ASSERT_TRUE(SaveAsTheWindowDoes(g.model, dir.path()).ok);
    std::map<int, QByteArray> more = expected;
    more[41] = "0/2";
    EXPECT_EQ(numbers(testutil::ReadAll(FilePath(dir, "port2.ini"))), more);
}

TEST(PortfolioFile, ADamagedFileOnDiskNeverReplacesTheBackup)
{
    QTemporaryDir dir;
    const QByteArray good = PlainFormatFile();
    ASSERT_TRUE(testutil::WriteAll(FilePath(dir, "port2.ini"), good));
    PortfolioFixture f;
    ASSERT_TRUE(f.model.Load(dir.path()).complete);
    // Since the load, the file on disk was cut short; the backup is the good copy.
    ASSERT_TRUE(testutil::WriteAll(FilePath(dir, "port2.ini"), good.left(good.size() / 2)));
    ASSERT_TRUE(testutil::WriteAll(FilePath(dir, "port2.ini.bak"), good));
    ASSERT_TRUE(SaveAsTheWindowDoes(f.model, dir.path()).ok);
    EXPECT_EQ(testutil::ReadAll(FilePath(dir, "port2.ini.bak")), good);
    EXPECT_EQ(testutil::ReadAll(FilePath(dir, "port2.ini")), f.model.PortfolioText());
}

TEST(PortfolioFile, TextsWindows1252CannotHoldAreRefused)
{
    PortfolioFixture f;
    const Result r = f.model.AddAccount(QString::fromUtf8("Счёт"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QString::fromUtf8("\"Счёт\" holds characters that cannot be saved: Счёт\nPlease use the letters, "
                                           "digits and signs of Western European languages only."));
    EXPECT_EQ(f.prompts.LastText(), r.message);
    EXPECT_EQ(f.model.Accounts().size(), 1u);
    EXPECT_EQ(f.Holding(QString::fromUtf8("ДОМ")), -1);
    EXPECT_TRUE(f.model.Positions().empty());
    // Western European text is stored as it stands.
    EXPECT_TRUE(f.model.AddAccount(QString::fromUtf8("Café € Müller")).ok);
    EXPECT_EQ(f.model.Accounts().back().Name(), QString::fromUtf8("Café € Müller"));
}

TEST(PortfolioFile, ZeroCashIsRebuiltFromTheTransactions)
{
    QTemporaryDir dir;
    QByteArray text = PlainFormatFile();
    text.replace("<CASH>1500.000000", "<CASH>0.000000");
    ASSERT_TRUE(testutil::WriteAll(FilePath(dir, "port2.ini"), text));
    PortfolioFixture f;
    const LoadOutcome out = f.model.Load(dir.path());
    EXPECT_TRUE(out.cashRebuilt);
    EXPECT_DOUBLE_EQ(f.model.Accounts()[0].cashBalance, 2000);                      // the deposit
    EXPECT_DOUBLE_EQ(f.model.Accounts()[1].cashBalance, -1005 + 5 + 435);             // IBM's history
}

TEST(PortfolioFile, AFileWithoutAccountsAsksForANewAccount)
{
    QTemporaryDir dir;
    QByteArray text;
    for (const QByteArray& line : PlainFormatFile().split('\n'))
        if (!line.contains("<ACCOUNT>"))
            text += line + '\n';
    ASSERT_TRUE(testutil::WriteAll(FilePath(dir, "port2.ini"), text));
    PortfolioFixture f;
    EXPECT_EQ(f.model.Load(dir.path()).status, LoadOutcome::NoAccount);
    QTemporaryDir empty;
    EXPECT_EQ(f.model.Load(empty.path()).status, LoadOutcome::NoFile);
}

// --- quote cache -------------------------------------------------------------------

struct CachedPortfolio : PortfolioFixture {
    explicit CachedPortfolio(const QString& ticker)
    {
        const int h = Holding(ticker);
        Record(h, {kBuy, 20, 10, 10, 0});
        PositionRecord& p = Position(h);
        p.lastPrice = 12.5;
        p.SetName(QStringLiteral("Company ") + ticker);
        p.lowLimit = 9;
        p.alertFlags[0] = 1;
        p.tevrantRank = 2;
        p.onTicker = 1;
    }
};

TEST(QuoteCache, QuotesAlertsAndRanksComeBackWithTheirHolding)
{
    QTemporaryDir dir;
    CachedPortfolio saved(QStringLiteral("XYZ"));
    ASSERT_TRUE(SaveAsTheWindowDoes(saved.model, dir.path()).ok);

    const QByteArray cache = testutil::ReadAll(FilePath(dir, "cache2.kwp"));
    ASSERT_EQ(cache.size(), 12 + 1288);
    for (int off : {113, 164, 220, 308, 611, 1284})
        EXPECT_EQ(cache.at(12 + off), '\0') << off;

    PortfolioFixture f;
    const LoadOutcome out = f.model.Load(dir.path());
    EXPECT_TRUE(out.cacheApplied);
    ExpectSameTables(saved.model, f.model);
}

TEST(QuoteCache, ACacheThatDoesNotMatchChangesNothing)
{
    QTemporaryDir mine, other;
    PortfolioFixture plain;
    const int h = plain.Holding(QStringLiteral("XYZ"));
    plain.Record(h, {kBuy, 20, 10, 10, 0});
    ASSERT_TRUE(SaveAsTheWindowDoes(plain.model, mine.path()).ok);
    PortfolioFixture reference;
    reference.model.Load(mine.path());

    // Another portfolio's cache, one whose holding carries the same id under another
    // ticker, and the same image as another program leaves it (naming no portfolio).
    CachedPortfolio another(QStringLiteral("ABC"));
    ASSERT_TRUE(SaveAsTheWindowDoes(another.model, other.path()).ok);
    QByteArray unnamed = testutil::ReadAll(FilePath(other, "cache2.kwp"));
    unnamed.replace(12 + 113, 31, QByteArray(31, '\0'));
    for (const QByteArray& cache : {testutil::ReadAll(FilePath(other, "cache2.kwp")), unnamed}) {
        ASSERT_TRUE(testutil::WriteAll(FilePath(mine, "cache2.kwp"), cache));
        PortfolioFixture f;
        EXPECT_FALSE(f.model.Load(mine.path()).cacheApplied);
        ExpectSameTables(reference.model, f.model);
    }
}

// A holding's image as another program writes it into cache2.kwp, byte by byte: 1288
// bytes, little-endian, zero where nothing is set.
template <class T>
void PutAt(QByteArray& bytes, int offset, T value)
{
    qToLittleEndian(value, bytes.data() + offset);
}

QByteArray ForeignImage(int32_t positionId, const char* ticker, const char* comment, double lowLimit)
{
    QByteArray image(1288, '\0');
    image.replace(87, int(std::strlen(ticker)), ticker);     // ticker[10]
    image.replace(611, int(std::strlen(comment)), comment);  // notes[181]
    PutAt(image, 824, lowLimit);                             // lowLimit
    PutAt(image, 924, int32_t(1));                           // alertFlags[0]
    PutAt(image, 1280, positionId);                          // positionId
    return image;
}

QByteArray Stamp(double date)
{
    QByteArray stamp(12, '\0');
    PutAt(stamp, 0, date);
    return stamp;
}

// Three holdings saved to port2.ini alone, with the ids the reader gives them.
struct ThreeHoldings {
    ThreeHoldings()
    {
        for (const char* t : {"XYZ", "ABC", "QRS"}) {
            const int h = saved.Holding(QString::fromLatin1(t));
            saved.Record(h, {kBuy, 20, 10, 10, 0});
        }
        EXPECT_TRUE(SaveAsTheWindowDoes(saved.model, dir.path()).ok);
        reference.model.Load(dir.path());
        for (const PositionRecord& p : reference.model.Positions())
            ids[p.Ticker().trimmed()] = p.positionId;
    }
    const PositionRecord& In(const PortfolioFixture& f, const char* ticker) const
    {
        for (const PositionRecord& p : f.model.Positions())
            if (p.Ticker().trimmed() == QLatin1String(ticker))
                return p;
        ADD_FAILURE() << ticker;
        return f.model.Positions().front();
    }

    QTemporaryDir dir;
    PortfolioFixture saved, reference;
    std::map<QString, int32_t> ids;
};

TEST(QuoteCache, AnotherProgramsCacheIsAppliedToTheHoldingsWhoseIdAndTickerItHolds)
{
    ThreeHoldings h;
    ASSERT_EQ(h.ids.size(), 3u);
    // Out of table order, with an image under ABC's id but another ticker and one under
    // XYZ's ticker but another id.
    const QByteArray cache = Stamp(45292.75) + ForeignImage(h.ids["QRS"], "QRS", "spin-off due", 9.5) +
                             ForeignImage(h.ids["ABC"], "DEF", "not ABC's", 1) + ForeignImage(h.ids["XYZ"] + 10, "XYZ", "not XYZ's", 2) +
                             ForeignImage(h.ids["XYZ"], "xyz", "watch the margin", 3);
    ASSERT_TRUE(testutil::WriteAll(FilePath(h.dir, "cache2.kwp"), cache));

    PortfolioFixture f;
    EXPECT_TRUE(f.model.Load(h.dir.path()).cacheApplied);
    EXPECT_EQ(f.model.QuoteCacheStamp(), 45292.75);
    const struct {
        const char* ticker;
        QString comment;
        double lowLimit;
        int32_t alert;
    } expected[] = {{"QRS", "spin-off due", 9.5, 1},
                    {"XYZ", "watch the margin", 3, 1},
                    {"ABC", h.In(h.reference, "ABC").Notes(), h.In(h.reference, "ABC").lowLimit, h.In(h.reference, "ABC").alertFlags[0]}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.ticker);
        const PositionRecord& p = h.In(f, e.ticker);
        EXPECT_EQ(p.Notes(), e.comment);
        EXPECT_EQ(p.lowLimit, e.lowLimit);
        EXPECT_EQ(p.alertFlags[0], e.alert);
        EXPECT_EQ(p.quantity, 10);  // the holding's own figures stay port2.ini's
    }

    // Written back in the same layout, which reads back the same.
    ASSERT_TRUE(SaveAsTheWindowDoes(f.model, h.dir.path()).ok);
    const QByteArray written = testutil::ReadAll(FilePath(h.dir, "cache2.kwp"));
    EXPECT_EQ(written.size(), 12 + 3 * 1288);
    EXPECT_EQ(written.left(12), Stamp(45292.75));
    PortfolioFixture again;
    EXPECT_TRUE(again.model.Load(h.dir.path()).cacheApplied);
    ExpectSameTables(f.model, again.model);
}

TEST(QuoteCache, ACacheOfTheEarlierHeaderedLayoutIsStillRead)
{
    ThreeHoldings h;
    QByteArray header("PRYXQC02", 8);
    header += QByteArray(40, '\0');
    PutAt(header, 8, uint32_t(1288));  // record size
    PutAt(header, 12, uint32_t(1));    // count
    PutAt(header, 16, 45000.5);        // stamp date (status 0)
    ASSERT_TRUE(testutil::WriteAll(FilePath(h.dir, "cache2.kwp"), header + ForeignImage(h.ids["ABC"], "ABC", "kept from before", 4)));

    PortfolioFixture f;
    EXPECT_TRUE(f.model.Load(h.dir.path()).cacheApplied);
    EXPECT_EQ(f.model.QuoteCacheStamp(), 45000.5);
    EXPECT_EQ(h.In(f, "ABC").Notes(), "kept from before");
    EXPECT_EQ(h.In(f, "ABC").lowLimit, 4);
    EXPECT_EQ(h.In(f, "QRS").Notes(), h.In(h.reference, "QRS").Notes());
}

// A symbol that comes with characters that are not printable (typed or pasted with a tab or a
// control character, read from a port2.ini or an import with a stray byte) keeps only its
// printable ones, so that the quote cache written with it reads back whole: a cache holding
// such a symbol is refused as damaged, with every holding's comment and alerts in it.
TEST(QuoteCache, ASymbolKeepsOnlyItsPrintableCharactersSoItsCacheReadsBack)
{
    QTemporaryDir dir;
    PortfolioFixture f;
    const int typed = f.Holding(QStringLiteral("ab\tc") + QChar(0x81) + QChar(0x7f));
    EXPECT_EQ(f.Position(typed).Ticker(), "ABC");
    f.Record(typed, {kBuy, 20, 10, 10, 0});
    f.Position(typed).SetNotes(QStringLiteral("typed with a tab"));
    const int read = f.Holding(QStringLiteral("QR"));
    f.Record(read, {kBuy, 20, 5, 10, 0});
    QByteArray text = f.model.PortfolioText();
    ASSERT_TRUE(text.contains("<POSITION>QR,"));
    text.replace("<POSITION>QR,", "<POSITION>\"Q\x01\x8dR\t\",");
    ASSERT_TRUE(testutil::WriteAll(FilePath(dir, "port2.ini"), text));

    PortfolioFixture first;
    first.model.Load(dir.path());
    ASSERT_EQ(first.model.Positions().size(), 2u);
    EXPECT_EQ(first.model.Positions()[1].Ticker(), "QR");
    first.model.Positions()[0].SetNotes(QStringLiteral("typed with a tab"));
    first.model.Positions()[1].SetNotes(QStringLiteral("read with a stray byte"));
    ASSERT_TRUE(SaveAsTheWindowDoes(first.model, dir.path()).ok);
    PortfolioFixture again;
    const LoadOutcome out = again.model.Load(dir.path());
    EXPECT_TRUE(out.cacheApplied);
    EXPECT_EQ(out.cacheKeptAside, QString());
    EXPECT_EQ(again.model.Positions()[0].Notes(), "typed with a tab");
    EXPECT_EQ(again.model.Positions()[1].Notes(), "read with a stray byte");
}

TEST(QuoteCache, OnlyQuoteAlertAndRankFieldsAreTaken)
{
    QTemporaryDir dir;
    CachedPortfolio saved(QStringLiteral("XYZ"));
    ASSERT_TRUE(SaveAsTheWindowDoes(saved.model, dir.path()).ok);
    // A stale cache: its image of the holding carries other figures and settings.
    QByteArray cache = testutil::ReadAll(FilePath(dir, "cache2.kwp"));
    PositionRecord image;
    std::memcpy(&image, cache.constData() + 12, sizeof image);
    image.quantity = 999;
    image.costBasis = 1;
    image.accountId = 42;
    image.highLimit = 77;
    image.SetDescription(QStringLiteral("stale"));
    cache.replace(12, sizeof image, QByteArray(reinterpret_cast<const char*>(&image), sizeof image));
    ASSERT_TRUE(testutil::WriteAll(FilePath(dir, "cache2.kwp"), cache));

    PortfolioFixture f;
    EXPECT_TRUE(f.model.Load(dir.path()).cacheApplied);
    const PositionRecord& p = f.model.Positions()[0];
    EXPECT_EQ(p.quantity, 10);
    EXPECT_EQ(p.costBasis, 100);
    EXPECT_EQ(p.accountId, 0);
    EXPECT_TRUE(IsMissing(p.highLimit));
    EXPECT_EQ(p.Description(), QString());
    EXPECT_EQ(p.lastPrice, 12.5);
    EXPECT_EQ(p.Name(), QStringLiteral("Company XYZ"));
}

} // namespace

} // namespace portfolio_file_test
