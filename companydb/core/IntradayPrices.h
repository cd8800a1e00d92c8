#pragma once
// The intraday prices file intraday.kwd (a 4-byte time head, then 28-byte records sorted
// by company id) and the daily alert dates alertd.kwd (52-byte records), and the merge
// of the delayed prices into company records: last price, change, volume, time of last
// sale and news flag, the price-derived ratios, and the price alert dates.
#include "companydb/core/CompanyRecord.h"
#include "companydb/core/CompanyTable.h"
#include "platform/core/Result.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#pragma pack(push, 1)
struct IntradayRecord {
    int32_t companyId;       // 0
    char newsFlag;           // 4  '1' when news is available
    uint8_t padding[3];      // 5
    float lastPrice;         // 8
    float change;            // 12
    int32_t volume;          // 16
    float openPrice;         // 20 compared with the gap levels
    int32_t lastTradeTime;   // 24 seconds since 1970
};
static_assert(sizeof(IntradayRecord) == 28);
static_assert(offsetof(IntradayRecord, newsFlag) == 4);
static_assert(offsetof(IntradayRecord, lastPrice) == 8);
static_assert(offsetof(IntradayRecord, change) == 12);
static_assert(offsetof(IntradayRecord, volume) == 16);
static_assert(offsetof(IntradayRecord, openPrice) == 20);
static_assert(offsetof(IntradayRecord, lastTradeTime) == 24);

struct DailyAlertRecord {
    int32_t companyId;       // 0
    int32_t dates[12];       // 4.. one time per event, 0 = never
    // The date at a byte offset of the record (4 = the first slot).
    int32_t Slot(int offset) const { return dates[(offset - 4) / 4]; }
};
static_assert(sizeof(DailyAlertRecord) == 52);
#pragma pack(pop)

// Slots of DailyAlertRecord::dates (byte offset 4 + 4 x slot).
namespace alertslot {
inline constexpr int kRelativeStrengthUp = 0;
inline constexpr int kRelativeStrengthDown = 1;
inline constexpr int kNew52WeekHigh = 2;
inline constexpr int kNew52WeekLow = 3;
inline constexpr int kUpOnHeavyVolume = 4;
inline constexpr int kDownOnHeavyVolume = 5;
inline constexpr int kGappedUp = 6;
inline constexpr int kGappedDown = 7;
} // namespace alertslot

inline constexpr const char* kIntradayFileName = "intraday.kwd";
inline constexpr const char* kDailyAlertFileName = "alertd.kwd";

struct IntradayFile {
    int32_t stamp = 0;                      // time the prices are as of
    std::vector<IntradayRecord> records;    // sorted by company id
};

enum class IntradayReadStatus { Ok, Missing, Empty };

// Reads the whole file into records sized from its length ((length - 4) / 28; a shorter
// tail is ignored). A file of fewer than 4 bytes counts as empty. Records that are not in
// id order are sorted, so every company finds its own.
IntradayReadStatus ReadIntradayFile(const QString& path, IntradayFile& file);
IntradayFile ParseIntradayBytes(const QByteArray& bytes);

// alertd.kwd: false when it cannot be opened (a trailing partial record is ignored).
bool ReadDailyAlerts(const QString& path, std::vector<DailyAlertRecord>& records);
Result WriteDailyAlerts(const QString& path, const std::vector<DailyAlertRecord>& records);

// The price record of a company id, or null.
const IntradayRecord* FindIntradayRecord(const IntradayFile& file, int32_t companyId);

struct IntradayMergeOptions {
    // The intraday prices thread raises the 52-week high or low it stamps; the list's own
    // merge at opening leaves them alone.
    bool raise52Week = false;
    // The thread truncates the price-to-book ratio to a whole number before it makes
    // hundredths of it; the list's own merge truncates the hundredths.
    bool wholeRatioPriceToBook = false;
};

// Applies one price record to a company record; `alert` (may be null) receives the dates
// of a gap up or down and of a new 52-week high or low.
void ApplyIntradayRecord(CompanyRecord& record, const IntradayRecord& prices, DailyAlertRecord* alert,
                         const IntradayMergeOptions& options);

// The index of the record whose first int32 is `id` among `count` records sorted by it: a
// halving search of at most 27 probes, then a scan from the first record, so that a table
// out of order still finds an id it holds; -1 when none does. `records` holds `count`
// pointers to the records.
int FindRecordById(int id, int count, const void* const* records);

// Finds alert records by company id (FindRecordById over the file's records, in their
// order: the publisher writes alertd.kwd sorted by id).
class DailyAlertIndex {
public:
    explicit DailyAlertIndex(std::vector<DailyAlertRecord>& records);
    DailyAlertRecord* Find(int32_t companyId);

private:
    std::vector<DailyAlertRecord>& m_records;
    std::vector<const void*> m_table;  // a pointer to each record, in the file's order
};

// Applies the file to every record that has a price record; records without one keep
// every field. Returns the number of records changed.
int MergeIntradayPrices(CompanyTable& table, const IntradayFile& file,
                        std::vector<DailyAlertRecord>& alerts, const IntradayMergeOptions& options);
