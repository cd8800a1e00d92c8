// The record-by-record filter run against the line-by-line reference, over the
// generated sample market, for many mixed filters: the same line counts, the same
// passing flags and the same rows.
#include "companydb/core/CompanyTable.h"
#include "screening/core/AlertEvents.h"
#include "screening/core/FilterEngine.h"
#include "screening/core/FilterFieldCatalog.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

class FilterEnginePaths : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        QProcess generator;
        generator.start(qEnvironmentVariable("PRYX_BINARY_DIR") + "/tools/sampledata/pryx-sampledata",
                        {"--out", s_dir->path(), "--seed", "11", "--date", "2024-06-15"});
        s_ok = generator.waitForFinished(120000) && generator.exitStatus() == QProcess::NormalExit
            && generator.exitCode() == 0;
    }
    static void TearDownTestSuite() { delete s_dir; }

    static QTemporaryDir* s_dir;
    static bool s_ok;
};

QTemporaryDir* FilterEnginePaths::s_dir = nullptr;
bool FilterEnginePaths::s_ok = false;

// A random line over any field: typed values taken from a company's own value (so that
// equal values occur), blanks, second fields, reference companies and dates.
FilterCriterion RandomLine(std::mt19937& rng, const CompanyTable& table)
{
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const CompanyRecord& some = table.Record(pick(table.RecordCount()));
    FilterCriterion line = EmptyCriterion();
    const int connectorDraw = pick(20);
    line.connector = connectorDraw == 0 ? 3 : connectorDraw < 7 ? ConnectOr : ConnectAnd;
    line.op = pick(6);
    if (pick(6) == 0) {
        // An alert event or a company date.
        line.fieldKind = KindDate;
        line.fieldId = pick(2) ? 289 : kFirstAlertFieldId + pick(kLastFilterFieldId - kFirstAlertFieldId + 1);
        line.valueKind = pick(4) == 0 ? ValueOtherField : ValueDate;
        line.valueFieldId = pick(2) ? 289 : kFirstAlertFieldId + pick(76);
        line.date = int32_t(FilterFieldCatalog::ReadDate(some, 289)) - pick(3) * 86400 * 30 + (pick(2) ? 0 : 1);
        line.op = pick(3);
        return line;
    }
    line.fieldId = pick(kCompanyFieldCount);
    const FilterFieldInfo* info = FilterFieldCatalog::Info(line.fieldId);
    line.fieldKind = pick(8) == 0 ? KindText : info->kind;
    if (line.fieldKind == KindDate)
        line.fieldKind = KindNumber;
    switch (pick(8)) {
    case 0:
        line.valueKind = ValueBlank;
        break;
    case 1:
        line.valueKind = ValueOtherField;
        line.valueFieldId = pick(kCompanyFieldCount);
        break;
    case 2:
        line.valueKind = ValueSymbol;
        line.SetValueText(pick(5) == 0 ? QStringLiteral("NOSUCH")
                                       : QString::fromLatin1(table.Record(pick(table.RecordCount())).ticker).toLower());
        break;
    case 3:
        line.valueKind = pick(2) ? ValueIndex : ValueIndustry;
        line.valueCode = pick(5) == 0 ? -5 : table.Record(pick(table.RecordCount())).id;
        break;
    default: {
        line.valueKind = ValueTyped;
        QByteArray text = FilterFieldCatalog::ReadText(some, line.fieldId);
        if (pick(3) == 0)
            text = text.toLower();
        if (pick(4) == 0)
            text = QByteArray::number(double(FilterFieldCatalog::ReadNumber(some, line.fieldId)) + 0.00005, 'f', 5);
        line.SetValueText(QString::fromLatin1(text));
        break;
    }
    }
    return line;
}

TEST_F(FilterEnginePaths, RecordByRecordRunMatchesLineByLineRun)
{
    ASSERT_TRUE(s_ok);
    CompanyTable loaded;
    ASSERT_GT(loaded.LoadStaticFile(s_dir->path()).count, 100);
    std::mt19937 rng(36);
    FilterEngine fast(s_dir->path());
    FilterEngine reference(s_dir->path());
    reference.SetLineByLine(true);
    int nonEmpty = 0;
    for (int f = 0; f < 150; ++f) {
        CriteriaTable criteria;
        criteria.count = 1 + int(rng() % (f < 120 ? 12u : 200u));
        for (int i = 0; i < criteria.count; ++i)
            criteria.criteria[std::size_t(i)] = RandomLine(rng, loaded);
        const bool exclude = f % 3 == 0;
        const bool within = f % 4 == 1;
        const int limit = f % 5 == 2 ? 1 + int(rng() % 400u) : kCompanyCapacity;
        fast.SetExcludeIndexes(exclude);
        reference.SetExcludeIndexes(exclude);

        CompanyTable a;
        CompanyTable b;
        for (int i = 0; i < loaded.RecordCount(); ++i) {
            CompanyRecord record = loaded.Record(i);
            record.passing = int16_t(rng() % 3 != 0);
            record.included = int16_t(rng() % 9 != 0);
            a.Append(record);
            b.Append(record);
        }
        a.rowLimit = b.rowLimit = limit;
        CriteriaTable criteriaB = criteria;
        const FilterRunResult ra = fast.RunFilter(a, criteria, within);
        const FilterRunResult rb = reference.RunFilter(b, criteriaB, within);
        ASSERT_EQ(ra.lineCounts, rb.lineCounts) << "filter " << f;
        ASSERT_EQ(ra.passed, rb.passed) << "filter " << f;
        ASSERT_EQ(a.VisibleRows(), b.VisibleRows()) << "filter " << f;
        for (int i = 0; i < a.RecordCount(); ++i)
            ASSERT_EQ(a.Record(i).passing, b.Record(i).passing) << "filter " << f << " record " << i;
        nonEmpty += ra.passed && ra.visibleCount < a.RecordCount() ? 1 : 0;
    }
    // The filters are not all trivial: many pass some companies and not others.
    EXPECT_GT(nonEmpty, 30);
}

} // namespace
