#include "platform/core/ChartScales.h"

#include <algorithm>
#include <cmath>

namespace chartscales {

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
    const double spacing = std::max(h * range * 1.2 / length, floorE);

    double step;
    if (range <= spacing) {
        step = range;
    } else {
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
    if (m + step == m)
        step *= 10;

    const double pixelsPerUnit = length / range;
    const double first = state.ascending ? m : M;
    for (int k = 0; k < 100000; ++k) {
        const double value = state.ascending ? m + k * step : M - k * step;
        // A little slack so that rounding never drops the bound itself.
        if (state.ascending ? value > M + step * 1e-9 : value < m - step * 1e-9)
            break;
        AxisLabel label;
        label.value = millions ? value * 1000000.0 : value;
        if (std::fabs(value) < step * 0.0001)
            label.text = PrintValue(state.labelFormat, 0.0);
        else
            label.text = FormatLabelText(PrintValue(state.labelFormat, value), state.valueFormat);
        label.position = std::fabs(value - first) * pixelsPerUnit;
        labels.push_back(label);
    }
    return labels;
}

std::vector<AxisLabel> ReadableLogLabels(double m, double M, double length, const TextHeight& height, int valueFormat)
{
    std::vector<AxisLabel> labels;
    if (!(m > 0.0) || !(M > m) || !std::isfinite(M) || !(length >= 1.0))
        return labels;
    const double lgm = std::log10(m);
    const double lgM = std::log10(M);
    if (!(lgM - lgm > 2.22e-14))
        return labels;
    const double h = height ? std::max(1.0, height(QStringLiteral("$0.0"))) : 12.0;
    const double gap = 1.5 * h;
    const double margin = h / 2.0;
    const double pixelsPerDecade = length / (lgM - lgm);
    auto place = [&](double v) { return (std::log10(v) - lgm) * pixelsPerDecade; };
    auto inside = [&](double v) {
        const double at = place(v);
        return at >= margin - 1e-9 && at <= length - margin + 1e-9;
    };

    // A layout: the values in ascending order, each with the unit its text shows.
    using Layout = std::vector<std::pair<double, double>>;
    Layout best;
    auto consider = [&](const Layout& layout) {
        if (layout.size() <= best.size())
            return;
        for (size_t i = 1; i < layout.size(); ++i)
            if (place(layout[i].first) - place(layout[i - 1].first) < gap)
                return;
        best = layout;
    };
    const int firstDecade = int(std::floor(lgm));
    const int lastDecade = int(std::floor(lgM));
    if (lastDecade - firstDecade > 1000)
        return labels;

    // Round values within each decade, from the densest choice to the sparsest.
    const std::vector<std::vector<int>> mantissas = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 5}, {1, 2, 5}, {1, 3}, {1}};
    for (const std::vector<int>& set : mantissas) {
        Layout layout;
        for (int k = firstDecade; k <= lastDecade; ++k) {
            const double unit = std::pow(10.0, k);
            for (int f : set)
                if (const double v = f * unit; v >= m && v <= M && inside(v))
                    layout.push_back({v, unit});
        }
        consider(layout);
    }
    // Many decades on a short axis: every second, fifth, tenth ... power of ten.
    if (best.size() < 2) {
        for (int stride : {2, 3, 5, 10, 20, 50, 100, 200, 500}) {
            Layout layout;
            for (int k = firstDecade; k <= lastDecade + 1; ++k)
                if (((k % stride) + stride) % stride == 0)
                    if (const double v = std::pow(10.0, k); v >= m && v <= M && inside(v))
                        layout.push_back({v, v});
            consider(layout);
            if (best.size() >= 2)
                break;
        }
    }
    // A narrow range: round linear steps (the axis is nearly linear there).
    const int top = int(std::floor(std::log10(M - m)));
    for (int e = top - 4; e <= top + 1; ++e) {
        for (double f : {1.0, 2.0, 5.0}) {
            const double step = f * std::pow(10.0, e);
            const double first = std::ceil(m / step);
            const double last = std::floor(M / step);
            if (!(last - first < 200.0))
                continue;
            Layout layout;
            for (double n = first; n <= last; n += 1.0)
                if (const double v = n * step; v > 0.0 && inside(v))
                    layout.push_back({v, step});
            consider(layout);
        }
    }

    for (const auto& [value, unit] : best) {
        int decimals = unit >= 1.0 ? 0 : std::min(6, int(std::ceil(-std::log10(unit) - 1e-9)));
        if (value < 1000.0)
            decimals = std::max(decimals, 1);
        AxisLabel label;
        label.value = value;
        label.text = FormatLabelText(QString::asprintf("%.*f", decimals, value), valueFormat);
        label.position = place(value);
        labels.push_back(label);
    }
    return labels;
}

} // namespace chartscales
