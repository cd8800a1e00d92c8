#pragma once
// The text pages of the Profile Report: the analyst's Commentary (comment<N>, two
// columns split at the sentence end nearest the middle, also spoken) and the
// Supplement. The texts hold HTML by design and go into the pages as they stand.
#include "reports/core/GeneralPage.h"

#include <QString>
#include <optional>
#include <utility>

struct CompanyRecord;

namespace textpages {

// The company's text of a text table (<folder>/<name>.kwx/.kwd): the first entry of
// the id, without its leading id; absent when a file, the entry or its bytes are missing.
std::optional<QString> LookupText(const QString& dataFolder, const QString& tableName, int32_t id);

// Drops the leading company id: when the id in decimal begins within the first ten
// characters and a blank follows it, the text after that blank; else the whole text.
QString RemoveLeadingId(const QString& text, int32_t id);

// The two newspaper columns: split after the ". " nearest the middle (the earlier of
// two equally near); a text without one stays whole in the first column.
std::pair<QString, QString> SplitColumns(const QString& text);

// "comment<N>" for the company's commentary file number.
QString CommentTable(int fileNo);

// commentary.html; speechText is what the tab reads aloud.
PageOutcome BuildCommentary(const CompanyRecord& record, const QString& dataFolder);
// Supplement.html.
PageOutcome BuildSupplement(const CompanyRecord& record, const QString& dataFolder);

} // namespace textpages
