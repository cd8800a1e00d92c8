/*
 * Creates the two value scales of a pane and paints the small boxed multiplier text. Draw reads
 * the exponent from the owner's scale on the panel's own side, lets Text turn it into a label, and
 * stops when the label or the panel's rectangle is empty. The exponent is looked up again at each
 * draw, so a rescaled pane needs no extra call.
 */
#include "chart/core/CMyCompoundDisplay.h"

#include "chart/core/CTechScale.h"
#include "chart/core/ColorRef.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

CMyCompoundDisplay::CMyCompoundDisplay()
{
    leftScale = std::make_unique<CTechScale>();
    rightScale = std::make_unique<CTechScale>();
}

CPanelComponent::CPanelComponent()
    : m_labels{QStringLiteral("x1"), QStringLiteral("x10"), QStringLiteral("x100"), QStringLiteral("x1K"), QStringLiteral("x10K"),
               QStringLiteral("x100K"), QStringLiteral("x1M"), QStringLiteral("x10M"), QStringLiteral("x100M"), QStringLiteral("x1Bln")}
{
}

int CPanelComponent::OwnerExponent() const
{
    if (!m_pOwner)
        return 0;
    const chart::Scale* scale = m_nPlacement ? m_pOwner->rightScale.get() : m_pOwner->leftScale.get();
    return scale ? scale->exponent : 0;
}

QString CPanelComponent::Text() const
{
    const int e = OwnerExponent();
    // The exponent is the index into the labels: 3 gives "x1K" and 9 gives "x1Bln", while 10 or
    // more has no label.
    return e >= 3 && e < m_labels.size() ? m_labels[e] : QString();
}

void CPanelComponent::Draw(QPainter& painter) const
{
    m_nExponent = OwnerExponent();
    const QString text = Text();
    if (text.isEmpty() || rect.isEmpty())
        return;
    painter.save();
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(m_nFontSize / 10.0);
    painter.setFont(font);
    const QFontMetrics fm(font, painter.device());
    QRect box = rect.translated(10, 0);
    QRect textRect(box.topLeft(), fm.size(Qt::TextSingleLine, text));
    painter.setPen(ToQColor(m_crPen));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, text);
    textRect.adjust(-2, 0, 2, 0);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(textRect);
    painter.restore();
}
