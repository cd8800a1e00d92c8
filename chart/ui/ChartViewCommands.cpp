/*
 * Carries out the commands of a chart window: saving, templates, export, mail, web pages and
 * format sheets, along with the data tip and the Data Inspector. InstallChartViewCommands binds
 * command ids to handlers that keep a pointer to the view, and creates the ViewState, a child of
 * the view that watches its mouse. A mouse move refreshes the inspector at once and restarts a
 * timer; when the mouse has rested, TipTextAt supplies the tip. Handlers work on the view's
 * CTechDoc, ask for paths through prompts, and hand details of the next window or page to the
 * application object before calling it.
 */
#include "chart/ui/ChartViewCommands.h"

#include "resources/core/CommandIds.h"

#include "appservices/core/AppSettings.h"
#include "appservices/core/PryxAppBase.h"
#include "chart/core/CTechDoc.h"
#include "chart/core/ChartExport.h"
#include "chart/core/ChartFile.h"
#include "chart/core/DataInspector.h"
#include "platform/ui/CMDIChildWnd.h"
#include "chart/core/SyncDisplay.h"
#include "chart/ui/CFormatSheet.h"
#include "chart/ui/CTechView.h"
#include "companydb/core/CompanyRecord.h"
#include "companydb/core/ListCommands.h"
#include "platform/core/ChartPainter.h"
#include "platform/core/MailComposer.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/ui/StatusProgress.h"

#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstring>

namespace chartview {

namespace {

// Counted from the last mouse move, because each move to a new point restarts the timer.
constexpr int kTipDelayMs = 500;
// Labels and patterns alternate between single bars, and a double bar ends the list.
const QString kChartFilter = QStringLiteral("Quorra-Charts (*.cht)|*.cht|All Files (*.*)|*.*||");
const QString kTemplateFilter = QStringLiteral("Chart Templates (*.tpl)|*.tpl|All Files (*.*)|*.*||");

// What the view keeps for its commands: the adjusted prices while they are shown
// unadjusted, the last point the Data Inspector showed, and the data tip.
class ViewState : public QObject {
public:
    // The view is the QObject parent, so Qt deletes this state with it. The tip is likewise a
    // child of the view, although it shows as a window of its own and is placed in screen
    // coordinates.
    explicit ViewState(CTechView& view)
        : QObject(&view), m_view(view), m_hover(new QTimer(this)), m_tip(new QLabel(&view, Qt::ToolTip))
    {
        // State() finds the object by this name, so the two strings must stay the same; otherwise
        // each call would add another state and event filter.
        setObjectName(QStringLiteral("chartViewCommandState"));
        // Without tracking, Qt reports moves only while a button is held, and a merely hovering
        // mouse would bring no tip.
        view.setMouseTracking(true);
        view.installEventFilter(this);
        // One rest of the mouse gives one timeout. Calling start() on the running timer begins the
        // wait again.
        m_hover->setSingleShot(true);
        m_hover->setInterval(kTipDelayMs);
        connect(m_hover, &QTimer::timeout, this, [this] { ShowTip(); });
        m_tip->setObjectName(QStringLiteral("chartDataTip"));
        m_tip->setStyleSheet(QStringLiteral("QLabel { background: #ffffdf; color: black; border: 1px solid black; padding: 1px 3px; }"));
        m_tip->hide();
    }
    UnadjustedPrices unadjusted;
    // Starts outside the view, so that the first move to a point inside it counts as a change.
    QPoint last{-1, -1};

    QLabel* Tip() const { return m_tip; }
    void ShowTip()
    {
        // A button press hides the tip but leaves the timer running, so the timeout can still come
        // in the middle of a drag.
        if (m_buttonDown)
            return;
        const QString text = TipTextAt(m_view, last);
        if (text.isEmpty()) {
            m_tip->hide();
            return;
        }
        m_tip->setText(text);
        // The label must take the size of its new text before its width and height are used to
        // place it.
        m_tip->adjustSize();
        // Beside the mouse: to its left near the right edge of the screen, below it near the top.
        const QPoint at = m_view.mapToGlobal(last);
        const QRect screen = m_view.screen() ? m_view.screen()->availableGeometry() : QRect(0, 0, 4096, 4096);
        const int w = m_tip->width(), h = m_tip->height();
        // On a screen whose right() is 1919 and top() is 0, a tip 120 wide and 20 high for a mouse
        // at (1900, 15) goes to x 1780, since 2020 passes the edge, and to y 40, since 15 - 20 - 5
        // is above the top.
        const int left = at.x() + w < screen.right() ? at.x() : at.x() - w;
        const int top = at.y() - h - 5 > screen.top() ? at.y() - h - 5 : at.y() + h + 5;
        m_tip->move(left, top);
        m_tip->show();
    }

protected:
    // Watches the view's events without consuming them: the result is false in every case, so the
    // view still handles its own mouse and paint events.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &m_view)
            return false;
        switch (event->type()) {
        case QEvent::MouseMove: {
            const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
            // A move reported at the same point neither hides a showing tip nor restarts the wait.
            if (p != last) {
                last = p;
                m_tip->hide();
                // The inspector follows the mouse without delay, and during a drag too, unlike the
                // tip.
                UpdateDataInspector(m_view, p);
                m_hover->start();
            }
            break;
        }
        case QEvent::MouseButtonPress:
            m_buttonDown = true;
            m_tip->hide();
            break;
        case QEvent::MouseButtonRelease:
            m_buttonDown = false;
            break;
        case QEvent::Leave:
        case QEvent::Hide:
            // A pending timeout would otherwise bring up a tip for a view the mouse has left or
            // that is no longer shown.
            m_hover->stop();
            m_tip->hide();
            break;
        case QEvent::Paint:
            // The chart changed under a resting mouse (a line study deleted, a series
            // removed, new prices): a tip that no longer tells what lies there goes.
            if (m_tip->isVisible() && TipTextAt(m_view, last) != m_tip->text())
                m_tip->hide();
            break;
        default:
            break;
        }
        return false;
    }

private:
    CTechView& m_view;
    QTimer* m_hover;
    QLabel* m_tip;
    bool m_buttonDown = false;
};

// Finds the view's state or creates it on first use, so callers need not care about order. The
// view owns the new object, and nobody else deletes it.
ViewState& State(CTechView& view)
{
    if (auto* s = view.findChild<ViewState*>(QStringLiteral("chartViewCommandState"), Qt::FindDirectChildrenOnly))
        return *s;
    return *new ViewState(view);
}

// The floating Data Inspector stands at the top right of the main window's document area,
// as high as its rows need: clear of the task pane and its "Task Views", the toolbars and
// the left columns of lists and charts, where one reads first.
void PlaceFloatingInspector(QDockWidget& dock)
{
    auto* main = qobject_cast<QMainWindow*>(dock.parentWidget());
    QWidget* documents = main ? main->centralWidget() : nullptr;
    // Without a visible document area there is nothing to measure by, and the dock keeps its place
    // and size.
    if (!documents || !documents->isVisible())
        return;
    const QRect area(documents->mapToGlobal(QPoint(0, 0)), documents->size());
    auto* grid = dock.findChild<QTableWidget*>(QStringLiteral("dataInspectorGrid"));
    // The rows of a bar with its indicators: date, the prices, volume and a few more.
    constexpr int kRowsShown = 12;
    // 24 pixels stand in for the row height when the dock holds no grid of that name.
    const int rowHeight = grid ? grid->verticalHeader()->defaultSectionSize() : 24;
    // The window's frame (the window manager's title bar and borders, or the dock's own)
    // counts into the place: its outer right edge meets the area's.
    const QSize frame = dock.frameGeometry().size() - dock.size();
    const int title = dock.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &dock);
    // With a title of 25, rows of 24 and a frame of 30, the height wanted is 25 + 288 + 4 = 317.
    // An area 700 high allows it; one 300 high cuts it to 270.
    const int height = std::min(area.height() - frame.height(), title + kRowsShown * rowHeight + 4);
    // At least 220 wide, or the dock's own minimum if larger, but the width of the area less the
    // frame has the last word.
    const int width = std::min(area.width() - frame.width(), std::max(dock.minimumWidth(), 220));
    dock.resize(width, height);
    // QRect::right() is the last pixel inside, hence the + 1. For an area from x 200 and 1000
    // wide, right() is 1199; a dock of 220 with a frame of 8 goes to 972, and its outer edge meets
    // 1200.
    dock.move(area.right() + 1 - width - frame.width(), area.top());
}

// Looks in the top-level window that holds the view, so views in the same main window share one
// dock. Null when there is none, which callers must check.
QDockWidget* InspectorDock(CTechView& view)
{
    return view.window() ? view.window()->findChild<QDockWidget*>(QStringLiteral("dataInspector")) : nullptr;
}

// The status bar of the main window the view lives in (not a child frame's own).
QStatusBar* MainStatusBar(CTechView& view)
{
    QWidget* top = view.window();
    return top ? top->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void OpenCompanyPage(CTechView& view, int command)
{
    // Override cursors stack in Qt, so each one set needs exactly one restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString url = WebPageAddress(view, command);
    CPryxAppBase& app = theApp();
    // Set before the call, so that the address is already in place while OpenWebPage runs.
    app.m_strNextUrl = url;
    app.OpenWebPage(url);
    QApplication::restoreOverrideCursor();
}

} // namespace

// Entries that open a submenu have id 0, while the others carry the command id that
// InstallChartViewCommands binds to a handler. The ampersand marks the access key, which should be
// unique within its level.
MenuItem FormatMenu()
{
    return MenuItem{0, QStringLiteral("F&ormat"),
                    {MenuItem{kFormatChart, QStringLiteral("&Chart..."), {}, {}},
                     MenuItem{kFormatPriceSeries, QStringLiteral("&Price Series..."), {}, {}},
                     MenuItem{kFormatXAxis, QStringLiteral("&X - Axis..."), {}, {}},
                     MenuItem{0, QStringLiteral("&Y - Axis"),
                              {MenuItem{kFormatLeftAxis, QStringLiteral("&Left..."), {}, {}},
                               MenuItem{kFormatRightAxis, QStringLiteral("&Right..."), {}, {}}},
                              {}},
                     MenuItem{kFormatSelectedObject, QStringLiteral("&Selected Object..."), {}, {}}},
                    {}};
}

// The default-built entries stand between the groups of commands. Text after a tab in a caption is
// the shortcut shown beside it; it does not bind the key.
MenuItem ChartMenu()
{
    return MenuItem{0, QStringLiteral("C&hart"),
                    {MenuItem{cmd::ID_FILE_OPEN, QStringLiteral("&Open..."), {}, {}},
                     MenuItem{kSave, QStringLiteral("&Save..."), {}, {}},
                     MenuItem{kSaveAs, QStringLiteral("Save &As..."), {}, {}},
                     MenuItem{},
                     MenuItem{cmd::ID_FILE_PRINT, QStringLiteral("&Print...\tCtrl+P"), {}, {}},
                     MenuItem{cmd::ID_FILE_PRINT_PREVIEW, QStringLiteral("Print Pre&view"), {}, {}},
                     MenuItem{},
                     MenuItem{kApplyTemplate, QStringLiteral("Apply &Template..."), {}, {}},
                     MenuItem{kSaveTemplate, QStringLiteral("Save Te&mplate..."), {}, {}},
                     MenuItem{kSaveDefaultTemplate, QStringLiteral("Save As &Default Template..."), {}, {}},
                     MenuItem{kExportMetaStock, QStringLiteral("&Export to MetaStock..."), {}, {}},
                     MenuItem{},
                     MenuItem{kSelectNewSecurity, QStringLiteral("Select &New Security..."), {}, {}},
                     MenuItem{kOverlayIndicator, QStringLiteral("&Overlay Indicator..."), {}, {}},
                     MenuItem{kShowBaseSecurity, QStringLiteral("Show &Base Security"), {}, {}},
                     MenuItem{kUnadjusted, QStringLiteral("Show Prices &Unadjusted for Splits"), {}, {}},
                     MenuItem{kDataInspector, QStringLiteral("Data &Inspector..."), {}, {}},
                     MenuItem{},
                     MenuItem{kQuotes, QStringLiteral("&Quotes..."), {}, {}},
                     MenuItem{kNews, QStringLiteral("&News..."), {}, {}},
                     MenuItem{kMessageBoard, QStringLiteral("Message &Board..."), {}, {}},
                     MenuItem{kOptionChain, QStringLiteral("&Option Chain..."), {}, {}},
                     MenuItem{kTrading, QStringLiteral("T&rading..."), {}, {}},
                     MenuItem{kConferenceCalls, QStringLiteral("&Conference Calls..."), {}, {}},
                     MenuItem{kMarketNews, QStringLiteral("&Market News..."), {}, {}}},
                    {}};
}

// Writes the chart or its template and reports a failure to the user itself, so callers need no
// message of their own. On failure the document keeps its path, title and modified flag.
bool SaveChart(CTechView& view, const QString& path, bool asTemplate)
{
    CTechDoc& doc = view.TechDoc();
    // Tells the save that a template is wanted. It is cleared straight after, ahead of the test
    // for failure, so that a failed save cannot leave the document in this mode.
    doc.m_bLoadingTemplate = asTemplate;
    const Result r = chartfile::Save(path, doc);
    doc.m_bLoadingTemplate = false;
    if (!r) {
        prompts::Show(r.message, {}, prompts::Buttons::Ok, prompts::Icon::Warning);
        return false;
    }
    // A template holds the layout only: the chart itself is still unsaved. A chart file
    // becomes the document's file, which the question at closing saves to.
    if (!asTemplate) {
        // A window titled by its file follows the file to its new name; one titled by its
        // security keeps that title.
        const QString oldFile = doc.GetPathName().isEmpty() ? QString() : QFileInfo(doc.GetPathName()).fileName();
        // The old file name is read before this line, because the title is compared with it below.
        doc.SetPathName(path);
        doc.SetModifiedFlag(false);
        // A chart titled "a.cht" from its file and saved as "b.cht" is retitled "b.cht". A chart
        // with no file before has an empty oldFile and keeps its title.
        if (!oldFile.isEmpty() && doc.GetTitle() == oldFile) {
            // The qualified name calls the base class's SetTitle directly, whatever CTechDoc may
            // define over it.
            doc.CDocument::SetTitle(QFileInfo(path).fileName());
            // The nearest child frame above the view redraws its caption, and the search stops
            // there.
            for (QWidget* w = view.parentWidget(); w; w = w->parentWidget())
                if (auto* frame = qobject_cast<CMDIChildWnd*>(w)) {
                    frame->OnUpdateFrameTitle();
                    break;
                }
        }
    }
    return true;
}

// True once the chart is written. A cancelled dialog and a failed write both give false, so a
// caller about to close the chart can stop in either case.
bool OnSave(CTechView& view)
{
    prompts::FileRequest r;
    r.caption = QStringLiteral("Save Chart");
    r.filter = kChartFilter;
    r.directory = theApp().Settings().chartFolder;
    r.defaultSuffix = QStringLiteral("cht");
    const QString path = prompts::Service().SaveFile(r);
    return !path.isEmpty() && SaveChart(view, path, false);
}

void OnSaveTemplate(CTechView& view)
{
    prompts::FileRequest r;
    r.caption = QStringLiteral("Save Chart Template");
    r.filter = kTemplateFilter;
    r.directory = theApp().Settings().chartFolder;
    r.defaultSuffix = QStringLiteral("tpl");
    const QString path = prompts::Service().SaveFile(r);
    if (!path.isEmpty())
        SaveChart(view, path, true);
}

void OnSaveDefaultTemplate(CTechView& view)
{
    // The name and folder are fixed, so this command asks for no path.
    const QString path = QDir(theApp().Settings().chartFolder).filePath(QStringLiteral("default.tpl"));
    SaveChart(view, path, true);
}

bool OnSendMail(CTechView& view)
{
    // The chart goes as its own file, written to the temporary folder under its title, in
    // the desktop's mail program, where the user addresses and sends it.
    CTechDoc& doc = view.TechDoc();
    QString name = doc.GetTitle().trimmed();
    // These characters cannot stand in a Windows file name, and slashes would be taken for
    // folders. "A/B: Daily" becomes "A_B_ Daily"; the mail's subject keeps the title as it was.
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    if (name.isEmpty())
        name = QStringLiteral("Chart");
    const QString folder = theApp().Settings().tempFolder;
    // Creates missing parent folders as well, and does no harm when the folder is already there.
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".cht"));
    // Saves directly instead of through SaveChart, which would make the temporary copy the
    // document's file and clear its modified flag.
    const Result written = chartfile::Save(path, doc);
    if (!written) {
        prompts::Show(written.message, {}, prompts::Buttons::Ok, prompts::Icon::Warning);
        return false;
    }
    mail::Compose message;
    message.subject = doc.GetTitle().trimmed();
    message.attachment = path;
    const Result opened = mail::OpenComposer(message);
    if (!opened)
        prompts::Show(opened.message);
    // True means that the mail program was opened with the message, not that anything was sent.
    return opened.ok;
}

void OnExportMetaStock(CTechView& view)
{
    CTechDoc& doc = view.TechDoc();
    prompts::FileRequest r;
    r.caption = QStringLiteral("Export Data");
    r.filter = QStringLiteral("Export Data (*.txt)|*.txt|All Files (*.*)|*.*||");
    r.directory = theApp().Settings().timeSeriesFolder;
    // Suggests the security's ticker as the file name.
    r.fileName = doc.m_pSecurity.ticker.trimmed();
    r.defaultSuffix = QStringLiteral("txt");
    const QString path = prompts::Service().SaveFile(r);
    if (path.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Result written;
    {
        // The inner block ends the progress display before the cursor is restored and a failure
        // message can appear.
        StatusProgress progress(MainStatusBar(view), QStringLiteral("Exporting data ..."));
        progress.Set(0, 100);
        // Spares the status bar repeated updates: reports of 0, 0, 1, 1, 2 set it for 1 and 2
        // only, since 0 was already set above.
        int shown = 0;
        written = chartexport::ExportMetaStock(path, doc, [&](int percent) {
            if (percent != shown)
                progress.Set(shown = percent, 100);
        });
    }
    QApplication::restoreOverrideCursor();
    // The wording is the same for each kind of failure; the message in the result is not shown.
    if (!written)
        prompts::Show(QStringLiteral("Cannot Open/Create Export File"), QStringLiteral(" "));
}

// Leaves the current chart as it is and has the application make a new one for the same security,
// laid out by the chosen template. The caller closes the old window when this returns true; a
// cancelled dialog returns false and changes nothing.
bool ApplyChartTemplate(CTechView& view)
{
    CPryxAppBase& app = theApp();
    prompts::FileRequest r;
    r.caption = QStringLiteral("Apply Chart Template");
    r.filter = kTemplateFilter;
    r.directory = app.Settings().chartFolder;
    const QString path = prompts::Service().OpenFile(r);
    if (path.isEmpty())
        return false;
    CTechDoc& doc = view.TechDoc();
    // The path, the setting and the details of the security are all in place before OnFileNew,
    // which takes no arguments.
    CTechDoc::TemplatePath() = path;
    Profile& profile = Profile::User();
    // The user's setting is forced to 1 just for the new chart and then put back: a stored 0 reads
    // 0 again afterwards. If none was stored, the default of 1 is written.
    const int previous = profile.GetInt(QStringLiteral("Chart Analysis"), QStringLiteral("Template"), 1);
    profile.WriteInt(QStringLiteral("Chart Analysis"), QStringLiteral("Template"), 1);
    app.m_strNextTitle = doc.m_pSecurity.name;
    app.m_strNextTicker = doc.m_pSecurity.ticker;
    app.m_nNextCompanyId = doc.m_pSecurity.id;
    app.m_DocType = doctype::Chart;
    app.OnFileNew();
    profile.WriteInt(QStringLiteral("Chart Analysis"), QStringLiteral("Template"), previous);
    return true;
}

void OnShowBaseSecurity(CTechView& view)
{
    CTechDoc& doc = view.TechDoc();
    // Slot 0 is read below for its height, so there must be at least one pane.
    if (doc.m_nPaneCount == 0)
        return;
    // A new pane gets half the height of the first one, cut to a whole number: 301 gives 150.
    // Answering no leaves the pane layout to CreatePane instead.
    if (prompts::AskYesNo(QStringLiteral("Show in new pane?"), QStringLiteral("Show Base Security")))
        view.AddIndicatorPane(int(doc.m_pPaneSlots[0].height * 0.5), indicatorid::PriceSeries);
    else if (view.CreatePane(indicatorid::PriceSeries, -1, true))
        view.MarkModified();
    view.RedrawChart();
}

void ToggleUnadjusted(CTechView& view)
{
    CTechDoc& doc = view.TechDoc();
    // The adjusted prices are kept in the view's own state, so each view toggles by itself. The
    // result also drives the menu's check mark.
    view.m_bUnadjusted = State(view).unadjusted.Toggle(doc.m_graph, doc.m_pSplit);
    view.RedrawChart();
}

// Trading and market news are the same for every company and return early. The other commands need
// the security's ticker and id to build their address.
QString WebPageAddress(CTechView& view, int command)
{
    const AppSettings& s = theApp().Settings();
    listcmd::WebAddresses a;
    a.quotesUrl = s.quotesUrl;
    a.newsUrl = s.newsUrl;
    a.messageBoardUrl = s.messageBoardUrl;
    a.optionChainUrl = s.optionChainUrl;
    a.conferenceCallsUrl = s.conferenceCallsUrl;
    a.homePage = s.homePage;
    // Taken from the built-in quotes address, not from the user's setting, which may name another
    // provider.
    a.quoteProviderHost = QUrl(QString::fromLatin1(settingsdefaults::kQuotesUrl)).host();
    if (command == kTrading)
        return s.onlineBrokerUrl.trimmed();
    if (command == kMarketNews) {
        QString site = s.homePage.isEmpty() ? QString::fromLatin1(settingsdefaults::kHomePage) : s.homePage;
        // A home page entered without a scheme gets one, so that PublisherPage is given a full
        // address.
        if (!site.contains(QStringLiteral("://")))
            site.prepend(QStringLiteral("http://"));
        return listcmd::PublisherPage(site, QStringLiteral("/news/marketnews.html"));
    }
    CompanyRecord record;
    // Just the ticker and id are filled in below; zeroing keeps stray bytes out of the remaining
    // fields.
    std::memset(&record, 0, sizeof record);
    CompanyRecord::SetText(record.ticker, view.TechDoc().m_pSecurity.ticker.trimmed());
    record.id = view.TechDoc().m_pSecurity.id;
    return listcmd::CompanyPageAddress(command, record, a);
}

// Gives the tip for a point of the view, or an empty string where there is nothing to tell. Both
// the timer and the paint check in ViewState use it, so its text must depend on the chart and the
// point alone, or a resting tip would vanish at the next paint.
QString TipTextAt(CTechView& view, const QPoint& point)
{
    const CTechDoc& doc = view.TechDoc();
    // A line study lies over the series of its pane.
    for (chart::Component* c : doc.m_graph.OfKind(chart::KindCompound)) {
        const auto* pane = static_cast<const chart::CompoundDisplay*>(c);
        if (!pane->plot.contains(point))
            continue;
        // Inside a pane but away from its studies the text is empty, and the search goes on to the
        // remaining panes and then the series.
        const QString tip = datainspector::StudyTipText(doc, *pane, point);
        if (!tip.isEmpty())
            return tip;
    }
    const chart::Display* d = datainspector::DisplayAt(doc.m_graph, point);
    // A negative group means that the display has no series to read a value from.
    if (!d || d->firstGroup < 0)
        return {};
    const int bar = chart::BarAt(doc.m_graph, *d, point.x());
    // A negative bar means that no bar belongs to this x position.
    if (bar < 0)
        return {};
    return datainspector::TipText(doc, d->firstGroup, bar, point);
}

QLabel* DataTip(CTechView& view) { return State(view).Tip(); }

QTableWidget* InspectorGrid(CTechView& view)
{
    return view.window() ? view.window()->findChild<QTableWidget*>(QStringLiteral("dataInspectorGrid")) : nullptr;
}

namespace {

void FillInspector(QTableWidget* grid, const std::vector<InspectorRow>& rows)
{
    // Repainting is held back until the end, so the grid is drawn once and not for each cell.
    grid->setUpdatesEnabled(false);
    grid->setColumnCount(2);
    // Shrinking the count drops the surplus rows of an earlier, longer fill.
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        auto* label = new QTableWidgetItem(rows[size_t(r)].label);
        auto* value = new QTableWidgetItem(rows[size_t(r)].value);
        value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setForeground(rows[size_t(r)].colour);
        // The grid takes ownership of the items and deletes those they replace.
        grid->setItem(r, 0, label);
        grid->setItem(r, 1, value);
    }
    // The labels show whole ("20 Period Moving Average"), and the grid keeps room beside the
    // widest for a value of the volume's size.
    grid->resizeColumnToContents(0);
    // With a label column of 140, a sample text of 100 and a frame of 1, the minimum width is 140
    // + 112 + 2 = 254.
    const int values = grid->fontMetrics().horizontalAdvance(QStringLiteral("000,000,000.0000")) + 12;
    grid->setMinimumWidth(grid->columnWidth(0) + values + 2 * grid->frameWidth());
    grid->setUpdatesEnabled(true);
}

} // namespace

// Runs on each mouse move, so it returns early when there is no grid or it is hidden, before any
// rows are worked out.
void UpdateDataInspector(CTechView& view, const QPoint& point)
{
    QTableWidget* grid = InspectorGrid(view);
    if (!grid || !grid->isVisible())
        return;
    FillInspector(grid, datainspector::RowsAt(view.TechDoc(), point));
}

// Shows the two basic rows without values; a null grid is ignored.
void ClearDataInspector(QTableWidget* grid)
{
    if (grid)
        FillInspector(grid, {{QStringLiteral("Date"), QStringLiteral("n/a")}, {QStringLiteral("Value"), QStringLiteral("n/a")}});
}

void InstallChartViewCommands(CTechView& view)
{
    CTechView* v = &view;
    // Creates the state now, so that mouse tracking, the data tip and the inspector work before
    // any command is used.
    State(view);
    view.OnCommand(kSave, [v] { OnSave(*v); });
    view.OnCommand(kSaveTemplate, [v] { OnSaveTemplate(*v); });
    view.OnCommand(kSaveDefaultTemplate, [v] { OnSaveDefaultTemplate(*v); });
    view.OnCommand(kExportMetaStock, [v] { OnExportMetaStock(*v); });
    view.OnCommand(kSendMail, [v] { OnSendMail(*v); });
    view.OnCommand(kApplyTemplate, [v] {
        if (!ApplyChartTemplate(*v))
            return;
        // The template's window takes the old one's place: the old window goes whole
        // (frame, its entry in Task Views), not only the view's client area.
        QWidget* frame = v->parentWidget();
        while (frame && !qobject_cast<QMdiSubWindow*>(frame))
            frame = frame->parentWidget();
        // Queued, so that the window closes after this handler has returned; closing at once could
        // destroy the view while its own command is still running.
        if (frame)
            QMetaObject::invokeMethod(frame, "close", Qt::QueuedConnection);
    });
    // Open...: the application's "Load Chart" dialog, the chosen chart in a new window.
    view.OnCommand(cmd::ID_FILE_OPEN, [] {
        // An application object that is not a command target leaves the command without effect.
        if (auto* app = dynamic_cast<CommandTarget*>(&theApp()))
            app->OnCmdMsg(cmd::ID_OPEN_CHART);
    });
    view.OnCommand(kShowBaseSecurity, [v] { OnShowBaseSecurity(*v); });
    // Offered while the base security is hidden and there is a pane to show it in, the same pane
    // condition OnShowBaseSecurity checks.
    view.OnUpdate(kShowBaseSecurity, [v](CmdUI& ui) { ui.Enable(!v->TechDoc().m_bBaseShown && v->TechDoc().m_nPaneCount > 0); });
    view.OnCommand(kUnadjusted, [v] { ToggleUnadjusted(*v); });
    view.OnUpdate(kUnadjusted, [v](CmdUI& ui) { ui.SetCheck(v->m_bUnadjusted); });
    // Shown or hidden; shown, it floats at the top right of the main window's document area.
    view.OnCommand(kDataInspector, [v] {
        if (QDockWidget* dock = InspectorDock(*v)) {
            // Floated before it shows: shown docked first, it would narrow the document
            // area it is then placed by.
            const bool show = !dock->isVisible();
            dock->setFloating(true);
            dock->setVisible(show);
            if (show)
                PlaceFloatingInspector(*dock);
        }
    });
    // The kind is used as the index into kCommands, so CFormatSheet::Kind must run from 0 to 3 in
    // the order chart, X axis, left axis, right axis. Adding or moving a kind means changing the
    // table with it.
    for (int kind = CFormatSheet::kChart; kind <= CFormatSheet::kRightAxis; ++kind) {
        static const int kCommands[] = {kFormatChart, kFormatXAxis, kFormatLeftAxis, kFormatRightAxis};
        view.OnCommand(kCommands[kind], [v, kind] {
            CFormatSheet sheet(*v, CFormatSheet::Kind(kind));
            // A cancelled sheet does not mark the chart as modified.
            if (sheet.exec() == QDialog::Accepted)
                v->MarkModified();
        });
    }
    // The price series' sheet, then every other series recomputed on what it set.
    view.OnCommand(kFormatPriceSeries, [v] {
        // The order matters: indicators are calculated from the price series, so they must wait
        // until its sheet has been dealt with.
        v->EditPriceSeries();
        v->RecomputeIndicators(false);
    });
    view.OnCommand(kFormatSelectedObject, [v] { v->OnFormatSelectedObject(); });
    view.OnUpdate(kFormatSelectedObject, [v](CmdUI& ui) { ui.Enable(v->HasSelectedObject()); });
    // Update Now: the context menu's explains itself offline; the toolbar's stays silent.
    view.OnCommand(kUpdateNowMenu, [v] {
        // OnlineTest may hold no function, so it is checked before it is called. With no test set,
        // the chart counts as offline.
        if (!(CTechView::OnlineTest() && CTechView::OnlineTest()())) {
            prompts::Show(QStringLiteral("You must be connected to the internet to use this feature."), QStringLiteral(" "));
            return;
        }
        // A request still under way makes a second one do nothing, without a message.
        if (!v->m_bQuoteBusy && CTechView::QuoteRequester())
            CTechView::QuoteRequester()(*v);
    });
    view.OnCommand(kUpdateNowToolbar, [v] {
        if (!v->m_bQuoteBusy && CTechView::OnlineTest() && CTechView::OnlineTest()() && CTechView::QuoteRequester())
            CTechView::QuoteRequester()(*v);
    });
    view.OnUpdate(kUpdateNowToolbar, [v](CmdUI& ui) { ui.enabled = !v->m_bQuoteBusy; });
    view.OnUpdate(kUpdateNowMenu, [v](CmdUI& ui) { ui.enabled = !v->m_bQuoteBusy; });
    // Each handler keeps its own copy of the command id, so one function serves all these pages.
    for (int command : {int(kQuotes), int(kNews), int(kMessageBoard), int(kOptionChain), int(kTrading), int(kMarketNews),
                        int(kConferenceCalls)})
        view.OnCommand(command, [v, command] { OpenCompanyPage(*v, command); });
}

} // namespace chartview
