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

// Turns formula names into field ids (done once per formula, on compile).
class FieldResolver {
public:
    virtual ~FieldResolver() = default;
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
    Evaluation Evaluate(FieldSource& source) const;

    // The field ids the formula reads, in reading order.
    const std::vector<int>& FieldIds() const { return m_fieldIds; }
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

private:
    friend class Parser;
    std::vector<Step> m_steps;
    std::vector<int> m_fieldIds;
    int m_compileError = kNoError;
    int m_stackDepth = 0;
    mutable std::vector<double> m_stack;
};

// Applies one binary operator; either operand missing gives missing.
double ApplyOperator(char code, double left, double right);

} // namespace formula
