// The value scale of a chart pane and its "x1K" panel: label steps, the divisor and its
// exponent, ranges beyond a billion, flat ranges and the reference lines of a flat pane.
#include "chart/core/CMyCompoundDisplay.h"
#include "chart/core/CTechScale.h"
#include "chart/core/SyncDisplay.h"
#include "platform/core/ChartScales.h"

#include <gtest/gtest.h>

#include <cmath>

namespace chart_scale_test {

namespace {

TechScaleInput Input(double minimum, double maximum, int pixels = 300)
{
    TechScaleInput in;
    in.minimum = minimum;
    in.maximum = maximum;
    in.axisPixels = pixels;
    in.labelPlaces = pixels - 2;
    in.textHeight = [](const QString&) { return 12; };
    return in;
}

QStringList Texts(const TechScaleOutput& out)
{
    QStringList texts;
    for (const chart::ScaleLabel& l : out.labels)
        texts << l.text;
    return texts;
}

QString PanelText(int exponent)
{
    CMyCompoundDisplay pane;
    pane.rightScale->exponent = exponent;
    CPanelComponent panel;
    panel.m_pOwner = &pane;
    return panel.Text();
}

} // namespace

TEST(ChartScale, TableOfRanges)
{
    struct Case {
        double minimum, maximum;
        int exponent;
        double shownMin, shownMax;
        const char* format;
        const char* panel;
    };
    const Case cases[] = {
        {10.0, 10.5, 0, 10.0, 10.5, " %.2f ", ""},
        {0.0, 2500.0, 3, 0.0, 2.5, " %.1f ", "x1K"},
        {0.0, 3e9, 9, 0.0, 3.0, " %.1f ", "x1Bln"},  // never cut short: the data stays inside
        {0.0, 1.107e9, 9, 0.0, 1.107, " %.1f ", "x1Bln"},
        {5e8, 3e9, 9, 0.5, 3.0, " %.1f ", "x1Bln"},
        {-4e9, -1e8, 9, -4.0, -0.1, " %.1f ", "x1Bln"},
        {2e8, 9e8, 8, 2.0, 9.0, " %.1f ", "x100M"},
        {0.0, 99.0, 1, 0.0, 99.0, " %.1f ", ""},
    };
    for (const Case& c : cases) {
        const TechScaleOutput out = BuildTechScaleLabels(Input(c.minimum, c.maximum));
        ASSERT_TRUE(out.laidOut) << c.maximum;
        EXPECT_EQ(out.exponent, c.exponent) << c.maximum;
        EXPECT_DOUBLE_EQ(out.minimum, c.shownMin) << c.maximum;
        EXPECT_DOUBLE_EQ(out.maximum, c.shownMax) << c.maximum;
        EXPECT_EQ(out.format, QString::fromLatin1(c.format)) << c.maximum;
        EXPECT_EQ(PanelText(out.exponent), QString::fromLatin1(c.panel)) << c.maximum;
        ASSERT_GE(out.labels.size(), 2u) << c.maximum;
        EXPECT_TRUE(out.labels.front().text.isEmpty()) << "the label at the start is blank";
    }
}

TEST(ChartScale, StepsOfHalfARangeAndOfADividedRange)
{
    // 0.5 over 300 pixels with 12-pixel labels: at least 0.024 apart, so steps of 0.05.
    TechScaleOutput out = BuildTechScaleLabels(Input(10.0, 10.5));
    EXPECT_DOUBLE_EQ(out.step, 0.05);
    EXPECT_EQ(Texts(out).mid(1, 2), QStringList({" 10.05 ", " 10.10 "}));
    EXPECT_NEAR(out.labels[1].offset, 30, 1);

    // 2500 is labelled like 2.5: steps of 0.2 (thousands).
    out = BuildTechScaleLabels(Input(0.0, 2500.0));
    EXPECT_DOUBLE_EQ(out.step, 0.2);
    EXPECT_EQ(Texts(out).mid(1, 2), QStringList({" 0.2 ", " 0.4 "}));
    EXPECT_EQ(out.labels.size(), 13u);

    // Downward from the maximum; a value within a ten-thousandth of a step of 0 prints 0.
    TechScaleInput down = Input(-1.0 + 1e-9, 1.0 + 1e-9);
    down.upward = false;
    out = BuildTechScaleLabels(down);
    EXPECT_TRUE(Texts(out).contains(" 0.0 "));
    EXPECT_GT(out.labels[1].value, out.labels[2].value);
}

TEST(ChartScale, FlatRangesAndEndlessStepping)
{
    // Equal minimum and maximum: no labels at all.
    TechScaleOutput out = BuildTechScaleLabels(Input(42.0, 42.0));
    EXPECT_TRUE(out.laidOut);
    EXPECT_TRUE(out.labels.empty());
    // A range beyond a billion is labelled in billions; an endless one is not labelled.
    out = BuildTechScaleLabels(Input(2e9, 3e9));
    EXPECT_EQ(out.exponent, 9);
    EXPECT_FALSE(out.labels.empty());
    out = BuildTechScaleLabels(Input(0.0, HUGE_VAL));
    EXPECT_TRUE(out.labels.empty());
    // No label places: nothing is laid out.
    TechScaleInput none = Input(0.0, 10.0);
    none.labelPlaces = 0;
    EXPECT_FALSE(BuildTechScaleLabels(none).laidOut);
    // Additive stepping by a zero hint would never end: one label.
    TechScaleInput additive = Input(0.0, 100.0);
    additive.additive = true;
    out = BuildTechScaleLabels(additive);
    EXPECT_EQ(out.labels.size(), 1u);
    // With a hint it steps by the hint.
    additive.stepHint = 25.0;
    out = BuildTechScaleLabels(additive);
    EXPECT_DOUBLE_EQ(out.step, 25.0);
    EXPECT_EQ(out.labels.size(), 5u);
}

TEST(ChartScale, EachScaleKeepsItsExponentAndFirstFormat)
{
    CTechScale scale;
    chart::ScaleLayoutInput in;
    in.axisPixels = 200;
    in.textHeight = [](const QString&) { return 12; };
    in.minimum = 0.0;
    in.maximum = 5000.0;
    scale.BuildLabels(in);
    EXPECT_EQ(scale.exponent, 3);
    EXPECT_EQ(scale.format, " %.1f ");
    in.maximum = 5.0;
    scale.BuildLabels(in);
    EXPECT_EQ(scale.exponent, 0);
    EXPECT_EQ(scale.format, " %.1f ");
    in.minimum = in.maximum = 7.0;  // flat: labels gone, exponent kept
    scale.BuildLabels(in);
    EXPECT_TRUE(scale.labels.empty());
    EXPECT_DOUBLE_EQ(scale.mappedMin, 7.0);

    CTechScale other;
    in.minimum = 0.0;
    in.maximum = 2e6;
    other.BuildLabels(in);
    EXPECT_EQ(other.exponent, 6);
    EXPECT_EQ(scale.exponent, 0) << "scales share no exponent";
}

TEST(ChartScale, ReferenceLinesOfAFlatPaneLieInTheMiddle)
{
    const QRect rect(10, 20, 100, 200);  // bottom edge at 220
    EXPECT_EQ(SyncDisplay::ReferenceLineY(rect, 0.0, 0.0, 5.0), 120);
    EXPECT_EQ(SyncDisplay::ReferenceLineY(rect, 0.0, 100.0, 50.0), 120);
    EXPECT_EQ(SyncDisplay::ReferenceLineY(rect, 0.0, 100.0, 30.0), 160);
    EXPECT_EQ(SyncDisplay::ReferenceLineY(rect, 0.0, 100.0, 150.0), -79) << "outside the pane is drawn too (-79.95 truncated)";
}

// The logarithmic axis: the lower bound when it lies low in its decade, a label at each power
// of ten passed (every step within about a decade), ticks between, the upper bound last; a
// text that would overprint the one before loses its text and keeps its tick.
TEST(ChartScale, LogarithmicLabelsMarkEachDecadeAndDropOnlyOverlappingTexts)
{
    struct Case {
        double m, M, pixels;
        QStringList texts;  // the label texts in order, "" for a tick without text
    };
    const QString t;
    const Case cases[] = {
        {10.0, 1000.0, 300, {"$10", t, t, t, t, t, t, t, t, "$100.0", t, t, t, t, t, t, t, t, "$1,000.0"}},
        // Within a decade every step is labelled, with thousands separators from 1000 up.
        {1000.0, 2000.0, 300, {"$1,000", "$1,100", "$1,200", "$1,300", "$1,400", "$1,500", "$1,600", "$1,700", "$1,800", "$1,900", "$2,000"}},
        // Four decades on 100 pixels: a label every 25 pixels, all kept.
        {1.0, 10000.0, 100, {"$1", t, t, t, t, t, t, t, t, "$10.0", t, t, t, t, t, t, t, t, "$100.0", t, t, t, t, t, t, t, t, "$1,000", t, t, t, t, t, t, t, t, "$10,000"}},
        // The same on 40 pixels: $10.0 and $1,000 would overprint their neighbours.
        {1.0, 10000.0, 40, {"$1", t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, "$100.0", t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, "$10,000"}},
    };
    const double h = 12.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixels);
        chartscales::ScaleState state;
        state.valueFormat = chartscales::kDollars;
        const auto labels = chartscales::LogLabels(c.m, c.M, c.pixels, [h](const QString&) { return h; }, state);
        QStringList texts;
        for (const auto& l : labels) {
            texts << l.text;
            EXPECT_NEAR(l.position, (std::log10(l.value) - std::log10(c.m)) / (std::log10(c.M) - std::log10(c.m)) * c.pixels, 1e-6);
        }
        EXPECT_EQ(texts, c.texts) << texts.join(" / ").toStdString();
    }
    chartscales::ScaleState state;
    EXPECT_TRUE(chartscales::LogLabels(0.0, 10.0, 300, {}, state).empty());
    EXPECT_TRUE(chartscales::LogLabels(10.0, 10.0, 300, {}, state).empty());
}

} // namespace chart_scale_test
