// Five user-field formulas evaluated for each of 9000 companies: the compiled program,
// the step-by-step evaluation it replaced, and muparser on the same expressions and
// values when Debian's libmuparser-dev is installed (never a dependency of the program).
// Usage: bench_userfields_formula [runs]
#include "companydb/core/CompanyTable.h"
#include "userfields/core/FormulaFields.h"
#include "bench/CpuTimer.h"
#include "tests/common/CompanyFixtures.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#ifdef PRYX_HAVE_MUPARSER
#include <muParser.h>
#endif

namespace {

constexpr int kCompanies = 9000;

// Each formula as the user writes it and as muparser reads it (p price, b beta, e P/E,
// s EPS, v book value, m market cap, y yield, g growth, h high, l low).
struct Expression {
    const char* formula;
    const char* muparser;
};
// The two spellings in a row must describe the same calculation and have to be kept in step by
// hand: muparser's results go only into the checksum and are not compared with those of the other
// two.
const Expression kExpressions[] = {
    {"Beta*2+1", "b*2+1"},
    {"Stock Price + Beta + P to E Trailing 12 Mo + EPS Trail 12 Mo + Book Value per share + Market Cap $  Mil + "
     "Div'd Yield + EPS Growth 5 Year + High Price 52 Week + Low Price 52 Week",
     "p+b+e+s+v+m+y+g+h+l"},
    {"(Stock Price - Low Price 52 Week) / (High Price 52 Week - Low Price 52 Week) * 100", "(p-l)/(h-l)*100"},
    {"SQRT(22.5 * EPS Trail 12 Mo * Book Value per share)", "sqrt(22.5*s*v)"},
    {"(Beta < 1) AND (P to E Trailing 12 Mo < 15)", "(b<1)&&(e<15)"},
};

// Takes a copy because sorting reorders it, and needs at least one element; the lower limit of 1
// on runs provides that. An even count yields the upper of the two middle values, so four runs
// give the third smallest.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    // The fixed seed gives the same table on each start. Draws are taken in order, so adding one
    // in the loop shifts the values of the fields after it.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    CompanyTable table;
    for (int i = 0; i < kCompanies; ++i) {
        CompanyRecord r;
        std::memset(&r, 0, sizeof r);
        r.id = 1000 + i;
        r.lastPrice = 5 + 95 * u(rng);
        // The high lies between one and two times the price, the low between half the price and
        // the price. Price 40 with both draws at 0.5 gives 60 and 30, so the range formula yields
        // 10 / 30 * 100, about 33.3.
        r.highPrice52Week = r.lastPrice * (1 + u(rng));
        r.lowPrice52Week = r.lastPrice * (1 - 0.5f * u(rng));
        r.beta = 0.3f + 1.5f * u(rng);
        r.peTrailing = i % 37 == 0 ? -9999.0f : 5 + 30 * u(rng);
        r.epsTrail12Mo = 0.1f + 5 * u(rng);
        r.bookValuePerShare = 1 + 30 * u(rng);
        r.marketCap = 50 + 50000 * u(rng);
        r.divdYield = 4 * u(rng);
        r.epsGrowth5Year = 1 + 20 * u(rng);
        testutil::Append(table, r);
    }
    FormulaFields fields(table, QString(), 2003);

    std::printf("%d companies, median over %d runs, nanoseconds per evaluation\n", kCompanies, runs);
    std::printf("%-44s %10s %10s %10s\n", "formula", "compiled", "steps", "muparser");
    // Collects the results so that the optimizer cannot drop the timed loops; printing it at the
    // end makes their work observable.
    double sink = 0;
    for (const Expression& e : kExpressions) {
        const formula::Formula compiled = formula::Formula::Compile(e.formula, fields);
        if (compiled.CompileError() != formula::kNoError) {
            std::fprintf(stderr, "%s: %s", e.formula, qPrintable(formula::ErrorText(compiled.CompileError())));
            return 1;
        }
        std::vector<double> fast, steps, parser;
        bool same = true;
        for (int run = 0; run < runs; ++run) {
            CpuTimer t;
            t.start();
            for (int r = 0; r < kCompanies; ++r) {
                fields.SetRecord(r);
                sink += compiled.Evaluate(fields).value;
            }
            fast.push_back(double(t.nsecsElapsed()) / kCompanies);
            t.restart();
            for (int r = 0; r < kCompanies; ++r) {
                fields.SetRecord(r);
                sink += compiled.EvaluateSteps(fields).value;
            }
            steps.push_back(double(t.nsecsElapsed()) / kCompanies);
        }
        // Checks agreement outside the timed loops, and selects the record again before the second
        // evaluation so that both start from the same state.
        for (int r = 0; r < kCompanies; ++r) {
            fields.SetRecord(r);
            const double a = compiled.Evaluate(fields).value;
            fields.SetRecord(r);
            const double b = compiled.EvaluateSteps(fields).value;
            // Equality is exact, with no tolerance. NaN is unequal to itself, so two NaN results
            // need the second test to count as agreeing.
            same = same && (a == b || (a != a && b != b));
        }
        double parserNs = -1;
#ifdef PRYX_HAVE_MUPARSER
        {
            // muparser keeps the addresses of these doubles, so they are declared before the
            // parser and outlive it; the loop only stores new values in them.
            double p, b, pe, s, v, m, y, g, h, l;
            mu::Parser parser1;
            for (auto [name, at] : {std::pair{"p", &p}, {"b", &b}, {"e", &pe}, {"s", &s}, {"v", &v}, {"m", &m},
                                    {"y", &y}, {"g", &g}, {"h", &h}, {"l", &l}})
                parser1.DefineVar(name, at);
            parser1.SetExpr(e.muparser);
            for (int run = 0; run < runs; ++run) {
                CpuTimer t;
                t.start();
                for (int r = 0; r < kCompanies; ++r) {
                    const CompanyRecord& c = table.Record(r);
                    p = c.lastPrice;
                    b = c.beta;
                    pe = c.peTrailing;
                    s = c.epsTrail12Mo;
                    v = c.bookValuePerShare;
                    m = c.marketCap;
                    y = c.divdYield;
                    g = c.epsGrowth5Year;
                    h = c.highPrice52Week;
                    l = c.lowPrice52Week;
                    sink += parser1.Eval();
                }
                parser.push_back(double(t.nsecsElapsed()) / kCompanies);
            }
            parserNs = Median(parser);
        }
#endif
        // Room for 44 characters and the terminator; longer formulas are cut so that the columns
        // stay aligned.
        char label[45];
        std::snprintf(label, sizeof label, "%s", e.formula);
        if (parserNs >= 0)
            std::printf("%-44s %10.1f %10.1f %10.1f%s\n", label, Median(fast), Median(steps), parserNs,
                        same ? "" : "  RESULTS DIFFER");
        else
            std::printf("%-44s %10.1f %10.1f %10s%s\n", label, Median(fast), Median(steps), "absent",
                        same ? "" : "  RESULTS DIFFER");
        // Stops with an error code once the flagged row is printed, leaving the later formulas
        // unmeasured.
        if (!same)
            return 1;
    }
    std::printf("(checksum %g)\n", sink);
    return 0;
}
