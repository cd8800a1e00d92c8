#pragma once
// Printing a grid on pages with a header and the publisher's notice in the footer, as
// the Custom Filter dialog prints its lines and the company list that passed them.
#include "platform/core/Result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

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

// The date and time of a printout: "Dec 13, 2026 05:07 PM".
QString PrintDateText(const QDateTime& time);

// The five footer lines under every printed grid: a rights reservation and a disclaimer.
QStringList LegalNotice();

struct Page {
    QString title;        // header line 1, bold
    QString dateText;     // header line 3, and the footer's left corner
    QStringList footer;   // footer lines, centred
};

// Prints every row of the grid on the device's pages. Fails with `failureMessage` when
// the device cannot be painted on.
Result PrintGrid(grid::GridView& grid, QPagedPaintDevice& device, const Page& page, const QString& failureMessage);

} // namespace gridprint
