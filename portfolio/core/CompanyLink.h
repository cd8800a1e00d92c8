#pragma once
// The company data a holding shows besides its quote: ranks, beta, the news mark and the
// rank-change code, copied from the main frame's company list by ticker.
#include "portfolio/core/PortfolioRecords.h"

#include <vector>

class CompanyList;

namespace portfolio {

// Every holding whose trimmed ticker names a company of the list (ignoring case) takes
// that company's news flag, rank-change code, the three ranks, Technical, Safety, the
// industry rank and beta; a holding without a company (cash, funds) keeps what it had.
// Returns the number of holdings linked.
int LinkPositionsToCompanies(std::vector<PositionRecord>& positions, const CompanyList& companies);

} // namespace portfolio
