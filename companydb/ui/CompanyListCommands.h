#pragma once
// The company list's commands that open web pages, reports and charts, work on the
// selection or the filter, and its shortcut menu.
#include <QPoint>
#include <memory>

class CQLView;
class QMenu;

namespace listcmd {

// Registers the commands on the view.
void InstallListCommands(CQLView& view);
// The shortcut menu of the list's rows (items the view cannot run are disabled).
std::unique_ptr<QMenu> BuildContextMenu(CQLView& view);
// Shows it at a screen position and runs the chosen command.
void ShowContextMenu(CQLView& view, const QPoint& globalPos);
// The "Quick View" menu: the 23 column sets and "&Show All Columns".
std::unique_ptr<QMenu> BuildQuickViewMenu(CQLView& view);

} // namespace listcmd
