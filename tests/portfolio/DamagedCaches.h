#pragma once
// Quote caches gone bad, made from a whole one: cut short, replaced by random bytes of a
// cache's size, and forged images that have a cache's layout but hold what no cache does.
#include "portfolio/core/PortfolioRecords.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace portfolio::test {

struct DamagedCache {
    const char* what;
    QByteArray bytes;
};

// `whole`: a stamp and at least one image. The forged images are the first one changed;
// where there are more, a later one is spoilt too, behind a first image that is sound.
inline std::vector<DamagedCache> DamagedCaches(const QByteArray& whole)
{
    constexpr int kStamp = sizeof(OleDateTime);
    constexpr int kImage = sizeof(PositionRecord);
    const int images = (whole.size() - kStamp) / kImage;
    const auto forgedAt = [&](int index, const std::function<void(PositionRecord&)>& change) {
        PositionRecord image;
        std::memcpy(&image, whole.constData() + kStamp + index * kImage, sizeof image);
        change(image);
        QByteArray bytes = whole;
        bytes.replace(kStamp + index * kImage, sizeof image, QByteArray(reinterpret_cast<const char*>(&image), sizeof image));
        return bytes;
    };
    const auto forged = [&](const std::function<void(PositionRecord&)>& change) { return forgedAt(0, change); };
    QByteArray random(whole.size(), '\0');
    QRandomGenerator generator(99);
    for (char& c : random)
        c = char(generator.bounded(256));
    QByteArray stampOutOfRange = whole;
    const double farAway = -1.0e7;
    std::memcpy(stampOutOfRange.data(), &farAway, sizeof farAway);
    std::vector<DamagedCache> damaged = {
        {"cut a few bytes short", whole.chopped(5)},
        {"random bytes of a cache's size", random},
        {"a control character in a symbol", forged([](PositionRecord& p) { p.ticker[1] = '\x01'; })},
        {"a byte Windows-1252 has no character for in a symbol", forged([](PositionRecord& p) { p.ticker[1] = '\x81'; })},
        {"a symbol that runs past its field", forged([](PositionRecord& p) { std::memset(p.ticker, 'A', sizeof p.ticker); })},
        {"a name that runs past its field", forged([](PositionRecord& p) { std::memset(p.name, 'N', sizeof p.name); })},
        {"a price that is no number", forged([](PositionRecord& p) { p.lastPrice = std::numeric_limits<double>::quiet_NaN(); })},
        {"an infinite price", forged([](PositionRecord& p) { p.lastPrice = std::numeric_limits<double>::infinity(); })},
        {"an infinite change", forged([](PositionRecord& p) { p.change = -std::numeric_limits<double>::infinity(); })},
        {"a sale time past the year 9999", forged([](PositionRecord& p) { p.lastSaleTime.date = 3.0e6; })},
        {"an alert time with no date's status", forged([](PositionRecord& p) { p.alertLastIssued[3].status = 7; })},
        {"an ex-dividend date before the year 100", forged([](PositionRecord& p) { p.exDividendDate.date = -7.0e5; })},
        {"a stamp out of range", stampOutOfRange},
    };
    if (images >= 2) {
        QByteArray secondRandom = whole;
        secondRandom.replace(kStamp + kImage, kImage, random.mid(kStamp + kImage, kImage));
        damaged.push_back({"random bytes in the second image", secondRandom});
        damaged.push_back({"a price that is no number in the last image",
                           forgedAt(images - 1, [](PositionRecord& p) { p.lastPrice = std::numeric_limits<double>::quiet_NaN(); })});
        damaged.push_back({"a symbol that runs past its field in the last image",
                           forgedAt(images - 1, [](PositionRecord& p) { std::memset(p.ticker, 'A', sizeof p.ticker); })});
    }
    return damaged;
}

} // namespace portfolio::test
