#pragma once
// The catalog of the chart's indicators (ids 37000-37075): their menu, chooser, legend and
// sheet names, how their panes are built, the values a new pane starts with, and the
// computation that plots a pane from its stored parameters. The builders registered here
// plug the indicators into the chart's panes; the windows (sheets, security chooser) are
// reached through replaceable hooks so that everything runs without a display.
#include "chart/core/SyncDisplay.h"

#include <QString>
#include <functional>
#include <vector>

namespace indicators {

enum class BuilderKind {
    Dialog,   // the parameter sheet is shown for a new pane; Cancel discards the pane
    Direct,   // computed at once; the sheet is shown only to edit style and reference lines
    Fixed,    // never shows its sheet
    Chooser,  // asks for a second security first
};

struct IndicatorInfo {
    int id = 0;
    const char* menuText = "";     // "" when the indicator has no menu item
    const char* chooserText = "";  // the Overlay chooser's text
    const char* displayName = "";  // legend name of the pane
    const char* caption = "";      // sheet caption
    const char* sheetClass = "";
    BuilderKind kind = BuilderKind::Direct;
};

// The 76 indicators in id order (index + 37000 is the id).
const std::vector<IndicatorInfo>& Catalog();
// Null for an id outside 37000-37075.
const IndicatorInfo* FindIndicator(int id);

// Base On codes of the pages' lists.
enum BaseOn : int { BaseOpen = 0, BaseHigh = 1, BaseLow = 2, BaseClose = 3, BaseVolume = 4, BaseSecond = 5 };

// The values a new pane of the indicator starts with: red solid line of weight 1, blue
// solid reference lines of weight 1, the indicator's parameters and reference lines.
void ApplyNewPaneDefaults(SyncDisplay& pane);

// Computes the pane's indicator from its stored parameters and plots it. With `reuse` and
// groups of the right count already held, their values are rewritten in place; otherwise
// new groups are added behind the graph's last. The pane's pens are applied to its groups;
// its reference lines are left as they are. False when the id has no computation or the
// document has no bars.
bool ComputePane(SyncDisplay& pane, bool reuse);

// The header (legend text) of line `line` of the pane, filled with its parameters.
QString HeaderText(const SyncDisplay& pane, int line);

// The name a pane of the indicator puts into the legend list of its layout slot.
QString DisplayName(int id);

// --- hooks to the windows (null: no window; a new pane takes its defaults) ---
// The parameter sheet of a pane: `existing` false for a new pane. It stores the values into
// the pane and returns false when the user cancelled.
using SheetRunner = std::function<bool(SyncDisplay& pane, bool existing)>;
SheetRunner& Sheet();
// The security chooser: the company id chosen for the pane's second security, or 0 when
// the user cancelled or the choice matched nothing.
using SecurityChooser = std::function<int32_t(SyncDisplay& pane)>;
SecurityChooser& ChooseSecurity();
// Set by the Overlay Indicator chooser when "Use default values" was checked: the next new
// pane takes its indicator's defaults without showing its sheet (the flag is then cleared).
bool& UseDefaultsForNextPane();

// Registers the builder of every catalog indicator (Volume keeps its built-in one).
void RegisterIndicatorBuilders();

} // namespace indicators
