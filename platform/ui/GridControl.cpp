#include "platform/ui/GridControl.h"

#include "platform/ui/GridStyle.h"
#include "platform/ui/GridView.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>

namespace grid {

void GridControl::Draw(QPainter& painter, const QRect& rect, int, int, const GridStyle& style, const GridStyle&)
{
    DrawBackground(painter, rect, style);
    DrawText(painter, rect, style);
}

void GridControl::DrawBackground(QPainter& painter, const QRect& rect, const GridStyle& style)
{
    painter.fillRect(rect, style.HasInterior() ? style.GetInterior() : QColor(Qt::white));
}

void GridControl::DrawText(QPainter& painter, const QRect& rect, const GridStyle& style)
{
    const QString text = style.DisplayText();
    if (text.isEmpty())
        return;
    const QRect inner = InnerRect(rect);
    if (inner.width() <= 0 || inner.height() <= 0)
        return;
    if (m_grid)
        painter.setFont(m_grid->FontFor(style));
    painter.setPen(style.HasTextColor() ? style.GetTextColor() : QColor(Qt::black));
    int align = style.HasHorizontalAlignment() ? style.GetHorizontalAlignment()
                                               : (style.GetValueType() == ValueType::Number ? Qt::AlignRight
                                                                                            : Qt::AlignLeft);
    int flags = align | Qt::AlignVCenter;
    if (style.GetWrapText())
        flags |= Qt::TextWordWrap;
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.drawText(inner, flags, text);
    painter.restore();
}

void HeaderControl::Draw(QPainter& painter, const QRect& rect, int, int, const GridStyle& style, const GridStyle&)
{
    QWidget* widget = Grid();
    QStyle* qs = widget ? widget->style() : QApplication::style();
    QStyleOptionHeader opt;
    opt.rect = rect;
    opt.state = QStyle::State_Enabled | QStyle::State_Raised;
    if (style.HasInterior())
        opt.palette.setColor(QPalette::Button, style.GetInterior());
    qs->drawControl(QStyle::CE_HeaderSection, &opt, &painter, widget);
    GridStyle centred = style;
    if (!style.HasHorizontalAlignment())
        centred.SetHorizontalAlignment(Qt::AlignHCenter);
    DrawText(painter, rect, centred);
}

} // namespace grid
