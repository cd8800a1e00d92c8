/*
 * Turns the two bounds of a value axis into labels with pixel positions, on a linear or a
 * logarithmic scale. Both scales weigh the label height against the axis length to pick a step,
 * walk it between the bounds and print the values through the same two text helpers. The
 * ScaleState passed in is input and output alike: a label format chosen in one call is left there
 * and read by the next, so a scale has to hand over the same object each time.
 */
#include "platform/core/ChartScales.h"

#include <algorithm>
#include <cmath>

namespace chartscales {

// The format must hold exactly one conversion for a double, because asprintf reads its argument as
// the format says.
QString PrintValue(const QString& format, double value)
{
    const QByteArray f = format.toLatin1();
    return QString::asprintf(f.constData(), value);
}

QString FormatLabelText(QString text, int valueFormat)
{
    text.remove(QLatin1Char(' '));
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    const qsizetype integerEnd = dot < 0 ? text.size() : dot;
    // The sign is not a digit: -123456 reads -123,456, never -,123,456.
    const qsizetype digitsStart = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    // Works from the right, so an insertion never shifts the places still to come: 1234567.5
    // becomes 1234,567.5 and then 1,234,567.5.
    for (qsizetype at = integerEnd - 3; at > digitsStart; at -= 3)
        text.insert(at, QLatin1Char(','));
    switch (valueFormat) {
    case kPercent: return text + QLatin1Char('%');
    case kDollars: return QLatin1Char('$') + text;
    case kDollarMillions: return QLatin1Char('$') + text + QLatin1String(" Mil");
    case kMillions: return text + QLatin1String(" Mil");
    default: return text;
    }
}

std::vector<AxisLabel> LinearLabels(double m, double M, double length, const TextHeight& height, ScaleState& state)
{
    std::vector<AxisLabel> labels;
    if (std::fabs(m - M) <= 2.22e-14 || length < 1)
        return labels;
    double range = M - m;
    const bool millions = range > 999999;
    if (millions) {
        m *= 0.000001;
        M *= 0.000001;
        range *= 0.000001;
    }
    // Chosen only while empty; a format already in the state stays, whatever the range is now.
    if (state.labelFormat.isEmpty()) {
        if (millions) {
            state.labelFormat = QStringLiteral(" %.1f ");
            state.valueFormat = kDollarMillions;
        } else if (range < 0.1) {
            state.labelFormat = QStringLiteral(" %.4f ");
        } else if (range < 1) {
            state.labelFormat = QStringLiteral(" %.2f ");
        } else {
            state.labelFormat = QStringLiteral(" %.1f ");
        }
    }
    const double h = height ? height(PrintValue(state.labelFormat, M)) : 12.0;
    const double floorE = std::max(std::fabs(m), std::fabs(M)) * 2.22e-16;
    // The least distance between labels in value units, 1.2 label heights: a height of 12, a range
    // of 100 and 300 pixels give 4.8. floorE keeps it from falling below what a double can resolve
    // at the size of the bounds.
    const double spacing = std::max(h * range * 1.2 / length, floorE);

    double step;
    if (range <= spacing) {
        step = range;
    } else {
        // Without a preset the step moves by tens to just below the spacing, then takes the first
        // of 1, 2, 5 or 10 times itself that reaches it: for 4.8 that is 1, then 5, which puts
        // labels 15 pixels apart in the example above. A preset of 25 already reaches 4.8 and
        // stays 25.
        const double preset = state.presetStep;
        step = preset <= 0 ? 1.0 : preset;
        while (step < spacing)
            step *= 10;
        if (preset <= 0) {
            while (step > spacing && step > 10 * floorE)
                step /= 10;
        } else {
            while (step > range && step > 10 * floorE)
                step /= 10;
        }
        for (double k : {1.0, 2.0, 5.0, 10.0}) {
            if (step * k >= spacing) {
                step *= k;
                break;
            }
        }
    }
    if (step <= 0)
        step = 1;
    // A step too small to change m would give the same value again and again.
    if (m + step == m)
        step *= 10;

    const double pixelsPerUnit = length / range;
    const double first = state.ascending ? m : M;
    for (int k = 0; k < 100000; ++k) {
        // Multiplied afresh from the bound, so rounding errors do not add up along the axis.
        const double value = state.ascending ? m + k * step : M - k * step;
        // A little slack so that rounding never drops the bound itself.
        if (state.ascending ? value > M + step * 1e-9 : value < m - step * 1e-9)
            break;
        AxisLabel label;
        label.value = millions ? value * 1000000.0 : value;
        // A value that is zero but for rounding would print as -0.0. This text bypasses the
        // formatting, so it has no unit and keeps its blanks.
        if (std::fabs(value) < step * 0.0001)
            label.text = PrintValue(state.labelFormat, 0.0);
        else
            label.text = FormatLabelText(PrintValue(state.labelFormat, value), state.valueFormat);
        label.position = std::fabs(value - first) * pixelsPerUnit;
        labels.push_back(label);
    }
    return labels;
}

std::vector<AxisLabel> LogLabels(double m, double M, double length, const TextHeight& height, ScaleState& state)
{
    std::vector<AxisLabel> labels;
    // A bound of zero or below has no logarithm: no labels.
    if (!(m > 0.0) || !(M > 0.0) || !std::isfinite(m) || !std::isfinite(M))
        return labels;
    const double lgm = std::log10(m);
    const double lgM = std::log10(M);
    if (std::fabs(lgM - lgm) <= 2.22e-14 || !(length >= 1.0))
        return labels;
    if (state.labelFormat.isEmpty())
        state.labelFormat = QStringLiteral("%g");
    const double h = height ? std::max(1.0, height(PrintValue(state.labelFormat, m))) : 12.0;
    const int room = int(length / (1.25 * h));
    const double decades = lgM - lgm;
    const bool few = decades <= 1.01;
    double step = std::pow(10.0, std::floor(lgm));
    if ((M - m) / step < 3.2)
        step /= 10;
    // Dense means that the whole range can be walked in steps of this one size, so the step need
    // not grow at a new decade.
    const bool dense = (M - m) / step < std::max(room, 16);
    const double pixelsPerDecade = length / decades;
    auto add = [&](double value, const QString& text, double position) {
        AxisLabel label;
        label.value = value;
        label.text = text;
        label.position = position;
        labels.push_back(label);
    };
    auto printed = [&](double value) { return FormatLabelText(PrintValue(state.labelFormat, value), state.valueFormat); };

    double value = m;
    // A lower bound under seven steps gets its text here and the walk begins one step later; from
    // seven up the walk begins at the bound itself.
    if (m / step < 7) {
        add(m, printed(m), 0.0);
        value = m + step;
    }
    // Bounded: a range of many decades on a dense axis never runs on.
    for (int guard = 0; value < M - step / 2 && guard < 100000; ++guard) {
        const double r = value / step;
        bool major = false;
        if (r <= 1.2) {
            value = step;
            major = true;
        } else if (r > 9.9) {
            // From 20 to 5000 on 400 pixels, with a label height of 12, the step grows tenfold at
            // 100 and at 1000: ticks at 20, 30 and on to 100, then 200, 300 and on to 1000, then
            // 2000. Only 20, 100, 1000 and 5000 carry text.
            if (!dense) {
                step *= 10;
                value = step;
            }
            major = true;
        }
        // Moves the walk onto whole numbers: from a bound of 2.5 with step 1, 3.5 becomes 4.
        if (value > 0.95 && step >= 1)
            value = std::floor(value + 0.5);
        if (major || few) {
            state.labelFormat = value < 1000 ? QStringLiteral(" %.1f ") : QStringLiteral(" %.0f ");
            add(value, printed(value), (std::log10(value) - lgm) * pixelsPerDecade);
        } else {
            add(value, QString(), (std::log10(value) - lgm) * pixelsPerDecade);
        }
        value += step;
    }
    // The loop condition holds the walk half a step short of M, which is added once here, in the
    // format the last labelled value left in the state.
    add(M, printed(M), length);

    // Texts closer than a label height to the one before would overprint it: such a label
    // keeps its tick and loses its text. The bounds keep theirs.
    const size_t last = labels.size() - 1;
    double kept = -1e300;
    for (size_t i = 0; i < last; ++i) {
        AxisLabel& label = labels[i];
        if (label.text.isEmpty())
            continue;
        if (i > 0 && (label.position - kept < h || labels[last].position - label.position < h)) {
            label.text.clear();
            continue;
        }
        // Only a text that stays moves the mark: with a height of 12 and a text at 0, the one at
        // 10 is cleared and the one at 20 is still measured from 0.
        kept = label.position;
    }
    return labels;
}

} // namespace chartscales
