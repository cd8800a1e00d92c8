#include "chart/core/SyncDisplay.h"

#include "chart/core/CTechDoc.h"
#include "chart/core/ChartHost.h"
#include "chart/core/PriceSeriesPlot.h"

#include <QPainter>
#include <cmath>
#include <map>

namespace {

std::map<int, SyncDisplay::Builder>& Builders()
{
    static std::map<int, SyncDisplay::Builder> builders = [] {
        std::map<int, SyncDisplay::Builder> b;
        b[indicatorid::PriceSeries] = [](SyncDisplay& pane, SyncDisplay::BuildMode mode) {
            // Without a sheet (the window brings one), editing applies the settings as they are.
            PriceSeriesApply(pane, mode == SyncDisplay::BuildMode::Edit ? true : pane.m_bReuseGroup);
            return true;
        };
        b[indicatorid::Volume] = [](SyncDisplay& pane, SyncDisplay::BuildMode) {
            VolumeApply(pane);
            return true;
        };
        return b;
    }();
    return builders;
}

} // namespace

void SyncDisplay::RegisterBuilder(int indicatorId, Builder builder)
{
    Builders()[indicatorId] = std::move(builder);
}

bool SyncDisplay::HasBuilder(int indicatorId)
{
    return Builders().count(indicatorId) != 0;
}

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
    if (m_nIndicatorId == indicatorid::PriceSeries && m_bEdit) {
        RunBuilder(BuildMode::Edit);
        m_bEdit = false;
        return true;
    }
    return RunBuilder(BuildMode::New);
}

bool SyncDisplay::ComputeIndicator()
{
    m_bEdit = true;
    const bool result = RunBuilder(BuildMode::Edit);
    m_bEdit = false;
    return result;
}

bool SyncDisplay::RecomputeIndicator(ChartHost* view)
{
    if (view)
        m_pView = view;
    m_bSilent = true;
    const bool result = RunBuilder(BuildMode::Silent);
    m_bSilent = false;
    return result;
}

void SyncDisplay::PrepareDraw()
{
    if (m_pSyncPane == this) {
        m_pSyncPane = nullptr;
        SetSync(false);
    }
    if (GetSync() && !m_bJustLoaded && m_pSyncPane) {
        follow = m_pSyncPane;
        borrowScales = GetSyncScale();
    } else {
        follow = nullptr;
        borrowScales = false;
    }
}

int SyncDisplay::ReferenceLineY(const QRect& rect, double minimum, double extent, double value)
{
    const int top = rect.top();
    const int bottom = rect.top() + rect.height();
    if (!(std::fabs(extent) > 0.0) || !std::isfinite(extent))
        return top + (bottom - top) / 2;
    return int(bottom - (value - minimum) * (bottom - top) / extent + 0.05);
}

void SyncDisplay::DrawOver(QPainter& painter) const
{
    if (m_refValues.empty() || !hasRange || plot.isEmpty())
        return;
    QPen pen(ToQColor(m_crRefLineColor));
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

QString SyncDisplay::Legend() const
{
    const chart::Graph* graph = Graph();
    const chart::DataGroup* group = graph ? graph->FindGroup(firstGroup) : nullptr;
    return group ? group->legend : QString();
}

void SyncDisplay::AddLegendName(SyncDisplay* display, int position)
{
    CTechDoc* doc = display ? display->Doc() : nullptr;
    if (!doc || position < 0 || position >= CTechDoc::kMaxPanes)
        return;
    const QString legend = display->Legend();
    if (legend.isEmpty())
        return;
    QStringList& legends = doc->m_pPaneSlots[size_t(position)].legends;
    if (!legends.contains(legend))
        legends.append(legend);
}

void SyncDisplay::RemoveLegendName(SyncDisplay* display, int position)
{
    CTechDoc* doc = display ? display->Doc() : nullptr;
    if (!doc || position < 0 || position >= CTechDoc::kMaxPanes)
        return;
    doc->m_pPaneSlots[size_t(position)].legends.removeAll(display->Legend());
}

Qt::PenStyle IndicatorPenStyle(int code)
{
    switch (code) {
    case 5: return Qt::DashLine;
    case 6: return Qt::DotLine;
    case 7: return Qt::DashDotLine;
    default: return Qt::SolidLine;
    }
}

Qt::PenStyle StudyPenStyle(int code)
{
    switch (code) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    default: return Qt::SolidLine;
    }
}
