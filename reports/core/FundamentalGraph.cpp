/*
 * Holds a chart's data and components for others to paint; groups and points come into being when
 * they are first addressed.
 */
#include "reports/core/FundamentalGraph.h"

QRectF PercentRect::In(const QRectF& t) const
{
    // Right and bottom are positions, not margins: left 10 and right 90 in a target 200 wide
    // starting at 50 give 70 to 230.
    const double l = left < 0 ? t.left() : t.left() + t.width() * left / 100.0;
    const double tp = top < 0 ? t.top() : t.top() + t.height() * top / 100.0;
    const double r = right < 0 ? t.right() : t.left() + t.width() * right / 100.0;
    const double b = bottom < 0 ? t.bottom() : t.top() + t.height() * bottom / 100.0;
    return QRectF(QPointF(l, tp), QPointF(r, b));
}

void FundamentalGraph::Clear()
{
    title = GraphTitle();
    displays.clear();
    legend = GraphLegend();
    groups.clear();
}

DataGroup& FundamentalGraph::Group(int group)
{
    // Growing may move the groups, so references from earlier calls become invalid; skipped groups
    // stay empty.
    if (group >= int(groups.size()))
        groups.resize(size_t(group + 1));
    return groups[size_t(group)];
}

DataPoint& FundamentalGraph::Point(int group, int index)
{
    DataGroup& g = Group(group);
    if (index >= int(g.points.size()))
        g.points.resize(size_t(index + 1));
    return g.points[size_t(index)];
}

void FundamentalGraph::SetValue(int group, int index, double value)
{
    DataPoint& p = Point(group, index);
    p.hasValue = true;
    p.value = value;
}

void FundamentalGraph::SetAnnotation(int group, int index, const QString& text)
{
    Point(group, index).annotation = text;
}
