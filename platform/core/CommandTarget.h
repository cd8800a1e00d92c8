#pragma once
// Command handling: every window, document and the application is a CommandTarget with a
// small map of command ids to handlers and update handlers. A command is offered to the
// targets of a route (active view, its document, its child frame, the main frame, the
// application) in that order; the first with a handler runs it. A command no target
// handles is disabled.
#include <QString>
#include <functional>
#include <map>
#include <vector>

// State of a menu item or button while its command is being updated.
struct CmdUI {
    int id = 0;
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    QString text;        // empty: keep the item's text
    void Enable(bool on = true) { enabled = on; }
    void SetCheck(bool on = true) { checkable = true; checked = on; }
    void SetText(const QString& t) { text = t; }
};

class CommandTarget {
public:
    virtual ~CommandTarget() = default;

    // Runs the handler of `id`; false when this target has none.
    virtual bool OnCmdMsg(int id);
    // Lets this target update the state of `id`; false when it has no handler for it.
    virtual bool OnUpdateCmdUI(CmdUI& ui);

    // Message-map entries.
    void OnCommand(int id, std::function<void()> handler);
    void OnCommandRange(int first, int last, std::function<void(int id)> handler);
    void OnUpdate(int id, std::function<void(CmdUI&)> handler);
    bool HasHandler(int id) const;

private:
    std::map<int, std::function<void()>> m_handlers;
    std::vector<std::pair<std::pair<int, int>, std::function<void(int)>>> m_ranges;
    std::map<int, std::function<void(CmdUI&)>> m_updates;
};

namespace commands {

// Runs `id` on the first target of `route` (nulls skipped) that handles it.
bool Execute(const std::vector<CommandTarget*>& route, int id);

// The state of `id` along the route: the first target with an update handler decides;
// otherwise the command is enabled when some target handles it, disabled when none does.
CmdUI Update(const std::vector<CommandTarget*>& route, int id);

} // namespace commands
