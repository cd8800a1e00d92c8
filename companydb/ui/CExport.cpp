/*
 * Turns the companies of a list view into a delimited text file, either through the options dialog
 * or directly as a grid export. Both routes put their questions first, then build the bytes in
 * memory under the view's table lock, and write the file only after the lock is released and if no
 * stop was asked for. The dialog's choices live in the user profile, so each new dialog starts
 * from the last ones. Install ties the command ids to these routes, and FileMenuItems offers most
 * of the same ids in the menu.
 */
#include "companydb/ui/CExport.h"
#include "platform/ui/WaitCursor.h"

#include "appservices/core/PryxAppBase.h"
#include "companydb/ui/CArchiveData.h"
#include "companydb/ui/CQLView.h"
#include "platform/core/Profile.h"
#include "platform/core/ProgramEnding.h"
#include "platform/core/Prompts.h"
#include "platform/core/SafeSave.h"
#include "platform/ui/HelpPopups.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>
#include <mutex>

using namespace companyexport;

namespace {

const QString kSection = QStringLiteral("Export");

void Warn(const QString& text) { prompts::Show(text, QString(), prompts::Buttons::Ok, prompts::Icon::Warning); }
void Note(const char* text) { prompts::Show(QString::fromLatin1(text), QString(), prompts::Buttons::Ok); }

// "Note: Many programs ..." for more than 255 columns; false when the user says No.
bool ConfirmColumnCount(int columns)
{
    // Small column counts pass without a question, so callers can ask unconditionally.
    if (!NeedsColumnQuestion(columns))
        return true;
    return prompts::Show(QString::asprintf(kManyColumnsMessage, columns), QStringLiteral("Message"),
                         prompts::Buttons::YesNo, prompts::Icon::Information, prompts::Answer::Yes) ==
           prompts::Answer::Yes;
}

std::vector<ColumnId> DisplayedColumns(const CQLView& view)
{
    // Only the first columnCount entries are in display; the max guards against a negative count,
    // which would put the end before the beginning.
    return std::vector<ColumnId>(view.columnIds.begin(), view.columnIds.begin() + std::max(0, view.columnCount));
}

// Reads the captions from grid row 0, in the same order as DisplayedColumns, so each heading
// stands over its own column.
QStringList HeaderTexts(const CQLView& view)
{
    QStringList out;
    for (int c = 1; c <= view.columnCount; ++c)
        out.append(view.ComposeStyle(0, c).GetValue());
    return out;
}

} // namespace

CExport::CExport(ExportKind kind, CQLView& view, QWidget* parent) : QDialog(parent), m_nKind(kind), m_view(view)
{
    setWindowTitle(QStringLiteral("Export Options"));
    auto* layout = new QVBoxLayout(this);
    headingsBox = new QCheckBox(QStringLiteral("&Export Headings"), this);
    layout->addWidget(headingsBox);
    auto* row = new QHBoxLayout;
    auto* what = new QGroupBox(QStringLiteral("Export What"), this);
    auto* whatLayout = new QVBoxLayout(what);
    // Radio buttons exclude each other within one parent, so each pair sits in its own group box.
    // With a shared parent, picking a delimiter would clear the choice of companies.
    allButton = new QRadioButton(QStringLiteral("&All"), what);
    selectedButton = new QRadioButton(QStringLiteral("&Selected Only"), what);
    whatLayout->addWidget(allButton);
    whatLayout->addWidget(selectedButton);
    auto* format = new QGroupBox(QStringLiteral("Format"), this);
    auto* formatLayout = new QVBoxLayout(format);
    commaButton = new QRadioButton(QStringLiteral("&Comma Delimited"), format);
    tabButton = new QRadioButton(QStringLiteral("&Tab Delimited"), format);
    formatLayout->addWidget(commaButton);
    formatLayout->addWidget(tabButton);
    row->addWidget(what);
    row->addWidget(format);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Each choice is stored at once, so it survives a later Cancel.
    for (QRadioButton* b : {commaButton, tabButton})
        connect(b, &QRadioButton::clicked, this, [this] {
            ReadControls();
            Profile::User().WriteInt(kSection, QStringLiteral("Delimiter"), m_nDelimiter);
        });
    for (QRadioButton* b : {allButton, selectedButton})
        connect(b, &QRadioButton::clicked, this, [this] {
            ReadControls();
            Profile::User().WriteInt(kSection, QStringLiteral("ExportAll"), m_nExportWhat);
        });
    connect(headingsBox, &QCheckBox::clicked, this, [this] {
        ReadControls();
        Profile::User().WriteInt(kSection, QStringLiteral("ExportHeadings"), m_bExportHeadings ? 1 : 0);
    });
    // F1 and right clicks show the controls' pop-up help.
    HelpPopups::Install(this,
                        {{headingsBox, 0x8221057Au},
                         {allButton, 0x822103F3u},
                         {selectedButton, 0x822103F4u},
                         {commaButton, 0x822103F6u},
                         {tabButton, 0x822103F7u}},
                        [] { return theApp().Settings().installFolder; });
    // Runs last, since it sets the state of controls that must already exist.
    OnInitDialog();
}

void CExport::OnInitDialog()
{
    const Profile& p = Profile::User();
    // A missing entry gives 1, and any stored number other than 0 is also read as 1: a stored 5
    // means tab. The members therefore hold only 0 or 1.
    m_nDelimiter = p.GetInt(kSection, QStringLiteral("Delimiter"), 1) == 0 ? 0 : 1;
    m_bExportHeadings = p.GetInt(kSection, QStringLiteral("ExportHeadings"), 1) != 0;
    m_nExportWhat = p.GetInt(kSection, QStringLiteral("ExportAll"), 1) == 0 ? 0 : 1;
    headingsBox->setChecked(m_bExportHeadings);
    (m_nExportWhat == 0 ? allButton : selectedButton)->setChecked(true);
    (m_nDelimiter == 0 ? commaButton : tabButton)->setChecked(true);
}

void CExport::ReadControls()
{
    // One button of each pair is enough to read, because the other is checked whenever this one is
    // not.
    m_nDelimiter = commaButton->isChecked() ? 0 : 1;
    m_nExportWhat = allButton->isChecked() ? 0 : 1;
    m_bExportHeadings = headingsBox->isChecked();
}

void CExport::OnOK()
{
    ReadControls();
    RunExport();
    accept();
}

// Each early return leaves without a file, after a refused question, an unusable selection or a
// cancelled file dialog. A failure or a stop during the build ends with a message instead of a
// file.
void CExport::RunExport()
{
    const QChar d = DelimiterChar(m_nDelimiter);
    if (m_nKind == ExportKind::Spreadsheet && !ConfirmColumnCount(m_view.columnCount))
        return;
    // The choice of companies is checked before the file is asked for, so that a missing
    // selection leaves no file behind.
    CompanyChoice choice;
    {
        // The lock covers only the reading of the table and the selection. It is released before
        // any message or file dialog opens, so other users of the table do not wait for an answer.
        std::lock_guard lock(m_view.tableLock);
        choice = ChooseCompanies(m_view.table, m_nExportWhat == 1, exportcommands::SelectedRanges(m_view));
    }
    if (choice.nothingSelected) {
        Note(kNoSelectionMessage);
        return;
    }
    // Single cells are refused only for the spreadsheet; the history kinds go on with the
    // companies found in choice.records.
    if (choice.cellsSelected && m_nKind == ExportKind::Spreadsheet) {
        Note(kCellsSelectedMessage);
        return;
    }
    const QString path = exportcommands::AskExportFile(m_nDelimiter);
    if (path.isEmpty())
        return;
    QByteArray bytes;
    Result made;
    bool stopped = false;
    {
        // Every company in turn: a stop meanwhile ends the export there, the file not written.
        const programending::Job job;
        // Cursor and lock end with this block, so the messages below appear with the normal cursor
        // and the table free.
        WaitCursor wait;
        std::lock_guard lock(m_view.tableLock);
        const QString folder = theApp().Settings().dataFolder;
        const ExportStopped asked = job.StopCheck();
        // The spreadsheet case fills bytes directly and leaves this at its default, so a default
        // result has to count as success in the test further down.
        HistoryText history;
        switch (m_nKind) {
        case ExportKind::Spreadsheet:
            bytes = SpreadsheetBytes(m_view.table, choice.records, DisplayedColumns(m_view),
                                     m_bExportHeadings ? HeaderTexts(m_view) : QStringList(), d, false, asked);
            break;
        case ExportKind::MonthlyPrices:
            history = MonthlyPricesText(folder, m_view.table, choice.records, d, m_bExportHeadings, asked);
            break;
        case ExportKind::AnnualData:
            history = AnnualDataText(folder, m_view.table, choice.records, d, m_bExportHeadings, asked);
            break;
        case ExportKind::QuarterlyData:
            history = QuarterlyDataText(folder, m_view.table, choice.records, d, m_bExportHeadings, asked);
            break;
        }
        // Read once the build has returned, while the job still exists. A stopped history is not
        // encoded, as its text would be incomplete.
        stopped = job.Stopped();
        made = history.result;
        if (made && m_nKind != ExportKind::Spreadsheet && !stopped)
            bytes = Encode(history.text);
    }
    // A failure is reported ahead of a stop when both happened, and in neither case is the chosen
    // path written.
    if (!made)
        prompts::Show(made.message, {}, prompts::Buttons::Ok);
    else if (stopped)
        Note(kExportStoppedMessage);
    else
        exportcommands::WriteExportFile(path, bytes);
}

namespace exportcommands {

std::vector<SelectionRange> SelectedRanges(const CQLView& view)
{
    std::vector<SelectionRange> out;
    const int rows = view.GetRowCount(), cols = view.GetColCount();
    for (const grid::GridRange& r : view.GetSelectedRanges()) {
        // The whole table is tested first because it would also pass as full rows. In a grid of 10
        // rows and 5 columns, rows 1-10 across all columns give Table, rows 3-4 across all columns
        // give Rows, and rows 3-4 of column 2 give Cells. A single full column is Cells too. Only
        // the row limits are kept.
        if (r.left == 1 && r.right == cols && r.top == 1 && r.bottom == rows)
            out.push_back({SelectionRange::Table, r.top, r.bottom});
        else if (r.left == 1 && r.right == cols)
            out.push_back({SelectionRange::Rows, r.top, r.bottom});
        else
            out.push_back({SelectionRange::Cells, r.top, r.bottom});
    }
    return out;
}

QString AskExportFile(int delimiter)
{
    prompts::FileRequest request;
    // The filter and the suffix both follow the delimiter, so the name on offer fits the content
    // that will be written.
    request.filter = FileFilter(delimiter);
    request.defaultSuffix = DefaultExtension(delimiter);
    return prompts::Service().SaveFile(request);
}

bool WriteExportFile(const QString& path, const QByteArray& bytes)
{
    const Result saved = safesave::WriteFile(path, bytes);
    if (!saved) {
        // The system's reason (a full disk, a folder that cannot be written) under the usual line.
        Warn(QString::fromLatin1(kCannotOpenMessage) + QLatin1Char('\n') + saved.message);
        return false;
    }
    return true;
}

// Takes no account of the selection or the saved export options. The questions come before the
// lock, and the column count comes first, so a No there ends the command before a file is chosen.
void OnExportGrid(CQLView& view)
{
    if (!ConfirmColumnCount(view.columnCount))
        return;
    // The 1 stands for tab and must agree with the tab character passed to SpreadsheetBytes below.
    const QString path = AskExportFile(1);
    if (path.isEmpty())
        return;
    // A No here only leaves out the heading row; the export still runs.
    const bool headings = prompts::Show(QStringLiteral("Do you want to export column headings?"), QString(),
                                        prompts::Buttons::YesNo, prompts::Icon::Question,
                                        prompts::Answer::Yes) == prompts::Answer::Yes;
    QByteArray bytes;
    bool stopped = false;
    {
        const programending::Job job;
        WaitCursor wait;
        std::lock_guard lock(view.tableLock);
        // VisibleRows is evaluated under the lock, so the rows and the values read for them belong
        // to the same state of the table.
        bytes = SpreadsheetBytes(view.table, view.table.VisibleRows(), DisplayedColumns(view),
                                 headings ? HeaderTexts(view) : QStringList(), QLatin1Char('\t'), true, job.StopCheck());
        stopped = job.Stopped();
    }
    if (stopped)
        Note(kExportStoppedMessage);
    else
        WriteExportFile(path, bytes);
}

// The ids must be the ones Install registers, or an item would do nothing. The submenu itself has
// id 0, since it only opens its children. The grid export is registered but has no item here.
std::vector<MenuItem> FileMenuItems()
{
    auto item = [](int id, const char* text) { return MenuItem{id, QString::fromLatin1(text), {}, {}}; };
    return {
        MenuItem{0, QStringLiteral("&Export"),
                 {item(kCmdExportSpreadsheet, "Spreadsheet..."), item(kCmdExportMonthly, "Monthly Adjusted Prices..."),
                  item(kCmdExportAnnual, "Annual Historical Data..."), item(kCmdExportQuarterly, "Quarterly Data...")},
                 {}},
        item(kCmdArchiveDataset, "A&rchive Dataset..."),
        item(kCmdLoadDataset, "&Load Dataset..."),
    };
}

void Install(CQLView& view)
{
    struct Entry {
        int id;
        ExportKind kind;
    };
    for (Entry e : {Entry{kCmdExportSpreadsheet, ExportKind::Spreadsheet}, Entry{kCmdExportMonthly, ExportKind::MonthlyPrices},
                    Entry{kCmdExportAnnual, ExportKind::AnnualData}, Entry{kCmdExportQuarterly, ExportKind::QuarterlyData}})
        view.OnCommand(e.id, [&view, kind = e.kind] {
            CExport dialog(kind, view, &view);
            dialog.exec();
        });
    view.OnCommand(kCmdExportGrid, [&view] { OnExportGrid(view); });
    view.OnCommand(kCmdArchiveDataset, [&view] { datasetcommands::OnArchiveDataset(view); });
    view.OnCommand(kCmdLoadDataset, [&view] { datasetcommands::OnLoadDataset(view); });
}

} // namespace exportcommands
