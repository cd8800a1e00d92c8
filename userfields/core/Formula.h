#pragma once
// The formula language of the user-defined fields: numbers, field names,
// + - * /, comparisons, AND, OR, parentheses and eleven functions.
//
// A formula is compiled once (names resolved, syntax checked) into a small
// stack program and then evaluated for every company. The program keeps the
// order in which a reader of the text meets operands, calls and errors, so a
// record fails at the same place whether the fault is in the text or in a
// value (a function given the wrong number of arguments).
//
// Inside the evaluator a missing value is a NaN; it never collides with a
// real result of 9999 or -9999.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <limits>
#include <vector>

namespace formula {

// Error codes reported by an evaluation (0 = none).
enum ErrorCode : int {
    kNoError = 0,
    kMismatchedParenthesis = -200,
    kInvalidFunctionName = -201,
    kInvalidArgumentCount = -202,
    kTooManyArguments = -203,
    kUndefinedSymbol = -204,
    kSyntaxError = -205,
    kDivideByZero = -206,
    kTypeMismatch = -207,
    kInvalidOperation = -208,
    kOutOfMemory = -209,
    kHexOverflow = -210,
};

// The message shown for an error code, e.g. "Error: syntax error!\n".
QString ErrorText(int code);

constexpr int kArgumentCells = 100;       // argument values of all calls in progress
constexpr int kMaxFieldReferences = 200;  // field names in one formula
constexpr int kNameBufferSize = 256;      // longest field or function name + terminator

inline constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
inline bool IsMissingValue(double v) { return v != v; }

// Where the value of a field lies in the rows of one company, so that a compiled
// formula reads it straight from memory: a float (-9999 or not finite is missing)
// or an integer (-9999 is missing) times `scale`.
struct FieldRead {
    enum Source : uint8_t { Company, Annual, Quarter };
    enum Type : uint8_t { Float, Int16, Int32 };
    Source source = Company;
    Type type = Float;
    int offset = 0;          // in the row; Annual: in the row of layout '0'
    int shiftedOffset = -1;  // Annual: in the row of the shifted layout, -1 none (missing)
    double scale = 1.0;
};

// The rows of the company being evaluated.
struct FieldRows {
    const char* company = nullptr;
    const char* income = nullptr;   // nullptr: the company has no annual row
    const char* quarter = nullptr;  // nullptr: the company has no quarterly row
    bool incomeShifted = false;     // the annual row is of the shifted layout
};

// Turns formula names into field ids (done once per formula, on compile).
class FieldResolver {
public:
    virtual ~FieldResolver() = default;
    // Where field `id` lies in the company's rows; false to have it read through
    // FieldSource::FieldValue instead.
    virtual bool DescribeField(int id, FieldRead& read) const
    {
        (void)id;
        (void)read;
        return false;
    }
    // The field id of a name (trailing blanks already removed), or -1 when no field has that name.
    virtual int ResolveFieldName(const QByteArray& name) = 0;
    // False for ids that name a field without a number (texts, icons): reading one is a syntax error.
    virtual bool FieldHasNumber(int id) const = 0;
};

// Gives the value of a field for the company being evaluated.
class FieldSource {
public:
    virtual ~FieldSource() = default;
    // The number of field `id` for the current company; kMissing when it has none.
    virtual double FieldValue(int id) = 0;
    // The rows of the current company for fields described by DescribeField (the
    // annual and quarterly rows only when asked for); false to read every field
    // through FieldValue.
    virtual bool Rows(FieldRows& rows, bool income, bool quarter)
    {
        (void)rows;
        (void)income;
        (void)quarter;
        return false;
    }
    // The company row that Rows would give for the current company, kept at hand by a
    // source that has one (nullptr: ask Rows). A formula reading company fields only
    // takes it without a call.
    const char* CompanyRow() const { return m_companyRow; }

protected:
    void SetCompanyRow(const char* row) { m_companyRow = row; }

private:
    const char* m_companyRow = nullptr;
};

struct Evaluation {
    double value = kMissing;
    int error = kNoError;
    bool IsMissing() const { return IsMissingValue(value); }
};

class Formula {
public:
    Formula() = default;

    // Compiles `text` (Windows-1252 bytes). Never fails: a fault in the text becomes
    // an error step at the place where a reader of the text meets it.
    static Formula Compile(const QByteArray& text, FieldResolver& resolver);

    // Evaluates for the company that `source` currently stands on. Allocates nothing;
    // uses the formula's own value stack, so one Formula serves one thread at a time.
    // Runs the compiled program: constants folded, described fields read from the
    // company's rows, operators applied in line.
    Evaluation Evaluate(FieldSource& source) const;
    // The same result step by step over the parsed steps, every field through
    // FieldValue: the plain form the compiled program is checked against.
    Evaluation EvaluateSteps(FieldSource& source) const;

    // The field ids the formula reads, in reading order.
    const std::vector<int>& FieldIds() const { return m_fieldIds; }
    // The decimal constants as they stand in the text ("1.000", "2.5e-2"), in reading order,
    // up to the first fault: the formula reads them in the C locale's form whatever the
    // desktop's, so that a formula reads alike wherever its file is opened.
    const std::vector<QByteArray>& ConstantTexts() const { return m_constants; }
    // Constants followed by a comma and digits, with them ("1,5"), in reading order up to the
    // first fault: a figure typed with a decimal comma where "," separates arguments.
    const std::vector<QByteArray>& CommaFigures() const { return m_commaFigures; }
    // Error met while compiling (0 when the text is sound); an evaluation may fail earlier.
    int CompileError() const { return m_compileError; }

    enum class Op : uint8_t { Number, Field, Negate, Binary, Call, Fail };
    struct Step {
        Op op;
        char code = 0;      // operator code ('+', 'l', 'a', ...) or function index
        int16_t count = 0;  // argument count of a call
        int error = 0;      // error code of a Fail step
        int field = 0;      // field id
        double number = 0;  // literal
    };

    // One instruction of the compiled program.
    struct Instruction {
        uint8_t op = 0;
        char code = 0;      // function index of a call
        int16_t count = 0;  // argument count of a call
        int32_t offset = 0; // field offset; error code of a fail; field id of a FieldValue read
        int32_t shifted = -1;
        double number = 0;  // constant, right-hand constant or field scale
    };

private:
    friend class Parser;
    void BuildProgram(const FieldResolver& resolver);

    std::vector<Step> m_steps;
    std::vector<Instruction> m_program;
    bool m_readsIncome = false;
    bool m_readsQuarter = false;
    bool m_readsRows = false;
    // How Evaluate runs: the steps alone, the program without rows, with the company row
    // alone (taken from FieldSource::CompanyRow when the source keeps it), or with the rows.
    enum Run : uint8_t { RunSteps, RunProgram, RunCompanyRow, RunRows };
    Run m_run = RunSteps;
    std::vector<int> m_fieldIds;
    std::vector<QByteArray> m_constants;
    std::vector<QByteArray> m_commaFigures;
    int m_compileError = kNoError;
    int m_stackDepth = 0;
    mutable std::vector<double> m_stack;
};

// Applies one binary operator; either operand missing gives missing.
double ApplyOperator(char code, double left, double right);

} // namespace formula
