#pragma once
// Plugs the indicator windows into the catalog's hooks: the parameter sheet, the security
// chooser of the second-security indicators and the loading of a second security off the
// window's thread (wait cursor meanwhile).
#include "chart/core/PriceBarRecord.h"
#include "chart/ui/CTechDlg.h"

#include <cstdint>
#include <functional>
#include <vector>

class CTechDoc;

namespace indicators {

void InstallIndicatorWindows(std::function<CTechDlg::Source()> chooserSource);

// Reads a second security's cache on a worker thread (downloads run off the thread in
// the downloader itself) while the window goes on painting; a failure is shown.
std::vector<PriceBarRecord> LoadSecondSecurity(CTechDoc& doc, int32_t companyId);

} // namespace indicators
