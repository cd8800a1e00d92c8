#pragma once
// The Fund Owners page of the Profile Report (fundowners.html): the insiders' and the
// institutions' decisions and the funds that hold the stock, from the holders table ho.
// The boxes are shared with the Report Generator's insider and fund-owner sections.
#include "reports/core/GeneralPage.h"
#include "reports/core/ReportRecords.h"

#include <optional>

struct CompanyRecord;

namespace fundowners {

// The company's ho record: its first listing, or its last one (the Report Generator's
// reading of an index that lists a company twice).
std::optional<HoldersRecord> ReadHolders(const QString& dataFolder, int32_t id, bool lastListing = false);

// The two decision boxes side by side (first row of the outer table, both cells).
void WriteDecisionBoxes(HtmlPage& p, const HoldersRecord& ho);
// The 600-pixel fund table: heading row, separator and one row per named fund slot.
void WriteFundTable(HtmlPage& p, const HoldersRecord& ho);

PageOutcome Build(const CompanyRecord& record, const QString& dataFolder);

} // namespace fundowners
