// The formula language over a small fake company: values of every operator and
// function, precedence, missing values and the error codes.
#include "userfields/core/Formula.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <cmath>
#include <map>

namespace formula_test {

using namespace formula;

namespace {

// Short formula texts are compiled and evaluated against a fake company, and the value, missing
// result or error code is compared with a table row. The fake is both the resolver that turns
// names into ids at compile time and the source of values at evaluation, so a test can change a
// value between two evaluations of one compiled formula. Later tests do that, or build long texts
// to reach the capacity limits.
constexpr double kM = -1e300; // marks "expect missing" in the tables below

// Id 4 has a name but no entry in values, so reading it would make at() throw; FieldHasNumber
// answers false for it, and a formula naming it is a syntax error. Names are looked up by exact
// bytes, double spaces included.
class FakeCompany : public FieldResolver, public FieldSource {
public:
    std::map<QByteArray, int> ids{{"Beta", 1},
                                  {"Stock Price", 2},
                                  {"Missing Field", 3},
                                  {"Company Name", 4},
                                  {"Market Cap $  Mil", 5},
                                  {"Div'ds decl per shr 2004", 6},
                                  {"P to E Trailing 12 Mo", 7}};
    std::map<int, double> values{{1, 0.5}, {2, 10}, {3, kMissing}, {5, 1500}, {6, 0.8}, {7, 14}};
    int reads = 0;

    int ResolveFieldName(const QByteArray& name) override
    {
        auto it = ids.find(name);
        return it == ids.end() ? -1 : it->second;
    }
    bool FieldHasNumber(int id) const override { return id != 4; }
    double FieldValue(int id) override
    {
        ++reads;
        return values.at(id);
    }
};

// The compile error is not looked at here: a text that failed to compile is evaluated too, and its
// code comes back in the Evaluation.
Evaluation Eval(const QByteArray& text, FakeCompany& company)
{
    Formula f = Formula::Compile(text, company);
    return f.Evaluate(company);
}

struct Case {
    const char* text;
    double value;   // kM: missing
    int error = 0;
};

// Where an error is expected the value is not compared, so the 0 in such rows carries no meaning.
void Check(const std::vector<Case>& cases, FakeCompany& company)
{
    for (const Case& c : cases) {
        const Evaluation e = Eval(c.text, company);
        EXPECT_EQ(e.error, c.error) << c.text;
        if (c.error != 0)
            continue;
        if (c.value == kM)
            EXPECT_TRUE(e.IsMissing()) << c.text << " gave " << e.value;
        else
            EXPECT_DOUBLE_EQ(e.value, c.value) << c.text;
    }
}

} // namespace

TEST(FormulaLanguage, OperatorsNumbersAndPrecedence)
{
    FakeCompany company;
    // AND multiplies and OR gives 0 or 1: "5>2 AND 3" is 1 * 3 = 3. AND binds tighter than OR: "1
    // OR 0 AND 0" is 1 but would be 0 if read from the left. Comparisons do run from the left, so
    // "1<2=1" is (1<2)=1. Division by zero and overflow are missing, not errors, and an unmatched
    // closing parenthesis ends the formula, so "5)+1" is 5.
    Check({
              {"10/4", 2.5},
              {"7/0", kM},
              {"1+2*3", 7},
              {"(1+2)*3", 9},
              {"2*(1+2)", 6},
              {"1+(2)*3", 7},
              {"-(2)*3", -6},
              {"-2*3", -6},
              {"2*-3", -6},
              {"2--3", 5},
              {"10-4-3", 3},
              {"8/2/2", 2},
              {"2*3+4*5", 26},
              {"2+3<6", 1},
              {"1<2=1", 1},
              {"3<=3", 1},
              {"4>=5", 0},
              {"4<>5", 1},
              // Equal sides: only the inclusive comparisons hold.
              {"3<3", 0},
              {"3>3", 0},
              {"3>=3", 1},
              {"3=3", 1},
              {"3<>3", 0},
              {"4=4.0", 1},
              {"5>2 AND 3", 3},
              {"2 AND 3", 6},
              {"1 AND 0", 0},
              {"1 OR 0", 1},
              {"0 OR 0", 0},
              {"1 OR 1", 1},
              {"0 AND 1 OR 1", 1},
              {"1 OR 0 AND 0", 1},
              {"1+1=2 AND 3>2", 1},
              {"0x1F", 31},
              {"0XfF", 255},
              {"0xFFFF", 65535},
              {"0x", 0},
              {".5", 0.5},
              {".", 0},
              {"12.25", 12.25},
              {"  7 * ( 2 + 1 )  ", 21},
              {"5)+1", 5},
              {"9999", 9999},
              {"-9999+1", -9998},
              {"POW(10,300)*POW(10,300)", kM},
          },
          company);
}

TEST(FormulaLanguage, Functions)
{
    FakeCompany company;
    // The RND rows match adding a half and cutting toward zero: 2.5 becomes 3.0 and gives 3, while
    // -2.7 becomes -2.2 and gives -2, not -3. EXP is missing at 51 and -51 although a double could
    // hold both results. SQRT(-1, 2) is missing rather than a wrong count, because the negative
    // argument is decided first.
    Check({
              {"sum(1,2,3)", 6},
              {"SUM()", 0},
              {"SUM(1,)", 1},
              {"SUM( 1 , 2 )", 3},
              {"AVG(1,2,3,4)", 2.5},
              {"MAX(3,7,5)", 7},
              {"MIN(3,-7,5)", -7},
              {"ABS(-3)", 3},
              {"SQRT(16)", 4},
              {"SQRT(-4)", kM},
              {"SQRT(-1, 2)", kM},
              {"LOG(1000)", 3},
              {"LOG(0)", kM},
              {"LN(1)", 0},
              {"LN(-1)", kM},
              {"EXP(0)", 1},
              {"EXP(51)", kM},
              {"EXP(-51)", kM},
              {"RND(2.5)", 3},
              {"RND(-2.5)", -2},
              {"RND(-2.7)", -2},
              {"RND(3000000000)", kM},
              {"POW(2,10)", 1024},
              {"POW(10,20)", 1e20},
              {"POW(1000000,200000)", kM},
              {"POW(-8,0.5)", kM},
              {"MAX(SUM(1,2), ABS(-4), POW(2,1))", 4},
              {"2*SQRT(9)+1", 7},
          },
          company);
}

TEST(FormulaLanguage, FieldNamesAndMissingValues)
{
    FakeCompany company; // Beta 0.5, Stock Price 10
    // Missing spreads through operators and functions, even through OR 1 or next to a present
    // argument of SUM. It also outranks a wrong argument count: ABS(Missing Field, 2) and
    // POW(Missing Field) report no error. "Beta AND Stock Price>5" is 0.5 * 1 = 0.5.
    Check({
              {"Stock Price * 2", 20},
              {"Beta", 0.5},
              {"(Beta>1) OR (Beta<2)", 1},
              {"Beta>1 OR Beta<2", 1},
              {"Beta AND Stock Price>5", 0.5},
              {"Beta OR 0", 1},
              {"Market Cap $  Mil / 1000", 1.5},
              {"Div'ds decl per shr 2004 * 10", 8},
              {"P to E Trailing 12 Mo", 14},
              {"Missing Field", kM},
              {"Missing Field + 1", kM},
              {"-Missing Field", kM},
              {"2*-Missing Field", kM},
              {"Missing Field > 0", kM},
              {"Missing Field OR 1", kM},
              {"SUM(1, Missing Field)", kM},
              {"AVG(Missing Field)", kM},
              {"MAX(1, Missing Field)", kM},
              {"ABS(Missing Field, 2)", kM},
              {"POW(Missing Field)", kM},
              {"POW(2, Missing Field)", kM},
          },
          company);
}

TEST(FormulaLanguage, Errors)
{
    FakeCompany company;
    // 0xFFFF is accepted and 0x10000 overflows. A name directly before a parenthesis is read as a
    // function, so Beta2(1) is a bad function name, while SUM (1) with a space is a syntax error.
    // An unclosed group such as "(5" is a mismatched parenthesis, but an unclosed argument list
    // such as "SUM(1" is a syntax error.
    Check({
              {"0x10000", 0, kHexOverflow},
              {"AVG()", 0, kInvalidArgumentCount},
              {"MAX()", 0, kInvalidArgumentCount},
              {"ABS()", 0, kInvalidArgumentCount},
              {"SQRT(4, 2)", 0, kInvalidArgumentCount},
              {"POW(2)", 0, kInvalidArgumentCount},
              {"POW(2,3,4)", 0, kInvalidArgumentCount},
              {"FOO(1)", 0, kInvalidFunctionName},
              {"Beta2(1)", 0, kInvalidFunctionName},
              {"SUM (1)", 0, kSyntaxError},
              {"5 6", 0, kSyntaxError},
              {"5 and 6", 0, kSyntaxError},
              {"5 A+3", 0, kSyntaxError},
              {"(5", 0, kMismatchedParenthesis},
              {"(5, 6)", 0, kMismatchedParenthesis},
              // A comma outside an argument list closes nothing: a decimal comma is not cut off
              // at the comma ("2,5 * 4" is not 2).
              {"5, 6", 0, kSyntaxError},
              {"2,5 * 4", 0, kSyntaxError},
              {"SUM(2,5) * 4, 1", 0, kSyntaxError},
              {"SUM(1", 0, kSyntaxError},
              {"1+", 0, kSyntaxError},
              {"1+2+", 0, kSyntaxError},
              {"--3", 0, kSyntaxError},
              {"+3", 0, kSyntaxError},
              {"", 0, kSyntaxError},
              {"Unknown Thing", 0, kSyntaxError},
              {"beta", 0, kSyntaxError}, // the fake resolver is case-sensitive
              {"Company Name", 0, kSyntaxError},
              {"0xg", 0, kSyntaxError},
              {"Stock Price%", 0, kSyntaxError},
              // A fault in a value is met before a fault further on in the text.
              {"SQRT(4,2) + )", 0, kInvalidArgumentCount},
          },
          company);
}

TEST(FormulaLanguage, ValueDependentArgumentCheck)
{
    FakeCompany company;
    const Formula f = Formula::Compile("SQRT(Beta, 2)", company);
    // The formula was compiled while Beta was 0.5. With -1 the result is missing before the count
    // is judged; with 4 the count is reached and fails, so compiling cannot settle it.
    company.values[1] = -1;
    EXPECT_TRUE(f.Evaluate(company).IsMissing());
    EXPECT_EQ(f.Evaluate(company).error, 0);
    company.values[1] = 4;
    EXPECT_EQ(f.Evaluate(company).error, kInvalidArgumentCount);
}

TEST(FormulaLanguage, CapacitiesGiveErrorsNotOverflows)
{
    FakeCompany company;
    auto repeat = [](const char* piece, int n, const char* sep) {
        QByteArray out;
        for (int i = 0; i < n; ++i) {
            if (i)
                out += sep;
            out += piece;
        }
        return out;
    };
    // 100 argument cells are shared by every call in progress.
    EXPECT_DOUBLE_EQ(Eval("SUM(" + repeat("1", 100, ",") + ")", company).value, 100);
    EXPECT_EQ(Eval("SUM(" + repeat("1", 101, ",") + ")", company).error, kTooManyArguments);
    // The outer call still holds 60 cells when the inner one needs 41, which makes 101.
    EXPECT_EQ(Eval("SUM(" + repeat("1", 60, ",") + ",SUM(" + repeat("1", 41, ",") + "))", company).error,
              kTooManyArguments);
    // A finished call gives its cells back and leaves one result: during the last inner call 89
    // results and 10 arguments take 99 cells, though 900 ones are summed.
    EXPECT_DOUBLE_EQ(Eval("SUM(" + repeat("SUM(" + repeat("1", 10, ",") + ")", 90, ",") + ")", company).value, 900);

    // 200 field references at most.
    EXPECT_DOUBLE_EQ(Eval(repeat("Beta", 200, "+"), company).value, 100);
    // Repeats of one field count separately, so a single name can reach the limit.
    EXPECT_EQ(Eval(repeat("Beta", 201, "+"), company).error, kTooManyArguments);

    // Names longer than the name buffer.
    EXPECT_EQ(Eval(QByteArray(300, 'a'), company).error, kSyntaxError);
    EXPECT_EQ(Eval(QByteArray(300, 'a') + "(1)", company).error, kInvalidFunctionName);

    // Deep nesting ends in an error, not a crash.
    EXPECT_EQ(Eval(QByteArray(5000, '(') + "1" + QByteArray(5000, ')'), company).error, kOutOfMemory);
    EXPECT_DOUBLE_EQ(Eval(QByteArray(100, '(') + "1" + QByteArray(100, ')'), company).value, 1);
}

TEST(FormulaLanguage, ReferencesAreReadInOrderEveryTime)
{
    FakeCompany company;
    const Formula f = Formula::Compile("Beta + MAX(Stock Price, Beta) * Missing Field", company);
    // There is one id per reference in text order, so Beta is listed twice.
    EXPECT_EQ(f.FieldIds(), (std::vector<int>{1, 2, 1, 3}));
    EXPECT_EQ(f.CompileError(), 0);
    for (int record = 0; record < 3; ++record) {
        company.reads = 0;
        EXPECT_TRUE(f.Evaluate(company).IsMissing());
        // The second Beta is read again rather than reused, and nothing is kept from the
        // evaluation before.
        EXPECT_EQ(company.reads, 4);
    }
}

TEST(FormulaLanguage, ErrorTexts)
{
    // The line break at the end is part of the text. The code -1 lies outside the -200 range and
    // gets the same message as -211.
    const std::vector<std::pair<int, const char*>> texts = {
        {-200, "Error: mismatched parenthesis!\n"}, {-201, "Error: invalid function name!\n"},
        {-202, "Error: invalid number of arguments!\n"}, {-203, "Error: too many arguments!\n"},
        {-204, "Error: undefined symbol!\n"}, {-205, "Error: syntax error!\n"},
        {-206, "Error: divide by zero!\n"}, {-207, "Error: type mismatch!\n"},
        {-208, "Error: invalid operation!\n"}, {-209, "Error: out of memory!\n"},
        {-210, "Error: hex overflow!\n"}, {-211, "Error: Undefined!\n"}, {-1, "Error: Undefined!\n"},
    };
    for (const auto& [code, text] : texts)
        EXPECT_EQ(ErrorText(code), QString::fromLatin1(text)) << code;
}

} // namespace formula_test
