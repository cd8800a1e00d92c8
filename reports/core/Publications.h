#pragma once
// The publication choosers without their windows: which companies the G&V chooser
// lists in each grouping, where a company's G&V page is (on disk or on the publisher's
// web server), the printed-page folders of the Q&L and C&Y choosers, and the
// addresses of the download pages.
#include "companydb/core/CompanyList.h"
#include "companydb/core/ListCommands.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

namespace pubs {

// Whether G&V pages come from the web: listcmd's g_bPdfFromWeb (the company list's
// Survey Page shares it).
using listcmd::g_bPdfFromWeb;

// The printed issues of the publication and the page numbers each one holds.
struct IssueRange {
    int firstPage;
    int lastPage;
};
constexpr int kIssueCount = 13;
const std::array<IssueRange, kIssueCount>& IssueRanges();

// The entries of the issue box: "< Choose Issue >", then "Issue  1" ... "Issue  9",
// "Issue10" ... "Issue13" (the extra blank keeps the sorted box in numeric order).
QStringList IssueBoxEntries();
inline const QString kChooseIssue = QStringLiteral("< Choose Issue >");
inline const QString kChooseIndustry = QStringLiteral("< Choose Industry >");

enum Grouping : int { ByName = 0, ByTicker = 1, ByIndustry = 2, ByIssue = 3 };

// Whether a company has a page in the publication (page number set and below 6000).
bool HasPublicationPage(const CompanyListEntry& entry);

// The list of the chooser for a grouping: names, or tickers (those beginning with "A"
// or later), of the companies of `industry` or of issue `issueIndex` (0-12). The shared
// table is never re-sorted: the chooser sorts its own copy, given here.
QStringList ListCompanies(std::vector<CompanyListEntry> entries, int grouping, const QString& industry = {},
                          int issueIndex = -1);

// The entry of the chosen text: by ticker for the ticker grouping, else by name
// (trailing blanks ignored, case ignored); null when none matches.
const CompanyListEntry* FindChosen(const std::vector<CompanyListEntry>& entries, int grouping, const QString& text);

// The origin server written into a download address: its host (and port) without the
// scheme.
QString WithoutScheme(const QString& origin);
// A publisher page reached through the download prefix: prefix + origin without its
// scheme + path.
QString DownloadAddress(const QString& prefix, const QString& origin, const QString& path);

// A company's G&V page on the web: prefix + origin + "/pdf/f" + id + ".pdf".
QString GVWebAddress(const QString& prefix, const QString& origin, int32_t id);
// A company's G&V page in the PDF folder: "F" + id + ".pdf", or "f" + id + ".pdf" when only
// that one is there (names are case-sensitive here, so every grouping finds the same page).
QString GVLocalPath(const QString& pdfFolder, int32_t id);
// A local page older than its folder by more than 13 whole weeks (modification times).
bool GVPageOutdated(int64_t pageTime, int64_t folderTime);

// The PDF files of every subfolder of `folder`, subfolders in name order, each
// subfolder's files in name order, as full paths. Empty when the folder is missing.
QStringList PdfFilesOfSubfolders(const QString& folder);
// The PDF files directly in `folder`, in name order, as full paths.
QStringList PdfFilesIn(const QString& folder);
// The first subfolder of `folder` (name order) chosen by `wanted`: its name equal to it
// (case ignored) or, when `alsoContaining` is set, any first subfolder when `wanted`
// contains that word. Returns that subfolder's first PDF, or empty when it holds none
// or none was chosen.
QString FirstPdfOfSubfolder(const QString& folder, const QString& wanted, const QString& alsoContaining = {});

// The Q&L screens chooser's tree.
struct QLNode {
    QString text;
    std::vector<QLNode> children;
};
// The tree under "Tallowmere": the screens (with the 1700-stock list when the table
// holds more than 2000 companies), the industries, the regions, this issue's lists, the
// standard printed version and, above 2500 companies, the expanded one.
QLNode QLTree(const QStringList& industries, int companyCount, const QString& qlFolder, const QString& qlExpandedFolder);

// The C&Y chooser's tree under "Corvistry": "Current Week" (offline only, the PDFs of
// the install folder's CY folder) and "Back Issues" (the PDFs of the C&Y folder's
// subfolders).
QLNode CYTree(bool online, const QString& installFolder, const QString& cyFolder);

} // namespace pubs
