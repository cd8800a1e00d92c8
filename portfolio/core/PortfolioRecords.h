#pragma once
// The portfolio's three records: accounts, holdings (positions) and transactions.
// PositionRecord is a file record (its byte image is the record of the quote cache);
// the other two live in memory only.
#include "platform/core/Missing.h"

#include <QDate>
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace portfolio {

constexpr int kMaxAccounts = 100;
constexpr int kMaxPositions = 10000;
constexpr int kMaxTransactions = 10000;

enum TransactionKind : int32_t {
    kBuy = 0, kSell = 1, kDiv = 2, kExercise = 3, kExpire = 4, kGrant = 5, kIntInc = 6,
    kLtCG = 7, kMtCG = 8, kStCG = 9, kMargnInt = 10, kMiscExp = 11, kMiscInc = 12,
    kReinvDiv = 13, kReinvInt = 14, kReinvLtCG = 15, kReinvMtCG = 16, kReinvStCG = 17,
    kRetCap = 18, kAddShrs = 19, kRemShrs = 20, kShort = 21, kCover = 22, kVest = 23,
    kSplit = 50, kDeposit = 98, kWithdr = 99, kMiscCsh = 100,
};

enum AssetClass : int32_t {
    kBond = 0, kCertificateOfDeposit = 1, kEmployeeStockOption = 2, kIndex = 3, kMoneyMarket = 4,
    kMutualFund = 5, kOption = 6, kOther = 7, kStock = 8, kWarrant = 9, kCashClass = 11,
};

inline bool IsReinvestKind(int kind) { return kind >= kReinvDiv && kind <= kReinvStCG; }

// Option contracts carry 100 shares each.
inline double ContractMultiplier(int assetClass) { return assetClass == kOption ? 100.0 : 1.0; }

#pragma pack(push, 1)
// A date-time as stored on disk: days since 1899-12-30 (fraction = time of day) and a status (0 valid).
struct OleDateTime {
    double date;
    int32_t status;
};
#pragma pack(pop)
static_assert(sizeof(OleDateTime) == 12);

// Day numbers on the same scale as OleDateTime::date.
double OleFromDate(const QDate& date);
double OleFromDateTime(const QDateTime& dateTime);  // local wall-clock time
QDate DateFromOle(double ole);  // null outside the years 100 to 9999
// A day of the years 100 to 9999, all the format can hold: a foreign or damaged file's
// 2.3e198, an infinity or a NaN is no date. Inline: a quote cache's every date is checked.
inline bool OleInRange(double ole)
{
    constexpr double kFirstDay = -657434.0;  // 0100-01-01
    constexpr double kLastDay = 2958465.0;   // 9999-12-31
    return ole >= kFirstDay && ole < kLastDay + 1.0;
}
OleDateTime MakeOle(double date);

constexpr double kOleNoTransactionYet = 50423.0;  // 2038-01-18: first-transaction default
constexpr double kOleAccountNotOpened = 50406.0;  // 2038-01-01: opening-date default
constexpr double kOleEarliest = 2.0;              // 1900-01-01

#pragma pack(push, 1)
struct PositionRecord {
    int32_t accountId;
    char newsFlag;
    char rankChangeCode;
    char name[81];
    char ticker[10];
    char exchange[16];
    char reserved113[31];
    double dividend;
    OleDateTime exDividendDate;
    char reserved164[4];
    double lastPrice;
    int32_t lastSaleSize;
    OleDateTime lastSaleTime;
    double change;
    double changePercent;
    double todaysGain;
    int32_t volume;
    char reserved220[4];
    double marketValue;
    double unrealizedGain;
    double gainPercent;
    double realizedGain;
    double commissions;
    float annualizedReturn;
    float bid;
    float ask;
    int32_t bidSize;
    int32_t askSize;
    float earningsPerShare;
    float openPrice;
    float highPrice;
    float lowPrice;
    float closePrice;
    float peRatio;
    char reserved308[4];
    double sharesOutstanding;
    float volatility;
    float yearHigh;
    float yearLow;
    float yield;
    double quantity;
    double averageCost;
    int32_t importedInt1;
    int32_t importedInt2;
    int32_t importedInt3;
    int32_t assetClass;
    char description[81];
    char text2[81];
    char text3[81];
    char notes[181];           // the holding's comment (Windows-1252, at most 180 characters)
    double strikePrice;
    int32_t importedInt4;
    int32_t importedInt5;
    float importedFloat;
    int32_t importedInt6;
    double highLimit;
    double lowLimit;
    int32_t volumeLimit;
    int32_t alertWait;
    double costBasis;
    double importedDouble1;
    double importedDouble2;
    double importedDouble3;
    double income;
    int32_t importedInt7;
    int32_t importedInt8;
    int32_t importedInt9;
    int32_t quoteReceived;
    int32_t onTicker;
    OleDateTime firstTransactionDate;
    OleDateTime lastTransactionDate;
    int32_t alertFlags[20];
    OleDateTime alertLastIssued[20];
    float movePercent;
    float moveDollars;
    float marginRequirement;
    float beta;
    int32_t tevrantRank;
    int32_t safetyRank;
    int32_t kolvaneRank;
    int32_t technicalRank;
    int32_t industryRank;
    int32_t positionId;
    char reserved1284[4];

    QString Ticker() const;
    void SetTicker(const QString& ticker);  // its printable characters, cut to the field
    QString Name() const;
    void SetName(const QString& name);
    QString Description() const;
    QString Notes() const;
    void SetNotes(const QString& text);  // cut to the field
    void SetDescription(const QString& text);
    bool IsCash() const;  // the account's "<CASH>" holding
    // Shares without a price: the holding's worth is not known (an employee option's
    // value is never counted).
    bool HeldWithoutPrice() const;
    // Clears the bytes that carry no field, so a written image holds zeros there.
    void ClearReserved();
};
#pragma pack(pop)

static_assert(sizeof(PositionRecord) == 1288);
static_assert(std::is_trivially_copyable_v<PositionRecord>);
static_assert(offsetof(PositionRecord, ticker) == 87);
static_assert(offsetof(PositionRecord, dividend) == 144);
static_assert(offsetof(PositionRecord, lastPrice) == 168);
static_assert(offsetof(PositionRecord, marketValue) == 224);
static_assert(offsetof(PositionRecord, annualizedReturn) == 264);
static_assert(offsetof(PositionRecord, sharesOutstanding) == 312);
static_assert(offsetof(PositionRecord, quantity) == 336);
static_assert(offsetof(PositionRecord, assetClass) == 364);
static_assert(offsetof(PositionRecord, description) == 368);
static_assert(offsetof(PositionRecord, notes) == 611);
static_assert(offsetof(PositionRecord, strikePrice) == 792);
static_assert(offsetof(PositionRecord, highLimit) == 816);
static_assert(offsetof(PositionRecord, costBasis) == 840);
static_assert(offsetof(PositionRecord, income) == 872);
static_assert(offsetof(PositionRecord, quoteReceived) == 892);
static_assert(offsetof(PositionRecord, firstTransactionDate) == 900);
static_assert(offsetof(PositionRecord, alertFlags) == 924);
static_assert(offsetof(PositionRecord, alertLastIssued) == 1004);
static_assert(offsetof(PositionRecord, movePercent) == 1244);
static_assert(offsetof(PositionRecord, beta) == 1256);
static_assert(offsetof(PositionRecord, positionId) == 1280);

// A new holding with the creation defaults; `now` dates the "last issued" marks of its alerts.
PositionRecord NewPositionRecord(int32_t accountId, double nowOle);

struct AccountRecord {
    int32_t id = 0;
    char name[84] = {};
    int32_t isModel = 0;
    double cashBalance = 0.0;
    double securitiesValue = 0.0;
    double totalValue = 0.0;
    double realizedGain = 0.0;
    double unrealizedGain = 0.0;
    double totalReturnPercent = 0.0;
    double commissions = 0.0;
    double costBasis = 0.0;
    double annualizedReturn = 0.0;
    double todaysGain = 0.0;
    int32_t tracksCash = 1;
    int32_t isExpanded = 1;
    int32_t isMargin = 0;
    int32_t isClosed = 0;
    double totalEquity = 0.0;
    float marginRequirement = 100.0f;
    int32_t emailAlerts = 0;
    char emailAddress[56] = {};
    int32_t pagerAlerts = 0;
    char pagerPin[52] = {};
    int32_t pagerCarrier = -1;
    char pagerConfirmation[31] = {};
    char pagerFrom[31] = {};
    char emailGreeting[54] = {};
    int32_t sequence = 0;
    double openingDate = 0.0;  // earliest transaction date of the account (day number)

    AccountRecord();
    QString Name() const;
    void SetName(const QString& name);  // at most 81 characters
};

struct TransactionRecord {
    int32_t positionId = MISSING_INT32;
    int32_t kind = MISSING_INT32;
    char sortKey[48] = {};
    int32_t year = MISSING_INT32;
    int32_t month = MISSING_INT32;
    int32_t day = MISSING_INT32;
    double quantity = MISSING_DOUBLE;
    double price = MISSING_DOUBLE;
    double commission = MISSING_DOUBLE;
    double amount = MISSING_DOUBLE;  // a Split keeps its ratio here
    double openQuantity = MISSING_DOUBLE;
    double adjustmentFactor = 1.0;
    int32_t importedValue = MISSING_INT32;
    int32_t importedValue2 = MISSING_INT32;
    int32_t sequence = MISSING_INT32;  // -1 marks a transaction the replay drops
    int32_t keyNumber = 0;             // entry number at the end of sortKey

    QDate Date() const { return QDate(year, month, day); }
    double DateOle() const;
};

// Builds the ordering key: account, position, date, entry number.
void BuildSortKey(TransactionRecord& t, int32_t accountId, int32_t keyNumber);

// Case-insensitive comparison of the keys (<0, 0, >0).
int CompareTransactions(const TransactionRecord& a, const TransactionRecord& b);
// Whether the key still carries the transaction's date (a date edited without a new key does not).
bool SortKeyMatchesDate(const TransactionRecord& t);

// The position sort by a column id of the portfolio grid, in the direction of the sort
// state the company list shares (texts without regard to case, numbers through
// CompareDoubles, missing values last); an unknown column compares equal.
int ComparePositions(const PositionRecord& a, const PositionRecord& b, int column);

// A holding's ticker as the portfolio file keeps it (and reads it back): upper case, with no
// quotes, blanks or other characters that are not printable. Every import cleans its tickers
// the same way.
QByteArray CleanTickerText(QByteArray ticker);
void CleanTicker(char* ticker, std::size_t size);

} // namespace portfolio
