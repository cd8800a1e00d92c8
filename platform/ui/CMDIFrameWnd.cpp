#include "platform/ui/CMDIFrameWnd.h"

#include "platform/ui/CDocTemplate.h"
#include "platform/ui/CMDIChildWnd.h"
#include "resources/core/MenuData.h"

#include <QAction>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

namespace {
QPointer<CMDIFrameWnd> g_mainFrame;
constexpr int kIdleUpdateMs = 300;
} // namespace

CMDIFrameWnd::CMDIFrameWnd(int resourceId, QWidget* parent)
    : QMainWindow(parent), m_resourceId(resourceId)
{
    g_mainFrame = this;
    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdiArea);
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
        KeepMaximizedState(sub);
        // The keyboard focus goes with the active window also while the program is not the
        // active application: otherwise coming back to the program gives the focus to the
        // window that had it before, which then comes in front of the one the user chose.
        if (sub && !isActiveWindow() && !sub->isAncestorOf(focusWidget())) {
            (sub->widget() ? sub->widget() : sub)->setFocus(Qt::OtherFocusReason);
        }
        OnActiveChild();
    });

    for (const Accelerator& a : resources::Accelerators(resourceId)) {
        QAction* action = CommandAction(a.id);
        QList<QKeySequence> keys = action->shortcuts();
        keys << QKeySequence(a.keys, QKeySequence::PortableText);
        action->setShortcuts(keys);
    }
    LoadMenu(resourceId);

    // Idle-time update of the commands' enabled and checked states (toolbars included).
    auto* idle = new QTimer(this);
    connect(idle, &QTimer::timeout, this, [this] {
        if (isVisible())
            UpdateCommandActions();
    });
    idle->start(kIdleUpdateMs);
}

CMDIFrameWnd::~CMDIFrameWnd()
{
    // The child windows go with the base widget, after this frame's own parts: nothing may
    // route commands to this frame from then on.
    m_mdiArea->disconnect(this);
    for (QMdiSubWindow* child : m_mdiArea->subWindowList())
        child->disconnect(this);
    if (g_mainFrame == this)
        g_mainFrame = nullptr;
}

CMDIFrameWnd* CMDIFrameWnd::GetMainFrame() { return g_mainFrame.data(); }

CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const
{
    QMdiSubWindow* sub = m_mdiArea->activeSubWindow();
    if (!sub) {
        // Before activation settles, the top window of the area.
        const auto list = m_mdiArea->subWindowList(QMdiArea::StackingOrder);
        if (!list.isEmpty())
            sub = list.last();
    }
    return qobject_cast<CMDIChildWnd*>(sub);
}

void CMDIFrameWnd::AddChild(CMDIChildWnd* child)
{
    m_mdiArea->addSubWindow(child);
    // Opened maximised, a window would otherwise come back at the area's few-pixel default
    // size when it is restored.
    // (Setting its widget already sized it to the contents' hint, which is often far smaller.)
    const QSize area = m_mdiArea->viewport()->size();
    const QSize restored = CMDIChildWnd::DefaultRestoredSize(area);
    if (child->width() < restored.width() || child->height() < restored.height())
        child->resize(child->size().expandedTo(restored));
    child->move(CMDIChildWnd::DefaultRestoredPosition(area, child->size(), int(m_mdiArea->subWindowList().size()) - 1));
    connect(child, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, [this] { OnActiveChild(); }); });
}

void CMDIFrameWnd::KeepMaximizedState(QMdiSubWindow* sub)
{
    if (!sub)
        return;
    // The windows share one maximised state, as the user chose it: minimising the
    // maximised window brings the next one forward maximised (not at its restored size,
    // with the rest of them shown small behind it).
    if (m_bMaximizeNext && !sub->isMinimized() && !sub->isMaximized())
        sub->showMaximized();
    m_bMaximizeNext = false;
    if (sub->property("pryxStateWatched").toBool())
        return;
    sub->setProperty("pryxStateWatched", true);
    connect(sub, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
        if (!(before & Qt::WindowMaximized) || !(now & Qt::WindowMinimized))
            return;
        m_bMaximizeNext = true;
        // The area may already have brought the next window forward.
        QTimer::singleShot(0, this, [this] {
            QMdiSubWindow* active = m_mdiArea->activeSubWindow();
            if (m_bMaximizeNext && active && !active->isMinimized())
                KeepMaximizedState(active);
        });
    });
}

bool CMDIFrameWnd::SaveAllModified(bool eachWindow)
{
    bool all = true;
    m_notSaved.clear();
    for (QMdiSubWindow* sub : m_mdiArea->subWindowList(QMdiArea::StackingOrder))
        if (auto* child = qobject_cast<CMDIChildWnd*>(sub)) {
            // The window that asks is shown in front.
            if (child->GetActiveDocument() && child->GetActiveDocument()->IsModified())
                m_mdiArea->setActiveSubWindow(child);
            if (child->SaveModified())
                continue;
            all = false;
            m_notSaved << child->windowTitle();
            if (!eachWindow)
                return false;
        }
    return all;
}

std::vector<CommandTarget*> CMDIFrameWnd::CommandRoute() const
{
    std::vector<CommandTarget*> route;
    if (CMDIChildWnd* child = MDIGetActive()) {
        route.push_back(dynamic_cast<CommandTarget*>(child->GetActiveView()));
        route.push_back(child->GetActiveDocument());
        route.push_back(child);
    }
    route.push_back(const_cast<CMDIFrameWnd*>(this));
    route.push_back(m_appTarget);
    return route;
}

CmdUI CMDIFrameWnd::UpdateCommand(int id) const { return commands::Update(CommandRoute(), id); }

bool CMDIFrameWnd::ExecuteCommand(int id)
{
    const std::vector<CommandTarget*> route = CommandRoute();
    if (!commands::Update(route, id).enabled)
        return false;
    return commands::Execute(route, id);
}

void CMDIFrameWnd::UpdateCommandActions()
{
    for (const auto& [id, action] : m_actions) {
        const CmdUI ui = UpdateCommand(id);
        action->setEnabled(ui.enabled);
        action->setCheckable(ui.checkable);
        if (ui.checkable)
            action->setChecked(ui.checked);
        if (!ui.text.isEmpty())
            action->setText(ui.text);
    }
}

QAction* CMDIFrameWnd::CommandAction(int id)
{
    if (const auto it = m_actions.find(id); it != m_actions.end())
        return it->second;
    auto* action = new QAction(this);
    action->setData(id);
    addAction(action); // accelerators work without a menu item
    connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
    m_actions[id] = action;
    return action;
}

void CMDIFrameWnd::FillMenu(QMenu* menu, const std::vector<MenuItem>& items)
{
    for (const MenuItem& item : items) {
        if (item.IsSeparator()) {
            menu->addSeparator();
        } else if (item.IsPopup()) {
            FillMenu(menu->addMenu(item.text), item.items);
        } else {
            QAction* action = CommandAction(item.id);
            action->setText(item.text);
            if (!item.prompt.isEmpty())
                action->setStatusTip(item.prompt);
            menu->addAction(action);
        }
    }
    connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommandActions(); });
}

void CMDIFrameWnd::LoadMenu(int resourceId)
{
    if (resources::Menu(resourceId).empty())
        resourceId = m_resourceId;
    if (resourceId == m_menuResourceId)
        return;
    m_menuResourceId = resourceId;
    QMenuBar* bar = menuBar();
    bar->clear();
    for (const MenuItem& top : resources::Menu(resourceId)) {
        if (top.IsPopup())
            FillMenu(bar->addMenu(top.text), top.items);
        else if (!top.IsSeparator()) {
            QAction* action = CommandAction(top.id);
            action->setText(top.text);
            bar->addAction(action);
        }
    }
}

void CMDIFrameWnd::OnActiveChild()
{
    CMDIChildWnd* child = MDIGetActive();
    // A window kind brings its own menu when one is defined for its template.
    LoadMenu(child && child->GetDocTemplate() ? child->GetDocTemplate()->ResourceId() : m_resourceId);
    UpdateCommandActions();
    emit ActiveChildChanged(child);
}
