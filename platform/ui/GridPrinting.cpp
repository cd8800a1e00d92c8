#include "platform/ui/GridPrinting.h"

#include "platform/ui/GridView.h"

#include "platform/core/Profile.h"
#include "platform/core/ProgramEnding.h"
#include "platform/core/Prompts.h"
#include "platform/ui/PrintedFile.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <QElapsedTimer>
#include <QPageSetupDialog>
#include <QWindow>
#include <QPrintPreviewDialog>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace gridprint {
namespace {

DeviceProvider& Provider()
{
    static DeviceProvider provider;
    return provider;
}

QString& ChosenPrinterName()
{
    static QString name;
    return name;
}

std::unique_ptr<QPagedPaintDevice> PrintDialogDevice(QWidget* parent, const QString& jobTitle)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobTitle);
    if (!ChosenPrinterName().isEmpty())
        printer->setPrinterName(ChosenPrinterName());
    QPrintDialog dialog(printer.get(), parent);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, true);
    dialog.setMinMax(1, 65535);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return printer;
}

// The box shown while a job prints: what prints, where, and the page being printed.
// Cancel only closes the box; the job goes on to its end.
// It lives on the print's stack, so no window is its parent: a window's close must never
// delete it. It is kept above `owner`'s window all the same.
class PrintingStatusBox : public QDialog {
public:
    PrintingStatusBox(QWidget* owner, const QString& document, const QPagedPaintDevice& device, const QString& file)
    {
        setObjectName(QStringLiteral("printingStatus"));
        setWindowTitle(QApplication::applicationDisplayName());
        // While the job prints only this box takes input (its Cancel); the windows behind
        // it keep drawing but cannot be used to change what is being printed.
        setWindowModality(Qt::ApplicationModal);
        if (owner && owner->window()->windowHandle()) {
            winId();
            windowHandle()->setTransientParent(owner->window()->windowHandle());
        }
        auto* layout = new QVBoxLayout(this);
        // The printer chosen in the print dialog; printing to a file, the PDF writer that
        // makes it (the dialog's "Print to File" names no printer).
        QString printerName = QStringLiteral("PDF Writer"), port;
        if (auto* printer = dynamic_cast<const QPrinter*>(&device)) {
            if (!printer->printerName().isEmpty())
                printerName = printer->printerName();
            port = file.isEmpty() ? QStringLiteral("on %1").arg(printerName)
                                  : QStringLiteral("to %1").arg(QFileInfo(file).fileName().left(260));
        }
        for (const QString& line : {QStringLiteral("Printing"), document.left(31), QStringLiteral("on the"), printerName, port})
            if (!line.isEmpty())
                layout->addWidget(new QLabel(line, this), 0, Qt::AlignHCenter);
        m_page = new QLabel(this);
        m_page->setObjectName(QStringLiteral("printingPage"));
        layout->addWidget(m_page, 0, Qt::AlignHCenter);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        layout->addWidget(cancel, 0, Qt::AlignHCenter);
    }
    void ShowPage(int number)
    {
        m_page->setText(QString::asprintf("Page %u", unsigned(number)));
        if (!isVisible() && !m_closed) {
            show();
            // A new window is drawn once the window system has mapped it: give it the
            // moment it needs before the first page, so the box is never an empty frame.
            QElapsedTimer waited;
            waited.start();
            while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < 1000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        // One turn of the event loop per page: the box repaints, Cancel can be pressed and
        // the other windows redraw instead of freezing until the last page.
        QCoreApplication::processEvents();
    }
    void reject() override
    {
        m_closed = true;
        QDialog::reject();
    }

private:
    QLabel* m_page;
    bool m_closed = false;
};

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

std::vector<int> PageOrder(int from, int to, int pageCount)
{
    std::vector<int> pages;
    if (pageCount < 1)
        return pages;
    from = std::clamp(from, 1, pageCount);
    to = std::clamp(to, 1, pageCount);
    const int step = to >= from ? 1 : -1;
    for (int p = from;; p += step) {
        pages.push_back(p);
        if (p == to)
            break;
    }
    return pages;
}

QString StartFailureMessage()
{
    return QStringLiteral("Could not start print job.");
}

namespace {
// "Header1Left" ... "Footer6Right": one profile key per cell.
QString CellKey(const char* part, int line, int cell)
{
    static const char* const sides[] = {"Left", "Centre", "Right"};
    return QStringLiteral("%1%2%3").arg(QLatin1String(part)).arg(line + 1).arg(QLatin1String(sides[cell]));
}
} // namespace

PageSetup LoadPageSetup(const QString& section)
{
    Profile& profile = Profile::User();
    PageSetup setup;
    if (profile.GetInt(section, QStringLiteral("Landscape"), 0))
        setup.orientation = QPageLayout::Landscape;
    auto margin = [&](const char* key, double fallback) {
        const int tenths = profile.GetInt(section, QString::fromLatin1(key), int(fallback * 10));
        return std::clamp(tenths / 10.0, 0.0, 100.0);
    };
    setup.margins = QMarginsF(margin("MarginLeft", setup.margins.left()), margin("MarginTop", setup.margins.top()),
                              margin("MarginRight", setup.margins.right()),
                              margin("MarginBottom", setup.margins.bottom()));
    for (int line = 0; line < kHeaderLines; ++line)
        for (int c = 0; c < 3; ++c)
            setup.header[size_t(line)][size_t(c)] = profile.GetString(section, CellKey("Header", line, c), QString());
    for (int line = 0; line < kFooterLines; ++line)
        for (int c = 0; c < 3; ++c)
            setup.footer[size_t(line)][size_t(c)] = profile.GetString(section, CellKey("Footer", line, c), QString());
    return setup;
}

void SavePageSetup(const QString& section, const PageSetup& setup)
{
    Profile& profile = Profile::User();
    profile.WriteInt(section, QStringLiteral("Landscape"), setup.orientation == QPageLayout::Landscape ? 1 : 0);
    profile.WriteInt(section, QStringLiteral("MarginLeft"), int(setup.margins.left() * 10 + 0.5));
    profile.WriteInt(section, QStringLiteral("MarginTop"), int(setup.margins.top() * 10 + 0.5));
    profile.WriteInt(section, QStringLiteral("MarginRight"), int(setup.margins.right() * 10 + 0.5));
    profile.WriteInt(section, QStringLiteral("MarginBottom"), int(setup.margins.bottom() * 10 + 0.5));
    auto cell = [&](const QString& key, const QString& text) {
        if (text.isEmpty())
            profile.Remove(section, key);
        else
            profile.WriteString(section, key, text);
    };
    for (int line = 0; line < kHeaderLines; ++line)
        for (int c = 0; c < 3; ++c)
            cell(CellKey("Header", line, c), setup.header[size_t(line)][size_t(c)]);
    for (int line = 0; line < kFooterLines; ++line)
        for (int c = 0; c < 3; ++c)
            cell(CellKey("Footer", line, c), setup.footer[size_t(line)][size_t(c)]);
}

Page WithCells(Page page, const PageSetup& setup)
{
    page.header = setup.header;
    page.footerCells = setup.footer;
    return page;
}

void ApplyPageSetup(QPagedPaintDevice& device, const PageSetup& setup)
{
    QPageLayout layout = device.pageLayout();
    layout.setOrientation(setup.orientation);
    layout.setUnits(QPageLayout::Millimeter);
    layout.setMinimumMargins(QMarginsF());
    layout.setMargins(setup.margins);
    device.setPageLayout(layout);
}

bool RunPageSetup(QWidget* parent, const QString& section)
{
    QPrinter printer(QPrinter::HighResolution);
    ApplyPageSetup(printer, LoadPageSetup(section));
    QPageSetupDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    PageSetup setup;
    setup.orientation = printer.pageLayout().orientation();
    setup.margins = printer.pageLayout().margins(QPageLayout::Millimeter);
    SavePageSetup(section, setup);
    return true;
}

bool RunPrinterSetup(QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("printSetup"));
    dialog.setWindowTitle(QStringLiteral("Print Setup"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    auto* printers = new QComboBox(&dialog);
    printers->setObjectName(QStringLiteral("printerName"));
    printers->addItems(QPrinterInfo::availablePrinterNames());
    const QString current = ChosenPrinterName().isEmpty() ? QPrinterInfo::defaultPrinterName() : ChosenPrinterName();
    printers->setCurrentIndex(std::max(0, printers->findText(current)));
    printers->setEnabled(printers->count() > 0);
    form->addRow(QStringLiteral("&Name:"), printers);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    ChosenPrinterName() = printers->currentText();
    return true;
}

void RunPreview(QWidget* parent, grid::GridView& grid, const Page& page, const QString& section)
{
    QPrinter printer(QPrinter::HighResolution);
    ApplyPageSetup(printer, LoadPageSetup(section));
    QPrintPreviewDialog dialog(&printer, parent);
    const Page withCells = WithCells(page, LoadPageSetup(section));
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* target) {
        // The preview lays its pages out inside its own event handling: no status box
        // and no turn of the event loop between pages there. Its Print comes here too.
        if (const Result printed = PrintGrid(grid, *target, withCells, StartFailureMessage(), true); !printed)
            prompts::Show(printed.message, {}, prompts::Buttons::Ok, prompts::Icon::Warning);
    });
    dialog.exec();
}

Result PrintGrid(grid::GridView& grid, QPagedPaintDevice& device, const Page& page, const QString& failureMessage,
                 bool forPreview)
{
    // A print to a PDF file is drawn into memory, and put under its name only once whole.
    PrintedFile output(device);
    QPagedPaintDevice& target = output.Device();
    QPainter painter;
    if (!output.Begin(painter))
        return Result::Fail(failureMessage);

    const int width = target.width();
    const int height = target.height();
    // Lay the page out in screen pixels, scaled to the device.
    double scale = std::max(0.1, double(target.logicalDpiX()) / 96.0);
    if (page.fitToWidth) {
        int gridWidth = 0;
        for (int c = 0; c <= grid.GetColCount(); ++c)
            gridWidth += grid.GetColWidth(c);
        if (gridWidth > width / scale)
            scale *= std::max(0.4, (width / scale) / gridWidth);
    }
    const int logicalWidth = int(width / scale);
    const int logicalHeight = int(height / scale);

    // Pixel sizes: the painter is already scaled from screen pixels to the device.
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(11);
    const QFontMetrics metrics(font);
    const int lineHeight = metrics.height() + 2;
    const int headerHeight = lineHeight * 4;
    // The footer's lines: the notice's, or as many as hold a kept cell.
    int footerLines = int(page.footer.size());
    for (int line = 0; line < kFooterLines; ++line)
        for (const QString& text : page.footerCells[size_t(line)])
            if (!text.isEmpty())
                footerLines = std::max(footerLines, line + 1);
    const int footerHeight = lineHeight * (footerLines + 2);
    const QSize body(logicalWidth, std::max(lineHeight, logicalHeight - headerHeight - footerHeight));

    auto* printer = dynamic_cast<QPrinter*>(&device);
    const bool selection = printer && printer->printRange() == QPrinter::Selection;
    const int pages = std::max(1, grid.BeginPrinting(body, selection));
    int from = 1, to = pages;
    if (printer && printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0) {
        from = printer->fromPage();
        to = printer->toPage() > 0 ? printer->toPage() : pages;
    }
    PrintingStatusBox status(grid.window(), page.title, device, output.Target());
    // The program told to end while the job prints: the job ends with the page it is on, its
    // document ended whole (a file's then not written at all), before the close may take the
    // windows away.
    bool ending = false;
    const programending::Work work([&ending] { ending = true; });
    bool first = true;
    const std::vector<int> order = PageOrder(from, to, pages);
    int drawn = 0;
    for (int number : order) {
        if (ending && !first)
            break;
        const int p = number - 1;
        if (!forPreview)
            status.ShowPage(number);
        if (!first && !target.newPage()) {
            grid.EndPrinting();
            painter.end();
            // A PDF file's page is refused when the file cannot be written: it says why.
            if (const Result refused = output.Refused(); !refused)
                return refused;
            return Result::Fail(failureMessage);
        }
        first = false;
        painter.save();
        painter.scale(scale, scale);
        painter.setFont(font);
        QFont bold = font;
        bold.setBold(true);
        painter.setFont(bold);
        painter.drawText(QRect(0, 0, logicalWidth, lineHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                         page.title.isEmpty() ? page.header[0][1] : page.title);
        painter.setFont(font);
        for (int line = 0; line < kHeaderLines; ++line) {
            const QRect r(0, lineHeight * line, logicalWidth, lineHeight);
            const LineCells& cells = page.header[size_t(line)];
            painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, cells[0]);
            painter.drawText(r, Qt::AlignRight | Qt::AlignVCenter, cells[2]);
            if (line == 1 || (line == 2 && page.dateText.isEmpty()))
                painter.drawText(r, Qt::AlignHCenter | Qt::AlignVCenter, cells[1]);
        }
        painter.drawText(QRect(0, lineHeight * 2, logicalWidth, lineHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                         page.dateText);

        painter.save();
        painter.translate(0, headerHeight);
        painter.setClipRect(QRect(QPoint(0, 0), body));
        grid.PrintPage(painter, p);
        painter.restore();

        int y = logicalHeight - footerHeight + lineHeight / 2;
        painter.drawText(QRect(0, y, logicalWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, page.dateText);
        painter.drawText(QRect(0, y, logicalWidth, lineHeight), Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("%1/%2").arg(p + 1).arg(pages));
        y += lineHeight;
        for (int line = 0; line < footerLines; ++line) {
            const QRect r(0, y, logicalWidth, lineHeight);
            const LineCells none{};
            const LineCells& cells = line < kFooterLines ? page.footerCells[size_t(line)] : none;
            painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, cells[0]);
            painter.drawText(r, Qt::AlignHCenter | Qt::AlignVCenter,
                             line < int(page.footer.size()) ? page.footer[line] : cells[1]);
            painter.drawText(r, Qt::AlignRight | Qt::AlignVCenter, cells[2]);
            y += lineHeight;
        }
        painter.restore();
        ++drawn;
    }
    grid.EndPrinting();
    painter.end();
    if (output.ToFile() && drawn < int(order.size()))
        return Result::Fail(output.StoppedText());
    return output.Place(drawn);
}

} // namespace gridprint
