#include "platform/ui/MyStatusBar.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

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

QLineEdit* MyStatusBar::AddDateBox(int indicatorId, int minWidth, const std::function<QString(int64_t time)>& dated)
{
    QFont font = this->font();
    font.setPixelSize(11);
    auto* box = new QLineEdit(this);
    box->setReadOnly(true);
    box->setFrame(false);
    box->setFixedHeight(20);
    box->setFont(font);
    box->setFocusPolicy(Qt::NoFocus);
    // Sized from a date with two-digit fields throughout, in the morning and in the evening:
    // the texts of the dates the box will show are no wider.
    int width = minWidth;
    for (const QTime at : {QTime(8, 48), QTime(20, 48)})
        width = std::max(width, QFontMetrics(font).horizontalAdvance(dated(QDateTime(QDate(2028, 12, 28), at).toSecsSinceEpoch())) + 8);
    AddControlPane(indicatorId, box, width);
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
