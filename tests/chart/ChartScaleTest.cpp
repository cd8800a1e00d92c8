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

// The logarithmic price axis: round dollar values, as many as fit 1.5 label heights
// apart, none within half a label height of either end, over ranges narrow and wide.
TEST(ChartScale, LogarithmicLabelsStayReadableOverAnyRange)
{
    struct Case {
        double m, M, pixels;
        QStringList some;  // texts that must be among the labels
    };
    const Case cases[] = {
        {7282.0, 12000.0, 300, {"$8,000", "$10,000"}},
        {10.0, 2000.0, 300, {"$20.0", "$100.0", "$1,000"}},
        {20.0, 27.0, 300, {"$21.0", "$25.0"}},
        {1.0, 1e9, 100, {"$10,000", "$1,000,000"}},
        {0.05, 0.3, 200, {"$0.10", "$0.20"}},
        {100.0, 100.5, 250, {"$100.10", "$100.25"}},
    };
    const double h = 12.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.M);
        const auto labels = chartscales::ReadableLogLabels(c.m, c.M, c.pixels, [h](const QString&) { return h; }, chartscales::kDollars);
        QStringList texts;
        for (size_t i = 0; i < labels.size(); ++i) {
            const auto& l = labels[i];
            texts << l.text;
            EXPECT_GE(l.value, c.m);
            EXPECT_LE(l.value, c.M);
            EXPECT_GE(l.position, h / 2 - 1e-6);
            EXPECT_LE(l.position, c.pixels - h / 2 + 1e-6);
            if (i > 0)
                EXPECT_GE(l.position - labels[i - 1].position, 1.5 * h - 1e-6) << l.text.toStdString();
        }
        EXPECT_GE(texts.size(), 3) << texts.join(" / ").toStdString();
        for (const QString& t : c.some)
            EXPECT_TRUE(texts.contains(t)) << t.toStdString() << " not in " << texts.join(" / ").toStdString();
    }
    EXPECT_TRUE(chartscales::ReadableLogLabels(0.0, 10.0, 300, {}, chartscales::kDollars).empty());
    EXPECT_TRUE(chartscales::ReadableLogLabels(10.0, 10.0, 300, {}, chartscales::kDollars).empty());
}

} // namespace chart_scale_test
