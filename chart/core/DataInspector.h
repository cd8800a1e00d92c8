#pragma once
// What the Data Inspector shows for a point of a chart: the bar's date, the chart value
// at the point, the bar's prices and volume and the value of every further named series;
// and the texts of the chart's data tips. No widget here.
#include <QColor>
#include <QPoint>
#include <QString>
#include <vector>

class CTechDoc;

namespace chart {
class CompoundDisplay;
class Graph;
class Display;
}

struct InspectorRow {
    QString label;
    QString value;
    QColor colour = Qt::black;
};

namespace datainspector {

// The display whose last drawn plot holds the point (the last drawn wins), or null.
const chart::Display* DisplayAt(const chart::Graph& graph, const QPoint& point);

// The rows for a bar (-1: no bar under the point, two rows of "n/a"). `value` is the
// chart value at the point, when `hasValue`.
std::vector<InspectorRow> Rows(const CTechDoc& doc, int bar, bool hasValue, double value);
// The rows for a point of the chart as it was drawn last.
std::vector<InspectorRow> RowsAt(const CTechDoc& doc, const QPoint& point);

// The data tip of item `index` of data group `group` at a point: the price bar of the
// price series, an indicator value or a rank; empty when nothing is to be shown.
QString TipText(const CTechDoc& doc, int group, int index, const QPoint& point);

// The tip of the line studies of a pane at a point, the last one holding it deciding: a
// text panel's name, font and size, or a study's name with the date and value under the
// point; empty when none holds it.
QString StudyTipText(const CTechDoc& doc, const chart::CompoundDisplay& pane, const QPoint& point);

// A number as the inspector shows it: thousands separated, `decimals` places.
QString Number(double value, int decimals);

} // namespace datainspector
