/*
 * Reads and changes the look and range settings of a chart document by writing straight into its
 * panes, displays and scales; nothing is redrawn here. Background, grid and bar font are written
 * through the document's pane order, while the value-axis calls work on the current pane. Dates
 * become bar positions by parsing the bar labels of group 0. Refusals are decided before the first
 * write, so a failed Result leaves the document as it was.
 */
#include "chart/core/ChartFormat.h"

#include "chart/core/CMyCompoundDisplay.h"
#include "chart/core/CTechDoc.h"
#include "chart/core/CTechScale.h"
#include "chart/core/SyncDisplay.h"
#include "platform/core/ChartPainter.h"

#include <QDate>

namespace chartformat {

namespace {

// m_pPaneOrder holds positions among the graph's compound displays, not pointers: with the order
// 2, 0, 1 the result starts with the graph's third pane. Entries that find no pane are dropped, so
// an index into the result need not be the pane's slot number.
std::vector<chart::CompoundDisplay*> PanesInOrder(const CTechDoc& doc)
{
    std::vector<chart::CompoundDisplay*> panes;
    for (int i = 0; i < doc.m_nPaneCount && size_t(i) < doc.m_pPaneOrder.size(); ++i)
        if (auto* pane = static_cast<chart::CompoundDisplay*>(doc.m_graph.Nth(chart::KindCompound, doc.m_pPaneOrder[size_t(i)])))
            panes.push_back(pane);
    return panes;
}

chart::CompoundDisplay* CurrentPane(const CTechDoc& doc)
{
    if (doc.m_pCompound)
        return doc.m_pCompound;
    const auto panes = PanesInOrder(doc);
    return panes.empty() ? nullptr : panes.front();
}

// Whether the page of `left` works on the pane's left side.
bool UsesLeftSide(const chart::CompoundDisplay& pane, bool left)
{
    return left || pane.singleScale || !pane.right;
}

// A non-null result also proves that CurrentPane is non-null, which CurrentValueAxis and
// ApplyValueAxis rely on when they dereference the pane without a test.
chart::Display* AxisDisplay(const CTechDoc& doc, bool left)
{
    chart::CompoundDisplay* pane = CurrentPane(doc);
    if (!pane)
        return nullptr;
    return UsesLeftSide(*pane, left) ? pane->left : pane->right;
}

// A new scale of the kind the axis shows, with the label font of the old one.
std::unique_ptr<chart::Scale> NewScale(bool logarithmic, const chart::Scale* old)
{
    std::unique_ptr<chart::Scale> scale;
    if (logarithmic)
        scale = std::make_unique<chart::LogScale>();
    else
        scale = std::make_unique<CTechScale>();
    if (old) {
        scale->font = old->font;
        scale->visible = old->visible;
    }
    return scale;
}

} // namespace

// Takes fixed character positions and ignores the separators: "03/15/98" gives month 3, day 15 and
// year 1998, and "03/15/49" falls in 2049. Short labels and impossible dates give 0. The midnight
// is local time, so dates compared with it must be local midnights too.
int64_t ParseBarDate(const QString& label)
{
    if (label.size() < 8)
        return 0;
    const int yy = label.right(2).toInt();
    const int mm = label.left(2).toInt();
    const int dd = label.mid(3, 2).toInt();
    const QDate date(yy >= 50 ? 1900 + yy : 2000 + yy, mm, dd);
    return date.isValid() ? date.startOfDay().toSecsSinceEpoch() : 0;
}

int BarIndexFromDate(const chart::Graph& graph, int64_t date)
{
    const chart::DataGroup* dates = graph.FindGroup(0);
    if (!dates || dates->Count() == 0)
        return -1;
    // With bars labelled 03/13/98 and 03/16/98, a date of 03/14/98 finds the second one. Labels
    // that do not parse count as 0 and are passed over for a later date.
    for (int i = 0; i < dates->Count(); ++i)
        if (ParseBarDate(dates->Annotation(i)) >= date)
            return i;
    return dates->Count() - 1;
}

Result ApplyDateRange(CTechDoc& doc, int64_t from, int64_t to)
{
    if (from > to)
        return Result::Fail(QStringLiteral("The beginning date has to be earlier than the ending date."));
    const int first = BarIndexFromDate(doc.m_graph, from);
    const int last = BarIndexFromDate(doc.m_graph, to);
    if (first < 0 || last < 0)
        return Result::Ok();
    // The same range goes to the document and to every display. As `from` is not later than `to`,
    // first cannot exceed last.
    doc.m_nZoomFirst = first;
    doc.m_nZoomLast = last;
    for (chart::Component* c : doc.m_graph.OfKind(chart::KindDisplay)) {
        auto* d = static_cast<chart::Display*>(c);
        d->firstBar = first;
        d->lastBar = last;
    }
    return Result::Ok();
}

QColor Background(const CTechDoc& doc)
{
    const auto* pane = static_cast<const chart::CompoundDisplay*>(doc.m_graph.Nth(chart::KindCompound, 0));
    return pane ? pane->background : QColor(Qt::white);
}

void ApplyBackground(CTechDoc& doc, const QColor& colour)
{
    for (chart::CompoundDisplay* pane : PanesInOrder(doc))
        pane->background = colour;
}

void ApplyGrid(CTechDoc& doc, int axis, const chart::GridStyle& grid)
{
    for (chart::CompoundDisplay* pane : PanesInOrder(doc)) {
        if (axis == 0) {
            pane->gridX = grid;
        } else {
            pane->gridY = grid; // the value axis of the top pane only
            break;
        }
    }
}

chart::AxisFont BarAxisFont(const CTechDoc& doc)
{
    const auto panes = PanesInOrder(doc);
    return panes.empty() ? chart::AxisFont{} : panes.front()->barFont;
}

void ApplyBarAxisFont(CTechDoc& doc, const chart::AxisFont& font)
{
    for (chart::CompoundDisplay* pane : PanesInOrder(doc))
        pane->barFont = font;
}

ValueAxis CurrentValueAxis(const CTechDoc& doc, bool left)
{
    ValueAxis axis;
    const chart::Display* d = AxisDisplay(doc, left);
    if (!d)
        return axis;
    const chart::CompoundDisplay* pane = CurrentPane(doc);
    axis.logScale = d->logScale;
    axis.font = (UsesLeftSide(*pane, left) ? pane->leftScale : pane->rightScale)->font;
    // One flag covers both bounds, so a display with just one bound typed in reads back with both
    // fixed.
    axis.autoMax = axis.autoMin = !d->fixedRange;
    axis.max = d->fixedRange ? d->maxValue : d->drawnMax;
    axis.min = d->fixedRange ? d->minValue : d->drawnMin;
    return axis;
}

Result ApplyValueAxis(CTechDoc& doc, bool left, const ValueAxis& axis)
{
    chart::Display* d = AxisDisplay(doc, left);
    if (!d)
        return Result::Ok();
    // The bounds first: refused ones change nothing. A bound left on automatic follows the
    // data of the displayed bars.
    const bool fixed = !(axis.autoMax && axis.autoMin);
    double min = axis.min, max = axis.max;
    // DataRange supplies the automatic bound as a number, stored like a typed one. With a typed
    // maximum of 40 and data starting at 42, the automatic minimum makes 42 >= 40 and the call is
    // refused.
    if (fixed) {
        double low = 0.0, high = 0.0;
        if (!chart::DataRange(doc.m_graph, *d, low, high)) {
            low = axis.min;
            high = axis.max;
        }
        max = axis.autoMax ? high : axis.max;
        min = axis.autoMin ? low : axis.min;
        if (min >= max)
            return Result::Fail(QStringLiteral("The minimum has to be less than the maximum."));
    }
    d->fixedRange = fixed;
    if (fixed) {
        d->minValue = min;
        d->maxValue = max;
    }
    d->relayout = true;

    // The scale of the side follows the display's kind of axis, so that its labels stand
    // where the values are drawn (on either side); a single-scale pane labels both sides
    // alike. A logarithmic axis is drawn so while its range lies above zero.
    chart::CompoundDisplay& pane = *CurrentPane(doc);
    const bool leftSide = UsesLeftSide(pane, left);
    const bool both = leftSide && pane.singleScale;
    // A reference to the pane's own pointer, so after the swap below it names the new scale and
    // the font goes there.
    std::unique_ptr<chart::Scale>& scale = leftSide ? pane.leftScale : pane.rightScale;
    if (scale->IsLogarithmic() != axis.logScale) {
        scale = NewScale(axis.logScale, scale.get());
        if (both)
            pane.rightScale = NewScale(axis.logScale, pane.rightScale.get());
    }
    d->logScale = axis.logScale;
    if (axis.fontChanged) {
        scale->font = axis.font;
        if (both)
            pane.rightScale->font = axis.font;
    }
    return Result::Ok();
}

} // namespace chartformat
