#pragma once
// The chart's pane layout operations apart from the mouse: maximising and restoring a
// pane, closing one (its height goes to a neighbour), swapping two panes and moving the
// separator between two. They change the document's layout slots, pane order and graph;
// the view lays the panes out afterwards.
#include <vector>

class CTechDoc;
class SyncDisplay;

namespace paneops {

// Maximises pane `position` (every other pane gets no height) or, when a pane is
// maximised, restores the saved layout exactly.
void ToggleMaximize(CTechDoc& doc, int position, bool& maximized);
// Closes pane `position`: its displays, the data groups only they drew, its panels and
// line studies go with it; its height goes to the pane below it, or above it for the
// bottom pane. False (nothing changes) for the only pane.
bool DeletePane(CTechDoc& doc, int position);
// Takes displays out of the graph with the data groups that only they drew; the groups
// after those move down and the displays that stay keep drawing their own.
void RemoveDisplays(CTechDoc& doc, const std::vector<SyncDisplay*>& displays);
// Swaps the layout places of two panes.
void SwapPanes(CTechDoc& doc, int a, int b);
// Moves the separator below pane k by `dy` pixels of a client `clientHeight` high.
void MoveSeparator(CTechDoc& doc, int k, int dy, int clientHeight);
// Sets every line study's pane number to the pane now holding it.
void RenumberShapePanes(CTechDoc& doc);

} // namespace paneops
