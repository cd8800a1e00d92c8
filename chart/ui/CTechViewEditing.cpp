// The chart view's editing: the buttons and captions of the panes (maximise, restore,
// close, moving a pane by its caption, the separators), the line-study clipboard on the
// system clipboard (so a study copied in one chart pastes into another) and the
// right-click menus with Edit Properties.
#include "appservices/core/PryxAppBase.h"
#include "chart/core/CMyCompoundDisplay.h"
#include "chart/core/CShapeComponent.h"
#include "chart/core/CTechDoc.h"
#include "chart/core/ChartArchive.h"
#include "chart/core/PaneOperations.h"
#include "chart/core/SyncDisplay.h"
#include "chart/ui/CTechView.h"
#include "chart/ui/ChartViewCommands.h"
#include "chart/ui/LineStudyPropertiesDlg.h"
#include "platform/core/ChartPainter.h"
#include "platform/core/Help.h"
#include "platform/core/Prompts.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QPainter>

#include <algorithm>

namespace {

const QString kLastWindow = QStringLiteral("You cannot delete the last window.");
// PasteShape shows this when the target pane has no left display, and then adds nothing to that
// pane.
const QString kNoSeries = QStringLiteral("Object cannot be placed in a window without at least 1 time series plotted.");
// How far beside a drawn line a click still takes it.
constexpr double kLineHitPixels = 3.0;

// The record of a study and the dates of its anchors.
QByteArray StudyBytes(const CShapeComponent& shape)
{
    // PasteShape reads this record back in the same order: the study itself, kAnchors doubles,
    // then one int. A change to the order or the count here has to be made there too.
    // EditShapeProperties also compares two such records to find out whether a study was edited.
    ChartArchiveWriter ar;
    shape.Serialize(ar);
    // Without attached bar dates zeros are written, so the tail has the same length either way and
    // the int after it tells the reader whether the dates mean anything.
    for (int i = 0; i < CShapeComponent::kAnchors; ++i)
        ar.Double(shape.BarDates() ? shape.AnchorDate(i) : 0.0);
    ar.Int(shape.BarDates() ? 1 : 0);
    return ar.Data();
}

} // namespace

// ---------------------------------------------------------------- panes

int CTechView::PaneHitTest(const QPoint& point) const
{
    // Walks down the window as caption strip, pane body and separator for each pane. The code
    // returned is a base plus the pane position, and PanePress gets the position back by
    // subtracting the base: 1402 is the close button of position 1.
    const CTechDoc& doc = *m_pTechDoc;
    const PaneCaptionMetrics& m = PaneCaptionMetrics::Get();
    const int n = std::min(doc.m_nPaneCount, CTechDoc::kMaxPanes);
    const int right = width();
    int top = 0;
    for (int i = 0; i < n; ++i) {
        const QRect strip(0, top, right, m.stripHeight);
        if (strip.contains(point)) {
            const int bottom = m.buttonHeight + top - 2;
            // QRect built from two points includes both corners. With a width of 500 and buttons
            // 16 wide, the maximise button covers x 467 to 482 and the close button 483 to 498, so
            // they touch without overlapping and one pixel stays free at the right edge.
            const QRect maxButton(QPoint(right - 2 * m.buttonWidth - 1, top + 1), QPoint(right - m.buttonWidth - 2, bottom - 1));
            const QRect closeButton(QPoint(right - m.buttonWidth - 1, top + 1), QPoint(right - 2, bottom - 1));
            if (maxButton.contains(point))
                return 1301 + i;
            if (closeButton.contains(point))
                return 1401 + i;
            return 1201 + i;
        }
        // No separator is reported below the last pane, so a separator code implies that a pane
        // follows it. PaneRelease relies on this when it reads slot k + 1.
        if (i == n - 1)
            break;
        // The sum is truncated as a whole and the next pane starts from that whole pixel. With a
        // strip of 16, a body of 100.6 and a separator of 2, the first separator takes y 116 and
        // 117 and the second pane starts at 118.
        const int sepTop = int(m.stripHeight + doc.m_pPaneSlots[size_t(i)].height + top);
        const int sepBottom = sepTop + m_nSeparatorHeight;
        if (point.y() >= sepTop && point.y() < sepBottom)
            return 101 + i;
        top = sepBottom;
    }
    return 0;
}

// Looks at y alone, so a point beside the window still finds a pane. The separator counts as part
// of the pane above it, which leaves no gap between panes when something is dropped; a point above
// the first pane or below the last gives -1.
int CTechView::PanePositionAt(const QPoint& point) const
{
    const CTechDoc& doc = *m_pTechDoc;
    const int n = std::min(doc.m_nPaneCount, CTechDoc::kMaxPanes);
    int top = 0;
    for (int i = 0; i < n; ++i) {
        const int bottom = int(PaneCaptionMetrics::Get().stripHeight + doc.m_pPaneSlots[size_t(i)].height + top) + m_nSeparatorHeight;
        if (point.y() >= top && point.y() < bottom)
            return i;
        top = bottom;
    }
    return -1;
}

void CTechView::ToggleMaximizePane(int position)
{
    paneops::ToggleMaximize(*m_pTechDoc, position, m_bPaneMaximized);
    m_nCaptionPane = position;
    LayoutPanes();
    RedrawChart();
}

// Pointers into the pane are dropped before the pane is removed, because its components belong to
// it. The file is marked modified and laid out again only when paneops::DeletePane reports
// success.
void CTechView::DeletePane(int position)
{
    CTechDoc& doc = *m_pTechDoc;
    if (doc.m_nPaneCount < 2) {
        prompts::Show(kLastWindow);
        return;
    }
    // The studies of the pane go with it.
    if (position >= 0 && size_t(position) < doc.m_pPaneOrder.size())
        if (CMyCompoundDisplay* pane = PaneByNumber(doc.m_pPaneOrder[size_t(position)]))
            for (const auto& c : pane->PaneComponents()) {
                // The current study and the one from the last right click are separate pointers
                // and may both name the same component, so each is checked.
                if (c.get() == m_pCurShape)
                    m_pCurShape = nullptr;
                if (c.get() == m_pContextShape)
                    m_pContextShape = nullptr;
            }
    // The series selection is cleared whichever pane it is in, and stays cleared even if the
    // deletion below is refused.
    m_pSelectedSeries = nullptr;
    m_nSelectedGroup = -1;
    if (!paneops::DeletePane(doc, position))
        return;
    MarkModified();
    LayoutPanes();
    RedrawChart();
}

// The buttons act at once on the press. A caption or separator press only records the code and the
// starting point and changes the cursor; PaneRelease does the work. True means the press was taken
// and should go no further as a chart click.
bool CTechView::PanePress(const QPoint& point)
{
    const int hit = PaneHitTest(point);
    if (hit >= 1301 && hit < 1401) {
        ToggleMaximizePane(hit - 1301);
        return true;
    }
    if (hit >= 1401 && hit < 1501) {
        DeletePane(hit - 1401);
        return true;
    }
    if (hit >= 1201 && hit < 1301) {
        m_bPaneMove = true;
        m_nDragHit = hit;
        m_ptDown = point;
        setCursor(Qt::SizeVerCursor);
        return true;
    }
    if (hit >= 101 && hit < 1201) {
        m_bSeparatorDrag = true;
        m_nTrackerY = -1;
        m_nDragHit = hit;
        m_ptDown = point;
        setCursor(Qt::SplitVCursor);
        return true;
    }
    return false;
}

// Finishes the drag that PanePress began and returns false when there was none, so the release can
// be offered to other handlers. The caption and separator flags are set by separate branches of
// PanePress, and each is reset here before its work is done.
bool CTechView::PaneRelease(const QPoint& point)
{
    if (!m_bPaneMove && !m_bSeparatorDrag)
        return false;
    unsetCursor();
    if (m_bPaneMove) {
        m_bPaneMove = false;
        const int to = PanePositionAt(point);
        // A press and release at the same height is a plain click on the caption and swaps
        // nothing, as is a drop where no pane lies.
        if (point.y() != m_ptDown.y() && to >= 0) {
            paneops::SwapPanes(*m_pTechDoc, m_nDragHit - 1201, to);
            MarkModified();
        }
    } else {
        m_bSeparatorDrag = false;
        if (point.y() != m_ptDown.y()) {
            // Never past either neighbour's body.
            const int k = m_nDragHit - 101;
            const CTechDoc& doc = *m_pTechDoc;
            // With 120 pixels of body above the separator and 80 below, a drag of +100 becomes 80
            // and a drag of -150 becomes -120, so at most one body is used up entirely.
            const int dy = std::clamp(point.y() - m_ptDown.y(), -int(doc.m_pPaneSlots[size_t(k)].height),
                                      int(doc.m_pPaneSlots[size_t(k + 1)].height));
            paneops::MoveSeparator(*m_pTechDoc, k, dy, height());
            MarkModified();
        }
    }
    // Runs after a click without movement too, so the view is laid out and redrawn at the end of
    // every caption or separator press.
    LayoutPanes();
    RedrawChart();
    return true;
}

// ---------------------------------------------------------------- clipboard

bool CTechView::ClipboardHasLineStudy()
{
    // mimeData() can be null, so it is tested before the format is asked for.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasFormat(LineStudyMimeType());
}

// A current line study takes precedence over a selected series. The study is copied as bytes to
// the system clipboard, while CopySeries keeps a series object in this window.
void CTechView::OnEditCopy()
{
    if (m_pCurShape) {
        // The highlight goes off, but m_pCurShape stays set: OnEditCut calls this first and then
        // needs the current study for OnDelete.
        m_pCurShape->m_bSelected = false;
        auto* data = new QMimeData;
        data->setData(LineStudyMimeType(), StudyBytes(*m_pCurShape));
        QApplication::clipboard()->setMimeData(data);
        RedrawChart();
        return;
    }
    // The selected series is a plain pointer that the graph may have outlived, so membership is
    // tested before it is used.
    if (m_pSelectedSeries && m_pTechDoc->m_graph.Contains(m_pSelectedSeries))
        CopySeries(m_pSelectedSeries);
}

void CTechView::OnEditCut()
{
    if (m_pCurShape) {
        OnEditCopy();
        // The record is on the clipboard; the study itself goes.
        OnDelete();
        return;
    }
    SyncDisplay* d = m_pSelectedSeries;
    if (!d || !m_pTechDoc->m_graph.Contains(d))
        return;
    // Read while the display still sits in its pane. OnEditPaste uses m_nPaneHit as its target, so
    // a cut followed by a paste without another pane search puts the series back at this position.
    m_nPaneHit = d->m_nPosition;
    // Ownership passes from the graph to `cut`, and from there to the clipboard below. A null
    // result means that nothing was taken out, and then the clipboard and the modified state are
    // left alone.
    std::unique_ptr<SyncDisplay> cut = DetachDisplay(d, static_cast<CMyCompoundDisplay*>(m_pTechDoc->m_graph.PaneOf(d)));
    UnselectSeries();
    m_bSeriesPicked = false;
    if (cut) {
        PutSeriesOnClipboard(std::move(cut));
        MarkModified();
    }
    LayoutPanes();
    RedrawChart();
}

// Builds a second SyncDisplay from the given one. If its construction ends cancelled, the copy is
// dropped and the previous clipboard content stays; the remembered pane has changed by then all
// the same.
void CTechView::CopySeries(SyncDisplay* display)
{
    if (!display)
        return;
    m_nPaneHit = display->m_nPosition;
    auto copy = std::make_unique<SyncDisplay>(this, indicatorid::PastedCopy, display->m_nPosition, false, display);
    if (copy->m_bCancelled)
        return;
    PutSeriesOnClipboard(std::move(copy));
}

void CTechView::PutSeriesOnClipboard(std::unique_ptr<SyncDisplay> series)
{
    // A series stays in this window; the system clipboard only learns that the last copy
    // was a series of this window, so nothing pasted elsewhere is older than it.
    static quint64 serial = 0;
    // Any series held from an earlier cut or copy is destroyed here.
    m_pClipSeries = std::move(series);
    // The token joins this view's address in hex with a counter shared by all views, for example
    // 7f10:3 and then 7f10:4. Two copies from one window therefore differ, and so do copies from
    // two windows.
    m_clipToken = QByteArray::number(quintptr(this), 16) + ':' + QByteArray::number(++serial);
    auto* data = new QMimeData;
    data->setData(SeriesMimeType(), m_clipToken);
    QApplication::clipboard()->setMimeData(data);
}

// Holding a series is not enough: the system clipboard must still carry the token of the last
// copy. Once anything else is copied, here or in another program, the tokens no longer match and
// the held series is not offered, though it stays in memory until replaced.
bool CTechView::ClipboardHasSeries() const
{
    if (!m_pClipSeries)
        return false;
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasFormat(SeriesMimeType()) && data->data(SeriesMimeType()) == m_clipToken;
}

bool CTechView::PasteSeries(int position)
{
    if (!ClipboardHasSeries())
        return false;
    CTechDoc& doc = *m_pTechDoc;
    // Checked before the move, because MoveSeriesToPane takes ownership and destroys a display it
    // cannot place. A refusal here leaves the clipboard as it was, so the paste can be tried again
    // elsewhere.
    if (position < 0 || size_t(position) >= doc.m_pPaneOrder.size() || position >= doc.m_nPaneCount)
        return false;
    // The clipboard is empty after a series is pasted.
    MoveSeriesToPane(std::move(m_pClipSeries), position);
    // The held pointer is null after the move, so the system clipboard and the token are emptied
    // to match it.
    QApplication::clipboard()->clear();
    m_clipToken.clear();
    UnselectSeries();
    return true;
}

void CTechView::OnEditPaste()
{
    if (ClipboardHasSeries()) {
        PasteSeries(m_nPaneHit);
        return;
    }
    // QPoint::isNull is true for (0, 0), which serves here as "no point chosen". The study then
    // goes to the centre of the plot of the first pane in the order, and that point is kept in the
    // member.
    if (m_ptPaste.isNull()) {
        const chart::PaneMap map = PaneMapOf(m_pTechDoc->m_pPaneOrder.empty() ? 0 : m_pTechDoc->m_pPaneOrder.front());
        m_ptPaste = map.plot.center();
    }
    PasteShape(m_ptPaste);
}

// Rebuilds a study from the record made by StudyBytes, moves its anchors to this chart's dates,
// hands it to the pane and makes it current. Each refusal comes before the pane or the current
// selection is touched.
bool CTechView::PasteShape(const QPoint& point)
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(LineStudyMimeType()))
        return false;
    const int paneNumber = PaneNumberAt(point);
    CMyCompoundDisplay* pane = PaneByNumber(paneNumber);
    if (!pane)
        return false;
    if (!pane->left) {
        prompts::Show(kNoSeries, QStringLiteral("Note"));
        return false;
    }
    ChartArchiveReader ar(data->data(LineStudyMimeType()));
    auto copy = std::make_unique<CShapeComponent>();
    if (!copy->Load(ar))
        return false;
    // Load has consumed the study's own part, so the reader now stands at the anchor dates that
    // StudyBytes appended. They have to be read even if the flag after them turns out to be 0.
    double dates[CShapeComponent::kAnchors];
    for (double& d : dates)
        d = ar.Double();
    // Ok() is asked after the last read, so a record that ends early counts as undated. The study
    // is still pasted then, with the bar positions it was saved with.
    const bool dated = ar.Int() == 1 && ar.Ok();
    copy->m_bSelected = true;
    copy->m_bTracking = false;
    copy->m_nPane = paneNumber;
    // The copy stands on the same dates in this chart; its bar positions follow them.
    copy->AttachBarDates(&m_pTechDoc->m_pDates);
    // The date decides the bar and the price is kept. An anchor on a day that is bar 40 in the
    // source chart and bar 12 here ends up on bar 12 at the same y value. Anchors the study does
    // not use are skipped.
    if (dated)
        for (int i = 0; i < CShapeComponent::kAnchors; ++i)
            if (copy->AnchorInUse(i))
                copy->SetAnchor(i, linestudy::DateToBar(m_pTechDoc->m_pDates, dates[i]), copy->m_dAnchorY[i]);
    const chart::PaneMap map = PaneMapOf(paneNumber);
    // Studies of these kinds are moved to the point of the paste. The other kinds stay where their
    // dates and prices put them, wherever the click was.
    for (const char* k : {"rectangle", "ellipse", "triangle", "fibarcs", "line", "hline", "vline", "xhairs", "fibfans"})
        if (copy->m_strKind == QLatin1String(k))
            copy->MoveToPoint(map, point.x(), point.y());
    // The former current study loses its highlight before the pointer is replaced, so that two
    // studies are not shown as selected. The pane owns the copy from AddComponent on, and
    // m_pCurShape only refers to it.
    if (m_pCurShape)
        m_pCurShape->m_bSelected = false;
    m_pCurShape = static_cast<CShapeComponent*>(pane->AddComponent(std::move(copy)));
    MarkModified();
    RedrawChart();
    return true;
}

// ---------------------------------------------------------------- menus

QMenu* CTechView::CreateContextMenu(const QPoint& point)
{
    // Opening the menu also changes the selection through SelectAt, and the Cut, Copy, Delete and
    // Properties items work on that selection when they are triggered. A picked object gets a
    // short menu of its own and returns early; otherwise the chart's commands follow.
    auto* menu = new QMenu(this);
    m_pContextShape = SelectAt(point);
    if (PanePositionAt(point) >= 0)
        m_nLegendIndex = PanePositionAt(point);
    // m_pSelectedSeries may still hold an earlier choice, so it counts only when this SelectAt
    // picked something and that was not a line study.
    SyncDisplay* series = m_pContextShape || !m_bSeriesPicked ? nullptr : m_pSelectedSeries;
    if (m_pContextShape || series) {
        const QString name = m_pContextShape ? m_pContextShape->m_strName : SeriesName(series, m_nSelectedGroup);
        menu->addAction(name + QStringLiteral(" Properties..."), this, [this] { OnEditProperties(); });
        menu->addSeparator();
        menu->addAction(QStringLiteral("C&ut"), this, [this] { OnEditCut(); });
        menu->addAction(QStringLiteral("&Copy"), this, [this] { OnEditCopy(); });
        menu->addAction(QStringLiteral("&Delete"), this, [this] { OnDelete(); });
        menu->addSeparator();
        menu->addAction(QStringLiteral("&Tell me more..."), this, [this] { OnTellMeMore(); });
        return menu;
    }
    // A series' own sheet from the pane under the point.
    const int paneNumber = PaneNumberAt(point);
    // Nothing was picked, so the pane's left display stands in for a selection. The price series
    // and series with a builder get a properties item; other displays get just the separator.
    if (CMyCompoundDisplay* pane = PaneByNumber(paneNumber))
        if (auto* display = static_cast<SyncDisplay*>(pane->left)) {
            const QString name = display->Legend().trimmed();
            if (display->m_nIndicatorId == indicatorid::PriceSeries)
                menu->addAction(QStringLiteral("Price Series Properties..."), this, [this] { EditPriceSeries(); });
            else if (SyncDisplay::HasBuilder(display->m_nIndicatorId))
                menu->addAction((name.isEmpty() ? QStringLiteral("Series") : name) + QStringLiteral(" Properties..."), this,
                                [this, display] {
                                    // The item holds a plain pointer that is used after the menu
                                    // was built, so the display must still be in the graph when
                                    // the item is triggered.
                                    if (m_pTechDoc->m_graph.Contains(display)) {
                                        display->ComputeIndicator();
                                        RedrawChart();
                                    }
                                });
            menu->addSeparator();
        }
    // The chart's own commands: the base security while it is not shown, Paste while the
    // clipboard holds something, the company's web pages while online, and Update Now.
    const auto command = [this, menu](const char* text, int id) {
        // The enabled state is asked once, while the menu is being built, and the command itself
        // is sent by its id when the item is clicked.
        QAction* action = menu->addAction(QString::fromLatin1(text), this, [this, id] { OnCmdMsg(id); });
        action->setEnabled(commands::Update({this}, id).enabled);
        return action;
    };
    command("Show Base Security", chartview::kShowBaseSecurity);
    // What to paste is decided again on the click, not when the menu was built. A point outside
    // the panes gives position -1, which PasteSeries refuses.
    QAction* paste = menu->addAction(QStringLiteral("Paste"), this, [this, point] {
        if (ClipboardHasSeries())
            PasteSeries(PanePositionAt(point));
        else
            PasteShape(point);
    });
    paste->setEnabled(ClipboardHasSeries() || ClipboardHasLineStudy());
    // Keeps the point for OnEditPaste, so a later Paste command puts a line study at the place of
    // this right click.
    if (paste->isEnabled())
        m_ptPaste = point;
    menu->addSeparator();
    // The first test asks whether a function is set at all, since calling an empty std::function
    // throws; the second calls it.
    const bool online = OnlineTest() && OnlineTest()();
    // For these entries the online state replaces the enabled state that `command` has just set.
    for (const auto& [text, id] : {std::pair<const char*, int>{"Quotes...", chartview::kQuotes},
                                   {"News...", chartview::kNews},
                                   {"Message Board...", chartview::kMessageBoard},
                                   {"Trading...", chartview::kTrading},
                                   {"Option Chain...", chartview::kOptionChain},
                                   {"Conference Calls...", chartview::kConferenceCalls},
                                   {"Market News...", chartview::kMarketNews}})
        command(text, id)->setEnabled(online);
    menu->addSeparator();
    command("Update Now", chartview::kUpdateNowMenu);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Zoom In"), this, [this] { ZoomIn(0, 0, 0); });
    menu->addAction(QStringLiteral("Zoom Out"), this, [this] { ZoomOut(false); });
    menu->addAction(QStringLiteral("Reset Zoom"), this, [this] { ZoomOut(true); });
    return menu;
}

void CTechView::OnTellMeMore()
{
    int topic = 0;
    // The indicator id doubles as the help topic. A current line study wins over a selected series
    // and leaves the topic at 0.
    if (!m_pCurShape && m_pSelectedSeries && m_pTechDoc->m_graph.Contains(m_pSelectedSeries))
        topic = m_pSelectedSeries->m_nIndicatorId;
    help::ShowContext(theApp().Settings().installFolder, topic);
}

void CTechView::OnEditProperties()
{
    // The study of the last right click comes first, then the current one. The pointer may be out
    // of date, which is why EditShapeProperties looks it up among the chart's studies before using
    // it.
    CShapeComponent* shape = m_pContextShape ? m_pContextShape : m_pCurShape;
    if (shape)
        EditShapeProperties(shape);
    else
        EditSeriesProperties(m_pSelectedSeries);
}

bool CTechView::HasSelectedObject() const
{
    if (m_pCurShape)
        return true;
    // Accepts the same series that EditSeriesProperties acts on, the prices or one with a builder.
    // The two conditions need to change together, or the menu item would be enabled with nothing
    // to do.
    return m_pSelectedSeries && m_pTechDoc->m_graph.Contains(m_pSelectedSeries)
           && (m_pSelectedSeries->m_nIndicatorId == indicatorid::PriceSeries
               || SyncDisplay::HasBuilder(m_pSelectedSeries->m_nIndicatorId));
}

void CTechView::OnFormatSelectedObject()
{
    // What is selected now, not what the last right click picked.
    if (m_pCurShape)
        EditShapeProperties(m_pCurShape);
    else
        EditSeriesProperties(m_pSelectedSeries);
}

void CTechView::EditSeriesProperties(SyncDisplay* d)
{
    // The sheet of the series (the price pane's own sheet for the prices).
    if (!d || !m_pTechDoc->m_graph.Contains(d))
        return;
    if (d->m_nIndicatorId == indicatorid::PriceSeries) {
        EditPriceSeries();
    } else if (SyncDisplay::HasBuilder(d->m_nIndicatorId)) {
        d->ComputeIndicator();
    }
    // Only the picked flag is reset; the series itself stays selected.
    m_bSeriesPicked = false;
    RedrawChart();
}

void CTechView::EditShapeProperties(CShapeComponent* shape)
{
    // The pointer is merely compared with the studies of all panes and is not dereferenced until
    // it has been found.
    bool present = false;
    for (CShapeComponent* s : LineStudies())
        present = present || s == shape;
    if (!present)
        return;
    // A snapshot of the study and its anchor dates. Comparing it after the sheet closes marks the
    // chart modified for a real change and not for merely opening the sheet.
    const QByteArray before = StudyBytes(*shape);
    LineStudyPropertiesDlg sheet(*this, *shape, this);
    sheet.exec();
    // Its pages apply their own changes, also through Apply before a Cancel.
    if (StudyBytes(*shape) != before)
        MarkModified();
    shape->m_bSelected = false;
    if (m_pCurShape == shape)
        m_pCurShape = nullptr;
    RedrawChart();
}

// ---------------------------------------------------------------- series

std::vector<CTechView::SeriesHit> CTechView::SeriesCandidatesAt(const QPoint& point)
{
    // The tests below use the plot rectangles and value ranges of the last drawing, so the drawing
    // is brought up to date first.
    RenderCache();
    std::vector<SeriesHit> out;
    CMyCompoundDisplay* pane = PaneByNumber(PaneNumberAt(point));
    if (!pane)
        return out;
    const chart::Graph& graph = m_pTechDoc->m_graph;
    std::vector<chart::Display*> displays;
    for (chart::Display* d : {pane->left, pane->right})
        if (d)
            displays.push_back(d);
    displays.insert(displays.end(), pane->overlays.begin(), pane->overlays.end());
    displays.insert(displays.end(), pane->overlays2.begin(), pane->overlays2.end());
    for (chart::Display* d : displays) {
        // Displays without a value range, without data groups or hidden have nothing on the screen
        // to hit.
        if (!d->hasRange || d->firstGroup < 0 || !d->visible)
            continue;
        auto* series = static_cast<SyncDisplay*>(d);
        if (d->graphType == chart::GraphType::Line) {
            // A line is hit on its drawn segments, a few pixels either side: with several
            // bars to a pixel column (or a steep stretch) the line passes far from the value
            // of the bar under the pointer.
            for (int g = d->firstGroup; g <= d->lastGroup; ++g) {
                const chart::DataGroup* data = graph.FindGroup(g);
                const double reach = kLineHitPixels + (data ? std::max(1, data->style.width) / 2.0 : 0.0);
                if (chart::DistanceToDrawnLine(graph, *d, g, point, reach) < 0.0)
                    continue;
                // A hit on any line of the price series is reported under its first group, and the
                // loop then ends so that it is not listed twice.
                out.push_back({series, series->m_nIndicatorId == indicatorid::PriceSeries ? d->firstGroup : g});
                if (series->m_nIndicatorId == indicatorid::PriceSeries)
                    break;
            }
            continue;
        }
        const int bar = chart::BarAt(graph, *d, point.x());
        if (bar < 0)
            continue;
        auto y = [d](double v) { return chart::ValueToY(d->plot, d->drawnMin, d->drawnMax, v); };
        const bool bars = d->graphType == chart::GraphType::Ohlc || d->graphType == chart::GraphType::Candle;
        const bool histogram = d->graphType == chart::GraphType::Histogram;
        // Bars and candles are tested once, over the span from their first group's value to that
        // of the next group. Other types are tested group by group at the bar under the pointer,
        // and missing values are skipped.
        for (int g = d->firstGroup; g <= (bars ? d->firstGroup : d->lastGroup); ++g) {
            const chart::DataGroup* data = graph.FindGroup(g);
            if (!data || data->IsNull(bar))
                continue;
            int top = y(data->Value(bar)), bottom = top;
            if (bars) {
                const chart::DataGroup* low = graph.FindGroup(g + 1);
                if (low && !low->IsNull(bar))
                    bottom = y(low->Value(bar));
            } else if (histogram) {
                // A histogram column runs from its value to zero, or to the nearest edge of the
                // drawn range when zero lies outside it. With a range of 20 to 80 the base is 20;
                // with -5 to 5 it is 0.
                bottom = y(std::clamp(0.0, d->drawnMin, d->drawnMax));
            }
            // Values below the base give a bottom above the top, hence the min and max. A span
            // from y 100 to 140 is hit from 97 to 143.
            if (point.y() < std::min(top, bottom) - 3 || point.y() > std::max(top, bottom) + 3)
                continue;
            // The price series is offered once, by its first group.
            if (series->m_nIndicatorId == indicatorid::PriceSeries) {
                out.push_back({series, d->firstGroup});
                break;
            }
            out.push_back({series, g});
        }
    }
    return out;
}

QString CTechView::SeriesName(const SyncDisplay* display, int group) const
{
    if (!display)
        return {};
    const chart::DataGroup* data = m_pTechDoc->m_graph.FindGroup(group);
    // The price series skips its group legend because it is treated as one series, and goes by the
    // pane legend. A blank legend falls through to the next choice, ending in "Series".
    QString name = data && display->m_nIndicatorId != indicatorid::PriceSeries ? data->legend.trimmed() : QString();
    if (name.isEmpty())
        name = display->Legend().trimmed();
    return name.isEmpty() ? QStringLiteral("Series") : name;
}

std::vector<int> CTechView::SeriesMarkPoints(int count)
{
    std::vector<int> out;
    if (count <= 50)
        return out;
    // The index must stay below the count: 51 points give just 50, and 500 points give 50, 250 and
    // 450.
    for (int i = 50; i < count; i += 200)
        out.push_back(i);
    return out;
}

void CTechView::SelectSeries(SyncDisplay* display, int group)
{
    m_pSelectedSeries = display;
    m_nSelectedGroup = group;
    m_bSeriesPicked = true;
    m_bSeriesMarked = true;
    update();
}

// m_bSeriesPicked is left as it is, so a caller that needs it cleared does so itself, as OnEditCut
// does.
void CTechView::UnselectSeries()
{
    if (m_pSelectedSeries)
        update();
    m_pSelectedSeries = nullptr;
    m_nSelectedGroup = -1;
    m_bSeriesMarked = false;
}

void CTechView::DrawSeriesMarks(QPainter& painter) const
{
    const SyncDisplay* d = m_pSelectedSeries;
    if (!d || !m_bSeriesMarked || !m_pTechDoc->m_graph.Contains(d) || !d->hasRange)
        return;
    const chart::Graph& graph = m_pTechDoc->m_graph;
    // The price bars are marked on their closes.
    const int g = d->m_nIndicatorId == indicatorid::PriceSeries ? d->firstGroup + 3 : m_nSelectedGroup;
    const chart::DataGroup* data = graph.FindGroup(g);
    if (!data)
        return;
    const auto* pane = static_cast<const chart::CompoundDisplay*>(m_pTechDoc->m_graph.PaneOf(d));
    const QColor back = pane ? pane->background : QColor(Qt::white);
    // The inverse of the pane's background: white gives black, and (255, 255, 224) gives (0, 0,
    // 31).
    const QColor mark(255 - back.red(), 255 - back.green(), 255 - back.blue());
    const int first = std::max(0, d->firstBar);
    const int last = chart::LastBarOf(graph, *d);
    // Also keeps the division below away from a bar count of zero.
    if (last < first || d->plot.width() <= 0)
        return;
    const double slot = double(d->plot.width()) / (last - first + 1);
    painter.save();
    // The squares reach 3 pixels to each side of their point, so the clip is widened to show a
    // mark on the plot's edge in full.
    painter.setClipRect(d->plot.adjusted(-3, -3, 4, 4));
    // Marks belong to fixed bar numbers of the whole series, and those outside the shown bars are
    // skipped. Zooming therefore does not shift them to other bars.
    for (int i : SeriesMarkPoints(data->Count())) {
        if (i < first || i > last || data->IsNull(i))
            continue;
        // The mark sits in the middle of its bar's slot. In a plot 600 wide showing bars 200 to
        // 319 a slot is 5 pixels, so bar 250 is at 50.5 * 5 = 252.5, drawn 252 pixels from the
        // left edge.
        const int x = int(d->plot.left() + (i - first + 0.5) * slot);
        const int y = chart::ValueToY(d->plot, d->drawnMin, d->drawnMax, data->Value(i));
        painter.fillRect(QRect(x - 3, y - 3, 7, 7), mark);
    }
    painter.restore();
}

bool CTechView::SeriesRelease(const QPoint& point)
{
    if (!m_bSeriesPending)
        return false;
    // Reset before any other test, so that each way out ends the drag.
    m_bSeriesPending = false;
    // The point has to lie in a pane's plot; a drop on a caption strip or a separator is no
    // target. The pane number only answers that question, and the position is what the move needs.
    const int target = PaneNumberAt(point) >= 0 ? PanePositionAt(point) : -1;
    if (target < 0 || !m_pSelectedSeries)
        return false;
    if (target == m_nSeriesSource) {
        // Dropped where it came from: nothing moves, and a drag lets the series go.
        if (point.y() != m_ptDown.y())
            UnselectSeries();
        return false;
    }
    // Kept in a local because UnselectSeries clears the member.
    SyncDisplay* moving = m_pSelectedSeries;
    UnselectSeries();
    CTechDoc& doc = *m_pTechDoc;
    auto* source = static_cast<CMyCompoundDisplay*>(doc.m_graph.PaneOf(moving));
    m_nPaneHit = m_nSeriesSource;
    std::unique_ptr<SyncDisplay> detached = DetachDisplay(moving, source);
    if (detached)
        MoveSeriesToPane(std::move(detached), target);
    return true;
}

// Takes ownership at the call, so an early return destroys the display; callers check the position
// beforehand. A position is an index from the top, and m_pPaneOrder translates it to the pane's
// number.
void CTechView::MoveSeriesToPane(std::unique_ptr<SyncDisplay> display, int position)
{
    CTechDoc& doc = *m_pTechDoc;
    if (!display || position < 0 || size_t(position) >= doc.m_pPaneOrder.size())
        return;
    CMyCompoundDisplay* pane = PaneByNumber(doc.m_pPaneOrder[size_t(position)]);
    if (!pane)
        return;
    // The graph owns the display from here on. Its position and view are then set to the new place
    // before it is overlaid on the pane's scales.
    SyncDisplay* d = doc.m_graph.Add(std::move(display));
    d->m_nPosition = position;
    d->m_pView = this;
    doc.m_pCompound = pane;
    OverlayOnExistingScales(d);
    SyncDisplay::AddLegendName(d, position);
    MarkModified();
    // If the document's price display is unset or no longer in the graph, the arriving series
    // takes that role, whatever its indicator.
    if (!doc.m_pPricePane || !doc.m_graph.Contains(doc.m_pPricePane))
        doc.m_pPricePane = d;
    LayoutPanes();
    RedrawChart();
}

void CTechView::DeleteSeries()
{
    if (!m_pSelectedSeries || !m_pTechDoc->m_graph.Contains(m_pSelectedSeries))
        return;
    CTechDoc& doc = *m_pTechDoc;
    // The pane and the position are read while the display is still in the graph, before
    // DetachDisplay takes it out.
    auto* pane = static_cast<CMyCompoundDisplay*>(doc.m_graph.PaneOf(m_pSelectedSeries));
    m_nPaneHit = m_pSelectedSeries->m_nPosition;
    // The data groups only this series drew go with it, so that neither the Data Inspector
    // nor a saved chart or template keeps them.
    if (std::unique_ptr<SyncDisplay> gone = DetachDisplay(m_pSelectedSeries, pane))
        paneops::RemoveDisplays(doc, {gone.get()});
    MarkModified();
    // The display is destroyed at the end of the `if` above, so the selection must be cleared
    // before the chart is redrawn.
    m_pSelectedSeries = nullptr;
    m_nSelectedGroup = -1;
    m_bSeriesPicked = false;
    RedrawChart();
}
