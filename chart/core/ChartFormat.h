#pragma once
// What the Format sheet changes in a chart: the panes' background, the grid lines of the
// bar axis (every pane) and of the value axis (the top pane), the displayed date range and
// a value axis's range. No widget here.
#include "platform/core/ChartGraph.h"
#include "platform/core/Result.h"

#include <QString>
#include <cstdint>

class CTechDoc;

namespace chartformat {

// "mm/dd/yy" as the bars are labelled: years 50-99 are 19xx, the others 20xx; midnight.
int64_t ParseBarDate(const QString& label);
// The first bar (of chart group 0) dated on or after `date`; the last bar when every bar
// is earlier; -1 without bars.
int BarIndexFromDate(const chart::Graph& graph, int64_t date);

// Shows the bars from `from` to `to` in every display; refused (with the message) when
// `from` is later than `to`.
Result ApplyDateRange(CTechDoc& doc, int64_t from, int64_t to);

QColor Background(const CTechDoc& doc);
void ApplyBackground(CTechDoc& doc, const QColor& colour);

// Grid lines: axis 0 the bar axis of every pane, axis 1 the value axis of the top pane.
void ApplyGrid(CTechDoc& doc, int axis, const chart::GridStyle& grid);

// The date labels' font of every pane (unset: the chart's own).
chart::AxisFont BarAxisFont(const CTechDoc& doc);
void ApplyBarAxisFont(CTechDoc& doc, const chart::AxisFont& font);

// A value axis of the current pane (`left`, or the single scale): each bound either
// follows the data (auto) or is fixed to the value given; a logarithmic or linear scale;
// the labels' font.
struct ValueAxis {
    bool autoMax = true;
    bool autoMin = true;
    double max = 0.0;
    double min = 0.0;
    bool logScale = false;
    chart::AxisFont font;
    bool fontChanged = false;  // Apply sets the font only then
};
ValueAxis CurrentValueAxis(const CTechDoc& doc, bool left);
Result ApplyValueAxis(CTechDoc& doc, bool left, const ValueAxis& axis);

} // namespace chartformat
