#pragma once
// What the line-study parameter pages do with what the user typed: bar labels read as
// dates (two-digit years pivot at 50), dates found among the bars, and the anchors each
// kind derives from its start and end (arcs, Fibonacci fans and retracement, speed
// lines). No window here.
#include <QDate>
#include <QString>
#include <cstdint>
#include <vector>

class CShapeComponent;
namespace chart {
struct PaneMap;
}

namespace linestudy {

// The first bar on or after the date; a date after the last bar stays after it, at the
// bars' average spacing.
double BarFromDate(const std::vector<int64_t>& dates, const QDate& date);
// The date shown for a bar position (beyond the bars: the date it stands for).
QDate DateOfBar(const std::vector<int64_t>& dates, double bar);

// Which page a kind is edited on.
enum class PageKind { TwoPoint, ThreePoint, HorizontalLine, VerticalLine, Crosshairs, Range, Zones, Text, None };
PageKind PageOf(const QString& kind);

// Sets anchors 0 and 1 of a two-point study and the anchors its kind derives from them;
// `map` is the study's pane as last drawn, `barCount` the chart's bars.
void ApplyTwoPoints(CShapeComponent& shape, const chart::PaneMap& map, int barCount, double bar0, double value0,
                    double bar1, double value1);

// Anchors 0-2 of a triangle or pitchfork, and the pitchfork's median line and tines.
void ApplyThreePoints(CShapeComponent& shape, int barCount, double bar0, double value0, double bar1, double value1,
                      double bar2, double value2);

// Quadrant, Tirone, regression and channel studies between two bars: the boundaries and
// the lines over the bars start .. end - 1. `field` picks the regression's series
// (0 open, 1 high, 2 low, 3 close); `deviations` the channel's width.
struct RangeSeries {
    const std::vector<double>* open = nullptr;
    const std::vector<double>* high = nullptr;
    const std::vector<double>* low = nullptr;
    const std::vector<double>* close = nullptr;
};
void ApplyRange(CShapeComponent& shape, const chart::PaneMap& map, const RangeSeries& prices, double start, double end,
                int field, double deviations);

// Time zones from a start bar.
void ApplyZones(CShapeComponent& shape, const chart::PaneMap& map, double start);

} // namespace linestudy
