#pragma once
// The Balance Sheet page of the Profile Report (balance.html): the current position for
// five periods and the annual rates of change per share.
#include "reports/core/GeneralPage.h"
#include "reports/core/ReportRecords.h"

#include <optional>

namespace balancepage {

// The company's record of balance.kwx/.kwd; absent when either file is missing.
std::optional<BalanceRecord> ReadBalance(const QString& dataFolder, int32_t id);

// A period heading is missing when its leading decimal integer is -9999.
bool IsMissingHeading(const char* heading, std::size_t size);

PageOutcome Build(const CompanyRecord& record, const QString& dataFolder);
// The Report Generator's balance section; a company without a record gets no page.
std::optional<PageOutcome> Print(const CompanyRecord& record, const QString& dataFolder, const QDate& incomeDate);

} // namespace balancepage
