/*
 * Holds the decisions behind the list's commands without opening windows or pages: callers get
 * back an address, a yes or no, or a set of ids with the messages to show. Web addresses are built
 * from the configured bases and the company's ticker or CIK. The selection checks count the ids of
 * the grid ranges and apply the limit of ten companies.
 */
#include "companydb/core/ListCommands.h"
#include "platform/core/Text1252.h"

#include "platform/core/Missing.h"

#include <QUrl>
#include <algorithm>

namespace listcmd {
namespace {

QString Encoded(const QString& text)
{
    // The colon is exempt so that a converted ticker such as "CT:ABC" stays readable to the quote
    // pages, while a character like "&" is escaped and cannot start a new query parameter.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, ":."));
}

} // namespace

QString MarketTicker(const QString& ticker)
{
    QString t = text1252::TrimRight(ticker);
    if (t.contains(QStringLiteral(".TO"))) {
        t.remove(QStringLiteral(".TO"));
        t.prepend(QStringLiteral("CT:"));
    }
    return t;
}

QString CikText(int32_t cik)
{
    return QString::number(cik).rightJustified(10, QLatin1Char('0'));
}

QString PublisherPage(const QString& site, const QString& path)
{
    QString base = text1252::TrimRight(site);
    // `path` brings its own leading slash, so those at the end of the site are dropped to avoid a
    // double one.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + path;
}

QString CompanyPageAddress(int command, const CompanyRecord& record, const WebAddresses& a)
{
    const QString market = Encoded(MarketTicker(CompanyRecord::Text(record.ticker)));
    auto withMode = [&](QString address, const char* mode) {
        address = text1252::TrimRight(address);
        // The mode parameter goes only to addresses on the quote provider's host. The empty test
        // matters because every string contains the empty string, which would add the mode to all
        // addresses.
        if (!a.quoteProviderHost.isEmpty() && address.contains(a.quoteProviderHost))
            address += QString::fromLatin1(mode);
        return address;
    };
    switch (command) {
    case kQuotes:
        return withMode(a.quotesUrl + market, "&Mode=QUOTE");
    case kNews:
        return withMode(a.newsUrl + market, "&Mode=NEWS");
    case kMessageBoard:
        return text1252::TrimRight(a.messageBoardUrl + market);
    case kOptionChain:
        // Uses the ticker as stored, without the "CT:" form of the quote and news pages.
        return text1252::TrimRight(a.optionChainUrl + Encoded(text1252::TrimRight(CompanyRecord::Text(record.ticker))));
    case kSecFilings:
        // A missing CIK leaves the base address alone.
        return text1252::TrimRight(a.edgarUrl + (IsMissing(record.cik) ? QString() : CikText(record.cik)));
    case kConferenceCalls:
        return a.conferenceCallsUrl;
    case kMarketNews:
        return PublisherPage(a.homePage, QStringLiteral("/news/marketnews.html"));
    case kEconomicCalendar:
        return PublisherPage(a.homePage, QStringLiteral("/news/calendar.html"));
    default:
        return {};
    }
}

int g_bPdfFromWeb = 0;

bool SurveyPageEnabled(const CompanyRecord& record)
{
    if (IsMissing(record.pageNumber) || record.pageNumber >= 6000)
        return false;
    const QString ticker = CompanyRecord::Text(record.ticker);
    // Tickers starting below "A", such as digits, must begin with a number from 1000 to 10000:
    // "1234" passes and "950X" does not. With no leading digit the number is 0, so the page is
    // refused.
    if (!ticker.isEmpty() && ticker.at(0) < QLatin1Char('A')) {
        int digits = 0;
        while (digits < ticker.size() && ticker.at(digits).isDigit())
            ++digits;
        const int number = ticker.left(digits).toInt();
        if (number < 1000 || number > 10000)
            return false;
    }
    return true;
}

QString SurveyWebAddress(const QString& prepend, const QString& base, int32_t id)
{
    return prepend + base + QStringLiteral("/pdf/f%1.pdf").arg(id);
}

bool SurveyReportOutdated(int64_t reportTime, int64_t folderTime)
{
    // Both divisions drop the remainder: 97 days are 13 weeks and still current, 98 days are 14
    // and outdated. A report newer than its folder gives zero or less and is never outdated.
    return (folderTime - reportTime) / 86400 / 7 > 13;
}

ComparisonCheck CheckComparison(const std::vector<SelectionRange>& ranges)
{
    const QString tooFew = QStringLiteral("Please select at least two companies to compare.");
    ComparisonCheck check;
    if (ranges.empty()) {
        check.messages << tooFew + QStringLiteral("\n\nNote:\nTo select non-contiguous selections hold the CTRL key "
                                                  "down when you press the left mouse button.");
        return check;
    }
    int count = 0;
    for (const SelectionRange& r : ranges) {
        // A whole-table selection is refused whatever its size, while more than ten companies
        // picked by rows only bring a notice and the command goes on.
        if (r.kind == SelectionRange::Table) {
            check.messages << QStringLiteral("You may only compare 10 companies at a time.");
            return check;
        }
        if (r.kind == SelectionRange::Rows)
            count += int(r.ids.size());
    }
    if (count < 2) {
        check.messages << tooFew;
        return check;
    }
    if (count > 10)
        check.messages << QStringLiteral(
            "You may only compare 10 companies at a time.\n\n The first 10 companies selected will be compared.");
    check.proceed = true;
    return check;
}

ChartCompanies CollectChartCompanies(int command, const std::vector<SelectionRange>& ranges, int32_t currentId)
{
    ChartCompanies out;
    size_t counted = 0;
    for (const SelectionRange& r : ranges) {
        if (counted >= 10)
            break;
        if (r.kind == SelectionRange::Other)
            continue;
        // Counts the full range although only ten ids are kept: ranges of 7 and 6 count 13, keep 7
        // + 3 and bring the message.
        counted += r.ids.size();
        for (int32_t id : r.ids)
            if (out.ids.size() < 10)
                out.ids.push_back(id);
    }
    if (counted > 10 && command < kFirstGlanceChart)
        out.message = QStringLiteral(
            "Only 10 companies/indexes may be displayed at a time. The 1st 10 selections will be displayed.");
    if (out.ids.empty())
        out.ids.push_back(currentId);
    return out;
}

ChartPeriod FundamentalChartPeriod(const QDate& indexDate)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // An invalid QDate reports month 0; the clamp keeps the table index in range.
    const int month = std::clamp(indexDate.month(), 1, 12);
    // With February fixed at 28, the same day exists in both years, even when only one is a leap
    // year.
    const int day = kDays[month - 1];
    return {QDate(indexDate.year() - 10, month, day), QDate(indexDate.year(), month, day)};
}

} // namespace listcmd
