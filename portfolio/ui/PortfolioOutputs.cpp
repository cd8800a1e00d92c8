/*
 * Produces the portfolio grid's output as text export, print, preview and summary report, and
 * hooks these into the view and its menus. Install binds the command ids to handlers that work on
 * the view, while AddOutputMenus puts the same ids into the menu. Printing and preview both start
 * from PrintPage and read the page setup section that OnPageSetup writes, so a setup change
 * reaches the next printout. The export reads the composed cell values from the view.
 */
#include "portfolio/ui/PortfolioOutputs.h"

#include "portfolio/ui/CPortfolioSummaryReportDlg.h"

#include "appservices/core/AppSettings.h"
#include "appservices/core/PryxAppBase.h"
#include "platform/core/Prompts.h"
#include "platform/core/SafeSave.h"
#include "platform/core/Text1252.h"
#include "platform/ui/PageSetupDialog.h"
#include "portfolio/core/PortfolioModel.h"
#include "portfolio/core/PortfolioSummary.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortView.h"

#include <QDir>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QFileInfo>

namespace portfolioout {

QByteArray ExportText(const CPortView& view)
{
    QByteArray out;
    const int rows = view.GetRowCount();
    const int cols = view.GetColCount();
    // Row 0 is the header and the last row is included, so a grid of 3 rows gives 4 lines. Column
    // 0 is left out.
    for (int r = 0; r <= rows; ++r) {
        for (int c = 1; c <= cols; ++c) {
            if (c > 1)
                out += '\t';
            QString text = view.ComposeStyle(r, c).GetValue();
            text.replace(QLatin1Char('\t'), QLatin1String("\\t"));
            // The pair must be replaced before the single characters: "a\r\nb" becomes "a b" here,
            // but would get two blanks if CR and LF were handled first.
            text.replace(QLatin1String("\r\n"), QLatin1String(" "));
            text.replace(QLatin1Char('\r'), QLatin1Char(' '));
            text.replace(QLatin1Char('\n'), QLatin1Char(' '));
            out += text1252::Encode(text);
        }
        out += "\r\n";
    }
    return out;
}

bool OnExport(CPortView& view)
{
    prompts::FileRequest request;
    request.caption = QStringLiteral("Export");
    request.filter = QStringLiteral("Text Files (*.txt);;All Files (*)");
    request.defaultSuffix = QStringLiteral("txt");
    const QString path = prompts::Service().SaveFile(request);
    if (path.isEmpty())
        return false;
    if (const Result written = safesave::WriteFile(path, ExportText(view)); !written) {
        // The system's reason (a full disk, a folder that cannot be written) under the usual line.
        prompts::Show(QStringLiteral("File %1 could not be opened!\n").arg(QDir::toNativeSeparators(path)) + written.message);
        return false;
    }
    return true;
}

bool OnSummaryReport(CPortView& view)
{
    CPortfolioSummaryReportDlg dialog(view, &view);
    dialog.exec();
    // The dialog's path is read after it closes; an empty one means no page was shown.
    return !dialog.Path().isEmpty();
}

gridprint::Page PrintPage(const QDateTime& now)
{
    gridprint::Page page;
    page.title = QStringLiteral("Portfolio Report");
    page.dateText = gridprint::PrintDateText(now);
    page.footer = gridprint::LegalNotice();
    return page;
}

bool OnFilePrint(CPortView& view)
{
    // The header's time is that of each print.
    const gridprint::Page page = PrintPage(QDateTime::currentDateTime());
    std::unique_ptr<QPagedPaintDevice> device = gridprint::ChooseDevice(&view, page.title);
    if (!device)
        return false;
    // The kept setup is applied after the device has been chosen, so it goes on top of what the
    // print dialog set. Cancelling leaves before any setup is read.
    const gridprint::PageSetup setup = gridprint::LoadPageSetup(kPageSetupSection);
    gridprint::ApplyPageSetup(*device, setup);
    const Result printed = gridprint::PrintGrid(view, *device, gridprint::WithCells(page, setup), gridprint::StartFailureMessage());
    if (!printed)
        prompts::Show(printed.message);
    return printed.ok;
}

void OnPrintPreview(CPortView& view)
{
    gridprint::RunPreview(&view, view, PrintPage(QDateTime::currentDateTime()), kPageSetupSection);
}

bool OnPageSetup(CPortView& view)
{
    // The title (header line 1), the time (line 3) and the notice (footer lines 1 to 5) are
    // written by each printout; the other cells keep what is set here.
    if (!gridprint::RunPageSetupWithCells(&view, kPageSetupSection, {1, 3}, {1, 2, 3, 4, 5}))
        return false;
    view.viewport()->update();
    return true;
}

void Install(CPortView& view)
{
    // The handlers capture this pointer by value, so they must not be run once the view is gone.
    CPortView* v = &view;
    view.OnCommand(kCmdExport, [v] { OnExport(*v); });
    view.OnCommand(kCmdSummaryReport, [v] { OnSummaryReport(*v); });
    view.OnCommand(kCmdPrint, [v] { OnFilePrint(*v); });
    view.OnCommand(kCmdPrintPreview, [v] { OnPrintPreview(*v); });
    view.OnCommand(kCmdPageSetup, [v] { OnPageSetup(*v); });
}

std::vector<MenuItem> AddOutputMenus(std::vector<MenuItem> menu)
{
    auto item = [](int id, const char* text) { return MenuItem{id, QString::fromLatin1(text), {}, {}}; };
    for (MenuItem& popup : menu) {
        if (popup.text != QLatin1String("&File") || !popup.IsPopup())
            continue;
        // After the portfolio's own file commands, before the frame's.
        auto at = popup.items.begin();
        // The items go behind the first separator, or at the end if there is none: New, Open,
        // separator, Exit becomes New, Open, separator, the four commands, an empty item, Exit.
        while (at != popup.items.end() && !at->IsSeparator())
            ++at;
        if (at != popup.items.end())
            ++at;
        const std::vector<MenuItem> printing = {item(kCmdPrint, "&Print"), item(kCmdPrintPreview, "Prin&t Preview"),
                                                item(kCmdPageSetup, "P&age Setup"), item(kCmdExport, "Export..."), MenuItem{}};
        popup.items.insert(at, printing.begin(), printing.end());
        break;
    }
    const MenuItem reports{0, QStringLiteral("&Reports"),
                           {item(kCmdSummaryReport, "&Portfolio Summary Report..."), item(38043, "&Transaction Report...")}, {}};
    // This insertion waits until the loop is done, because growing `menu` could invalidate the
    // loop's iterators. "Reports" goes before "Help" when that is the last menu, and otherwise at
    // the end, also for an empty menu.
    auto help = menu.end();
    if (!menu.empty() && menu.back().text == QLatin1String("&Help"))
        --help;
    menu.insert(help, reports);
    return menu;
}

} // namespace portfolioout
