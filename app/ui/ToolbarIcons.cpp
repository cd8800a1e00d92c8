/*
 * Finds a picture for a toolbar command in up to three steps. ToolbarIcon looks the command id up
 * in StockNames and, if it has a name there, asks Stock for the image, first from the Tango
 * folders and then from the current icon theme. A command with no name, or whose name yields no
 * image, goes to Drawn, which paints by id. Nothing is cached here, so each call builds its icon
 * again.
 */
#include "app/ui/ToolbarIcons.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <map>

namespace {

const std::map<int, const char*>& StockNames()
{
    static const std::map<int, const char*> names = {
        {57600, "document-new"}, {57601, "document-open"}, {57603, "document-save"}, {57635, "edit-cut"},
        {57634, "edit-copy"}, {57637, "edit-paste"}, {57607, "document-print"}, {57670, "help-browser"},
        {32865, "edit-find"}, {32877, "edit-clear"}, {32875, "x-office-spreadsheet"}, {32891, "x-office-document"},
        {35306, "go-previous"}, {35307, "go-next"}, {35300, "process-stop"}, {35301, "view-refresh"},
        {35309, "go-home"}, {35311, "system-search"},
    };
    return names;
}

QIcon Stock(const char* name)
{
    QIcon icon;
    // Each size is looked up by itself, for example
    // /usr/share/icons/Tango/16x16/actions/edit-copy.png. The first category folder holding the
    // file wins, and a size found in none is left out.
    for (int size : {16, 22, 24, 32}) {
        const QString dir = QStringLiteral("/usr/share/icons/Tango/%1x%1/").arg(size);
        for (const char* category : {"actions/", "apps/", "mimetypes/", "status/"}) {
            const QString path = dir + QLatin1String(category) + QLatin1String(name) + QStringLiteral(".png");
            if (QFile::exists(path)) {
                icon.addFile(path, QSize(size, size));
                break;
            }
        }
    }
    // The theme is asked only when no size was found above; its answer may be null too, which
    // ToolbarIcon checks.
    if (icon.isNull())
        icon = QIcon::fromTheme(QLatin1String(name));
    return icon;
}

// A 24x24 drawing for commands with no stock icon.
QIcon Drawn(int id)
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(32, 74, 135);
    const QColor accent(204, 0, 0);
    p.setPen(QPen(ink, 1.6));
    // Strokes with the pen set at the time of the call. Cases with a second colour therefore draw
    // their ink lines first and switch to the accent pen afterwards.
    auto line = [&](qreal x1, qreal y1, qreal x2, qreal y2) { p.drawLine(QPointF(x1, y1), QPointF(x2, y2)); };
    switch (id) {
    case 36101: line(12, 3, 12, 21); break;                                        // vertical line
    case 36102: line(3, 12, 21, 12); break;                                        // horizontal line
    case 36103: line(12, 3, 12, 21); line(3, 12, 21, 12); p.drawEllipse(QPointF(12, 12), 3, 3); break;
    case 36105: line(3, 19, 21, 5); break;                                         // trendline
    case 36114: p.drawRect(QRectF(4, 6, 16, 12)); break;
    case 36115: p.drawEllipse(QRectF(3, 6, 18, 12)); break;
    // The arc's box is centred on (3, 19), where both lines meet. The slope rises 10 over 18,
    // about 29 degrees, so a 30-degree arc spans the angle.
    case 36116: line(3, 19, 21, 9); p.setPen(QPen(accent, 1.2)); p.drawArc(QRectF(-3, 13, 12, 12), 0, 30 * 16); line(3, 19, 21, 19); break;
    // A pixel size keeps the letter fitted to the 24-pixel canvas whatever the screen's
    // resolution.
    case 36113: { QFont f = p.font(); f.setBold(true); f.setPixelSize(16); p.setFont(f); p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, "A"); break; }
    // Integer division puts the dots on alternate sides of the line: x = 5 gives 5 / 4 = 1, odd,
    // so y = 18, below it; x = 9 gives 2, even, so y = 11.6, above it.
    case 36110: line(3, 18, 21, 6); p.setPen(QPen(accent, 2)); for (int x : {5, 9, 13, 17}) p.drawPoint(QPointF(x, 16 - (x - 5) * 0.6 + ((x / 4) % 2 ? 2 : -2))); break;
    case 36111:
    // The accent lines run parallel to the ink line, 5 units above and below; only the dash style
    // tells the two ids apart.
    case 36112: line(3, 18, 21, 6); p.setPen(QPen(accent, 1.2, id == 36111 ? Qt::DashLine : Qt::SolidLine)); line(3, 13, 21, 1); line(3, 23, 21, 11); break;
    case 36107: p.drawRect(QRectF(3, 4, 18, 16)); for (int y : {8, 12, 16}) line(3, y, 21, y); break;
    case 36108: for (int y : {6, 12, 18}) line(3, y, 21, y); p.setPen(QPen(accent, 1.2)); line(3, 9, 21, 9); break;
    case 36109: line(3, 21, 21, 3); line(3, 21, 21, 9); line(3, 21, 21, 15); break;
    case 36104: line(3, 12, 12, 12); line(12, 5, 21, 3); line(12, 12, 21, 12); line(12, 19, 21, 21); line(12, 5, 12, 19); break;
    case 36126: case 36129: line(3, 21, 21, 3); line(3, 21, 21, 10); line(3, 21, 21, 16); line(3, 21, 21, 20); break;
    // Both boxes are centred on (9, 21), so the half circles of radius 15 and 9 are concentric;
    // the canvas edge clips the larger one.
    case 36125: p.drawArc(QRectF(-6, 6, 30, 30), 0, 180 * 16); p.drawArc(QRectF(0, 12, 18, 18), 0, 180 * 16); break;
    case 36127: for (int y : {4, 9, 13, 20}) line(3, y, 21, y); p.setPen(QPen(accent, 1.2)); line(4, 20, 20, 4); break;
    case 36128: for (int x : {4, 9, 15, 21}) line(x, 3, x, 21); break;
    case 36131: line(3, 20, 21, 4); p.setPen(QPen(accent, 2)); p.drawPoint(QPointF(3, 20)); p.drawPoint(QPointF(21, 4)); break;
    case 36130: for (int v : {4, 10, 16, 21}) { line(v, 3, v, 21); line(3, v, 21, v); } break;
    case 32872: { QPainterPath a; a.moveTo(7, 3); a.lineTo(3, 9); a.lineTo(11, 9); a.closeSubpath(); p.fillPath(a, ink); line(7, 9, 7, 21); line(13, 6, 21, 6); line(13, 12, 19, 12); line(13, 18, 17, 18); break; }
    case 32873: case 112: { QPainterPath f; f.moveTo(3, 4); f.lineTo(21, 4); f.lineTo(14, 12); f.lineTo(14, 20); f.lineTo(10, 18); f.lineTo(10, 12); f.closeSubpath(); p.fillPath(f, QColor(252, 233, 79)); p.drawPath(f); break; }
    case 35922: for (int y : {5, 10, 15, 20}) { p.drawPoint(QPointF(4, y)); line(7, y, 20, y); } break;
    case 35928: for (int y : {5, 10, 15}) line(4, y, 16, y); p.setPen(QPen(accent, 2)); line(14, 14, 21, 21); line(21, 14, 14, 21); break;
    case 32874: p.fillRect(QRectF(4, 12, 4, 9), ink); p.fillRect(QRectF(10, 6, 4, 15), accent); p.fillRect(QRectF(16, 9, 4, 12), ink); break;
    case 32876: { QFont f = p.font(); f.setItalic(true); f.setBold(true); f.setPixelSize(13); p.setFont(f); p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, "f(x)"); break; }
    case 111: p.drawRect(QRectF(3, 4, 18, 16)); line(9, 4, 9, 20); line(15, 4, 15, 20); line(3, 9, 21, 9); break;
    // Ids without a case get a plain square, among them the StockNames ids when their image is not
    // found.
    default: p.drawRect(QRectF(5, 5, 14, 14)); break;
    }
    return QIcon(pm);
}

} // namespace

QIcon ToolbarIcon(int commandId)
{
    const auto it = StockNames().find(commandId);
    if (it != StockNames().end()) {
        const QIcon icon = Stock(it->second);
        if (!icon.isNull())
            return icon;
    }
    return Drawn(commandId);
}
