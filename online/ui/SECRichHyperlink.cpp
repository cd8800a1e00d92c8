/*
 * A clickable text label that paints one run of its text as a link and opens a file or address
 * when that run is clicked. SetText splits the text into a shown string and a link range, which
 * painting and hit testing both read. Mouse moves keep the hover state that picks colour and
 * cursor, and a left release over the link ends in OnClick.
 */
#include "online/ui/SECRichHyperlink.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

namespace {
// Shared by all instances: setting it changes how each of them opens its target.
SECRichHyperlink::Opener g_opener;
} // namespace

SECRichHyperlink::SECRichHyperlink(QWidget* parent)
    : QWidget(parent)
{
    m_back = palette().color(QPalette::Button);
    // Without tracking, moves arrive only while a button is held and hovering would go unnoticed.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

void SECRichHyperlink::SetOpener(Opener opener) { g_opener = std::move(opener); }

void SECRichHyperlink::SetText(const QString& text)
{
    m_text = text;
    const int start = text.indexOf(QLatin1Char('<'));
    m_hasMarkers = start >= 0;
    if (!m_hasMarkers) {
        m_display = text;
        m_linkStart = 0;
        m_linkLength = int(text.size());
    } else {
        // "See <here> now" has its markers at 4 and 9, so it shows "See here now" with a link at 4
        // of length 4. With no closing marker the link runs to the end of the text.
        int end = text.indexOf(QLatin1Char('>'), start + 1);
        if (end < 0)
            end = int(text.size());
        m_display = text.left(start) + text.mid(start + 1, end - start - 1) + text.mid(end + 1);
        m_linkStart = start;
        m_linkLength = end - start - 1;
    }
    if (m_autoSize)
        resize(sizeHint());
    updateGeometry();
    update();
}

QSize SECRichHyperlink::sizeHint() const
{
    const QFontMetrics fm(font());
    // The 4 leaves the 2-pixel margin on each side from which LinkRect and paintEvent start.
    return QSize(fm.horizontalAdvance(m_display) + 4, fm.height() + 4);
}

QRect SECRichHyperlink::LinkRect() const
{
    // Without markers the whole widget is the link, margins included.
    if (!m_hasMarkers)
        return rect();
    const QFontMetrics fm(font());
    const int x = 2 + fm.horizontalAdvance(m_display.left(m_linkStart));
    const int w = fm.horizontalAdvance(m_display.mid(m_linkStart, m_linkLength));
    return QRect(x, 2, w, fm.height());
}

bool SECRichHyperlink::IsOverLink(const QPoint& point) const
{
    return rect().contains(point) && LinkRect().contains(point);
}

QColor SECRichHyperlink::CurrentLinkColor() const
{
    if (m_hovering)
        return m_hover;
    return m_visited ? m_visitedColor : m_link;
}

void SECRichHyperlink::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_back);
    const QFontMetrics fm(font());
    int x = 2;
    const int y = 2 + fm.ascent();
    const QString before = m_display.left(m_linkStart);
    const QString link = m_display.mid(m_linkStart, m_linkLength);
    const QString after = m_display.mid(m_linkStart + m_linkLength);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(x, y, before);
    // Advances by the same font widths as LinkRect, so the clickable area stays on the painted
    // link.
    x += fm.horizontalAdvance(before);
    p.setPen(CurrentLinkColor());
    p.drawText(x, y, link);
    x += fm.horizontalAdvance(link);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(x, y, after);
}

void SECRichHyperlink::mouseMoveEvent(QMouseEvent* event)
{
    const bool over = IsOverLink(event->position().toPoint());
    if (over != m_hovering) {
        m_hovering = over;
        update();
    }
    if (over)
        setCursor(GetLinkCursor());
    else if (m_defaultCursor)
        setCursor(*m_defaultCursor);
    else
        unsetCursor();
}

void SECRichHyperlink::leaveEvent(QEvent*)
{
    if (m_hovering) {
        m_hovering = false;
        update();
    }
    unsetCursor();
}

// An accepted press is not passed to the parent, so the matching release comes here.
void SECRichHyperlink::mousePressEvent(QMouseEvent* event) { event->accept(); }
void SECRichHyperlink::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void SECRichHyperlink::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && IsOverLink(event->position().toPoint()))
        OnClick();
}

void SECRichHyperlink::OnClick()
{
    if (m_launch && !m_file.isEmpty()) {
        // An existing path becomes a file URL; other text is parsed as a URL.
        if (g_opener)
            g_opener(m_file);
        else
            QDesktopServices::openUrl(QFileInfo::exists(m_file) ? QUrl::fromLocalFile(m_file) : QUrl(m_file));
    }
    m_visited = true;
    update();
}
