/*
 * Lays out the labels of a value axis. BuildLabels gathers the axis size and the scale's settings
 * into a plain input, the layout function divides a large range by a power of ten, finds a round
 * step and walks along the range, and BuildLabels copies the result back into the scale. The
 * chosen format is stored too, so the first range that gets one decides the decimals of later
 * layouts.
 */
#include "chart/core/CTechScale.h"

#include <cmath>

namespace {
constexpr double kEpsilon = 2.220446e-14;
constexpr double kPrecision = 2.220446e-16;
constexpr int kMaxLabels = 10000;

QString Format(const QString& format, double value)
{
    return QString::asprintf(format.toLatin1().constData(), value);
}
} // namespace

// The range is compared with rising bounds: 1500 passes 10, 100 and 1000 and gives 3. These bounds
// are exact in a double, so 1000 itself gives 3 as well.
int TechScaleExponent(double range)
{
    int exponent = 0;
    double bound = 10.0;
    while (exponent < 9 && range >= bound) {
        ++exponent;
        bound *= 10.0;
    }
    return exponent;
}

TechScaleOutput BuildTechScaleLabels(const TechScaleInput& in)
{
    TechScaleOutput out;
    out.format = in.format;
    out.minimum = in.minimum;
    out.maximum = in.maximum;
    if (std::fabs(in.maximum - in.minimum) <= kEpsilon) {
        out.laidOut = true;  // a flat range: no labels at all
        return out;
    }
    // With no places laidOut stays false, and the caller keeps its former labels and step.
    if (in.labelPlaces < 1)
        return out;
    out.laidOut = true;

    // The scale covers the whole range, however large (an index trades well over a
    // billion shares a day): cutting it short would draw the data over the pane's top.
    double minimum = in.minimum;
    double maximum = in.maximum;
    const double rawRange = maximum - minimum;
    // This also stops a maximum below the minimum. As laidOut is already set, the caller's old
    // labels are replaced by none.
    if (!std::isfinite(rawRange) || !(rawRange > kEpsilon))
        return out;  // nothing that can be labelled
    double range = rawRange;
    out.exponent = TechScaleExponent(range);
    if (out.exponent >= 3) {
        const double f = std::pow(10.0, -out.exponent);
        minimum *= f;
        maximum *= f;
        range *= f;
    }
    out.minimum = minimum;
    out.maximum = maximum;

    if (out.format.isEmpty())
        out.format = rawRange < 1.0 ? QStringLiteral(" %.2f ") : QStringLiteral(" %.1f ");

    const int h = in.textHeight ? in.textHeight(Format(out.format, maximum)) : 12;
    const double e = std::max(std::fabs(minimum), std::fabs(maximum)) * kPrecision;
    // The least step leaves 1.2 text heights between labels: height 12, range 100 and 298 places
    // give about 4.83. The floor e keeps it above the rounding noise of the largest value.
    const double t = std::max(h * range * 1.2 / in.labelPlaces, e);
    const double hint = in.stepHint > 0.0 ? in.stepHint : 0.0;

    const double start = in.upward ? minimum : maximum;
    const double pixelsPerUnit = in.axisPixels / range;
    if (in.additive && hint == 0.0) {
        // Adding a zero hint would never reach the least step: one label, at the start.
        out.step = range;
        out.labels.push_back(chart::ScaleLabel{start, QString(), 0});
        return out;
    }

    double step = 0.0;
    if (range > t) {
        step = hint > 0.0 ? hint : 1.0;
        while (step < t)
            step = in.additive ? step + hint : step * 10.0;
        // Without a hint the step drops one power below t and is then raised by 1, 2, 5 or 10: for
        // 4.83 it goes 1, 10, 1 and ends at 5. With a hint it drops only while larger than the
        // whole range, so hint 0.25 ends at 25.
        const double bound = hint != 0.0 ? range : t;
        if (step > bound) {
            while (step > 10.0 * e) {
                step = in.additive ? step - hint : step * 0.1;
                if (!(step > bound))
                    break;
            }
        }
        for (double f : {1.0, 2.0, 5.0, 10.0}) {
            if (step * f >= t) {
                step *= f;
                break;
            }
        }
    } else {
        step = range;
    }
    if (!(step > 0.0))
        step = 1.0;
    // A step lost in rounding at the minimum would put successive labels on the same value.
    if (minimum + step == minimum)
        step *= 10.0;
    out.step = step;

    // Rounding may put the last value just past the end; the tolerance still admits it.
    const double tolerance = step * 1e-9;
    double v = start;
    for (int k = 0; k < kMaxLabels; ++k) {
        if (v < minimum - tolerance || v > maximum + tolerance)
            break;
        chart::ScaleLabel label;
        label.value = v;
        // The first label stays blank, and a value that is zero but for rounding prints as plain
        // zero.
        if (k > 0)
            label.text = Format(out.format, std::fabs(v) < step * 0.0001 ? 0.0 : v);
        label.offset = int(std::fabs(v - start) * pixelsPerUnit);
        out.labels.push_back(label);
        // Each value is computed from the start, so rounding errors do not add up.
        v = in.upward ? start + step * (k + 1) : start - step * (k + 1);
    }
    return out;
}

bool CTechScale::StepsAdditively(int graphTypeCode, bool ownerIsIndicator)
{
    const int type = (graphTypeCode >> 16) & 0xFF;
    return type == 0x30 || type == 0x31 || type == 0x32 || (type == 0x2F && ownerIsIndicator);
}

void CTechScale::BuildLabels(const chart::ScaleLayoutInput& input)
{
    TechScaleInput in;
    in.minimum = input.minimum;
    in.maximum = input.maximum;
    in.stepHint = stepHint;
    in.format = format;
    in.upward = upward;
    in.axisPixels = input.axisPixels;
    // The kit's label places are one per pixel of the axis, less the two kept free.
    in.labelPlaces = input.axisPixels - 2;
    in.additive = StepsAdditively(input.graphTypeCode, input.ownerIsIndicator);
    in.textHeight = input.textHeight;
    const TechScaleOutput out = BuildTechScaleLabels(in);
    mappedMin = input.minimum;
    mappedMax = input.maximum;
    if (!out.laidOut)
        return;
    format = out.format;
    minimum = out.minimum;
    maximum = out.maximum;
    if (!out.labels.empty()) {
        m_nExponent = out.exponent;
        exponent = out.exponent;
        // The stored range is divided but the mapped one is in data units: 0 to 25000 is stored as
        // 0 to 2.5 and multiplied back by 10^4.
        const double f = out.exponent >= 3 ? std::pow(10.0, out.exponent) : 1.0;
        mappedMin = out.minimum * f;
        mappedMax = out.maximum * f;
    }
    m_dStep = out.step;
    labels = out.labels;
}
