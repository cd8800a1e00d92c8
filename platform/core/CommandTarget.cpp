/*
 * Keeps handlers by command id and finds the one to run, first within one target and then along a
 * route of targets. Running a command and updating its state are separate lookups; they meet only
 * in Update, which asks for a command handler when no update handler answered.
 */
#include "platform/core/CommandTarget.h"

// An entry for the single id wins over a range that also covers it.
bool CommandTarget::OnCmdMsg(int id)
{
    if (const auto it = m_handlers.find(id); it != m_handlers.end()) {
        // Copy: a handler may replace its own entry.
        const auto handler = it->second;
        handler();
        return true;
    }
    for (const auto& [range, handler] : m_ranges) {
        if (id >= range.first && id <= range.second) {
            // The handler may add a range, which can move the vector's entries; the copy stays
            // alive, and the loop is left straight after.
            const auto h = handler;
            h(id);
            return true;
        }
    }
    return false;
}

bool CommandTarget::OnUpdateCmdUI(CmdUI& ui)
{
    const auto it = m_updates.find(ui.id);
    if (it == m_updates.end())
        return false;
    it->second(ui);
    return true;
}

void CommandTarget::OnCommand(int id, std::function<void()> handler) { m_handlers[id] = std::move(handler); }

void CommandTarget::OnCommandRange(int first, int last, std::function<void(int)> handler)
{
    // Ranges are appended, not replaced: where two overlap, the one registered first runs. Both
    // ends belong to the range.
    m_ranges.push_back({{first, last}, std::move(handler)});
}

void CommandTarget::OnUpdate(int id, std::function<void(CmdUI&)> handler) { m_updates[id] = std::move(handler); }

bool CommandTarget::HasHandler(int id) const
{
    if (m_handlers.count(id))
        return true;
    for (const auto& [range, handler] : m_ranges)
        if (id >= range.first && id <= range.second)
            return true;
    return false;
}

namespace commands {

bool Execute(const std::vector<CommandTarget*>& route, int id)
{
    for (CommandTarget* t : route)
        if (t && t->OnCmdMsg(id))
            return true;
    return false;
}

CmdUI Update(const std::vector<CommandTarget*>& route, int id)
{
    CmdUI ui;
    ui.id = id;
    for (CommandTarget* t : route)
        if (t && t->OnUpdateCmdUI(ui))
            return ui;
    bool handled = false;
    for (CommandTarget* t : route)
        if (t && t->HasHandler(id))
            handled = true;
    ui.enabled = handled;
    return ui;
}

} // namespace commands
