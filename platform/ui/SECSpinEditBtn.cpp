/*
 * Joins an edit box to two arrow buttons that step an integer position. The constructor copies the
 * settings cached under its command id, so a record added later does not reach a button already
 * built. A step goes from an arrow through Step into the edit, whose textChanged emits Notify;
 * SetText notifies the same way but leaves the position alone.
 */
#include "platform/ui/SECSpinEditBtn.h"

#include <QLineEdit>
#include <QToolButton>

SECSpinEditBtnDataCache& SECSpinEditBtnDataCache::Instance()
{
    static SECSpinEditBtnDataCache cache;
    return cache;
}

const SECSpinEditBtnData* SECSpinEditBtnDataCache::Find(int buttonId) const
{
    const SECSpinEditBtnData* found = nullptr;
    for (const auto& r : m_records)
        if (r->buttonId == buttonId)
            found = r.get();  // the last one wins
    return found;
}

SECSpinEditBtn::SECSpinEditBtn(int commandId, QWidget* parent)
    : QWidget(parent)
    , m_commandId(commandId)
    , m_edit(new QLineEdit(this))
    , m_up(new QToolButton(this))
    , m_down(new QToolButton(this))
{
    if (const SECSpinEditBtnData* d = SECSpinEditBtnDataCache::Instance().Find(commandId))
        m_data = *d;
    // With no record found the defaults stay, and their id of -1 is replaced here.
    m_data.buttonId = commandId;
    m_position = m_data.minimum;
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    m_up->setAutoRaise(true);
    m_down->setAutoRaise(true);
    connect(m_up, &QToolButton::clicked, this, [this] { StepUp(); });
    connect(m_down, &QToolButton::clicked, this, [this] { StepDown(); });
    connect(m_edit, &QLineEdit::textChanged, this, [this] { emit Notify(m_commandId, kEditChange); });
    setMinimumWidth(m_data.spinWidth + 30);
    setFixedHeight(24);
    Layout();
}

void SECSpinEditBtn::Step(int delta)
{
    // With bounds 0 to 100, a step up from 100 gives 101: wrap turns it into 0, otherwise it is
    // held at 100, which equals the position, so nothing is written or notified.
    int next = m_position + delta;
    if (next > m_data.maximum)
        next = m_data.wrap ? m_data.minimum : m_data.maximum;
    else if (next < m_data.minimum)
        next = m_data.wrap ? m_data.maximum : m_data.minimum;
    if (next == m_position)
        return;
    m_position = next;
    // The spin writes its position into its buddy, which notifies the change.
    m_edit->setText(QString::number(m_position));
}

void SECSpinEditBtn::SetText(const QString& text) { m_edit->setText(text); }
QString SECSpinEditBtn::Text() const { return m_edit->text(); }

void SECSpinEditBtn::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void SECSpinEditBtn::Layout()
{
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    const int spin = std::min(m_data.spinWidth, inner.width());
    m_edit->setGeometry(inner.left(), inner.top(), inner.width() - spin, inner.height());
    const int half = inner.height() / 2;
    // QRect::right() is the last pixel inside, hence the +1: at width 100 the edit covers 2 to 77
    // and a 20-wide arrow starts at 78.
    m_up->setGeometry(inner.right() - spin + 1, inner.top(), spin, half);
    m_down->setGeometry(inner.right() - spin + 1, inner.top() + half, spin, inner.height() - half);
}
