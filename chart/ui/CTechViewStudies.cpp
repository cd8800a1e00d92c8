// The chart view's line studies: arming a tool, drawing a study with the mouse, picking
// one up, moving and reshaping it, the text tool, the three-click tools and deleting.
// The figures' arithmetic is the core's (LineStudyTool, CShapeComponent); this file only
// routes the mouse and keeps the pointers of the window.
#include "chart/core/CMyCompoundDisplay.h"
#include "chart/core/CShapeComponent.h"
#include "chart/core/CTechDoc.h"
#include "chart/core/SyncDisplay.h"
#include "chart/ui/CTechView.h"
#include "chart/ui/LineStudyPropertiesDlg.h"
#include "platform/core/ChartPainter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>

#include <algorithm>
#include <cstdlib>

namespace {

// The font of a text study: its face at the magnitude of its size in tenths of a point.
QFont StudyFont(const QString& face, int tenths)
{
    // The sign of the size is dropped, so 100 and -100 both give 10.0 points. The floor of 1 turns
    // a zero size into 0.1 point, because setPointSizeF accepts only values above zero.
    QFont font(face);
    font.setPointSizeF(std::max(1, std::abs(tenths)) / 10.0);
    return font;
}

// Maps the code of a grabbed handle to the resize cursor for the direction it moves in. A code not
// listed falls to the four-way cursor, so a new handle code works without a change here.
Qt::CursorShape HandleCursor(int code)
{
    switch (code) {
    case 0: case 1: case 10: case 14: case 15: case 16: case 17: case 18: case 19: return Qt::SizeHorCursor;
    case 2: case 4: case 6: case 8: return Qt::SizeFDiagCursor;
    case 3: case 5: case 7: case 9: case 20: case 21: case 22: case 23: case 24: case 25: return Qt::SizeBDiagCursor;
    case 11: return Qt::SizeVerCursor;
    default: return Qt::SizeAllCursor;
    }
}

} // namespace

// Hands out a reference to one function object shared by all views, so assigning to it replaces
// the menu everywhere. A chooser returns an index into the names it was given, or kAmbiguityHelp.
// SelectAt takes any other value outside the list as no choice.
std::function<int(CTechView&, const QStringList&, const QPoint&)>& CTechView::AmbiguityChooser()
{
    static std::function<int(CTechView&, const QStringList&, const QPoint&)> chooser =
        [](CTechView& view, const QStringList& names, const QPoint& at) {
            // The choice is the item last highlighted, clicked or not; a menu closed
            // without any highlight picks the first candidate.
            QMenu menu(&view);
            int choice = 0;
            // Each item captures its own i by value and the shared choice by reference. That is
            // sound because exec blocks until the menu closes, while choice is still alive.
            for (int i = 0; i < names.size(); ++i)
                QObject::connect(menu.addAction(QStringLiteral("Select ") + names[i]), &QAction::hovered, &menu,
                                 [&choice, i] { choice = i; });
            menu.addSeparator();
            QObject::connect(menu.addAction(QStringLiteral("&Tell me more...")), &QAction::hovered, &menu,
                             [&choice] { choice = kAmbiguityHelp; });
            menu.exec(view.mapToGlobal(at));
            return choice;
        };
    return chooser;
}

std::vector<std::pair<int, QString>> CTechView::LineStudyMenuEntries()
{
    std::vector<std::pair<int, QString>> out;
    for (int id : linestudy::ToolCommands())
        out.emplace_back(id, linestudy::ToolMenuText(id));
    return out;
}

// A negative number gives null, so the -1 of PaneNumberAt can be passed straight in and callers
// need only one null check.
CMyCompoundDisplay* CTechView::PaneByNumber(int paneNumber) const
{
    if (paneNumber < 0)
        return nullptr;
    return static_cast<CMyCompoundDisplay*>(m_pTechDoc->m_graph.Nth(chart::KindCompound, paneNumber));
}

// Returns the pane's number as stored in the layout order, not its position j in that order. The
// loop is bounded by both the pane count and the size of the order, so the two may disagree
// without an overrun. The result is -1 when no plot contains the point.
int CTechView::PaneNumberAt(const QPoint& point) const
{
    // Panes top-down: the layout order.
    const CTechDoc& doc = *m_pTechDoc;
    for (int j = 0; j < doc.m_nPaneCount && size_t(j) < doc.m_pPaneOrder.size(); ++j) {
        const int n = doc.m_pPaneOrder[size_t(j)];
        if (const CMyCompoundDisplay* pane = PaneByNumber(n))
            if (pane->plot.contains(point))
                return n;
    }
    return -1;
}

// A number without a pane yields a default-constructed map, so a caller that needs real
// coordinates checks the pane number first.
chart::PaneMap CTechView::PaneMapOf(int paneNumber)
{
    RenderCache();
    const CMyCompoundDisplay* pane = PaneByNumber(paneNumber);
    return pane ? chart::MapOfPane(m_pTechDoc->m_graph, *pane) : chart::PaneMap{};
}

const chart::FeedbackList& CTechView::Feedback()
{
    RenderCache();
    return m_feedback;
}

// The series hold pointers into the document's arrays, not copies. Use the result at once and
// don't keep it past a change of document.
linestudy::PriceSeries CTechView::Prices() const
{
    linestudy::PriceSeries p;
    p.high = &m_pTechDoc->m_pHigh;
    p.low = &m_pTechDoc->m_pLow;
    p.close = &m_pTechDoc->m_pClose;
    return p;
}

// The pointers are borrowed: the panes own the studies, and removing a component from its pane
// leaves its pointer here dangling. The cross marks of the three-click tools are shapes too and
// are included.
std::vector<CShapeComponent*> CTechView::LineStudies() const
{
    std::vector<CShapeComponent*> out;
    for (chart::Component* c : m_pTechDoc->m_graph.OfKind(chart::KindCompound))
        for (const auto& component : static_cast<chart::CompoundDisplay*>(c)->PaneComponents())
            if (component->Kind() == chart::KindShape)
                out.push_back(static_cast<CShapeComponent*>(component.get()));
    return out;
}

// Drops what the view holds on the graph's objects without dereferencing any study pointer, so it
// doesn't matter whether the studies still exist. A new pointer to a study or series kept in the
// view must be cleared here too.
void CTechView::ForgetStudies()
{
    m_pCurShape = nullptr;
    m_pContextShape = nullptr;
    m_pMark[0] = m_pMark[1] = nullptr;
    m_pSelectedSeries = nullptr;
    m_nSelectedGroup = -1;
    m_bSeriesPending = false;
    m_bSeriesPicked = false;
    // A series held by the clipboard stands on groups of the graph that goes.
    m_pClipSeries.reset();
    m_pNewShape.reset();
    m_bShapeDragging = false;
    m_bChoicePending = false;
    m_bandPath = QPainterPath();
    m_nClickCount = 0;
    m_ptClicks.clear();
    if (m_pTextEdit) {
        // Deletion is deferred to the event loop, since the editor may still be handling an event.
        // Nulling the pointer right away makes the textChanged handler return early if it fires
        // before then.
        m_pTextEdit->deleteLater();
        m_pTextEdit = nullptr;
    }
}

// Clears the flags on the study before letting go of the pointer; afterwards nothing here could
// reach them and the study would go on being marked as selected. The series selection is separate
// and is left to UnselectSeries.
void CTechView::Deselect()
{
    if (m_pCurShape) {
        m_pCurShape->m_bSelected = false;
        m_pCurShape->m_bTracking = false;
    }
    m_pCurShape = nullptr;
    m_nGrabHandle = -1;
    RedrawChart();
}

void CTechView::ArmTool(int commandId)
{
    // An unknown command leaves the state as it was, including a tool that is already armed.
    const int code = linestudy::ToolForCommand(commandId);
    if (code < 0)
        return;
    if (m_pCurShape && m_pCurShape->m_bSelected)
        Deselect();
    m_nDrawingTool = code;
    m_bToolArmed = true;
    // Two commands share the three-click tool. The command id is the only thing that tells them
    // apart, so it is kept in m_bPitchfork until CollectClick makes the figure at the third click.
    if (code == linestudy::kToolTriangleClicks) {
        m_nClickCount = 0;
        m_ptClicks.clear();
        m_pMark[0] = m_pMark[1] = nullptr;
        m_bPitchfork = commandId == 36104;
    }
}

std::vector<CShapeComponent*> CTechView::StudyCandidatesAt(const QPoint& point)
{
    RenderCache();
    std::vector<CShapeComponent*> candidates;
    if (CMyCompoundDisplay* pane = PaneByNumber(PaneNumberAt(point)))
        for (const auto& component : pane->PaneComponents())
            if (component->Kind() == chart::KindShape) {
                auto* shape = static_cast<CShapeComponent*>(component.get());
                // Marks are left out so that the crosses of a three-click figure in progress can't
                // be selected, moved or deleted as studies.
                if (shape->m_strKind != QLatin1String("mark") && shape->HitTest(point))
                    candidates.push_back(shape);
            }
    return candidates;
}

// Makes the object under the point current, asking through AmbiguityChooser when there are
// several. Only a line study is returned. A null result can also mean that a series was selected,
// so callers must not read it as nothing hit.
CShapeComponent* CTechView::SelectAt(const QPoint& point)
{
    RenderCache();
    m_bSeriesPicked = false;
    const int paneNumber = PaneNumberAt(point);
    CMyCompoundDisplay* pane = PaneByNumber(paneNumber);
    const std::vector<SeriesHit> series = SeriesCandidatesAt(point);
    const std::vector<CShapeComponent*> candidates = StudyCandidatesAt(point);
    if (pane) {
        m_pTechDoc->m_pCompound = pane;
        m_nPaneHit = PanePositionAt(point);
    }
    // Studies and series share one index: studies first, then series. With two studies and one
    // series, choice 2 is series[0]. The names below must be added in the same order, or the menu
    // would select the wrong object.
    const size_t total = candidates.size() + series.size();
    auto pickNothing = [this] {
        if (m_pCurShape)
            Deselect();
        UnselectSeries();
        return nullptr;
    };
    if (total == 0) {
        if (!ClipboardHasSeries() && !ClipboardHasLineStudy())
            return pickNothing();
        // With something on the clipboard the current study and series stay, drawn
        // unselected.
        if (m_pCurShape) {
            m_pCurShape->m_bSelected = false;
            m_pCurShape->m_bTracking = false;
        }
        m_bSeriesMarked = false;
        m_nGrabHandle = -1;
        RedrawChart();
        return nullptr;
    }
    size_t choice = 0;
    if (total > 1) {
        QStringList names;
        for (CShapeComponent* c : candidates)
            names << c->m_strName;
        for (const SeriesHit& hit : series)
            names << SeriesName(hit.display, hit.group);
        const int clicked = AmbiguityChooser()(*this, names, point);
        if (clicked == kAmbiguityHelp) {
            pickNothing();
            OnTellMeMore();
            return nullptr;
        }
        // The chooser can be replaced, so its answer is checked before it is used as an index.
        if (clicked < 0 || size_t(clicked) >= total)
            return pickNothing();
        choice = size_t(clicked);
    }
    if (choice >= candidates.size()) {
        // A series: no line study stays selected beside it.
        if (m_pCurShape)
            Deselect();
        const SeriesHit& hit = series[choice - candidates.size()];
        SelectSeries(hit.display, hit.group);
        return nullptr;
    }
    CShapeComponent* picked = candidates[choice];
    UnselectSeries();
    if (m_pCurShape && m_pCurShape != picked) {
        m_pCurShape->m_bSelected = false;
        m_pCurShape->m_bTracking = false;
    }
    m_pCurShape = picked;
    picked->m_bSelected = true;
    m_pContextShape = picked;
    m_bSeriesPicked = true;
    RedrawChart();
    return picked;
}

void CTechView::OnDelete()
{
    // A current line study takes precedence; the series is deleted only when there is none.
    if (!m_pCurShape && m_pSelectedSeries) {
        DeleteSeries();
        return;
    }
    if (m_pCurShape) {
        for (chart::Component* c : m_pTechDoc->m_graph.OfKind(chart::KindCompound)) {
            auto* pane = static_cast<chart::CompoundDisplay*>(c);
            if (pane->HasComponent(m_pCurShape)) {
                // The context pointer is cleared before the removal because the pane owns the
                // study and destroys it. The loop stops at the pane that held it, since
                // m_pCurShape is dangling from then on until it is nulled below.
                if (m_pContextShape == m_pCurShape)
                    m_pContextShape = nullptr;
                pane->RemoveComponent(m_pCurShape);  // destroyed here
                break;
            }
        }
        m_pCurShape = nullptr;
        MarkModified();
    }
    m_nGrabHandle = -1;
    RedrawChart();
}

void CTechView::MarkModified()
{
    m_pTechDoc->SetModifiedFlag(true);
}

void CTechView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete && m_pCurShape) {
        OnDelete();
        return;
    }
    // The series must also be marked: SelectAt can keep a series current but draw it unselected
    // while the clipboard is in use, and Delete must then not remove it.
    if (event->key() == Qt::Key_Delete && m_pSelectedSeries && m_bSeriesMarked) {
        DeleteSeries();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- mouse

void CTechView::UpdateBand(int paneNumber)
{
    m_nBandPane = paneNumber;
    m_bandPath = m_band.Outline(PaneMapOf(paneNumber), Prices());
    update();
}

// Measures the text wrapped to the room between topLeft and the right edge of the pane there, or
// of the view if there is no pane. Both the editor and FitTextStudy use it, so the typed box and
// the stored one are sized by the same rule.
QSize CTechView::TextBoxSize(const QString& text, const QFont& font, const QPoint& topLeft)
{
    // The frame and margins of the box around its text.
    constexpr int kPadX = 12, kPadY = 10, kMinW = 40, kMinH = 20;
    int right = width();
    if (CMyCompoundDisplay* pane = PaneByNumber(PaneNumberAt(topLeft)))
        right = pane->plot.right();
    // The lower bound keeps the limits of the clamp below in order even when the box starts near
    // or past the edge; std::clamp is undefined if the upper limit is under the lower one.
    const int widest = std::max(kMinW, right - topLeft.x());
    const QFontMetrics fm(font);
    // The height is practically unlimited so that only the width forces wrapping. Empty text is
    // measured as a space, which keeps the box one line high.
    const QRect needed = fm.boundingRect(QRect(0, 0, widest - kPadX, 1 << 24), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                                         text.isEmpty() ? QStringLiteral(" ") : text);
    // Rounds the height up to whole lines. With a line spacing of 16, a height of 40 gives (40 +
    // 15) / 16 = 3 lines, and the box becomes 3 * 16 + 10 = 58 high.
    const int lines = std::clamp((needed.height() + fm.lineSpacing() - 1) / fm.lineSpacing(), 1, kTextMaxLines);
    return {std::clamp(needed.width() + kPadX, kMinW, widest), std::max(kMinH, lines * fm.lineSpacing() + kPadY)};
}

void CTechView::FitTextStudy(CShapeComponent& shape)
{
    if (shape.m_strKind != QLatin1String("text") || shape.m_nPane < 0)
        return;
    RenderCache();
    if (shape.m_ptAnchors.size() < 2)
        return;
    // The two anchors may be any pair of opposite corners. Normalizing finds the true top left,
    // and afterwards anchor 0 is the top left and anchor 1 the bottom right.
    const QPoint topLeft = QRect(shape.m_ptAnchors[0], shape.m_ptAnchors[1]).normalized().topLeft();
    const QSize size = TextBoxSize(shape.m_strText, StudyFont(shape.m_strFontName, shape.m_nFontSize), topLeft);
    const chart::PaneMap map = PaneMapOf(shape.m_nPane);
    shape.SetAnchorFromPoint(map, topLeft.x(), topLeft.y(), 0);
    shape.SetAnchorFromPoint(map, topLeft.x() + size.width(), topLeft.y() + size.height(), 1);
    RedrawChart();
}

// Closes the editor and turns its text into a study. With no text or a negative pane number
// nothing is stored and the tool stays armed; the release that follows then disarms it in
// StudyRelease. Any other pane number must belong to an existing pane.
void CTechView::FinishText(int paneNumber)
{
    if (!m_pTextEdit)
        return;
    const QString text = m_pTextEdit->toPlainText();
    const QRect box = m_pTextEdit->geometry();
    if (!text.isEmpty() && paneNumber >= 0) {
        auto shape = std::make_unique<CShapeComponent>();
        shape->m_strKind = QStringLiteral("text");
        shape->m_nPane = paneNumber;
        shape->m_strFontName = QStringLiteral("arial");
        // In tenths of a point: 10 points, the same face and size StudyPress gives the editor.
        // Change both together, or the stored box won't fit its text.
        shape->m_nFontSize = 100;
        shape->m_strText = text;
        shape->AttachBarDates(&m_pTechDoc->m_pDates);
        const chart::PaneMap map = PaneMapOf(paneNumber);
        shape->SetAnchorFromPoint(map, box.left(), box.top(), 0);
        // QRect::right() is left + width - 1, so a box at 100 that is 40 wide ends at 139. Adding
        // one stores 140, the same left + width that FitTextStudy uses.
        shape->SetAnchorFromPoint(map, box.right() + 1, box.bottom() + 1, 1);
        PaneByNumber(paneNumber)->AddComponent(std::move(shape));
        MarkModified();
        m_bToolArmed = false;
        m_pCurShape = nullptr;
    }
    m_pTextEdit->hide();
    m_pTextEdit->deleteLater();
    m_pTextEdit = nullptr;
    RedrawChart();
}

// The first two clicks each leave a cross in the pane and are remembered in pixels; a click
// outside the panes isn't counted. The third builds the figure.
void CTechView::CollectClick(const QPoint& point, int paneNumber)
{
    CMyCompoundDisplay* pane = PaneByNumber(paneNumber);
    if (m_nClickCount < 2) {
        if (!pane)
            return;
        auto mark = std::make_unique<CShapeComponent>();
        mark->m_strKind = QStringLiteral("mark");
        mark->m_nPane = paneNumber;
        mark->AttachBarDates(&m_pTechDoc->m_pDates);
        const chart::PaneMap map = PaneMapOf(paneNumber);
        // Two strokes of a cross, end point by end point: a click at (100, 50) gives (95, 50) to
        // (105, 50) and (100, 45) to (100, 55).
        const QPoint pts[4] = {point - QPoint(5, 0), point + QPoint(5, 0), point - QPoint(0, 5), point + QPoint(0, 5)};
        for (int i = 0; i < 4; ++i)
            mark->SetAnchorFromPoint(map, pts[i].x(), pts[i].y(), i);
        // The pane owns the mark from here on; m_pMark only borrows it so that the third click can
        // remove it.
        m_pMark[m_nClickCount] = static_cast<CShapeComponent*>(pane->AddComponent(std::move(mark)));
        m_ptClicks.push_back(point);
        ++m_nClickCount;
        RedrawChart();
        return;
    }
    // The third click: the marks go, the figure is made from the three clicks.
    m_nClickCount = 0;
    m_band.kind = m_bPitchfork ? QStringLiteral("andrews") : QStringLiteral("triangle");
    m_band.points = {m_ptClicks[0], m_ptClicks[1], point};
    m_ptClicks.clear();
    for (CShapeComponent*& mark : m_pMark) {
        if (!mark)
            continue;
        for (chart::Component* c : m_pTechDoc->m_graph.OfKind(chart::KindCompound))
            static_cast<chart::CompoundDisplay*>(c)->RemoveComponent(mark);
        mark = nullptr;
    }
    // Leaving the click-collecting tool code matters: StudyRelease ignores releases while that
    // code is set. With the real tool code and m_bShapeDragging set, the release of this same
    // press stores the figure like any other drawn study.
    m_nDrawingTool = m_bPitchfork ? linestudy::kToolPitchfork : linestudy::kToolTriangle;
    m_pNewShape = std::make_unique<CShapeComponent>();
    m_pNewShape->m_strKind = m_band.kind;
    m_pNewShape->m_nPane = paneNumber;
    m_bShapeDragging = true;
    UpdateBand(paneNumber >= 0 ? paneNumber : m_nBandPane);
    RedrawChart();
}

// Returns true when the press has been used up here, and false when the caller may start its zoom
// rectangle.
bool CTechView::StudyPress(const QPoint& point)
{
    const int paneNumber = PaneNumberAt(point);
    if (m_bToolArmed) {
        // A press that reaches the view while the editor is open lies outside it, since the editor
        // takes its own mouse events. It ends the typing.
        if (m_pTextEdit) {
            FinishText(paneNumber);
            return true;
        }
        if (m_nDrawingTool == linestudy::kToolTriangleClicks) {
            CollectClick(point, paneNumber);
            return true;
        }
        m_pNewShape.reset();
        m_band.Start(m_nDrawingTool, point);
        m_nBandPane = paneNumber;
        m_bShapeDragging = true;
        if (m_nDrawingTool == linestudy::kToolText) {
            m_pTextEdit = new QPlainTextEdit(this);
            m_pTextEdit->setObjectName(QStringLiteral("lineStudyText"));
            m_pTextEdit->setGeometry(point.x(), point.y(), 40, 20);
            m_pTextEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            m_pTextEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            m_pTextEdit->setContentsMargins(2, 0, 2, 0);
            // The font the study is drawn in, so that the box holds what the chart shows.
            m_pTextEdit->setFont(StudyFont(QStringLiteral("arial"), 100));
            m_pTextEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            // The box grows with its text: wider up to the pane's edge, then line by line.
            // What goes over the limit is refused; the text already typed stays whole.
            connect(m_pTextEdit, &QPlainTextEdit::textChanged, this, [this, before = QString()]() mutable {
                if (!m_pTextEdit)
                    return;
                const QString text = linestudy::KeepTextWithinLimit(*m_pTextEdit, before, kTextLimit);
                before = text;
                m_pTextEdit->resize(TextBoxSize(text, m_pTextEdit->font(), m_pTextEdit->pos()));
            });
            m_pTextEdit->show();
            m_pTextEdit->setFocus();
            // Text isn't drawn by dragging, so the drag state set above is taken back; the release
            // then leaves the editor open.
            m_bShapeDragging = false;
        }
        return true;
    }

    // Not armed: a handle of the selected study, the selected study itself (taken without
    // asking, so that a press and drag moves it), or a study under the point. Where
    // several objects lie under the point the menu that asks which one answers a click
    // only: it opens at the release.
    const chart::FeedbackItem* item = Feedback().At(point);
    int handle = -1;
    // Only a handle of the current study counts as a grab. A hit on the figure's body, or on a
    // handle of another study, leaves handle at -1 and goes through the selection steps below.
    if (item && item->type == linestudy::kFeedbackType && item->code != linestudy::kFigureCode && m_pCurShape &&
        item->owner == m_pCurShape)
        handle = item->code;
    CShapeComponent* picked = nullptr;
    if (handle != -1) {
        picked = m_pCurShape;
    } else if (m_pCurShape && m_pCurShape->m_bSelected && m_pCurShape->m_nPane == PaneNumberAt(point) &&
               m_pCurShape->HitTest(point)) {
        picked = m_pCurShape;
        UnselectSeries();
        m_bSeriesPicked = true;
    } else if (StudyCandidatesAt(point).size() + SeriesCandidatesAt(point).size() > 1) {
        m_bChoicePending = true;
        m_ptChoice = point;
        return true;
    } else {
        picked = SelectAt(point);
    }
    if (!picked) {
        m_nGrabHandle = -1;
        return false;  // the zoom rectangle
    }
    m_nGrabHandle = handle;
    m_ptGrab = point;
    m_band.kind = picked->m_strKind;
    // The drag works on this copy of the anchors. The study keeps its own until StudyRelease
    // stores the new ones, so cancelling has nothing to restore.
    m_band.points = picked->m_ptAnchors;
    picked->m_bTracking = true;
    m_bShapeDragging = true;
    m_bShapeMoved = false;
    m_nBandPane = picked->m_nPane;
    return true;
}

// Returns true when the move belongs to a study or to a pending choice, and false when the caller
// may use it for something else.
bool CTechView::StudyMove(const QPoint& point, Qt::MouseButtons buttons)
{
    if (m_bChoicePending)
        return true;
    if (m_bShapeDragging && !m_bToolArmed && !(buttons & Qt::LeftButton)) {
        // The release went elsewhere: the study stays where it was.
        CancelStudyMove();
        return true;
    }
    if (!m_bShapeDragging) {
        if (!(buttons & Qt::LeftButton) && !m_bDragging)
            ShowHoverCursor(point);
        return false;
    }
    if (m_bToolArmed) {
        if (m_nDrawingTool == linestudy::kToolText || m_nDrawingTool == linestudy::kToolTriangleClicks)
            return true;
        // Confined to the pane pressed in, as the cursor was.
        const int paneNumber = m_nBandPane >= 0 ? m_nBandPane : PaneNumberAt(point);
        if (paneNumber < 0)
            return true;
        const chart::PaneMap map = PaneMapOf(paneNumber);
        // Beyond the plot the point sticks to its edge: with a plot from 10 to 500, x = 620 is
        // drawn at 500.
        const QPoint m(std::clamp(point.x(), map.plot.left(), map.plot.right()),
                       std::clamp(point.y(), map.plot.top(), map.plot.bottom()));
        // The study is created at the first move, not at the press, so a click without a move adds
        // nothing to the chart. DrawMove is told which call is the first.
        const bool creating = !m_pNewShape;
        if (creating) {
            m_pNewShape = std::make_unique<CShapeComponent>();
            m_pNewShape->m_nPane = paneNumber;
            m_pNewShape->m_strKind = m_band.kind;
        }
        m_band.DrawMove(m_nDrawingTool, m, map, Prices(), creating);
        setCursor(Qt::CrossCursor);
        UpdateBand(paneNumber);
        return true;
    }
    if (!m_pCurShape)
        return false;
    const chart::PaneMap map = PaneMapOf(m_pCurShape->m_nPane);
    // Both calls start from the study's unchanged anchors and not from the previous step, so
    // rounding doesn't build up over a long drag.
    if (m_nGrabHandle == -1 || m_nGrabHandle == linestudy::kFigureCode)
        m_band.BodyMove(m_pCurShape->m_ptAnchors, point, m_ptGrab, map, Prices());
    else
        m_band.HandleMove(m_nGrabHandle, m_pCurShape->m_ptAnchors, point, map, Prices());
    m_bShapeMoved = true;
    UpdateBand(m_pCurShape->m_nPane);
    return true;
}

// Ends a drag without storing m_band. The study's anchors were never changed, so clearing the
// flags and the outline is enough, and the study stays current.
void CTechView::CancelStudyMove()
{
    m_bShapeDragging = false;
    m_bShapeMoved = false;
    m_nGrabHandle = -1;
    if (m_pCurShape)
        m_pCurShape->m_bTracking = false;
    m_bandPath = QPainterPath();
    unsetCursor();
    RedrawChart();
}

// The order of the checks matters: a pending choice, the open text editor and the click-collecting
// tool each answer the release before the drag is finished. False means that the release wasn't
// for a study.
bool CTechView::StudyRelease(const QPoint& point)
{
    if (m_bChoicePending) {
        m_bChoicePending = false;
        // A click asks which object is meant; a drag from there picks nothing.
        if ((point - m_ptChoice).manhattanLength() < QApplication::startDragDistance())
            SelectAt(m_ptChoice);
        return true;
    }
    if (m_bToolArmed && (m_nDrawingTool == linestudy::kToolText && m_pTextEdit))
        return true;
    if (m_bToolArmed && m_nDrawingTool == linestudy::kToolTriangleClicks)
        return true;  // the clicks go on
    if (!m_bShapeDragging) {
        if (m_bToolArmed && !m_pTextEdit) {
            // An armed text tool whose box closed empty is disarmed by the release.
            m_bToolArmed = false;
            return true;
        }
        return false;
    }
    m_bShapeDragging = false;
    const int releasePane = PaneNumberAt(point);
    if (m_bToolArmed) {
        if (m_pNewShape) {
            // The release only has to be over some pane. The study goes to the pane it was drawn
            // in, even if the mouse was let go over another.
            CMyCompoundDisplay* pane = PaneByNumber(releasePane >= 0 ? m_pNewShape->m_nPane : -1);
            if (pane && releasePane >= 0) {
                CShapeComponent* shape = m_pNewShape.get();
                // The bar dates are attached before the anchors are stored, as everywhere in these
                // functions where a study is made. Keep that order.
                shape->AttachBarDates(&m_pTechDoc->m_pDates);
                m_band.StoreAnchors(*shape, m_nDrawingTool, PaneMapOf(shape->m_nPane));
                pane->AddComponent(std::move(m_pNewShape));
                MarkModified();
            }
            // A study released outside every pane is dropped.
            m_pNewShape.reset();
        }
        // Arming lasts for one study, whether it was stored or dropped. The new study isn't
        // selected.
        m_bToolArmed = false;
        m_pCurShape = nullptr;
    } else if (m_pCurShape) {
        m_pCurShape->m_bTracking = false;
        const int code = linestudy::ToolOfKind(m_pCurShape->m_strKind);
        // A press without a move stores nothing and leaves the document unmodified. A release
        // outside the panes, or a kind with no tool, also keeps the old anchors.
        if (m_bShapeMoved && releasePane >= 0 && code >= 0) {
            m_band.StoreAnchors(*m_pCurShape, code, PaneMapOf(m_pCurShape->m_nPane));
            MarkModified();
        }
    }
    m_nGrabHandle = -1;
    m_bShapeMoved = false;
    m_bandPath = QPainterPath();
    unsetCursor();
    RedrawChart();
    return true;
}

// Reads m_feedback directly instead of through Feedback(), so hovering never triggers a render.
// While the cache is invalid the default cursor is shown.
void CTechView::ShowHoverCursor(const QPoint& point)
{
    if (m_bToolArmed) {
        setCursor(PaneNumberAt(point) >= 0 ? Qt::CrossCursor : Qt::ArrowCursor);
        return;
    }
    if (!m_bCacheValid || LineStudies().empty()) {
        unsetCursor();
        return;
    }
    const chart::FeedbackItem* item = m_feedback.At(point);
    if (!item || item->type != linestudy::kFeedbackType) {
        unsetCursor();
        return;
    }
    // Matches what a press would do: only the current study's handles can be dragged, so
    // everything else shows the move cursor.
    setCursor(item->code == linestudy::kFigureCode || item->owner != m_pCurShape ? Qt::SizeAllCursor : HandleCursor(item->code));
}
