/*
 * Prints a grid page by page with a title, a date and footer lines around it. ChooseDevice
 * supplies the device, from the installed provider or else from the print dialog, and PrintGrid
 * draws on it with the texts of the page. PrintGrid lays everything out in 96 dpi screen pixels
 * that the painter scales to the device, and brackets the grid's PrintPage calls with
 * BeginPrinting and EndPrinting.
 */
#include "screening/ui/GridPrinting.h"

#include "platform/ui/GridView.h"

#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace gridprint {
namespace {

// Holds the one provider, created empty at first use; it is returned by reference so that
// SetDeviceProvider can replace it.
DeviceProvider& Provider()
{
    static DeviceProvider provider;
    return provider;
}

std::unique_ptr<QPagedPaintDevice> PrintDialogDevice(QWidget* parent, const QString& jobTitle)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobTitle);
    QPrintDialog dialog(printer.get(), parent);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, true);
    dialog.setMinMax(1, 65535);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return printer;
}

} // namespace

DeviceProvider SetDeviceProvider(DeviceProvider provider)
{
    DeviceProvider previous = std::move(Provider());
    Provider() = std::move(provider);
    return previous;
}

std::unique_ptr<QPagedPaintDevice> ChooseDevice(QWidget* parent, const QString& jobTitle)
{
    if (Provider())
        return Provider()(parent, jobTitle);
    return PrintDialogDevice(parent, jobTitle);
}

// The AP in the pattern also switches hh to the twelve-hour clock, so 17:07 prints as 05:07 PM.
QString PrintDateText(const QDateTime& time)
{
    // Month names in English whatever the user's locale: the printout's own wording.
    return QLocale::c().toString(time, QStringLiteral("MMM dd, yyyy hh:mm AP"));
}

QStringList LegalNotice()
{
    return {
        QStringLiteral("Copyright Marrowby Publishing. All rights reserved. Reproduction or redistribution of this"),
        QStringLiteral("material in any form is prohibited without the publisher's written permission."),
        QStringLiteral("The data is obtained from sources believed to be reliable, but is provided without"),
        QStringLiteral("warranties of any kind. The publisher is not responsible for any errors or omissions and"),
        QStringLiteral("nothing herein is a recommendation to buy or sell any security."),
    };
}

Result PrintGrid(grid::GridView& grid, QPagedPaintDevice& device, const Page& page, const QString& failureMessage)
{
    QPainter painter;
    if (!painter.begin(&device))
        return Result::Fail(failureMessage);

    const int width = device.width();
    const int height = device.height();
    // Lay the page out in screen pixels, scaled to the device.
    const double scale = std::max(0.1, double(device.logicalDpiX()) / 96.0);
    // At 600 dpi the scale is 6.25, so a device 5100 dots wide becomes 816 pixels. The lower bound
    // of 0.1 on the scale keeps these divisions away from zero.
    const int logicalWidth = int(width / scale);
    const int logicalHeight = int(height / scale);

    // Pixel sizes: the painter is already scaled from screen pixels to the device.
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(11);
    const QFontMetrics metrics(font);
    const int lineHeight = metrics.height() + 2;
    const int headerHeight = lineHeight * 4;
    // One line more than the footer text, and at least two: five lines give six line heights. The
    // spare line leaves room for the half-line gap above the text.
    const int footerHeight = lineHeight * (std::max<int>(1, int(page.footer.size())) + 1);
    const QSize body(logicalWidth, std::max(lineHeight, logicalHeight - headerHeight - footerHeight));

    // A page count of 0 is raised to 1, so the title and footer are printed even then.
    const int pages = std::max(1, grid.BeginPrinting(body));
    for (int p = 0; p < pages; ++p) {
        // The first page is open after begin(), so newPage() is needed only from the second on.
        // When it fails, the grid's printing is ended here too, because this return skips the
        // calls at the end.
        if (p > 0 && !device.newPage()) {
            grid.EndPrinting();
            painter.end();
            return Result::Fail(failureMessage);
        }
        painter.save();
        painter.scale(scale, scale);
        painter.setFont(font);
        QFont bold = font;
        bold.setBold(true);
        painter.setFont(bold);
        painter.drawText(QRect(0, 0, logicalWidth, lineHeight), Qt::AlignHCenter | Qt::AlignVCenter, page.title);
        painter.setFont(font);
        painter.drawText(QRect(0, lineHeight * 2, logicalWidth, lineHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                         page.dateText);

        // The inner save confines the shift and the clip to the grid; the footer below is placed
        // from the top of the page again.
        painter.save();
        painter.translate(0, headerHeight);
        painter.setClipRect(QRect(QPoint(0, 0), body));
        grid.PrintPage(painter, p);
        painter.restore();

        int y = logicalHeight - footerHeight + lineHeight / 2;
        painter.drawText(QRect(0, y, logicalWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, page.dateText);
        painter.drawText(QRect(0, y, logicalWidth, lineHeight), Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("%1/%2").arg(p + 1).arg(pages));
        // y has not moved yet, so the first footer line shares its height with the date on the
        // left and the page number on the right.
        for (const QString& line : page.footer) {
            painter.drawText(QRect(0, y, logicalWidth, lineHeight), Qt::AlignHCenter | Qt::AlignVCenter, line);
            y += lineHeight;
        }
        painter.restore();
    }
    grid.EndPrinting();
    painter.end();
    return Result::Ok();
}

} // namespace gridprint
