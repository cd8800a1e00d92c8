/*
 * Turns the text of a user formula into a number in two stages: compile once, evaluate as often as
 * needed. Parser reads the text by recursive descent and writes a list of postfix steps, and
 * BuildProgram then folds constants and lowers those steps to instructions that can read fields
 * straight from row memory. Evaluate runs the instructions and falls back to EvaluateSteps when
 * the rows are not to be had, so both paths must give the same answers. Missing values travel as
 * NaN, while errors stop the run with a code. Both evaluators use the formula's own m_stack as
 * scratch space although they are const, so one Formula must not be evaluated by two threads at
 * once.
 */
#include "userfields/core/Formula.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace formula {

namespace {

// The order must match the Function enum, because ParseCall turns a position here into the
// function number. CallFunction also relies on ABS to POW coming first, and BuildProgram on ABS to
// RND being the first six, so a new function belongs after those.
const char* const kFunctionNames[] = {"ABS", "SQRT", "LOG", "EXP", "LN", "RND", "POW", "SUM", "AVG", "MAX", "MIN"};
enum Function { kAbs, kSqrt, kLog, kExp, kLn, kRnd, kPow, kSum, kAvg, kMax, kMin, kFunctionCount };

// Deeply nested parentheses beyond this give "out of memory" instead of exhausting the stack.
constexpr int kMaxNesting = 400;

// These tests are plain ASCII and ignore the locale. A byte above 127 is neither blank, digit nor
// letter, so it ends a name or a number and then counts as a syntax error.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAlnum(char c) { return IsLetter(c) || IsDigit(c); }
bool IsNameChar(char c) { return IsAlnum(c) || c == '%' || c == '$' || c == '\'' || c == '&' || c == '.'; }
int HexDigit(char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Overflow and undefined results (infinity or NaN) both become missing here, which keeps
// infinities out of later steps.
inline double Finite(double v) { return std::isfinite(v) ? v : kMissing; }

} // namespace

QString ErrorText(int code)
{
    switch (code) {
    case kMismatchedParenthesis: return QStringLiteral("Error: mismatched parenthesis!\n");
    case kInvalidFunctionName: return QStringLiteral("Error: invalid function name!\n");
    case kInvalidArgumentCount: return QStringLiteral("Error: invalid number of arguments!\n");
    case kTooManyArguments: return QStringLiteral("Error: too many arguments!\n");
    case kUndefinedSymbol: return QStringLiteral("Error: undefined symbol!\n");
    case kSyntaxError: return QStringLiteral("Error: syntax error!\n");
    case kDivideByZero: return QStringLiteral("Error: divide by zero!\n");
    case kTypeMismatch: return QStringLiteral("Error: type mismatch!\n");
    case kInvalidOperation: return QStringLiteral("Error: invalid operation!\n");
    case kOutOfMemory: return QStringLiteral("Error: out of memory!\n");
    case kHexOverflow: return QStringLiteral("Error: hex overflow!\n");
    // kNoError has no text of its own and would land here too, so callers should ask only after a
    // real error.
    default: return QStringLiteral("Error: Undefined!\n");
    }
}

// The reference meaning of each operator: EvaluateSteps calls it directly and BuildProgram folds
// constants with it, so Apply must agree with it. A missing operand on either side makes the
// result missing, even for OR with a true other side.
double ApplyOperator(char code, double left, double right)
{
    if (IsMissingValue(left) || IsMissingValue(right))
        return kMissing;
    switch (code) {
    case '+': return Finite(left + right);
    case '-': return Finite(left - right);
    case '*': return Finite(left * right);
    // A zero divisor gives a missing value, not an error code, so the rest of the formula still
    // runs.
    case '/': return right == 0 ? kMissing : Finite(left / right);
    case '<': return left < right ? 1.0 : 0.0;
    case '>': return left > right ? 1.0 : 0.0;
    case 'l': return left <= right ? 1.0 : 0.0;
    case 'g': return left >= right ? 1.0 : 0.0;
    case '=': return left == right ? 1.0 : 0.0;
    case '!': return left != right ? 1.0 : 0.0;
    // AND multiplies: 1 and 0 behave as truth values, other numbers scale.
    case 'a': return Finite(left * right);
    case 'o': return (left != 0 || right != 0) ? 1.0 : 0.0;
    default: return kMissing;
    }
}

// Recursive descent over the text, emitting the stack program in reading order.
// Precedence, loosest first: OR, AND, comparisons, + -, * /, unary minus.
// After the first fault a Fail step is emitted and nothing more is read.
class Parser {
public:
    Parser(const QByteArray& text, FieldResolver& resolver, Formula& out)
        : m_text(text), m_resolver(resolver), m_out(out)
    {
    }

    // Faults are not returned but left in the Formula as m_compileError and a closing Fail step.
    void Run()
    {
        ParseExpression();
        // A ")" that closes nothing ends the formula; the rest is not read. A "," outside
        // every argument list is a fault: "2,5 * 4" is most likely a decimal comma, and
        // reading it as 2 would give a number nobody meant.
        if (!Failed() && Peek() == ',')
            Fail(kSyntaxError);
    }

private:
    // The end of the text reads as a zero character, which matches no operator, digit or name
    // character, so the scanning loops stop there without a length test of their own.
    char Peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
    char PeekAt(qsizetype i) const { return i < m_text.size() ? m_text[i] : '\0'; }
    void SkipBlanks()
    {
        while (IsBlank(Peek()))
            ++m_pos;
    }
    bool Failed() const { return m_out.m_compileError != kNoError; }

    // Only the first fault is kept. The steps emitted before it stay in the list and are still
    // run, so an error raised by one of them is reported instead: "SQRT(4,2) +" gives the argument
    // count error, not the syntax error.
    void Fail(int code)
    {
        if (Failed())
            return;
        m_out.m_compileError = code;
        Formula::Step s{Formula::Op::Fail};
        s.error = code;
        m_out.m_steps.push_back(s);
    }

    // The highest depth reached sizes m_stack in Compile, so every step that changes the number of
    // values must be counted here. For "1+2*3" the steps are 1 2 3 * +, the depth goes 1, 2, 3, 2,
    // 1, and the maximum is 3.
    void Push(int delta) // tracks the evaluation stack depth
    {
        m_depth += delta;
        if (m_depth > m_out.m_stackDepth)
            m_out.m_stackDepth = m_depth;
    }

    void EmitNumber(double v)
    {
        Formula::Step s{Formula::Op::Number};
        s.number = v;
        m_out.m_steps.push_back(s);
        Push(1);
    }
    void EmitBinary(char code)
    {
        Formula::Step s{Formula::Op::Binary};
        s.code = code;
        m_out.m_steps.push_back(s);
        // Two operands go and one result comes, a net change of minus one.
        Push(-1);
    }

    // expression: or-expression, then the end, ")" or "," must follow.
    void ParseExpression()
    {
        // Parentheses and function arguments both come through here, so both count as nesting. The
        // whole formula takes the first level, which leaves 399 for nested ones. The early return
        // may skip the decrement because nothing is parsed after a fault.
        if (++m_nesting > kMaxNesting) {
            Fail(kOutOfMemory);
            return;
        }
        ParseOr();
        --m_nesting;
        if (Failed())
            return;
        SkipBlanks();
        // The closing character is checked but not consumed: ParseFactor, ParseCall and Run each
        // decide whether ")" or "," is right at their own place.
        const char c = Peek();
        if (c != '\0' && c != ')' && c != ',')
            Fail(kSyntaxError); // an operand or character where an operator belongs
    }

    // AND and OR are recognised in capitals only, as whole words.
    bool AtKeyword(const char* word) const
    {
        const qsizetype n = qsizetype(std::strlen(word));
        for (qsizetype i = 0; i < n; ++i)
            if (PeekAt(m_pos + i) != word[i])
                return false;
        return true;
    }

    void ParseOr()
    {
        // The four binary levels share one pattern: read an operand of the next tighter level,
        // then loop over operators and emit each one after its right operand. This makes all of
        // them group from the left, so "8-3-2" emits 8 3 - 2 - and gives 3.
        ParseAnd();
        while (!Failed()) {
            SkipBlanks();
            if (!AtKeyword("OR"))
                return;
            m_pos += 2;
            SkipBlanks();
            ParseAnd();
            if (Failed())
                return;
            EmitBinary('o');
        }
    }

    void ParseAnd()
    {
        ParseComparison();
        while (!Failed()) {
            SkipBlanks();
            if (!AtKeyword("AND"))
                return;
            m_pos += 3;
            SkipBlanks();
            ParseComparison();
            if (Failed())
                return;
            EmitBinary('a');
        }
    }

    void ParseComparison()
    {
        // Comparisons chain like the other levels, and a result of 1 or 0 is an ordinary number:
        // "3>2>1" is (3>2)>1, that is 1>1, which gives 0.
        ParseAdditive();
        while (!Failed()) {
            SkipBlanks();
            char code = 0;
            const char c = Peek();
            const char d = PeekAt(m_pos + 1);
            // The two-character operators must be tried first. Otherwise "<=" would be taken as
            // "<" and the "=" would be left where an operand is expected.
            if (c == '<' && d == '=') {
                code = 'l';
                m_pos += 2;
            } else if (c == '<' && d == '>') {
                code = '!';
                m_pos += 2;
            } else if (c == '>' && d == '=') {
                code = 'g';
                m_pos += 2;
            } else if (c == '<' || c == '>' || c == '=') {
                code = c;
                m_pos += 1;
            } else {
                return;
            }
            SkipBlanks();
            ParseAdditive();
            if (Failed())
                return;
            EmitBinary(code);
        }
    }

    void ParseAdditive()
    {
        ParseMultiplicative();
        while (!Failed()) {
            SkipBlanks();
            const char c = Peek();
            if (c != '+' && c != '-')
                return;
            ++m_pos;
            SkipBlanks();
            ParseMultiplicative();
            if (Failed())
                return;
            EmitBinary(c);
        }
    }

    void ParseMultiplicative()
    {
        ParseUnary();
        while (!Failed()) {
            SkipBlanks();
            const char c = Peek();
            if (c != '*' && c != '/')
                return;
            ++m_pos;
            SkipBlanks();
            ParseUnary();
            if (Failed())
                return;
            EmitBinary(c);
        }
    }

    // One optional minus before a factor; there is no unary plus and no double minus.
    void ParseUnary()
    {
        SkipBlanks();
        if (Peek() == '-') {
            ++m_pos;
            SkipBlanks();
            // The minus binds to a single factor, so "-2*3" is (-2)*3. Calling ParseFactor and not
            // ParseUnary is what rejects "--2". Negation replaces the top value, so the depth
            // needs no update.
            ParseFactor();
            if (!Failed())
                m_out.m_steps.push_back(Formula::Step{Formula::Op::Negate});
            return;
        }
        ParseFactor();
    }

    void ParseFactor()
    {
        SkipBlanks();
        const char c = Peek();
        if (c == '(') {
            ++m_pos;
            ParseExpression();
            if (Failed())
                return;
            // ParseExpression also stops at the end of the text and at a comma, so both "(1" and
            // "(1,2)" end up here.
            if (Peek() != ')') {
                Fail(kMismatchedParenthesis);
                return;
            }
            ++m_pos;
            return;
        }
        if (IsDigit(c) || c == '.') {
            ParseNumber();
            return;
        }
        if (IsLetter(c)) {
            qsizetype end = m_pos;
            while (IsAlnum(PeekAt(end)))
                ++end;
            // The "(" must follow the name with no blank between. Without it the word is looked up
            // as a field, so a field may share its name with a function.
            if (PeekAt(end) == '(') {
                ParseCall(end);
                return;
            }
            ParseFieldName();
            return;
        }
        if (c == '%' || c == '$') {
            ParseFieldName();
            return;
        }
        Fail(kSyntaxError);
    }

    void ParseNumber()
    {
        // Tested before the decimal form, which would read the 0 and stop at the x. In "0x1F" the
        // value goes 1, then 1*16+15 = 31. A fifth digit is an overflow even when the leading ones
        // are zeros, so the largest value is 65535.
        if (Peek() == '0' && (PeekAt(m_pos + 1) == 'x' || PeekAt(m_pos + 1) == 'X')) {
            m_pos += 2;
            int value = 0;
            int digits = 0;
            for (int h; (h = HexDigit(Peek())) >= 0; ++m_pos) {
                if (++digits > 4) {
                    Fail(kHexOverflow);
                    return;
                }
                value = value * 16 + h;
            }
            EmitNumber(value);
            return;
        }
        const qsizetype start = m_pos;
        double value = 0;
        while (IsDigit(Peek()))
            value = value * 10 + (m_text[m_pos++] - '0');
        if (Peek() == '.') {
            ++m_pos;
            double scale = 1;
            while (IsDigit(Peek())) {
                scale *= 10;
                // Each decimal is added at its own weight: "1.25" becomes 1 + 2/10 + 5/100.
                value += (m_text[m_pos++] - '0') / scale;
            }
        }
        // A power of ten right after the digits ("1e3", "2.5E-2"), as every typed figure may
        // have; before, the letter was a syntax error, so no formula that ran reads otherwise.
        if (Peek() == 'e' || Peek() == 'E') {
            qsizetype at = m_pos + 1;
            const bool minus = PeekAt(at) == '-';
            if (PeekAt(at) == '-' || PeekAt(at) == '+')
                ++at;
            // The position moves only when a digit follows. In "1e" or "1e+" the letter stays
            // unread, and ParseExpression then reports a syntax error.
            if (IsDigit(PeekAt(at))) {
                int power = 0;
                // The cap at 9999 keeps the int from overflowing on a long run of digits, and a
                // power of that size is already beyond the range of a double.
                for (; IsDigit(PeekAt(at)); ++at)
                    power = std::min(power * 10 + (PeekAt(at) - '0'), 9999);
                m_pos = at;
                // Dividing for a negative power keeps 2.5e-2 as near 0.025 as 2.5 / 100.
                value = minus ? value / std::pow(10.0, power) : value * std::pow(10.0, power);
            }
        }
        // Keeps the figure as typed, exponent included. Hex figures returned earlier and are not
        // recorded, and a leading minus is not part of the text.
        m_out.m_constants.push_back(m_text.mid(start, m_pos - start));
        // "1,5": a decimal comma the desktop may use, met here as an argument separator.
        if (Peek() == ',' && IsDigit(PeekAt(m_pos + 1))) {
            // This only records the suspicious text; parsing goes on with the comma as a
            // separator. SUM(1,5,7) records "1,5,7" at the first figure and "5,7" at the second,
            // and still sums three arguments.
            qsizetype end = m_pos + 1;
            while (IsDigit(PeekAt(end)) || PeekAt(end) == ',' || PeekAt(end) == '.')
                ++end;
            m_out.m_commaFigures.push_back(m_text.mid(start, end - start));
        }
        EmitNumber(value);
    }

    void ParseCall(qsizetype nameEnd)
    {
        // Function names match in any case, unlike AND and OR.
        QByteArray name = m_text.mid(m_pos, nameEnd - m_pos).toUpper();
        m_pos = nameEnd + 1; // past "("
        int function = -1;
        for (int i = 0; i < kFunctionCount; ++i)
            if (name == kFunctionNames[i])
                function = i;
        if (function < 0) {
            Fail(kInvalidFunctionName);
            return;
        }
        int count = 0;
        SkipBlanks();
        if (Peek() == ')') {
            ++m_pos;
        } else {
            for (;;) {
                // The limit covers all open calls together, not each call alone. In SUM(1,
                // SUM(2,3)) the outer call holds two cells while the inner one takes two more,
                // four in all. It also keeps the count of one call within the args array in
                // BuildProgram.
                if (m_cellsInUse == kArgumentCells) {
                    Fail(kTooManyArguments);
                    return;
                }
                ++m_cellsInUse;
                ++count;
                ParseExpression();
                if (Failed())
                    return;
                SkipBlanks();
                if (Peek() == ',') {
                    ++m_pos;
                    SkipBlanks();
                }
                // Also tested right after a comma, so a comma before the closing parenthesis adds
                // no argument: SUM(1,) has one.
                if (Peek() == ')') {
                    ++m_pos;
                    break;
                }
                // At the end of the text the next argument finds no operand: a syntax error.
            }
        }
        // The cells go back only when the call is complete, so calls side by side can reuse them
        // while nested ones add up.
        m_cellsInUse -= count;
        Formula::Step s{Formula::Op::Call};
        s.code = char(function);
        s.count = int16_t(count);
        m_out.m_steps.push_back(s);
        // The arguments are replaced by one result. A call without arguments adds a value, so the
        // depth grows by one.
        Push(1 - count);
    }

    // A name runs over letters, digits, blanks and % $ ' & . ; a blank followed by the
    // word AND or OR ends it, so "Beta AND Alpha" reads two names.
    void ParseFieldName()
    {
        const qsizetype start = m_pos;
        while (IsNameChar(Peek()) || IsBlank(Peek())) {
            // Blanks belong to a name, so at each blank the text ahead is checked for a keyword.
            // Without this "Beta AND Alpha" would be looked up as one long name.
            if (IsBlank(Peek()) && KeywordAfterBlanks())
                break;
            ++m_pos;
        }
        qsizetype end = m_pos;
        // Blanks before an operator were taken into the scan and are dropped again: "Net Sales +
        // 1" looks up "Net Sales", with its inner blank kept.
        while (end > start && IsBlank(m_text[end - 1]))
            --end;
        const QByteArray name = m_text.mid(start, end - start);
        // The longest accepted name is one character shorter than kNameBufferSize.
        if (name.size() >= kNameBufferSize) {
            Fail(kSyntaxError);
            return;
        }
        // The list holds one entry for each reference, so a field used twice counts twice towards
        // the limit.
        if (int(m_out.m_fieldIds.size()) == kMaxFieldReferences) {
            Fail(kTooManyArguments);
            return;
        }
        const int id = m_resolver.ResolveFieldName(name);
        // An unknown name and a field without a number give the same syntax error.
        if (id < 0 || !m_resolver.FieldHasNumber(id)) {
            Fail(kSyntaxError);
            return;
        }
        m_out.m_fieldIds.push_back(id);
        Formula::Step s{Formula::Op::Field};
        s.field = id;
        m_out.m_steps.push_back(s);
        Push(1);
    }

    bool KeywordAfterBlanks() const
    {
        qsizetype i = m_pos;
        while (IsBlank(PeekAt(i)))
            ++i;
        for (const char* word : {"AND", "OR"}) {
            const qsizetype n = qsizetype(std::strlen(word));
            bool match = true;
            for (qsizetype k = 0; k < n && match; ++k)
                match = PeekAt(i + k) == word[k];
            // The word must end here to count as a keyword. In "Net ORDERS" the letters OR are
            // followed by D, so the name goes on; in "Net OR(1)" the parenthesis ends the word and
            // the name stops at "Net".
            if (match && !IsNameChar(PeekAt(i + n)))
                return true;
        }
        return false;
    }

    // The parser holds references only, so the text, the resolver and the Formula must outlive it.
    // Compile uses it within a single statement.
    const QByteArray& m_text;
    FieldResolver& m_resolver;
    Formula& m_out;
    qsizetype m_pos = 0;
    int m_depth = 0;
    int m_nesting = 0;
    int m_cellsInUse = 0;
};

// A faulty text still gives a Formula, whose evaluation reports the error. The parser has to
// finish first, because the stack size and the program both derive from what it leaves.
Formula Formula::Compile(const QByteArray& text, FieldResolver& resolver)
{
    Formula f;
    Parser(text, resolver, f).Run();
    // The extra cell is needed by Evaluate, which leaves the bottom cell unused and writes the top
    // value to memory before a call.
    f.m_stack.resize(size_t(f.m_stackDepth) + 1);
    f.BuildProgram(resolver);
    return f;
}

namespace {

// ABS, SQRT, LOG, EXP, LN and RND of one argument: missing when the argument is missing
// or outside the function's domain.
template <int F>
inline double FunctionOfOne(double x)
{
    // Each branch must give what CallFunction gives for a count of one, because folded constants
    // and EvaluateSteps go through that function. No error result is needed, as the count is known
    // to be right.
    if constexpr (F == kAbs) {
        return IsMissingValue(x) ? kMissing : std::fabs(x);
    } else if constexpr (F == kSqrt) {
        return IsMissingValue(x) || x < 0 ? kMissing : std::sqrt(x);
    } else if constexpr (F == kLog) {
        return IsMissingValue(x) || x <= 0 ? kMissing : std::log10(x);
    } else if constexpr (F == kExp) {
        return IsMissingValue(x) || x < -50 || x > 50 ? kMissing : std::exp(x);
    } else if constexpr (F == kLn) {
        return IsMissingValue(x) || x <= 0 ? kMissing : std::log(x);
    } else {
        if (IsMissingValue(x))
            return kMissing;
        const double r = std::trunc(x + 0.5);
        // A rounded value outside the 32-bit range has no integer: missing.
        return r < -2147483648.0 || r > 2147483647.0 ? kMissing : r;
    }
}

// Checks and results of the eleven functions. `args` holds `count` values.
// The single-argument functions look at their first argument before counting,
// so SQRT(-1, 2) is missing while SQRT(4, 2) is an error.
double CallFunction(int function, const double* args, int count, int& error)
{
    auto anyMissing = [&] {
        for (int i = 0; i < count; ++i)
            if (IsMissingValue(args[i]))
                return true;
        return false;
    };
    // Must come before the switch. With no arguments x is set to missing, and the missing tests
    // below would return that quietly instead of the count error. SUM, AVG, MAX and MIN handle an
    // empty list themselves.
    if (function <= kPow && count == 0) {
        error = kInvalidArgumentCount;
        return kMissing;
    }
    const double x = count > 0 ? args[0] : kMissing;
    switch (function) {
    case kAbs:
        if (IsMissingValue(x))
            return kMissing;
        if (count != 1)
            break;
        return std::fabs(x);
    case kSqrt:
        if (IsMissingValue(x) || x < 0)
            return kMissing;
        if (count != 1)
            break;
        return std::sqrt(x);
    case kLog:
        if (IsMissingValue(x) || x <= 0)
            return kMissing;
        if (count != 1)
            break;
        return std::log10(x);
    case kExp:
        if (IsMissingValue(x) || x < -50 || x > 50)
            return kMissing;
        if (count != 1)
            break;
        return std::exp(x);
    case kLn:
        if (IsMissingValue(x) || x <= 0)
            return kMissing;
        if (count != 1)
            break;
        return std::log(x);
    case kRnd: {
        if (IsMissingValue(x))
            return kMissing;
        if (count != 1)
            break;
        const double r = std::trunc(x + 0.5);
        // A rounded value outside the 32-bit range has no integer: missing.
        if (r < -2147483648.0 || r > 2147483647.0)
            return kMissing;
        return r;
    }
    case kPow: {
        if (IsMissingValue(x))
            return kMissing;
        if (count < 2)
            break;
        const double y = args[1];
        // The product test bounds the size of the operands before std::pow: POW(1000000, 1000000)
        // has a product of 1e12, above the limit of 1e11, and is missing. It comes before the test
        // for extra arguments, so a missing result wins over the count error.
        if (IsMissingValue(y) || std::fabs(x * y) > 100000000000.0)
            return kMissing;
        if (count != 2)
            break;
        return Finite(std::pow(x, y));
    }
    case kSum: {
        // An empty list has nothing missing and sums to 0, whereas AVG, MAX and MIN of nothing are
        // count errors.
        if (anyMissing())
            return kMissing;
        double sum = 0;
        for (int i = 0; i < count; ++i)
            sum += args[i];
        return Finite(sum);
    }
    case kAvg: {
        if (count == 0)
            break;
        if (anyMissing())
            return kMissing;
        double sum = 0;
        for (int i = 0; i < count; ++i)
            sum += args[i];
        return Finite(sum / count);
    }
    case kMax:
    case kMin: {
        if (count == 0)
            break;
        // The NaN test must precede the comparisons, since std::max and std::min with a NaN depend
        // on the order of their arguments.
        if (anyMissing())
            return kMissing;
        double best = args[0];
        for (int i = 1; i < count; ++i)
            best = function == kMax ? std::max(best, args[i]) : std::min(best, args[i]);
        return best;
    }
    default:
        break;
    }
    // Every break out of the switch arrives here, so inside a case it means a wrong number of
    // arguments.
    error = kInvalidArgumentCount;
    return kMissing;
}

} // namespace

// The plain interpreter and the fallback of Evaluate. It gets each field through
// FieldSource::FieldValue and needs no rows. It does no bounds checks: m_stack is large enough
// because the parser counted the depth of these same steps.
Evaluation Formula::EvaluateSteps(FieldSource& source) const
{
    Evaluation result;
    if (m_steps.empty()) {
        result.error = kSyntaxError;
        return result;
    }
    double* stack = m_stack.data();
    int top = 0; // number of values on the stack
    for (const Step& s : m_steps) {
        switch (s.op) {
        case Op::Number:
            stack[top++] = s.number;
            break;
        case Op::Field: {
            const double v = source.FieldValue(s.field);
            stack[top++] = std::isfinite(v) ? v : kMissing;
            break;
        }
        case Op::Negate:
            stack[top - 1] = -stack[top - 1]; // a missing NaN stays missing
            break;
        case Op::Binary:
            // The left operand was pushed first and lies below the right one, and the result takes
            // its cell.
            stack[top - 2] = ApplyOperator(s.code, stack[top - 2], stack[top - 1]);
            --top;
            break;
        case Op::Call: {
            // Lowering top first makes stack + top the first argument, with the others following
            // in reading order.
            top -= s.count;
            int error = kNoError;
            const double v = CallFunction(s.code, stack + top, s.count, error);
            if (error != kNoError) {
                result.error = error;
                return result;
            }
            stack[top++] = v;
            break;
        }
        case Op::Fail:
            result.error = s.error;
            return result;
        }
    }
    result.value = top > 0 ? stack[top - 1] : kMissing;
    return result;
}

namespace {

// Instructions of the compiled program. Each binary operator has two forms: both
// operands on the stack, or the right one a constant held by the instruction.
enum ProgramOp : uint8_t {
    // The order carries meaning. BuildProgram takes everything from PFloat to PSource as a field
    // read, so a new read instruction belongs inside that range and any other outside it.
    PConst,
    PFloat,        // company float, scale 1
    PFloatScaled,  // company float times a scale
    PInt16,
    PInt32,
    PAnnual,
    PQuarter,
    PSource,       // FieldSource::FieldValue
    PNegate,
    // Each binary operator in three forms: both operands on the stack, the right one a
    // constant held by the instruction, or the right one a company float field. Indexes
    // 12-14 are + - * whose operands are known to be too small to overflow: no check.
    PBinary,
    // The 15 must equal the number of operator indexes, 12 plus the three unchecked ones, and
    // match the cases in Evaluate. Division has index 3, so its forms are PBinary + 3, PBinaryK +
    // 3 and PBinaryF + 3.
    PBinaryK = PBinary + 15,
    PBinaryF = PBinaryK + 15,
    PCall = PBinaryF + 15,
    // ABS, SQRT, LOG, EXP, LN and RND (in the order of their function indexes) of one
    // argument, applied to the top value.
    PCallAbs,
    PCallSqrt,
    PCallLog,
    PCallExp,
    PCallLn,
    PCallRnd,
    PFail,
    PEnd,
};
static_assert(PCallRnd - PCallAbs == kRnd - kAbs && PCallSqrt - PCallAbs == kSqrt - kAbs);

// A position here is the operator index used in the instruction numbers and as the template
// argument of Apply, so a change of order must be matched by the literal indexes 12 to 14 used
// elsewhere.
constexpr char kOperatorCodes[12] = {'+', '-', '*', '/', '<', '>', 'l', 'g', '=', '!', 'a', 'o'};

int OperatorIndex(char code)
{
    for (int i = 0; i < 12; ++i)
        if (kOperatorCodes[i] == code)
            return i;
    return -1;
}

// The operator code that gives the same answer with the operands swapped; 0 none.
char Mirrored(char code)
{
    // Minus and division have no mirror, because c - x cannot be written as x op c with a single
    // operator.
    switch (code) {
    case '+': case '*': case '=': case '!': case 'a': case 'o': return code;
    case '<': return '>';
    case '>': return '<';
    case 'l': return 'g';
    case 'g': return 'l';
    default: return 0;
    }
}

// ApplyOperator for one operator known in advance. A missing (NaN) operand carries
// through + - * / and AND by itself; comparisons and OR test for it.
template <int I>
inline double Apply(double left, double right)
{
    if constexpr (I == 12)
        return left + right;
    else if constexpr (I == 13)
        return left - right;
    else if constexpr (I == 14)
        return left * right;
    // Indexes 12 to 14 have returned by now, but the line is still compiled for them, so they
    // borrow entry 0 to keep the constant index inside the array.
    constexpr char code = kOperatorCodes[I < 12 ? I : 0];
    if constexpr (code == '+') {
        return Finite(left + right);
    } else if constexpr (code == '-') {
        return Finite(left - right);
    } else if constexpr (code == '*' || code == 'a') {
        return Finite(left * right);
    } else if constexpr (code == '/') {
        return right == 0 ? kMissing : Finite(left / right);
    } else {
        // Needed because comparing with NaN yields plain true or false in C++, which would turn a
        // missing value into 0 or 1.
        if (IsMissingValue(left) || IsMissingValue(right))
            return kMissing;
        if constexpr (code == '<') return left < right ? 1.0 : 0.0;
        if constexpr (code == '>') return left > right ? 1.0 : 0.0;
        if constexpr (code == 'l') return left <= right ? 1.0 : 0.0;
        if constexpr (code == 'g') return left >= right ? 1.0 : 0.0;
        if constexpr (code == '=') return left == right ? 1.0 : 0.0;
        if constexpr (code == '!') return left != right ? 1.0 : 0.0;
        if constexpr (code == 'o') return (left != 0 || right != 0) ? 1.0 : 0.0;
    }
}

inline double FloatAt(const char* row, int offset)
{
    float v;
    // Copying the bytes avoids any demand on the alignment of the offset within the row.
    std::memcpy(&v, row + offset, sizeof v);
    // In the rows -9999 marks a missing float, and it is turned into NaN here so that it never
    // enters the arithmetic.
    return v != -9999.0f && std::isfinite(v) ? double(v) : kMissing;
}

template <typename T>
inline double IntegerAt(const char* row, int offset, double scale)
{
    T v;
    std::memcpy(&v, row + offset, sizeof v);
    // The marker is compared before scaling: a stored -9999 with scale 0.01 is missing, not
    // -99.99.
    return v == T(-9999) ? kMissing : double(v) * scale;
}

} // namespace

// Walks the steps once and simulates the stack through the bounds. A case that ends in break
// appends the instruction it filled, while one that ends in continue has rewritten the end of the
// program in place. The fields of an instruction have several uses: offset may be a row offset, a
// field id or an error code, and number a constant or a scale.
void Formula::BuildProgram(const FieldResolver& resolver)
{
    std::vector<Instruction>& program = m_program;
    program.clear();
    // Stays in force on the early returns below, so an unfinished program is never run.
    m_run = RunSteps;
    const auto isConst = [&](std::size_t fromEnd) {
        return program.size() >= fromEnd && program[program.size() - fromEnd].op == PConst;
    };
    const auto isFieldRead = [&](std::size_t fromEnd) {
        if (program.size() < fromEnd)
            return false;
        const uint8_t op = program[program.size() - fromEnd].op;
        return op >= PFloat && op <= PSource;
    };
    // For every value on the stack a bound of its size when present: a sum, difference or
    // product of operands whose bounds keep it far from overflow needs no finiteness check.
    constexpr double kUnbounded = std::numeric_limits<double>::infinity();
    // Slightly above the largest finite float, about 3.403e38, so it holds for every float read
    // from a row.
    constexpr double kFloatBound = 3.5e38;
    std::vector<double> bound;
    const auto pop = [&bound] {
        const double b = bound.empty() ? kUnbounded : bound.back();
        if (!bound.empty())
            bound.pop_back();
        return b;
    };
    for (const Step& s : m_steps) {
        Instruction in;
        switch (s.op) {
        case Op::Number:
            in.op = PConst;
            in.number = s.number;
            bound.push_back(std::fabs(s.number));
            break;
        case Op::Field: {
            FieldRead read;
            if (!resolver.DescribeField(s.field, read)) {
                // A field the resolver cannot place in a row is fetched by id at run time, which
                // does not require the formula to read rows.
                in.op = PSource;
                in.offset = s.field;
                bound.push_back(kUnbounded);
                break;
            }
            bound.push_back(std::fabs(read.scale) * (read.type == FieldRead::Int16   ? 32768.0
                                                     : read.type == FieldRead::Int32 ? 2147483648.0
                                                                                     : kFloatBound));
            m_readsRows = true;
            in.offset = read.offset;
            in.shifted = read.shiftedOffset;
            in.number = read.scale;
            if (read.source == FieldRead::Annual) {
                in.op = PAnnual;
                m_readsIncome = true;
            } else if (read.source == FieldRead::Quarter) {
                in.op = PQuarter;
                m_readsQuarter = true;
            } else if (read.type == FieldRead::Int16) {
                in.op = PInt16;
            } else if (read.type == FieldRead::Int32) {
                in.op = PInt32;
            } else {
                in.op = read.scale == 1.0 ? PFloat : PFloatScaled;
            }
            break;
        }
        case Op::Negate:
            // Folding the sign into the constant lets "Sales * -2" still use the form with a
            // constant right operand.
            if (isConst(1)) {
                bound.back() = std::fabs(program.back().number);
                program.back().number = -program.back().number;
                continue;
            }
            in.op = PNegate;
            break;
        case Op::Binary: {
            int index = OperatorIndex(s.code);
            if (index < 0) {
                m_program.clear();  // an operator the parser never makes: the steps serve alone
                return;
            }
            const double right = pop();
            const double left = pop();
            double result = kUnbounded;
            if (s.code == '+' || s.code == '-')
                result = left + right;
            else if (s.code == '*' || s.code == 'a')
                result = left * right;
            else if (s.code != '/')
                result = 1.0;
            bound.push_back(result);
            // Two company floats of scale 1 add up to at most 7e38, so their sum needs no check. A
            // product of seven is bounded near 6.4e269 and still qualifies, while an eighth factor
            // passes 1e300 and gets the checked form. A NaN or infinite bound fails this test as
            // well. AND shares index 14 because it multiplies.
            if (result < 1e300 && (s.code == '+' || s.code == '-' || s.code == '*' || s.code == 'a'))
                index = s.code == '+' ? 12 : s.code == '-' ? 13 : 14;
            // When the last two instructions are constants they are exactly the two operands,
            // since each pushes one value. The result replaces the left one, so "2*3+4" folds to 6
            // and then to 10.
            if (isConst(1) && isConst(2)) {
                const double constant = program.back().number;
                program.pop_back();
                program.back().number = ApplyOperator(s.code, program.back().number, constant);
                bound.back() = std::fabs(program.back().number);
                continue;
            }
            // The constant's own instruction becomes the operator and keeps its number, so the
            // right operand is never pushed.
            if (isConst(1)) {
                program.back().op = uint8_t(PBinaryK + index);
                continue;
            }
            if (isConst(2) && isFieldRead(1) && Mirrored(s.code)) {
                // c op field: the field read first, then the mirrored operator with c.
                const double constant = program[program.size() - 2].number;
                // For "100 > Price" the program ends in the constant 100 and the read of Price.
                // The constant is removed, and the instruction appended after the switch is "<
                // 100" applied to Price.
                program.erase(program.end() - 2);
                in.op = uint8_t(PBinaryK + (index >= 12 && s.code != '-' ? index : OperatorIndex(Mirrored(s.code))));
                in.number = constant;
                break;
            }
            // Only an unscaled company float can be merged like this, as the instruction has an
            // offset but the PBinaryF cases apply no scale.
            if (program.size() >= 2 && program.back().op == PFloat) {
                program.back().op = uint8_t(PBinaryF + index);
                continue;
            }
            in.op = uint8_t(PBinary + index);
            break;
        }
        case Op::Call: {
            for (int i = 0; i < s.count; ++i)
                pop();
            bound.push_back(kUnbounded);
            bool constant = true;
            for (int i = 1; i <= s.count && constant; ++i)
                constant = isConst(std::size_t(i));
            // A call without arguments counts as constant too, so SUM() is folded to 0.
            if (constant) {
                double args[kArgumentCells];
                for (int i = 0; i < s.count; ++i)
                    args[i] = program[program.size() - std::size_t(s.count - i)].number;
                int error = kNoError;
                const double v = CallFunction(s.code, args, s.count, error);
                // A wrong argument count is left in the program as a call, so the error appears at
                // evaluation and in its turn, as it does in EvaluateSteps.
                if (error == kNoError) {
                    program.resize(program.size() - std::size_t(s.count));
                    in.op = PConst;
                    in.number = v;
                    break;
                }
            }
            if (s.count == 1 && s.code >= kAbs && s.code <= kRnd) {
                in.op = uint8_t(PCallAbs + s.code);
                break;
            }
            in.op = PCall;
            in.code = s.code;
            in.count = s.count;
            break;
        }
        case Op::Fail:
            in.op = PFail;
            in.offset = s.error;
            break;
        }
        program.push_back(in);
    }
    Instruction end;
    end.op = PEnd;
    program.push_back(end);
    if (m_steps.empty())
        return;  // the steps give the error
    // Chooses the cheapest way to get the data: no rows at all, the company row alone, or the full
    // set with income or quarter rows.
    m_run = !m_readsRows ? RunProgram : m_readsIncome || m_readsQuarter ? RunRows : RunCompanyRow;
}

// The value on top of the stack is kept in `acc` (held in a register), the values under
// it in memory from `bottom` on, with one unused cell at the bottom: the cells in use
// always number the values on the stack, so the stack is empty while top == bottom.
#define PRYX_BINARY_CASES(I)                                                                                           \
    case PBinary + I:                                                                                                  \
        acc = Apply<I>(top[-1], acc);                                                                                  \
        --top;                                                                                                         \
        break;                                                                                                         \
    case PBinaryK + I:                                                                                                 \
        acc = Apply<I>(acc, in->number);                                                                               \
        break;                                                                                                         \
    case PBinaryF + I:                                                                                                 \
        acc = Apply<I>(acc, FloatAt(rows.company, in->offset));                                                        \
        break;

// Must agree with EvaluateSteps for every formula. The rows are fetched once before the loop, and
// the instructions then read from them by offset.
Evaluation Formula::Evaluate(FieldSource& source) const
{
    FieldRows rows;
    switch (m_run) {
    case RunSteps:
        return EvaluateSteps(source);
    case RunCompanyRow:
        rows.company = source.CompanyRow();
        // Without a direct company row the more general Rows call is tried, and if that fails too,
        // the steps fetch every field one by one.
        if (rows.company)
            break;
        [[fallthrough]];
    case RunRows:
        if (!source.Rows(rows, m_readsIncome, m_readsQuarter) || !rows.company)
            return EvaluateSteps(source);
        break;
    default:  // RunProgram: no rows read
        break;
    }
    double* const bottom = m_stack.data();
    double* top = bottom;
    double acc = 0;
    for (const Instruction* in = m_program.data();; ++in) {
        switch (in->op) {
        // Each push first saves the old top value to memory. The first push saves the meaningless
        // starting 0, and that is the unused bottom cell.
        case PConst:
            *top++ = acc;
            acc = in->number;
            break;
        case PFloat:
            *top++ = acc;
            acc = FloatAt(rows.company, in->offset);
            break;
        case PFloatScaled:
            *top++ = acc;
            acc = Finite(FloatAt(rows.company, in->offset) * in->number);
            break;
        case PInt16:
            *top++ = acc;
            acc = IntegerAt<int16_t>(rows.company, in->offset, in->number);
            break;
        case PInt32:
            *top++ = acc;
            acc = IntegerAt<int32_t>(rows.company, in->offset, in->number);
            break;
        case PAnnual: {
            *top++ = acc;
            // The source may deliver an income row with a shifted layout, in which case the second
            // offset applies. A negative offset or an absent income row makes just this value
            // missing and does not trigger the fallback.
            const int offset = rows.incomeShifted ? in->shifted : in->offset;
            acc = rows.income && offset >= 0 ? FloatAt(rows.income, offset) : kMissing;
            break;
        }
        case PQuarter:
            *top++ = acc;
            acc = rows.quarter ? FloatAt(rows.quarter, in->offset) : kMissing;
            break;
        case PSource: {
            *top++ = acc;
            const double v = source.FieldValue(in->offset);
            acc = std::isfinite(v) ? v : kMissing;
            break;
        }
        case PNegate:
            acc = -acc;
            break;
        // One group for each operator index from 0 to 14, matching the spacing of 15 in ProgramOp.
        // In the stack form the left operand is top[-1] and the right one is acc.
        PRYX_BINARY_CASES(0)
        PRYX_BINARY_CASES(1)
        PRYX_BINARY_CASES(2)
        PRYX_BINARY_CASES(3)
        PRYX_BINARY_CASES(4)
        PRYX_BINARY_CASES(5)
        PRYX_BINARY_CASES(6)
        PRYX_BINARY_CASES(7)
        PRYX_BINARY_CASES(8)
        PRYX_BINARY_CASES(9)
        PRYX_BINARY_CASES(10)
        PRYX_BINARY_CASES(11)
        PRYX_BINARY_CASES(12)
        PRYX_BINARY_CASES(13)
        PRYX_BINARY_CASES(14)
        case PCall: {
            // The arguments in memory: the top value joins the others (the stack has a
            // cell to spare for it), and the result becomes the top.
            *top++ = acc;
            // With two values on the stack the first lies in cell 1 and the second has just gone
            // to cell 2, so top drops from 3 to 1 and points at the first argument. With no
            // arguments top stays raised by one, which is the push of the result.
            top -= in->count;
            int error = kNoError;
            acc = CallFunction(in->code, top, in->count, error);
            if (error != kNoError) {
                Evaluation result;
                result.error = error;
                return result;
            }
            break;
        }
        case PCallAbs:
            acc = FunctionOfOne<kAbs>(acc);
            break;
        case PCallSqrt:
            acc = FunctionOfOne<kSqrt>(acc);
            break;
        case PCallLog:
            acc = FunctionOfOne<kLog>(acc);
            break;
        case PCallExp:
            acc = FunctionOfOne<kExp>(acc);
            break;
        case PCallLn:
            acc = FunctionOfOne<kLn>(acc);
            break;
        case PCallRnd:
            acc = FunctionOfOne<kRnd>(acc);
            break;
        case PFail: {
            Evaluation result;
            // For this instruction offset holds the error code put there by BuildProgram.
            result.error = in->offset;
            return result;
        }
        default: {  // PEnd
            Evaluation result;
            result.value = top > bottom ? acc : kMissing;
            return result;
        }
        }
    }
}

#undef PRYX_BINARY_CASES

} // namespace formula
