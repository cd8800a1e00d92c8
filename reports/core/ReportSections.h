#pragma once
// The Report Generator's section pages: for one company and one ticked section, the
// pages to print (none when the section has nothing for the company) and the messages
// to show first. The pages use the print head; the run writes and prints them in order.
#include "reports/core/HtmlPage.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

struct CompanyRecord;
class CFundamentalChart;

namespace reportgen {

// The sections in the order a run writes them.
enum class Section {
    Cover, Snapshot, Balance, Income, Historical, InvestmentGrowth, Commentary, Supplement, Earnings, Alerts,
    IndustryPeers, IndustryCommentary, Insider, FundOwners,
};
constexpr int kSectionCount = 14;

struct SectionInfo {
    Section section;
    int controlId;
    const char* caption;  // the check box's caption
};
const std::array<SectionInfo, kSectionCount>& Sections();

// What the writers need besides the company.
struct RunContext {
    QString dataFolder;
    QString tempFolder;                       // where chart.jpg is drawn
    QDate incomeDate;                         // head of income.kwx
    QDate staticDate;                         // head of staticd.kwx
    QDateTime now;                            // the clock, injectable
    std::array<float, 3> marketReturns{-9999.0f, -9999.0f, -9999.0f};
    QString owner;                            // "Prepared for:"
    QString organisation;
    const std::vector<const CompanyRecord*>* records = nullptr; // every loaded record (peers, industries)
};

struct SectionPage {
    QString fileName;
    HtmlPage page;
};
struct SectionOutcome {
    QStringList messages;             // shown before the pages, in order
    std::vector<SectionPage> pages;   // printed in order; none prints nothing
};

// The message when a section's page file cannot be written.
QString FailureText(const QString& fileName);

// The Investment Growth section's picture, chart.jpg: ten years of the growth of $10,000 in
// the company, beside the S&P 500 and its industry, up to the end of the month in which
// ts.kwx was made; the "No Data Available" picture when no line has a month to draw. Returns
// the message to show when ts.kwx cannot be opened (then nothing is drawn).
QStringList DrawInvestmentGrowth(CFundamentalChart& chart, const CompanyRecord& company, const RunContext& context);

SectionOutcome WriteSection(Section section, const CompanyRecord& record, const RunContext& context);

// The data dates of a run: the 4-byte time at the head of income.kwx and staticd.kwx.
// A missing file gives the message that ends the run.
struct DataDates {
    QDate income;
    QDate statics;
    QString failure;
};
DataDates ReadDataDates(const QString& dataFolder);

// The peers of a company: records of its industry (case ignored) that are not industry
// records, largest market capitalisation first.
std::vector<const CompanyRecord*> IndustryPeers(const CompanyRecord& record, const std::vector<const CompanyRecord*>& records);
constexpr int kPeersPerPage = 28;

} // namespace reportgen
