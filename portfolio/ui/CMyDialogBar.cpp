#include "portfolio/ui/CMyDialogBar.h"

#include <QLineEdit>
#include <QResizeEvent>

namespace {
QLineEdit* MakeEdit(QWidget* parent, const QString& text, bool caption)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setReadOnly(true);
    edit->setMaxLength(20);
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

QSize CMyDialogBar::sizeHint() const
{
    const int h = m_captions[0]->sizeHint().height();
    return {8 * 110, h + 6};
}

void CMyDialogBar::SetCaption(int pane, const QString& text)
{
    if (pane >= 1 && pane <= kPanes)
        m_captions[size_t(pane - 1)]->setText(text);
}

void CMyDialogBar::SetValue(int pane, const QString& text)
{
    if (pane >= 1 && pane <= kPanes)
        m_values[size_t(pane - 1)]->setText(text);
}

QString CMyDialogBar::Caption(int pane) const { return pane >= 1 && pane <= kPanes ? m_captions[size_t(pane - 1)]->text() : QString(); }
QString CMyDialogBar::Value(int pane) const { return pane >= 1 && pane <= kPanes ? m_values[size_t(pane - 1)]->text() : QString(); }

void CMyDialogBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Each pair starts a quarter of the bar; every field as wide as a quarter's half.
    const int q = width() / 4;
    const int w = std::max(20, q / 2);
    const int h = m_captions[0]->sizeHint().height();
    const int t = (height() - h) / 2;
    for (int k = 0; k < kPanes; ++k) {
        m_captions[size_t(k)]->setGeometry(k * q, t, w, h);
        m_values[size_t(k)]->setGeometry(k * q + w, t, w, h);
    }
}
