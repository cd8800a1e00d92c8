// Axis labels of the business charts, value-format codes, dispatch and data tips.
#include "reports/core/ChartCommands.h"
#include "platform/core/ChartScales.h"

#include <gtest/gtest.h>

namespace chart_scales_test {

using namespace chartscales;

namespace {

// A fixed height of 12 keeps label spacing independent of the installed fonts; it is the 12 in the
// S sums further down.
const TextHeight kHeight = [](const QString&) { return 12.0; };

QStringList Texts(const std::vector<AxisLabel>& labels)
{
    QStringList out;
    for (const AxisLabel& l : labels)
        out << l.text;
    return out;
}

} // namespace

TEST(ChartScales, LabelTextFormatting)
{
    // The texts come padded with blanks, as the scale's print formats make them, and are trimmed.
    // Decimals stay as given, the minus follows the dollar sign, and format 9 gives the same
    // grouped text as plain.
    struct Case {
        const char* text;
        int format;
        const char* expected;
    } cases[] = {
        {" 1234567.5 ", kPlain, "1,234,567.5"}, {" 12.5 ", kDollars, "$12.5"}, {" 1500 ", kDollars, "$1,500"},
        {" 2.5 ", kDollarMillions, "$2.5 Mil"}, {" 0.0250 ", kPercent, "0.0250%"}, {" 999 ", kMillions, "999 Mil"},
        {" 123456 ", 9, "123,456"}, {" -123456.0 ", kPlain, "-123,456.0"}, {" -1234 ", kDollars, "$-1,234"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatLabelText(c.text, c.format), c.expected) << c.text;
}

TEST(ChartScales, LinearLabelsInMillions)
{
    // LinearLabels writes valueFormat and labelFormat back into the state, so each check of a
    // format starts from a fresh one.
    ScaleState state;
    state.valueFormat = kDollars;
    // S = 12*2500000*1.2/100 = 360000, which goes up to a step of 500000: five steps, six labels.
    const auto labels = LinearLabels(0, 2500000, 100, kHeight, state);
    // Millions: the dollar-millions unit, the format kept for the scale's life.
    EXPECT_EQ(state.valueFormat, kDollarMillions);
    EXPECT_EQ(state.labelFormat, " %.1f ");
    // Without ascending, the highest value comes first, at position 0. Zero keeps its padded " 0.0
    // " and takes no dollar sign or unit.
    EXPECT_EQ(Texts(labels), QStringList({"$2.5 Mil", "$2.0 Mil", "$1.5 Mil", "$1.0 Mil", "$0.5 Mil", " 0.0 "}));
    EXPECT_DOUBLE_EQ(labels.front().position, 0);
    EXPECT_DOUBLE_EQ(labels.back().position, 100);
    // Only the text is in millions; value keeps the full amount.
    EXPECT_DOUBLE_EQ(labels[1].value, 2000000);

    // A range below 0.1 prints four decimals; below 1 two.
    ScaleState percent;
    percent.valueFormat = kPercent;
    // S = 12*0.05*1.2/200 = 0.0036. Rounded as 3.6 is to 5, the step is 0.005, which puts a label
    // on 0.025.
    const auto small = LinearLabels(0, 0.05, 200, kHeight, percent);
    EXPECT_EQ(percent.labelFormat, " %.4f ");
    EXPECT_TRUE(Texts(small).contains("0.0250%"));
    ScaleState twoPlaces;
    // The labels are dropped here; the call matters for the format it leaves in the state.
    LinearLabels(0, 0.5, 200, kHeight, twoPlaces);
    EXPECT_EQ(twoPlaces.labelFormat, " %.2f ");

    // Equal bounds and a zero-length axis make no labels.
    ScaleState none;
    EXPECT_TRUE(LinearLabels(5, 5, 200, kHeight, none).empty());
    EXPECT_TRUE(LinearLabels(0, 5, 0.5, kHeight, none).empty());
}

TEST(ChartScales, LinearStepsGrowWithCrowding)
{
    ScaleState a, b;
    // 0..100 on 400 px: S = 12*100*1.2/400 = 3.6, step 5; on 100 px: S = 14.4, step 20.
    EXPECT_EQ(LinearLabels(0, 100, 400, kHeight, a).size(), 21u);
    // 100/20 is five steps, so six labels with both ends; the step of 5 above makes twenty steps
    // and 21 labels.
    const auto sparse = LinearLabels(0, 100, 100, kHeight, b);
    EXPECT_EQ(Texts(sparse), QStringList({"100.0", "80.0", "60.0", "40.0", "20.0", " 0.0 "}));
    // Ascending labels start at the lower bound.
    ScaleState up;
    up.ascending = true;
    EXPECT_EQ(LinearLabels(0, 100, 100, kHeight, up).front().text, " 0.0 ");
}

TEST(ChartCommands, ValueFormatCodes)
{
    // The codes are written as bare numbers, so renumbering the format constants cannot silently
    // change what is expected.
    const std::pair<int, int> cases[] = {
        {30040, 3}, {35647, 3}, {35675, 3}, {35639, 0}, {35645, 0}, {35640, 1}, {35641, 1}, {35654, 2}, {35659, 1},
        {35676, 3}, {35680, 0}, {35683, 4}, {35707, 1}, {35709, 3}, {35717, 0}, {35718, 2}, {35719, 0}, {35720, 1},
        {35727, 2}, {35787, 3}, {35789, 2}, {35796, 0}, {35798, 2}, {35799, 2}, {1, 2},
    };
    for (auto [command, code] : cases)
        EXPECT_EQ(chartcmd::GetValueFormat(command), code) << command;
}

TEST(ChartCommands, DispatchGraphTypesAndTips)
{
    using chartcmd::Builder;
    // Neighbouring commands can differ: 35794 goes to FundamentalHistory and 35795 to
    // StocksAtAGlance, so they cannot be merged into one range.
    const std::pair<int, Builder> builders[] = {
        {165, Builder::PortfolioPies},         {169, Builder::PortfolioPies},        {30040, Builder::FundamentalHistory},
        {35669, Builder::NoData},              {35639, Builder::TotalReturnComparison}, {35721, Builder::TimeSeries},
        {35715, Builder::StocksAtAGlance},     {35802, Builder::StocksAtAGlance},    {35794, Builder::FundamentalHistory},
        {35795, Builder::StocksAtAGlance},     {35692, Builder::NoData},             {0, Builder::NoData},
    };
    for (auto [command, builder] : builders)
        EXPECT_EQ(chartcmd::BuilderFor(command), builder) << command;

    // With style 0 the command decides the graph type; a style constant overrides it, so 35680
    // turns from VerticalBar into StackedBar.
    EXPECT_EQ(chartcmd::GraphTypeFor(35641, 0), GraphType::Line);
    EXPECT_EQ(chartcmd::GraphTypeFor(35680, 0), GraphType::VerticalBar);
    EXPECT_EQ(chartcmd::GraphTypeFor(35641, chartcmd::kStyleArea), GraphType::Area);
    EXPECT_EQ(chartcmd::GraphTypeFor(35680, chartcmd::kStyleStackedBar), GraphType::StackedBar);

    // The command picks both unit and decimals. Unlike axis labels, tips do not group thousands.
    EXPECT_EQ(chartcmd::TipText(35641, "Investment Growth", 12345.6), "Investment Growth\n$12346");
    EXPECT_EQ(chartcmd::TipText(35640, "1999", 1.5), "1999\n$1.50");
    EXPECT_EQ(chartcmd::TipText(35639, "IBM", 12.34), "IBM\n12.3%");
    EXPECT_EQ(chartcmd::TipText(35643, "Jan", 1.5), "Jan\n$1.500");
    EXPECT_EQ(chartcmd::TipText(35660, "x", 2), "x\n2.00");
    // The second figure is printed first, as the percentage; the first follows as the amount in
    // millions.
    EXPECT_EQ(chartcmd::TipText(35795, "ABC", 250, 12.5), "ABC\n12.50%\n250.00 $ Mil");
    // This command has no value line, so the caption stands alone without a line break.
    EXPECT_EQ(chartcmd::TipText(1, "only", 3), "only");
    // Halves by the program's one rounding, whatever the double under them.
    EXPECT_EQ(chartcmd::TipText(35640, "1999", 2.675), "1999\n$2.68");
    // The 2.675 before this is stored as a double slightly below it, so plain printf rounding
    // would give 2.67 and not 2.68.
    EXPECT_EQ(chartcmd::TipText(35641, "Investment Growth", 12345.5), "Investment Growth\n$12346");
    EXPECT_EQ(chartcmd::TipText(35643, "Jan", 1.0005), "Jan\n$1.001");
    // 2.25 is exact in binary, so this is a true tie: rounding half to even would give 2.2.
    EXPECT_EQ(chartcmd::TipText(35639, "IBM", 2.25), "IBM\n2.3%");
    // A negative tie goes away from zero, to -0.13.
    EXPECT_EQ(chartcmd::TipText(35660, "x", -0.125), "x\n-0.13");
    EXPECT_EQ(chartcmd::TipText(35795, "ABC", 0.125, 2.675), "ABC\n2.68%\n0.13 $ Mil");
    EXPECT_EQ(chartcmd::RankColour(2), QColor(0, 128, 0));
    EXPECT_EQ(chartcmd::RankColour(9), QColor(0, 0, 0));
}

} // namespace chart_scales_test
