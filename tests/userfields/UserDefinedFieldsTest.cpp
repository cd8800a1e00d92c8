// Definitions files and the computation of the user slots of a company table.
#include "userfields/core/UserDefinedFields.h"

#include "UserFieldsFixture.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/CompanyFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace user_defined_fields_test {

namespace {

// Definitions files, the user slots of a small company table and the messages shown to the user
// are checked together. A test builds three companies in memory, sets formulas directly or through
// a working copy in a temporary folder, and runs a UserDefinedFields object on them. Results are
// read back from the slots, from the written files and from the scripted prompts, which stand for
// the message boxes and file dialogs. Interactive runs report errors there, while batch runs leave
// missing values without a message.
constexpr int kFieldsBaseYear = 2003;

// Googletest builds a new fixture for each test, so folder, table and prompts start empty.
struct UserFieldsTest : ::testing::Test {
    QTemporaryDir dir;
    CompanyTable table;
    prompts::ScriptedPrompts prompts;

    QString Path(const char* name) const { return QDir(dir.path()).filePath(name); }
    QString WorkingCopy() const { return userfieldfile::WorkingCopyPath(dir.path()); }

    // Three companies: Beta 0.5 / missing / 2, Stock Price 10 / 20 / 40.
    void ThreeCompanies()
    {
        const float betas[] = {0.5f, MISSING_VALUE, 2.0f};
        const float prices[] = {10, 20, 40};
        const char* names[] = {"Alpha Co", "Beta Co", "Gamma Co"};
        for (int i = 0; i < 3; ++i) {
            CompanyRecord r = fixture::Company(100 + i, names[i]);
            r.beta = betas[i];
            r.lastPrice = prices[i];
            testutil::Append(table, r);
        }
    }
    // One value per company in record order, so a result can be compared as a whole vector.
    std::vector<float> Slots(int field) const
    {
        std::vector<float> out;
        for (int r = 0; r < table.RecordCount(); ++r)
            out.push_back(table.Record(r).userValues[field]);
        return out;
    }
    // Slots beyond the given list keep their default names and have no formula. ASSERT_TRUE leaves
    // only this helper, so after a failed write the calling test still runs on.
    void WriteDefinitions(const std::vector<std::pair<QString, QString>>& fields)
    {
        UserFieldDefinitions defs = userfieldfile::Defaults();
        for (std::size_t n = 0; n < fields.size(); ++n) {
            defs[n].SetName(fields[n].first);
            defs[n].SetFormula(fields[n].second);
        }
        ASSERT_TRUE(userfieldfile::Write(WorkingCopy(), defs));
    }
};

constexpr float M = MISSING_VALUE;

} // namespace

TEST_F(UserFieldsTest, MissingWorkingCopyIsCreatedWithDefaults)
{
    const QStringList captions = userfieldfile::LoadColumnCaptions(dir.path());
    ASSERT_EQ(captions.size(), 20);
    EXPECT_EQ(captions.first(), "User-Defined 1");
    EXPECT_EQ(captions.last(), "User-Defined 20");
    // This is 20 definitions of 1128 bytes.
    EXPECT_EQ(QFileInfo(WorkingCopy()).size(), 22560);

    UserFieldDefinitions defs;
    ASSERT_TRUE(userfieldfile::Read(WorkingCopy(), defs));
    const QByteArray bytes = testutil::ReadAll(WorkingCopy());
    const double unset = -9999.0;
    // These are the eight bytes of -9999.0 as this machine stores a double, so the file is
    // expected in the same byte order.
    const QByteArray unsetBytes(reinterpret_cast<const char*>(&unset), sizeof unset);
    for (int n = 0; n < 20; ++n) {
        EXPECT_EQ(defs[n].Name(), QStringLiteral("User-Defined %1").arg(n + 1));
        EXPECT_FALSE(defs[n].HasFormula());
        // The two doubles after the formula are written unset.
        EXPECT_EQ(bytes.mid(1128 * n + 1112, 8), unsetBytes) << n;
        EXPECT_EQ(bytes.mid(1128 * n + 1120, 8), unsetBytes) << n;
    }
    // Record n starts at 1128 n: the name of record 19 sits at byte 21432.
    EXPECT_EQ(bytes.mid(21432, 16), QByteArray("User-Defined 20\0", 16));
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(UserFieldsTest, FileRoundTripClearsOldTextAfterTheTerminator)
{
    UserFieldDefinitions defs = userfieldfile::Defaults();
    defs[0].SetName("A much longer name");
    defs[0].SetFormula("Stock Price * 2 + Beta");
    // Old text behind a shorter one stays in memory but is not written out.
    std::memcpy(defs[1].Bytes(), "Short\0old tail", 14);
    ASSERT_TRUE(userfieldfile::Write(WorkingCopy(), defs));
    const QByteArray bytes = testutil::ReadAll(WorkingCopy());
    ASSERT_EQ(bytes.size(), 22560);
    // Five letters and nine zeros: bytes 6 to 13 held the old tail in memory and have to be
    // cleared on writing.
    EXPECT_EQ(bytes.mid(1128, 14), QByteArray("Short\0\0\0\0\0\0\0\0\0", 14));

    UserFieldDefinitions back = userfieldfile::Defaults();
    ASSERT_TRUE(userfieldfile::Read(WorkingCopy(), back));
    EXPECT_EQ(back[0].Name(), "A much longer name");
    EXPECT_EQ(back[0].FormulaText(), "Stock Price * 2 + Beta");
    EXPECT_EQ(back[1].Name(), "Short");
}

TEST_F(UserFieldsTest, UnreadableFilesChangeNothing)
{
    UserFieldDefinitions defs = userfieldfile::Defaults();
    defs[0].SetFormula("1+1");
    testutil::WriteAll(Path("short.kwu"), QByteArray(22559, 'x'));
    struct Case {
        QString path;
        int number;
        const char* message;
    };
    const std::vector<Case> cases = {
        {Path("short.kwu"), 2, "Unable to load User-defined file -  read failure - 002!"},
        {Path("none.kwu"), 1, "Unable to load User-defined file -  read failure - 001!"},
    };
    for (const Case& c : cases) {
        // The number passed in comes back as three digits at the end of the message. The same defs
        // go through both cases, so the checks below show that neither failed read touched them.
        const Result r = userfieldfile::Read(c.path, defs, c.number);
        EXPECT_FALSE(r);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(defs[0].FormulaText(), "1+1");
        EXPECT_EQ(defs[0].Name(), "User-Defined 1");
    }
    // A folder where the file should be cannot be written.
    QDir(dir.path()).mkpath("taken.kwu");
    const Result w = userfieldfile::Write(Path("taken.kwu"), defs, 7);
    EXPECT_EQ(w.message, "Unable to save User-defined file -  write failure - 007!");
}

// The edits to definition 2 exist in memory alone, and the value 3 sits in a slot without a
// formula; the reset has to drop both.
TEST_F(UserFieldsTest, ResetAllEmptiesEverySlotAndSavesBothFiles)
{
    ThreeCompanies();
    table.Record(1).userValues[5] = 3;
    UserDefinedFields fields(table, dir.path(), kFieldsBaseYear);
    fields.Definitions()[2].SetName("Mine");
    fields.Definitions()[2].SetFormula("1");
    fields.ResetAllDefinitions();
    for (int n = 0; n < 20; ++n)
        EXPECT_EQ(Slots(n), (std::vector<float>{M, M, M})) << n;
    EXPECT_EQ(QFileInfo(WorkingCopy()).size(), 22560);
    // Three company records of 1192 bytes, so the company data was saved along with the
    // definitions.
    EXPECT_EQ(QFileInfo(Path("static.kwd")).size(), 3 * 1192);
    UserFieldDefinitions defs;
    ASSERT_TRUE(userfieldfile::Read(WorkingCopy(), defs));
    EXPECT_EQ(defs[2].Name(), "User-Defined 3");
    EXPECT_FALSE(defs[2].HasFormula());
}

TEST_F(UserFieldsTest, SaveToChosenFile)
{
    ThreeCompanies();
    WriteDefinitions({{"Doubled", "Stock Price*2"}});
    UserDefinedFields fields(table, dir.path(), kFieldsBaseYear);

    // Cancel writes no definitions; the company data is written all the same.
    fields.SaveDefinitions(false);
    // No file answer was queued, which acts as a cancelled dialog; the request itself is still
    // recorded.
    ASSERT_EQ(prompts.fileRequests.size(), 1u);
    EXPECT_EQ(prompts.fileRequests[0].caption, "Save User-defined Data");
    EXPECT_EQ(prompts.fileRequests[0].directory, dir.path());
    EXPECT_TRUE(QFile::exists(Path("static.kwd")));
    EXPECT_EQ(QDir(dir.path()).entryList({"*.kwu"}), QStringList{"udv30.kwu"});

    // A name without extension gets ".kwu"; the loaded working copy is what is saved.
    prompts.fileAnswers.push_back(Path("mine"));
    fields.SaveDefinitions(false);
    UserFieldDefinitions saved;
    // The test did not load the definitions itself, so the formula read back shows that the object
    // had taken them from the working copy.
    ASSERT_TRUE(userfieldfile::Read(Path("mine.kwu"), saved));
    EXPECT_EQ(saved[0].FormulaText(), "Stock Price*2");
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(UserFieldsTest, ImportRecomputesAndSavesOrChangesNothing)
{
    ThreeCompanies();
    UserFieldDefinitions other = userfieldfile::Defaults();
    other[0].SetName("Price plus one");
    other[0].SetFormula("Stock Price + 1");
    ASSERT_TRUE(userfieldfile::Write(Path("other.dat"), other));
    testutil::WriteAll(Path("short.kwu"), QByteArray(100, '\0'));

    UserDefinedFields fields(table, dir.path(), kFieldsBaseYear);
    fields.ImportDefinitions(); // cancelled
    prompts.fileAnswers.push_back(Path("short.kwu"));
    fields.ImportDefinitions();
    // One message after two imports: the cancelled one said nothing.
    EXPECT_EQ(prompts.Texts(), QStringList{"Unable to load User-defined file -  read failure - 002!"});
    EXPECT_EQ(Slots(0), (std::vector<float>{M, M, M}));
    // A failed import stops before it computes or writes, hence no working copy and no company
    // data.
    EXPECT_FALSE(QFile::exists(WorkingCopy()));
    EXPECT_FALSE(QFile::exists(Path("static.kwd")));

    prompts.fileAnswers.push_back(Path("other.dat")); // any extension is taken
    fields.ImportDefinitions();
    // Prices 10, 20 and 40 plus one, computed by the import itself without a call to Calculate.
    EXPECT_EQ(Slots(0), (std::vector<float>{11, 21, 41}));
    UserFieldDefinitions working;
    ASSERT_TRUE(userfieldfile::Read(WorkingCopy(), working));
    EXPECT_EQ(working[0].Name(), "Price plus one");
    EXPECT_TRUE(QFile::exists(Path("static.kwd")));
}

TEST_F(UserFieldsTest, AWorkingCopyThatFailedToLoadIsNotWrittenOverUntilTheUserChooses)
{
    ThreeCompanies();
    const QByteArray damaged(22559, 'x');  // one byte short
    ASSERT_TRUE(testutil::WriteAll(WorkingCopy(), damaged));
    const QString refusal = QDir::toNativeSeparators(WorkingCopy())
                          + " could not be read, so it was not written over. Open a user-defined file or reset all "
                            "fields to replace it.";

    UserDefinedFields fields(table, dir.path(), kFieldsBaseYear);
    fields.LoadDefinitions();
    EXPECT_EQ(prompts.Texts(), QStringList{"Unable to load User-defined file -  read failure - 001!"});
    EXPECT_TRUE(fields.WorkingCopyUnreadable());
    fields.Definitions()[0].SetFormula("Stock Price");
    // Calculate also tries to write the definitions. After the failed load that write is refused
    // with a message, because it would replace the user's file with defaults and one new formula.
    fields.Calculate();
    EXPECT_EQ(prompts.LastText(), refusal);
    EXPECT_EQ(testutil::ReadAll(WorkingCopy()), damaged);
    EXPECT_EQ(Slots(0), (std::vector<float>{10, 20, 40}));  // the computation itself still runs

    // The same after the silent load of a list's opening.
    UserDefinedFields opening(table, dir.path(), kFieldsBaseYear);
    // This load reports through its result instead of a prompt, but the object still has to
    // remember the failure for the Calculate that follows.
    EXPECT_FALSE(opening.LoadAndRecalculate().ok);
    opening.Calculate();
    EXPECT_EQ(testutil::ReadAll(WorkingCopy()), damaged);

    // Resetting every field is the user's choice to start again.
    fields.ResetAllDefinitions();
    UserFieldDefinitions written;
    EXPECT_TRUE(userfieldfile::Read(WorkingCopy(), written).ok);
    EXPECT_FALSE(fields.WorkingCopyUnreadable());
}

TEST_F(UserFieldsTest, LoadWithoutWorkingCopyUsesTheListNames)
{
    ThreeCompanies();
    UserDefinedFields fields(table, dir.path(), kFieldsBaseYear);
    // Two names are given for twenty slots: they fill the first two, and the rest keep their
    // defaults.
    fields.LoadDefinitions({"First", "Second"});
    EXPECT_TRUE(fields.DefinitionsLoaded());
    UserFieldDefinitions written;
    ASSERT_TRUE(userfieldfile::Read(WorkingCopy(), written));
    EXPECT_EQ(written[0].Name(), "First");
    EXPECT_EQ(written[1].Name(), "Second");
    EXPECT_EQ(written[2].Name(), "User-Defined 3");
}

TEST_F(UserFieldsTest, StoredResults)
{
    ThreeCompanies(); // Beta 0.5 / missing / 2, Stock Price 10 / 20 / 40
    UserDefinedFields fields(table, dir.path(), kFieldsBaseYear);
    struct Case {
        const char* text;
        std::vector<float> expected;
    };
    // Alpha has Beta 0.5, so Beta - 0.5 divides by zero and gives missing, while Gamma gives 40 /
    // 1.5. "Stock Price>15 AND Beta" multiplies the comparison by Beta: 0 * 0.5 = 0 for Alpha and
    // 1 * 2 = 2 for Gamma. 9999 and -9998.5 lie close to the missing marker but are stored as
    // ordinary values.
    const std::vector<Case> cases = {
        {"9999", {9999, 9999, 9999}},
        {"-9998.5", {-9998.5f, -9998.5f, -9998.5f}},
        {"9998.5", {9998.5f, 9998.5f, 9998.5f}},
        {"-Beta*2", {-1, M, -4}},
        {"2*-Beta", {-1, M, -4}},
        {"Stock Price / (Beta - 0.5)", {M, M, 40.0f / 1.5f}},
        {"(Beta>1) OR (Beta<2)", {1, M, 1}},
        {"Stock Price>15 AND Beta", {0, M, 2}},
        {"MAX(Stock Price, 25)", {25, 25, 40}},
        {"POW(10, 300)", {M, M, M}}, // beyond the float range
        {"User Defined 1", {M, M, M}}, // its own slot, emptied before computing
    };
    for (const Case& c : cases) {
        fields.Definitions()[0].SetFormula(c.text);
        // Calculate and Verify work on the current field; tests that set none rely on field 0
        // being current at the start.
        fields.SetCurrentField(0);
        fields.Calculate();
        EXPECT_EQ(Slots(0), c.expected) << c.text;
        EXPECT_EQ(fields.Definitions()[0].FormulaText(), c.text);
    }
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
}

TEST_F(UserFieldsTest, InteractiveErrorsAreShownOnceBatchErrorsSilently)
{
    ThreeCompanies();
    UserDefinedFields fields(table, dir.path(), kFieldsBaseYear);
    struct Case {
        const char* text;
        const char* message;
        prompts::Icon icon;
    };
    const std::vector<Case> cases = {
        {"Stock Price + Unknown", "Error: syntax error!\n", prompts::Icon::Warning},
        {"Stock Price + *", "Error: syntax error!\n", prompts::Icon::Warning},  // one trailing operator is dropped
        {"Price Gain%", "Error: syntax error!\n", prompts::Icon::Warning},
        {"(Beta + 1", "Error: mismatched parenthesis!\n", prompts::Icon::None},
        {"Foo(Beta)", "Error: invalid function name!\n", prompts::Icon::Warning},
        {"AVG()", "Error: invalid number of arguments!\n", prompts::Icon::Warning},
        {"0x12345", "Error: hex overflow!\n", prompts::Icon::Warning},
    };
    for (const Case& c : cases) {
        // The slots are filled with 5 so that the missing values found later must come from the
        // failed computation.
        for (int r = 0; r < 3; ++r)
            table.Record(r).userValues[1] = 5;
        prompts.asked.clear();
        fields.Definitions()[1].SetFormula(c.text);
        fields.SetCurrentField(1);
        fields.Calculate();
        // The formula fails for three companies, but the user sees one message.
        ASSERT_EQ(prompts.asked.size(), 1u) << c.text;
        EXPECT_EQ(prompts.asked[0].text, c.message) << c.text;
        EXPECT_EQ(prompts.asked[0].icon, c.icon) << c.text;
        EXPECT_EQ(Slots(1), (std::vector<float>{M, M, M})) << c.text;
        EXPECT_EQ(fields.Definitions()[1].FormulaText(), c.text); // never rewritten

        // Filled again, since the slots are already missing after Calculate and the batch check
        // would prove nothing.
        for (int r = 0; r < 3; ++r)
            table.Record(r).userValues[1] = 5;
        prompts.asked.clear();
        fields.RecalculateAll();
        EXPECT_TRUE(prompts.asked.empty()) << c.text;
        EXPECT_EQ(Slots(1), (std::vector<float>{M, M, M})) << c.text;
    }
}

// Alpha gives SQRT(-0.5, 2), which is missing; the second company has no Beta and is missing too;
// the third gives SQRT(1, 2), which is the argument count error. The batch run stores that error
// as missing and shows nothing, so the single message found at the end comes from Calculate.
TEST_F(UserFieldsTest, BatchStoresMissingWhereOnlySomeCompaniesFail)
{
    ThreeCompanies();
    UserDefinedFields fields(table, dir.path(), kFieldsBaseYear);
    // One argument too many is an error only where the first one is present and not negative.
    fields.Definitions()[0].SetFormula("SQRT(Beta - 1, 2)");
    fields.RecalculateAll();
    EXPECT_EQ(Slots(0), (std::vector<float>{M, M, M}));
    fields.Definitions()[0].SetFormula("SQRT(Beta - 1, 2) + 1");
    fields.SetCurrentField(0);
    fields.Calculate(); // the third company fails: the first two keep missing, one message
    EXPECT_EQ(prompts.Texts(), QStringList{"Error: invalid number of arguments!\n"});
}

TEST_F(UserFieldsTest, VerifyChangesNothing)
{
    ThreeCompanies();
    UserDefinedFields fields(table, dir.path(), kFieldsBaseYear);
    fields.Definitions()[0].SetFormula("Stock Price * 3");
    fields.Verify();
    EXPECT_EQ(prompts.Texts(), QStringList{"Formula is valid.\n"});
    // The formula would have stored 30, 60 and 120, so the missing values show that Verify leaves
    // the slots alone.
    EXPECT_EQ(Slots(0), (std::vector<float>{M, M, M}));
    fields.Definitions()[0].SetFormula("Stock Price * ");
    fields.Verify();
    EXPECT_EQ(prompts.LastText(), "Error: syntax error!\n");

    // With no company there is no record to try the formula on, and Verify shows no message, not
    // even that the formula is valid.
    CompanyTable empty;
    UserDefinedFields none(empty, dir.path(), kFieldsBaseYear);
    none.Definitions()[0].SetFormula("Stock Price");
    prompts.asked.clear();
    none.Verify();
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(UserFieldsTest, LoadAndRecalculateRunsFieldsInSlotOrder)
{
    ThreeCompanies();
    for (int r = 0; r < 3; ++r) {
        table.Record(r).userValues[1] = 7;  // old value of field 1, read by field 0
        table.Record(r).userValues[3] = 8;  // field 3 has no formula: kept
    }
    WriteDefinitions({{"Early", "Price + 1"},  // reads field 1 before it is recomputed
                      {"Price", "Stock Price"},
                      {"Late", "Price * 2 + Early"}});  // reads fields 0 and 1 as just computed
    // For the first company Early is 7 + 1 = 8, Price is 10 and Late is 10 * 2 + 8 = 28. Early
    // sees the old Price because slot 0 is computed before slot 1; another order would change the
    // results.
    ASSERT_TRUE(RecalculateUserFields(table, dir.path(), kFieldsBaseYear));
    EXPECT_EQ(Slots(0), (std::vector<float>{8, 8, 8}));
    EXPECT_EQ(Slots(1), (std::vector<float>{10, 20, 40}));
    EXPECT_EQ(Slots(2), (std::vector<float>{28, 48, 88}));
    EXPECT_EQ(Slots(3), (std::vector<float>{8, 8, 8}));
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_FALSE(QFile::exists(Path("static.kwd"))); // nothing is saved

    // A second run starts from the values of the first.
    ASSERT_TRUE(RecalculateUserFields(table, dir.path(), kFieldsBaseYear));
    // Early now finds the 10 of the run before and gives 11, so Late is 20 + 11 = 31. A formula
    // that reads a later slot lags one run behind it.
    EXPECT_EQ(Slots(0), (std::vector<float>{11, 21, 41}));
    EXPECT_EQ(Slots(2), (std::vector<float>{31, 61, 121}));
}

TEST_F(UserFieldsTest, NoWorkingCopyComputesNothing)
{
    ThreeCompanies();
    table.Record(0).userValues[0] = 4;
    EXPECT_FALSE(RecalculateUserFields(table, dir.path(), kFieldsBaseYear));
    // The 4 stays: without a working copy the slots are neither emptied nor computed.
    EXPECT_EQ(Slots(0), (std::vector<float>{4, M, M}));
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(UserFieldsTest, HistoryNamesInFormulas)
{
    ThreeCompanies();
    IncomeRecord a = fixture::Income('0');
    // Offsets are in bytes from the start of the record, and the two years lie one float apart:
    // 2004 at 140, 2003 at 136.
    fixture::PutFloat(&a, 92 + 48, 120); // Revenues 2004
    fixture::PutFloat(&a, 92 + 44, 100); // Revenues 2003
    IncomeRecord b = fixture::Income('0');
    fixture::PutFloat(&b, 92 + 48, 90);
    fixture::PutFloat(&b, 92 + 44, MISSING_VALUE);
    // Rows are given for ids 100 and 101, so company 102 has no history.
    fixture::WriteTable<IncomeRecord>(dir.path(), "income", {100, 101}, {a, b});
    WriteDefinitions({{"Revenue growth", "(Revenues 2004 - Revenues 2003) / Revenues 2003 * 100"}});
    ASSERT_TRUE(RecalculateUserFields(table, dir.path(), kFieldsBaseYear));
    // The first company gives (120 - 100) / 100 * 100 = 20. The second lacks 2003 and the third
    // has no row, so both are missing.
    EXPECT_EQ(Slots(0), (std::vector<float>{20, M, M}));
}

} // namespace user_defined_fields_test
