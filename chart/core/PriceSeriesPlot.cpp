/*
 * Plots the document's bars into the graph's data groups for the price pane and the volume pane
 * and sets how they are drawn. PriceSeriesApply takes the settings, rebuilds the bars unless this
 * is a quote refresh, fills groups 0-3 and then gives the displays the document's zoom range.
 * VolumeApply reads the bars that are already there, so BuildBars has to run first when the period
 * changes. Both write values through Put, which turns missing ones into nulls, and both end by
 * asking the view to redraw.
 */
#include "chart/core/PriceSeriesPlot.h"
#include "platform/core/Text1252.h"

#include "chart/core/CTechDoc.h"
#include "chart/core/ChartHost.h"
#include "chart/core/SyncDisplay.h"
#include "platform/core/Missing.h"

#include <algorithm>

namespace {

bool Present(double v)
{
    return v != MISSING_DOUBLE;
}

// The missing marker is an ordinary number, so it is stored as a null to keep it from being
// plotted as a price or volume.
void Put(chart::DataGroup& g, int i, double v)
{
    if (Present(v))
        g.SetValue(i, v);
    else
        g.SetNull(i);
}

} // namespace

COLORREF CloseToCloseColor(const std::vector<double>& close, int i, COLORREF up, COLORREF down)
{
    if (i <= 0 || size_t(i) >= close.size())
        return 0;
    const double previous = close[size_t(i - 1)];
    const double current = close[size_t(i)];
    if (!Present(previous) || !Present(current))
        return 0;
    // An unchanged close counts as down: 10 then 10 gives the down colour, 10 then 10.5 the up
    // colour.
    return previous < current ? up : down;
}

COLORREF CandleColor(double open, double close, COLORREF up, COLORREF down)
{
    if (!Present(open) || !Present(close))
        return 0;
    // Here equality counts as up, unlike in CloseToCloseColor: a candle that opens and closes at
    // 10 gets the up colour.
    return close >= open ? up : down;
}

bool PriceSeriesApply(SyncDisplay& pane, bool resetZoom)
{
    CTechDoc* doc = pane.Doc();
    chart::Graph* graph = pane.Graph();
    if (!doc || !graph)
        return false;
    const ChartSettings& settings = doc->m_settings;
    pane.m_crUp = settings.colorUp;
    pane.m_crDown = settings.colorDown;
    pane.m_nPenWidth = settings.PenWidth();
    // A chart type without a code gives 0 and leaves the pane's present type in place.
    if (const int code = PriceGraphTypeCode(settings.chartType))
        pane.m_nGraphType = code;

    bool periodChanged = false;
    // A quote refresh keeps the period and the bars as they stand and only plots them again below.
    if (!pane.m_bQuoteRefresh) {
        const int periodicity = settings.periodicity;
        // The data of the other panes belongs to the old period, so it is cleared as well; the
        // true result tells the caller to compute those panes again.
        if (periodicity != pane.m_nPeriodicity) {
            graph->ClearData();
            periodChanged = true;
        }
        pane.m_nPeriodicity = periodicity;
        doc->m_nPeriodicity = periodicity;
        doc->BuildBars(periodicity);
        const QString legend = text1252::TrimRight(doc->m_pSecurity.name) + QStringLiteral(" (") + text1252::TrimRight(doc->m_pSecurity.ticker) + QStringLiteral(") ");
        PaneSlot& slot0 = doc->m_pPaneSlots[0];
        // A number of -1 marks a slot not yet taken. The price pane then goes to the front with
        // three quarters of the height, which leaves the quarter that VolumeApply gives its own
        // pane.
        if (slot0.paneNumber == -1) {
            doc->m_pPaneOrder.insert(doc->m_pPaneOrder.begin(), 0);
            slot0.fraction = 0.75f;
            slot0.paneNumber = 0;
        }
        for (int g = 0; g < 4; ++g)
            graph->Group(g).legend = legend;
    }

    const int count = doc->BarCount();
    chart::DataGroup* groups[4];
    // The four groups are emptied whatever the chart type, so that values of the previous type,
    // such as opens under a line chart, do not linger.
    for (int g = 0; g < 4; ++g) {
        groups[g] = &graph->Group(g);
        groups[g]->Clear();
        groups[g]->Resize(count);
    }
    // These flags are read before the type is changed further down, and the loop and the final
    // graphType depend on them. The first leaves the opens out, the second colours by open and
    // close, and the third fills the close group alone.
    const bool hlc = pane.m_nGraphType == 0x70000;
    const bool candle = pane.m_nGraphType == 0x1C0000;
    const bool line = pane.m_nGraphType == 0x1F0000;
    const int width = pane.m_nPenWidth;
    for (int i = 0; i < count; ++i) {
        const size_t k = size_t(i);
        const QString date = k < doc->m_pDates.size() ? CTechDoc::DateLabel(doc->m_pDates[k]) : QString();
        COLORREF color = 0;
        if (line) {
            Put(*groups[3], i, doc->m_pClose[k]);
            color = CloseToCloseColor(doc->m_pClose, i, pane.m_crUp, pane.m_crDown);
        } else {
            Put(*groups[0], i, doc->m_pHigh[k]);
            Put(*groups[1], i, doc->m_pLow[k]);
            Put(*groups[3], i, doc->m_pClose[k]);
            if (!hlc)
                Put(*groups[2], i, doc->m_pOpen[k]);
            color = candle ? CandleColor(doc->m_pOpen[k], doc->m_pClose[k], pane.m_crUp, pane.m_crDown)
                           : CloseToCloseColor(doc->m_pClose, i, pane.m_crUp, pane.m_crDown);
        }
        const chart::ItemStyle style{ToQColor(color), width};
        for (int g = 0; g < 4; ++g) {
            groups[g]->SetAnnotation(i, date);
            // Group 2 gets no style when the opens are left out, as it has no values to draw.
            if (!(hlc && g == 2))
                groups[g]->SetItemStyle(i, style);
        }
    }
    if (hlc)
        pane.m_nGraphType = 0x1D0000;  // drawn as open-high-low-close bars without opens

    doc->m_bBaseShown = true;
    doc->m_nBasePane = doc->m_pPaneSlots[0].paneNumber;

    pane.graphTypeCode = pane.m_nGraphType;
    pane.graphType = line ? chart::GraphType::Line : candle ? chart::GraphType::Candle : chart::GraphType::Ohlc;
    pane.firstGroup = 0;
    pane.lastGroup = 3;

    // With 250 bars the range becomes 0 to 249; with no bars the last index is -1. A quote refresh
    // keeps the user's zoom even if a reset is asked for.
    if (resetZoom && !pane.m_bQuoteRefresh) {
        doc->m_nZoomFirst = 0;
        doc->m_nZoomLast = count - 1;
    }
    // Every pane (and so the date axis under the bottom one) shows the price pane's bars.
    for (chart::Component* c : graph->OfKind(chart::KindDisplay)) {
        auto* d = static_cast<chart::Display*>(c);
        d->firstBar = doc->m_nZoomFirst;
        d->lastBar = doc->m_nZoomLast;
    }
    // Set apart from the loop because the constructor of SyncDisplay runs this builder, when the
    // pane need not be in the graph yet.
    pane.firstBar = doc->m_nZoomFirst;
    pane.lastBar = doc->m_nZoomLast;
    pane.m_pView->RedrawChart();
    return periodChanged;
}

void ResetVolumeLook(SyncDisplay& pane)
{
    // The sheet's initial style: a red line of weight 1, no reference lines.
    pane.m_crLineColor = RGBRef(255, 0, 0);
    // The two style settings use different code tables: 2 is solid in IndicatorPenStyle, and 0
    // below is solid in StudyPenStyle.
    pane.m_nLineStyle = 2;
    pane.m_nLineWeight = 1;
    pane.m_crRefLineColor = RGBRef(0, 0, 255);
    pane.m_nRefLineStyle = 0;
    pane.m_nRefLineWeight = 1;
    pane.m_refValues.clear();
}

void VolumeApply(SyncDisplay& pane, bool resetLook)
{
    CTechDoc* doc = pane.Doc();
    chart::Graph* graph = pane.Graph();
    if (!doc || !graph)
        return;
    if (resetLook)
        ResetVolumeLook(pane);

    // A new group goes behind the existing ones and not below 4, where the price groups lie: six
    // groups give index 6, an empty graph gives 4. Otherwise the pane keeps its group, so
    // recomputing does not add another.
    if (!pane.m_bReuseGroup || pane.firstGroup < 0)
        pane.firstGroup = std::max(4, graph->GroupCount());
    pane.lastGroup = pane.firstGroup;
    chart::DataGroup& group = graph->Group(pane.firstGroup);
    group.Clear();
    const int count = doc->BarCount();
    group.Resize(count);
    for (int i = 0; i < count; ++i) {
        const size_t k = size_t(i);
        Put(group, i, k < doc->m_pVolume.size() ? doc->m_pVolume[k] : MISSING_DOUBLE);
        // Green on a bar that closed higher than the one before, red otherwise, black
        // without a close to compare with.
        const double close = k < doc->m_pClose.size() ? doc->m_pClose[k] : MISSING_DOUBLE;
        // i > 0 is tested first because k is unsigned and k - 1 would wrap to a huge index at bar
        // 0.
        const double before = i > 0 && k - 1 < doc->m_pClose.size() ? doc->m_pClose[k - 1] : MISSING_DOUBLE;
        QColor color(0, 0, 0);
        if (before != MISSING_DOUBLE)
            color = before < close ? QColor(0, 128, 0) : QColor(255, 0, 0);
        group.SetItemStyle(i, chart::ItemStyle{color, 1});
        if (k < doc->m_pDates.size())
            group.SetAnnotation(i, CTechDoc::DateLabel(doc->m_pDates[k]));
    }
    group.legend = QStringLiteral("Volume");
    group.style.color = ToQColor(pane.m_crLineColor);
    group.style.width = pane.m_nLineWeight;
    group.style.pen = IndicatorPenStyle(pane.m_nLineStyle);
    pane.graphType = chart::GraphType::Histogram;
    pane.graphTypeCode = 0;

    // On fresh data Volume becomes pane number 1 in slot 1. While a template is loading, its name
    // is not added to the slot's legends.
    if (pane.m_pView->IsFreshData()) {
        doc->m_pPaneOrder.push_back(1);
        doc->m_pPaneSlots[1].fraction = 0.25f;
        doc->m_pPaneSlots[1].paneNumber = 1;
        if (!doc->m_bLoadingTemplate)
            doc->m_pPaneSlots[1].legends.append(group.legend);
    }
    pane.m_pView->ApplyZoomRange(&pane);
    pane.m_pView->RedrawChart();
}
