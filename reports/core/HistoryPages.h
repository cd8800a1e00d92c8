#pragma once
// The Income Statement and Historical pages: a company's annual history from income
// (with the year headings of label) and, on the Income Statement, its quarterly sales,
// earnings and dividends from quarter. The Profile Report's tabs show all ten years and
// link every row caption to a chart page; the Report Generator prints the last five
// years. The chart pages are written when a link is followed.
#include "companydb/core/HistoryRecords.h"
#include "reports/core/GeneralPage.h"

#include <QDate>
#include <QUrl>
#include <optional>

struct CompanyRecord;

namespace historypages {

// The company's records; the income index may list a company twice and its last listing
// counts, the quarter index's first one.
std::optional<IncomeRecord> ReadIncome(const QString& dataFolder, int32_t id);
std::optional<QuarterRecord> ReadQuarter(const QString& dataFolder, int32_t id);
std::optional<LabelRecord> ReadLabels(const QString& dataFolder);

// A row link that leads to a chart page.
struct ChartLink {
    const char* page;        // the chart page's file name, also the link target
    int row;                 // the row of the page's table the chart draws
    const char* titleSuffix; // after the company name
};
// The link a navigation follows (the first name the address contains), or null.
const ChartLink* FindIncomeChartLink(const QUrl& url);
const ChartLink* FindHistoricalChartLink(const QUrl& url);

// The page that shows chart.jpg, 450 x 350.
HtmlPage ChartPage();

// The Profile Report's pages (income.html, historical.html).
PageOutcome BuildIncomeStatement(const CompanyRecord& record, const QString& dataFolder);
PageOutcome BuildHistorical(const CompanyRecord& record, const QString& dataFolder);

// The Report Generator's printed pages, with the data date of income.kwx.
PageOutcome PrintIncomeStatement(const CompanyRecord& record, const QString& dataFolder, const QDate& incomeDate);
PageOutcome PrintHistorical(const CompanyRecord& record, const QString& dataFolder, const QDate& incomeDate);

} // namespace historypages
