// The compiled formula program against the step-by-step evaluation, over the generated
// sample market and its history tables: many random formulas (constants to fold,
// company, annual and quarterly fields, every operator and function, wrong argument
// counts, division by zero, faults in the text) give the same error and the same
// value, bit for bit, for every company. Some companies hold NaN, infinities, zeros
// and the missing marker in their fields.
#include "userfields/core/FormulaFields.h"

#include "SampleMarket.h"
#include "SampleOutput.h"
#include "SampleTables.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/core/DataTable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstring>
#include <limits>
#include <random>

namespace formula_program_test {

namespace {

// Random formula texts are compiled, and two ways of evaluating the compiled formula are compared
// company by company. The generator draws operators, numbers, calls and field names from one
// random engine, so a fixed seed and a fixed order of draws give the same formulas on a later run.
// The test writes and loads a sample market, collects the field names that yield numbers, and puts
// odd values into some records. Then it runs the generated formulas, checking the error before the
// value.
class FormulaText {
public:
    // References are kept, not copies, so the engine and the name list must outlive this object.
    // The list must not be empty, because Pick(0) would divide by zero.
    FormulaText(std::mt19937& rng, const std::vector<QByteArray>& names) : m_rng(rng), m_names(names) {}

    QByteArray Expression(int depth)
    {
        if (depth <= 0 || Pick(4) == 0)
            return Operand(depth);
        static const char* const kOperators[] = {" + ", " - ", " * ", " / ", " < ", " > ", " <= ", " >= ", " = ",
                                                 " <> ", " AND ", " OR ", "+", "*", "/"};
        // Left and right are drawn in separate statements because the language does not fix which
        // side of one + expression is evaluated first, and a swap would change the formulas a seed
        // gives.
        QByteArray left = Expression(depth - 1);
        QByteArray right = Expression(depth - 1);
        const QByteArray op = kOperators[Pick(int(std::size(kOperators)))];
        return Pick(3) == 0 ? "(" + left + op + right + ")" : left + op + right;
    }

private:
    int Pick(int n) { return int(m_rng() % unsigned(n)); }

    // Of nine draws two give a number, one an overlong number, one a negation, one a call and four
    // a field name, one of these being a broken piece one time in 40. Negation and calls recurse
    // even at depth 0, but an operand there starts about a third of another on average, so the
    // text comes to an end.
    QByteArray Operand(int depth)
    {
        switch (Pick(9)) {
        case 0:
        case 1: {
            static const char* const kNumbers[] = {"0", "1", "2", "0.5", "9999", "50", "51", "100000000000", "0x10",
                                                   "3.25", ".125", "1e", "0xFFFFF"};
            return kNumbers[Pick(int(std::size(kNumbers)))];
        }
        case 2:
            return "1" + QByteArray(320, '0');  // reads as infinity
        case 3:
            return "-" + Operand(depth - 1);
        case 4: {
            static const char* const kFunctions[] = {"ABS", "SQRT", "LOG", "EXP", "LN", "RND", "POW",
                                                     "SUM", "AVG", "MAX", "MIN", "Sqrt", "NOPE"};
            // One call in six gets 0 to 3 arguments; the others get 1 or, equally often, 2 to 4.
            // Functions with a fixed count thus meet right and wrong counts.
            const int count = Pick(6) == 0 ? Pick(4) : Pick(2) == 0 ? 1 : 2 + Pick(3);
            QByteArray call = QByteArray(kFunctions[Pick(int(std::size(kFunctions)))]) + "(";
            for (int i = 0; i < count; ++i)
                call += (i ? ", " : "") + Expression(std::max(0, depth - 2));
            return call + ")";
        }
        case 5:
            if (Pick(40) == 0) {
                static const char* const kFaults[] = {"(1", "No Such Field", "2 +", ")", "Beta Beta", "#"};
                return kFaults[Pick(int(std::size(kFaults)))];
            }
            [[fallthrough]];
        default:
            return m_names[std::size_t(Pick(int(m_names.size())))];
        }
    }

    std::mt19937& m_rng;
    const std::vector<QByteArray>& m_names;
};

// NaN is unequal to itself, so a != a finds it, and two NaNs count as the same whatever their
// payload. The byte comparison tells 0.0 from -0.0, which == would let pass.
bool SameBits(double a, double b)
{
    if (a != a || b != b)
        return a != a && b != b;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(FormulaProgram, CompiledProgramGivesTheStepResultsForEveryCompany)
{
    QTemporaryDir dir;
    const SampleMarket market(11, QDate(2024, 6, 14));
    SampleOutput out(dir.path());
    for (auto write : {WriteCompanyTables, WriteHistoryTables})
        write(market, out);
    ASSERT_TRUE(out.Errors().isEmpty());
    CompanyTable table;
    ASSERT_GT(table.LoadStaticFile(dir.path()).count, 100);
    const int baseYear = BaseYearOf(ReadIdIndex(QDir(dir.path()).filePath("static.kwx")).head);

    FormulaFields fields(table, dir.path(), baseYear);
    std::vector<QByteArray> names;
    for (ColumnId column : DefaultColumnOrder()) {
        const QByteArray name = FormulaNameOfTitle(ColumnCaption(column)).toLatin1();
        const int id = fields.ResolveFieldName(name);
        // A name that does not resolve to a number would only turn formulas into syntax errors, so
        // such columns are left out.
        if (column != 0 && id >= 0 && fields.FieldHasNumber(id))
            names.push_back(name);
    }
    const int companyNames = int(names.size());
    for (const auto& [name, id] : fields.HistoricalFieldNames())
        names.push_back(name.toLatin1());
    ASSERT_GT(companyNames, 150);
    ASSERT_GT(int(names.size()), companyNames + 500);

    // Odd values in the number fields of some companies.
    std::mt19937 rng(2036);
    const float kOdd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 0.0f, -0.0f, -9999.0f, 3e38f, 9999.0f};
    // Records 0, 3, 6 and so on get up to 40 odd values; the others keep the generated data.
    for (int r = 0; r < table.RecordCount(); r += 3) {
        for (int n = 0; n < 40; ++n) {
            formula::FieldRead read;
            const int id = int(rng() % 288u);
            if (!fields.DescribeField(id, read))
                continue;
            char* at = reinterpret_cast<char*>(&table.Record(r)) + read.offset;
            if (read.type == formula::FieldRead::Float) {
                const float v = kOdd[rng() % std::size(kOdd)];
                std::memcpy(at, &v, sizeof v);
            } else if (read.type == formula::FieldRead::Int16) {
                const int16_t v = rng() % 2 ? int16_t(-9999) : int16_t(0);
                std::memcpy(at, &v, sizeof v);
            } else {
                const int32_t v = rng() % 2 ? -9999 : 0;
                std::memcpy(at, &v, sizeof v);
            }
        }
    }

    FormulaText text(rng, names);
    int values = 0;
    int errors = 0;
    for (int f = 0; f < 400; ++f) {
        // Depths run from 1 to 5 in turn, 80 formulas of each.
        const QByteArray source = text.Expression(1 + f % 5);
        const formula::Formula compiled = formula::Formula::Compile(source, fields);
        for (int r = 0; r < table.RecordCount(); ++r) {
            fields.SetRecord(r);
            const formula::Evaluation fast = compiled.Evaluate(fields);
            fields.SetRecord(r);
            const formula::Evaluation steps = compiled.EvaluateSteps(fields);
            ASSERT_EQ(fast.error, steps.error) << source.constData() << " company " << r;
            ASSERT_TRUE(SameBits(fast.value, steps.value))
                << source.constData() << " company " << r << ": " << fast.value << " vs " << steps.value;
            // Each comparison adds 0 or 1. Counting the steps result is enough, because the
            // assertions above have just shown that the other agrees.
            values += steps.error == 0 && !steps.IsMissing();
            errors += steps.error != 0;
        }
    }
    // The formulas are not all faults or all missing.
    EXPECT_GT(values, 20000);
    EXPECT_GT(errors, 1000);
}

} // namespace

} // namespace formula_program_test
