#pragma once
// Records of the history tables: annual history (income), its column headings
// (label), monthly series (ts) and quarterly history (quarter). Byte images,
// little-endian, -9999 / -9999.0 for a missing value.
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr int kAnnualSeriesCount = 37;
constexpr int kAnnualColumns = 14;     // 13 yearly values, oldest first, then the 3-5 year value
constexpr int kAnnualEmployeesSeries = 21; // the one series stored as int32
constexpr int kMonthlyValues = 121;    // ten years of month ends and the newest month
constexpr int kQuarterRows = 5;
constexpr int kQuarterColumns = 5;     // Qtr 1-4 and the fiscal year

#pragma pack(push, 1)

// income.kwd: one per company.
struct AnnualDataRecord {
    uint8_t head[36];                                 // byte 4: layout kind, '0' or another character
    float series[kAnnualSeriesCount][kAnnualColumns]; // series s, column j at 36 + 56s + 4j

    char LayoutKind() const { return static_cast<char>(head[4]); }
    int32_t Employees(int column) const
    {
        int32_t v;
        std::memcpy(&v, &series[kAnnualEmployeesSeries][column], 4);
        return v;
    }
    void SetEmployees(int column, int32_t v) { std::memcpy(&series[kAnnualEmployeesSeries][column], &v, 4); }
};
static_assert(sizeof(AnnualDataRecord) == 2108);
static_assert(offsetof(AnnualDataRecord, series) == 36);

// label.kwd: the headings of the 14 annual columns (the first 294 bytes of the file).
struct AnnualColumnLabels {
    char labels[kAnnualColumns][21];
};
static_assert(sizeof(AnnualColumnLabels) == 294);

// ts.kwd: one per company, industry composite or index.
struct MonthlySeriesRecord {
    int32_t id;                          // company id
    float monthValues[kMonthlyValues];   // oldest first; entry 120 is the month of the ts.kwx time stamp
    float referenceValue;                // the value the last charted month is scaled to
};
static_assert(sizeof(MonthlySeriesRecord) == 492);
static_assert(offsetof(MonthlySeriesRecord, referenceValue) == 488);

// One of the three blocks of a quarterly record.
struct QuarterlyBlock {
    char columnLabels[kQuarterColumns][15];            // 0: headings of the five value columns
    uint8_t fill;                                      // 75
    int32_t years[kQuarterRows];                       // 76: year of each row, oldest first
    int32_t bold[kQuarterRows * kQuarterColumns];      // 96: 1 = show the value in bold
    float values[kQuarterRows][kQuarterColumns];       // 196: row r, column c
};
static_assert(sizeof(QuarterlyBlock) == 296);
static_assert(offsetof(QuarterlyBlock, years) == 76);
static_assert(offsetof(QuarterlyBlock, values) == 196);

// quarter.kwd: one per company.
struct QuarterlyDataRecord {
    uint8_t head[4];
    QuarterlyBlock sales;     // 4
    QuarterlyBlock eps;       // 300
    QuarterlyBlock dividends; // 596
};
static_assert(sizeof(QuarterlyDataRecord) == 892);
static_assert(offsetof(QuarterlyDataRecord, eps) == 300);
static_assert(offsetof(QuarterlyDataRecord, dividends) == 596);
static_assert(offsetof(QuarterlyDataRecord, sales) + offsetof(QuarterlyBlock, values) == 200);

#pragma pack(pop)

// Names other parts of the program use for the same records.
using IncomeRecord = AnnualDataRecord;
using LabelRecord = AnnualColumnLabels;
using TimeSeriesRecord = MonthlySeriesRecord;
using QuarterRecord = QuarterlyDataRecord;

inline constexpr int kIncomeRecordSize = sizeof(AnnualDataRecord);
inline constexpr int kQuarterRecordSize = sizeof(QuarterlyDataRecord);
inline constexpr int kTimeSeriesRecordSize = sizeof(MonthlySeriesRecord);
