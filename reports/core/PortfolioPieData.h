#pragma once
// What the portfolio pies read of a portfolio: its holdings and one account. The
// portfolio window fills these from its position and account records.
#include <cstdint>

struct PieHolding {
    int32_t accountId = 0;
    double marketValue = 0;
    int32_t assetClass = 7;
    // Ranks of the holding's company: 0 Tevrant, 1 Kolvane, 2 Technical, 3 Safety
    // (1-5; anything else is not ranked).
    int32_t ranks[4] = {0, 0, 0, 0};
};

struct PieAccount {
    int32_t id = 0;
    double cash = 0;
    bool cashCounts = false; // the account keeps its cash balance as a holding
};
