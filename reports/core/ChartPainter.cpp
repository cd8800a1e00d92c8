#include "reports/core/ChartPainter.h"

#include "reports/core/ChartScales.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace chartpainter {

namespace {

const QColor kSeriesColours[] = {QColor(0, 0, 160), QColor(192, 0, 0), QColor(0, 128, 0), QColor(255, 128, 0),
                                 QColor(128, 0, 128), QColor(0, 128, 128), QColor(128, 128, 0), QColor(64, 64, 64),
                                 QColor(255, 0, 255), QColor(0, 160, 255)};

QColor ColourOf(const DataGroup& g, int n)
{
    return g.colour.isValid() ? g.colour : kSeriesColours[n % 10];
}

QFont FontOf(int points, bool bold = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(points * 0.8); // the kit's points were meant for a 120-dpi screen
    f.setBold(bold);
    return f;
}

int PointCount(const FundamentalGraph& graph)
{
    int n = 0;
    for (const DataGroup& g : graph.groups)
        n = std::max(n, int(g.points.size()));
    return n;
}

QString CategoryLabel(const FundamentalGraph& graph, int i)
{
    for (const DataGroup& g : graph.groups)
        if (i < int(g.points.size()) && !g.points[size_t(i)].annotation.isEmpty())
            return g.points[size_t(i)].annotation;
    return {};
}

void PaintPie(const FundamentalGraph& graph, QPainter& p, const QRectF& area, std::vector<ChartHit>* hits)
{
    if (graph.groups.empty())
        return;
    const DataGroup& g = graph.groups.front();
    double total = 0;
    for (const DataPoint& d : g.points)
        if (d.hasValue && d.value > 0)
            total += d.value;
    if (total <= 0)
        return;
    const double side = std::min(area.width(), area.height()) * 0.9;
    const QRectF pie(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    double start = 90 * 16;
    int n = 0;
    for (size_t i = 0; i < g.points.size(); ++i) {
        const DataPoint& d = g.points[i];
        if (!d.hasValue || d.value <= 0)
            continue;
        const double span = -d.value / total * 360 * 16;
        p.setBrush(kSeriesColours[n++ % 10]);
        p.setPen(Qt::black);
        p.drawPie(pie, int(start), int(span));
        if (hits)
            hits->push_back({pie, 0, int(i)});
        start += span;
    }
}

} // namespace

QColor GridGrey() { return QColor(205, 205, 205); }

const ChartHit* HitTest(const std::vector<ChartHit>& hits, const QPointF& point)
{
    for (auto it = hits.rbegin(); it != hits.rend(); ++it)
        if (it->rect.contains(point))
            return &*it;
    return nullptr;
}

void Paint(const FundamentalGraph& graph, QPainter& p, const QRectF& target, std::vector<ChartHit>* hits)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(target, Qt::white);
    if (hits)
        hits->clear();

    for (const GraphDisplay& display : graph.displays) {
        const QRectF area = display.place.In(target).adjusted(4, 4, -4, -4);
        if (display.type == GraphType::Pie) {
            PaintPie(graph, p, area, hits);
            continue;
        }
        const int count = PointCount(graph);
        if (!display.axes || area.width() < 20 || area.height() < 20)
            continue;
        const bool stacked = display.type == GraphType::StackedBar || display.type == GraphType::StackedArea;
        const bool bars = display.type == GraphType::VerticalBar || display.type == GraphType::StackedBar ||
                          display.type == GraphType::HorizontalBar;
        // Value range of the data (bars and areas stand on zero).
        double lo = 0, hi = 0;
        bool any = false;
        for (int i = 0; i < count; ++i) {
            double pos = 0, neg = 0;
            for (const DataGroup& g : graph.groups) {
                if (i >= int(g.points.size()) || !g.points[size_t(i)].hasValue)
                    continue;
                const double v = g.points[size_t(i)].value;
                if (stacked) {
                    (v >= 0 ? pos : neg) += v;
                } else {
                    lo = any ? std::min(lo, v) : v;
                    hi = any ? std::max(hi, v) : v;
                }
                any = true;
            }
            if (stacked) {
                lo = std::min(lo, neg);
                hi = std::max(hi, pos);
            }
        }
        // A logarithmic axis spans the data itself; its bounds must be above zero.
        const bool logScale = display.logScale && any && lo > 0;
        const bool logRefused = display.logScale && !logScale;
        if (logScale && hi <= lo)
            hi = lo * 10;
        if (!logScale && (bars || display.type == GraphType::Area || stacked)) {
            lo = std::min(lo, 0.0);
            hi = std::max(hi, 0.0);
        }
        if (!any) {
            lo = 0;
            hi = 1;
        }
        if (!logScale && hi - lo <= 1e-12) {
            hi += std::max(1.0, std::fabs(hi) * 0.1);
            if (!bars)
                lo -= std::max(1.0, std::fabs(lo) * 0.1);
        }
        // The axis ends on round values, as a chart kit's automatic range does, so the
        // labels counted down from the top are round too.
        if (!logScale) {
            const double raw = (hi - lo) / 6;
            const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
            const double n = raw / magnitude;
            const double nice = (n <= 1 ? 1 : n <= 2 ? 2 : n <= 5 ? 5 : 10) * magnitude;
            hi = std::ceil(hi / nice - 1e-9) * nice;
            lo = std::floor(lo / nice + 1e-9) * nice;
        }

        p.setFont(FontOf(display.fontPoints));
        const QFontMetricsF fm(p.font());
        const bool horizontal = display.type == GraphType::HorizontalBar;
        chartscales::ScaleState state;
        state.valueFormat = display.valueFormat;
        const double valueLength = horizontal ? area.width() * 0.75 : area.height() - fm.height() * 2.5;
        const chartscales::TextHeight textHeight = [&](const QString&) { return fm.height(); };
        // A bound of zero or below refuses the logarithmic axis: no labels.
        const auto labels = logRefused ? std::vector<chartscales::AxisLabel>()
                            : logScale ? chartscales::LogLabels(lo, hi, valueLength, textHeight, state)
                                       : chartscales::LinearLabels(lo, hi, valueLength, textHeight, state);
        double labelWidth = 0;
        for (const auto& l : labels)
            labelWidth = std::max(labelWidth, fm.horizontalAdvance(l.text));
        double categoryWidth = 0;
        for (int i = 0; i < count; ++i)
            categoryWidth = std::max(categoryWidth, fm.horizontalAdvance(CategoryLabel(graph, i)));

        QRectF plot;
        if (horizontal)
            plot = QRectF(area.left() + categoryWidth + 8, area.top() + fm.height() / 2, 0, 0);
        else
            plot = QRectF(area.left() + labelWidth + 8, area.top() + fm.height() / 2, 0, 0);
        const bool rotate = !horizontal && count > 0 && categoryWidth + 4 > (area.right() - plot.left()) / count;
        const double bottomRoom = horizontal ? fm.height() * 1.5 : (rotate ? categoryWidth + 6 : fm.height() * 1.5);
        plot.setRight(area.right() - 6);
        plot.setBottom(area.bottom() - bottomRoom);
        if (plot.width() < 10 || plot.height() < 10)
            continue;

        auto valueToPixel = [&](double v) {
            const double f = logScale ? (std::log10(std::max(v, lo)) - std::log10(lo)) / (std::log10(hi) - std::log10(lo))
                                      : (v - lo) / (hi - lo);
            return horizontal ? plot.left() + f * plot.width() : plot.bottom() - f * plot.height();
        };

        // Grid lines and value labels.
        p.setPen(QPen(GridGrey(), 1));
        for (const auto& l : labels) {
            const double at = valueToPixel(l.value);
            if (horizontal) {
                p.drawLine(QPointF(at, plot.top()), QPointF(at, plot.bottom()));
            } else {
                p.drawLine(QPointF(plot.left(), at), QPointF(plot.right(), at));
            }
        }
        p.setPen(Qt::black);
        for (const auto& l : labels) {
            if (l.text.isEmpty())
                continue;
            const double at = valueToPixel(l.value);
            if (horizontal)
                p.drawText(QRectF(at - 60, plot.bottom() + 2, 120, fm.height()), Qt::AlignHCenter | Qt::AlignTop, l.text);
            else
                p.drawText(QRectF(area.left(), at - fm.height() / 2, labelWidth + 4, fm.height()), Qt::AlignRight | Qt::AlignVCenter, l.text);
        }
        p.drawRect(plot);

        // Category labels.
        const double slot = count > 0 ? (horizontal ? plot.height() : plot.width()) / count : 0;
        for (int i = 0; i < count; ++i) {
            const QString text = CategoryLabel(graph, i);
            if (horizontal) {
                p.drawText(QRectF(area.left(), plot.top() + slot * i, categoryWidth + 4, slot), Qt::AlignRight | Qt::AlignVCenter, text);
            } else if (rotate) {
                p.save();
                p.translate(plot.left() + slot * (i + 0.5) + fm.ascent() / 2, plot.bottom() + 4);
                p.rotate(-90);
                p.drawText(QRectF(-categoryWidth - 2, -fm.ascent(), categoryWidth, fm.height()), Qt::AlignRight | Qt::AlignVCenter, text);
                p.restore();
            } else {
                p.drawText(QRectF(plot.left() + slot * i, plot.bottom() + 2, slot, fm.height()), Qt::AlignHCenter | Qt::AlignTop, text);
            }
        }

        // Data.
        const double zero = valueToPixel(std::clamp(0.0, lo, hi));
        const int groups = int(graph.groups.size());
        std::vector<double> pos(size_t(count), 0.0), neg(size_t(count), 0.0);
        for (int gi = 0; gi < groups; ++gi) {
            const DataGroup& g = graph.groups[size_t(gi)];
            const QColor colour = ColourOf(g, gi);
            if (bars) {
                p.setPen(QPen(Qt::black, 0.5));
                p.setBrush(colour);
                for (int i = 0; i < int(g.points.size()) && i < count; ++i) {
                    const DataPoint& d = g.points[size_t(i)];
                    if (!d.hasValue)
                        continue;
                    double from = zero, to;
                    double width = slot * 0.7, offset = slot * 0.15;
                    if (stacked) {
                        double& base = d.value >= 0 ? pos[size_t(i)] : neg[size_t(i)];
                        from = valueToPixel(base);
                        base += d.value;
                        to = valueToPixel(base);
                    } else {
                        to = valueToPixel(d.value);
                        width = slot * 0.7 / std::max(1, groups);
                        offset = slot * 0.15 + width * gi;
                    }
                    QRectF bar = horizontal ? QRectF(QPointF(std::min(from, to), plot.top() + slot * i + offset),
                                                     QSizeF(std::fabs(to - from), width))
                                            : QRectF(QPointF(plot.left() + slot * i + offset, std::min(from, to)),
                                                     QSizeF(width, std::fabs(to - from)));
                    p.drawRect(bar);
                    if (hits)
                        hits->push_back({bar.adjusted(0, -1, 0, 1), gi, i});
                }
                continue;
            }
            // Lines, steps and areas.
            QPainterPath path;
            bool open = false;
            double lastX = 0;
            std::vector<QPointF> marks;
            for (int i = 0; i < int(g.points.size()) && i < count; ++i) {
                const DataPoint& d = g.points[size_t(i)];
                if (!d.hasValue)
                    continue;
                double v = d.value;
                if (stacked) {
                    pos[size_t(i)] += v;
                    v = pos[size_t(i)];
                }
                const QPointF pt(plot.left() + slot * (i + 0.5), valueToPixel(v));
                if (!open) {
                    path.moveTo(pt);
                    open = true;
                } else if (display.type == GraphType::Step) {
                    path.lineTo(pt.x(), path.currentPosition().y());
                    path.lineTo(pt);
                } else {
                    path.lineTo(pt);
                }
                lastX = pt.x();
                marks.push_back(pt);
                if (hits)
                    hits->push_back({QRectF(pt.x() - 4, pt.y() - 4, 8, 8), gi, i});
            }
            if (!open)
                continue;
            if (display.type == GraphType::Area || display.type == GraphType::StackedArea) {
                QPainterPath fill = path;
                fill.lineTo(lastX, zero);
                fill.lineTo(marks.front().x(), zero);
                fill.closeSubpath();
                p.fillPath(fill, colour);
            }
            p.setPen(QPen(colour, 2));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
            if (display.type == GraphType::LineMarkers || display.type == GraphType::Scatter) {
                p.setBrush(colour);
                for (const QPointF& m : marks)
                    p.drawRect(QRectF(m.x() - 3, m.y() - 3, 6, 6));
            }
        }
    }

    if (graph.title.present) {
        const QRectF r = graph.title.place.In(target);
        QFont f = FontOf(graph.title.fontPoints, graph.title.fontStyle == 1);
        p.setFont(f);
        p.setPen(graph.title.textColour);
        p.drawText(r.adjusted(4, 2, -4, -2), Qt::AlignCenter | Qt::TextWordWrap, graph.title.text);
    }
    if (graph.legend.present) {
        const QRectF r = graph.legend.place.In(target).adjusted(6, 6, -6, -6);
        p.setFont(FontOf(graph.legend.fontPoints));
        const QFontMetricsF fm(p.font());
        double y = r.top();
        const bool pie = !graph.displays.empty() && graph.displays.front().type == GraphType::Pie;
        auto entry = [&](const QColor& c, const QString& text) {
            p.setPen(Qt::black);
            p.setBrush(c);
            p.drawRect(QRectF(r.left(), y + 2, fm.height() - 4, fm.height() - 4));
            p.drawText(QRectF(r.left() + fm.height(), y, r.width() - fm.height(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
            y += fm.height() * 1.2;
        };
        if (pie && !graph.groups.empty()) {
            int n = 0;
            for (const DataPoint& d : graph.groups.front().points)
                if (d.hasValue && d.value > 0)
                    entry(kSeriesColours[n++ % 10], d.annotation);
        } else {
            for (size_t gi = 0; gi < graph.groups.size(); ++gi)
                entry(ColourOf(graph.groups[gi], int(gi)), graph.groups[gi].name);
        }
    }
    p.restore();
}

} // namespace chartpainter
