/*
 * Holds a chart's data groups and components, lays out value axis labels, and converts between
 * pixels and bars or values. The graph owns groups and components, while displays name groups by
 * number and panes point at displays without owning them, so removing a group or display also
 * mends those references. A pane map converts using only the plot, bar range and value range it
 * carries. Hit-test items are kept in the order they were added and searched from the newest back.
 */
#include "platform/core/ChartGraph.h"

#include "platform/core/ChartScales.h"

#include <algorithm>
#include <cmath>

namespace chart {

// ---------------------------------------------------------------- DataGroup

void DataGroup::Resize(int count)
{
    // A negative count empties the group. Added items start as null, with value 0.
    const size_t n = size_t(std::max(0, count));
    m_values.resize(n, 0.0);
    m_null.resize(n, 1);
    // Annotations and styles stay empty until one is set; only a vector in use follows the new
    // size.
    if (!m_annotations.empty())
        m_annotations.resize(n);
    if (!m_styles.empty())
        m_styles.resize(n);
}

void DataGroup::Clear()
{
    m_values.clear();
    m_null.clear();
    m_annotations.clear();
    m_styles.clear();
}

void DataGroup::SetValue(int i, double value)
{
    if (i < 0)
        return;
    // Setting item 4 of an empty group gives a count of 5, with items 0 to 3 null.
    if (i >= Count())
        Resize(i + 1);
    m_values[size_t(i)] = value;
    m_null[size_t(i)] = 0;
}

void DataGroup::SetNull(int i)
{
    if (i < 0)
        return;
    if (i >= Count())
        Resize(i + 1);
    m_values[size_t(i)] = 0.0;
    m_null[size_t(i)] = 1;
}

// An index outside the group counts as null; the range tests come first so that m_null is not read
// out of bounds.
bool DataGroup::IsNull(int i) const
{
    return i < 0 || i >= Count() || m_null[size_t(i)] != 0;
}

double DataGroup::Value(int i) const
{
    return IsNull(i) ? 0.0 : m_values[size_t(i)];
}

void DataGroup::SetAnnotation(int i, const QString& text)
{
    if (i < 0)
        return;
    if (i >= Count())
        Resize(i + 1);
    // Resize leaves an unused vector empty, so the first annotation sizes it here.
    if (m_annotations.size() < m_values.size())
        m_annotations.resize(m_values.size());
    m_annotations[size_t(i)] = text;
}

QString DataGroup::Annotation(int i) const
{
    return i >= 0 && size_t(i) < m_annotations.size() ? m_annotations[size_t(i)] : QString();
}

void DataGroup::SetItemStyle(int i, const ItemStyle& style)
{
    if (i < 0)
        return;
    if (i >= Count())
        Resize(i + 1);
    if (m_styles.size() < m_values.size())
        m_styles.resize(m_values.size());
    m_styles[size_t(i)] = style;
}

ItemStyle DataGroup::StyleOf(int i) const
{
    return i >= 0 && size_t(i) < m_styles.size() ? m_styles[size_t(i)] : ItemStyle{};
}

// ---------------------------------------------------------------- Scale

// Labels at round multiples of a power of ten (times 1, 2 or 5) that leave at least
// 1.5 label heights between two labels.
void Scale::BuildLabels(const ScaleLayoutInput& input)
{
    labels.clear();
    minimum = input.minimum;
    maximum = input.maximum;
    mappedMin = minimum;
    mappedMax = maximum;
    exponent = 0;
    const double range = maximum - minimum;
    // The negated test also catches a NaN range; the scale then has its range set but no labels.
    if (!(range > 0.0) || input.axisPixels <= 0)
        return;
    const int h = input.textHeight ? std::max(1, input.textHeight(QStringLiteral("0"))) : 12;
    const double least = range * h * 1.5 / input.axisPixels;
    double step = std::pow(10.0, std::floor(std::log10(least)));
    // For 0 to 100 on 300 pixels with 12-pixel text, least is 6 and step starts at 1; 1, 2 and 5
    // fall short, so labels step by 10, 30 pixels apart.
    for (double f : {1.0, 2.0, 5.0, 10.0}) {
        if (step * f >= least) {
            step *= f;
            break;
        }
    }
    if (format.isEmpty())
        format = range < 1.0 ? QStringLiteral("%.2f") : QStringLiteral("%.1f");
    const double start = std::ceil(minimum / step) * step;
    const double ppu = input.axisPixels / range;
    // The small allowance keeps a label at the maximum that summed rounding would push just past
    // it.
    for (double v = start; v <= maximum + step * 1e-9 && labels.size() < 1000; v += step) {
        ScaleLabel label;
        // Repeated addition can miss zero by a hair, which could print as -0.0.
        label.value = std::fabs(v) < step * 1e-4 ? 0.0 : v;
        label.text = QString::asprintf(format.toLatin1().constData(), label.value);
        label.offset = int((upward ? v - minimum : maximum - v) * ppu);
        labels.push_back(label);
    }
}

void LogScale::BuildLabels(const ScaleLayoutInput& input)
{
    if (!(input.minimum > 0.0) || !(input.maximum > input.minimum) || input.axisPixels <= 0) {
        Scale::BuildLabels(input);
        return;
    }
    labels.clear();
    minimum = mappedMin = input.minimum;
    maximum = mappedMax = input.maximum;
    exponent = 0;
    const auto height = [&input](const QString& text) { return double(input.textHeight ? input.textHeight(text) : 12); };
    // Each layout starts afresh, so that the same axis always reads the same.
    chartscales::ScaleState state;
    state.valueFormat = valueFormat;
    for (const chartscales::AxisLabel& a : chartscales::LogLabels(minimum, maximum, input.axisPixels, height, state)) {
        ScaleLabel label;
        label.value = a.value;
        label.text = a.text;
        const int fromBottom = int(a.position);
        // Positions count up from the bottom; on a downward 200-pixel axis, 50 becomes 150.
        label.offset = upward ? fromBottom : input.axisPixels - fromBottom;
        labels.push_back(label);
    }
}

QFont AxisFont::Resolve(const QFont& base) const
{
    if (!IsSet())
        return base;
    QFont font(family);
    font.setPointSize(pointSize > 0 ? pointSize : std::max(1, base.pointSize()));
    font.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    return font;
}

// ---------------------------------------------------------------- Graph

Graph::Graph() = default;
Graph::~Graph() = default;

// Creates every missing group up to index; a negative index yields group 0. Groups are allocated
// singly, so a returned reference survives growth of the list, but not removal of its group.
DataGroup& Graph::Group(int index)
{
    const size_t i = size_t(std::max(0, index));
    while (m_groups.size() <= i)
        m_groups.push_back(std::make_unique<DataGroup>());
    return *m_groups[i];
}

const DataGroup* Graph::FindGroup(int index) const
{
    return index >= 0 && size_t(index) < m_groups.size() ? m_groups[size_t(index)].get() : nullptr;
}

void Graph::ClearData()
{
    m_groups.clear();
}

void Graph::RemoveGroup(int index)
{
    if (index < 0 || size_t(index) >= m_groups.size())
        return;
    m_groups.erase(m_groups.begin() + index);
    for (auto& c : m_components) {
        if (c->Kind() != KindDisplay)
            continue;
        auto* d = static_cast<Display*>(c.get());
        // A range of 2 to 4 becomes 1 to 3 when group 1 goes, and 2 to 3 when group 2, 3 or 4
        // goes. If the first group goes, the next one takes its number, so firstGroup stays.
        if (d->firstGroup > index)
            d->firstGroup -= 1;
        if (d->lastGroup >= index && d->lastGroup >= 0)
            d->lastGroup -= 1;
        // A display that drew only the dropped group, say 3 to 3, is now at 3 to 2 and is reset to
        // none.
        if (d->lastGroup < d->firstGroup)
            d->firstGroup = d->lastGroup = -1;
    }
}

std::unique_ptr<Component> Graph::Remove(Component* component)
{
    for (auto it = m_components.begin(); it != m_components.end(); ++it) {
        if (it->get() == component) {
            // Ownership moves out before the erase, which would otherwise destroy the component
            // while the clean-up below still uses it.
            std::unique_ptr<Component> out = std::move(*it);
            m_components.erase(it);
            // Nothing may keep pointing at a display that left the graph.
            if (component->Kind() == KindDisplay) {
                for (auto& c : m_components) {
                    if (c->Kind() == KindCompound) {
                        auto* pane = static_cast<CompoundDisplay*>(c.get());
                        if (pane->left == component)
                            pane->left = nullptr;
                        if (pane->right == component)
                            pane->right = nullptr;
                        std::erase(pane->overlays, static_cast<Display*>(component));
                        std::erase(pane->overlays2, static_cast<Display*>(component));
                    } else if (c->Kind() == KindDisplay) {
                        auto* d = static_cast<Display*>(c.get());
                        if (d->follow == component)
                            d->follow = nullptr;
                    }
                }
            }
            return out;
        }
    }
    return nullptr;
}

void Graph::ClearComponents()
{
    m_components.clear();
}

bool Graph::Contains(const Component* component) const
{
    return std::any_of(m_components.begin(), m_components.end(), [component](const auto& c) { return c.get() == component; });
}

std::vector<Component*> Graph::OfKind(int kind) const
{
    std::vector<Component*> out;
    for (const auto& c : m_components)
        if (c->Kind() == kind)
            out.push_back(c.get());
    return out;
}

Component* Graph::Nth(int kind, int n) const
{
    if (n < 0)
        return nullptr;
    // The decrement runs only for components of the right kind, so n = 1 passes over the first
    // match and returns the second.
    for (const auto& c : m_components)
        if (c->Kind() == kind && n-- == 0)
            return c.get();
    return nullptr;
}

CompoundDisplay* Graph::PaneOf(const Display* display) const
{
    if (!display)
        return nullptr;
    for (const auto& c : m_components) {
        if (c->Kind() != KindCompound)
            continue;
        auto* pane = static_cast<CompoundDisplay*>(c.get());
        if (pane->left == display || pane->right == display
            || std::find(pane->overlays.begin(), pane->overlays.end(), display) != pane->overlays.end()
            || std::find(pane->overlays2.begin(), pane->overlays2.end(), display) != pane->overlays2.end())
            return pane;
    }
    return nullptr;
}

// ---------------------------------------------------------------- feedback

bool OutlineContains(const QPolygon& outline, const QPoint& point, Qt::FillRule rule)
{
    qsizetype start = 0;
    const qsizetype n = outline.size();
    while (start < n) {
        qsizetype end = start + 1;
        // A run closes at the first return to its start at least three points on: A B C A D E F D
        // is tested as A B C A and D E F D. An unclosed last run extends to the end.
        while (end < n && !(end - start >= 3 && outline[end] == outline[start]))
            ++end;
        const qsizetype count = std::min(end + 1, n) - start;
        if (count >= 3 && QPolygon(outline.mid(start, count)).containsPoint(point, rule))
            return true;
        start = end + 1;
    }
    return false;
}

bool FeedbackItem::Contains(const QPoint& point) const
{
    if (polygon.isEmpty())
        return rect.normalized().contains(point);
    return OutlineContains(polygon, point, Qt::OddEvenFill);
}

void FeedbackList::AddPolygon(const QPolygon& polygon, int type, int code, const void* owner)
{
    if (polygon.size() < 3)
        return;
    FeedbackItem item;
    item.polygon = polygon;
    item.rect = polygon.boundingRect();
    item.type = type;
    item.code = code;
    item.owner = owner;
    m_items.push_back(std::move(item));
}

void FeedbackList::AddRect(const QRect& rect, int type, int code, const void* owner)
{
    FeedbackItem item;
    item.rect = rect.normalized();
    item.type = type;
    item.code = code;
    item.owner = owner;
    m_items.push_back(std::move(item));
}

const FeedbackItem* FeedbackList::At(const QPoint& point) const
{
    // The first hit going backwards is the item added last. The result points into m_items, so
    // adding or clearing items invalidates it.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
        if (it->Contains(point))
            return &*it;
    return nullptr;
}

// ---------------------------------------------------------------- pane map

double PaneMap::Slot() const
{
    // The floor of 1 avoids dividing by zero when there are no bars.
    return double(plot.width()) / std::max(1, last - first + 1);
}

double PaneMap::BarToX(double bar) const
{
    // With the plot at 0, 100 wide, and bars 10 to 19, a slot is 10 wide and bar 12 has its middle
    // at 25.
    return plot.left() + (bar - first + 0.5) * Slot();
}

// Inverse of BarToX; the plot must have a width, since Slot() is the divisor.
double PaneMap::XToBar(double x) const
{
    return first + (x - plot.left()) / Slot() - 0.5;
}

int PaneMap::BarPixel(int bar) const
{
    // Clamped before it becomes an int: a bar far outside the plot lies beyond any int.
    return int(std::clamp(std::floor(BarToX(bar)), double(plot.left()), double(plot.right())));
}

int PaneMap::BarAtPixel(int x) const
{
    if (last < first || plot.width() <= 0 || x < plot.left() || x > plot.right())
        return -1;
    // From the slot that holds the pixel to the last bar drawn at or left of x.
    int b = int(std::clamp(first + std::floor((x + 0.5 - plot.left()) / Slot()), double(first), double(last)));
    // The guessed slot's bar may be drawn right of x: with bars 0 to 9 on columns 0 to 99, x = 12
    // falls in slot 1, but bar 1 is at 15, so b steps back to 0.
    while (b > first && BarPixel(b) > x)
        --b;
    while (b < last && BarPixel(b + 1) <= x)
        ++b;
    if (BarPixel(b) > x)
        return b;  // left of the first bar
    // In that example bar 0 at 5 is 7 away and bar 1 only 3, so 1 is returned; a tie goes to the
    // left bar.
    if (BarPixel(b) < x) {
        // Between two bars (or right of the last): the nearer one.
        if (b < last && BarPixel(b + 1) - x < x - BarPixel(b))
            return b + 1;
        return b;
    }
    int a = b;
    while (a > first && BarPixel(a - 1) == x)
        --a;
    if (a == b)
        return b;
    // Several bars share the column: spread them evenly over the columns, so that both
    // ends of the chart can be read.
    const int columns = plot.right() - plot.left();
    // With bars 0 to 7 on columns 0 to 3, two share each column: x = 0 gives 0, x = 1 gives 2.33,
    // hence 2, and x = 3 gives 7. The clamp keeps to bars drawn in this column.
    const double t = columns > 0 ? first + double(x - plot.left()) * (last - first) / columns : last;
    return std::clamp(int(std::lround(t)), a, b);
}

double PaneMap::ValueToY(double value) const
{
    // Without a range there is nothing to divide by, so each value lands mid-plot.
    if (!(high > low))
        return plot.top() + plot.height() / 2.0;
    if (logarithmic && low > 0.0) {
        // A value at or below zero lies below the plot.
        const double v = value > 0.0 ? std::log10(value) : std::log10(low) - 1.0;
        // With low 1, high 100, height 100 and bottom 99, value 10 lies at 49; zero counts as one
        // decade under low and lies at 149.
        return plot.bottom() - (v - std::log10(low)) * plot.height() / (std::log10(high) - std::log10(low));
    }
    return plot.bottom() - (value - low) * plot.height() / (high - low);
}

// Undoes ValueToY, so both must pick the logarithmic branch under the same conditions.
double PaneMap::YToValue(double y) const
{
    if (plot.height() <= 0)
        return low;
    if (logarithmic && low > 0.0 && high > low)
        return std::pow(10.0, std::log10(low) + (plot.bottom() - y) * (std::log10(high) - std::log10(low)) / plot.height());
    return low + (plot.bottom() - y) * (high - low) / plot.height();
}

// ---------------------------------------------------------------- pane components

PaneComponent* CompoundDisplay::AddComponent(std::unique_ptr<PaneComponent> component)
{
    // Taken before the move empties component; a null one is not stored and yields null.
    PaneComponent* p = component.get();
    if (p)
        m_components.push_back(std::move(component));
    return p;
}

// The caller owns the result; discarding it destroys the component.
std::unique_ptr<PaneComponent> CompoundDisplay::RemoveComponent(const PaneComponent* component)
{
    for (auto it = m_components.begin(); it != m_components.end(); ++it)
        if (it->get() == component) {
            std::unique_ptr<PaneComponent> out = std::move(*it);
            m_components.erase(it);
            return out;
        }
    return nullptr;
}

bool CompoundDisplay::HasComponent(const PaneComponent* component) const
{
    return std::any_of(m_components.begin(), m_components.end(), [component](const auto& c) { return c.get() == component; });
}

} // namespace chart
