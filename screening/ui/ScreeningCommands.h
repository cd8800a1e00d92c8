#pragma once
// The company list's commands for preset screens, the Quick Filter menu, sorting and
// ticker lists. The application attaches them to every company list view it creates.
#include "resources/core/MenuData.h"
#include "screening/core/PresetScreens.h"

#include <QPoint>
#include <vector>

class CQLView;

namespace screening {

constexpr int kCmdSort = 32872;
constexpr int kCmdQuickFilter = 112;
constexpr int kCmdQuickFilterMenu = 113;

// Registers the handlers on the view.
void AttachListCommands(CQLView& view);

// Applies the main frame's current screen name to the view (every name that is not a
// preset: Reset Filter and the name becomes "Full Database").
void ApplyScreenByName(CQLView& view);
// Runs one preset on the view; its messages go through the prompt service.
void ApplyPresetScreen(CQLView& view, PresetScreen number, const QString& industry = {});
// A command of menu 384: captions the window with the screen name and runs the preset.
void OnPresetScreenCommand(CQLView& view, int command);

// Menu 384 ("QuickFilter"): its five pop-ups.
const std::vector<MenuItem>& QuickFilterMenu();
// Pops the menu up at a screen position; the chosen command runs on the view.
void ShowQuickFilterMenu(CQLView& view, const QPoint& globalPos);

} // namespace screening
