#pragma once
// What a chart command means to the business-chart renderer: its value-format code, the
// builder that draws it, the graph type of a chart-style command and the data-tip text.
#include "reports/core/FundamentalGraph.h"

#include <QColor>
#include <QString>

namespace chartcmd {

// Chart-type commands of the Fundamental Charts dialog.
constexpr int kStyleLine = 36074;
constexpr int kStyleArea = 36075;
constexpr int kStyleStep = 36076;
constexpr int kStyleStackedArea = 36077;
constexpr int kStyleStackedBar = 36078;
constexpr int kStyleVerticalBar = 36079;

enum class Builder { NoData, PortfolioPies, FundamentalHistory, TotalReturnComparison, TimeSeries, StocksAtAGlance };

// 0 percent, 1 dollars, 2 plain number, 3 millions of dollars, 4 millions.
int GetValueFormat(int command);
Builder BuilderFor(int command);
GraphType GraphTypeFor(int command, int style);

// The data tip of an item: its annotation and its value as the chart's command shows it,
// rounded by the program's one rounding.
// `second` is the value of the group's second item (the stocks-at-a-glance tips).
QString TipText(int command, const QString& annotation, double value, double second = 0);

// Colour of a company by its Tevrant rank.
QColor RankColour(int rank);

} // namespace chartcmd
