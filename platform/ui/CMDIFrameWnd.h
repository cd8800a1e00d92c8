#pragma once
// The MDI main window: an MDI area, a menu bar and accelerators built from the menu data
// of a resource id, and the command route active view -> document -> child frame ->
// main frame -> application. Menu items and buttons are enabled and checked through
// the same route.
#include "platform/core/CommandTarget.h"

#include <QMainWindow>
#include <QStringList>
#include <map>

class QMdiSubWindow;

class QMdiArea;
class QMenu;
class QAction;
class CMDIChildWnd;
struct MenuItem;

class CMDIFrameWnd : public QMainWindow, public CommandTarget {
    Q_OBJECT
public:
    explicit CMDIFrameWnd(int resourceId, QWidget* parent = nullptr);
    ~CMDIFrameWnd() override;

    // The application's main frame (the most recent one created), or null.
    static CMDIFrameWnd* GetMainFrame();

    // The application object's command target, last in the route.
    void SetAppTarget(CommandTarget* target) { m_appTarget = target; }

    QMdiArea* MdiArea() const { return m_mdiArea; }
    CMDIChildWnd* MDIGetActive() const;
    void AddChild(CMDIChildWnd* child);
    // Before the program closes: each window with unsaved changes asks whether to save
    // them; false when the user cancelled (the program stays open). With `eachWindow` every
    // window has its turn even after one refused, so that one window that cannot save keeps
    // no other from saving (the session is ending and may not come back).
    bool SaveAllModified(bool eachWindow = false);
    // The titles of the windows that kept their work unsaved in the last SaveAllModified.
    const QStringList& NotSaved() const { return m_notSaved; }

    // The command route for the active window.
    std::vector<CommandTarget*> CommandRoute() const;
    // Runs a command along the route; false when nobody handles it or it is disabled.
    bool ExecuteCommand(int id);
    CmdUI UpdateCommand(int id) const;
    // Refreshes the enabled/checked state of every command action.
    void UpdateCommandActions();

    // The shared action of a command id (menus, accelerators and toolbars use the same one).
    QAction* CommandAction(int id);
    // Rebuilds the menu bar from the menu of `resourceId` (the frame's own menu when empty).
    void LoadMenu(int resourceId);

signals:
    void ActiveChildChanged(CMDIChildWnd* child);

protected:
    void OnActiveChild();
    void KeepMaximizedState(QMdiSubWindow* sub);
    void FillMenu(QMenu* menu, const std::vector<MenuItem>& items);

private:
    int m_resourceId;
    int m_menuResourceId = -1;
    QMdiArea* m_mdiArea = nullptr;
    bool m_bMaximizeNext = false;  // the maximised window was minimised
    CommandTarget* m_appTarget = nullptr;
    std::map<int, QAction*> m_actions;
    QStringList m_notSaved;
};
