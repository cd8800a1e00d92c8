// The reader of typed figures over the desktops users have: the program's own form is taken
// in each of them; a text the desktop's own form reads as another number is refused, not
// guessed at; a text that is no number is refused and never taken as 0.
#include "platform/core/TypedNumber.h"
#include "tests/common/TestUtil.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>

namespace typed_number_test {

using typednumber::Kind;
using typednumber::Status;

namespace {
struct Case {
    const char* locale;
    const char* text;
    Kind kind;
    Status status;
    double value;      // Ok, Ambiguous: the program's reading
    double localValue; // Ambiguous, LocaleForm: the desktop's reading
};
constexpr Kind N = Kind::Number, W = Kind::Whole;
constexpr Status OK = Status::Ok, AMB = Status::Ambiguous, LOC = Status::LocaleForm, NAN_ = Status::NotANumber,
                 EMPTY = Status::Empty;

const Case kCases[] = {
    // Accepted everywhere: the program's form that no desktop reads otherwise.
    {"en_US", "1,000", N, OK, 1000, 0},          {"en_GB", "1,000,000", W, OK, 1e6, 0},
    {"en_US", "$1,250.00", N, OK, 1250, 0},      {"en_US", "12.345", N, OK, 12.345, 0},
    {"en_GB", "1.000", N, OK, 1, 0},             {"en_US", "-4.95", N, OK, -4.95, 0},
    {"en_US", "12.5%", N, OK, 12.5, 0},          {"en_US", ".5", N, OK, 0.5, 0},
    {"de_DE", "12.50", N, OK, 12.5, 0},          {"de_DE", "1000", W, OK, 1000, 0},
    {"de_DE", "0.5", N, OK, 0.5, 0},             {"de_DE", "1,000,000", W, OK, 1e6, 0},
    {"fr_FR", "12.50", N, OK, 12.5, 0},          {"fr_FR", "$25", N, OK, 25, 0},
    {"de_DE", "  20.75 ", N, OK, 20.75, 0},      {"fr_FR", "1,000,000", N, OK, 1e6, 0},
    // A power of ten reads alike on every desktop.
    {"en_US", "1e3", N, OK, 1000, 0},            {"en_GB", "$2.5E-2", N, OK, 0.025, 0},
    {"de_DE", "1e3", W, OK, 1000, 0},            {"fr_FR", "-1.5e2%", N, OK, -150, 0},
    // Read one way by the program and another by the desktop: refused.
    {"de_DE", "1.000", N, AMB, 1, 1000},         {"de_DE", "10.000", N, AMB, 10, 10000},
    {"de_DE", "1,250", N, AMB, 1250, 1.25},      {"de_DE", "9,950", N, AMB, 9950, 9.95},
    {"de_DE", "12.250", N, AMB, 12.25, 12250},   {"de_DE", "45,000", N, AMB, 45000, 45},
    {"de_DE", "-1.000", N, AMB, -1, -1000},      {"fr_FR", "1,250", N, AMB, 1250, 1.25},
    {"fr_FR", "1.000", N, AMB, 1, 1000},         {"de_DE", "1,000", W, AMB, 1000, 1},
    {"de_DE", "12.345", N, AMB, 12.345, 12345},  {"fr_FR", "-0.125", N, AMB, -0.125, -125},
    {"de_DE", "1.000e3", N, AMB, 1000, 1e6},     {"de_DE", "1,500", W, AMB, 1500, 1.5},
    // Only in the desktop's own form: refused, with the number it stands for.
    {"de_DE", "12,50", N, LOC, 0, 12.5},         {"de_DE", "1.234,5", N, LOC, 0, 1234.5},
    {"de_DE", "25,5", N, LOC, 0, 25.5},          {"fr_FR", "20,75", N, LOC, 0, 20.75},
    {"de_DE", "1.000", W, LOC, 0, 1000},         {"fr_FR", "1\u202F000", N, LOC, 0, 1000},
    {"de_DE", "1,5e3", N, LOC, 0, 1500},
    // No number in any form.
    {"en_US", "abc", N, NAN_, 0, 0},             {"de_DE", "abc", N, NAN_, 0, 0},
    {"en_US", "1,5", N, NAN_, 0, 0},             {"en_GB", "12,50", N, NAN_, 0, 0},
    {"en_US", "1.5", W, NAN_, 0, 0},             {"en_US", "e3", N, NAN_, 0, 0},
    {"en_US", "1e999", N, NAN_, 0, 0},           {"en_US", "15e-1", W, NAN_, 0, 0},
    {"de_DE", "2,5", W, NAN_, 0, 0},             {"fr_FR", "2,5", W, NAN_, 0, 0},
    {"en_US", "1e", N, NAN_, 0, 0},              {"en_US", "1e3.5", N, NAN_, 0, 0},
    {"fr_FR", "1.2.3", N, NAN_, 0, 0},           {"en_US", "-", N, NAN_, 0, 0},
    {"en_US", "12abc", N, NAN_, 0, 0},           {"de_DE", "1,,000", N, NAN_, 0, 0},
    {"en_US", "   ", N, EMPTY, 0, 0},            {"de_DE", "$", N, EMPTY, 0, 0},
};
} // namespace

TEST(TypedNumber, ReadsTheProgramsFormAndRefusesWhatTheDesktopReadsOtherwise)
{
    for (const Case& c : kCases) {
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(c.locale))};
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(std::string(c.locale) + " \"" + c.text + "\"" + (c.kind == W ? " whole" : ""));
        const typednumber::Reading r = typednumber::Read(text, c.kind);
        EXPECT_EQ(int(r.status), int(c.status));
        if (c.status == OK || c.status == AMB) {
            EXPECT_EQ(r.value, c.value);
        }
        if (c.status == AMB || c.status == LOC) {
            EXPECT_EQ(r.localValue, c.localValue);
        }
        // Every refusal names the field and says why; the two that a desktop causes give the
        // form, and the texts they ask for are read as one number in the desktop's locale too.
        if (!r.Ok()) {
            const QString message = typednumber::Refusal(r, text, QStringLiteral("Price"), c.kind);
            if (c.status == AMB || c.status == LOC) {
                // A whole-number field is never asked for a fraction.
                const bool fraction = c.kind == W && c.localValue != std::trunc(c.localValue);
                EXPECT_TRUE(message.startsWith(QStringLiteral("Price: \""))) << message.toStdString();
                EXPECT_TRUE(message.contains(fraction ? QStringLiteral("integer") : QStringLiteral("1,234.56"))) << message.toStdString();
                static const QRegularExpression asked(QStringLiteral("(?:type|or) (\\S+) for"));
                auto it = asked.globalMatch(message);
                int suggestions = 0;
                for (; it.hasNext(); ++suggestions) {
                    const QString suggested = it.next().captured(1);
                    const typednumber::Reading again = typednumber::Read(suggested);
                    EXPECT_TRUE(again.Ok()) << suggested.toStdString();
                    EXPECT_TRUE(again.value == r.localValue || (c.status == AMB && again.value == r.value)) << suggested.toStdString();
                }
                EXPECT_EQ(suggestions, c.status == AMB && !fraction ? 2 : 1) << message.toStdString();
            } else {
                EXPECT_EQ(message, c.kind == W ? QStringLiteral("Price: Please enter an integer.") : QStringLiteral("Price: Please enter a number."));
            }
        }
    }
}

// What a field shows of a stored figure reads back as that figure, to the last digit.
TEST(TypedNumber, AShownFigureReadsBackAsTheSameFigure)
{
    const struct {
        double value;
        int decimals;
        bool single;
        const char* shown;
    } cases[] = {{12.345, 2, false, "12.345"}, {12.5, 2, false, "12.50"}, {4.95, 2, false, "4.95"},
                 {1000, 0, false, "1000"},     {-0.0, 2, false, "0.00"},  {double(0.1f), 0, true, "0.1"},
                 {double(1.05f), 2, true, "1.05"}, {436.425, 2, false, "436.425"}, {1.0 / 3.0, 2, false, "0.3333333333333333"},
                 // Below 0.1 a figure needs its significant digits, not a count of decimals.
                 {0.0066666666666666671, 0, false, "0.006666666666666667"}, {double(7.38f), 2, true, "7.38"},
                 {double(0.000123f), 2, true, "0.000123"}, {1e-20, 0, false, "0.00000000000000000001"},
                 {2.0 / 3e5, 0, false, "0.000006666666666666667"}, {-1e21, 2, false, "-1000000000000000000000.00"}};
    for (const char* name : {"en_US", "en_GB", "de_DE", "fr_FR"}) {
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(name))};
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name) + " " + c.shown);
            const QString shown = typednumber::Show(c.value, c.decimals, c.single);
            EXPECT_EQ(shown, QString::fromLatin1(c.shown));
            const double back = QLocale::c().toDouble(shown);
            if (c.single)
                EXPECT_EQ(float(back), float(c.value));
            else
                EXPECT_EQ(back, c.value);
        }
    }
}

// What a field or list shows of a figure is taken back as that figure on the desktop it is
// shown on, with no question which was meant: where "." may mark thousands ("12.345" could be
// twelve thousand in de_DE and fr_FR) three decimals get a fourth, the form a refusal asks for.
TEST(TypedNumber, AFigureShownForTypingIsTakenBackOnItsDesktop)
{
    const struct {
        double value;
        int decimals;
        bool single;
        const char* shown;       // en_US, en_GB
        const char* shownComma;  // de_DE, fr_FR
    } cases[] = {{12.345, 0, false, "12.345", "12.3450"},     {17.655, 2, false, "17.655", "17.6550"},
                 {-0.125, 0, false, "-0.125", "-0.1250"},     {double(2.125f), 2, true, "2.125", "2.1250"},
                 {1234.567, 2, false, "1234.567", "1234.567"}, {12.5, 2, false, "12.50", "12.50"},
                 {1000, 1, false, "1000.0", "1000.0"},         {436.425, 2, false, "436.425", "436.4250"},
                 {0.0066666666666666671, 0, false, "0.006666666666666667", "0.006666666666666667"}};
    std::mt19937_64 random(87);
    for (const char* name : {"en_US", "en_GB", "de_DE", "fr_FR"}) {
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(name))};
        const bool comma = QLocale().decimalPoint() == QLatin1String(",");
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name) + " " + c.shown);
            const QString shown = typednumber::ShowUnambiguous(c.value, c.decimals, c.single);
            EXPECT_EQ(shown, QString::fromLatin1(comma ? c.shownComma : c.shown));
            const typednumber::Reading back = typednumber::Read(shown);
            EXPECT_TRUE(back.Ok()) << typednumber::Refusal(back, shown, "Price").toStdString();
            if (c.single)
                EXPECT_EQ(float(back.value), float(c.value));
            else
                EXPECT_EQ(back.value, c.value);
        }
        // Figures of three decimals, the ones a desktop may read as thousands.
        int wrong = 0;
        for (int n = 0; n < 2000 && wrong < 5; ++n) {
            const double v = double(int64_t(random() % 2000001) - 1000000) / 1000.0;
            const QString shown = typednumber::ShowUnambiguous(v);
            const typednumber::Reading back = typednumber::Read(shown);
            if (!back.Ok() || back.value != v) {
                ++wrong;
                ADD_FAILURE() << name << ": " << shown.toStdString() << " is not taken back as " << v;
            }
        }
    }
}

namespace {
int Decimals(const QString& shown)
{
    const qsizetype point = shown.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : int(shown.size() - point - 1);
}

int SignificantDigits(QString shown)
{
    shown.remove(QLatin1Char('-')).remove(QLatin1Char('.'));
    while (shown.startsWith(QLatin1Char('0')))
        shown.remove(0, 1);
    while (shown.endsWith(QLatin1Char('0')))
        shown.chop(1);
    return int(shown.size());
}
} // namespace

// Whatever figure a field is given, the text it shows reads back as exactly that figure (as
// that float, for a figure kept in single precision) on every desktop: over generated figures
// of every size, the tiny ones and those of many digits included.
TEST(TypedNumber, EveryShownFigureReadsBackAsItself)
{
    std::mt19937_64 random(20261217);
    const QLocale locales[] = {QLocale(QStringLiteral("en_US")), QLocale(QStringLiteral("en_GB")), QLocale(QStringLiteral("de_DE")),
                               QLocale(QStringLiteral("fr_FR"))};
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> power(-25, 25), decimals(0, 4);
    const auto figure = [&](int n) {
        switch (n % 4) {
        case 0: { // any finite double at all
            double v = NAN;
            while (!std::isfinite(v)) {
                const uint64_t bits = random();
                std::memcpy(&v, &bits, sizeof v);
            }
            return v;
        }
        case 1: return mantissa(random) * std::pow(10.0, power(random));
        case 2: return double(random() % 100000) / double(1 + random() % 999) / std::pow(10.0, double(random() % 8));
        default: return double(int64_t(random() % 2000000001) - 1000000000) / 1000.0;
        }
    };
    int wrong = 0;
    for (int n = 0; n < 20000 && wrong < 5; ++n) {
        const QLocale& locale = locales[n % 4];
        const int minDecimals = decimals(random);
        const double v = figure(n);
        const QString shown = typednumber::Show(v, minDecimals);
        const typednumber::Reading back = typednumber::Read(shown, typednumber::Kind::Number, locale);
        const bool read = (back.Ok() || back.status == typednumber::Status::Ambiguous) && back.value == v + 0.0;
        if (!read || QLocale::c().toDouble(shown) != v) {
            ++wrong;
            ADD_FAILURE() << locale.name().toStdString() << ": " << shown.toStdString() << " does not read back as " << v;
        }
        if (std::fabs(v) > FLT_MAX)
            continue;
        const float f = float(v);
        const QString shownSingle = typednumber::Show(double(f), minDecimals, true);
        const typednumber::Reading backSingle = typednumber::Read(shownSingle, typednumber::Kind::Number, locale);
        if (float(backSingle.value) != f || float(QLocale::c().toDouble(shownSingle)) != f) {
            ++wrong;
            ADD_FAILURE() << locale.name().toStdString() << ": " << shownSingle.toStdString() << " does not read back as the float " << f;
        }
        // No more decimals than the figure holds: a text that runs to decimals beyond those
        // asked for has at most 17 significant digits, 9 for a float.
        if ((Decimals(shown) > minDecimals && SignificantDigits(shown) > 17) ||
            (Decimals(shownSingle) > minDecimals && SignificantDigits(shownSingle) > 9)) {
            ++wrong;
            ADD_FAILURE() << shown.toStdString() << " / " << shownSingle.toStdString() << " shows digits the figure does not hold";
        }
    }
}

} // namespace typed_number_test
