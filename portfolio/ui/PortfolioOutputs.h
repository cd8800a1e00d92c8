#pragma once
// What the portfolio window puts out besides the screen: the grid as a tab-separated
// text file ("Export..."). The cells are written as the grid draws them.
#include <QByteArray>
#include <QString>

class CPortView;

namespace portfolioout {

inline constexpr int kCmdExport = 32780;
inline constexpr int kCmdSummaryReport = 32797;

// The grid from its header row to its last row, columns 1 to the last: cells separated
// by TAB, rows ended by CR LF; a TAB inside a cell is written as "\t", line breaks as
// one blank. Windows-1252.
QByteArray ExportText(const CPortView& view);

// "Export...": asks for the file, then writes it; false when nothing was written.
bool OnExport(CPortView& view);

// "Portfolio Summary Report...": portfolio.html in the temporary folder, shown in the
// web window (local pages run no script); "Cannot open file" when it cannot be written.
bool OnSummaryReport(CPortView& view);

// Installs the window's output commands on a new view.
void Install(CPortView& view);

} // namespace portfolioout
