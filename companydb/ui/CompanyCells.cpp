/*
 * Turns one company record and a column id into the look of one grid cell, and draws the small
 * pictures that icon columns show. FillCompanyCell tries the icon columns first; other columns
 * take their text, number format, colour and alignment from CellForColumn. An icon cell holds just
 * a picture number as text, such as #ICO(377), so a pixmap must be registered under that number by
 * RegisterListIcons unless the program has its own.
 */
#include "companydb/ui/CompanyCells.h"

#include "companydb/core/CellFormat.h"

#include "platform/core/Missing.h"
#include "platform/ui/GridStyle.h"
#include "platform/ui/IconResources.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <QPolygon>

namespace {

QString IconValue(int n) { return QStringLiteral("#ICO(%1)").arg(n); }

// The icon columns: the flag byte's code picks the picture.
bool FillIconCell(const CompanyRecord& r, ColumnId id, grid::GridStyle& style)
{
    // -1 stands for an icon column with no picture for this record: a flag code not listed below
    // gives an empty cell, not an error. In column 273 a rankChange1 of '2' gives 380, the green
    // up arrow.
    int icon = -1;
    switch (id) {
    case 0:
        icon = r.newsFlag == '1' ? 377 : -1;
        break;
    case 272:
        icon = r.commentaryFlag == '1' ? 412 : r.commentaryFlag == '3' ? 388 : -1;
        break;
    case 273:
    case 274: {
        const char c = id == 273 ? r.rankChange1 : r.rankChange2;
        icon = c == '1' ? 381 : c == '2' ? 380 : c == '3' ? 416 : -1;
        break;
    }
    case 276:
        icon = r.estimateByFlag == '1' ? 388 : r.estimateByFlag == '2' ? 391 : -1;
        break;
    default:
        return false;
    }
    // A control other than static text that is already on the style is kept. The function still
    // returns true, so FillCompanyCell does not go on to write text into an icon cell.
    if (!style.HasControl() || style.GetControl() == grid::kStaticTextControl)
        style.SetControl(kListIconControl).SetValue(icon < 0 ? QString() : IconValue(icon));
    return true;
}

} // namespace

void FillCompanyCell(const CompanyRecord& record, ColumnId id, grid::GridStyle& style)
{
    const ColumnInfo* info = FindColumn(id);
    if (!info || FillIconCell(record, id, style))
        return;
    const CellContent cell = CellForColumn(record, id, style.HasControl());
    if (!cell.applies)
        return;
    if (cell.cellKind == CellKind::StaticText)
        style.SetControl(grid::kStaticTextControl);
    if (cell.hasColor)
        style.SetTextColor(QColor(cell.color.red, cell.color.green, cell.color.blue));
    if (cell.bold)
        style.SetBold(true);
    if (cell.underline)
        style.SetUnderline(true);
    // Comma cells leave early: their value is the number cast to qint64, and cell.text, the figure
    // and the right alignment below are not used for them. Colour, bold and underline are set
    // above and still apply.
    if (cell.commaFormat) {
        style.SetFormat(grid::NumberFormat::Comma, cell.decimals);
        if (cell.valueKind == CellValueKind::Number) {
            // The exact count, so the comma format shows every digit.
            style.SetValue(QString::number(qint64(cell.number))).SetValueType(grid::ValueType::Number);
        }
        return;
    }
    if (cell.valueKind == CellValueKind::Number)
        style.SetValue(cell.text).SetValueType(grid::ValueType::Number);
    else if (cell.valueKind == CellValueKind::Text)
        style.SetValue(cell.text);
    if (double figure = 0; CellFigure(cell, figure))
        style.SetFigure(figure);
    if (cell.valueKind == CellValueKind::Text && cell.alignment == CellAlignment::Right)
        style.SetHorizontalAlignment(Qt::AlignRight);
}

namespace {

QPixmap Draw(const std::function<void(QPainter&)>& paint)
{
    QPixmap pm(16, 16);
    // A new QPixmap has undefined pixels; without this fill, leftovers could show around the
    // shape.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    return pm;
}

QPixmap Arrow(bool up, const QColor& color)
{
    return Draw([&](QPainter& p) {
        QPolygon poly;
        // The down arrow is the up arrow mirrored, y becoming 16 - y: the tip (8, 1) turns into
        // (8, 15) and the shaft's corner (11, 15) into (11, 1).
        if (up)
            poly << QPoint(8, 1) << QPoint(15, 8) << QPoint(11, 8) << QPoint(11, 15) << QPoint(5, 15) << QPoint(5, 8)
                 << QPoint(1, 8);
        else
            poly << QPoint(8, 15) << QPoint(15, 8) << QPoint(11, 8) << QPoint(11, 1) << QPoint(5, 1) << QPoint(5, 8)
                 << QPoint(1, 8);
        p.setPen(color.darker(140));
        p.setBrush(color);
        p.drawPolygon(poly);
    });
}

// A rank change with a new supplement or commentary: the arrow with a small page beside it.
QPixmap WithPage(const QPixmap& arrow)
{
    return Draw([&](QPainter& p) {
        // The arrow is scaled from 16 by 16 to 10 by 12 pixels, which leaves columns 10 to 15 free
        // for the page.
        p.drawPixmap(QRect(0, 2, 10, 12), arrow);
        p.setPen(QColor(0, 0, 128));
        p.setBrush(QColor(220, 230, 255));
        p.drawRect(10, 5, 5, 9);
        p.drawLine(11, 8, 14, 8);
        p.drawLine(11, 11, 14, 11);
    });
}

void RegisterIfMissing(int id, const QPixmap& pixmap)
{
    // A picture already held under the number wins. The pixmap has been drawn by then either way,
    // and QPixmap needs a running QGuiApplication, so registration has to wait for that.
    if (!icons::HasIconResource(id))
        icons::RegisterIconResource(id, pixmap);
}

} // namespace

void RegisterListIcons()
{
    // News: a yellow lightning flash.
    RegisterIfMissing(377, Draw([](QPainter& p) {
        QPolygon bolt;
        bolt << QPoint(10, 0) << QPoint(3, 9) << QPoint(8, 9) << QPoint(5, 16) << QPoint(13, 6) << QPoint(8, 6)
             << QPoint(11, 0);
        p.setPen(QColor(150, 110, 0));
        p.setBrush(QColor(255, 215, 0));
        p.drawPolygon(bolt);
    }));
    RegisterIfMissing(380, Arrow(true, QColor(0, 160, 0)));   // rank moved up
    RegisterIfMissing(381, Arrow(false, QColor(210, 0, 0)));  // rank moved down
    RegisterIfMissing(416, Arrow(false, QColor(210, 0, 0)));  // rank suspended
    RegisterIfMissing(31236, WithPage(Arrow(false, QColor(210, 0, 0))));
    RegisterIfMissing(31237, WithPage(Arrow(true, QColor(0, 160, 0))));
    RegisterIfMissing(31238, WithPage(Arrow(false, QColor(210, 0, 0))));
    // New supplement: a small page emblem.
    RegisterIfMissing(412, Draw([](QPainter& p) {
        p.setPen(QColor(0, 0, 128));
        p.setBrush(QColor(220, 230, 255));
        p.drawRect(3, 1, 10, 14);
        p.drawLine(5, 5, 11, 5);
        p.drawLine(5, 8, 11, 8);
        p.drawLine(5, 11, 9, 11);
    }));
    // New commentary and the first estimate source: a round emblem.
    RegisterIfMissing(388, Draw([](QPainter& p) {
        p.setPen(QColor(0, 90, 90));
        p.setBrush(QColor(0, 150, 150));
        p.drawEllipse(2, 2, 12, 12);
        p.setPen(Qt::white);
        p.drawLine(5, 8, 11, 8);
    }));
    // The second estimate source: small red lettering.
    RegisterIfMissing(391, Draw([](QPainter& p) {
        QFont f = p.font();
        // A size in pixels keeps the letter inside the 16 pixel box whatever the screen's
        // resolution.
        f.setPixelSize(9);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(200, 0, 0));
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("E"));
    }));
}
