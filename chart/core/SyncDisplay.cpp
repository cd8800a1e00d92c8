/*
 * Runs the indicator behind a chart display and handles its copying, syncing, reference lines and
 * legend names. A table maps indicator ids to builder functions; the constructor, ComputeIndicator
 * and RecomputeIndicator reach it through RunBuilder and differ in the mode and flags they set
 * beforehand. A builder therefore has to be registered before a display of its kind is
 * constructed. For drawing, PrepareDraw settles which pane to follow and DrawOver adds the
 * reference lines, while the legend functions keep the name lists in the document's pane slots.
 */
#include "chart/core/SyncDisplay.h"

#include "chart/core/CTechDoc.h"
#include "chart/core/ChartHost.h"
#include "chart/core/PriceSeriesPlot.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

namespace {

// The table is created on first use, so RegisterBuilder works even when it is called during static
// initialisation.
std::map<int, SyncDisplay::Builder>& Builders()
{
    static std::map<int, SyncDisplay::Builder> builders = [] {
        std::map<int, SyncDisplay::Builder> b;
        // The result of PriceSeriesApply says whether the period changed, not whether it
        // succeeded, so it is dropped.
        b[indicatorid::PriceSeries] = [](SyncDisplay& pane, SyncDisplay::BuildMode mode) {
            // Without a sheet (the window brings one), editing applies the settings as they are.
            PriceSeriesApply(pane, mode == SyncDisplay::BuildMode::Edit ? true : pane.m_bReuseGroup);
            return true;
        };
        b[indicatorid::Volume] = [](SyncDisplay& pane, SyncDisplay::BuildMode mode) {
            // Only a new pane gets the initial look; edits, recomputes and copies keep the colours
            // and lines they have.
            VolumeApply(pane, mode == SyncDisplay::BuildMode::New);
            return true;
        };
        return b;
    }();
    return builders;
}

} // namespace

// A second registration for an id replaces the first, the built-in price and volume builders
// included.
void SyncDisplay::RegisterBuilder(int indicatorId, Builder builder)
{
    Builders()[indicatorId] = std::move(builder);
}

bool SyncDisplay::HasBuilder(int indicatorId)
{
    return Builders().count(indicatorId) != 0;
}

// The builder runs inside the constructor, so failure shows in m_bCancelled: an unknown id, no
// builder, no view, or a builder that returned false.
SyncDisplay::SyncDisplay(ChartHost* view, int indicatorId, int position, bool sync, SyncDisplay* source)
    : m_nPosition(position), m_pView(view), m_bSync(sync), m_nIndicatorId(indicatorId), m_pSourcePane(source)
{
    m_bCancelled = !BuildIndicator();
}

CTechDoc* SyncDisplay::Doc() const
{
    return m_pView ? &m_pView->TechDoc() : nullptr;
}

chart::Graph* SyncDisplay::Graph() const
{
    return m_pView ? &m_pView->GetGraph() : nullptr;
}

bool SyncDisplay::RunBuilder(BuildMode mode)
{
    auto it = Builders().find(m_nIndicatorId);
    if (it == Builders().end() || !m_pView)
        return false;
    return it->second(*this, mode);
}

bool SyncDisplay::BuildIndicator()
{
    const bool known = (m_nIndicatorId >= indicatorid::First && m_nIndicatorId <= indicatorid::Last)
                       || m_nIndicatorId == indicatorid::PastedCopy || m_nIndicatorId == indicatorid::PriceSeries;
    if (!known)
        return false;
    if (m_nIndicatorId == indicatorid::PastedCopy)
        return CopyPane();
    if (m_nIndicatorId == indicatorid::PriceSeries && m_bEdit) {
        RunBuilder(BuildMode::Edit);
        m_bEdit = false;
        return true;
    }
    return RunBuilder(BuildMode::New);
}

// m_bEdit is set just for the length of the call, so a builder can read it from the pane as well
// as from the mode.
bool SyncDisplay::ComputeIndicator()
{
    m_bEdit = true;
    const bool result = RunBuilder(BuildMode::Edit);
    m_bEdit = false;
    return result;
}

// A null view keeps the present one; another view moves the display to that view's document and
// graph.
bool SyncDisplay::RecomputeIndicator(ChartHost* view)
{
    if (view)
        m_pView = view;
    m_bSilent = true;
    const bool result = RunBuilder(BuildMode::Silent);
    m_bSilent = false;
    return result;
}

bool SyncDisplay::CopyPane()
{
    const SyncDisplay* s = m_pSourcePane;
    // A source that is itself still an unresolved copy has no real indicator id to take over.
    if (!s || s == this || s->m_nIndicatorId == indicatorid::PastedCopy)
        return false;
    m_nPosition = s->m_nPosition;
    m_bSync = s->m_bSync;
    m_bSyncScale = s->m_bSyncScale;
    // From here on the pane carries the source's id, so the recompute below and later ones find
    // the real builder.
    m_nIndicatorId = s->m_nIndicatorId;
    std::copy(std::begin(s->m_nParams), std::end(s->m_nParams), m_nParams);
    m_nParam10 = s->m_nParam10;
    std::copy(std::begin(s->m_nParams2), std::end(s->m_nParams2), m_nParams2);
    std::copy(std::begin(s->m_nParams3), std::end(s->m_nParams3), m_nParams3);
    std::copy(std::begin(s->m_nParams4), std::end(s->m_nParams4), m_nParams4);
    m_dParam0 = s->m_dParam0;
    m_dParam1 = s->m_dParam1;
    m_dParam2 = s->m_dParam2;
    m_dParam3 = s->m_dParam3;
    m_dParam4 = s->m_dParam4;
    m_dParam5 = s->m_dParam5;
    m_nLineWeight = s->m_nLineWeight;
    m_crLineColor = s->m_crLineColor;
    m_nLineStyle = s->m_nLineStyle;
    m_nRefLineWeight = s->m_nRefLineWeight;
    m_crRefLineColor = s->m_crRefLineColor;
    m_nRefLineStyle = s->m_nRefLineStyle;
    m_refValues.insert(m_refValues.end(), s->m_refValues.begin(), s->m_refValues.end());
    m_nPenWidth = s->m_nPenWidth;
    m_crUp = s->m_crUp;
    m_crDown = s->m_crDown;
    m_nPeriodicity = s->m_nPeriodicity;
    m_nGraphType = s->m_nGraphType;
    // A copy compares with the same second security as its source.
    m_nSecondId = s->m_nSecondId;
    m_strSecondName = s->m_strSecondName;
    m_secondRecords = s->m_secondRecords;
    m_bSecondLoaded = s->m_bSecondLoaded;
    if (CTechDoc* doc = Doc()) {
        firstBar = doc->m_nZoomFirst;
        lastBar = doc->m_nZoomLast;
    }
    // With reuse off, VolumeApply takes a new group for the copy instead of drawing into an
    // existing one; switched on again, later recomputes stay in that group. The recompute runs in
    // silent mode, not as a new pane, which is why the copied look survives.
    m_bReuseGroup = false;
    RecomputeIndicator(m_pView);
    m_bReuseGroup = true;
    return true;
}

void SyncDisplay::PrepareDraw()
{
    // A display cannot follow itself, so such a link is dropped and syncing is turned off.
    if (m_pSyncPane == this) {
        m_pSyncPane = nullptr;
        SetSync(false);
    }
    // Both fields are set on each call, so a link that has ended does not linger. Scales are
    // borrowed only while a pane is followed.
    if (GetSync() && !m_bJustLoaded && m_pSyncPane) {
        follow = m_pSyncPane;
        borrowScales = GetSyncScale();
    } else {
        follow = nullptr;
        borrowScales = false;
    }
}

// Maps a value to a pixel row, larger values higher up. With top 0, height 200, minimum 100 and
// extent 50, the value 110 gives 200 - 40 + 0.05, so row 160.
int SyncDisplay::ReferenceLineY(const QRect& rect, double minimum, double extent, double value)
{
    const int top = rect.top();
    // QRect::bottom() would be one pixel less than this edge.
    const int bottom = rect.top() + rect.height();
    // The negated test also catches a NaN extent; without a usable extent the line goes to the
    // middle.
    if (!(std::fabs(extent) > 0.0) || !std::isfinite(extent))
        return top + (bottom - top) / 2;
    // A value far outside a nearly flat pane lies beyond any pixel: it is kept a pane's
    // height beyond the edge on its own side before it becomes a whole pixel.
    const double y = bottom - (value - minimum) * (bottom - top) / extent + 0.05;
    if (std::isnan(y))
        return top + (bottom - top) / 2;
    // For top 0 and height 200 the limits are -201 and 401. The clamp has to precede the
    // conversion, as a double outside the range of int has no defined result.
    const int beyond = rect.height() + 1;
    return int(std::clamp(y, double(top - beyond), double(bottom + beyond)));
}

void SyncDisplay::DrawOver(QPainter& painter) const
{
    if (m_refValues.empty() || !hasRange || plot.isEmpty())
        return;
    QPen pen(ToQColor(m_crRefLineColor));
    // Negative widths are raised to 0, which Qt draws as a one-pixel line.
    pen.setWidth(std::max(0, m_nRefLineWeight));
    pen.setStyle(StudyPenStyle(m_nRefLineStyle));
    painter.save();
    painter.setPen(pen);
    // Drawn whether or not they lie inside the pane.
    for (double v : m_refValues) {
        const int y = ReferenceLineY(plot, drawnMin, drawnMax - drawnMin, v);
        painter.drawLine(plot.left(), y, plot.left() + plot.width(), y);
    }
    painter.restore();
}

// Hands out a reference so that a naming function can be installed from elsewhere; until then it
// is empty and Legend uses the data group's name.
std::function<QString(const SyncDisplay&)>& SyncDisplay::DisplayNameOf()
{
    static std::function<QString(const SyncDisplay&)> names;
    return names;
}

QString SyncDisplay::Legend() const
{
    // Price and volume skip the naming function because their builders write the legend into the
    // group themselves.
    if (m_nIndicatorId != indicatorid::PriceSeries && m_nIndicatorId != indicatorid::Volume && DisplayNameOf())
        return DisplayNameOf()(*this);
    const chart::Graph* graph = Graph();
    const chart::DataGroup* group = graph ? graph->FindGroup(firstGroup) : nullptr;
    return group ? group->legend : QString();
}

namespace {
const QString kEmptyPane = QStringLiteral("<Empty Pane>");
const QString kSeparator = QStringLiteral("; ");
} // namespace

// The first name is stored bare and later ones with the separator in front, as in "A", "; B", so
// the entries read as one line when joined.
void SyncDisplay::AddLegendName(SyncDisplay* display, int position)
{
    CTechDoc* doc = display ? display->Doc() : nullptr;
    if (!doc || position < 0 || position >= CTechDoc::kMaxPanes)
        return;
    QStringList& legends = doc->m_pPaneSlots[size_t(position)].legends;
    // The placeholder goes first, so that the new name becomes the first entry and gets no
    // separator.
    legends.removeAll(kEmptyPane);
    const QString name = display->Legend();
    legends.append(legends.isEmpty() ? name : kSeparator + name);
}

// Finds the entry by the display's current name, so it has to be called while Legend still gives
// the name that was added. One matching entry is removed, ignoring case.
void SyncDisplay::RemoveLegendName(SyncDisplay* display, int position)
{
    CTechDoc* doc = display ? display->Doc() : nullptr;
    if (!doc || position < 0 || position >= CTechDoc::kMaxPanes)
        return;
    QStringList& legends = doc->m_pPaneSlots[size_t(position)].legends;
    const QString name = display->Legend();
    // When the first name goes, the next one moves to the front and loses its separator: "A", ";
    // B" becomes "B".
    if (!legends.isEmpty() && legends.front().compare(name, Qt::CaseInsensitive) == 0) {
        legends.removeFirst();
        if (legends.isEmpty())
            legends.append(kEmptyPane);
        else
            legends.front().remove(kSeparator);
        return;
    }
    // The front entry has been ruled out, so in a longer list the name is sought in the form later
    // entries have.
    const QString sought = legends.size() > 1 ? kSeparator + name : name;
    for (int i = 0; i < legends.size(); ++i) {
        if (legends[i].compare(sought, Qt::CaseInsensitive) == 0) {
            legends.removeAt(i);
            if (legends.isEmpty())
                legends.append(kEmptyPane);
            return;
        }
    }
}

// Pen codes of an indicator's own line. Codes other than 5-7 are solid, including the 2 that
// ResetVolumeLook sets.
Qt::PenStyle IndicatorPenStyle(int code)
{
    switch (code) {
    case 5: return Qt::DashLine;
    case 6: return Qt::DotLine;
    case 7: return Qt::DashDotLine;
    default: return Qt::SolidLine;
    }
}

// Pen codes of reference lines, as DrawOver uses them. The two tables are not interchangeable: 2
// is dotted here and solid in IndicatorPenStyle.
Qt::PenStyle StudyPenStyle(int code)
{
    switch (code) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    default: return Qt::SolidLine;
    }
}
