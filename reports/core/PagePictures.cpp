/*
 * Draws the GIF pictures that the generated pages refer to, so none has to be supplied as a file.
 * EnsurePictures goes through the wanted names, skips those already on disk, and has each of the
 * others drawn by name, encoded and saved. The name alone decides what is drawn, so the list of
 * names and the drawing code must agree on spelling and letter case.
 */
#include "reports/core/PagePictures.h"

#include "platform/core/Gif.h"
#include "platform/core/SafeSave.h"

#include <QDir>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace pagepictures {

namespace {

// The same colour as #008080, which the page rules in HtmlPage.cpp use.
const QColor kTeal(0, 128, 128);
const QColor kDeepTeal(0, 72, 88);
const QColor kNavy(12, 36, 64);

// The file field is the middle of a picture name, without the x or y prefix and the extension.
// PictureNames and Draw both loop over kTabs, so a new entry gets its two pictures without further
// code.
struct Tab {
    const char* file;
    const char* caption;
};
// The What's New tabs: "x" the tab shown, "y" the others.
constexpr Tab kTabs[] = {{"thisweek", "This Week"},
                         {"tevrant", "Tevrant Ranks"},
                         {"performance", "Kolvane Rank"},
                         {"stocksplits", "Stock Splits"},
                         {"earnings", "Earnings"}};

QImage Canvas(int w, int h, const QColor& fill)
{
    // A new QImage has undefined pixels until it is filled, so the fill must come before any
    // drawing that leaves part of the canvas uncovered.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

QImage Logo()
{
    QImage image = Canvas(55, 45, Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kTeal);
    p.drawRoundedRect(QRectF(2, 2, 51, 41), 6, 6);
    // Three rising bars and a trend line: the publisher's research in one glance.
    p.setBrush(QColor(255, 255, 255, 210));
    // The bars share a base line at y = 37 (28 + 9, 21 + 16, 14 + 23), so a change to a bar's top
    // needs the opposite change to its height.
    p.drawRect(QRectF(10, 28, 7, 9));
    p.drawRect(QRectF(21, 21, 7, 16));
    p.drawRect(QRectF(32, 14, 7, 23));
    p.setPen(QPen(QColor(255, 214, 0), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath trend;
    trend.moveTo(8, 26);
    trend.lineTo(20, 19);
    trend.lineTo(30, 15);
    trend.lineTo(46, 7);
    p.drawPath(trend);
    return image;
}

QImage Banner()
{
    QImage image = Canvas(600, 80, Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, 600, 0);
    band.setColorAt(0, kDeepTeal);
    band.setColorAt(1, kTeal);
    p.fillRect(QRect(0, 8, 600, 64), band);
    // The size is set in pixels, not points, so the lettering fits the 64-pixel band whatever the
    // screen resolution.
    p.setPen(Qt::white);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(30);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(0, 8, 600, 64), Qt::AlignCenter, QStringLiteral("Marrowby Publishing"));
    return image;
}

QImage Background()
{
    QImage image = Canvas(640, 140, kNavy);
    QPainter p(&image);
    QLinearGradient fade(0, 0, 0, 140);
    fade.setColorAt(0, kNavy);
    fade.setColorAt(1, kDeepTeal);
    p.fillRect(image.rect(), fade);
    return image;
}

QImage TabPicture(const QString& caption, bool shown)
{
    QImage image = Canvas(120, 20, kNavy);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(shown ? Qt::white : QColor(120, 170, 180), 1));
    p.setBrush(shown ? QColor(Qt::white) : kTeal);
    // The shape reaches down to y = 23.5 on a picture 20 pixels high, so its lower edge and
    // rounded corners are cut off.
    p.drawRoundedRect(QRectF(1.5, 1.5, 117, 22), 4, 4);  // open at the bottom, as a tab
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    font.setBold(shown);
    p.setFont(font);
    p.setPen(shown ? kDeepTeal : QColor(Qt::white));
    p.drawText(QRect(0, 2, 120, 18), Qt::AlignCenter, caption);
    return image;
}

} // namespace

// Lists the pictures that belong in the page folder itself. The banner is left out because
// EnsurePictures places it one level higher.
QStringList PictureNames()
{
    QStringList names{QStringLiteral("kw_logo.gif"), QStringLiteral("640x140.gif")};
    for (const Tab& t : kTabs) {
        names << QStringLiteral("x%1.GIF").arg(QLatin1String(t.file));
        names << QStringLiteral("y%1.GIF").arg(QLatin1String(t.file));
    }
    return names;
}

QImage Draw(const QString& name)
{
    if (name == QLatin1String("kw_logo.gif"))
        return Logo();
    if (name == QLatin1String("banner.gif"))
        return Banner();
    if (name == QLatin1String("640x140.gif"))
        return Background();
    // The prefix picks the look: "xearnings.GIF" is drawn as the shown tab, white with bold
    // lettering, and "yearnings.GIF" as one of the others. The comparison is case-sensitive, and
    // an unknown name ends in a null image.
    for (const Tab& t : kTabs) {
        const QString file = QLatin1String(t.file) + QStringLiteral(".GIF");
        if (name == QLatin1Char('x') + file || name == QLatin1Char('y') + file)
            return TabPicture(QString::fromLatin1(t.caption), name.startsWith(QLatin1Char('x')));
    }
    return {};
}

Result EnsurePictures(const QString& pageFolder)
{
    if (pageFolder.isEmpty())
        return Result::Ok();
    const QDir folder(pageFolder);
    QList<QPair<QString, QString>> wanted;  // (path, picture name)
    for (const QString& name : PictureNames())
        wanted.append({folder.filePath(name), name});
    // The banner goes into the parent of the page folder: for pages in /tmp/a/b it is
    // /tmp/a/banner.gif.
    wanted.append({QFileInfo(folder.absolutePath()).dir().filePath(QStringLiteral("banner.gif")), QStringLiteral("banner.gif")});
    for (const auto& [path, name] : wanted) {
        // A picture already on disk is kept as it is, which makes repeated calls cheap. A changed
        // drawing therefore shows only once the old file has been removed.
        if (QFileInfo::exists(path))
            continue;
        const QByteArray bytes = gif::Encode(Draw(name));
        if (bytes.isEmpty())
            return Result::Fail(QStringLiteral("Can't create picture %1").arg(name));
        if (Result r = safesave::WriteFile(path, bytes); !r)
            return r;
    }
    return Result::Ok();
}

} // namespace pagepictures
