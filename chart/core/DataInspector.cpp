/*
 * Turns a point, a bar or a data item of the chart into the text shown for it, reading the
 * document without changing it. RowsAt finds the display under the point, converts the pixel to a
 * bar and a value, and hands both to Rows, which builds the label and value pairs. TipText starts
 * from a group and item already known, and StudyTipText from hit tests on the shapes of a pane.
 * Data group 0 supplies the bar dates throughout, and its count limits the bars Rows accepts.
 */
#include "chart/core/DataInspector.h"

#include "chart/core/CShapeComponent.h"
#include "chart/core/CTechDoc.h"
#include "chart/core/SyncDisplay.h"
#include "platform/core/ChartPainter.h"
#include "platform/core/Missing.h"

#include <QLocale>

namespace datainspector {

namespace {

QString NotAvailable() { return QStringLiteral("n/a"); }

// An absent group and an empty bar both give "n/a", so the row keeps its place in the list.
QString GroupValue(const chart::Graph& graph, int group, int bar, int decimals)
{
    const chart::DataGroup* g = graph.FindGroup(group);
    if (!g || g->IsNull(bar))
        return NotAvailable();
    return Number(g->Value(bar), decimals);
}

// The first group of the price series when `group` belongs to it, else -1.
int PriceGroupOf(const chart::Graph& graph, int group)
{
    for (const auto& c : graph.Components()) {
        const auto* d = dynamic_cast<const SyncDisplay*>(c.get());
        // A series with a negative firstGroup is passed over, so a result of -1 can only mean that
        // the group is not a price group.
        if (d && d->m_nIndicatorId == indicatorid::PriceSeries && d->firstGroup >= 0 && group >= d->firstGroup &&
            group <= d->lastGroup)
            return d->firstGroup;
    }
    return -1;
}

} // namespace

QString Number(double value, int decimals)
{
    // The locale is fixed, so separators do not follow the user's system: 1234567.891 with 2
    // decimals gives "1,234,567.89".
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(value, 'f', decimals);
}

const chart::Display* DisplayAt(const chart::Graph& graph, const QPoint& point)
{
    const chart::Display* found = nullptr;
    // There is no early exit on a hit: a later component must be able to replace an earlier one
    // whose plot also holds the point.
    for (const auto& c : graph.Components())
        if (const auto* d = dynamic_cast<const chart::Display*>(c.get()); d && d->visible && d->plot.contains(point))
            found = d;
    return found;
}

std::vector<InspectorRow> Rows(const CTechDoc& doc, int bar, bool hasValue, double value)
{
    std::vector<InspectorRow> rows;
    const chart::Graph& graph = doc.m_graph;
    const chart::DataGroup* dates = graph.FindGroup(0);
    // Later rows index by bar, so a bar equal to the count is already turned away here, as is a
    // graph without group 0.
    if (bar < 0 || !dates || bar >= dates->Count()) {
        rows.push_back({QStringLiteral("Date"), NotAvailable()});
        rows.push_back({QStringLiteral("Value"), NotAvailable()});
        return rows;
    }
    rows.push_back({QStringLiteral("Date"), dates->Annotation(bar)});
    rows.push_back({QStringLiteral("Value"), hasValue ? Number(value, 2) : NotAvailable()});
    // The price groups are stored as high 0, low 1, open 2, close 3; the indices 2, 0, 1, 3 put
    // the rows in open, high, low, close order.
    rows.push_back({QStringLiteral("Open"), GroupValue(graph, 2, bar, 4)});
    rows.push_back({QStringLiteral("High"), GroupValue(graph, 0, bar, 4)});
    rows.push_back({QStringLiteral("Low"), GroupValue(graph, 1, bar, 4)});
    rows.push_back({QStringLiteral("Close"), GroupValue(graph, 3, bar, 4)});
    // The volume of the charted security, wherever its series sits in the graph.
    const bool volume = size_t(bar) < doc.m_pVolume.size() && !IsMissing(doc.m_pVolume[size_t(bar)]);
    rows.push_back({QStringLiteral("Volume"), volume ? Number(doc.m_pVolume[size_t(bar)], 0) : NotAvailable(), QColor(0, 0, 255)});
    // Groups 0 to 3 already have their rows above and group 4 gets none. Further groups appear
    // only when they have a legend, since it serves as the row's label.
    for (int j = 5; j < graph.GroupCount(); ++j) {
        const chart::DataGroup* g = graph.FindGroup(j);
        if (!g || g->legend.isEmpty())
            continue;
        rows.push_back({g->legend, GroupValue(graph, j, bar, 4), QColor(255, 0, 0)});
    }
    return rows;
}

std::vector<InspectorRow> RowsAt(const CTechDoc& doc, const QPoint& point)
{
    const chart::Display* d = DisplayAt(doc.m_graph, point);
    if (!d)
        return Rows(doc, -1, false, 0);
    const int bar = chart::BarAt(doc.m_graph, *d, point.x());
    double value = 0;
    // The value is found separately from the bar: if it fails on a valid bar, the date and prices
    // still appear and only the Value row reads "n/a".
    const bool hasValue = chart::ValueAt(*d, point.y(), value);
    return Rows(doc, bar, hasValue, value);
}

QString StudyTipText(const CTechDoc& doc, const chart::CompoundDisplay& pane, const QPoint& point)
{
    QString tip;
    for (const auto& component : pane.PaneComponents()) {
        const auto* shape = dynamic_cast<const CShapeComponent*>(component.get());
        if (!shape || !shape->HitTest(point))
            continue;
        if (shape->m_strKind == QLatin1String("text")) {
            // The font size is held in tenths of a point and the division drops the rest: 120
            // shows as 12, 95 as 9.
            tip = QStringLiteral("%1\n%2\n%3 pt.").arg(shape->m_strName, shape->m_strFontName).arg(shape->m_nFontSize / 10);
            continue;
        }
        // The left display's scale is preferred; the right one is used only in a pane without a
        // left display.
        const chart::Display* display = pane.left ? pane.left : pane.right;
        const int bar = display ? chart::BarAt(doc.m_graph, *display, point.x()) : -1;
        // Without a bar this shape is skipped, and a tip set by an earlier shape stays.
        if (bar < 0)
            continue;
        const chart::DataGroup* dates = doc.m_graph.FindGroup(0);
        const QString date = dates ? dates->Annotation(bar) : QString();
        double value = 0.0;
        const bool known = chart::ValueAt(*display, point.y(), value);
        tip = QStringLiteral("%1\nDate %2\nValue %3")
                  .arg(shape->m_strName, date, known ? QString::asprintf("%.3f", value) : QStringLiteral("n/a"));
    }
    return tip;
}

QString TipText(const CTechDoc& doc, int group, int index, const QPoint& point)
{
    (void)point;
    const chart::Graph& graph = doc.m_graph;
    const chart::DataGroup* g = graph.FindGroup(group);
    const chart::DataGroup* dates = graph.FindGroup(0);
    if (!g || index < 0 || !dates)
        return {};
    const QString name = g->legend + QLatin1Char(' ');
    const int price = PriceGroupOf(graph, group);
    if (price < 0) {
        const QString date = dates->Annotation(index);
        if (name.contains(QLatin1String("Tevrant"))) {
            // The rank is the low three bits of the bar's flags, so flags of 11 give rank 3. Rank
            // 6 suppresses the tip, and a bar beyond the flags counts as rank 0.
            const int rank = size_t(index) < doc.m_pFlags.size() ? (doc.m_pFlags[size_t(index)] & 7) : 0;
            if (rank == 6)
                return {};
            return QStringLiteral("%1\nDate %2\nRank %3").arg(name, date).arg(rank);
        }
        return QStringLiteral("%1\nDate %2\nValue %3").arg(name, date, QString::asprintf("%.3f", g->Value(index)));
    }
    // Reads one price group by its absolute number. The offsets from the series' first group are
    // high +0, low +1, open +2 and close +3, so a series starting at group 5 has its open in group
    // 7.
    auto value = [&](int k) {
        const chart::DataGroup* p = graph.FindGroup(k);
        return p ? p->Value(index) : 0.0;
    };
    // Unlike the inspector rows, the tip shows an absent volume as 0.
    const double volume = size_t(index) < doc.m_pVolume.size() && !IsMissing(doc.m_pVolume[size_t(index)])
                              ? doc.m_pVolume[size_t(index)]
                              : 0.0;
    const chart::DataGroup* priceDates = graph.FindGroup(price);
    // Plain numbers in the tip, the volume as a whole number without separators.
    return QStringLiteral("%1\nDate %2\nOpen %3\nHigh %4\nLow  %5\nClose %6\nVolume %7")
        .arg(name, priceDates ? priceDates->Annotation(index) : QString(), QString::asprintf("%.2f", value(price + 2)),
             QString::asprintf("%.2f", value(price)), QString::asprintf("%.2f", value(price + 1)),
             QString::asprintf("%.2f", value(price + 3)), QString::asprintf("%.0f", volume));
}

} // namespace datainspector
