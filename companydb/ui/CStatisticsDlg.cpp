/*
 * Computes a statistics table from a company list's records and shows, prints and exports it. The
 * dialog's constructor has its grid take the list's columns and records once, under the table
 * lock; the resulting rows then belong to the grid, which acts as its own model. Printing draws
 * that same grid and export reads its rows, so both give the figures on screen even if prices
 * change meanwhile. The export choices are kept in the user's profile.
 */
#include "companydb/ui/CStatisticsDlg.h"

#include "appservices/core/PryxAppBase.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLView.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/core/SafeSave.h"
#include "platform/ui/GridPrinting.h"
#include "platform/ui/HelpPopups.h"

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {
const QString kExportSection = QStringLiteral("Export");
} // namespace

CStatisticsCtrl::CStatisticsCtrl(QWidget* parent) : grid::GridView(parent)
{
    StandardStyle().SetControl(grid::kStaticTextControl);
    const QStringList headings = StatisticsHeadings();
    // Row 0 is stored here as cell styles because GetStyleRowCol answers for data rows only. The
    // list of headings must hold at least seven entries, since it is indexed directly.
    for (int c = 1; c <= 7; ++c) {
        grid::GridStyle header;
        header.SetValue(headings[c - 1]);
        SetStyleRowCol(0, c, header);
    }
}

void CStatisticsCtrl::Initialise(const CQLView& view)
{
    std::vector<ColumnId> columns;
    QStringList headings;
    // Ids and captions are gathered in step, so entry i of both lists describes the same column;
    // grid column 1 is columnIds[0].
    for (int c = 1; c <= view.columnCount; ++c) {
        columns.push_back(view.columnIds[size_t(c - 1)]);
        headings << view.ComposeStyle(0, c).GetValue();
    }
    {
        // The lock must last until ComputeStatistics returns: the pointers collected here are
        // borrowed from the table, which owns the records. They come from the whole table, not
        // from VisibleRecords().
        std::lock_guard<std::recursive_mutex> lock(view.tableLock);
        std::vector<const CompanyRecord*> records;
        for (const auto& r : view.table.Records())
            records.push_back(r.get());
        m_rows = ComputeStatistics(records, columns, headings);
    }
    // Set after m_rows is filled, so the first cells the grid asks for already have their figures.
    SetGridModel(this);
    // Every figure shows whole, with its two decimals: a column is as wide as its widest
    // text (a volume in the billions as much as a price), never narrower than the default.
    const QFontMetrics metrics(FontFor(StandardStyle()));
    const QStringList titles = StatisticsHeadings();
    for (int c = 1; c <= 7; ++c) {
        int widest = metrics.horizontalAdvance(titles.value(c - 1));
        for (const StatisticsRow& row : m_rows)
            widest = std::max(widest, metrics.horizontalAdvance(row.cells.value(c - 1)));
        // With 12 pixels of padding, a widest text of 110 gives 122, while one of 50 gives 62 and
        // is raised to 74; the first column starts at 200.
        SetColWidth(c, std::max(c == 1 ? 200 : 74, widest + 12));
    }
    Redraw();
}

int CStatisticsCtrl::TableWidth() const
{
    // Besides the seven columns, this counts the row header, the frame on both sides and a
    // vertical scroll bar, so that the bar does not take its width from the last column.
    int width = GetColWidth(0) + 2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    for (int c = 1; c <= 7; ++c)
        width += GetColWidth(c);
    return width;
}

void CStatisticsCtrl::GetStyleRowCol(int row, int col, grid::GridStyle& style) const
{
    // Outside the data the style is left untouched, which lets the headings of row 0 through.
    if (row < 1 || row > int(m_rows.size()) || col < 1 || col > 7)
        return;
    const StatisticsRow& r = m_rows[size_t(row - 1)];
    style.SetValue(r.cells.value(col - 1));
    // NaN stands for "no figure", because zero is a valid one. A short row gives NaN here and an
    // empty text above, so such a cell stays blank.
    if (const double figure = r.figures.value(col - 1, std::nan("")); !std::isnan(figure))
        style.SetFigure(figure);
    if (col > 1)
        style.SetHorizontalAlignment(Qt::AlignRight);
}

CStatisticsDlg::CStatisticsDlg(CQLView& view, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Statistics Report"));
    // Override cursors stack, so this call needs its matching restore at the end of the
    // constructor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    const CQLChildFrame* frame = view.Frame();
    m_title = new QLabel(frame ? frame->windowTitle() : QString());
    m_title->setAlignment(Qt::AlignCenter);
    const int64_t stamp = theApp().Settings().intradayPricesDate;
    const QDateTime prices = QDateTime::fromSecsSinceEpoch(stamp);
    // Without a usable date only the label's prefix is shown. The C locale keeps the month name in
    // English whatever the user's settings.
    m_date = new QLabel(QStringLiteral(" Prices as of: ") +
                        (HasDataDate(stamp) ? QLocale::c().toString(prices, QStringLiteral("MMM dd, yyyy")) : QString()));
    top->addWidget(m_title, 1);
    top->addWidget(m_date);
    layout->addLayout(top);
    m_grid = new CStatisticsCtrl;
    m_grid->Initialise(view);
    layout->addWidget(m_grid, 1);
    auto* buttons = new QHBoxLayout;
    auto* exportButton = new QPushButton(QStringLiteral("&Export..."));
    auto* print = new QPushButton(QStringLiteral("&Print ..."));
    auto* close = new QPushButton(QStringLiteral("&Close"));
    // Close keeps the dialog's automatic default, so Enter closes the report rather than starting
    // an export or a print.
    for (QPushButton* b : {exportButton, print})
        b->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(exportButton);
    buttons->addWidget(print);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(exportButton, &QPushButton::clicked, this, &CStatisticsDlg::OnExport);
    connect(print, &QPushButton::clicked, this, &CStatisticsDlg::OnPrint);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Wide enough for the whole table where the screen allows.
    const int margins = layout->contentsMargins().left() + layout->contentsMargins().right();
    const int screenWidth = screen() ? screen()->availableGeometry().width() : 1024;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. On a screen 700 wide, 660 is raised to 760; on one 1920 wide the limit is 1880.
    resize(std::clamp(m_grid->TableWidth() + margins, 760, std::max(760, screenWidth - 40)), 520);
    QApplication::restoreOverrideCursor();
}

QString CStatisticsDlg::Title() const
{
    return m_title->text();
}

void CStatisticsDlg::OnExport()
{
    CExportStatistics options(*this);
    options.exec();
}

void CStatisticsDlg::OnPrint()
{
    std::unique_ptr<QPagedPaintDevice> device = gridprint::ChooseDevice(this, Title());
    // No device means there is nothing to print on, so the method ends without a message.
    if (!device)
        return;
    gridprint::Page page;
    page.title = Title();
    page.dateText = gridprint::PrintDateText(QDateTime::currentDateTime());
    page.footer = gridprint::LegalNotice();
    const Result printed = gridprint::PrintGrid(*m_grid, *device, page, gridprint::StartFailureMessage());
    if (!printed)
        prompts::Show(printed.message);
}

CExportStatistics::CExportStatistics(CStatisticsDlg& statistics) : QDialog(&statistics), m_statistics(statistics)
{
    setWindowTitle(QStringLiteral("Export Options"));
    auto* layout = new QVBoxLayout(this);
    m_headings = new QCheckBox(QStringLiteral("&Export Headings"));
    auto* group = new QGroupBox(QStringLiteral("Format"));
    auto* groupLayout = new QVBoxLayout(group);
    m_comma = new QRadioButton(QStringLiteral("Comma &Delimited"));
    m_tab = new QRadioButton(QStringLiteral("&Tab Delimited"));
    // Sharing the group box as parent makes the two buttons exclusive, so the code elsewhere need
    // only ask whether the comma one is checked.
    groupLayout->addWidget(m_comma);
    groupLayout->addWidget(m_tab);
    layout->addWidget(m_headings);
    layout->addWidget(group);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));
    layout->addWidget(box);

    const Profile& profile = Profile::User();
    // Headings and tabs are the defaults; a stored Delimiter of 0 means comma and any other value
    // means tab. Setting the buttons here writes nothing back, as clicked fires for the user's
    // clicks, not for setChecked.
    m_headings->setChecked(profile.GetInt(kExportSection, QStringLiteral("ExportHeadings"), 1) != 0);
    (profile.GetInt(kExportSection, QStringLiteral("Delimiter"), 1) == 0 ? m_comma : m_tab)->setChecked(true);

    connect(m_headings, &QCheckBox::clicked, this, &CExportStatistics::StoreChoices);
    connect(m_comma, &QRadioButton::clicked, this, &CExportStatistics::StoreChoices);
    connect(m_tab, &QRadioButton::clicked, this, &CExportStatistics::StoreChoices);
    // The dialog closes whatever Export returns.
    connect(box, &QDialogButtonBox::accepted, this, [this] {
        Export();
        accept();
    });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // F1 or a right click on a choice shows its pop-up help (dialog 545).
    HelpPopups::Install(this, {{m_headings, 0x82210000u + 1407}, {m_comma, 0x82210000u + 1409}, {m_tab, 0x82210000u + 1408}},
                        [] { return theApp().Settings().installFolder; });
}

// Runs at each click, so the choices are remembered even when the dialog is then cancelled.
void CExportStatistics::StoreChoices()
{
    Profile& profile = Profile::User();
    profile.WriteInt(kExportSection, QStringLiteral("ExportHeadings"), m_headings->isChecked() ? 1 : 0);
    profile.WriteInt(kExportSection, QStringLiteral("Delimiter"), m_comma->isChecked() ? 0 : 1);
}

// Returns false both when no file was chosen, silently, and when writing failed, after a message.
bool CExportStatistics::Export()
{
    const bool tab = !m_comma->isChecked();
    prompts::FileRequest request;
    request.filter = tab ? QStringLiteral("Tab delimited (*.txt);;All Files (*)")
                         : QStringLiteral("Comma Separated Values (*.csv);;All Files (*)");
    request.defaultSuffix = tab ? QStringLiteral("txt") : QStringLiteral("csv");
    const QString path = prompts::Service().SaveFile(request);
    if (path.isEmpty())
        return false;
    std::vector<QStringList> rows;
    // The cells' display texts are exported, not the numeric figures, so the file has the same
    // rounding as the table.
    for (const StatisticsRow& row : m_statistics.Grid().Rows())
        rows.push_back(row.cells);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QByteArray text = StatisticsExportText(StatisticsHeadings(), rows,
                                                 tab ? QStringLiteral("\t") : QStringLiteral(","),
                                                 m_headings->isChecked());
    const Result written = safesave::WriteFile(path, text);
    // Restored before the result is tested, so the failure message does not appear under a wait
    // cursor.
    QApplication::restoreOverrideCursor();
    if (!written) {
        prompts::Show(QStringLiteral("Cannot open ExportStatistics file"), QString(), prompts::Buttons::Ok,
                      prompts::Icon::Warning);
        return false;
    }
    return true;
}
