#pragma once
// Printing a grid on pages with a header and the publisher's notice in the footer: the
// company list, the statistics and the Custom Filter dialog print through here. Pages go
// down the rows first, then across to the next band of columns; every page repeats the
// column headers.
#include "platform/core/PrintDate.h"
#include "platform/core/Result.h"

#include <QDateTime>
#include <QMarginsF>
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QPagedPaintDevice;
class QWidget;

namespace grid {
class GridView;
}

namespace gridprint {

// Where a print job goes: the printer the user chose in the print dialog, or null when
// the dialog was cancelled. Tests install a provider that prints to a PDF file.
using DeviceProvider = std::function<std::unique_ptr<QPagedPaintDevice>(QWidget* parent, const QString& jobTitle)>;
// Installs a provider; an empty one restores the print dialog. Returns the previous one.
DeviceProvider SetDeviceProvider(DeviceProvider provider);
// The print dialog's printer (or the installed provider's device).
std::unique_ptr<QPagedPaintDevice> ChooseDevice(QWidget* parent, const QString& jobTitle);

// The five footer lines under every printed grid: a rights reservation and a disclaimer.
QStringList LegalNotice();

// The page header has three lines and the footer six below its date and page number line,
// each with a left, a centre and a right cell.
inline constexpr int kHeaderLines = 3;
inline constexpr int kFooterLines = 6;
using LineCells = std::array<QString, 3>;
using HeaderCells = std::array<LineCells, kHeaderLines>;
using FooterCells = std::array<LineCells, kFooterLines>;

struct Page {
    QString title;        // header line 1, bold (in place of that line's centre cell)
    QString dateText;     // header line 3 (in place of its centre cell), and the footer's left corner
    QStringList footer;   // footer lines, centred (in place of those lines' centre cells)
    HeaderCells header{}; // the kept cells of Page Setup; empty cells print nothing
    FooterCells footerCells{};
    // Shrinks the print (down to 40 %) so that every column fits across one page, rather
    // than continuing the columns on further pages.
    bool fitToWidth = false;
};

// The pages a job prints, in order: from and to are each clamped into 1..pageCount and
// the range runs backwards when from lies above to. Empty when there is no page.
std::vector<int> PageOrder(int from, int to, int pageCount);

// Prints the grid on the device's pages: every row, or only the selected rows when the
// device is a printer set to print the selection, and only the printer's page range when
// it has one. Fails with `failureMessage` when the device cannot be painted on. A job shows
// its status box page by page; a preview (`forPreview`) draws its pages without one.
// To a PDF file the pages go under its name whole, through the safe saver, once the last is
// drawn (see PrintedFile); a job the program's ending stops, or that fails, writes nothing and
// fails saying so. A printer's job stopped so ends whole with the page it is on.
Result PrintGrid(grid::GridView& grid, QPagedPaintDevice& device, const Page& page, const QString& failureMessage,
                 bool forPreview = false);

// The message of a job that cannot start.
QString StartFailureMessage();

// Page setup kept in a profile section: orientation, margins (millimetres) and the
// header and footer cells.
struct PageSetup {
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins{12.7, 12.7, 12.7, 12.7};
    HeaderCells header{};
    FooterCells footer{};
};
PageSetup LoadPageSetup(const QString& section);
void SavePageSetup(const QString& section, const PageSetup& setup);
// The page with the setup's header and footer cells.
Page WithCells(Page page, const PageSetup& setup);
// Lays the setup onto a device (a printer or a PDF writer).
void ApplyPageSetup(QPagedPaintDevice& device, const PageSetup& setup);
// Runs the page setup dialog on the section's values; on OK stores them. True on OK.
bool RunPageSetup(QWidget* parent, const QString& section);
// The printer set-up: the printer that the print dialogs start on for the rest of the
// session (an empty name: the system's default). True on OK.
bool RunPrinterSetup(QWidget* parent);
// The print preview of the grid with the section's page setup.
void RunPreview(QWidget* parent, grid::GridView& grid, const Page& page, const QString& section);

} // namespace gridprint
