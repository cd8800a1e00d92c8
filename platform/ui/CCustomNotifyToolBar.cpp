#include "platform/ui/CCustomNotifyToolBar.h"

#include "platform/ui/SECSpinEditBtn.h"

CCustomNotifyToolBar::CCustomNotifyToolBar(const QString& title, ActiveViewQuery query, QWidget* parent)
    : QToolBar(title, parent)
    , m_query(std::move(query))
{
    setObjectName(title);
}

SECSpinEditBtn* CCustomNotifyToolBar::AddSpinEditButton(int commandId)
{
    auto* button = new SECSpinEditBtn(commandId, this);
    button->setFixedWidth(button->Settings().spinWidth + 40);
    addWidget(button);
    connect(button, &SECSpinEditBtn::Notify, this, &CCustomNotifyToolBar::RouteNotification);
    return button;
}

void CCustomNotifyToolBar::RouteNotification(int commandId, int code)
{
    const ActiveView view = m_query ? m_query() : ActiveView::None;
    if (view == ActiveView::Other)
        emit CommandNotification(commandId, code);
    else
        emit ToolbarWndNotify(commandId, code);
}
