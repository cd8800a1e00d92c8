#include "portfolio/ui/CMyTicker.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTimer>

CMyTicker::CMyTicker(QWidget* parent) : QWidget(parent), m_tickerText(QStringLiteral(" "))
{
    setObjectName(QStringLiteral("PortfolioTicker"));
    setFixedHeight(kStripHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &CMyTicker::Tick);
}

void CMyTicker::StartScrolling() { m_timer->start(); }
void CMyTicker::StopScrolling() { m_timer->stop(); }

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
