#pragma once
// Paints a business chart into any target (a widget, a picture of an exact size, a
// printer page) and notes where each data item went, for the data tips.
#include "reports/core/FundamentalGraph.h"

#include <QRectF>
#include <vector>

class QPainter;

namespace chartpainter {

// Light grey of displays and grid lines.
QColor GridGrey();

void Paint(const FundamentalGraph& graph, QPainter& painter, const QRectF& target, std::vector<ChartHit>* hits = nullptr);

// The item under a point: the last one drawn that contains it.
const ChartHit* HitTest(const std::vector<ChartHit>& hits, const QPointF& point);

} // namespace chartpainter
