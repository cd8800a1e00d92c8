/*
 * Presents company records as grid rows through two mappings: columnIds turns a display column
 * into a column id, and the table's visible rows turn a display row into a record index. Cells are
 * filled on demand, so filters, sorts and price merges change the table first and then refresh the
 * view. OnInitialUpdate has to run before the rest, as it loads the records, picks the ticker list
 * or screen and restores the saved layout. tableLock is recursive, so code holding it may call
 * methods that take it again. Reports and charts are opened by leaving data in the application
 * object and calling OnFileNew.
 */
#include "companydb/ui/CQLView.h"
#include "platform/ui/WaitCursor.h"

#include "appservices/core/PryxAppBase.h"
#include "companydb/core/ColumnDescriptions.h"
#include "companydb/core/CompanySort.h"
#include "companydb/core/IntradayPrices.h"
#include "companydb/core/StaticFileMerge.h"
#include "companydb/ui/CCustomizeColumns.h"
#include "companydb/ui/CExport.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLDoc.h"
#include "companydb/ui/CSearchByNameDlg.h"
#include "companydb/ui/CSearchByTickerDlg.h"
#include "companydb/ui/CStatisticsDlg.h"
#include "companydb/ui/CompanyCells.h"
#include "companydb/ui/CompanyListCommands.h"
#include "companydb/ui/CompanyListServices.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/ui/CArrowRowHeader.h"
#include "platform/ui/CColumnWidthDlg.h"
#include "platform/ui/CGXIconControl.h"
#include "platform/ui/CMultiLineTooltipsPlugin.h"
#include "platform/ui/GridPrinting.h"
#include "userfields/core/FormulaFields.h"
#include "userfields/core/UserDefinedFields.h"
#include "userfields/core/UserFieldDefinition.h"

#include <QApplication>
#include <QDateTime>
#include <QPagedPaintDevice>
#include <QFile>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <unordered_set>

namespace {

// These are column ids, not display positions. The annual returns are ten columns, 149 to 158, and
// the twenty user-defined columns run from 252 to 271, ending just before the alert column.
constexpr int kFirstAnnualReturn = 149;
constexpr int kLastAnnualReturn = 158;
constexpr int kFirstUserListColumn = 252;
constexpr int kTickerColumn = 2;
constexpr int kNewsColumn = 0;
constexpr int kAlertColumn = 272;
constexpr int kListReportDocType = 6;
constexpr int kSupplementPage = 6;
constexpr int kCommentaryPage = 5;
constexpr int kListFontPoints = 8;

QList<CQLView*>& ViewList()
{
    static QList<CQLView*> views;
    return views;
}

int LocalYear(int64_t seconds)
{
    // localtime_r fills the caller's own buffer, so threads do not share a result. tm_year counts
    // from 1900 (104 gives 2004), and the year is that of the local time zone.
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_year + 1900;
}

} // namespace

// Sets up the default column order and binds the menu commands to this view. columnIds is indexed
// by display position minus one, while columnWidths is indexed by column id; mixing the two up
// gives a column another one's width.
CQLView::CQLView(CQLDoc* document, QWidget* parent) : grid::GridView(parent), m_document(document)
{
    const auto& order = DefaultColumnOrder();
    std::copy(order.begin(), order.end(), columnIds.begin());
    columnWidths.fill(GetDefaultColWidth());
    OnCommand(kCmdColumnWidth, [this] { CColumnWidthDlg::Run(*this); });
    OnCommand(kCmdRowHeight, [this] { CRowHeightDlg::Run(*this); });
    OnCommand(kCmdCompanyCombo, [this] { SearchCompanyName(theApp().m_strCompanyComboText); });
    // The second argument is 1 where the object does its work without being shown, and 0 where
    // exec runs it as a dialog.
    OnCommandRange(kFirstColumnSetCommand, kLastColumnSetCommand,
                   [this](int id) { CCustomizeColumns(*this, 1).ApplyColumnSet(id); });
    OnCommand(kShowAllColumnsCommand, [this] { CCustomizeColumns(*this, 1).ApplyColumnSet(kShowAllColumnsCommand); });
    OnCommand(CSearchByNameDlg::kCommand, [this] { CSearchByNameDlg(*this, window()).exec(); });
    OnCommand(CSearchByTickerDlg::kCommand, [this] { CSearchByTickerDlg(*this, window()).exec(); });
    OnCommand(CStatisticsDlg::kCommand, [this] {
        // Only the construction of the dialog runs under the wait cursor. It is restored before
        // exec, or the override would stay on while the user works in the dialog.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        CStatisticsDlg dialog(*this, window());
        QApplication::restoreOverrideCursor();
        dialog.exec();
    });
    OnCommand(kCmdPrint, [this] { OnFilePrint(); });
    OnCommand(kCmdPrintPreview, [this] { gridprint::RunPreview(this, *this, TitledPrintPage(), kPageSetupSection); });
    OnCommand(kCmdPageSetup, [this] { gridprint::RunPageSetup(this, kPageSetupSection); });
    OnCommand(kCmdPrinterSetup, [this] { gridprint::RunPrinterSetup(this); });
    OnCommand(kCmdFreezeColumn, [this] {
        // contextColumn is left by the last right-click, and fewer columns may be displayed since
        // then, hence the clamp. A right-click on the row header gives 0, which freezes nothing.
        SetFrozenCols(std::clamp(contextColumn, 0, columnCount));
        Redraw();
    });
    OnCommand(kCmdUnfreezeColumn, [this] {
        SetFrozenCols(0);
        Redraw();
    });
    listcmd::InstallListCommands(*this);
    OnCommand(CCustomizeColumns::kCommand, [this] {
        CCustomizeColumns dialog(*this, 0);
        if (dialog.exec() != QDialog::Rejected)
            Redraw();
    });
    // The report and chart windows open through their own handlers (registered last).
    OnCommand(kCmdProfileReport, [this] { OnProfileReport(); });
    // The report-page commands store their page, then open the report as Profile Report does.
    for (int page = 0; page < int(kReportPageCommands.size()); ++page)
        OnCommand(kReportPageCommands[size_t(page)], [this, page] {
            // The page is captured by value, so each command keeps its own number after the loop
            // ends. OnProfileReport passes on -1, which leaves this choice in place.
            theApp().m_ReportPage = page;
            OnProfileReport();
        });
    OnCommand(kCmdTechnicalAnalysis, [this] { OnTechnicalAnalysis(); });
    exportcommands::Install(*this);
}

// OnFileNew takes no arguments, so the record, page, title and document type must all be in the
// application object before it is called. A negative page keeps the m_ReportPage already set
// there.
void CQLView::OpenProfileReport(const CompanyRecord& record, int page)
{
    CPryxAppBase& app = theApp();
    // The buffer is raw bytes, so it is given the size of a whole record before data() is treated
    // as one.
    app.m_CurrentRecord.resize(CPryxAppBase::kCompanyRecordSize);
    CopyCompanyRecord(reinterpret_cast<CompanyRecord*>(app.m_CurrentRecord.data()), &record);
    if (page >= 0)
        app.m_ReportPage = page;
    QString name = CompanyRecord::Text(record.name);
    while (!name.isEmpty() && name.back().isSpace())
        name.chop(1);
    app.m_strNextTitle = name;
    app.m_DocType = kListReportDocType;
    app.OnFileNew();
}

void CQLView::OnProfileReport()
{
    if (VisibleCount() < 1)
        return;
    // The current row can lie outside the list, as after a filter has shortened it or a click on a
    // column header has set it to 0. The first row is used then.
    if (table.currentRow < 1 || table.currentRow > VisibleCount())
        table.currentRow = 1;
    SetCurrentCompany(table.currentRow);
    CompanyRecord copy;
    {
        std::lock_guard<std::recursive_mutex> lock(tableLock);
        const CompanyRecord* current = table.RecordAtRow(table.currentRow);
        if (!current)
            return;
        // Copying under the lock lets the report open after the lock is released, on values that a
        // later price merge cannot change.
        copy = *current;
    }
    OpenProfileReport(copy, -1);
}

CQLView::~CQLView()
{
    // The layout is saved only if the initial update got as far as loading the saved one.
    // Otherwise a view closed early would overwrite it with the defaults.
    if (m_initialised)
        CCustomizeColumns(*this, 1).SaveView(QString());
    if (m_document)
        ListServices().RemoveTaskViews(m_document->GetTitle());
    std::lock_guard<std::mutex> lock(ViewsLock());
    ViewList().removeAll(this);
}

// Returns a copy of the list and takes no lock itself. ViewsLock guards the list where views add
// and remove themselves, so a caller on another thread should hold it around this call.
QList<CQLView*> CQLView::Views()
{
    return ViewList();
}

// One lock shared by all the views. It guards which views are listed, not their records, which are
// under tableLock.
std::mutex& CQLView::ViewsLock()
{
    static std::mutex lock;
    return lock;
}

CQLChildFrame* CQLView::Frame() const
{
    // The view's own frame: status texts never go into another window's bar.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* frame = qobject_cast<CQLChildFrame*>(w))
            return frame;
    // A view outside a company list frame gets null, so callers test the result before using it.
    return nullptr;
}

// Initial update ---------------------------------------------------------------------

void CQLView::OnInitialUpdate()
{
    // No company is current yet: OnTechnicalAnalysis does nothing while this index is negative.
    table.currentRecord = -9999;
    table.currentRow = 1;
    arrowRow = 1;
    ClearCriteria();

    // The controls are registered under their ids before the styles below select them by those
    // ids.
    RegisterControl(kArrowRowHeaderId, std::make_unique<CArrowRowHeader>());
    RegisterControl(kIconControlId, std::make_unique<CGXIconControl>());
    RegisterListIcons();
    StandardStyle().SetControl(grid::kStaticTextControl).SetFontSize(kListFontPoints);
    RowHeaderStyle().SetControl(kArrowRowHeaderId);
    SetGridModel(this);
    ReinitColumns();

    // Comes after ReinitColumns because it also writes the user-defined captions into the header
    // cells, which need the columns and their ids in place.
    LoadStaticFile();

    // This window counts as open even if the frame list is still empty.
    const int openWindows = std::max<int>(1, int(CQLChildFrame::Frames().size()));
    ListServices().ListWindowCountChanged(openWindows);
    theApp().m_QLWindowOpen = 1;

    if (m_document && !m_document->listPath.isEmpty()) {
        LoadTickerList(m_document->listPath);
        // The name is cut at its first dot, not its last: "growth.v2.lst" gives the screen name
        // "growth". A name without a dot is used whole.
        const int dot = m_document->listName.indexOf(QLatin1Char('.'));
        ListServices().SetCurrentScreenName(dot < 0 ? m_document->listName : m_document->listName.left(dot));
    } else {
        ApplyScreenByName();
    }

    // Done after the branch above, because a ticker-list window sets its screen name there and the
    // title is read from it.
    if (CQLChildFrame* frame = Frame()) {
        frame->setWindowTitle(ListServices().CurrentScreenName());
        frame->view = this;
    }

    if (!tooltips)
        tooltips = new CMultiLineTooltipsPlugin(this, 500);
    for (int c = 1; c <= columnCount; ++c) {
        grid::GridStyle tip;
        tip.SetUserAttribute(grid::kUserAttrMultiLineTip, ColumnDescription(columnIds[size_t(c - 1)]));
        ChangeStyleRowCol(0, c, tip);
    }

    {
        std::lock_guard<std::mutex> lock(ViewsLock());
        // The check keeps the view from being listed twice if the initial update runs again.
        if (!ViewList().contains(this))
            ViewList().append(this);
    }

    CaptionColumns();
    ApplyIntradayData();

    CompanyListServices& services = ListServices();
    if (services.IsOnline()) {
        // With useIntraday set, the thread is woken at once. Otherwise the notice runs unless the
        // profile's Show value is 0, and accepting it turns the setting on both in memory for this
        // run and in the profile for the next.
        if (theApp().Settings().useIntraday) {
            services.WakeIntradayThread(false);
        } else if (Profile::User().GetInt(QStringLiteral("Intraday"), QStringLiteral("Show"), 1) != 0 &&
                   services.RunIntradayNotice()) {
            theApp().Settings().useIntraday = 1;
            Profile::User().WriteInt(QStringLiteral("Settings"), QStringLiteral("UseIntraday"), 1);
            // The thread is woken a moment later, the window meanwhile finishing its opening.
            QTimer::singleShot(500, this, [] { ListServices().WakeIntradayThread(true); });
        }
    }

    CCustomizeColumns(*this, 1).LoadView(QString());
    m_initialised = true;

    RowHeaderStyle().SetControl(kArrowRowHeaderId);
    StandardStyle().SetControl(grid::kStaticTextControl);
    Redraw();
}

// Width of a column in the default layout.
static int DefaultWidth(ColumnId id)
{
    switch (id) {
    case 0: case 272: case 273: case 274: case 276:
        return 50;  // icons
    case 1:
        return 180; // the company name
    case 2:
        return 64;
    default:
        return 80;
    }
}

// Puts back the default order, captions and widths without touching the records. Each header
// starts from its stored style, so attributes not set here survive. The user-defined captions are
// written last because the loop has just put the built-in ones over them.
void CQLView::ReinitColumns()
{
    const auto& order = DefaultColumnOrder();
    std::copy(order.begin(), order.end(), columnIds.begin());
    columnCount = kColumnCount;
    UpdateCounts();
    for (int c = 1; c <= columnCount; ++c) {
        const ColumnId id = columnIds[size_t(c - 1)];
        grid::GridStyle header = GetStoredStyle(0, c);
        header.SetValue(ColumnCaption(id)).SetUserAttribute(grid::kUserAttrColumnId, id);
        SetStyleRowCol(0, c, header);
        SetColWidth(c, DefaultWidth(id));
    }
    RowHeaderStyle().SetControl(kArrowRowHeaderId);
    LoadUserDefinedColumns();
}

// Applies a saved or chosen layout; entries beyond kColumnCount are dropped. A blank caption falls
// back to the one last stored for that column id, then to the built-in one. A width of 0 or less
// falls back in the same way to columnWidths and then DefaultWidth, so column 1 without either
// gets 180.
void CQLView::SetColumns(const ColumnLayout& layout)
{
    const int n = std::min<int>(int(layout.columns.size()), kColumnCount);
    columnCount = n;
    for (int c = 1; c <= n; ++c)
        columnIds[size_t(c - 1)] = layout.columns[size_t(c - 1)].id;
    UpdateCounts();
    for (int c = 1; c <= n; ++c) {
        const ViewColumn& column = layout.columns[size_t(c - 1)];
        const ColumnId id = column.id;
        // columnStyles and columnWidths are indexed by id, so an invalid id must be passed over
        // before the lookups below. Its position in columnIds stays taken.
        if (!IsValidColumn(id))
            continue;
        grid::GridStyle header = columnStyles[size_t(id)];
        QString caption = column.caption;
        if (caption.isEmpty())
            caption = header.GetValue();
        if (caption.isEmpty())
            caption = ColumnCaption(id);
        header.SetValue(caption)
            .SetUserAttribute(grid::kUserAttrColumnId, id)
            .SetUserAttribute(grid::kUserAttrMultiLineTip, ColumnDescription(id));
        SetStyleRowCol(0, c, header);
        int width = column.width;
        if (width <= 0)
            width = columnWidths[size_t(id)];
        if (width <= 0)
            width = DefaultWidth(id);
        SetColWidth(c, width);
    }
    // A layout may ask for more frozen columns than it has: 5 frozen with 3 columns gives 3.
    SetFrozenCols(std::clamp(layout.frozen, 0, n));
    // Runs once the new order and widths are in place: it numbers the annual columns by that order
    // and stores each column's style and width under its id, where the next SetColumns looks for
    // them.
    CaptionColumns();
    LoadUserDefinedColumns();
    Redraw();
}

ColumnLayout CQLView::CurrentLayout() const
{
    ColumnLayout layout;
    // Captions are taken from the composed style, so the layout carries the header text as
    // displayed, renamed columns included.
    for (int c = 1; c <= columnCount; ++c)
        layout.columns.push_back({columnIds[size_t(c - 1)], GetColWidth(c), ComposeStyle(0, c).GetValue()});
    layout.frozen = GetFrozenCols();
    return layout;
}

std::vector<const CompanyRecord*> CQLView::VisibleRecords() const
{
    // The pointers are borrowed: the table keeps the records. The lock covers the building of the
    // list and not its later use, so a caller working beside other threads should hold tableLock
    // for as long as it reads them.
    std::lock_guard<std::recursive_mutex> lock(tableLock);
    std::vector<const CompanyRecord*> rows;
    rows.reserve(table.VisibleRows().size());
    for (int index : table.VisibleRows())
        rows.push_back(&table.Record(index));
    return rows;
}

gridprint::Page CQLView::PrintPageHeader() const
{
    gridprint::Page page;
    page.title = ListServices().CurrentScreenName();
    page.dateText = gridprint::PrintDateText(QDateTime::currentDateTime());
    page.footer = gridprint::LegalNotice();
    return page;
}

gridprint::Page CQLView::TitledPrintPage()
{
    // The page header names the window being printed or previewed: a Quick Filter screen
    // retitles the window without making its name the current screen's.
    if (CQLChildFrame* frame = Frame())
        ListServices().SetCurrentScreenName(frame->windowTitle());
    return PrintPageHeader();
}

bool CQLView::OnFilePrint()
{
    const gridprint::Page page = TitledPrintPage();
    std::unique_ptr<QPagedPaintDevice> device = gridprint::ChooseDevice(this, page.title);
    // Without a device nothing is printed and no message is shown; the false result is all the
    // caller learns.
    if (!device)
        return false;
    gridprint::ApplyPageSetup(*device, gridprint::LoadPageSetup(kPageSetupSection));
    Result printed;
    {
        // The lock is held for the whole print run, so a price merge or a sort on another thread
        // cannot change the rows between two pages.
        std::lock_guard<std::recursive_mutex> lock(tableLock);
        printed = gridprint::PrintGrid(*this, *device, page, gridprint::StartFailureMessage());
    }
    if (!printed)
        prompts::Show(printed.message);
    return printed.ok;
}

void CQLView::CaptionColumns()
{
    // The annual total-return columns are captioned by display position: the first
    // met shows the year before the prices' year, the next the year before that.
    int year = LocalYear(theApp().Settings().intradayPricesDate);
    for (int c = 1; c <= columnCount; ++c) {
        const ColumnId k = columnIds[size_t(c - 1)];
        if (!IsValidColumn(k))
            continue;
        const bool annual = k >= kFirstAnnualReturn && k <= kLastAnnualReturn;
        // The year goes down once for each annual column met from left to right. With prices dated
        // 2004 they read 2003, 2002, 2001 and so on, whichever of the ids 149 to 158 stand there.
        if (annual)
            --year;
        grid::GridStyle style = GetStoredStyle(0, c);
        style.SetUserAttribute(grid::kUserAttrColumnId, k);
        if (annual)
            style.SetValue(QStringLiteral("Total Return %1").arg(year));
        SetStyleRowCol(0, c, style);
        // Kept by id, so a column taken out of the layout gets its caption and width back when
        // SetColumns shows it again.
        columnStyles[size_t(k)] = style;
        columnWidths[size_t(k)] = GetColWidth(c);
    }
}

// Records ----------------------------------------------------------------------------

int CQLView::LoadStaticFile()
{
    StaticLoadResult result;
    {
        WaitCursor wait;
        std::lock_guard<std::recursive_mutex> lock(tableLock);
        result = table.LoadStaticFile(theApp().Settings().dataFolder);
    }
    UpdateCounts();
    // The prompt waits until the block above has released the lock and the wait cursor. A message
    // box opened inside it would keep other threads from the table until the user answered.
    if (!result.message.isEmpty())
        prompts::Show(result.message, QString(), prompts::Buttons::Ok, prompts::Icon::Warning);
    LoadUserDefinedColumns();
    return result.count;
}

bool CQLView::SaveStaticFile()
{
    Result result;
    {
        WaitCursor wait;
        std::lock_guard<std::recursive_mutex> lock(tableLock);
        result = SaveStaticFileMerged(table, theApp().Settings().dataFolder);
    }
    // The counts, status text and rows are refreshed whether or not the save succeeded; the
    // warning about a failure comes after them.
    UpdateCounts();
    WriteRecordsText();
    Redraw();
    if (!result.ok)
        prompts::Show(result.message, QString(), prompts::Buttons::Ok, prompts::Icon::Warning);
    return result.ok;
}

void CQLView::LoadUserDefinedColumns()
{
    const QStringList names = userfieldfile::LoadColumnCaptions(theApp().Settings().dataFolder);
    // Caption k belongs to column id 252 + k, so the last one used, k = 19, goes to id 271.
    // Further names are ignored, and a name whose column is not displayed changes nothing.
    for (int k = 0; k < int(names.size()) && k < 20; ++k) {
        for (int c = 1; c <= columnCount; ++c) {
            if (columnIds[size_t(c - 1)] != kFirstUserListColumn + k)
                continue;
            grid::GridStyle style = GetStoredStyle(0, c);
            style.SetValue(names[k]);
            SetStyleRowCol(0, c, style);
            columnStyles[size_t(kFirstUserListColumn + k)] = style;
        }
    }
}

void CQLView::LoadAndRecalculate()
{
    {
        std::lock_guard<std::recursive_mutex> lock(tableLock);
        const AppSettings& settings = theApp().Settings();
        // The callback turns a column id into its caption: the header text if the column is
        // displayed, so a renamed column is known by its new name, and the built-in caption
        // otherwise.
        RecalculateUserFields(table, settings.dataFolder, BaseYearOf(settings.weeklyDataDate),
                              [this](ColumnId id) {
                                  for (int c = 1; c <= columnCount; ++c)
                                      if (columnIds[size_t(c - 1)] == id)
                                          return ComposeStyle(0, c).GetValue();
                                  return ColumnCaption(id);
                              });
    }
    Redraw();
}

int CQLView::ApplyIntradayData()
{
    // Returns 1 only when the prices were merged and the alerts written back. A 0 may mean that
    // nothing was merged or that just the final write failed, in which case the new prices stay in
    // the table.
    AppSettings& settings = theApp().Settings();
    std::vector<DailyAlertRecord> alerts;
    IntradayFile prices;
    // Without both files there is nothing to merge: the records, and the user-defined
    // fields computed over them, stay as they are.
    if (!ReadDailyAlerts(settings.DataPath(QLatin1String(kDailyAlertFileName)), alerts))
        return 0;
    switch (ReadIntradayFile(settings.DataPath(QLatin1String(kIntradayFileName)), prices)) {
    // A missing price file is an ordinary case and passes silently, while an empty one is reported
    // to the user.
    case IntradayReadStatus::Missing:
        return 0;
    case IntradayReadStatus::Empty:
        prompts::Show(QStringLiteral("Unable to read intraday.kwd file - Length = 0"), QStringLiteral("File Error"));
        return 0;
    case IntradayReadStatus::Ok:
        break;
    }
    // The date is stored only after both files have been read, so a failed read leaves the old
    // date beside the old prices.
    settings.intradayPricesDate = prices.stamp;
    theApp().DataDatesChanged();
    {
        std::lock_guard<std::recursive_mutex> lock(tableLock);
        MergeIntradayPrices(table, prices, alerts, IntradayMergeOptions{});
    }
    // The user-defined fields are computed over the new prices.
    LoadAndRecalculate();
    return WriteDailyAlerts(settings.DataPath(QLatin1String(kDailyAlertFileName)), alerts) ? 1 : 0;
}

void CQLView::UpdateFilteredRows()
{
    {
        std::lock_guard<std::recursive_mutex> lock(tableLock);
        table.UpdateFilteredRows();
    }
    // The grid's counts have to follow the new rows before anything is drawn or the number of
    // records is written.
    UpdateCounts();
    WriteRecordsText();
}

void CQLView::OnResetFilter()
{
    {
        // Only included records are set to pass. The included flag itself, which a ticker list
        // uses to mark its companies, is left alone, so a reset does not change which companies
        // belong to the list.
        std::lock_guard<std::recursive_mutex> lock(tableLock);
        for (auto& record : table.Records())
            if (record->included == 1)
                record->passing = 1;
    }
    UpdateFilteredRows();
}

void CQLView::WriteRecordsText()
{
    if (CQLChildFrame* frame = Frame())
        frame->SetMessageText(QStringLiteral("%1 Records").arg(VisibleCount()));
}

// Screens and ticker lists ---------------------------------------------------------------

void CQLView::ClearCriteria()
{
    // The screening lines themselves belong to the filter; the list starts with none.
    criteriaCount = 0;
}

static CQLView::ScreenRunner& InstalledScreenRunner()
{
    static CQLView::ScreenRunner runner = nullptr;
    return runner;
}

// A single runner serves all the views. Setting null makes ApplyScreenByName fall back to showing
// every row.
void CQLView::SetScreenRunner(ScreenRunner runner)
{
    InstalledScreenRunner() = runner;
}

void CQLView::ApplyScreenByName()
{
    table.rowLimit = kCompanyCapacity;
    // An installed runner has to do the whole job, refreshing the counts and the grid included,
    // because nothing after it runs.
    if (ScreenRunner runner = InstalledScreenRunner()) {
        runner(*this);
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(tableLock);
        table.ShowAllRows();
    }
    UpdateFilteredRows();
    Redraw();
}

bool CQLView::LoadTickerList(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        prompts::Show(QStringLiteral("Unable to open ticker list -  read failure - 002!"));
        return false;
    }
    // At most 9000 ids are read; a trailing partial id is ignored.
    const QByteArray bytes = file.read(qint64(kCompanyCapacity) * 4);
    if (file.error() != QFileDevice::NoError) {
        prompts::Show(QStringLiteral("Unable to open ticker list -  read failure - 002!"));
        return false;
    }
    // The file is a plain run of 4-byte ids in the machine's own byte order, without a header: 10
    // bytes give 10 / 4 = 2 ids. memcpy is used because the bytes need not be aligned for an
    // int32_t.
    std::vector<int32_t> ids(size_t(bytes.size() / 4));
    for (size_t i = 0; i < ids.size(); ++i)
        std::memcpy(&ids[i], bytes.constData() + i * 4, 4);
    // An empty file is not a failure: it yields no ids, and the window shows no rows.
    ShowTickerListCompanies(ids);
    return true;
}

void CQLView::ShowTickerListCompanies(const std::vector<int32_t>& ids)
{
    SelectTickerListCompanies(ids);
    UpdateCounts();
    WriteRecordsText();
    Redraw();
}

void CQLView::SelectTickerListCompanies(const std::vector<int32_t>& ids)
{
    std::lock_guard<std::recursive_mutex> lock(tableLock);
    SortState& sort = CurrentSortState();
    // Chosen before the sort, because the binary search below depends on the records being in id
    // order. The previous sort column is not restored afterwards.
    sort.field = 209;
    auto& records = table.Records();
    {
        WaitCursor wait;
        SortCompanyRecords(records);
    }
    // Clears the marks of an earlier list first, so that only the ids found below end up included.
    for (auto& record : records) {
        record->passing = 1;
        record->included = 0;
        record->chartListFlag = 0;
    }
    // The records stay in id order; the rows show the listed companies in the order of
    // the file, a company listed twice on two rows. Ids not in the table are skipped.
    std::vector<int> rows;
    rows.reserve(ids.size());
    for (int32_t id : ids) {
        auto it = std::lower_bound(records.begin(), records.end(), id,
                                   [](const std::unique_ptr<CompanyRecord>& r, int32_t v) { return r->id < v; });
        if (it == records.end() || (*it)->id != id) {
            // A miss by the binary search is not final. That search needs ascending ids, and the
            // sort direction is not reset above, so a linear search decides before the id is
            // skipped.
            it = std::find_if(records.begin(), records.end(), [id](const std::unique_ptr<CompanyRecord>& r) { return r->id == id; });
            if (it == records.end())
                continue;
        }
        (*it)->included = 1;
        // A row holds a record's index, not its id. With records 10, 20, 30 and the ids 30, 10,
        // 30, the rows become 2, 0, 2.
        rows.push_back(int(it - records.begin()));
    }
    table.SetVisibleRows(std::move(rows));
}

void CQLView::SortRecords()
{
    {
        WaitCursor wait;
        std::lock_guard<std::recursive_mutex> lock(tableLock);
        SortCompanyRecords(table.Records());
    }
    // Visible rows are indexes into the records, and the sort has just moved the records to other
    // indexes. The rows must be rebuilt before the grid is drawn, or they would show the wrong
    // companies.
    UpdateFilteredRows();
    Redraw();
}

// Finds the first displayed row whose name begins with the text, ignoring case; a match inside a
// name does not count. Empty text goes to the first row. When nothing matches, it beeps and leaves
// the current cell where it was.
bool CQLView::SearchCompanyName(const QString& text)
{
    if (text.isEmpty()) {
        SetCurrentCell(1, 2);
        return true;
    }
    const QString wanted = text.toUpper();
    std::lock_guard<std::recursive_mutex> lock(tableLock);
    for (int row = 1; row <= VisibleCount(); ++row) {
        const CompanyRecord* r = table.RecordAtRow(row);
        if (r && CompanyRecord::Text(r->name).toUpper().startsWith(wanted)) {
            SetCurrentCell(row, 2);
            return true;
        }
    }
    QApplication::beep();
    return false;
}

// Grid hooks ----------------------------------------------------------------------------

void CQLView::GetStyleRowCol(int row, int col, grid::GridStyle& style) const
{
    // Row 0 and column 0 are headers, whose content comes from stored styles, so they are left as
    // they are.
    if (row <= 0 || col <= 0 || col > columnCount)
        return;
    const ColumnId id = columnIds[size_t(col - 1)];
    std::lock_guard<std::recursive_mutex> lock(tableLock);
    const auto& visible = table.VisibleRows();
    // The row is checked under the lock because the list may have become shorter since the grid
    // last took its counts. Such a row keeps the style it came with.
    if (row > int(visible.size()))
        return;
    const CompanyRecord& record = table.Record(visible[size_t(row - 1)]);
    FillCompanyCell(record, id, style);
    if (!m_cellFormats.empty()) {
        // The user's format is laid over the filled cell last, so it wins over what
        // FillCompanyCell set.
        auto it = m_cellFormats.find({record.id, int(id)});
        if (it != m_cellFormats.end())
            style.ChangeStyle(it->second);
    }
}

void CQLView::ChangeCellFormat(int row, int col, const grid::GridStyle& style)
{
    if (row <= 0 || col <= 0 || col > columnCount)
        return;
    std::lock_guard<std::recursive_mutex> lock(tableLock);
    const CompanyRecord* record = table.RecordAtRow(row);
    if (!record)
        return;
    // Keyed by company id and column id rather than by position, so a format follows its company
    // through sorting and column moves, and shows on both rows of a company listed twice. Repeated
    // changes to one cell add up in the same entry.
    m_cellFormats[{record->id, int(columnIds[size_t(col - 1)])}].ChangeStyle(style);
}

void CQLView::MakeRowCurrent(int row)
{
    table.currentRow = row;
    const int oldArrow = arrowRow;
    // The new row is stored before either header is redrawn, so that the old one is painted
    // without the arrow. Both need redrawing, as the arrow leaves one and appears in the other.
    arrowRow = row;
    RedrawRowHeader(oldArrow);
    RedrawRowHeader(row);
    SetCurrentCompany(row);
}

// Turns a display row into a record index: with visible rows 5, 8, 9, row 2 makes record 8
// current. A row outside the list, such as header row 0, leaves the current company unchanged.
void CQLView::SetCurrentCompany(int row)
{
    if (row < 1 || row > VisibleCount())
        return;
    table.currentRecord = table.VisibleRows()[size_t(row - 1)];
    theApp().Settings().currentCompanyIndex = table.currentRecord;
}

bool CQLView::OnLButtonClickedRowCol(int row, int col, Qt::KeyboardModifiers, const QPoint&)
{
    // The top left corner selects all the displayed cells and leaves the current row alone.
    if (row == 0 && col == 0) {
        SelectRange({1, 1, VisibleCount(), columnCount});
        return true;
    }
    MakeRowCurrent(row);
    if (row == 0)
        return false;
    if (col == 0 || col > columnCount)
        return false;
    const ColumnId k = columnIds[size_t(col - 1)];
    // A copy taken under the table's lock: the lock is not held while a window opens.
    CompanyRecord copy;
    {
        std::lock_guard<std::recursive_mutex> lock(tableLock);
        const CompanyRecord* current = table.RecordAtRow(row);
        if (!current)
            return false;
        copy = *current;
    }
    const CompanyRecord* record = &copy;
    auto openReport = [&](int page) { OpenProfileReport(*record, page); };
    if (k == kTickerColumn) {
        openReport(-1);
        return true;
    }
    if (k == kNewsColumn && record->newsFlag == '1') {
        OnNews();
        return true;
    }
    if (k == kAlertColumn && (record->commentaryFlag == '1' || record->commentaryFlag == '3')) {
        openReport(record->commentaryFlag == '1' ? kSupplementPage : kCommentaryPage);
        table.currentRow = row;
        return true;
    }
    return false;
}

bool CQLView::OnRButtonClickedRowCol(int row, int col, Qt::KeyboardModifiers, const QPoint& globalPos)
{
    if (row == 0)
        return false;
    // Stored before the menu opens, because the Freeze Column command reads it to know which
    // column was meant.
    contextColumn = col;
    MakeRowCurrent(row);
    listcmd::ShowContextMenu(*this, globalPos);
    return false;
}

void CQLView::OnTechnicalAnalysis()
{
    CompanyRecord copy;
    {
        std::lock_guard<std::recursive_mutex> lock(tableLock);
        // An unmatched selection leaves no current company: nothing to chart.
        if (table.currentRecord < 0 || table.currentRecord >= table.RecordCount())
            return;
        // The company comes from currentRecord, not from currentRow as in OnProfileReport, so
        // there is no fallback to the first row here.
        copy = table.Record(table.currentRecord);
    }
    QString name = CompanyRecord::Text(copy.name);
    QString ticker = CompanyRecord::Text(copy.ticker);
    CPryxAppBase& app = theApp();
    // The chart list is cut down to this one company: slot 0 is overwritten and the count set to
    // 1, so anything left in later slots no longer counts.
    app.m_ChartList[0] = ChartCompany{0, copy.id, name, ticker};
    app.m_nChartCount = 1;
    app.m_strNextTitle = name;
    app.m_strNextTicker = ticker;
    app.m_nNextCompanyId = copy.id;
    app.m_DocType = doctype::Chart;
    app.OnFileNew();
}

bool CQLView::OnLButtonDblClkRowCol(int row, int col, Qt::KeyboardModifiers, const QPoint&)
{
    // The grid hands data cells here and headers to OnHeaderDblClk; both open the
    // company's Profile Report for a data row.
    if (row < 1 || row > VisibleCount() || col < 1 || col > columnCount)
        return false;
    return OnHeaderDblClk(row, col);
}

bool CQLView::OnHeaderDblClk(int row, int col)
{
    if (row == 0 && col >= 1 && col <= columnCount) {
        const ColumnId k = columnIds[size_t(col - 1)];
        SortState& sort = CurrentSortState();
        // A different column keeps the direction in force; the same column again reverses it, 1
        // becoming -1.
        if (k != sort.field)
            sort.field = k;
        else
            sort.direction = -sort.direction;
        sort.caseFlag = 0;
        SortRecords();
        return true;
    }
    if (row >= 1 && col >= 1 && col <= columnCount) {
        // A double-click on a company's row opens its Profile Report.
        SetCurrentCompany(row);
        table.currentRow = row;
        CompanyRecord copy;
        {
            std::lock_guard<std::recursive_mutex> lock(tableLock);
            const CompanyRecord* current = table.RecordAtRow(row);
            if (!current)
                return false;
            copy = *current;
        }
        // The same hand-over as in OpenProfileReport with a negative page: m_ReportPage keeps its
        // value, and everything must be set before OnFileNew.
        CPryxAppBase& app = theApp();
        app.m_CurrentRecord.resize(CPryxAppBase::kCompanyRecordSize);
        CopyCompanyRecord(reinterpret_cast<CompanyRecord*>(app.m_CurrentRecord.data()), &copy);
        QString name = CompanyRecord::Text(copy.name);
        while (!name.isEmpty() && name.back().isSpace())
            name.chop(1);
        app.m_strNextTitle = name;
        app.m_DocType = kListReportDocType;
        app.OnFileNew();
        return true;
    }
    return false;
}

bool CQLView::ProcessKeys(QKeyEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = event->key();
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down)
        return false;
    // An arrow key with Shift is reported as handled but moves nothing.
    if (event->modifiers() & Qt::ShiftModifier)
        return true;
    int r = 0, c = 0;
    // Without a current cell the row counts as 0: Up then does nothing, and Down goes to row 1 if
    // the list has any rows. Both put the cell in column 2, whatever column it was in.
    if (!GetCurrentCell(r, c))
        r = 0;
    switch (key) {
    case Qt::Key_Left:
        MoveCurrentCellLeft();
        break;
    case Qt::Key_Right:
        MoveCurrentCellRight();
        break;
    case Qt::Key_Up:
        if (r > 1)
            SetCurrentCell(r - 1, 2);
        break;
    default:
        if (r < VisibleCount())
            SetCurrentCell(r + 1, 2);
        break;
    }
    return true;
}

bool CQLView::OnMoveColumns(int from, int to, int dest)
{
    // The three stored sort keys are cleared on every call, even when the range check below turns
    // the move down.
    Profile& profile = Profile::User();
    for (const char* key : {"SortKey1", "SortKey2", "SortKey3"})
        profile.WriteInt(QStringLiteral("Settings"), QString::fromLatin1(key), 0);
    // The last test keeps the insertion point inside rest, which holds columnCount - (to - from) -
    // 1 ids; the largest dest allowed puts the block at the very end.
    if (from < 1 || to < from || to > columnCount || dest < 1 || dest + (to - from) > columnCount)
        return true;
    std::vector<ColumnId> block(columnIds.begin() + (from - 1), columnIds.begin() + to);
    std::vector<ColumnId> rest;
    for (int c = 1; c <= columnCount; ++c)
        if (c < from || c > to)
            rest.push_back(columnIds[size_t(c - 1)]);
    // dest is where the block starts after the move. With columns A B C D E, from 2, to 3 and dest
    // 3, the block B C goes into A D E at index 2, giving A D B C E.
    rest.insert(rest.begin() + (dest - 1), block.begin(), block.end());
    std::copy(rest.begin(), rest.end(), columnIds.begin());
    return true;
}

QString CQLView::GetScrollTipText(Qt::Orientation orientation, int index) const
{
    // Horizontal scrolling shows the column's caption and vertical scrolling the company's name;
    // an index outside the grid gives an empty tip.
    if (orientation == Qt::Horizontal)
        return index >= 1 && index <= columnCount ? ComposeStyle(0, index).GetValue() : QString();
    if (index < 1)
        return {};
    // The index is checked and used under one lock, so the rows cannot change between the two.
    std::lock_guard<std::recursive_mutex> lock(tableLock);
    if (index > VisibleCount())
        return {};
    return CompanyRecord::Text(table.Record(table.VisibleRows()[size_t(index - 1)]).name);
}
