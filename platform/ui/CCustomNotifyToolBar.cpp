/*
 * Passes notifications from spin buttons inside a toolbar on as one of two signals, chosen by the
 * kind of view active when the notification arrives. Separately, it searches the application's
 * visible toolbars for a command's button, to give a menu its screen position.
 */
#include "platform/ui/CCustomNotifyToolBar.h"

#include "platform/ui/SECSpinEditBtn.h"

#include <QAction>
#include <QApplication>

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
    // The query runs for each notification, so a change of view needs no rewiring. Without a query
    // the result is None, which leads to ToolbarWndNotify.
    const ActiveView view = m_query ? m_query() : ActiveView::None;
    if (view == ActiveView::Other)
        emit CommandNotification(commandId, code);
    else
        emit ToolbarWndNotify(commandId, code);
}

QPoint CCustomNotifyToolBar::DropDownPoint(int commandId, const QPoint& otherwise)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        for (CCustomNotifyToolBar* bar : top->findChildren<CCustomNotifyToolBar*>()) {
            if (!bar->isVisible())
                continue;
            for (QAction* action : bar->actions()) {
                // The validity test comes first because an action without data would convert to 0
                // and match command id 0.
                if (!action->data().isValid() || action->data().toInt() != commandId)
                    continue;
                if (QWidget* button = bar->widgetForAction(action); button && button->isVisible())
                    return button->mapToGlobal(QPoint(0, button->height()));
            }
        }
    return otherwise;
}
