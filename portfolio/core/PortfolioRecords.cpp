/*
 * Converts between Qt values and the fixed fields of the portfolio's records, fills new records
 * and puts records in order. Dates share one scale, days from kOleEpoch with the time of day as
 * the fraction. Transactions are ordered by a text key, so BuildSortKey has to run before
 * CompareTransactions means anything, and again when a part of the key changes; SortKeyMatchesDate
 * finds a key whose date is stale. Holdings are ordered by one grid column at a time, and that
 * result also depends on the sort direction held outside this code, in CurrentSortState.
 */
#include "portfolio/core/PortfolioRecords.h"

#include "companydb/core/CompanySort.h"
#include "platform/core/Text1252.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace portfolio {

namespace {
const QDate kOleEpoch(1899, 12, 30);

// A symbol keeps its printable characters only: one with a control character (a pasted tab, a
// stray byte of a file) would be written into the quote cache, which refuses an image holding
// one, and no quote names it anyway.
QByteArray PrintableOnly(QByteArray text)
{
    text.removeIf([](char c) { return !text1252::IsPrintable(c); });
    return text;
}

// Folds only A to Z; other bytes compare by their unsigned value, so accented Windows-1252 letters
// sort after all ASCII and keep their case distinct. A text that is a prefix of the other comes
// first, because its closing 0 is the lower byte. Both texts must end in a 0, as nothing else
// stops the loop.
int CompareNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

// A date outside the supported years arrives as a null QDate, whose parts are all 0, and gives
// "00000000".
QByteArray FormatYmd(const OleDateTime& d)
{
    const QDate date = DateFromOle(d.date);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", date.year(), date.month(), date.day());
    return buf;
}
} // namespace

double OleFromDate(const QDate& date)
{
    // An invalid date counts as 0 days, the epoch itself, because daysTo returns 0 for it.
    return static_cast<double>(kOleEpoch.daysTo(date));
}

double OleFromDateTime(const QDateTime& dateTime)
{
    const QTime t = dateTime.time();
    return OleFromDate(dateTime.date()) + t.msecsSinceStartOfDay() / 86400000.0;
}

QDate DateFromOle(double ole)
{
    // Checked before the cast below, since converting a NaN or a huge double to an integer is
    // undefined.
    if (!OleInRange(ole))
        return {};
    // Rounds down rather than toward zero, to match OleFromDateTime before the epoch: 1899-12-29
    // 18:00 is -1 + 0.75 = -0.25, which must give day -1, not 0.
    return kOleEpoch.addDays(static_cast<qint64>(std::floor(ole)));
}

OleDateTime MakeOle(double date)
{
    OleDateTime d;
    d.date = date;
    d.status = 0;
    return d;
}

QString PositionRecord::Ticker() const { return text1252::FromField(ticker, sizeof ticker); }
void PositionRecord::SetTicker(const QString& text)
{
    const QByteArray bytes = PrintableOnly(text1252::Encode(text));
    // The whole field is cleared first, so no tail of a longer old ticker stays in the record's
    // byte image. At most 9 of the 10 bytes are then copied, which leaves the closing 0.
    std::memset(ticker, 0, sizeof ticker);
    std::memcpy(ticker, bytes.constData(), std::min<std::size_t>(std::size_t(bytes.size()), sizeof ticker - 1));
}
QString PositionRecord::Name() const { return text1252::FromField(name, sizeof name); }
void PositionRecord::SetName(const QString& text) { text1252::ToField(text, name, sizeof name); }
QString PositionRecord::Description() const { return text1252::FromField(description, sizeof description); }
void PositionRecord::SetDescription(const QString& text) { text1252::ToField(text, description, sizeof description); }
QString PositionRecord::Notes() const { return text1252::FromField(notes, sizeof notes); }
void PositionRecord::SetNotes(const QString& text) { text1252::ToField(text, notes, sizeof notes); }

bool PositionRecord::HeldWithoutPrice() const
{
    const bool priced = !IsMissing(lastPrice) && !IsMissing(quantity);
    // A short holding (negative quantity) counts as held; a sold one with quantity 0 does not.
    // RecalculatePortfolio counts these holdings, and BuildCashFlowSeries gives no account return
    // while there is one.
    return !priced && quantity != 0.0 && assetClass != kEmployeeStockOption;
}

bool PositionRecord::IsCash() const
{
    // One byte longer than the field, so the comparison finds a closing 0 even when all 10 bytes
    // of the ticker are in use.
    char t[sizeof ticker + 1] = {};
    std::memcpy(t, ticker, sizeof ticker);
    return CompareNoCase(t, "<CASH>") == 0;
}

void PositionRecord::ClearReserved()
{
    // The number in each name is the field's byte offset in the packed record: the first follows
    // ticker at 87 + 10 + 16 = 113.
    std::memset(reserved113, 0, sizeof reserved113);
    std::memset(reserved164, 0, sizeof reserved164);
    std::memset(reserved220, 0, sizeof reserved220);
    std::memset(reserved308, 0, sizeof reserved308);
    std::memset(reserved1284, 0, sizeof reserved1284);
}

PositionRecord NewPositionRecord(int32_t accountId, double nowOle)
{
    PositionRecord p;
    // Must come before the assignments below. It also settles what they leave out: texts, reserved
    // bytes, quantity, cost and gains start at 0, and a market value of 0 is what the totals add
    // for a holding never priced.
    std::memset(&p, 0, sizeof p);
    p.accountId = accountId;
    p.newsFlag = '0';
    p.rankChangeCode = '0';
    p.dividend = MISSING_DOUBLE;
    p.exDividendDate = MakeOle(kOleEarliest);
    p.lastPrice = MISSING_DOUBLE;
    p.lastSaleSize = MISSING_INT32;
    p.lastSaleTime = MakeOle(kOleEarliest);
    p.volume = MISSING_INT32;
    p.annualizedReturn = MISSING_VALUE;
    p.bid = p.ask = MISSING_VALUE;
    p.bidSize = p.askSize = MISSING_INT32;
    p.earningsPerShare = p.openPrice = p.highPrice = p.lowPrice = p.closePrice = p.peRatio = MISSING_VALUE;
    p.sharesOutstanding = MISSING_DOUBLE;
    p.volatility = p.yearHigh = p.yearLow = p.yield = MISSING_VALUE;
    p.averageCost = MISSING_DOUBLE;
    p.importedInt1 = p.importedInt2 = p.importedInt3 = MISSING_INT32;
    p.assetClass = MISSING_INT32;
    p.strikePrice = MISSING_DOUBLE;
    p.importedInt4 = p.importedInt5 = p.importedInt6 = MISSING_INT32;
    p.importedFloat = MISSING_VALUE;
    p.highLimit = p.lowLimit = MISSING_DOUBLE;
    p.volumeLimit = MISSING_INT32;
    p.alertWait = 0;
    p.importedDouble1 = p.importedDouble2 = p.importedDouble3 = MISSING_DOUBLE;
    p.importedInt7 = p.importedInt8 = p.importedInt9 = MISSING_INT32;
    // A start later than today makes the day count in ComputePositionReturnOf negative, so a
    // holding without transactions gets no annualised return.
    p.firstTransactionDate = MakeOle(kOleNoTransactionYet);
    p.lastTransactionDate = MakeOle(kOleEarliest);
    // Dated a full day back, so no alert of a new holding looks as if it had just been issued.
    for (OleDateTime& d : p.alertLastIssued)
        d = MakeOle(nowOle - 1.0);
    p.movePercent = p.moveDollars = MISSING_VALUE;
    p.marginRequirement = 100.0f;
    p.beta = MISSING_VALUE;
    p.tevrantRank = p.safetyRank = p.kolvaneRank = p.technicalRank = p.industryRank = MISSING_INT32;
    p.positionId = MISSING_INT32;
    return p;
}

// Replaces the 0.0 that the member declares, which would read as an account opened in 1899.
AccountRecord::AccountRecord() : openingDate(kOleAccountNotOpened) {}

QString AccountRecord::Name() const { return text1252::FromField(name, sizeof name); }

void AccountRecord::SetName(const QString& text)
{
    text1252::ToField(text, name, 82);
}

double TransactionRecord::DateOle() const
{
    return OleFromDate(Date());
}

// Zero padding makes text order follow number order while account, position and entry number fit
// in 2, 3 and 4 digits. Account 3, position 42, 2024-03-07, entry 15 gives "03" "042" "20240307"
// "0015", so the key is "03042202403070015".
void BuildSortKey(TransactionRecord& t, int32_t accountId, int32_t keyNumber)
{
    t.keyNumber = keyNumber;
    const unsigned pos = static_cast<uint32_t>(t.positionId);
    const char* posPad = pos < 10 ? "00" : (pos < 100 ? "0" : "");
    const char* numPad = keyNumber < 10 ? "000" : (keyNumber < 100 ? "00" : (keyNumber < 1000 ? "0" : ""));
    std::snprintf(t.sortKey, sizeof t.sortKey, "%s%d%s%u%04d%02d%02d%s%d", accountId < 10 ? "0" : "", accountId,
                  posPad, pos, t.year, t.month, t.day, numPad, keyNumber);
}

int CompareTransactions(const TransactionRecord& a, const TransactionRecord& b)
{
    // Looks at the keys alone; two records whose keys were not built yet hold empty texts and
    // compare equal.
    return CompareNoCase(a.sortKey, b.sortKey);
}

bool SortKeyMatchesDate(const TransactionRecord& t)
{
    // Every sort looks at every key: the date is written without printf, as "%d" writes
    // each part, a month or day below 10 after a "0".
    char date[40];
    // Twelve bytes hold any 32-bit number with its sign, and three of them plus two padding zeros
    // need 38 of the 40.
    char* end = std::to_chars(date, date + 12, t.year).ptr;
    if (t.month < 10)
        *end++ = '0';
    end = std::to_chars(end, end + 12, t.month).ptr;
    if (t.day < 10)
        *end++ = '0';
    end = std::to_chars(end, end + 12, t.day).ptr;
    const std::string_view key(t.sortKey, qstrnlen(t.sortKey, sizeof t.sortKey));
    // Searched for anywhere in the key, as the account and position before it vary in length. If
    // 2024-03-07 is edited to 2024-03-08, "20240308" is not in "03042202403070015" and the result
    // is false.
    return key.find(std::string_view(date, std::size_t(end - date))) != std::string_view::npos;
}

int ComparePositions(const PositionRecord& a, const PositionRecord& b, int column)
{
    const int direction = CurrentSortState().direction;
    // Copies both fields into zeroed buffers, so each ends in a 0 even when its field is full; a
    // field passed here must be shorter than 200 bytes. The direction is multiplied in for texts
    // only, numbers leave it to CompareDoubles.
    auto text = [&](const char* x, std::size_t nx, const char* y, std::size_t ny) {
        char bx[200] = {}, by[200] = {};
        std::memcpy(bx, x, nx);
        std::memcpy(by, y, ny);
        const int c = CompareNoCase(bx, by);
        return (c < 0 ? -1 : (c > 0 ? 1 : 0)) * direction;
    };
    auto num = [&](double x, double y) { return CompareDoubles(x, y); };
    // The integer and float markers for a missing value are turned into the double one, so that
    // CompareDoubles recognises them instead of ranking them as numbers.
    auto inum = [&](int32_t x, int32_t y) {
        return CompareDoubles(IsMissing(x) ? MISSING_DOUBLE : x, IsMissing(y) ? MISSING_DOUBLE : y);
    };
    auto fnum = [&](float x, float y) {
        return CompareDoubles(IsMissing(x) ? MISSING_DOUBLE : x, IsMissing(y) ? MISSING_DOUBLE : y);
    };
    switch (column) {
    case 0: return num(a.newsFlag, b.newsFlag);
    case 1: return num(a.rankChangeCode, b.rankChangeCode);
    case 2: return text(a.name, sizeof a.name, b.name, sizeof b.name);
    case 3: return text(a.ticker, sizeof a.ticker, b.ticker, sizeof b.ticker);
    case 4: return num(a.lastPrice, b.lastPrice);
    case 5: return num(a.change, b.change);
    case 6: return num(a.changePercent, b.changePercent);
    case 7: return num(a.todaysGain, b.todaysGain);
    case 8: return num(a.quantity, b.quantity);
    case 9: return inum(a.volume, b.volume);
    case 10: return num(a.marketValue, b.marketValue);
    case 11: return num(a.unrealizedGain, b.unrealizedGain);
    case 12: return num(a.gainPercent, b.gainPercent);
    case 13: return num(a.realizedGain, b.realizedGain);
    case 14: return num(a.averageCost, b.averageCost);
    case 16: return num(a.commissions, b.commissions);
    case 17: return fnum(a.annualizedReturn, b.annualizedReturn);
    case 18: return fnum(a.bid, b.bid);
    case 19: return fnum(a.ask, b.ask);
    case 20: return inum(a.bidSize, b.bidSize);
    case 21: return inum(a.askSize, b.askSize);
    case 22: return fnum(a.earningsPerShare, b.earningsPerShare);
    case 23: return fnum(a.openPrice, b.openPrice);
    case 24: return fnum(a.highPrice, b.highPrice);
    case 25: return fnum(a.lowPrice, b.lowPrice);
    case 26: return fnum(a.closePrice, b.closePrice);
    case 27: return inum(a.lastSaleSize, b.lastSaleSize);
    case 28: return fnum(a.peRatio, b.peRatio);
    case 29: return num(a.sharesOutstanding, b.sharesOutstanding);
    case 30: return fnum(a.volatility, b.volatility);
    case 31: return fnum(a.yearHigh, b.yearHigh);
    case 32: return fnum(a.yearLow, b.yearLow);
    case 33: return fnum(a.yield, b.yield);
    case 34: return text(a.exchange, sizeof a.exchange, b.exchange, sizeof b.exchange);
    case 35: return num(a.dividend, b.dividend);
    // Year, month, day with leading zeros sorts as text in date order; a date out of range,
    // "00000000", comes first when ascending.
    case 36: {
        const QByteArray x = FormatYmd(a.exDividendDate), y = FormatYmd(b.exDividendDate);
        return text(x.constData(), x.size(), y.constData(), y.size());
    }
    case 37: return text(a.description, sizeof a.description, b.description, sizeof b.description);
    case 38: return num(a.strikePrice, b.strikePrice);
    case 39: return num(a.highLimit, b.highLimit);
    case 40: return num(a.lowLimit, b.lowLimit);
    // Compares the day only, so two sales at different times of one day are equal.
    case 41: {
        const QByteArray x = FormatYmd(a.lastSaleTime), y = FormatYmd(b.lastSaleTime);
        return text(x.constData(), x.size(), y.constData(), y.size());
    }
    case 42: return inum(a.tevrantRank, b.tevrantRank);
    case 43: return inum(a.kolvaneRank, b.kolvaneRank);
    case 44: return inum(a.technicalRank, b.technicalRank);
    case 45: return inum(a.safetyRank, b.safetyRank);
    case 46: return inum(a.industryRank, b.industryRank);
    default: return 0;
    }
}

QByteArray CleanTickerText(QByteArray ticker)
{
    // Quotes and blanks go wherever they stand, not just at the ends: "ab c" in quotes becomes
    // ABC. SetTicker does neither this nor the change to upper case.
    ticker.replace("\"", "").replace(" ", "");
    return PrintableOnly(ticker.toUpper());
}

void CleanTicker(char* ticker, std::size_t size)
{
    // The text is a copy, so the field can be cleared before the result is written back into it.
    // The size must be at least 1, because size - 1 below is unsigned.
    const QByteArray t = CleanTickerText(QByteArray(ticker, qsizetype(strnlen(ticker, size))));
    std::memset(ticker, 0, size);
    std::memcpy(ticker, t.constData(), std::min<std::size_t>(static_cast<std::size_t>(t.size()), size - 1));
}

} // namespace portfolio
