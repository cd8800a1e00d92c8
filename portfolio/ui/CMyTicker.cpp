#include "portfolio/ui/CMyTicker.h"

#include "portfolio/core/PortfolioTicker.h"

#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QRegion>
#include <QTimer>

CMyTicker::CMyTicker(QWidget* parent) : QWidget(parent), m_tickerText(QStringLiteral(" "))
{
    setObjectName(QStringLiteral("PortfolioTicker"));
    setFixedHeight(kStripHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    // The strip stands still while nobody can see it: moving behind another window it
    // would keep the idle program busy 25 times a second for nothing.
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (CanBeSeen())
            Tick();
    });
}

bool CMyTicker::CanBeSeen() const
{
    if (!isVisible() || window()->isMinimized())
        return false;
    // Covered by the document windows stacked above its own (a maximised one above all).
    const QMdiSubWindow* own = nullptr;
    for (const QWidget* w = parentWidget(); w && !own; w = w->parentWidget())
        own = qobject_cast<const QMdiSubWindow*>(w);
    if (!own || !own->mdiArea())
        return true;
    if (own->isMinimized() || own->isShaded())
        return false;
    const QMdiArea* mdi = own->mdiArea();
    // Tabbed, only the current window shows; a maximised window in front hides all others,
    // wherever their frames were left.
    QMdiSubWindow* const active = mdi->activeSubWindow();
    if (mdi->viewMode() == QMdiArea::TabbedView)
        return active == own || !active;
    if (active && active != own && active->isVisible() && active->isMaximized() && !active->isMinimized())
        return false;
    const QWidget* area = mdi->viewport();
    QRegion seen = QRegion(QRect(mapTo(area, QPoint(0, 0)), size())) & area->rect();
    const QList<QMdiSubWindow*> stack = mdi->subWindowList(QMdiArea::StackingOrder);
    for (qsizetype i = stack.indexOf(const_cast<QMdiSubWindow*>(own)) + 1; i > 0 && i < stack.size(); ++i) {
        if (!stack[i]->isVisible())
            continue;
        if (stack[i]->isMaximized() && !stack[i]->isMinimized())
            return false;
        seen -= stack[i]->geometry();
    }
    return !seen.isEmpty();
}

void CMyTicker::SetTickerText(const QString& text, bool restart)
{
    m_tickerText = text;
    if (restart) {
        m_segments.clear();
    } else if (!m_segments.empty()) {
        // Each pass follows the one before after a single blank, also when prices change its width.
        int x = m_segments.front().x;
        for (Segment& s : m_segments) {
            s.text = portfolio::WithLatestPrices(s.text, text);
            s.x = x;
            x += TextWidth(s.text) + TextWidth(QStringLiteral(" "));
        }
    }
    update();
}

void CMyTicker::StartScrolling() { m_timer->start(); }

int CMyTicker::TextWidth(const QString& text) const { return QFontMetrics(font()).horizontalAdvance(text); }

void CMyTicker::Tick()
{
    // Once the last character has come in at the right edge the pass is over.
    if (m_segments.empty() || m_segments.back().x + TextWidth(m_segments.back().text) <= width())
        OnPassEnd();
    for (Segment& s : m_segments)
        --s.x;
    while (!m_segments.empty() && m_segments.front().x + TextWidth(m_segments.front().text) < 0)
        m_segments.pop_front();
    update();
}

void CMyTicker::OnPassEnd()
{
    if (m_segments.empty())
        m_segments.push_back({width(), m_tickerText});
    else
        m_segments.push_back({m_segments.back().x + TextWidth(m_segments.back().text) + TextWidth(QStringLiteral(" ")),
                              m_tickerText});
}

QStringList CMyTicker::ShownTexts() const
{
    QStringList texts;
    for (const Segment& s : m_segments)
        if (s.x < width())
            texts << s.text;
    return texts;
}

void CMyTicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setPen(QColor(0, 255, 0));
    painter.setFont(font());
    const int baseline = (height() + QFontMetrics(font()).ascent() - QFontMetrics(font()).descent()) / 2;
    for (const Segment& s : m_segments)
        if (s.x < width())
            painter.drawText(s.x, baseline, s.text);
}
