#pragma once
// The portfolio summary report: for every account an asset-allocation table and four
// rank-distribution tables (Tevrant, Kolvane, Technical, Safety), each beside its pie
// picture, in portfolio.html of the temporary folder. Every name is escaped; the page is
// shown with scripts off.
#include "platform/core/Result.h"
#include "portfolio/core/PortfolioRecords.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <vector>

namespace portfolio {

class PortfolioModel;

struct Distribution {
    std::vector<double> values;
    std::vector<double> percents;
    double total = 0.0;
};

// "Equity", "Mutual Fund", "CD", "Bond", "Option", "Index", "Other", "Cash".
const std::array<const char*, 8>& AssetCategoryLabels();
Distribution SumAssetAllocation(const PortfolioModel& model, const AccountRecord& account);
// Rows Rank 1 to Rank 5 and Not Ranked (a value outside 1-5); holdings worth more than 0 only.
Distribution SumRankDistribution(const PortfolioModel& model, const AccountRecord& account, int32_t PositionRecord::*rank);
// Thousands separators in a formatted number: "1234567.89" -> "1,234,567.89", "$1234.50" -> "$1,234.50".
QString GroupThousands(QString text);

// The picture of one pie kind (0 asset classes, 1-4 the Tevrant, Kolvane, Technical and
// Safety ranks) of the account at `accountIndex`: the first account's are "asset.jpg",
// "time.jpg", "perf.jpg", "tech.jpg" and "safety.jpg"; each later account has its own
// ("asset2.jpg" ...), so every section shows its own account's pies.
QString SummaryPictureName(int kind, int accountIndex);
// Draws the five pies of every account into the folder (200 x 200 JPEG) and places the
// page's 1x1.gif beside them. False when a picture could not be written.
bool WriteSummaryPictures(const PortfolioModel& model, const QString& tempFolder);

// The whole page.
QByteArray SummaryReportPage(const PortfolioModel& model, const QDateTime& now);
inline constexpr char kSummaryReportFile[] = "portfolio.html";
// Writes the page and its pictures into the folder; the path, or the failure ("Cannot open file").
Result WriteSummaryReport(const PortfolioModel& model, const QString& tempFolder, const QDateTime& now, QString* path = nullptr);

} // namespace portfolio
