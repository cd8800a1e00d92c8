#pragma once
// The main frame's toolbar class: decides where a notification from a control
// inside the toolbar goes. While a view other than a chart is active the
// notification takes the normal command route; with no view or a chart view
// active it goes to the main frame as a toolbar-window notification.
#include <QToolBar>
#include <functional>

class SECSpinEditBtn;

class CCustomNotifyToolBar : public QToolBar {
    Q_OBJECT
public:
    enum class ActiveView { None, Chart, Other };
    using ActiveViewQuery = std::function<ActiveView()>;

    CCustomNotifyToolBar(const QString& title, ActiveViewQuery query, QWidget* parent = nullptr);

    // Adds a spin-edit button for the command id and wires its notifications.
    SECSpinEditBtn* AddSpinEditButton(int commandId);

    // Routes one notification (command id, notification code).
    void RouteNotification(int commandId, int code);

    // Where a menu dropped by the command's toolbar button opens: the bottom-left corner
    // of the first shown button of any toolbar of this kind, in screen coordinates;
    // `otherwise` when no such button is shown.
    static QPoint DropDownPoint(int commandId, const QPoint& otherwise);

signals:
    // The normal command handling of the active view's window.
    void CommandNotification(int commandId, int code);
    // "WM_SECTOOLBARWNDNOTIFY" to the main frame.
    void ToolbarWndNotify(int commandId, int code);

private:
    ActiveViewQuery m_query;
};
