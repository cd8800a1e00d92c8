#include "platform/ui/MyStatusBar.h"

#include <QLabel>
#include <QLineEdit>

MyStatusBar::MyStatusBar(QWidget* parent)
    : QStatusBar(parent)
    // The message pane starts empty: a child frame's bar shows only what its window puts
    // there, and the program's own bar, the one that says "For Help, Press F1", is told so
    // by the main frame.
    , m_message(new QLabel(this))
{
    setObjectName(QStringLiteral("statusBar"));
    addWidget(m_message, 1);
    // Menu prompts show for a moment; the idle message comes back after them.
    connect(this, &QStatusBar::messageChanged, this, [this](const QString& text) { m_message->setVisible(text.isEmpty()); });
}

int MyStatusBar::AddControlPane(int indicatorId, QWidget* control, int width)
{
    control->setFixedWidth(width);
    addPermanentWidget(control);
    m_panes.push_back({indicatorId, control});
    return int(m_panes.size());
}

QLineEdit* MyStatusBar::AddTextBox(int indicatorId, int minWidth, const QString& sizingText)
{
    QFont font = this->font();
    font.setPixelSize(11);
    auto* box = new QLineEdit(this);
    box->setReadOnly(true);
    box->setFrame(false);
    box->setFixedHeight(20);
    box->setFont(font);
    box->setFocusPolicy(Qt::NoFocus);
    AddControlPane(indicatorId, box, std::max(minWidth, QFontMetrics(font).horizontalAdvance(sizingText) + 8));
    return box;
}

int MyStatusBar::IndicatorId(int pane) const
{
    if (pane < 1 || pane > int(m_panes.size()))
        return 0;
    return m_panes[size_t(pane - 1)].indicatorId;
}

QString MyStatusBar::MessageText() const
{
    const QString shown = currentMessage();
    return shown.isEmpty() ? m_message->text() : shown;
}

void MyStatusBar::SetMessageText(const QString& text)
{
    m_message->setText(text);
}
