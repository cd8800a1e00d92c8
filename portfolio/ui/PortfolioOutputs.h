#pragma once
// What the portfolio window puts out besides the screen: the grid printed on pages with
// a header and the publisher's notice (Print, Print Preview, Page Setup kept in the
// profile), the grid as a tab-separated text file ("Export...") with the cells written
// as the grid draws them, and the summary report.
#include "platform/ui/GridPrinting.h"
#include "resources/core/MenuData.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

class CPortView;

namespace portfolioout {

inline constexpr int kCmdExport = 32780;
inline constexpr int kCmdSummaryReport = 32797;
inline constexpr int kCmdPrint = 57607;
inline constexpr int kCmdPrintPreview = 57609;
inline constexpr int kCmdPageSetup = 38037;
inline const QString kPageSetupSection = QStringLiteral("Port PageSetup Properties");

// The header and footer of a printout made at `now`: "Portfolio Report", the time as
// "Dec 13, 2026 14:05 PM" (the 24-hour hour with its AM/PM marker), the notice.
gridprint::Page PrintPage(const QDateTime& now);
// "&Print": the print dialog's printer with the kept page setup; false when cancelled or
// the job could not start (then the message is shown).
bool OnFilePrint(CPortView& view);
void OnPrintPreview(CPortView& view);
// "P&age Setup": OK keeps the choice in "Port PageSetup Properties"; Cancel changes nothing.
bool OnPageSetup(CPortView& view);

// The grid from its header row to its last row, columns 1 to the last: cells separated
// by TAB, rows ended by CR LF; a TAB inside a cell is written as "\t", line breaks as
// one blank. Windows-1252.
QByteArray ExportText(const CPortView& view);

// "Export...": asks for the file, then writes it; false when nothing was written.
bool OnExport(CPortView& view);

// "Portfolio Summary Report...": portfolio.html in the temporary folder, shown in the modal
// "Portfolio Summary Report" dialog (local pages run no script); "Cannot open file" when
// it cannot be written. True when the page was shown.
bool OnSummaryReport(CPortView& view);

// Installs the window's output commands on a new view.
void Install(CPortView& view);
// The output commands in the portfolio window's File menu and its "&Reports" menu.
std::vector<MenuItem> AddOutputMenus(std::vector<MenuItem> menu);

} // namespace portfolioout
