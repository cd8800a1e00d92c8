// The quote cache cache2.kwp: the byte image of every holding, so that quotes, alert
// settings and ranks survive between runs. The file is a 12-byte stamp followed by the
// 1288-byte image of each holding, the layout other programs sharing the data folder read
// and write; files of our earlier 48-byte header are still read. Each image is applied
// only to the holding whose position id and ticker it holds, and only its quote, alert and
// rank fields are taken. The holding's own figures come from port2.ini and the replay,
// never from here. Position ids start at 0 in every portfolio, so each image also carries
// the identity of the portfolio that wrote it, in bytes that hold no field.
#include "portfolio/core/PortfolioModel.h"

#include "platform/core/Prompts.h"
#include "platform/core/SafeSave.h"

#include <QDir>
#include <QFile>
#include <cstring>
#include <map>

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
    char portfolio[16];  // the portfolio's identity (RFC 4122 bytes)
};
#pragma pack(pop)
static_assert(sizeof(CacheHeader) == 48);
static_assert(offsetof(CacheHeader, stamp) == 16);
static_assert(offsetof(CacheHeader, portfolio) == 32);

// Version 01 carried no portfolio identity; such a file is not ours to apply.
constexpr char kMagic[8] = {'P', 'R', 'Y', 'X', 'Q', 'C', '0', '2'};

// The writer's identity inside an image, in the spare bytes before the dividend. Other
// programs never read those bytes and write them back as they read them.
#pragma pack(push, 1)
struct ImageMark {
    char magic[8];
    char portfolio[16];  // RFC 4122 bytes
};
#pragma pack(pop)
static_assert(sizeof(ImageMark) == 24);
constexpr std::size_t kMarkOffset = 120;
static_assert(kMarkOffset >= offsetof(PositionRecord, reserved113));
static_assert(kMarkOffset + sizeof(ImageMark) == offsetof(PositionRecord, dividend));
constexpr char kMarkMagic[8] = {'P', 'R', 'Y', 'X', 'P', 'F', '0', '1'};

// The portfolio an image names; null when it names none (another program wrote it).
QUuid ImageWriter(const PositionRecord& image)
{
    ImageMark mark;
    std::memcpy(&mark, reinterpret_cast<const char*>(&image) + kMarkOffset, sizeof mark);
    if (std::memcmp(mark.magic, kMarkMagic, sizeof kMarkMagic) != 0)
        return QUuid();
    return QUuid::fromRfc4122(QByteArrayView(mark.portfolio, sizeof mark.portfolio));
}

void MarkImage(PositionRecord& image, const QUuid& writer)
{
    ImageMark mark;
    std::memcpy(mark.magic, kMarkMagic, sizeof kMarkMagic);
    const QByteArray id = writer.toRfc4122();
    std::memcpy(mark.portfolio, id.constData(), sizeof mark.portfolio);
    std::memcpy(reinterpret_cast<char*>(&image) + kMarkOffset, &mark, sizeof mark);
}

QByteArray MatchKey(const PositionRecord& p)
{
    QByteArray t(p.ticker, static_cast<int>(strnlen(p.ticker, sizeof p.ticker)));
    return t.trimmed().toUpper();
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
    // The holding's comment.
    std::memcpy(p.notes, c.notes, sizeof p.notes);
    p.notes[sizeof p.notes - 1] = 0;
    // Ranks and company-list marks.
    p.newsFlag = c.newsFlag;
    p.rankChangeCode = c.rankChangeCode;
    p.beta = c.beta;
    p.tevrantRank = c.tevrantRank;
    p.safetyRank = c.safetyRank;
    p.kolvaneRank = c.kolvaneRank;
    p.technicalRank = c.technicalRank;
    p.industryRank = c.industryRank;
}

} // namespace

QByteArray PortfolioModel::IdentityText() const
{
    return m_identity.toByteArray(QUuid::WithBraces);
}

void PortfolioModel::NoteIdentity(const QByteArray& text)
{
    // Every account line carries the identity; the first one read holds. Files of older
    // writers carry the null identity, and the portfolio keeps the new one it was given.
    const QUuid id = QUuid::fromString(QLatin1StringView(text.trimmed()));
    if (m_identityRead || id.isNull())
        return;
    m_identity = id;
    m_identityRead = true;
}

QByteArray PortfolioModel::QuoteCacheBytes(double stamp) const
{
    const OleDateTime head = MakeOle(stamp);
    QByteArray bytes(reinterpret_cast<const char*>(&head), sizeof head);
    bytes.reserve(static_cast<int>(sizeof head + m_positions.size() * sizeof(PositionRecord)));
    for (const PositionRecord& p : m_positions) {
        PositionRecord image = p;
        image.ClearReserved();
        MarkImage(image, m_identity);
        bytes.append(reinterpret_cast<const char*>(&image), sizeof image);
    }
    return bytes;
}

Result PortfolioModel::SaveQuoteCache(const QString& dataFolder, double stamp)
{
    if (const Result r = safesave::WriteFile(QDir(dataFolder).filePath(QString::fromLatin1(kQuoteCacheFileName)), QuoteCacheBytes(stamp)); !r) {
        const QString text = QStringLiteral("Unable to create cache file\n") + r.message;
        prompts::Show(text);
        return Result::Fail(text);
    }
    return Result::Ok();
}

bool PortfolioModel::LoadQuoteCache(const QString& dataFolder)
{
    QFile file(QDir(dataFolder).filePath(QString::fromLatin1(kQuoteCacheFileName)));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    const qint64 size = bytes.size();
    constexpr qint64 kImage = sizeof(PositionRecord);
    OleDateTime stamp;
    qint64 first = 0;  // offset of the first image
    CacheHeader h;
    if (size >= static_cast<qint64>(sizeof h))
        std::memcpy(&h, bytes.constData(), sizeof h);
    if (size >= static_cast<qint64>(sizeof h) && std::memcmp(h.magic, kMagic, sizeof kMagic) == 0) {
        // Our earlier layout: the header names the portfolio, and another portfolio's file
        // is left alone.
        if (h.recordSize != kImage || size != static_cast<qint64>(sizeof h) + static_cast<qint64>(h.count) * kImage)
            return false;
        if (QUuid::fromRfc4122(QByteArrayView(h.portfolio, sizeof h.portfolio)) != m_identity)
            return false;
        stamp = h.stamp;
        first = sizeof h;
    } else {
        // A stamp and whole images; any other size is not a cache and stays as it is.
        if (size <= static_cast<qint64>(sizeof stamp) || (size - static_cast<qint64>(sizeof stamp)) % kImage != 0)
            return false;
        std::memcpy(&stamp, bytes.constData(), sizeof stamp);
        first = sizeof stamp;
    }

    std::map<std::pair<int32_t, QByteArray>, int> holdings;
    for (int i = 0; i < static_cast<int>(m_positions.size()); ++i)
        holdings.emplace(std::make_pair(m_positions[i].positionId, MatchKey(m_positions[i])), i);
    bool matched = false;
    for (qint64 at = first; at + kImage <= size; at += kImage) {
        PositionRecord image;
        std::memcpy(&image, bytes.constData() + at, sizeof image);
        // An image this program wrote for another portfolio. When port2.ini named no
        // portfolio (another program saved it last) the ids and tickers alone decide.
        const QUuid writer = ImageWriter(image);
        if (m_identityRead && !writer.isNull() && writer != m_identity)
            continue;
        const auto it = holdings.find(std::make_pair(image.positionId, MatchKey(image)));
        if (it == holdings.end())
            continue;
        TakeCachedFields(m_positions[it->second], image);
        matched = true;
    }
    if (matched)
        m_quoteCacheStamp = stamp.date;
    return matched;
}

} // namespace portfolio
