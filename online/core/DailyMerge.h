#pragma once
// The last stage of an Online Update: static.kwd is rebuilt from the daily files the
// update left in the data folder. Every record's daily fields are blanked, the values of
// each company found in staticD.kwd are copied in, HighLow.kwd supplies the 52-week high
// and low, and the table is written back sorted by name. Plain file work, no window.
#include "companydb/core/CompanyTable.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#pragma pack(push, 1)
// One company of staticD.kwd: 68 bytes, no file header.
struct DailyRecord {
    int32_t id;                   // 0   matched with CompanyRecord::id
    float price;                  // 4   -> lastPrice
    float priceChange1D;          // 8   -> priceChange1D (|x| > 10000 becomes missing)
    float intradayHighRef;        // 12  -> intradayHighRef, copied unchanged
    float intradayLowRef;         // 16  -> intradayLowRef, copied unchanged
    int32_t volume;               // 20  -> volumeLastTradingDay
    int16_t relativeStrength[3];  // 24  -> relativeStrength1Week, 1Month, 3Month
    uint8_t unused30[2];          // 30
    float moneyFlow[3];           // 32  -> moneyFlow1D, 1W, 1M
    int32_t averageVolume[5];     // 44  -> avgTradingVolumeLast2Weeks ... LastYear
    char newsFlag;                // 64  -> newsFlag
    uint8_t unused65[3];          // 65
};
// One company of HighLow.kwd: 24 bytes, no file header.
struct HighLowRecord {
    int32_t id;                   // 0
    uint8_t unused4[4];           // 4
    double high52;                // 8   -> highPrice52Week (as float)
    double low52;                 // 16  -> lowPrice52Week (as float)
};
#pragma pack(pop)
static_assert(sizeof(DailyRecord) == 68);
static_assert(offsetof(DailyRecord, volume) == 20);
static_assert(offsetof(DailyRecord, moneyFlow) == 32);
static_assert(offsetof(DailyRecord, averageVolume) == 44);
static_assert(offsetof(DailyRecord, newsFlag) == 64);
static_assert(sizeof(HighLowRecord) == 24);
static_assert(offsetof(HighLowRecord, high52) == 8);

inline constexpr const char* kDailyFileName = "staticD.kwd";
inline constexpr const char* kHighLowFileName = "HighLow.kwd";

namespace dailymerge {

// Sets the daily fields of a record to their blank values (missing, news flag '0').
// The intraday references and the price are left alone.
void BlankDailyFields(CompanyRecord& record);

// Copies one daily record into a company record.
void ApplyDailyRecord(CompanyRecord& record, const DailyRecord& daily);

// Blanks every record's daily fields, then applies the daily and the 52-week records by
// company id (the last record of an id in table order receives them). Unknown ids are
// skipped. Returns the number of daily records applied.
int MergeDaily(CompanyTable& table, const QByteArray& dailyBytes, const QByteArray* highLowBytes);

struct Outcome {
    bool saved = false;     // static.kwd was rewritten
    int companies = 0;      // records in the table
    int dailyApplied = 0;   // daily records that found their company
    QStringList messages;   // "Unable To Open ..." texts for the user
    QString error;          // why static.kwd was not written; empty when it was
};

// The whole stage on <dataFolder>: loads static.kwd, merges staticD.kwd and HighLow.kwd,
// writes static.kwd back in name order (atomically). When static.kwd cannot be read (or
// holds more companies than a table takes) nothing is written. A missing staticD.kwd
// leaves the daily fields blank; a missing HighLow.kwd leaves the 52-week values.
// `saving` hears when the merge is done and the writing of static.kwd begins.
Outcome MergeDataFolder(const QString& dataFolder, const std::function<void()>& saving = {});

} // namespace dailymerge
