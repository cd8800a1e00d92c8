#pragma once
// Records of the data tables the Profile Report pages read besides the company record.
// Byte images, little-endian, -9999 / -9999.0 for a missing value.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Copies an array member of a packed record out (a packed member cannot be bound to a
// reference): PACKED_ARRAY(record, member) gives a std::array of the member's type.
template <typename T, std::size_t N>
std::array<T, N> PackedArrayAt(const void* at)
{
    std::array<T, N> out;
    std::memcpy(out.data(), at, sizeof(T) * N);
    return out;
}
#define PACKED_ARRAY(record, member)                                                                     \
    PackedArrayAt<std::remove_all_extents_t<decltype(std::remove_cvref_t<decltype(record)>::member)>,     \
                  std::extent_v<decltype(std::remove_cvref_t<decltype(record)>::member)>>(               \
        reinterpret_cast<const char*>(&(record)) + offsetof(std::remove_cvref_t<decltype(record)>, member))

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

// earnest.kwd: the publisher's or the analysts' earnings estimates for four periods.
struct EarnestRecord {
    uint8_t head[4];
    char kind;               // 4: '0' the analysts' consensus, anything else the publisher's estimate
    char heading1[11];       // 5
    char heading2[11];       // 16
    char heading3[10];       // 27
    char heading4[11];       // 37
    float estimate[4];       // 48
    float yearAgo[4];        // 64
    float growth[4];         // 80 percent
    int32_t analysts[4];     // 96
};
static_assert(sizeof(EarnestRecord) == 112);
static_assert(offsetof(EarnestRecord, heading2) == 16);
static_assert(offsetof(EarnestRecord, heading3) == 27);
static_assert(offsetof(EarnestRecord, heading4) == 37);
static_assert(offsetof(EarnestRecord, estimate) == 48);
static_assert(offsetof(EarnestRecord, analysts) == 96);

// earnest_z.kwd: the daily consensus of two quarters and two fiscal years.
struct EarnestZRecord {
    uint8_t head[16];
    int32_t flags;           // 16: bit 0 estimates, bit 1 surprise, bit 2 trend, 8 or more growth rates
    char periods[4][7];      // 20: "YYYYMM" or "-9999"
    float average[4];        // 48
    int32_t analysts[4];     // 64
    float high[4];           // 80
    float low[4];            // 96
    float yearAgo[4];        // 112
    float growth[4];         // 128 percent
    float ago7[4];           // 144
    float ago30[4];          // 160
    float ago60[4];          // 176
    float ago90[4];          // 192
    char quarters[5][7];     // 208: reported quarters 0-4
    uint8_t fill;            // 243
    float estimatedEps[5];   // 244
    float actualEps[5];      // 264
    float difference[5];     // 284
    float surprise[5];       // 304 percent
    float growthMatrix[15];  // 324: column c, row r at [3c + r]
};
static_assert(sizeof(EarnestZRecord) == 384);
static_assert(offsetof(EarnestZRecord, periods) == 20);
static_assert(offsetof(EarnestZRecord, average) == 48);
static_assert(offsetof(EarnestZRecord, ago90) == 192);
static_assert(offsetof(EarnestZRecord, quarters) == 208);
static_assert(offsetof(EarnestZRecord, estimatedEps) == 244);
static_assert(offsetof(EarnestZRecord, surprise) == 304);
static_assert(offsetof(EarnestZRecord, growthMatrix) == 324);

// ho.kwd: insiders' and institutions' decisions and the funds that hold the stock.
struct HoldersRecord {
    uint8_t head[4];
    char monthLabels[9][2];  // 4
    int16_t insiderBuy[9];   // 22
    int16_t insiderOptions[9]; // 40
    int16_t insiderSell[9];  // 58
    char quarterLabels[3][8]; // 76
    int32_t institutionBuy[3];  // 100
    int32_t institutionSell[3]; // 112
    int32_t institutionHoldings[3]; // 124 thousands
    char fundNames[15][51];  // 136: an empty name marks an unused slot
    uint8_t fill1[3];        // 901
    int32_t fundShares[15];  // 904
    uint8_t fill2[4];        // 964
    double fundValue[15];    // 968 thousands of dollars
    float fundPercent[15];   // 1088 percent of the fund's net assets
    uint8_t fill3[4];        // 1148
};
static_assert(sizeof(HoldersRecord) == 1152);
static_assert(offsetof(HoldersRecord, insiderBuy) == 22);
static_assert(offsetof(HoldersRecord, insiderSell) == 58);
static_assert(offsetof(HoldersRecord, quarterLabels) == 76);
static_assert(offsetof(HoldersRecord, institutionBuy) == 100);
static_assert(offsetof(HoldersRecord, fundNames) == 136);
static_assert(offsetof(HoldersRecord, fundShares) == 904);
static_assert(offsetof(HoldersRecord, fundValue) == 968);
static_assert(offsetof(HoldersRecord, fundPercent) == 1088);

#pragma pack(pop)
