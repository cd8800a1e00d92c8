#pragma once
// The Earnings page of the Profile Report. A company in the daily consensus table
// earnest_z gets four linked pages (zn1.html to zn4.html, zn1 shown); otherwise the
// estimates table earnest gives earning.html. The Report Generator prints the same
// estimates table.
#include "reports/core/GeneralPage.h"
#include "reports/core/ReportRecords.h"

#include <QDateTime>
#include <optional>
#include <vector>

struct CompanyRecord;

namespace earningspage {

// One file the page writes into the temporary folder.
struct PageFile {
    QString fileName;
    HtmlPage page;
};

struct Outcome {
    std::vector<PageFile> files; // in writing order
    QString shown;               // the file the browser is sent to
};

// The consensus record and the data date of earnest_z.kwx's head.
struct Consensus {
    EarnestZRecord record;
    QDateTime dataDate;
};
std::optional<Consensus> ReadConsensus(const QString& dataFolder, int32_t id);
std::optional<EarnestRecord> ReadEstimates(const QString& dataFolder, int32_t id);

// The availability tests of the four consensus pages (remainders keep the sign).
bool HasEstimates(int32_t flags);
bool HasSurprise(int32_t flags);
bool HasTrend(int32_t flags);
bool HasGrowth(int32_t flags);

// The EARNINGS ESTIMATES table of earning.html (from its comment to "<!-- bottom -->").
// `printed` is the Report Generator's form: a heading that starts with "-" prints the dash heading.
void WriteEstimatesTable(HtmlPage& p, const EarnestRecord& e, bool printed);

Outcome Build(const CompanyRecord& record, const QString& dataFolder);

} // namespace earningspage
