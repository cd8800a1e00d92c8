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

// "mm/dd/yy": years 50-99 are 1950-1999, 00-49 are 2000-2049.
QDate ParseBarDate(const QString& label);
// The first bar on or after the date; a date after the last bar stays after it, at the
// bars' average spacing.
double BarFromDate(const std::vector<int64_t>& dates, const QDate& date);
// The date shown for a bar position (beyond the bars: the date it stands for).
QDate DateOfBar(const std::vector<int64_t>& dates, double bar);

// Which page a kind is edited on.
enum class PageKind { TwoPoint, HorizontalLine, VerticalLine, Text, None };
PageKind PageOf(const QString& kind);

// Sets anchors 0 and 1 of a two-point study and the anchors its kind derives from them;
// `map` is the study's pane as last drawn, `barCount` the chart's bars.
void ApplyTwoPoints(CShapeComponent& shape, const chart::PaneMap& map, int barCount, double bar0, double value0,
                    double bar1, double value1);

} // namespace linestudy
