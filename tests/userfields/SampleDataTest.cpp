// The shipped user-defined formulas on the generated sample data: a company list
// that opens on it shows filled user columns, and computing again changes nothing.
#include "userfields/core/UserDefinedFields.h"

#include "SampleMarket.h"
#include "SampleOutput.h"
#include "SampleTables.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/core/DataTable.h"
#include "platform/core/Missing.h"
#include "tests/common/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace sample_data_test {

// A sample market is written to a temporary folder together with its user field definitions, and
// the user columns are computed twice over the loaded table. The columns of the first run are kept
// to compare the second with. In between, a separate object verifies the formulas, and the
// scripted prompts record what it would have told the user.
TEST(SampleUserFields, ShippedFormulasFillTheUserColumns)
{
    QTemporaryDir dir;
    const SampleMarket market(11, QDate(2024, 6, 14));
    SampleOutput out(dir.path());
    for (auto write : {WriteCompanyTables, WriteHistoryTables, WriteUserFieldDefinitions})
        write(market, out);
    ASSERT_TRUE(out.Errors().isEmpty());

    prompts::ScriptedPrompts prompts;
    CompanyTable table;
    ASSERT_GT(table.LoadStaticFile(dir.path()).count, 100);
    const int baseYear = BaseYearOf(ReadIdIndex(QDir(dir.path()).filePath("static.kwx")).head);
    // The definitions have to be in the folder by now: without a working copy this call creates
    // one with default names.
    const QStringList captions = userfieldfile::LoadColumnCaptions(dir.path());
    EXPECT_EQ(captions[0], "Pct of 52 Week High");
    EXPECT_EQ(captions[19], "User-Defined 20");

    ASSERT_TRUE(RecalculateUserFields(table, dir.path(), baseYear));
    EXPECT_TRUE(prompts.asked.empty());

    UserFieldDefinitions defs;
    ASSERT_TRUE(userfieldfile::Read(userfieldfile::WorkingCopyPath(dir.path()), defs));
    std::vector<std::vector<float>> first;
    for (int n = 0; n < kUserFieldCount; ++n) {
        std::vector<float> column;
        int present = 0;
        for (int r = 0; r < table.RecordCount(); ++r) {
            column.push_back(table.Record(r).userValues[n]);
            present += column.back() != MISSING_VALUE;
        }
        if (defs[std::size_t(n)].HasFormula()) {
            EXPECT_GT(present, table.RecordCount() / 2) << defs[std::size_t(n)].Name().toStdString();
        }
        first.push_back(column);
    }

    // Every shipped formula compiles without error.
    UserDefinedFields fields(table, dir.path(), baseYear);
    fields.LoadDefinitions();
    for (int n = 0; n < kUserFieldCount; ++n) {
        if (!fields.Definitions()[std::size_t(n)].HasFormula())
            continue;
        fields.SetCurrentField(n);
        // Cleared so that LastText can only come from the formula verified next.
        prompts.asked.clear();
        fields.Verify();
        EXPECT_EQ(prompts.LastText(), "Formula is valid.\n") << fields.Definitions()[std::size_t(n)].Name().toStdString();
    }

    // Fields are computed in slot order, so a formula that reads a later slot could change here,
    // where it finds the results of the first run.
    ASSERT_TRUE(RecalculateUserFields(table, dir.path(), baseYear));
    for (int n = 0; n < kUserFieldCount; ++n)
        for (int r = 0; r < table.RecordCount(); ++r)
            ASSERT_EQ(table.Record(r).userValues[n], first[std::size_t(n)][std::size_t(r)]) << n << " " << r;
}

} // namespace sample_data_test
