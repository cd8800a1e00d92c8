#pragma once
// Draws a chart graph with QPainter: the same code path for a widget, a QImage and a
// printer page. Before drawing, the components' rectangles must be set (each pane's
// rect and plot); the painter lays out the value scales, draws the series of every
// display, the grid, the labels, the panels and the titles, and records on each display
// the range it drew with, which the locator and the reference lines read.
#include "platform/core/ChartGraph.h"

#include <QFont>

class QPainter;

namespace chart {

struct PaintOptions {
    QFont font;             // labels; its point size scales with the device
    bool printing = false;
    bool fillBackground = true;
    FeedbackList* feedback = nullptr;  // rebuilt by the draw when set
};

// The least and greatest present value of the display's groups over its bar range;
// false when there is none (nulls are skipped).
bool DataRange(const Graph& graph, const Display& display, double& low, double& high);
// Widens a range outward to round values (a flat range gets room around its value).
void NiceRange(double& low, double& high);
// Bars the display covers: its lastBar, or the length of its longest group - 1.
int LastBarOf(const Graph& graph, const Display& display);
// The y of a value in a plot of that range; the middle of the plot for a flat range.
int ValueToY(const QRect& plot, double low, double high, double value);

// How the pane's components see it: plot, bars and the primary display's drawn range.
PaneMap MapOfPane(const Graph& graph, const CompoundDisplay& pane);

void Paint(QPainter& painter, Graph& graph, const QRect& target, const PaintOptions& options = {});

// Locator: the bar under x in the display's last drawn plot (-1 when outside it) and the
// value under y (false when the display has no range).
int BarAt(const Graph& graph, const Display& display, int x);
bool ValueAt(const Display& display, int y, double& value);
// The distance in pixels from `point` to the nearest segment of group `group` drawn as a
// line in the display's last drawn plot; -1 when no segment of it lies within `reach`.
double DistanceToDrawnLine(const Graph& graph, const Display& display, int group, const QPointF& point, double reach);

} // namespace chart
