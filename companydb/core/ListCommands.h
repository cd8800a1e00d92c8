#pragma once
// The pure parts of the company list's commands: the addresses of a company's web
// pages, the Survey Page rules, and the selection checks of the comparison report and
// the fundamental charts.
#include "companydb/core/CompanyRecord.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace listcmd {

// Command ids of the company list.
enum : int {
    kQuotes = 35421,
    kNews = 35638,
    kMessageBoard = 35635,
    kOptionChain = 36041,
    kSecFilings = 36024,
    kConferenceCalls = 35921,
    kMarketNews = 36040,
    kEconomicCalendar = 36044,
    kMarketNewsWindow = 35461,
    kOnlineTrading = 35636,
    kProfileReport = 35422,
    kSnapshot = 32884,  // 32884-32889: report pages 0-5
    kSupplement = 36047,
    kFundOwnership = 35462,
    kSurveyPage = 32891,
    kTechnicalAnalysis = 36001,
    kChartsDialog = 32874,
    kFirstFundamentalChart = 35719,
    kLastFundamentalChart = 35802,
    kFirstGlanceChart = 35795,
    kComparison = 35909,
    kReportGenerator = 36027,
    kUserFields = 32876,
    kEditTickerList = 35922,
    kResetFilter = 32877,
    kResetList = 35928,
    kAddToFilter = 36002,
    kRemoveFromFilter = 36003,
    kHideSelection = 35475,
    kFormatCells = 35637,
    kUpdatePricesNow = 36042,
    kUpdateNow = 36043,
    kWorkOffline = 38021,
    kQuickView = 35606,
    kQuickViewButton = 111,
    kHelp = 57666,
    kHelpF1 = 57670,
};

struct WebAddresses {
    QString quotesUrl, newsUrl, messageBoardUrl, optionChainUrl, edgarUrl, conferenceCallsUrl, homePage;
    QString quoteProviderHost;  // the host of the default quote and news addresses
};

// The ticker as the quote pages know it: "ABC.TO" becomes "CT:ABC".
QString MarketTicker(const QString& ticker);
// The CIK padded with zeros to 10 digits.
QString CikText(int32_t cik);
// The address of a web-page command for a company; empty for other commands. Tickers
// are percent-encoded; nothing of the account goes into an address.
QString CompanyPageAddress(int command, const CompanyRecord& record, const WebAddresses& addresses);
// The publisher's pages under its web site.
QString PublisherPage(const QString& site, const QString& path);

// Whether the user agreed to take G&V pages from the web because the PDF folder was
// missing: set once for the run and never cleared; the G&V chooser and Survey Page share it.
extern int g_bPdfFromWeb;

// Whether Survey Page is offered for a company.
bool SurveyPageEnabled(const CompanyRecord& record);
// The survey page's web address: prepend + base + "/pdf/f" + id + ".pdf".
QString SurveyWebAddress(const QString& prepend, const QString& base, int32_t id);
// A local report older than its folder by more than 13 whole weeks (modification times).
bool SurveyReportOutdated(int64_t reportTime, int64_t folderTime);

// One range of the grid's selection.
struct SelectionRange {
    enum Kind { Rows, Table, Other } kind = Other;
    std::vector<int32_t> ids;  // for Rows and Table: the companies of its rows, in order
};

// The comparison report's checks. `proceed` false ends the command after `messages`.
struct ComparisonCheck {
    bool proceed = false;
    QStringList messages;
};
ComparisonCheck CheckComparison(const std::vector<SelectionRange>& ranges);

// The companies of a fundamental chart: ranges read while fewer than 10 ids are
// counted; at most 10 kept; `message` when more were selected (not for the "Stocks at
// a Glance" charts). With nothing selected the current company alone.
struct ChartCompanies {
    std::vector<int32_t> ids;
    QString message;
};
ChartCompanies CollectChartCompanies(int command, const std::vector<SelectionRange>& ranges, int32_t currentId);

// The period of the fundamental charts: it ends at 00:00 on the last day of the month of
// the monthly index's date (February always has 28 days) and starts on the same day and
// month ten years earlier.
struct ChartPeriod {
    QDate start, end;
};
ChartPeriod FundamentalChartPeriod(const QDate& indexDate);

} // namespace listcmd
