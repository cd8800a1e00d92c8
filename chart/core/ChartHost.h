#pragma once
// What the chart's panes need of the window that shows them: the document with its graph,
// whether the prices were just loaded, the zoom range and a redraw. The chart view is
// the host; tests host panes without a window.
class CTechDoc;
class SyncDisplay;

namespace chart {
class Graph;
}

class ChartHost {
public:
    virtual ~ChartHost() = default;
    virtual CTechDoc& TechDoc() = 0;
    virtual chart::Graph& GetGraph() = 0;
    // The prices were freshly loaded and the default panes are being built.
    virtual bool IsFreshData() const = 0;
    virtual void ApplyZoomRange(SyncDisplay* display) = 0;
    virtual void RedrawChart() = 0;
};
