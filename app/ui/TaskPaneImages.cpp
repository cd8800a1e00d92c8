/*
 * Paints the task pane's pictures in code, on a grid of 32 x 32 units. Image hands out an icon by
 * index: the first request for an index has Render paint it at both sizes, and later requests take
 * the stored icon. Render scales the grid to the pixel size and leaves the shapes to Draw.
 * ImageOfWindow paints nothing; it turns a window's template id, or a web window's title, into an
 * index.
 */
#include "app/ui/TaskPaneImages.h"

#include "appservices/core/WebPolicy.h"
#include "resources/core/CommandIds.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>
#include <array>

namespace taskpane {

namespace {

const QColor kInk(46, 52, 54);
const QColor kPaper(250, 250, 246);

// A page with a folded corner, the base of the document pictures.
void Page(QPainter& p, const QColor& band)
{
    // The outline cuts the corner from (20, 2) to (26, 8); the two short lines below add the flap.
    // The ink pen and paper brush stay set on return, so a caller that strokes its own shapes must
    // set them anew.
    QPainterPath page;
    page.moveTo(6, 2);
    page.lineTo(20, 2);
    page.lineTo(26, 8);
    page.lineTo(26, 30);
    page.lineTo(6, 30);
    page.closeSubpath();
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(kPaper);
    p.drawPath(page);
    p.drawLine(QPointF(20, 2), QPointF(20, 8));
    p.drawLine(QPointF(20, 8), QPointF(26, 8));
    p.fillRect(QRectF(8, 10, 16, 4), band);
}

void TextLines(QPainter& p, qreal top, int count)
{
    // With top 17 and count 4 the lines fall at 17, 21, 25 and 29, the last just above the page's
    // bottom edge at 30.
    p.setPen(QPen(QColor(136, 138, 133), 1.4));
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(9, top + i * 4), QPointF(23, top + i * 4));
}

// Draws image `index` on a 32 x 32 canvas.
void Draw(QPainter& p, int index)
{
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 0: { // What's New: a star
        QPainterPath star;
        // Ten points, 36 degrees apart, alternate between the outer and inner radius. Y grows
        // downward, so -90 degrees points up: point 0 lands at (16, 2), the top tip.
        for (int i = 0; i < 10; ++i) {
            const qreal r = (i % 2) ? 6.5 : 14.5;
            const qreal a = qDegreesToRadians(-90.0 + i * 36.0);
            const QPointF pt(16 + r * qCos(a), 16.5 + r * qSin(a));
            i ? star.lineTo(pt) : star.moveTo(pt);
        }
        star.closeSubpath();
        p.setPen(QPen(QColor(196, 160, 0), 1.2));
        p.setBrush(QColor(252, 233, 79));
        p.drawPath(star);
        break;
    }
    case 1: { // Tallowmere: the company list's grid
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(kPaper);
        p.drawRect(QRectF(3, 5, 26, 22));
        // Inset by 0.6, half the pen width, so the header band does not cover the frame's stroke.
        p.fillRect(QRectF(3.6, 5.6, 24.8, 5), QColor(114, 159, 207));
        p.setPen(QPen(QColor(136, 138, 133), 1));
        for (qreal y : {15.5, 20.5})
            p.drawLine(QPointF(3, y), QPointF(29, y));
        for (qreal x : {12.0, 20.5})
            p.drawLine(QPointF(x, 5), QPointF(x, 27));
        break;
    }
    case 2: // Prendle: a report page with a rising bar
        Page(p, QColor(78, 154, 6));
        // The bars share the base line y = 28: 22 + 6, 19 + 9 and 16 + 12.
        p.fillRect(QRectF(10, 22, 3, 6), QColor(115, 210, 22));
        p.fillRect(QRectF(14.5, 19, 3, 9), QColor(115, 210, 22));
        p.fillRect(QRectF(19, 16, 3, 12), QColor(78, 154, 6));
        break;
    case 3: // Corvistry: a report page with a yield circle
        Page(p, QColor(117, 80, 123));
        p.setPen(QPen(QColor(117, 80, 123), 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(16, 22), 5, 5);
        p.drawLine(QPointF(16, 22), QPointF(16, 17));
        break;
    case 4: { // Technical Analysis: a price line over axes
        p.setPen(QPen(kInk, 1.4));
        p.drawLine(QPointF(4, 4), QPointF(4, 28));
        p.drawLine(QPointF(4, 28), QPointF(29, 28));
        QPainterPath line;
        line.moveTo(6, 22);
        line.lineTo(11, 17);
        line.lineTo(15, 20);
        line.lineTo(21, 10);
        line.lineTo(28, 6);
        p.setPen(QPen(QColor(204, 0, 0), 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawPath(line);
        break;
    }
    case 5: // Portfolio Management: a briefcase
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(QColor(143, 89, 2));
        p.drawRoundedRect(QRectF(3, 10, 26, 17), 2, 2);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(11, 5, 10, 5), 1.5, 1.5);
        p.drawLine(QPointF(3, 17), QPointF(29, 17));
        p.fillRect(QRectF(14, 15.5, 4, 3.5), QColor(252, 233, 79));
        break;
    case 6: // Go to the Web: a globe
        p.setPen(QPen(QColor(32, 74, 135), 1.4));
        p.setBrush(QColor(114, 159, 207));
        p.drawEllipse(QPointF(16, 16), 13, 13);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(16, 16), 6, 13);
        p.drawLine(QPointF(3, 16), QPointF(29, 16));
        p.drawLine(QPointF(16, 3), QPointF(16, 29));
        // At 6.5 units from the centre a circle of radius 13 is about 11.3 wide to each side, so 5
        // to 27 stays inside.
        p.drawLine(QPointF(5, 9.5), QPointF(27, 9.5));
        p.drawLine(QPointF(5, 22.5), QPointF(27, 22.5));
        break;
    case 7: { // Checking for Updates: two turning arrows
        p.setPen(QPen(QColor(78, 154, 6), 2.6, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arcs cover 30 to 180 and 210 to 360 degrees, leaving two gaps.
        p.drawArc(QRectF(5, 5, 22, 22), 30 * 16, 150 * 16);
        p.drawArc(QRectF(5, 5, 22, 22), 210 * 16, 150 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(78, 154, 6));
        p.drawPolygon(QPolygonF({QPointF(21, 4), QPointF(28, 9), QPointF(20, 11)}));
        // The first arrowhead turned by 180 degrees about (16, 16): (21, 4) becomes (11, 28).
        p.drawPolygon(QPolygonF({QPointF(11, 28), QPointF(4, 23), QPointF(12, 21)}));
        break;
    }
    case 8: { // Market Commentary: a speech balloon
        QPainterPath balloon;
        balloon.addRoundedRect(QRectF(3, 4, 26, 18), 5, 5);
        QPainterPath tail;
        tail.moveTo(9, 20);
        tail.lineTo(7, 29);
        tail.lineTo(16, 21);
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(QColor(252, 175, 62));
        // The tail starts inside the balloon, whose bottom is at 22; uniting the two paths removes
        // the outline between them.
        p.drawPath(balloon.united(tail));
        p.setPen(QPen(kInk, 1.4));
        for (qreal y : {10.0, 15.0})
            p.drawLine(QPointF(8, y), QPointF(24, y));
        break;
    }
    case 9: // User's Manual: a closed book
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(QColor(52, 101, 164));
        p.drawRoundedRect(QRectF(6, 3, 21, 26), 1.5, 1.5);
        p.fillRect(QRectF(6.6, 3.6, 3, 24.8), QColor(32, 74, 135));
        p.fillRect(QRectF(12, 8, 11, 4), kPaper);
        break;
    case 10: // Newsletter: a printed sheet with a heading
        Page(p, QColor(204, 0, 0));
        TextLines(p, 17, 4);
        break;
    default:
        break;
    }
}

QPixmap Render(int index, int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap's contents are undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.scale(size / 32.0, size / 32.0);
    Draw(p, index);
    return pixmap;
}

} // namespace

QIcon Image(int index)
{
    // Filled on demand without a lock, and QPixmap belongs to the user-interface thread, so call
    // this from there only.
    static std::array<QIcon, kImageCount> images;
    if (index < 0 || index >= kImageCount)
        return {};
    QIcon& icon = images[size_t(index)];
    if (icon.isNull()) {
        icon.addPixmap(Render(index, 16));
        icon.addPixmap(Render(index, 32));
    }
    return icon;
}

int ImageOfWindow(int resourceId, const QString& title)
{
    switch (resourceId) {
    case res::IDR_WHATSNEWTYPE: return kImageWhatsNew;
    case res::IDR_QLTYPE: case res::IDR_REPORTTYPE: return kImageList;
    case res::IDR_GVTYPE: return kImageGV;
    case res::IDR_CYTYPE: return kImageCY;
    case res::IDR_CHARTTYPE: return kImageChart;
    case res::IDR_PORTTYPE: return kImagePortfolio;
    // Only these two kinds look at the title.
    case res::IDR_HTMLTYPE: case res::IDR_ALERTTYPE: return web::TaskViewIcon(title);
    default: return -1;
    }
}

} // namespace taskpane
