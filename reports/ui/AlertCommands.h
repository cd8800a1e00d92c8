#pragma once
// The company list's alert and calendar commands: "Recent Alerts..." of the current
// company and the earnings and splits calendars, each shown in an alerts window.
#include "resources/core/MenuData.h"

#include <vector>

class CQLView;

namespace alertcommands {

inline constexpr int kCmdRecentAlerts = 35926;
inline constexpr int kCmdEarningsCalendar = 36030;
inline constexpr int kCmdSplitsCalendar = 36031;

// Registers the three commands on a company list view.
void Attach(CQLView& view);
// "Recent Alerts..." and the "Calendar" popup for the list's Reports menu.
std::vector<MenuItem> MenuItems();

// The handlers (the current company; every record of the list, filtered or not).
void OnRecentAlerts(CQLView& view);
void OnEarningsCalendar(CQLView& view);
void OnSplitsCalendar(CQLView& view);

} // namespace alertcommands
