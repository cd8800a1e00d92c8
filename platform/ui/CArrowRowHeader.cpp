#include "platform/ui/CArrowRowHeader.h"

#include "platform/ui/GridModel.h"
#include "platform/ui/GridStyle.h"
#include "platform/ui/GridView.h"

#include <QPainter>

void CArrowRowHeader::Draw(QPainter& painter, const QRect& rect, int row, int col, const grid::GridStyle& style,
                           const grid::GridStyle& standard)
{
    HeaderControl::Draw(painter, rect, row, col, style, standard);
    grid::GridView* grid = Grid();
    if (!grid || grid->IsPrinting() || row <= 0 || !grid->GetGridModel())
        return;
    if (row != grid->GetGridModel()->GetArrowRow() || rect.width() <= 9 || rect.height() <= 9)
        return;
    // A filled triangle 5 wide and 9 high pointing right, its tip 5 pixels in from
    // the right edge, centred vertically: five strokes of shrinking length.
    const int right = rect.x() + rect.width();  // one past the last pixel
    const int top = rect.y() + (rect.height() - 9) / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(style.HasTextColor() ? style.GetTextColor() : QColor(Qt::black), 1));
    for (int k = 0; k < 5; ++k)
        painter.drawLine(right - 9 + k, top + k, right - 9 + k, top + k + (9 - 2 * k) - 1);
    painter.restore();
}
