#pragma once
// Row header that points a small arrow at the grid's current row (the row the
// grid's model names as its arrow row). Grids that name no arrow row get the
// plain header.
#include "platform/ui/GridControl.h"

constexpr int kArrowRowHeaderId = 139;

class CArrowRowHeader : public grid::HeaderControl {
public:
    void Draw(QPainter& painter, const QRect& rect, int row, int col, const grid::GridStyle& style,
              const grid::GridStyle& standard) override;
};
