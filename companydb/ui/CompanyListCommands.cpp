/*
 * Carries out the commands of the company list: opening web pages, reports and charts for a
 * company, changing the filter, hiding and formatting cells, and switching the connection.
 * InstallListCommands ties command ids to handlers on a view, and menu items carry the same ids,
 * so a menu choice runs through commands::Execute to the same handlers. Commands for one company
 * copy its record with CurrentCompany, while those for several read the grid through Selection.
 * New document windows get their input from fields of the application object, which have to be
 * filled before OnFileNew is called. Direct access to the view's table is made under its
 * tableLock.
 */
#include "companydb/ui/CompanyListCommands.h"
#include "platform/core/Text1252.h"
#include "platform/ui/WaitCursor.h"

#include "appservices/core/PryxAppBase.h"
#include "companydb/core/CompanySort.h"
#include "companydb/core/ListCommands.h"
#include "companydb/ui/CCustomizeColumns.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLView.h"
#include "companydb/ui/CSearchByTickerDlg.h"
#include "companydb/ui/CompanyListServices.h"
#include "platform/core/Help.h"
#include "platform/core/Missing.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/ui/CCustomNotifyToolBar.h"

#include <algorithm>
#include <iterator>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QMenu>
#include <QPushButton>
#include <QUrl>

namespace listcmd {
namespace {

// The openers below put one of these into m_DocType just before OnFileNew, which takes no
// arguments, so the type and the m_strNext fields are the only way they tell it what to open.
constexpr int kReportDocType = 6;
constexpr int kGVDocType = 3;
constexpr int kChartDocType = 4;
constexpr int kWebDocType = 0;
// F1 in the list: its window's section, the help context of its resource (0x20000 + 129).
constexpr int kHelpContext = 0x20000 + 129;

// The record of the current row (row 1 when none is current); false on an empty list.
bool CurrentCompany(CQLView& view, CompanyRecord& out)
{
    std::lock_guard<std::recursive_mutex> lock(view.tableLock);
    // Asking for the current company can move the current row: 0 or less becomes 1, even if the
    // list then turns out to be empty. OpenProfileReport counts on this when it subtracts 1 from
    // the row.
    if (view.table.currentRow <= 0)
        view.table.currentRow = 1;
    const CompanyRecord* record = view.table.RecordAtRow(view.table.currentRow);
    if (!record)
        return false;
    // The record is copied while the lock is held, so callers can go on using it through prompts
    // and window openings after the lock is gone.
    out = *record;
    return true;
}

WebAddresses Addresses()
{
    const AppSettings& s = theApp().Settings();
    WebAddresses a;
    a.quotesUrl = s.quotesUrl;
    a.newsUrl = s.newsUrl;
    a.messageBoardUrl = s.messageBoardUrl;
    a.optionChainUrl = s.optionChainUrl;
    a.edgarUrl = s.edgarUrl;
    a.conferenceCallsUrl = s.conferenceCallsUrl;
    a.homePage = s.homePage;
    // The host comes from the built-in quotes address, not from the user's quotesUrl, so it stays
    // the same when that setting is changed.
    a.quoteProviderHost = QUrl(QString::fromLatin1(settingsdefaults::kQuotesUrl)).host();
    return a;
}

QString PublisherSite()
{
    QString site = theApp().Settings().homePage;
    if (site.isEmpty())
        site = QString::fromLatin1(settingsdefaults::kHomePage);
    // QUrl reads an address without a scheme as a bare path, and host() would then be empty in the
    // question OpenSurveyPage asks.
    if (!site.contains(QStringLiteral("://")))
        site.prepend(QStringLiteral("http://"));
    return site;
}

// The grid's selection as ranges of companies.
std::vector<SelectionRange> Selection(CQLView& view)
{
    std::vector<SelectionRange> out;
    const int rows = view.GetRowCount(), cols = view.GetColCount();
    std::lock_guard<std::recursive_mutex> lock(view.tableLock);
    for (const grid::GridRange& r : view.GetSelectedRanges()) {
        SelectionRange range;
        // Columns and rows count from 1 here. In a grid of 200 rows and 12 columns, rows 1 to 200
        // over columns 1 to 12 are the Table, rows 5 to 7 over columns 1 to 12 are Rows with up to
        // three ids, and rows 5 to 7 over columns 2 to 4 keep the default kind.
        const bool wholeRows = r.left == 1 && r.right == cols;
        if (wholeRows && r.top == 1 && r.bottom == rows)
            range.kind = SelectionRange::Table;
        else if (wholeRows)
            range.kind = SelectionRange::Rows;
        if (range.kind != SelectionRange::Other)
            for (int row = r.top; row <= r.bottom; ++row)
                if (const CompanyRecord* record = view.table.RecordAtRow(row))
                    range.ids.push_back(record->id);
        // Ranges that are not whole rows are passed on too, so a caller can tell such a selection
        // from no selection at all.
        out.push_back(std::move(range));
    }
    return out;
}

void OpenCompanyPage(CQLView& view, int command)
{
    CompanyRecord record;
    if (!CurrentCompany(view, record))
        return;
    // This only informs: after the message the filings address is still built and opened, for the
    // search by hand.
    if (command == kSecFilings && IsMissing(record.cik))
        prompts::Show(QStringLiteral("The Central Index Key (CIK) was not found.\n\nA manual search will be required."));
    WaitCursor wait;
    CPryxAppBase& app = theApp();
    app.m_strNextUrl = CompanyPageAddress(command, record, Addresses());
    app.OpenWebPage(app.m_strNextUrl);
}

void OpenProfileReport(CQLView& view)
{
    CompanyRecord record;
    if (!CurrentCompany(view, record))
        return;
    CPryxAppBase& app = theApp();
    {
        std::lock_guard<std::recursive_mutex> lock(view.tableLock);
        // Turns the row, which counts from 1, into the index of the record in the whole table: row
        // 3 reads VisibleRows()[2]. CurrentCompany has just found a record at this row, so the row
        // is at least 1.
        view.table.currentRecord = view.table.VisibleRows()[size_t(view.table.currentRow - 1)];
        app.Settings().currentCompanyIndex = view.table.currentRecord;
    }
    // The buffer needs its full size before the copy, because CopyCompanyRecord writes through a
    // raw pointer into it.
    app.m_CurrentRecord.resize(CPryxAppBase::kCompanyRecordSize);
    CopyCompanyRecord(reinterpret_cast<CompanyRecord*>(app.m_CurrentRecord.data()), &record);
    app.m_strNextTitle = text1252::TrimRight(CompanyRecord::Text(record.name));
    app.m_DocType = kReportDocType;
    app.OnFileNew();
}

void OpenSurveyPage(CQLView& view)
{
    const AppSettings& settings = theApp().Settings();
    // A reference to the global, not a copy: one Yes to the question below is remembered, and
    // later calls skip both the question and the local folder while the flag stays set.
    int& fromWeb = g_bPdfFromWeb;
    if (!QFileInfo(settings.pdfFolder).isDir() && !fromWeb) {
        const QString host = QUrl(PublisherSite()).host();
        if (prompts::Show(QStringLiteral("Your Marrowby CD-ROM was not found.  Do you\n want to download the report from ") +
                              host + QStringLiteral("?"),
                          QString(), prompts::Buttons::YesNo, prompts::Icon::Warning) != prompts::Answer::Yes)
            return;
        fromWeb = 1;
    }
    CompanyRecord record;
    if (!CurrentCompany(view, record))
        return;
    const QString web = SurveyWebAddress(settings.pdfPrepend, settings.pdfBaseUrl, record.id);
    // The web address is the starting choice, and a local file replaces it only when the flag is
    // off. For record id 1234 that file is F1234.pdf in the report folder.
    QString address = web;
    if (!fromWeb) {
        address = QDir(settings.pdfFolder).filePath(QStringLiteral("F%1.pdf").arg(record.id));
        // Creation times are not kept by most Linux file systems: the modification times
        // of the report and of its folder are compared.
        const QFileInfo report(address), folder(settings.pdfFolder);
        // The order of the tests matters: the dates are compared only for a file that exists, and
        // the question is asked only when the report is outdated. A No keeps the local file.
        if (report.exists() &&
            SurveyReportOutdated(report.lastModified().toSecsSinceEpoch(), folder.lastModified().toSecsSinceEpoch()) &&
            prompts::Show(QStringLiteral("A more recent report is available on the Marrowby\nwebsite. Would you like to "
                                         "go there and get it? "),
                          QString(), prompts::Buttons::YesNo, prompts::Icon::Information) == prompts::Answer::Yes)
            address = web;
    }
    CPryxAppBase& app = theApp();
    // The services get the same address as m_strNextUrl, and both are set before OnFileNew opens
    // the window.
    ListServices().SetGVPdfAddress(address);
    app.m_strNextUrl = address;
    app.m_strNextTitle = text1252::TrimRight(CompanyRecord::Text(record.name));
    app.m_DocType = kGVDocType;
    app.OnFileNew();
}

void OpenTechnicalAnalysis(CQLView& view)
{
    CompanyRecord record;
    if (!CurrentCompany(view, record))
        return;
    CPryxAppBase& app = theApp();
    const QString name = text1252::TrimRight(CompanyRecord::Text(record.name));
    const QString ticker = text1252::TrimRight(CompanyRecord::Text(record.ticker));
    // The chart list is cut to this one company: slot 0 is overwritten and the count set to 1,
    // whatever was charted before.
    app.m_ChartList[0].companyId = record.id;
    app.m_ChartList[0].name = name;
    app.m_ChartList[0].ticker = ticker;
    app.m_nChartCount = 1;
    app.m_strNextTitle = name;
    app.m_strNextTicker = ticker;
    app.m_nNextCompanyId = record.id;
    app.m_DocType = kChartDocType;
    app.OnFileNew();
}

void OpenFundamentalChart(CQLView& view, int command)
{
    const QString index = QDir(theApp().Settings().dataFolder).filePath(QStringLiteral("ts.kwx"));
    QFile file(index);
    if (!file.open(QIODevice::ReadOnly)) {
        prompts::Show(QStringLiteral("Monthly Time Series Index File could not be opened."));
        return;
    }
    // The index's head stamp dates the monthly data (file times change when data is copied).
    int32_t stamp = 0;
    // The first four bytes are taken as a 32-bit count of seconds since 1970 in the machine's own
    // byte order. A file shorter than that leaves the stamp at 0, so the period is worked out from
    // the epoch.
    const QByteArray head = file.read(4);
    if (head.size() == 4)
        std::memcpy(&stamp, head.constData(), 4);
    const ChartPeriod period = FundamentalChartPeriod(QDateTime::fromSecsSinceEpoch(stamp).date());
    file.close();
    // 0 stands for no current company and is what CollectChartCompanies gets when the list is
    // empty.
    int32_t current = 0;
    CompanyRecord record;
    if (CurrentCompany(view, record))
        current = record.id;
    // The selection and the current company both go in, and the command decides with them which
    // ids come out. A message does not stop the chart: the call below is made with whatever ids
    // were collected.
    const ChartCompanies companies = CollectChartCompanies(command, Selection(view), current);
    if (!companies.message.isEmpty())
        prompts::Show(companies.message);
    // The period's dates become seconds at the start of the day in local time, the same unit as
    // the stamp read from the index.
    ListServices().RunFundamentalChart(view, command, companies.ids,
                                       period.start.startOfDay().toSecsSinceEpoch(),
                                       period.end.startOfDay().toSecsSinceEpoch());
}

void Compare(CQLView& view)
{
    // Messages and the verdict are separate: all messages are shown first, and the report may
    // still open after them if proceed is set.
    const ComparisonCheck check = CheckComparison(Selection(view));
    for (const QString& message : check.messages)
        prompts::Show(message);
    if (check.proceed)
        ListServices().RunWindow(CompanyListServices::Window::ComparisonReport, view);
}

void ResetList(CQLView& view)
{
    // Only Yes goes on; No, Cancel and closing the question with another answer leave the list as
    // it is.
    if (prompts::Show(QStringLiteral("You have chosen to reset your list to the Full Database. Do you wish to continue?"),
                      QString(), prompts::Buttons::YesNoCancel, prompts::Icon::Question) != prompts::Answer::Yes)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(view.tableLock);
        // Both flags are set on all records, not just the visible ones, since the hidden ones are
        // those that have to come back. The visible rows are rebuilt from the flags afterwards, so
        // the flags must come first.
        for (auto& record : view.table.Records()) {
            record->included = 1;
            record->passing = 1;
        }
    }
    view.UpdateFilteredRows();
    // The sort field is replaced before SortRecords runs, so the full list does not keep the order
    // the user had chosen earlier.
    CurrentSortState().field = 1;
    view.SortRecords();
}

void RemoveFromFilter(CQLView& view)
{
    const std::vector<SelectionRange> ranges = Selection(view);
    {
        std::lock_guard<std::recursive_mutex> lock(view.tableLock);
        // Without a selection the current record goes. Its index is checked against the table
        // first, because it may be negative or past the end.
        if (ranges.empty()) {
            const int index = view.table.currentRecord;
            if (index >= 0 && index < int(view.table.Records().size()))
                view.table.Record(index).passing = 0;
        }
        // Records are matched by id, not by row, so rows need not stay in place meanwhile, and
        // records sharing an id are all dropped. A selection of single cells carries no ids and
        // removes nothing.
        for (const SelectionRange& r : ranges)
            for (int32_t id : r.ids)
                for (auto& record : view.table.Records())
                    if (record->id == id)
                        record->passing = 0;
    }
    // The flags only take effect in the grid once the rows are rebuilt. The old selection is
    // cleared after that because its row numbers would now cover other companies.
    view.UpdateFilteredRows();
    if (!ranges.empty())
        view.ClearSelection();
    view.Redraw();
}

void HideSelection(CQLView& view)
{
    QList<grid::GridRange> ranges = view.GetSelectedRanges();
    int row = 0, col = 0;
    // With nothing selected, the current cell acts as a selection of one cell.
    if (ranges.isEmpty() && view.GetCurrentCell(row, col))
        ranges.append({row, col, row, col});
    // Only the columns of a range count, its rows are ignored. Column 0 holds the row headers and
    // is skipped, and setColumnHidden counts from 0 where ranges count from 1: a range over
    // columns 4 to 5 hides sections 3 and 4.
    for (const grid::GridRange& r : ranges)
        for (int c = std::max(1, r.left); c <= r.right; ++c)
            view.setColumnHidden(c - 1, true);
}

void UpdatePricesNow(CQLView& view)
{
    CompanyListServices& services = ListServices();
    // With intraday updating on, the command just wakes the update thread; offline it does nothing
    // and says nothing.
    if (theApp().Settings().useIntraday) {
        if (services.IsOnline())
            services.WakeIntradayThread(true);
        return;
    }
    // With intraday updating off, no prices are fetched: the user is only offered the connection
    // preferences, and has to give the command again after turning the feature on.
    if (prompts::Show(QStringLiteral("In order to update your data intraday you must enable the intraday updating "
                                     "feature by selecting FILE | PREFERENCES |CONNECTIONS and checking the intraday "
                                     "checkbox. Do you want to go there now?"),
                      QStringLiteral("Please Note..."), prompts::Buttons::YesNoCancel,
                      prompts::Icon::Question) == prompts::Answer::Yes)
        services.RunWindow(CompanyListServices::Window::ConnectionPreferences, view);
}

void WorkOffline(CQLView& view)
{
    CompanyListServices& services = ListServices();
    // One command works both ways: it logs off when logged on, and otherwise shows the log-on
    // window. A result other than 1 from that window leaves the stored setting untouched.
    if (services.IsLoggedOn())
        services.LogOff();
    else if (services.RunWindow(CompanyListServices::Window::LogOn, view) != 1)
        return;
    // The state is asked for again after the change instead of being assumed, so the stored value
    // and the notice below tell what was really reached.
    Profile::User().WriteInt(QStringLiteral("Settings"), QStringLiteral("Connection"), services.IsOnline() ? 1 : 0);
    services.OnlineStateChanged(services.IsOnline());
}

// "Cells": the look of the selected cells (bold, italic, text colour, alignment).
void FormatCells(CQLView& view)
{
    QList<grid::GridRange> ranges = view.GetSelectedRanges();
    const bool selected = !ranges.isEmpty();
    int row = 0, col = 0;
    if (ranges.isEmpty() && view.GetCurrentCell(row, col))
        ranges.append({row, col, row, col});
    if (ranges.isEmpty())
        return;
    // The dialog opens with the look of one cell, the top left of the first range, moved past the
    // headers if the range starts on them. Other selected cells may look different.
    const grid::GridStyle start = view.ComposeStyle(std::max(1, ranges[0].top), std::max(1, ranges[0].left));
    QDialog sheet(&view);
    sheet.setWindowTitle(QStringLiteral("Cells"));
    auto* form = new QFormLayout(&sheet);
    auto* bold = new QCheckBox(QStringLiteral("&Bold"));
    bold->setChecked(start.GetBold());
    auto* italic = new QCheckBox(QStringLiteral("&Italic"));
    italic->setChecked(start.GetItalic());
    auto* align = new QComboBox;
    align->addItems({QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")});
    // The box opens on the cell's own alignment: figures stand right unless told otherwise.
    const int startAlign = start.HasHorizontalAlignment()
                               ? start.GetHorizontalAlignment()
                               : (start.GetValueType() == grid::ValueType::Number ? int(Qt::AlignRight)
                                                                                   : int(Qt::AlignLeft));
    // The alignment is a set of bits, so each is tested on its own. Anything without the right or
    // centre bit, such as a justified cell, shows as Left.
    align->setCurrentIndex((startAlign & Qt::AlignRight) ? 2 : (startAlign & Qt::AlignHCenter) ? 1 : 0);
    const int startAlignIndex = align->currentIndex();
    QColor color = start.GetTextColor();
    const QColor startColor = color;
    auto* colorButton = new QPushButton(QStringLiteral("&Color..."));
    // The lambda holds references to local variables, which is sound because the dialog lives and
    // runs inside this function. Cancelling the colour dialog gives an invalid colour and the
    // earlier choice stays.
    QObject::connect(colorButton, &QPushButton::clicked, &sheet, [&] {
        const QColor chosen = QColorDialog::getColor(color, &sheet);
        if (chosen.isValid())
            color = chosen;
    });
    form->addRow(bold);
    form->addRow(italic);
    form->addRow(QStringLiteral("Alignment:"), align);
    form->addRow(QStringLiteral("Text:"), colorButton);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(box, &QDialogButtonBox::accepted, &sheet, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
    form->addRow(box);
    if (sheet.exec() != QDialog::Accepted)
        return;
    // Only what the user changed is laid over each cell: making a figure bold keeps its alignment.
    grid::GridStyle style;
    if (bold->isChecked() != start.GetBold())
        style.SetBold(bold->isChecked());
    if (italic->isChecked() != start.GetItalic())
        style.SetItalic(italic->isChecked());
    if (color.isValid() && color != startColor)
        style.SetTextColor(color);
    // The order has to match the entries of the alignment box, as its index picks the value.
    const int alignments[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    // A number without an alignment of its own opens at index 2. Choosing Center gives index 1 and
    // writes the alignment; leaving the box alone writes none, so the cell keeps following its
    // value type.
    if (align->currentIndex() != startAlignIndex)
        style.SetHorizontalAlignment(alignments[std::clamp(align->currentIndex(), 0, 2)]);
    // Ranges are trimmed to the body: headers are left out at the top and left, and rows beyond
    // the companies shown at the bottom.
    for (const grid::GridRange& r : ranges)
        for (int rr = std::max(1, r.top); rr <= std::min(r.bottom, view.VisibleCount()); ++rr)
            for (int c = std::max(1, r.left); c <= r.right; ++c)
                view.ChangeCellFormat(rr, c, style);
    if (selected)
        view.ClearSelection();
    view.Redraw();
}

// One menu line: the id doubles as the command to run, and an ampersand in the text marks the next
// letter as the keyboard shortcut.
struct MenuEntry {
    int id;
    const char* text;
};

constexpr MenuEntry kPricePerformance[] = {
    {35719, "&Annual Performance"}, {35720, "A&vg Annual Price"}, {35721, "&Investment Growth"},
    {35722, "&Long-Term Price Performance"}, {35723, "&Price History"}, {35724, "Proj. &Growth Rates"},
    {35725, "&Recent Price Performance"}};
constexpr MenuEntry kIncomeStatement[] = {
    {35787, "&Avg Annual Dividend"}, {35755, "&Common Dividends"}, {35756, "&Depreciation"},
    {35757, "&Earnings before Extras"}, {35785, "&Income Tax Rate"}, {35784, "&Net Profit Margin"},
    {35759, "&Operating Income"}, {35760, "Operating &Margin"}, {35761, "&Preferred Dividends"},
    {35762, "&Sales/Revenue"}, {35763, "&Weighted Avg Shares Outstanding"}, {35782, "Wor&king Capital"}};
constexpr MenuEntry kBalanceSheet[] = {
    {35764, "&Book Value"}, {35788, "&Employees"}, {35766, "&Long-Term Debt"}, {35768, "&Preferred Equity"},
    {35786, "&Shareholder Equity"}, {35769, "&Total Assets"}, {35771, "T&otal Loans"}, {30040, "Total &Capital"}};
constexpr MenuEntry kPerShare[] = {
    {35726, "&Book Value per shr"}, {35789, "&Capital Spending per shr"}, {35727, "C&ash Flow per shr"},
    {35728, "Co&mmon Dividend per shr"}, {35729, "&Depreciation per shr"}, {35731, "&EPS before Extras"},
    {35732, "&LTD per shr"}, {35733, "&Operating Income per shr"}, {35735, "&Sales/Revenue per shr"},
    {35736, "Stoc&kholders Equity per shr"}, {35737, "&Total Assets per shr"}, {35738, "Total Ca&pital per shr"},
    {35739, "Total Loa&ns per shr"}};
constexpr MenuEntry kBusinessRatios[] = {
    {35743, "&Avg Annual P/E Ratio"}, {35745, "&Debt to Capital"}, {35746, "D&ebt to  Equity"},
    {35792, "D&ividend Payout Ratio"}, {35750, "&Net Income to Total Capital"}, {35751, "Net &Worth to Total Assets"},
    {35752, "&Price to Book Value"}, {35783, "&Relative P/E Ratio"}, {35793, "Retained Earnin&gs to Common Equity"},
    {35781, "Return on S&hareholders' Equity"}, {35780, "Return &on Total Capital"}, {35753, "&Sales to Total Capital"}};
constexpr MenuEntry kPortfolioTheory[] = {{35776, "&Alpha Trend"}, {35777, "&Beta Trend"}, {35794, "&Std. Deviation Trend"}};
constexpr MenuEntry kGlance[] = {
    {35799, "Money Flow Intraday"}, {35795, "Money Flow 1-Day"}, {35796, "Money Flow 1-Week"},
    {35797, "Money Flow 1-Month"}, {35798, "PEG"}, {35800, "Sector Watch 1-Day"}, {35801, "Sector Watch 1-Week"},
    {35802, "Sector Watch 1-Month"}};

// The array size is deduced from the table, so entries can be added to a table without keeping a
// count anywhere.
template <size_t N>
void AddItems(QMenu* menu, CQLView& view, const MenuEntry (&entries)[N])
{
    for (const MenuEntry& e : entries) {
        QAction* action = menu->addAction(QString::fromLatin1(e.text));
        action->setData(e.id);
        // The state is asked for once, while the menu is being built, and is not refreshed
        // afterwards. A menu therefore has to be built anew each time it is shown.
        const CmdUI state = commands::Update({&view}, e.id);
        action->setEnabled(state.enabled);
        if (state.checkable) {
            action->setCheckable(true);
            action->setChecked(state.checked);
        }
    }
}

// Declared here because the Quick View handler in InstallListCommands needs it before its
// definition near the end.
void Popup(CQLView& view, std::unique_ptr<QMenu> owned, const QPoint& globalPos);

} // namespace

} // namespace listcmd

// The News command goes through this member of the view, where the other company pages call
// OpenCompanyPage straight from their handlers.
void CQLView::OnNews()
{
    listcmd::OpenCompanyPage(*this, listcmd::kNews);
}

namespace listcmd {

void InstallListCommands(CQLView& view)
{
    // The handlers keep this plain pointer, so they must not be run once the view is gone.
    CQLView* v = &view;
    for (int id : {kQuotes, kMessageBoard, kOptionChain, kSecFilings, kConferenceCalls, kMarketNews, kEconomicCalendar})
        view.OnCommand(id, [v, id] { OpenCompanyPage(*v, id); });
    view.OnCommand(kNews, [v] { v->OnNews(); });
    view.OnCommand(kMarketNewsWindow, [] {
        CPryxAppBase& app = theApp();
        app.m_strNextUrl = PublisherPage(PublisherSite(), QStringLiteral("/news/marketnews.html"));
        app.m_strNextTitle = QStringLiteral("Market News");
        app.m_DocType = kWebDocType;
        app.OnFileNew();
    });
    // Trailing blanks are trimmed from the stored address before it is opened.
    view.OnCommand(kOnlineTrading, [] { theApp().OpenWebPage(text1252::TrimRight(theApp().Settings().onlineBrokerUrl)); });
    view.OnCommand(kProfileReport, [v] { OpenProfileReport(*v); });
    const std::pair<int, int> pages[] = {{32884, 0}, {32885, 1}, {32886, 2}, {32887, 3},
                                         {32888, 4}, {32889, 5}, {kSupplement, 6}, {kFundOwnership, 7}};
    // The page number is copied into the lambda under its own name, because before C++20 a
    // structured binding could not be captured directly.
    for (const auto& [id, page] : pages)
        view.OnCommand(id, [v, page = page] {
            // The page must be chosen before the report opens. The plain kProfileReport command
            // sets none and leaves m_ReportPage as it was last set.
            theApp().m_ReportPage = page;
            OpenProfileReport(*v);
        });
    view.OnCommand(kSurveyPage, [v] { OpenSurveyPage(*v); });
    // The check goes through CurrentCompany, so merely updating this command can set the current
    // row to 1. An empty list disables it.
    view.OnUpdate(kSurveyPage, [v](CmdUI& ui) {
        CompanyRecord record;
        ui.Enable(CurrentCompany(*v, record) && SurveyPageEnabled(record));
    });
    view.OnCommand(kTechnicalAnalysis, [v] { OpenTechnicalAnalysis(*v); });
    view.OnCommand(kChartsDialog, [v] { ListServices().RunWindow(CompanyListServices::Window::ChartsSetup, *v); });
    // One handler serves the whole range of chart commands, and the id it receives tells which
    // chart was asked for.
    view.OnCommandRange(kFirstFundamentalChart, kLastFundamentalChart, [v](int id) { OpenFundamentalChart(*v, id); });
    view.OnCommand(kComparison, [v] { Compare(*v); });
    view.OnCommand(kReportGenerator, [v] { ListServices().RunWindow(CompanyListServices::Window::ReportGenerator, *v); });
    // Help (menu): the help pages at their default topic; F1: at the company list.
    view.OnCommand(kHelp, [] { help::ShowContext(theApp().Settings().installFolder, 0); });
    view.OnCommand(kHelpF1, [] { help::ShowContext(theApp().Settings().installFolder, kHelpContext); });
    // User-Defined Fields (kUserFields) is attached by the user-field module (AttachUserFieldCommands).
    view.OnCommand(kEditTickerList, [v] { ListServices().RunWindow(CompanyListServices::Window::TickerListEditor, *v); });
    view.OnCommand(kResetFilter, [v] { v->OnResetFilter(); });
    view.OnCommand(kResetList, [v] { ResetList(*v); });
    view.OnCommand(kRemoveFromFilter, [v] { RemoveFromFilter(*v); });
    view.OnCommand(kHideSelection, [v] { HideSelection(*v); });
    view.OnCommand(kUpdatePricesNow, [v] { UpdatePricesNow(*v); });
    view.OnCommand(kUpdateNow, [v] { UpdatePricesNow(*v); });
    view.OnCommand(kWorkOffline, [v] { WorkOffline(*v); });
    for (int id : {kQuickView, kQuickViewButton})
        view.OnCommand(id, [v] {
            // Dropped under the toolbar's Quick View button, else at the pointer.
            Popup(*v, BuildQuickViewMenu(*v), CCustomNotifyToolBar::DropDownPoint(kQuickViewButton, QCursor::pos()));
        });
    view.OnCommand(kFormatCells, [v] { FormatCells(*v); });
    // The condition mirrors FormatCells, which returns without a dialog when there is neither a
    // selection nor a current cell. The row and column are only needed to make the call.
    view.OnUpdate(kFormatCells, [v](CmdUI& ui) {
        int row = 0, col = 0;
        ui.Enable(!v->GetSelectedRanges().isEmpty() || v->GetCurrentCell(row, col));
    });
    view.OnUpdate(kWorkOffline, [](CmdUI& ui) { ui.SetCheck(!ListServices().IsOnline()); });
}

// Puts the menu together section by section from the tables above, with enabled and checked states
// taken at this moment. The view is its parent, yet the caller receives ownership; Popup later
// passes that on to the menu itself.
std::unique_ptr<QMenu> BuildContextMenu(CQLView& view)
{
    auto menu = std::make_unique<QMenu>(&view);
    const MenuEntry pages[] = {{kQuotes, "&Quotes..."},         {kNews, "&News..."},
                               {kMessageBoard, "&Message Board..."}, {kOptionChain, "Option Chain..."},
                               {kSecFilings, "SEC Filings..."},   {kConferenceCalls, "Con&ference Calls..."},
                               {kMarketNews, "Market News..."},   {kOnlineTrading, "Online &Trading..."}};
    AddItems(menu.get(), view, pages);
    menu->addSeparator();
    const MenuEntry reports[] = {{kProfileReport, "&Profile Report..."}, {kTechnicalAnalysis, "Technical Anal&ysis..."}};
    AddItems(menu.get(), view, reports);
    QMenu* charts = menu->addMenu(QStringLiteral("Fundamental &Charts"));
    AddItems(charts->addMenu(QStringLiteral("&Price Performance")), view, kPricePerformance);
    AddItems(charts->addMenu(QStringLiteral("&Income Statement")), view, kIncomeStatement);
    AddItems(charts->addMenu(QStringLiteral("&Balance Sheet")), view, kBalanceSheet);
    AddItems(charts->addMenu(QStringLiteral("Per &Share")), view, kPerShare);
    AddItems(charts->addMenu(QStringLiteral("Business &Ratios")), view, kBusinessRatios);
    AddItems(charts->addMenu(QStringLiteral("&Modern Portfolio Theory")), view, kPortfolioTheory);
    AddItems(menu->addMenu(QStringLiteral("Stocks at a Glance")), view, kGlance);
    menu->addSeparator();
    const MenuEntry list[] = {{CSearchByTickerDlg::kCommand, "Search By Tic&ker..."},
                              {kEditTickerList, "&Ticker List"},
                              {kAddToFilter, "&Add to Filter..."},
                              {kRemoveFromFilter, "&Remove From Filter"}};
    AddItems(menu.get(), view, list);
    menu->addSeparator();
    const MenuEntry columns[] = {{kHideSelection, "&Hide Selection"},
                                 {kFormatCells, "F&ormat Column..."},
                                 {CQLView::kCmdFreezeColumn, "Freeze Column"},
                                 {CQLView::kCmdUnfreezeColumn, "Unfreeze Column"}};
    AddItems(menu.get(), view, columns);
    menu->addSeparator();
    const MenuEntry prices[] = {{kUpdatePricesNow, "&Update Prices Now"}};
    AddItems(menu.get(), view, prices);
    // Offline, the items that go to the network are grayed.
    if (!ListServices().IsOnline()) {
        // This runs after AddItems so that it overrides the states set there. Only the menu's own
        // items are visited, not those inside submenus; separators and submenu titles carry no id
        // and are passed over by the isValid test.
        const int online[] = {kQuotes,         kSecFilings,   kConferenceCalls, kMessageBoard, kNews,
                              kOnlineTrading,  kUpdatePricesNow, kOptionChain,  kMarketNews};
        for (QAction* a : menu->actions())
            if (a->data().isValid() && std::find(std::begin(online), std::end(online), a->data().toInt()) != std::end(online))
                a->setEnabled(false);
    }
    return menu;
}

// The items come from CategoryTable, so a category added there appears here without a change.
// Unlike the context menu, no command states are asked for, so the items stay enabled.
std::unique_ptr<QMenu> BuildQuickViewMenu(CQLView& view)
{
    auto menu = std::make_unique<QMenu>(&view);
    for (const CategoryInfo& category : CategoryTable()) {
        QAction* action = menu->addAction(QString::fromLatin1(category.menuText));
        action->setData(category.command);
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("&Show All Columns"))->setData(kShowAllColumnsCommand);
    return menu;
}

namespace {
void Popup(CQLView& view, std::unique_ptr<QMenu> owned, const QPoint& globalPos)
{
    // Shown without a nested event loop: the chosen item runs once the menu has closed.
    QMenu* menu = owned.release();
    // After release() no smart pointer owns the menu any more; this attribute makes it delete
    // itself when it closes, whether or not an item was chosen.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    CQLView* v = &view;
    // QMenu also reports items chosen in its submenus here, so this one connection covers the
    // chart menus. With the view as context object, Qt drops the connection if the view is
    // destroyed first.
    QObject::connect(menu, &QMenu::triggered, v, [v](QAction* chosen) {
        if (chosen->data().isValid())
            commands::Execute({v}, chosen->data().toInt());
    });
    menu->popup(globalPos);
}
} // namespace

// Builds a new menu at each call, so its grayed and checked items match the selection and the
// connection of that moment.
void ShowContextMenu(CQLView& view, const QPoint& globalPos)
{
    Popup(view, BuildContextMenu(view), globalPos);
}


} // namespace listcmd
