/*
 * Shows a document's chart in a widget and turns commands, menu choices and mouse actions into
 * changes of that chart. Loading fills the document with prices, after which the panes are built
 * anew, linked again or recomputed in place. The document's graph owns the displays, while panes
 * and view hold plain pointers that have to be cleared or redirected when a display leaves.
 * m_pPricePane and m_pCompound hold the current main display and pane, from which overlays and
 * zooming start. paintEvent draws a cached picture, so a change to the chart shows only after
 * RedrawChart or another step has marked that cache invalid. Zooming gives all displays one bar
 * range and keeps earlier ranges on a stack.
 */
#include "chart/ui/CTechView.h"

#include "appservices/core/PryxAppBase.h"
#include "chart/core/CMyCompoundDisplay.h"
#include "chart/core/CShapeComponent.h"
#include "chart/core/CTechDoc.h"
#include "chart/core/CTechScale.h"
#include "chart/core/PaneOperations.h"
#include "chart/core/PriceSeriesPlot.h"
#include "chart/core/SyncDisplay.h"
#include "chart/ui/CPriceSeries.h"
#include "chart/ui/ChartViewCommands.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/ChartPainter.h"
#include "platform/core/Jpeg.h"
#include "platform/core/Missing.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/ui/PrintedFile.h"
#include "resources/core/CommandIds.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const QString kNoData = QStringLiteral(
    "No data is available for this company/industry or it could not be found in your cache. Be sure you are not in the Local mode. "
    "To check this go to the Technical Analysis and check Internet.");
const QString kMaxWindows = QStringLiteral("The maximum number of windows are open.");

constexpr int kSaveAsChart = 32776;
constexpr int kCmdZoomReset = 133;
constexpr int kCmdZoomIn = 137;
constexpr int kCmdZoomOut = 138;
constexpr int kCmdOverlayIndicator = 36050;
constexpr int kCmdDelete = 36072;

// Returns a snapshot of plain pointers, which the graph still owns; they dangle once a display is
// removed. The cast relies on each component of KindDisplay being a SyncDisplay.
std::vector<SyncDisplay*> Displays(const chart::Graph& graph)
{
    std::vector<SyncDisplay*> out;
    for (chart::Component* c : graph.OfKind(chart::KindDisplay))
        out.push_back(static_cast<SyncDisplay*>(c));
    return out;
}

} // namespace

// Returned by reference so that start-up code can assign a function. It is empty until then, and
// OnQuoteTimer tests it before calling.
std::function<void(CTechView&)>& CTechView::QuoteRequester()
{
    static std::function<void(CTechView&)> requester;
    return requester;
}

// One pointer shared by all views, null until set through the returned reference. LoadSecurityData
// hands it to the document before each load.
DailyPriceDownloader*& CTechView::Downloader()
{
    static DailyPriceDownloader* downloader = nullptr;
    return downloader;
}

// Asks where an overlay's scale goes and returns the code 0 to 4 used by PlaceOverlay, or -1 when
// nothing was chosen. Being replaceable, it lets the choice be made without opening a menu.
std::function<int(CTechView&, const QPoint&)>& CTechView::PlacementChooser()
{
    static std::function<int(CTechView&, const QPoint&)> chooser = [](CTechView& view, const QPoint& at) {
        QMenu menu(&view);
        const std::pair<const char*, int> items[] = {{"Display New Scale on Right", 0},
                                                     {"Display New Scale on Left", 1},
                                                     {"Merge With Scale On Right", 2},
                                                     {"Merge With Scale On Left", 3},
                                                     {"Overlay Using Existing Scale(s)", 4}};
        for (const auto& [text, code] : items) {
            QAction* action = menu.addAction(QString::fromLatin1(text));
            // The structured binding is copied to a plain variable because a lambda could not
            // capture a binding before C++20.
            const int placement = code;
            action->setData(placement);
            // Hovering already writes the code to the view. This is provisional: CreatePane stores
            // the returned value again before PlaceOverlay reads it, and a cancelled menu never
            // gets that far.
            QObject::connect(action, &QAction::hovered, &view, [&view, placement] { view.m_nOverlayPlacement = placement; });
        }
        // Escape (or a click beside the menu) chooses nothing: no overlay.
        const QAction* chosen = menu.exec(view.mapToGlobal(at));
        return chosen ? chosen->data().toInt() : -1;
    };
    return chooser;
}

// Has no default function: while it is empty, OnOverlayIndicator returns without doing anything.
std::function<int(CTechView&)>& CTechView::OverlayChooser()
{
    static std::function<int(CTechView&)> chooser;
    return chooser;
}

// Reads g_bOnline at each call, so a change of the flag counts from the next load or quote tick.
// The callers also accept an emptied function and take it as offline.
std::function<bool()>& CTechView::OnlineTest()
{
    static std::function<bool()> test = [] { return g_bOnline != 0; };
    return test;
}

// The document is kept as a pointer and not owned; it must outlive each use of the view except its
// destruction.
CTechView::CTechView(CTechDoc& document, QWidget* parent)
    : QWidget(parent), m_pTechDoc(&document)
{
    // Tells Qt not to clear the background before painting. paintEvent must therefore cover the
    // whole widget, which it does with either the white request page or the cached picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 150);
    // Moves without a button give the line studies' cursors.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    RegisterCommands();
}

// The frame owns the document and may free it before this view: nothing here touches it.
CTechView::~CTechView() = default;

chart::Graph& CTechView::GetGraph()
{
    return m_pTechDoc->m_graph;
}

// Connects command ids to the methods that carry them out. The handlers capture this and so are
// valid only as long as the view exists.
void CTechView::RegisterCommands()
{
    OnCommand(cmd::ID_FILE_PRINT, [this] { OnFilePrint(); });
    OnCommand(cmd::ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });
    OnCommand(kSaveAsChart, [this] { OnFileSaveAs(); });
    OnCommand(cmd::ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
    // Outside a mouse drag ZoomIn ignores the coordinates and shortens the shown range by a fixed
    // share, hence the zeros.
    OnCommand(kCmdZoomIn, [this] { ZoomIn(0, 0, 0); });
    OnCommand(kCmdZoomOut, [this] { ZoomOut(false); });
    OnCommand(kCmdZoomReset, [this] { ZoomOut(true); });
    OnCommandRange(indicatorid::First, indicatorid::Last + 1, [this](int id) { OnIndicator(id); });
    OnCommand(kCmdOverlayIndicator, [this] { OnOverlayIndicator(); });
    // Each tool has its own command id, and the id itself is captured by value to tell ArmTool
    // which study to draw.
    for (int id : linestudy::ToolCommands())
        OnCommand(id, [this, id] { ArmTool(id); });
    OnCommand(kCmdDelete, [this] { OnDelete(); });
    OnCommand(cmd::ID_EDIT_CUT, [this] { OnEditCut(); });
    OnCommand(cmd::ID_EDIT_COPY, [this] { OnEditCopy(); });
    OnCommand(cmd::ID_EDIT_PASTE, [this] { OnEditPaste(); });
    OnCommand(36068, [this] { OnEditProperties(); });
    OnCommand(38124, [this] { OnTellMeMore(); });
    // Cut, Copy and Delete act on what is picked; Paste on what the clipboard holds.
    for (int id : {int(cmd::ID_EDIT_CUT), int(cmd::ID_EDIT_COPY), kCmdDelete})
        OnUpdate(id, [this](CmdUI& ui) { ui.Enable(m_pCurShape || m_pSelectedSeries); });
    OnUpdate(cmd::ID_EDIT_PASTE, [this](CmdUI& ui) { ui.Enable(ClipboardHasSeries() || ClipboardHasLineStudy()); });
    chartview::InstallChartViewCommands(*this);
}

QFont CTechView::ChartFont() const
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    return font;
}

// ---------------------------------------------------------------- loading

void CTechView::OnInitialUpdate()
{
    // The timer is a child of the view, so Qt deletes it together with the view and no tick can
    // arrive afterwards.
    m_quoteTimer = new QTimer(this);
    m_quoteTimer->setInterval(kQuoteTimerMs);
    connect(m_quoteTimer, &QTimer::timeout, this, &CTechView::OnQuoteTimer);
    m_quoteTimer->start();
    // The id is read after start(), because a timer that is not running has none.
    m_nQuoteTimer = m_quoteTimer->timerId();
    LoadSecurityData(false);
}

// Loads the prices and then takes one of three ways: new default panes after a fresh load,
// relinked panes when the layout need not be kept, or the existing panes recomputed with the
// document's zoom range. With too little data a message replaces the chart.
void CTechView::LoadSecurityData(bool keepLayout)
{
    CTechDoc& doc = *m_pTechDoc;
    m_strRequesting = QStringLiteral("Requesting data for ") + doc.GetTitle() + QStringLiteral(" ...");
    // repaint() draws at once, unlike update(). The request text has to be on screen before
    // LoadPrices blocks the event loop.
    if (isVisible())
        repaint();
    const int useTemplate = Profile::User().GetInt(QStringLiteral("Chart Analysis"), QStringLiteral("Template"), 0);
    // A non-zero Template setting overrides the caller's false: the layout is then kept as long as
    // the window had panes.
    if (useTemplate)
        keepLayout = true;

    // The online state, the downloader and the folder are set before LoadPrices so that they are
    // in place for the load. A folder the document already has is left alone.
    doc.SetOnline(OnlineTest() && OnlineTest()());
    doc.SetDownloader(Downloader());
    if (doc.TimeSeriesFolder().isEmpty())
        doc.SetTimeSeriesFolder(theApp().Settings().timeSeriesFolder);
    // Noted before the load, since it has to describe the chart the window showed until now.
    const bool hadPanes = doc.m_nPaneCount > 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_bFreshData = doc.LoadPrices() != 0;
    QApplication::restoreOverrideCursor();
    // Must be emptied before the next paint, because paintEvent draws only the request text while
    // this string is not empty.
    m_strRequesting.clear();
    // A window that showed no chart has no layout to keep.
    if (keepLayout && hadPanes)
        m_bFreshData = false;

    // Too few records for a chart: the same bound as for keeping a download.
    if (!doc.m_bDataOk || doc.m_nRecordCount < CTechDoc::kMinChartRecords || doc.BarCount() == 0) {
        ShowNoDataMessage();
        m_bFreshData = false;
        return;
    }
    if (m_bFreshData) {
        RebuildDefaultPanes();
    } else if (!keepLayout) {
        RelinkPanes();
    } else {
        // Panes that came with a template need their pointers to view and main display set again
        // before the indicators are recomputed through them.
        if (useTemplate)
            RelinkPanes();
        setUpdatesEnabled(false);
        RecomputeIndicators(false);
        // The ranges are set after the recomputation, so that each display ends with the
        // document's zoom range.
        SetAllDisplayRanges(doc.m_nZoomFirst, doc.m_nZoomLast);
        setUpdatesEnabled(true);
    }
    m_bFreshData = false;
    // The layout divides the widget's area among the panes, so it waits for a real size;
    // resizeEvent does it later for a view that has none yet.
    if (width() > 0 && height() > 0 && !doc.m_graph.Components().empty() && doc.m_nPaneCount > 0)
        LayoutPanes();
    RedrawChart();
}

// Leaves the graph with a single title component holding the message. With the pane count at 0,
// the context menu, overlays and resize layout have nothing to work on and return early.
void CTechView::ShowNoDataMessage()
{
    CTechDoc& doc = *m_pTechDoc;
    // The studies and the two document pointers are dropped before the components are freed, so
    // that none of them is left pointing into the cleared graph.
    ForgetStudies();
    doc.m_pCompound = nullptr;
    doc.m_pPricePane = nullptr;
    doc.m_graph.ClearComponents();
    doc.m_graph.ClearData();
    doc.m_nPaneCount = 0;
    auto title = std::make_unique<chart::Title>();
    title->text = kNoData;
    title->background = Qt::white;
    doc.m_graph.Add(std::move(title));
    m_bZoomed = false;
    m_zoomStack.clear();
    RedrawChart();
}

// Replaces both scale objects of a pane. It is called after the displays on the left and right
// have been assigned or exchanged; a null pane is ignored.
void CTechView::AttachPaneScales(CMyCompoundDisplay* pane)
{
    if (!pane)
        return;
    // New scales of the kind each side had (logarithmic or the chart's), with its font.
    // The pane's grid lines stay as they are (a new pane starts with the dotted grey ones).
    for (std::unique_ptr<chart::Scale>* side : {&pane->leftScale, &pane->rightScale}) {
        std::unique_ptr<chart::Scale> fresh;
        // A side without a scale yet, or with any scale that is not logarithmic, gets a
        // CTechScale.
        if (*side && (*side)->IsLogarithmic())
            fresh = std::make_unique<chart::LogScale>();
        else
            fresh = std::make_unique<CTechScale>();
        // The font has to be copied before the move below destroys the old scale.
        if (*side)
            fresh->font = (*side)->font;
        *side = std::move(fresh);
    }
}

// Throws away the whole chart, including studies, zoom and pane slots, and builds two panes: the
// price series at position 0 and Volume at position 1.
void CTechView::RebuildDefaultPanes()
{
    CTechDoc& doc = *m_pTechDoc;
    ForgetStudies();
    chart::Graph& graph = doc.m_graph;
    doc.m_pCompound = nullptr;
    doc.m_pPricePane = nullptr;
    graph.ClearComponents();
    graph.ClearData();
    // Each slot goes back to its default values, so that no height, fraction or legend of the old
    // chart carries over to the new panes.
    for (PaneSlot& slot : doc.m_pPaneSlots)
        slot = PaneSlot{};
    doc.m_pPaneOrder.clear();
    m_bZoomed = false;
    m_zoomStack.clear();

    // Builds one pane: a compound with its display on the left and two panels, one for each
    // placement. The graph takes ownership of all of them, and the returned display pointer is
    // only borrowed.
    auto addPane = [&](int indicatorId, int paneNumber) {
        auto pane = std::make_unique<CMyCompoundDisplay>();
        // The plain pointer is taken now because moving the unique_ptr into the graph empties it,
        // while the panels still need their owner.
        CMyCompoundDisplay* c = pane.get();
        doc.m_pCompound = c;
        auto display = std::make_unique<SyncDisplay>(this, indicatorId, paneNumber, false, nullptr);
        SyncDisplay* d = graph.Add(std::move(display));
        c->left = d;
        AttachPaneScales(c);
        // A pane with one display needs one scale only; PlaceOverlay clears this when a second
        // display gets its own.
        c->singleScale = true;
        graph.Add(std::move(pane));
        for (int placement : {1, 0}) {
            auto panel = std::make_unique<CPanelComponent>();
            panel->m_pOwner = c;
            panel->SetPlacement(placement);
            graph.Add(std::move(panel));
        }
        return d;
    };
    doc.m_bBaseShown = false;
    SyncDisplay* price = addPane(indicatorid::PriceSeries, 0);
    doc.m_pPricePane = price;
    SyncDisplay::AddLegendName(price, 0);
    addPane(indicatorid::Volume, 1);
    // Set again after the Volume pane was built, so that the price display ends as the main one
    // whatever that construction did.
    doc.m_pPricePane = price;
    // addPane left m_pCompound at the Volume pane, the last one built; the first compound, with
    // the prices, becomes the current pane again.
    doc.m_pCompound = static_cast<CMyCompoundDisplay*>(graph.Nth(chart::KindCompound, 0));
    doc.m_nPaneCount = 2;
    RedrawChart();
}

// Restores the pointers between view, panes and displays from the stored positions and sync flags.
// Slot i leads through m_pPaneOrder to a compound, whose left display is the one the others at
// position i follow.
void CTechView::RelinkPanes()
{
    CTechDoc& doc = *m_pTechDoc;
    chart::Graph& graph = doc.m_graph;
    int paneNumber = -1;
    for (int i = 0; i < doc.m_nPaneCount; ++i) {
        // The order list gives the compound's number in the graph, which differs from the slot
        // once panes were inserted on top. With the order 2, 0, 1 the top slot shows the third
        // compound.
        if (size_t(i) < doc.m_pPaneOrder.size())
            paneNumber = doc.m_pPaneOrder[size_t(i)];
        auto* pane = static_cast<CMyCompoundDisplay*>(graph.Nth(chart::KindCompound, paneNumber));
        if (!pane || !pane->left)
            continue;
        auto* primary = static_cast<SyncDisplay*>(pane->left);
        // Overwritten in each round, so the main display ends as the left one of the last slot
        // that has a display.
        doc.m_pPricePane = primary;
        primary->m_pView = this;
        for (SyncDisplay* d : Displays(graph)) {
            if (d->m_nPosition == i && d != primary) {
                if (d->GetSync()) {
                    d->m_pSyncPane = primary;
                    // The search keeps a display from entering the list twice when panes that are
                    // already linked go through here again.
                    if (std::find(pane->overlays.begin(), pane->overlays.end(), d) == pane->overlays.end())
                        pane->overlays.push_back(d);
                } else {
                    d->m_pSyncPane = nullptr;
                }
            }
            // Stands outside the position test on purpose: displays of other panes need the
            // pointer to this view too.
            d->m_pView = this;
        }
    }
    // A chart saved with a line study selected opens with it selected.
    for (CShapeComponent* shape : LineStudies())
        if (shape->m_bSelected) {
            if (m_pCurShape)
                m_pCurShape->m_bSelected = false;
            m_pCurShape = shape;
        }
}

// ---------------------------------------------------------------- panes

void CTechView::OnIndicator(int id)
{
    // Asks for half of the top pane's height: a top pane of 400 gives a new pane of 200.
    AddIndicatorPane(int(m_pTechDoc->m_pPaneSlots[0].height * 0.5), id);
}

// Puts a new pane on top by splitting the height of the top one. The slots are moved before the
// pane is created, so a cancelled creation has to undo each of those steps. Returns true only if
// the pane was added.
bool CTechView::AddIndicatorPane(int h, int id)
{
    CTechDoc& doc = *m_pTechDoc;
    auto& paneSlots = doc.m_pPaneSlots;
    const int c = PaneCaptionMetrics::Get().stripHeight;
    const int s = m_nSeparatorHeight;
    // What is left for the old top pane after the new one and a separator: with a height of 400, h
    // of 200 and a separator of 4, it keeps 196.
    const int r = int(paneSlots[0].height - h - s);
    // Tested before anything is changed, so a refusal needs no undoing. With a caption strip of 16
    // and a separator of 4, for instance, a new pane below 40 is refused. Lack of height and too
    // many panes give the same message.
    if (h < 2 * (c + s) || h < paneSlots[0].minHeight || r < paneSlots[1].minHeight || r == -1 || doc.m_nPaneCount >= CTechDoc::kMaxPanes) {
        prompts::Show(kMaxWindows);
        return false;
    }
    const int oldCount = doc.m_nPaneCount;
    doc.m_nPaneCount += 1;
    // Runs from the last slot to the first so that no slot is overwritten before it was copied:
    // with two panes, 1 goes to 2, then 0 to 1. The pane limit tested above keeps k + 1 in range.
    for (int k = oldCount - 1; k >= 0; --k) {
        paneSlots[size_t(k + 1)] = paneSlots[size_t(k)];
        paneSlots[size_t(k)].legends.clear();
    }
    // Slot 0 still holds a copy of the old top pane's values, so halving both keeps the sum: a
    // fraction of 0.6 becomes 0.3 and 0.3.
    paneSlots[0].fraction *= 0.5f;
    paneSlots[1].fraction *= 0.5f;
    // The new compound is appended to the graph, so its number is the old pane count, while its
    // slot is the first. An order of 0, 1 becomes 2, 0, 1.
    doc.m_pPaneOrder.insert(doc.m_pPaneOrder.begin(), oldCount);
    paneSlots[0].paneNumber = oldCount;

    SyncDisplay* previousMain = doc.m_pPricePane;
    if (CreatePane(id, 0, false)) {
        // CreatePane made the new display the main one, which is how it is told apart here. It
        // keeps position 0 and all the others move down by one, matching the shifted slots.
        for (SyncDisplay* d : Displays(doc.m_graph))
            if (d != doc.m_pPricePane)
                d->m_nPosition += 1;
        ApplyZoomRange(doc.m_pPricePane);
        SyncDisplay::AddLegendName(doc.m_pPricePane, 0);
        MarkModified();
        LayoutPanes();
        RedrawChart();
        return true;
    }
    // From here the steps above are undone. The fractions are doubled first, while slots 0 and 1
    // still are the two halves.
    doc.m_pPricePane = previousMain;
    paneSlots[0].fraction *= 2.0f;
    paneSlots[1].fraction *= 2.0f;
    // Now from the front, again to copy each slot before it is overwritten: 1 goes to 0, then 2 to
    // 1.
    for (int k = 0; k < oldCount; ++k) {
        paneSlots[size_t(k)] = paneSlots[size_t(k + 1)];
        paneSlots[size_t(k + 1)].legends.clear();
    }
    paneSlots[size_t(oldCount)] = PaneSlot{};
    if (doc.m_bBaseShown)
        doc.m_nBasePane -= 1;
    doc.m_pPaneOrder.erase(doc.m_pPaneOrder.begin());
    doc.m_nPaneCount -= 1;
    RedrawChart();
    return false;
}

// Creates a display in a pane of its own or, with overlay set, on top of an existing pane. Returns
// false if the display was cancelled or no scale was chosen; the caller then must not count a pane
// or mark the document as modified.
bool CTechView::CreatePane(int id, int position, bool overlay)
{
    CTechDoc& doc = *m_pTechDoc;
    chart::Graph& graph = doc.m_graph;
    if (!overlay) {
        auto pane = std::make_unique<CMyCompoundDisplay>();
        auto display = std::make_unique<SyncDisplay>(this, id, position, false, nullptr);
        // Pane and display still belong to the local pointers, so returning here frees both and
        // leaves the graph without them.
        if (display->m_bCancelled)
            return false;
        CMyCompoundDisplay* c = pane.get();
        doc.m_pCompound = c;
        SyncDisplay* d = graph.Add(std::move(display));
        // AddIndicatorPane relies on this: it finds the new display through m_pPricePane.
        doc.m_pPricePane = d;
        c->left = d;
        AttachPaneScales(c);
        c->singleScale = true;
        graph.Add(std::move(pane));
        for (int placement : {1, 0}) {
            auto panel = std::make_unique<CPanelComponent>();
            panel->m_pOwner = c;
            panel->SetPlacement(placement);
            graph.Add(std::move(panel));
        }
        RedrawChart();
        return true;
    }
    auto display = std::make_unique<SyncDisplay>(this, id, position, true, nullptr);
    if (display->m_bCancelled)
        return false;
    SyncDisplay* d = graph.Add(std::move(display));
    // The legend goes to the caption of the pane that holds the overlay.
    if (!doc.m_pPricePane) {
        // Without a main display there is nothing to place a scale beside, so no menu is shown and
        // the overlay goes into the pane hit last.
        d->SetSync(false);
        d->m_nPosition = m_nPaneHit;
        OverlayOnExistingScales(d);
        SyncDisplay::AddLegendName(d, d->m_nPosition);
        RedrawChart();
        return true;
    }
    d->m_pSyncPane = doc.m_pPricePane;
    // This is the starting value, used when the current pane is not found in the order list below.
    d->m_nPosition = doc.m_pPricePane->m_nPosition;
    // The overlay is drawn in the current pane (the one clicked last), which need not be
    // the one of the current main display: it takes that pane's position.
    if (doc.m_pCompound) {
        const std::vector<chart::Component*> panes = graph.OfKind(chart::KindCompound);
        // Turns the compound's number into its slot: with the order 2, 0, 1, a current pane that
        // is compound 0 gives position 1.
        for (size_t k = 0; k < doc.m_pPaneOrder.size(); ++k) {
            const int n = doc.m_pPaneOrder[k];
            if (n >= 0 && size_t(n) < panes.size() && panes[size_t(n)] == doc.m_pCompound)
                d->m_nPosition = int(k);
        }
    }
    double max = 0.0, min = 0.0;
    // The range comes from the last data group in the graph. max and min mean something only if
    // hasRange is true.
    const bool hasRange = GetGroupRange(graph.GroupCount() - 1, &max, &min);
    const QRect r = doc.m_pCompound ? doc.m_pCompound->rect : rect();
    // The menu opens at the centre of the current pane, or of the whole view when there is no
    // current pane.
    const int placement = PlacementChooser()(*this, QPoint(r.left() + r.width() / 2, r.top() + r.height() / 2));
    if (placement < 0) {
        // No scale chosen: the overlay is not added after all.
        paneops::RemoveDisplays(doc, {d});
        RedrawChart();
        return false;
    }
    m_nOverlayPlacement = placement;
    PlaceOverlay(d, max, min, hasRange);
    SyncDisplay::AddLegendName(d, d->m_nPosition);
    RedrawChart();
    return true;
}

// Finds the largest and smallest value of a group and, on the way, copies the annotations of group
// 0 to it. Returns false for an unknown group or one without values, in which case max and min
// stay untouched.
bool CTechView::GetGroupRange(int group, double* max, double* min)
{
    chart::Graph& graph = m_pTechDoc->m_graph;
    const chart::DataGroup* dates = graph.FindGroup(0);
    if (!graph.FindGroup(group))
        return false;
    chart::DataGroup& g = graph.Group(group);
    bool any = false;
    for (int i = 0; i < g.Count(); ++i) {
        // Done before the null test, so an entry with a missing value still gets its annotation.
        // Group 0 is not copied onto itself.
        if (dates && group != 0)
            g.SetAnnotation(i, dates->Annotation(i));
        if (g.IsNull(i))
            continue;  // a missing value never widens the range
        const double v = g.Value(i);
        // The first value sets both limits, so what the caller had in them is never compared. The
        // values 5, missing, 3 give a maximum of 5 and a minimum of 3.
        if (!any || v > *max)
            *max = v;
        if (!any || v < *min)
            *min = v;
        any = true;
    }
    return any;
}

// Gives the overlay its place in the current pane according to m_nOverlayPlacement: 0 and 1 are a
// new scale on the right or left, 2 and 3 the same with a merged range, 4 the existing scales.
// Displays already there are moved aside, and a filled pane keeps a leading display on the left.
void CTechView::PlaceOverlay(SyncDisplay* d, double max, double min, bool hasRange)
{
    CTechDoc& doc = *m_pTechDoc;
    CMyCompoundDisplay* pane = doc.m_pCompound;
    if (!pane || !d)
        return;
    auto* L = static_cast<SyncDisplay*>(pane->left);
    auto* R = static_cast<SyncDisplay*>(pane->right);
    doc.m_pPricePane = d;
    // Makes x the left display of the pane, which follows no other; its sync flags have to be
    // cleared along with the pointer.
    auto leads = [&](SyncDisplay* x) {
        pane->left = x;
        x->m_pSyncPane = nullptr;
        x->SetSync(false);
        x->SetSyncScale(false);
        x->relayout = true;
    };
    // Ties x to y but leaves x its own scale, in contrast to OverlayOnExistingScales, which sets
    // the sync scale flag as well.
    auto follows = [](SyncDisplay* x, SyncDisplay* y) {
        x->m_pSyncPane = y;
        x->SetSync(true);
        x->SetSyncScale(false);
    };
    // Widens the overlay's range to take in the other display and fixes it: 10 to 20 merged with
    // 15 to 40 gives 10 to 40, which NiceRange may then adjust. Without values, or without the
    // other display, the range stays automatic.
    auto merge = [&](SyncDisplay* with) {
        if (!with || !hasRange)
            return;
        double lo = min, hi = max;
        double wlo = 0, whi = 0;
        if (chart::DataRange(doc.m_graph, *with, wlo, whi)) {
            lo = std::min(lo, wlo);
            hi = std::max(hi, whi);
        }
        d->fixedRange = true;
        chart::NiceRange(lo, hi);
        d->minValue = lo;
        d->maxValue = hi;
    };
    int placement = m_nOverlayPlacement;
    if (placement == 3)
        merge(L);
    // Merging needs a display on the right already. If there is only a left one, the overlay
    // simply gets a new right scale.
    if (placement == 2 && L && R)
        merge(R);
    // The merge is done, so from here both left choices and both right choices are placed alike.
    if (placement == 3)
        placement = 1;
    if (placement == 2)
        placement = 0;
    if (placement != 0 && placement != 1) {
        OverlayOnExistingScales(d);
        ApplyZoomRange(d);
        return;
    }
    // Only an overlay that enters an empty pane is content with one scale.
    pane->singleScale = !L && !R;
    if (placement == 1) {
        // The new display takes over the left side, and the old left one follows it: into the
        // overlays if the right side is taken, otherwise over to the right.
        leads(d);
        if (L && R) {
            pane->overlays.push_back(L);
            follows(L, d);
        } else if (L) {
            pane->right = L;
            follows(L, d);
        } else if (R) {
            follows(R, d);
        }
    } else if (L && R) {
        // The new display takes the right side but follows the left one; the old right display
        // drops to the right side's overlay list and follows the new one.
        pane->right = d;
        follows(d, L);
        pane->overlays2.push_back(R);
        follows(R, d);
    } else if (L) {
        pane->right = d;
        follows(d, L);
    } else if (R) {
        // The pane had a right display only. It moves to the left to lead, since the new display
        // needs a leader to follow.
        leads(R);
        pane->right = d;
        follows(d, R);
    } else {
        leads(d);
    }
    AttachPaneScales(pane);
    ApplyZoomRange(d);
}

// Takes a display out of its pane and the graph and hands ownership to the caller. Another display
// moves into the gap, and all that followed d get a new leader. Returns null and changes nothing
// if d or the pane is missing or d is not in the graph.
std::unique_ptr<SyncDisplay> CTechView::DetachDisplay(SyncDisplay* d, CMyCompoundDisplay* pane)
{
    CTechDoc& doc = *m_pTechDoc;
    if (!pane || !d || !doc.m_graph.Contains(d))
        return nullptr;
    // Moves the last overlay of a non-empty list to the left or right place that d held. back() on
    // an empty list is undefined, so callers test the list first.
    auto promote = [&](std::vector<chart::Display*>& list, bool leftSide) {
        auto* next = static_cast<SyncDisplay*>(list.back());
        list.pop_back();
        for (chart::Component* c : doc.m_graph.OfKind(chart::KindDisplay)) {
            auto* other = static_cast<SyncDisplay*>(c);
            if (other->m_pSyncPane == d)
                other->m_pSyncPane = next;
        }
        // Has to come after the loop: next may have followed d itself and would now point to
        // itself.
        next->m_pSyncPane = nullptr;
        next->SetSync(false);
        next->SetSyncScale(false);
        (leftSide ? pane->left : pane->right) = next;
    };
    if (pane->left == d) {
        SyncDisplay::RemoveLegendName(d, m_nPaneHit);
        if (d->m_nIndicatorId == indicatorid::PriceSeries)
            doc.m_bBaseShown = false;
        // An overlay of the left side replaces d if there is one. Otherwise the right display
        // moves to the left, and the last overlay of the right side, if any, takes its old place.
        if (!pane->overlays.empty()) {
            promote(pane->overlays, true);
        } else {
            pane->left = nullptr;
            if (auto* r2 = static_cast<SyncDisplay*>(pane->right)) {
                r2->m_pSyncPane = nullptr;
                r2->SetSync(false);
                r2->SetSyncScale(false);
                r2->relayout = true;
                pane->left = r2;
                pane->right = nullptr;
                if (!pane->overlays2.empty())
                    promote(pane->overlays2, false);
                else
                    pane->singleScale = true;
            }
        }
    } else if (pane->right == d) {
        SyncDisplay::RemoveLegendName(d, m_nPaneHit);
        if (d->m_nIndicatorId == indicatorid::PriceSeries)
            doc.m_bBaseShown = false;
        if (!pane->overlays2.empty())
            promote(pane->overlays2, false);
        else
            pane->right = nullptr;
    } else {
        for (auto* list : {&pane->overlays, &pane->overlays2}) {
            auto it = std::find(list->begin(), list->end(), d);
            if (it == list->end())
                continue;
            if (d->m_nIndicatorId == indicatorid::PriceSeries)
                doc.m_bBaseShown = false;
            // Followers of an overlay go to the display that heads its list, left for overlays and
            // right for overlays2.
            chart::Display* member = list == &pane->overlays ? pane->left : pane->right;
            for (chart::Component* c : doc.m_graph.OfKind(chart::KindDisplay)) {
                auto* other = static_cast<SyncDisplay*>(c);
                if (other->m_pSyncPane == d)
                    other->m_pSyncPane = static_cast<SyncDisplay*>(member);
            }
            list->erase(it);
        }
        SyncDisplay::RemoveLegendName(d, m_nPaneHit);
    }
    // The main display falls back to the pane's left one, which is null if the pane is now empty.
    if (doc.m_pPricePane == d)
        doc.m_pPricePane = static_cast<SyncDisplay*>(pane->left);
    // Nothing keeps following a display that left the graph.
    for (chart::Component* c : doc.m_graph.OfKind(chart::KindDisplay)) {
        auto* other = static_cast<SyncDisplay*>(c);
        // Catches followers not redirected above, such as right-side overlays after the right
        // display moved left. The new left display gets null, as it must not follow itself.
        if (other->m_pSyncPane == d)
            other->m_pSyncPane = other == pane->left ? nullptr : static_cast<SyncDisplay*>(pane->left);
    }
    // The graph gives up ownership through a base pointer, so it is released and wrapped again
    // under its real type. This comes last, since the loops above still compare with d.
    std::unique_ptr<SyncDisplay> out(static_cast<SyncDisplay*>(doc.m_graph.Remove(d).release()));
    RedrawChart();
    return out;
}

// Adds the display to the current pane without a scale of its own: it follows the left display and
// shares its scale. In an empty pane it becomes the left display and leads.
void CTechView::OverlayOnExistingScales(SyncDisplay* d)
{
    CTechDoc& doc = *m_pTechDoc;
    auto* pane = doc.m_pCompound;
    if (!pane || !d)
        return;
    doc.m_pPricePane = d;
    if (pane->left) {
        // A pane with displays on both sides keeps its two scales.
        if (!pane->right)
            pane->singleScale = true;
        d->m_pSyncPane = static_cast<SyncDisplay*>(pane->left);
        d->SetSync(true);
        d->SetSyncScale(true);
        d->relayout = true;
        pane->overlays.push_back(d);
    } else if (pane->right) {
        pane->singleScale = true;
        // With only a right display, that one moves left first, so that the overlay has a leader
        // there and the pane keeps its left side filled.
        pane->left = pane->right;
        pane->right = nullptr;
        static_cast<SyncDisplay*>(pane->left)->m_pSyncPane = nullptr;
        d->m_pSyncPane = static_cast<SyncDisplay*>(pane->left);
        d->SetSync(true);
        d->SetSyncScale(true);
        pane->overlays.push_back(d);
    } else {
        pane->left = d;
        d->m_pSyncPane = nullptr;
        d->SetSync(false);
        pane->singleScale = true;
    }
    AttachPaneScales(pane);
}

// Lets the user choose an indicator and lays it over the current pane, with the main display's
// values as its input.
void CTechView::OnOverlayIndicator()
{
    if (!OverlayChooser() || m_pTechDoc->m_nPaneCount == 0)
        return;
    const int id = OverlayChooser()(*this);
    CTechDoc& doc = *m_pTechDoc;
    // The current series is the base "Indicator" of the overlay.
    if (doc.m_pPricePane && doc.m_pPricePane->firstGroup >= 0) {
        // The first group of the main display is copied before CreatePane, which builds the new
        // indicator. Gaps are written as MISSING_DOUBLE so that they do not pass for values.
        if (const chart::DataGroup* g = doc.m_graph.FindGroup(doc.m_pPricePane->firstGroup)) {
            if (doc.m_pSecondClose.size() < size_t(g->Count()))
                doc.m_pSecondClose.resize(size_t(g->Count()), MISSING_DOUBLE);
            for (int i = 0; i < g->Count(); ++i)
                doc.m_pSecondClose[size_t(i)] = g->IsNull(i) ? MISSING_DOUBLE : g->Value(i);
        }
    }
    // An id outside the indicator range creates nothing. The position -1 is a placeholder that
    // CreatePane replaces with that of the pane.
    if (id >= indicatorid::First && id <= indicatorid::Last && CreatePane(id, -1, true))
        MarkModified();
    update();
}

// Recalculates each display in place, keeping the panes. Painting is off meanwhile so that no
// half-updated chart appears.
void CTechView::RecomputeIndicators(bool quoteRefresh)
{
    CTechDoc& doc = *m_pTechDoc;
    setUpdatesEnabled(false);
    for (SyncDisplay* d : Displays(doc.m_graph)) {
        // Must be set before the call below, which receives the reason for the recalculation only
        // through this flag.
        d->m_bQuoteRefresh = quoteRefresh;
        d->RecomputeIndicator(this);
        d->relayout = true;
        ApplyZoomRange(doc.m_pPricePane);
    }
    setUpdatesEnabled(true);
    RedrawChart();
    update();
}

void CTechView::EditPriceSeries()
{
    // Looks for the price series among all displays, as it need not be the main one. Without it no
    // dialog opens, and only an accepted dialog marks the document as modified.
    CTechDoc& doc = *m_pTechDoc;
    SyncDisplay* price = nullptr;
    for (SyncDisplay* d : Displays(doc.m_graph))
        if (d->m_nIndicatorId == indicatorid::PriceSeries) {
            price = d;
            break;
        }
    if (!price)
        return;
    CPriceSeries sheet(QStringLiteral("Price Series"), this, 0, price, true);
    if (sheet.exec() == QDialog::Accepted)
        MarkModified();
}

// ---------------------------------------------------------------- zoom

void CTechView::SetAllDisplayRanges(int first, int last)
{
    for (SyncDisplay* d : Displays(m_pTechDoc->m_graph)) {
        d->firstBar = first;
        d->lastBar = last;
    }
}

// Gives all displays the document's zoom range and pushes the range d had before, for ZoomOut to
// return to. Does nothing unless the chart is zoomed or a template is being loaded.
void CTechView::ApplyZoomRange(SyncDisplay* d)
{
    CTechDoc& doc = *m_pTechDoc;
    if (!m_bZoomed && !doc.m_bLoadingTemplate)
        return;
    std::pair<int, int> record{-1, -1};
    // Read before the ranges are overwritten. A negative last bar means no explicit end and is
    // stored as the real last bar; without a display the record stays -1, -1.
    if (d)
        record = {d->firstBar, d->lastBar >= 0 ? d->lastBar : chart::LastBarOf(doc.m_graph, *d)};
    SetAllDisplayRanges(doc.m_nZoomFirst, doc.m_nZoomLast);
    m_zoomStack.push_back(record);
}

// Returns the left display of the pane whose plot area holds the point, even if an overlay is
// drawn there. Null means the point is outside the plots or the pane has no left display.
SyncDisplay* CTechView::DisplayAt(const QPoint& point) const
{
    for (chart::Component* c : m_pTechDoc->m_graph.OfKind(chart::KindCompound)) {
        auto* pane = static_cast<chart::CompoundDisplay*>(c);
        if (pane->left && pane->plot.contains(point))
            return static_cast<SyncDisplay*>(pane->left);
    }
    return nullptr;
}

// Narrows the shown bars, either to a rectangle just dragged or, from the command, by about a
// third from the left. The document's range is changed first and ApplyZoomRange then passes it on.
void CTechView::ZoomIn(unsigned flags, int x, int y)
{
    (void)flags;
    CTechDoc& doc = *m_pTechDoc;
    if (m_bDragging) {
        // Cleared before any return, so that the outline disappears even when the drag leads to no
        // zoom.
        m_bDragging = false;
        update();
        // A movement small in both directions counts as a click. A drag that is long in one
        // direction only still zooms.
        if (std::abs(x - m_dragStart.x()) < kZoomDragMinX && std::abs(y - m_dragStart.y()) < kZoomDragMinY)
            return;
        SyncDisplay* end = DisplayAt(QPoint(x, y));
        if (!end)
            return;
        // Both ends are looked up in the pane under the release point, so a drag may cross panes;
        // only the horizontal positions matter.
        const int a = chart::BarAt(doc.m_graph, *end, m_dragStart.x());
        const int b = chart::BarAt(doc.m_graph, *end, m_dragLast.x());
        // A drag to the left zooms the same bars as one to the right.
        if (a >= 0 && b >= 0) {
            // Dragging from bar 80 back to bar 20 gives 20 to 80. If only one end meets a bar, the
            // other limit stays as it was.
            doc.m_nZoomFirst = std::min(a, b);
            doc.m_nZoomLast = std::max(a, b);
        } else if (a >= 0) {
            doc.m_nZoomFirst = a;
        } else if (b >= 0) {
            doc.m_nZoomLast = b;
        }
    } else {
        const int d = doc.m_nZoomLast - doc.m_nZoomFirst;
        if (d < 25)
            return;
        // Keeps the last bar and moves the first: 0 to 300 becomes 99 to 300, as 300 - 200.1 is
        // cut to 99. Ranges spanning fewer than 25 bars are left alone.
        doc.m_nZoomFirst = int(doc.m_nZoomLast - d * 0.667);
    }
    // Has to be set before ApplyZoomRange, which otherwise returns without doing anything.
    m_bZoomed = true;
    ApplyZoomRange(doc.m_pPricePane);
    RedrawChart();
}

// Goes back one zoom step, or with all set to the range before the first zoom. If the chart is not
// zoomed, the document's range is just applied again.
void CTechView::ZoomOut(bool all)
{
    CTechDoc& doc = *m_pTechDoc;
    if (!m_bZoomed) {
        SetAllDisplayRanges(doc.m_nZoomFirst, doc.m_nZoomLast);
        RedrawChart();
        return;
    }
    for (;;) {
        if (m_zoomStack.empty()) {
            m_bZoomed = false;
            break;
        }
        // The newest record comes first: with 0 to 300 and then 99 to 300 on the stack, one step
        // gives 99 to 300 and all steps give 0 to 300.
        const std::pair<int, int> record = m_zoomStack.back();
        m_zoomStack.pop_back();
        SetAllDisplayRanges(record.first, record.second);
        // A limit of -1 stands for no limit on a display, so it is not taken over as the
        // document's zoom limit.
        if (record.first != -1)
            doc.m_nZoomFirst = record.first;
        if (record.second != -1)
            doc.m_nZoomLast = record.second;
        // Using up the last record ends the zoomed state, so that ApplyZoomRange records nothing
        // until the next ZoomIn.
        if (m_zoomStack.empty()) {
            m_bZoomed = false;
            break;
        }
        if (!all)
            break;
    }
    RedrawChart();
}

// ---------------------------------------------------------------- layout and drawing

ChartGeometry CTechView::Geometry() const
{
    // Collects what layout and rendering need to know of the view, so that screen, picture and
    // printer share one description. The scales are 1 except while PrintTo is drawing.
    ChartGeometry g;
    g.sx = m_fPrintScaleX;
    g.sy = m_fPrintScaleY;
    g.gap = m_nPaneGap;
    g.separator = m_nSeparatorHeight;
    g.paneMaximized = m_bPaneMaximized;
    g.captionPane = m_nCaptionPane;
    g.captionButtonDown = m_bCaptionButtonDown;
    return g;
}

// Divides the view among the panes and drops the cached picture, but asks for no repaint: callers
// follow with RedrawChart unless Qt repaints anyway.
void CTechView::LayoutPanes()
{
    ::LayoutPanes(*m_pTechDoc, rect(), Geometry());
    m_bCacheValid = false;
}

// update() only queues a paint, so several calls in a row cost one rendering, done by RenderCache
// in the next paintEvent.
void CTechView::RedrawChart()
{
    m_bCacheValid = false;
    update();
}

// Draws the chart afresh instead of using the cache, so marks, zoom outline and other things
// painted over the cache are not in the picture. The size is at least 1 by 1, since an empty image
// could not be painted on.
QImage CTechView::RenderToImage() const
{
    QImage image(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    RenderOptions options;
    options.geometry = Geometry();
    options.font = ChartFont();
    RenderChart(painter, *m_pTechDoc, QRect(0, 0, image.width(), image.height()), options);
    // A one-pixel black frame around the picture.
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    // One less than the size, because drawRect draws its right and bottom lines at x + width and y
    // + height.
    painter.drawRect(0, 0, image.width() - 1, image.height() - 1);
    painter.end();
    return image;
}

// Returns true only when the file was written; a failure is shown to the user here, so callers
// need not report it.
bool CTechView::SaveJpeg(const QString& path)
{
    const QImage image = RenderToImage();
    if (image.isNull()) {
        prompts::Show(QStringLiteral("Can't create jpeg image."), QStringLiteral(" "));
        return false;
    }
    const Result written = jpeg::WriteFile(path, image);
    if (!written) {
        prompts::Show(written.message, QStringLiteral(" "));
        return false;
    }
    return true;
}

// The ending of the chosen name decides the format, not the filter picked in the dialog. An empty
// path means the dialog was cancelled.
void CTechView::OnFileSaveAs()
{
    prompts::FileRequest r;
    r.caption = QStringLiteral("Save Chart As");
    r.filter = QStringLiteral("Quorra-Charts (*.cht)|*.cht|Images (*.jpg)|*.jpg|All Files (*.*)|*.*||");
    r.directory = theApp().Settings().chartFolder;
    r.fileName = QStringLiteral("*.cht");
    const QString path = prompts::Service().SaveFile(r);
    if (path.isEmpty())
        return;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) {
        SaveJpeg(path);
        return;
    }
    // Tests for containment, so a longer ending such as chtx is saved as a chart too.
    if (suffix.contains(QLatin1String("cht"))) {
        chartview::SaveChart(*this, path, false);
        return;
    }
    prompts::Show(QStringLiteral("A chart picture is saved as a JPEG file: choose a name ending in .jpg or .jpeg."));
}

// Draws the chart on one page at the view's own size and lets the scale factors stretch it. Both
// printing and preview end here.
void CTechView::PrintTo(QPrinter& printer)
{
    // To a PDF file the page goes under its name only once drawn whole.
    PrintedFile output(printer);
    QPainter painter;
    if (!output.Begin(painter))
        return;
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const int w = std::max(1, width());
    const int h = std::max(1, height());
    // Width and height are scaled apart, so the chart fills the page whatever its shape: a page
    // 3000 wide for a view 1000 wide gives 3.0.
    m_fPrintScaleX = float(double(page.width()) / w);
    m_fPrintScaleY = float(double(page.height()) / h);
    RenderOptions options;
    options.geometry = Geometry();
    options.font = ChartFont();
    RenderChart(painter, *m_pTechDoc, QRect(0, 0, w, h), options);
    // Ending the painter finishes the page, so it has to come before Place puts the output under
    // its name.
    painter.end();
    // Geometry() reads these scales, so they go back to 1 before the panes are laid out for the
    // screen again.
    m_fPrintScaleX = 1.0f;
    m_fPrintScaleY = 1.0f;
    LayoutPanes();
    RedrawChart();
    if (const Result placed = output.Place(1); !placed)
        prompts::Show(placed.message, {}, prompts::Buttons::Ok, prompts::Icon::Warning);
}

void CTechView::OnFilePrint()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    PrintTo(printer);
}

void CTechView::OnFilePrintPreview()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog preview(&printer, this);
    // The preview asks for the page whenever it needs it, possibly several times, and each request
    // draws the chart anew.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintTo(*p); });
    preview.exec();
}

// Skips the tick while a request is still running, when offline or when there are no tickers; the
// timer keeps running, so the next tick tries again.
void CTechView::OnQuoteTimer()
{
    if (m_bQuoteBusy || !(OnlineTest() && OnlineTest()()) || m_pTechDoc->m_quoteTickers.isEmpty())
        return;
    if (QuoteRequester())
        QuoteRequester()(*this);
}

// Paints in layers: the cached chart first, then zoom outline, series marks, separator tracker and
// study outline. The moving parts stay out of the cache, so a mouse move needs no new rendering of
// the chart.
void CTechView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // While data is loading the chart may be incomplete, so only the message is drawn.
    if (!m_strRequesting.isEmpty()) {
        painter.fillRect(rect(), Qt::white);
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(10);
        painter.setFont(font);
        painter.setPen(QColor(0, 0, 0xFF));
        QRect box = painter.fontMetrics().boundingRect(m_strRequesting).translated(20, 20);
        box.moveTopLeft(QPoint(20, 20));
        painter.drawText(box.adjusted(0, 0, 2, 2), Qt::AlignLeft | Qt::AlignTop, m_strRequesting);
        return;
    }
    RenderCache();
    painter.drawPixmap(0, 0, m_cache);
    if (m_bDragging) {
        // The zoom outline is drawn over the cached chart, never into it.
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(m_dragStart, m_dragLast).normalized());
    }
    DrawSeriesMarks(painter);
    // A negative m_nTrackerY means there is no tracker position to draw. The bar is one pixel
    // larger than the separator above and below.
    if (m_bSeparatorDrag && m_nTrackerY >= 0)
        painter.fillRect(QRect(0, m_nTrackerY - 1, width(), m_nSeparatorHeight + 2), QBrush(Qt::black, Qt::Dense4Pattern));
    if (!m_bandPath.isEmpty()) {
        // The outline of the line study being drawn or moved, over the cached chart.
        if (CMyCompoundDisplay* pane = PaneByNumber(m_nBandPane))
            painter.setClipRect(pane->plot.adjusted(0, 0, 1, 1));
        painter.setPen(QPen(Qt::black, 0));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(m_bandPath);
    }
}

// Renders the chart into the cached pixmap if it was marked invalid or no longer fits. It is const
// because it changes only the cache.
void CTechView::RenderCache() const
{
    const qreal dpr = devicePixelRatioF();
    // The size is in device pixels, so the chart stays sharp on scaled screens: 800 by 600 at a
    // ratio of 1.5 is drawn as 1200 by 900. The comparison also notices a move to a screen with
    // another ratio.
    const QSize pixels = size() * dpr;
    if (m_bCacheValid && m_cache.size() == pixels)
        return;
    QImage image(pixels, QImage::Format_RGB32);
    // Set before the painter is created, so that RenderChart can go on working in the widget's
    // coordinates.
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::white);
    QPainter p(&image);
    RenderOptions options;
    options.geometry = Geometry();
    options.font = ChartFont();
    options.feedback = &m_feedback;
    RenderChart(p, *m_pTechDoc, rect(), options);
    p.end();
    m_cache = QPixmap::fromImage(image);
    m_bCacheValid = true;
}

void CTechView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The same conditions as after loading: no layout without an area, components and panes. Qt
    // repaints after a resize, so dropping the cache is enough.
    if (width() > 0 && height() > 0 && !m_pTechDoc->m_graph.Components().empty() && m_pTechDoc->m_nPaneCount > 0)
        LayoutPanes();
    m_bCacheValid = false;
}

// The cursor is drawn once, at the first call, and then reused by all views. This needs a running
// QApplication, as a QPixmap cannot be made without one.
QCursor CTechView::SeriesDragCursor()
{
    // An arrow carrying a small chart: the series goes where the arrow drops it.
    static const QCursor cursor = [] {
        QPixmap picture(32, 32);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing, false);
        const QPolygon arrow({QPoint(0, 0), QPoint(0, 15), QPoint(4, 11), QPoint(7, 17), QPoint(9, 16), QPoint(6, 10), QPoint(11, 10)});
        p.setPen(Qt::white);
        p.setBrush(Qt::black);
        p.drawPolygon(arrow);
        const QRect box(12, 16, 18, 13);
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(box);
        p.setPen(QPen(QColor(0, 0, 255), 1));
        p.drawPolyline(QPolygon({QPoint(14, 26), QPoint(18, 21), QPoint(21, 24), QPoint(25, 18), QPoint(28, 20)}));
        p.end();
        // The hot spot is the tip of the arrow at 0, 0, so the point under the tip decides where
        // the series is dropped.
        return QCursor(picture, 0, 0);
    }();
    return cursor;
}

// Offers the press to the line studies first, then to the panes, and only then starts a drag. A
// press that picked a series skips the panes.
void CTechView::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton && StudyPress(point))
        return;
    // A series the press picked: a drop into another pane moves it there; the press is
    // also where a zoom rectangle starts.
    const bool seriesPicked = m_bSeriesPicked && m_pSelectedSeries;
    if (event->button() == Qt::LeftButton && !seriesPicked && PanePress(point))
        return;
    if (event->button() == Qt::LeftButton && (seriesPicked || DisplayAt(point))) {
        // The same press can become a series move or a zoom, so both states are set;
        // mouseReleaseEvent asks SeriesRelease first and zooms only if that declines.
        m_bSeriesPending = seriesPicked;
        if (seriesPicked)
            setCursor(SeriesDragCursor());
        m_nSeriesSource = seriesPicked ? PanePositionAt(point) : -1;
        m_ptDown = point;
        m_bDragging = true;
        // Both corners start at the press, so an outline painted before the first move has no
        // extent.
        m_dragStart = m_dragLast = point;
        return;
    }
    QWidget::mousePressEvent(event);
}

// Serves one action at a time: a separator drag comes before the studies, and those before the
// zoom outline. Mouse tracking is on, so this also runs without a button held.
void CTechView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bSeparatorDrag) {
        // The tracker follows the mouse between the tops of the two panes' bodies; the
        // pointer is put back on a limit it passed.
        const int k = m_nDragHit - 101;
        const CTechDoc& doc = *m_pTechDoc;
        const int y = event->position().toPoint().y();
        // The limits are the press position less the upper pane's height and plus the lower one's.
        // Pressed at 300 with heights of 200 and 150, the tracker can move from 100 to 450.
        const int low = m_ptDown.y() - int(doc.m_pPaneSlots[size_t(k)].height);
        const int high = m_ptDown.y() + int(doc.m_pPaneSlots[size_t(k + 1)].height);
        const int clamped = std::clamp(y, low, high);
        if (clamped != y)
            QCursor::setPos(mapToGlobal(QPoint(event->position().toPoint().x(), clamped)));
        // Only the tracker moves here; the panes keep their heights during the drag.
        m_nTrackerY = clamped;
        update();
        return;
    }
    if (StudyMove(event->position().toPoint(), event->buttons()))
        return;
    if (m_bDragging) {
        m_dragLast = event->position().toPoint();
        update();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void CTechView::mouseReleaseEvent(QMouseEvent* event)
{
    // Done before the handlers below, each of which may return, so that the drag cursor never
    // outlives the drag.
    if (event->button() == Qt::LeftButton && m_bSeriesPending)
        unsetCursor();
    if (event->button() == Qt::LeftButton && StudyRelease(event->position().toPoint()))
        return;
    if (event->button() == Qt::LeftButton && PaneRelease(event->position().toPoint()))
        return;
    if (event->button() == Qt::LeftButton && SeriesRelease(event->position().toPoint())) {
        // A release used for the series must not also zoom, so the drag is ended without calling
        // ZoomIn.
        m_bDragging = false;
        update();
        return;
    }
    if (m_bDragging && event->button() == Qt::LeftButton) {
        m_dragLast = event->position().toPoint();
        // ZoomIn clears m_bDragging itself and decides whether the distance was enough for a zoom.
        ZoomIn(0, m_dragLast.x(), m_dragLast.y());
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CTechView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends another release after the double click; with the drag ended, that release cannot
    // start a zoom.
    m_bDragging = false;
    SyncDisplay* d = DisplayAt(event->position().toPoint());
    if (d && d->m_nIndicatorId == indicatorid::PriceSeries)
        EditPriceSeries();
    else if (d)
        d->ComputeIndicator();  // the pane's sheet
}

// exec() returns when the menu closes, after which the unique_ptr deletes it. Without panes, or if
// no menu is made for the point, nothing opens.
void CTechView::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_pTechDoc->m_nPaneCount == 0)
        return;
    std::unique_ptr<QMenu> menu(CreateContextMenu(event->pos()));
    if (menu)
        menu->exec(event->globalPos());
}
