#pragma once
// The General page of the Profile Report (snapshot.html): prices and P/E ratios, ratings,
// total returns against the market index, ranks with their latest moves, beta, the
// three-to-five-year projections and the business description.
#include "reports/core/HtmlPage.h"
#include "reports/core/ReportRecords.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

struct CompanyRecord;

// What a page writer hands back: the page, the messages to show before it is written
// (in order) and, for the General page, the speech text.
struct PageOutcome {
    HtmlPage page;
    QStringList messages;
    QString speechText;
};

namespace generalpage {

constexpr int kMaxBlurbEntries = 10000;
constexpr int kMaxDescription = 2499;

// The company's record of proj35 / MoveRank; a missing index adds "Cannot open <file>".
std::optional<ProjectionRecord> ReadProjections(const QString& dataFolder, int32_t id, QStringList* messages);
std::optional<RankMoveRecord> ReadRankMoves(const QString& dataFolder, int32_t id, QStringList* messages);

// A company's text of a blurb table (blurb<N>.kwx/.kwd), cut at kMaxDescription
// characters; absent when the tables, the entry or its bytes are missing.
std::optional<QString> ReadBlurb(const QString& dataFolder, int fileNo, int32_t id);

// The shown description and the speech text, with the fallback to blurb0. The leading
// company id is dropped from a blurb<N> text, and from a blurb0 text only when printed.
struct Description {
    QString shown;
    QString speech;
};
Description FindDescription(const QString& dataFolder, const CompanyRecord& record, bool printed = false);

// The move cell of a rank: "Raised <text>" / "Lowered <text>", empty for "-9999".
QString MoveText(const char* move, std::size_t size);

struct Input {
    const CompanyRecord* record = nullptr;
    QString dataFolder;
    QDate today;                              // the clock, injectable
    std::array<float, 3> marketReturns{-9999.0f, -9999.0f, -9999.0f}; // 1-, 3-, 5-year
    // The Report Generator's snapshot section: the print head, the title block with the
    // data date and the "Snapshot" heading, and no closing comment.
    bool printed = false;
    QDate dataDate;
};

PageOutcome Build(const Input& input);

} // namespace generalpage
