#pragma once
// Records of the data tables the Profile Report pages read besides the company record.
// Byte images, little-endian, -9999 / -9999.0 for a missing value.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// proj35.kwd: the three-to-five-year price projections.
struct ProjectionRecord {
    uint8_t head[4];
    int32_t highPrice;       // 4
    int32_t lowPrice;        // 8
    int32_t highGain;        // 12 percent
    int32_t lowGain;         // 16 percent
    float highTotalReturn;   // 20 percent a year
    float lowTotalReturn;    // 24
};
static_assert(sizeof(ProjectionRecord) == 28);
static_assert(offsetof(ProjectionRecord, highPrice) == 4);
static_assert(offsetof(ProjectionRecord, lowGain) == 16);
static_assert(offsetof(ProjectionRecord, highTotalReturn) == 20);
static_assert(offsetof(ProjectionRecord, lowTotalReturn) == 24);

// MoveRank.kwd: the latest move of three ranks, "-9999" or a sign and the text to show.
struct RankMoveRecord {
    uint8_t head[4];
    char tevrantMove[12];    // 4
    char safetyMove[12];     // 16
    char technicalMove[12];  // 28
};
static_assert(sizeof(RankMoveRecord) == 40);
static_assert(offsetof(RankMoveRecord, tevrantMove) == 4);
static_assert(offsetof(RankMoveRecord, safetyMove) == 16);
static_assert(offsetof(RankMoveRecord, technicalMove) == 28);

// balance.kwd: current position for five periods and the annual rates of change.
struct BalanceRecord {
    uint8_t head[4];
    char period1[11];        // 4
    char period2[11];        // 15
    char period3[11];        // 26
    char period4[11];        // 37
    char period5[12];        // 48 the latest period
    float cashAssets[5];     // 60
    float receivables[5];    // 80
    float inventory[5];      // 100
    float otherAssets[5];    // 120
    float currentAssets[5];  // 140
    float accountsPayable[5];// 160
    float debtDue[5];        // 180
    float otherLiabilities[5]; // 200
    float currentLiabilities[5]; // 220
    float revenuesRates[3];  // 240 past 10 years, past 5 years, estimated
    float cashFlowRates[3];  // 252
    float earningsRates[3];  // 264
    float dividendsRates[3]; // 276
    float bookValueRates[3]; // 288
};
static_assert(sizeof(BalanceRecord) == 300);
static_assert(offsetof(BalanceRecord, period2) == 15);
static_assert(offsetof(BalanceRecord, period5) == 48);
static_assert(offsetof(BalanceRecord, cashAssets) == 60);
static_assert(offsetof(BalanceRecord, currentLiabilities) == 220);
static_assert(offsetof(BalanceRecord, revenuesRates) == 240);
static_assert(offsetof(BalanceRecord, bookValueRates) == 288);

#pragma pack(pop)
