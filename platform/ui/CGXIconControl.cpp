/*
 * Draws a cell's background and then, if the cell's value parses to an icon number that loads, the
 * icon on top. Each failed step leaves just the background.
 */
#include "platform/ui/CGXIconControl.h"

#include "platform/ui/GridStyle.h"
#include "platform/ui/IconResources.h"

#include <QPainter>
#include <algorithm>

int CGXIconControl::IconNumber(const QString& value)
{
    if (!value.startsWith(QLatin1String("#ICO")))
        return -1;
    const int open = value.indexOf(QLatin1Char('('));
    const int close = value.indexOf(QLatin1Char(')'));
    if (open < 0 || close < open)
        return -1;
    bool ok = false;
    // For "#ICO(377)" open is 4 and close is 8, so mid(5, 3) yields "377". Empty or non-numeric
    // text fails the conversion and gives -1.
    const int n = value.mid(open + 1, close - open - 1).trimmed().toInt(&ok);
    return ok ? n : -1;
}

void CGXIconControl::Draw(QPainter& painter, const QRect& rect, int, int, const grid::GridStyle& style,
                          const grid::GridStyle&)
{
    DrawBackground(painter, rect, style);
    if (rect.width() <= 1 || rect.height() <= 1)
        return;
    const int n = IconNumber(style.GetValue());
    if (n < 0)
        return;
    const QPixmap icon = icons::LoadIconResource(n);
    if (icon.isNull())
        return;
    const QRect inner = InnerRect(rect);
    // An inner width of 40 shifts the icon by 12; below 16 the shift stays 0 and the clip cuts
    // what passes the cell.
    const QPoint at(inner.left() + std::max(0, (inner.width() - 16) / 2), inner.top());
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.drawPixmap(at, icon);
    painter.restore();
}
