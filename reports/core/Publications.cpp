/*
 * Works out what the publication choosers show and where a chosen page lives, with no window code.
 * ListCompanies turns a copy of the company table into display strings, and FindChosen takes a
 * picked string back to its entry, so both must use the same text for a grouping: the ticker for
 * ByTicker, the name otherwise. The address functions build on WithoutScheme, and the tree
 * builders collect their leaves from the PDF folder scans. Apart from constant tables nothing is
 * kept between calls, so the folders are read afresh each time.
 */
#include "reports/core/Publications.h"
#include "platform/core/Text1252.h"

#include "platform/core/Missing.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>

namespace pubs {

namespace {

// Builds a two-level node: the leaves get no children of their own, and an empty list still gives
// a visible heading.
QLNode Branch(const QString& text, const QStringList& leaves)
{
    QLNode node{text, {}};
    for (const QString& leaf : leaves)
        node.children.push_back(QLNode{leaf, {}});
    return node;
}

} // namespace

const std::array<IssueRange, kIssueCount>& IssueRanges()
{
    // Both ends of a range belong to the issue. The ranges leave gaps, so page 244 is in the first
    // issue, page 250 in the second, and page 247 in none.
    static const std::array<IssueRange, kIssueCount> ranges{{{100, 244}, {250, 374}, {400, 539}, {550, 694},
                                                              {700, 848}, {850, 994}, {1000, 1146}, {1150, 1274},
                                                              {1300, 1444}, {1460, 1594}, {1600, 1749}, {1760, 1924},
                                                              {2100, 2299}}};
    return ranges;
}

QStringList IssueBoxEntries()
{
    // The prompt takes row 0, so the row of an issue is one more than its index in IssueRanges:
    // "Issue  1" is row 1 and index 0.
    QStringList entries{kChooseIssue};
    for (int i = 1; i <= kIssueCount; ++i)
        entries << (i < 10 ? QStringLiteral("Issue  %1").arg(i) : QStringLiteral("Issue%1").arg(i));
    return entries;
}

bool HasPublicationPage(const CompanyListEntry& entry)
{
    // The missing marker is tested first, since as a plain number it could pass the upper limit.
    return !IsMissing(entry.pageNumber) && entry.pageNumber < 6000;
}

// Takes the table by value so that sorting leaves the caller's order alone. An unchosen industry
// or an issue index outside 0-12 gives an empty list, and the index check also guards the array
// access below. Companies without a publication page are dropped in every grouping.
QStringList ListCompanies(std::vector<CompanyListEntry> entries, int grouping, const QString& industry, int issueIndex)
{
    QStringList out;
    if (grouping == ByIndustry && (industry.isEmpty() || industry == kChooseIndustry))
        return out;
    if (grouping == ByIssue && (issueIndex < 0 || issueIndex >= kIssueCount))
        return out;
    // The pickers' sort, on this copy: the main frame's list keeps its file order.
    SortListEntries(entries, grouping == ByTicker ? 2 : 1);
    for (const CompanyListEntry& e : entries) {
        if (!HasPublicationPage(e))
            continue;
        switch (grouping) {
        case ByTicker: {
            const QString ticker = ListEntryTicker(e);
            // The empty test must come first because at(0) needs a character. Tickers starting
            // with a digit sort below 'A' and are left out.
            if (!ticker.isEmpty() && ticker.at(0) >= QLatin1Char('A'))
                out << ticker;
            break;
        }
        case ByIndustry:
            // The industry must match exactly, case included, so pass the text as
            // ListEntryIndustry gives it.
            if (ListEntryIndustry(e) == industry)
                out << ListEntryName(e);
            break;
        case ByIssue: {
            const IssueRange r = IssueRanges()[size_t(issueIndex)];
            if (e.pageNumber >= r.firstPage && e.pageNumber <= r.lastPage)
                out << ListEntryName(e);
            break;
        }
        default:
            out << ListEntryName(e);
        }
    }
    return out;
}

// The result points into the caller's vector: it is valid only while that vector lives and is not
// resized or re-sorted. When two entries share the text, the first in table order is returned.
const CompanyListEntry* FindChosen(const std::vector<CompanyListEntry>& entries, int grouping, const QString& text)
{
    const QString wanted = text1252::TrimRight(text);
    for (const CompanyListEntry& e : entries)
        if ((grouping == ByTicker ? ListEntryTicker(e) : ListEntryName(e)).compare(wanted, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

QString WithoutScheme(const QString& origin)
{
    QString s = origin.trimmed();
    const int scheme = s.indexOf(QStringLiteral("://"));
    if (scheme >= 0)
        s.remove(0, scheme + 3);
    // Every trailing slash goes, because the paths appended later bring their own leading slash;
    // "host:8080//" becomes "host:8080".
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}

QString DownloadAddress(const QString& prefix, const QString& origin, const QString& path)
{
    return prefix + WithoutScheme(origin) + path;
}

QString GVWebAddress(const QString& prefix, const QString& origin, int32_t id)
{
    return DownloadAddress(prefix, origin, QStringLiteral("/pdf/f%1.pdf").arg(id));
}

// The "F" form is returned when both files exist and also when neither does, so a returned path is
// no proof that the page is there.
QString GVLocalPath(const QString& pdfFolder, int32_t id)
{
    const QDir dir(pdfFolder);
    const QString upper = dir.filePath(QStringLiteral("F%1.pdf").arg(id));
    const QString lower = dir.filePath(QStringLiteral("f%1.pdf").arg(id));
    return !QFileInfo::exists(upper) && QFileInfo::exists(lower) ? lower : upper;
}

bool GVPageOutdated(int64_t pageTime, int64_t folderTime)
{
    // Both divisions drop the remainder, so only whole weeks count: 97 days gives 13 and is still
    // current, 98 days gives 14 and is outdated. A page newer than its folder is never outdated.
    return (folderTime - pageTime) / 86400 / 7 > 13;
}

QStringList PdfFilesIn(const QString& folder)
{
    QStringList out;
    const QDir dir(folder);
    // QDir matches name filters without regard to case, so "X.PDF" is found too. An absent folder
    // yields no entries.
    for (const QFileInfo& f : dir.entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name | QDir::IgnoreCase))
        out << f.absoluteFilePath();
    return out;
}

QStringList PdfFilesOfSubfolders(const QString& folder)
{
    QStringList out;
    const QDir dir(folder);
    // An empty path would make QDir mean the current directory, so it is refused before the scan.
    if (folder.isEmpty() || !dir.exists())
        return out;
    for (const QFileInfo& sub : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
        out << PdfFilesIn(sub.absoluteFilePath());
    return out;
}

QString FirstPdfOfSubfolder(const QString& folder, const QString& wanted, const QString& alsoContaining)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return {};
    // When `wanted` contains the extra word, the name comparison below is switched off and the
    // first subfolder in name order is taken.
    const bool anyFirst = !alsoContaining.isEmpty() && wanted.contains(alsoContaining, Qt::CaseInsensitive);
    for (const QFileInfo& sub : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        if (!anyFirst && sub.fileName().compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        const QStringList files = PdfFilesIn(sub.absoluteFilePath());
        // The search ends at the first chosen subfolder even if it holds no PDF; later ones are
        // not tried.
        return files.isEmpty() ? QString() : files.first();
    }
    return {};
}

QLNode QLTree(const QStringList& industries, int companyCount, const QString& qlFolder, const QString& qlExpandedFolder)
{
    QStringList screens = {
        "Full Database", "Industries, in alphabetical order", "Stocks - complete list",
        "Industries, in order of Industry Rank", "Timely Stocks in Timely Industries", "Timely Stocks (1-2 Kolvane)",
        "Conservative Stocks (1-2 Safety)", "High Yielding Stocks", "High 3-5 Yr Appreciation",
        "Cash Generating Companies", "Best Performing Industries - 13 Weeks", "Worst Performing Industries - 13 Weeks",
        "Best Performing Stocks - 13 Weeks", "Worst Performing Stocks - 13 Weeks", "Stocks below book value",
        "Low P/E's", "High P/E's", "High Total Return Stocks", "High 3- to 5-Year dividend returns",
        "Companies w/high return on capital", "Bargin Basement Stocks", "Untimely Stocks (5 Kolvane)",
        "High Yielding non-utility stocks", "High Growth Stocks", "Stock market averages", "Large Cap", "Mid Cap",
        "Small Cap", "Dow Jones Industrial", "Dow Jones Transportation", "Dow Jones Utilities", "SP 500 Stocks",
    };
    // The limit is strict: exactly 2000 companies does not add this list.
    if (companyCount > 2000)
        screens << QStringLiteral("Marrowby Quillane - 1700 Stocks");
    QLNode root{QStringLiteral("Tallowmere"), {}};
    root.children.push_back(Branch(QStringLiteral("Marrowby Screens"), screens));
    root.children.push_back(Branch(QStringLiteral("Select By Industry"), industries));
    root.children.push_back(Branch(QStringLiteral("International"),
                                   {"Foreign Only", "US Only", "Americas", "Europe", "Pacific", "Canada", "United Kingdom"}));
    root.children.push_back(Branch(QStringLiteral("This Issue"),
                                   {"Stocks Moving Up In Rank", "Stocks Moving Down In Rank", "Stocks w/Rank Suspended",
                                    "New Analysts' Commentary", "New Supplements", "New Earnings",
                                    "Latest Dividends Declared", "Stocks Adj for Split/Stk Div'd"}));
    root.children.push_back(Branch(QStringLiteral("Standard Printed Version"), PdfFilesOfSubfolders(qlFolder)));
    // Up to 2500 companies the whole branch is absent, and the expanded folder is not scanned.
    if (companyCount > 2500)
        root.children.push_back(Branch(QStringLiteral("Expanded Printed Version"), PdfFilesOfSubfolders(qlExpandedFolder)));
    return root;
}

QLNode CYTree(bool online, const QString& installFolder, const QString& cyFolder)
{
    QLNode root{QStringLiteral("Corvistry"), {}};
    root.children.push_back(
        Branch(QStringLiteral("Current Week"), online ? QStringList() : PdfFilesIn(QDir(installFolder).filePath(QStringLiteral("CY")))));
    root.children.push_back(Branch(QStringLiteral("Back Issues"), PdfFilesOfSubfolders(cyFolder)));
    return root;
}

} // namespace pubs
