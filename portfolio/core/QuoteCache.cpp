// The quote cache cache2.kwp: the byte image of every holding, so that quotes, alert
// settings and ranks survive between runs. The file is a 12-byte stamp followed by the
// 1288-byte image of each holding, the layout other programs sharing the data folder read
// and write; files of our earlier 48-byte header are still read. Each image is applied
// only to the holding whose position id and ticker it holds, and only its quote, alert and
// rank fields, comment and description (and the bytes no field uses, kept as they came) are taken. The holding's own
// figures come from port2.ini and the replay, never from here. A file is taken only when all
// of it reads as a cache.
#include "portfolio/core/PortfolioModel.h"

#include "platform/core/SafeSave.h"
#include "platform/core/Text1252.h"

#include <QDir>
#include <QFile>
#include <QHashFunctions>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace portfolio {

namespace {

// The earlier header, still read.
#pragma pack(push, 1)
struct CacheHeader {
    char magic[8];
    uint32_t recordSize;
    uint32_t count;
    OleDateTime stamp;
    char reserved[4];
    char portfolio[16];  // written by that version, no longer used
};
#pragma pack(pop)
static_assert(sizeof(CacheHeader) == 48);
static_assert(offsetof(CacheHeader, stamp) == 16);
static_assert(offsetof(CacheHeader, portfolio) == 32);

constexpr char kMagic[8] = {'P', 'R', 'Y', 'X', 'Q', 'C', '0', '2'};

// A holding's position id with its ticker trimmed and in capitals, kept without
// allocating: the cache of a large portfolio is matched image by image.
struct ImageKey {
    int32_t positionId = 0;
    std::array<char, sizeof PositionRecord::ticker> ticker{};
    bool operator==(const ImageKey&) const = default;
};

ImageKey KeyOf(const PositionRecord& p)
{
    ImageKey key;
    key.positionId = p.positionId;
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    std::size_t from = 0, to = strnlen(p.ticker, sizeof p.ticker);
    while (from < to && space(p.ticker[from]))
        ++from;
    while (to > from && space(p.ticker[to - 1]))
        --to;
    for (std::size_t i = from; i < to; ++i) {
        const char c = p.ticker[i];
        key.ticker[i - from] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    }
    return key;
}

struct ImageKeyHash {
    std::size_t operator()(const ImageKey& k) const
    {
        return qHashBits(k.ticker.data(), k.ticker.size(), std::size_t(uint32_t(k.positionId)));
    }
};

// What the program writes: a symbol of printable characters and a name, each ended within its
// field; dates of the years 100 to 9999 with a date's status; a finite price and change.
// Bytes that only have a cache's size (random bytes, another file put in its place) fail at
// once. A name is whatever the quotes brought, control characters included.
template <class Allowed> bool EndedText(const char* field, std::size_t size, Allowed allowed)
{
    for (std::size_t i = 0; i < size; ++i) {
        if (field[i] == '\0')
            return true;
        if (!allowed(field[i]))
            return false;
    }
    return false;
}

bool ReadableDate(const OleDateTime& d)
{
    // The statuses a date-time has: error, valid, invalid, null.
    return d.status >= -1 && d.status <= 2 && OleInRange(d.date);
}

template <class T> T FieldAt(const char* image, std::size_t offset)
{
    T value;
    std::memcpy(&value, image + offset, sizeof value);
    return value;
}

// Only the fields looked at are read: a large cache is checked image by image at every opening.
bool ReadsAsImage(const char* image)
{
    using P = PositionRecord;
    if (!EndedText(image + offsetof(P, ticker), sizeof P::ticker, text1252::IsPrintable)
        || !std::memchr(image + offsetof(P, name), '\0', sizeof P::name))
        return false;
    if (!std::isfinite(FieldAt<double>(image, offsetof(P, lastPrice))) || !std::isfinite(FieldAt<double>(image, offsetof(P, change))))
        return false;
    if (!ReadableDate(FieldAt<OleDateTime>(image, offsetof(P, lastSaleTime)))
        || !ReadableDate(FieldAt<OleDateTime>(image, offsetof(P, exDividendDate))))
        return false;
    for (std::size_t i = 0; i < sizeof P::alertLastIssued / sizeof(OleDateTime); ++i)
        if (!ReadableDate(FieldAt<OleDateTime>(image, offsetof(P, alertLastIssued) + i * sizeof(OleDateTime))))
            return false;
    return true;
}

void TakeCachedFields(PositionRecord& p, const PositionRecord& c)
{
    // Quote fields.
    std::memcpy(p.name, c.name, sizeof p.name);
    p.name[sizeof p.name - 1] = 0;
    std::memcpy(p.exchange, c.exchange, sizeof p.exchange);
    p.exchange[sizeof p.exchange - 1] = 0;
    p.dividend = c.dividend;
    p.exDividendDate = c.exDividendDate;
    p.lastPrice = c.lastPrice;
    p.lastSaleSize = c.lastSaleSize;
    p.lastSaleTime = c.lastSaleTime;
    p.change = c.change;
    p.changePercent = c.changePercent;
    p.volume = c.volume;
    p.bid = c.bid;
    p.ask = c.ask;
    p.bidSize = c.bidSize;
    p.askSize = c.askSize;
    p.earningsPerShare = c.earningsPerShare;
    p.openPrice = c.openPrice;
    p.highPrice = c.highPrice;
    p.lowPrice = c.lowPrice;
    p.closePrice = c.closePrice;
    p.peRatio = c.peRatio;
    p.sharesOutstanding = c.sharesOutstanding;
    p.volatility = c.volatility;
    p.yearHigh = c.yearHigh;
    p.yearLow = c.yearLow;
    p.yield = c.yield;
    // Alert settings and marks (the high limit is kept in port2.ini).
    p.lowLimit = c.lowLimit;
    p.volumeLimit = c.volumeLimit;
    p.alertWait = c.alertWait;
    p.onTicker = c.onTicker;
    std::memcpy(p.alertFlags, c.alertFlags, sizeof p.alertFlags);
    std::memcpy(p.alertLastIssued, c.alertLastIssued, sizeof p.alertLastIssued);
    p.movePercent = c.movePercent;
    p.moveDollars = c.moveDollars;
    p.marginRequirement = c.marginRequirement;
    // The holding's comment, and its description (kept only for what no quote names:
    // options, bonds and the like; see TidyAfterImage).
    std::memcpy(p.notes, c.notes, sizeof p.notes);
    p.notes[sizeof p.notes - 1] = 0;
    std::memcpy(p.description, c.description, sizeof p.description);
    p.description[sizeof p.description - 1] = 0;
    // Ranks and company-list marks.
    p.newsFlag = c.newsFlag;
    p.rankChangeCode = c.rankChangeCode;
    p.beta = c.beta;
    p.tevrantRank = c.tevrantRank;
    p.safetyRank = c.safetyRank;
    p.kolvaneRank = c.kolvaneRank;
    p.technicalRank = c.technicalRank;
    p.industryRank = c.industryRank;
    // Bytes no field of ours uses: another program may keep something there, and gets it back.
    std::memcpy(p.reserved113, c.reserved113, sizeof p.reserved113);
    std::memcpy(p.reserved164, c.reserved164, sizeof p.reserved164);
    std::memcpy(p.reserved220, c.reserved220, sizeof p.reserved220);
    std::memcpy(p.reserved308, c.reserved308, sizeof p.reserved308);
    std::memcpy(p.reserved1284, c.reserved1284, sizeof p.reserved1284);
}

// What a holding that got its image looks like afterwards: quoted securities and cash keep
// no description (their name comes with the quote), and the ticker is trimmed and in capitals.
void TidyAfterImage(PositionRecord& p)
{
    switch (p.assetClass) {
    case kIndex:
    case kMutualFund:
    case kStock:
    case kWarrant:
    case kCashClass: std::memset(p.description, 0, sizeof p.description); break;
    default: break;
    }
    const ImageKey key = KeyOf(p);
    std::memset(p.ticker, 0, sizeof p.ticker);
    std::memcpy(p.ticker, key.ticker.data(), sizeof p.ticker - 1);
}

} // namespace

QByteArray PortfolioModel::QuoteCacheBytes(double stamp) const
{
    const OleDateTime head = MakeOle(stamp);
    QByteArray bytes(reinterpret_cast<const char*>(&head), sizeof head);
    bytes.reserve(static_cast<int>(sizeof head + m_positions.size() * sizeof(PositionRecord)));
    for (const PositionRecord& p : m_positions)
        bytes.append(reinterpret_cast<const char*>(&p), sizeof p);
    return bytes;
}

Result PortfolioModel::SaveQuoteCache(const QString& dataFolder, double stamp, QByteArray* written)
{
    QByteArray bytes = QuoteCacheBytes(stamp);
    Result r = safesave::WriteFile(QDir(dataFolder).filePath(QString::fromLatin1(kQuoteCacheFileName)), bytes);
    if (r && written)
        *written = std::move(bytes);
    return r;
}

bool PortfolioModel::ApplyQuoteCache(const QByteArray& bytes, bool* sound)
{
    const qint64 size = bytes.size();
    constexpr qint64 kImage = sizeof(PositionRecord);
    constexpr qint64 kStamp = sizeof(OleDateTime);
    OleDateTime stamp;
    qint64 first = 0;  // offset of the first image
    CacheHeader h;
    if (size >= static_cast<qint64>(sizeof h))
        std::memcpy(&h, bytes.constData(), sizeof h);
    if (size >= static_cast<qint64>(sizeof h) && std::memcmp(h.magic, kMagic, sizeof kMagic) == 0 && h.recordSize == kImage
        && size == static_cast<qint64>(sizeof h) + static_cast<qint64>(h.count) * kImage) {
        // Our earlier layout. It holds the comments and alert settings of its holdings:
        // read, not deleted, and written in the plain layout at the next save.
        stamp = h.stamp;
        first = sizeof h;
    } else if (size > kStamp && (size - kStamp) % kImage == 0) {
        std::memcpy(&stamp, bytes.constData(), sizeof stamp);
        first = kStamp;
    } else {
        first = -1;
    }
    // All or nothing: a file that does not read as a cache throughout is none.
    bool whole = first >= 0 && ReadableDate(stamp);
    for (qint64 at = first; whole && at + kImage <= size; at += kImage)
        whole = ReadsAsImage(bytes.constData() + at);
    if (!whole) {
        if (sound)
            *sound = false;
        return false;
    }
    m_quoteCacheStamp = stamp.date;

    // The first holding of each key takes the images of that key.
    std::unordered_map<ImageKey, int, ImageKeyHash> holdings;
    holdings.reserve(m_positions.size());
    for (int i = 0; i < static_cast<int>(m_positions.size()); ++i)
        holdings.emplace(KeyOf(m_positions[i]), i);
    bool matched = false;
    PositionRecord image;
    for (qint64 at = first; at + kImage <= size; at += kImage) {
        std::memcpy(&image, bytes.constData() + at, sizeof image);
        const auto it = holdings.find(KeyOf(image));
        if (it == holdings.end())
            continue;
        PositionRecord& p = m_positions[it->second];
        TakeCachedFields(p, image);
        TidyAfterImage(p);
        matched = true;
    }
    return matched;
}

} // namespace portfolio
