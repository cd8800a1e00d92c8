#pragma once
// Plugs the indicator windows into the catalog's hooks: the parameter sheet, the security
// chooser of the second-security indicators and the steps of a second security's load,
// run while the window goes on painting (wait cursor meanwhile).
#include "chart/ui/CTechDlg.h"

#include <functional>

namespace indicators {

void InstallIndicatorWindows(std::function<CTechDlg::Source()> chooserSource);

} // namespace indicators
