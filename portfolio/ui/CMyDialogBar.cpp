#include "portfolio/ui/CMyDialogBar.h"

#include <QLineEdit>
#include <QResizeEvent>

#include <algorithm>

namespace {
QLineEdit* MakeEdit(QWidget* parent, const QString& text, bool caption)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setReadOnly(true);
    edit->setMaxLength(64);
    edit->setFrame(false);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setAlignment(caption ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
    if (caption)
        edit->setStyleSheet(QStringLiteral("QLineEdit { color: rgb(0,0,255); background: transparent; }"));
    return edit;
}
} // namespace

CMyDialogBar::CMyDialogBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PortfolioStatusBar"));
    const char* captions[kPanes] = {"Dow: ", "NASDAQ: ", "%Gain: ", "Total Value: "};
    for (int k = 0; k < kPanes; ++k) {
        m_captions[size_t(k)] = MakeEdit(this, QString::fromLatin1(captions[k]), true);
        m_values[size_t(k)] = MakeEdit(this, QStringLiteral("0.00"), false);
    }
    setFixedHeight(sizeHint().height());
}

int CMyDialogBar::FittingWidth(const QLineEdit* edit)
{
    // The text, the box's own margins on both sides and room for its cursor.
    const QMargins m = edit->textMargins();
    return edit->fontMetrics().horizontalAdvance(edit->text()) + m.left() + m.right() + 10;
}

QSize CMyDialogBar::sizeHint() const
{
    const int h = m_captions[0]->sizeHint().height();
    int w = 0;
    for (int k = 0; k < kPanes; ++k)
        w += std::max(110, FittingWidth(m_captions[size_t(k)])) + std::max(110, FittingWidth(m_values[size_t(k)]));
    return {w, h + 6};
}

void CMyDialogBar::SetCaption(int pane, const QString& text)
{
    if (pane < 1 || pane > kPanes)
        return;
    m_captions[size_t(pane - 1)]->setText(text);
    LayoutPanes();
}

void CMyDialogBar::SetValue(int pane, const QString& text)
{
    if (pane < 1 || pane > kPanes)
        return;
    QLineEdit* edit = m_values[size_t(pane - 1)];
    edit->setText(text);
    edit->setCursorPosition(0);  // a value that still does not fit keeps its first digits
    LayoutPanes();
}

QString CMyDialogBar::Caption(int pane) const { return pane >= 1 && pane <= kPanes ? m_captions[size_t(pane - 1)]->text() : QString(); }
QString CMyDialogBar::Value(int pane) const { return pane >= 1 && pane <= kPanes ? m_values[size_t(pane - 1)]->text() : QString(); }

void CMyDialogBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutPanes();
}

void CMyDialogBar::LayoutPanes()
{
    // Each pair starts a quarter of the bar, or right after the pair before it when that
    // one needs more; a caption is as wide as its text, a value at least as wide as its own
    // and otherwise takes the rest of its quarter.
    const int q = width() / 4;
    const int h = m_captions[0]->sizeHint().height();
    const int t = (height() - h) / 2;
    int end = 0;
    for (int k = 0; k < kPanes; ++k) {
        const int x = std::max(k * q, end);
        const int cw = FittingWidth(m_captions[size_t(k)]);
        const int vw = std::max(FittingWidth(m_values[size_t(k)]), (k + 1) * q - x - cw);
        m_captions[size_t(k)]->setGeometry(x, t, cw, h);
        m_values[size_t(k)]->setGeometry(x + cw, t, vw, h);
        end = x + cw + vw;
    }
}
