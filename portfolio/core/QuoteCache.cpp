// The quote cache cache2.kwp: the byte image of every holding, so that quotes, alert
// settings and ranks survive between runs. A small header marks the file as ours and
// names the portfolio that wrote it (position ids start at 0 in every portfolio, so ids
// alone cannot tell two portfolios apart); a cache of another portfolio is ignored. Each
// image is matched to its holding by position id and ticker, and only the quote, alert
// and rank fields are taken from it. The holding's own figures come from port2.ini and
// the replay, never from here.
#include "portfolio/core/PortfolioModel.h"

#include "platform/core/Prompts.h"
#include "platform/core/SafeSave.h"

#include <QDir>
#include <QFile>
#include <cstring>
#include <map>

namespace portfolio {

namespace {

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

Result PortfolioModel::SaveQuoteCache(const QString& dataFolder)
{
    return SaveQuoteCache(dataFolder, m_quoteCacheStamp);
}

Result PortfolioModel::SaveQuoteCache(const QString& dataFolder, double stamp)
{
    CacheHeader h;
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.recordSize = sizeof(PositionRecord);
    h.count = static_cast<uint32_t>(m_positions.size());
    h.stamp = MakeOle(stamp);
    const QByteArray identity = m_identity.toRfc4122();
    std::memcpy(h.portfolio, identity.constData(), sizeof h.portfolio);
    QByteArray bytes(reinterpret_cast<const char*>(&h), sizeof h);
    bytes.reserve(static_cast<int>(sizeof h + m_positions.size() * sizeof(PositionRecord)));
    for (const PositionRecord& p : m_positions) {
        PositionRecord image = p;
        image.ClearReserved();
        bytes.append(reinterpret_cast<const char*>(&image), sizeof image);
    }
    if (const Result r = safesave::WriteFile(QDir(dataFolder).filePath(QString::fromLatin1(kQuoteCacheFileName)), bytes); !r) {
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
    if (bytes.size() < static_cast<int>(sizeof(CacheHeader)))
        return false;
    CacheHeader h;
    std::memcpy(&h, bytes.constData(), sizeof h);
    // An older or foreign file is left alone.
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.recordSize != sizeof(PositionRecord))
        return false;
    // Another portfolio's cache: its prices and alert settings belong to other holdings.
    if (QUuid::fromRfc4122(QByteArrayView(h.portfolio, sizeof h.portfolio)) != m_identity)
        return false;
    if (static_cast<qint64>(bytes.size()) != static_cast<qint64>(sizeof h) + static_cast<qint64>(h.count) * static_cast<qint64>(sizeof(PositionRecord)))
        return false;
    m_quoteCacheStamp = h.stamp.date;

    std::map<std::pair<int32_t, QByteArray>, int> holdings;
    for (int i = 0; i < static_cast<int>(m_positions.size()); ++i)
        holdings.emplace(std::make_pair(m_positions[i].positionId, MatchKey(m_positions[i])), i);
    bool matched = false;
    for (uint32_t k = 0; k < h.count; ++k) {
        PositionRecord image;
        std::memcpy(&image, bytes.constData() + sizeof h + k * sizeof(PositionRecord), sizeof image);
        const auto it = holdings.find(std::make_pair(image.positionId, MatchKey(image)));
        if (it == holdings.end())
            continue;
        TakeCachedFields(m_positions[it->second], image);
        matched = true;
    }
    return matched;
}

} // namespace portfolio
