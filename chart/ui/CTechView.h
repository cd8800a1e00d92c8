#pragma once
// The view of a technical chart window: the document's chart graph split into panes
// stacked top to bottom (price over Volume, indicator panes added at the top), with zoom,
// the quote timer, printing and pictures. Drawing goes through RenderChart, the same
// routine for the screen, a JPEG picture and the printer.
#include "chart/core/ChartHost.h"
#include "chart/core/ChartLayout.h"
#include "chart/core/LineStudyTool.h"
#include "platform/core/ChartGraph.h"
#include "platform/core/CommandTarget.h"

#include <QByteArray>
#include <QCursor>
#include <QPixmap>
#include <QPoint>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CTechDoc;
class CMyCompoundDisplay;
class CShapeComponent;
class QPlainTextEdit;
class QMenu;
class DailyPriceDownloader;
class QPrinter;
class QTimer;
class SyncDisplay;

class CTechView : public QWidget, public CommandTarget, public ChartHost {
    Q_OBJECT
public:
    explicit CTechView(CTechDoc& document, QWidget* parent = nullptr);
    ~CTechView() override;

    static constexpr int kQuoteTimerMs = 3000000;
    static constexpr int kZoomDragMinX = 10;    // a drag narrower than this does not zoom
    static constexpr int kZoomDragMinY = 100;

    // The quote request of the live-quote downloader (none until quotes come): the view
    // asks for it when its timer fires while online, idle and with quote tickers.
    static std::function<void(CTechView&)>& QuoteRequester();
    // The daily-price downloader charts use when online (not owned; null: caches only).
    static DailyPriceDownloader*& Downloader();
    // Whether the program works online (the online flag unless a test replaces it).
    static std::function<bool()>& OnlineTest();

    // --- ChartHost ---
    CTechDoc& TechDoc() override { return *m_pTechDoc; }
    chart::Graph& GetGraph() override;
    bool IsFreshData() const override { return m_bFreshData; }
    void ApplyZoomRange(SyncDisplay* display) override;
    void RedrawChart() override;

    // --- the window's life ---
    void OnInitialUpdate();
    void LoadSecurityData(bool keepLayout);
    void ShowNoDataMessage();
    void RebuildDefaultPanes();
    void RelinkPanes();

    // --- panes ---
    void OnIndicator(int id);
    bool AddIndicatorPane(int height, int id);
    bool CreatePane(int id, int position, bool overlay);
    void OverlayOnExistingScales(SyncDisplay* display);
    // The highest and lowest present value of a chart group (its points also get the
    // dates of group 0); false when the group has no present value.
    bool GetGroupRange(int group, double* max, double* min);
    // Places a new overlay by m_nOverlayPlacement: 0 new scale right, 1 new scale left,
    // 2 merge with the right scale, 3 merge with the left scale, 4 existing scales.
    void PlaceOverlay(SyncDisplay* display, double max, double min, bool hasRange = true);
    // Takes a display out of its pane (promoting an overlay in its place) or out of the
    // pane's overlay lists, and out of the graph: the caller owns it then (null when it
    // was not in the graph).
    std::unique_ptr<SyncDisplay> DetachDisplay(SyncDisplay* display, CMyCompoundDisplay* pane);
    // The scale menu ("scale") of a new overlay, opened at a point of the view: returns the
    // placement of the item last highlighted, also when it was closed without a click.
    static std::function<int(CTechView&, const QPoint&)>& PlacementChooser();
    void AttachPaneScales(CMyCompoundDisplay* pane);
    // "Overlay Indicator...": the chooser's indicator drawn over the current pane, whose
    // series becomes the "Indicator" base of the new one.
    void OnOverlayIndicator();
    // The Overlay Indicator chooser: an indicator id, or anything else for none.
    static std::function<int(CTechView&)>& OverlayChooser();
    void RecomputeIndicators(bool quoteRefresh);
    // The price pane's sheet ("Price Series"), on the price pane; recomputes every pane
    // when the period changed.
    void EditPriceSeries();

    // --- zoom ---
    void ZoomIn(unsigned flags, int x, int y);
    void ZoomOut(bool all);
    bool IsZoomed() const { return m_bZoomed; }
    int ZoomDepth() const { return int(m_zoomStack.size()); }

    // --- layout, drawing, printing, pictures ---
    void LayoutPanes();
    ChartGeometry Geometry() const;
    // The chart drawn at the view's size (what Save As writes).
    QImage RenderToImage() const;
    bool SaveJpeg(const QString& path);
    void OnFileSaveAs();
    // Prints the chart on one page of `printer`; the screen layout is restored afterwards.
    void PrintTo(QPrinter& printer);
    void OnFilePrint();
    void OnFilePrintPreview();

    void OnQuoteTimer();

    // --- line studies ---
    // Arms the drawing tool of a tool command in this window only.
    void ArmTool(int commandId);
    bool IsToolArmed() const { return m_bToolArmed; }
    int DrawingTool() const { return m_nDrawingTool; }
    // Every line study of every pane, pane by pane in drawing order.
    std::vector<CShapeComponent*> LineStudies() const;
    CShapeComponent* CurrentShape() const { return m_pCurShape; }
    // What a press at a point picks: a line study (returned, and current) or a series
    // (SelectedSeries); where several lie under the point the ambiguity menu asks which.
    CShapeComponent* SelectAt(const QPoint& point);
    // The ambiguity menu: the names of the line studies, then of the series, under a
    // point; returns the index of the item last highlighted (0 when none was), or
    // kAmbiguityHelp for "Tell me more...".
    static std::function<int(CTechView&, const QStringList&, const QPoint&)>& AmbiguityChooser();
    static constexpr int kAmbiguityHelp = -2;
    // Delete: the current line study.
    void OnDelete();
    // The text box of a text study: at most kTextLimit characters, wrapped at the right
    // edge of the pane's plot, at most kTextMaxLines lines high.
    static constexpr int kTextLimit = 1024;
    static constexpr int kTextMaxLines = 100;
    // The size a box at `topLeft` needs for `text` in `font`.
    QSize TextBoxSize(const QString& text, const QFont& font, const QPoint& topLeft);
    // Sizes a text study's box to its text (kept at its top-left corner): after its text or
    // font was edited.
    void FitTextStudy(CShapeComponent& shape);
    // The chart changed in a way its file keeps (a study, a pane, a series): closing the
    // window asks to save it.
    void MarkModified();
    // The hit-test items of the chart as last drawn (drawn first when out of date).
    const chart::FeedbackList& Feedback();
    // The pane map of compound display number `paneNumber` as last drawn.
    chart::PaneMap PaneMapOf(int paneNumber);
    // Compound display number of the pane whose plot holds the point (-1: none).
    int PaneNumberAt(const QPoint& point) const;
    // The line-study menu of the chart window: the tool commands in their popups.
    static std::vector<std::pair<int, QString>> LineStudyMenuEntries();

    // --- chart editing: pane buttons and captions, the clipboard, context menus ---
    // 1301 + i maximise button, 1401 + i close button, 1201 + i elsewhere on pane i's
    // caption strip, 101 + i the separator below pane i; 0 anything else.
    int PaneHitTest(const QPoint& point) const;
    void ToggleMaximizePane(int position);
    void DeletePane(int position);
    // The pane position whose strip or body holds the point (-1: none).
    int PanePositionAt(const QPoint& point) const;
    void OnEditCut();
    void OnEditCopy();
    void OnEditPaste();
    // Pastes the clipboard's line study into the pane under the point; false when
    // nothing was pasted.
    bool PasteShape(const QPoint& point);
    static bool ClipboardHasLineStudy();
    static QString LineStudyMimeType() { return QStringLiteral("application/x-pryx-line-study"); }
    // The right-click menu at a point (a picked line study's or the chart's); the caller
    // owns it.
    QMenu* CreateContextMenu(const QPoint& point);
    // Edit Properties of the line study of the last right click (or the current one).
    void OnEditProperties();
    // Format > "Selected Object...": the page of the selected line study or the sheet of
    // the selected series; greyed while nothing is selected.
    void OnFormatSelectedObject();
    bool HasSelectedObject() const;
    QPoint m_ptPaste;
    // The series drawn under a point, each chart group once (the price bars as their
    // first group), in drawing order.
    struct SeriesHit {
        SyncDisplay* display = nullptr;
        int group = -1;
    };
    std::vector<SeriesHit> SeriesCandidatesAt(const QPoint& point);
    // The name a series goes by in the menus: its group's legend, or its pane legend.
    QString SeriesName(const SyncDisplay* display, int group) const;
    SyncDisplay* SelectedSeries() const { return m_pSelectedSeries; }
    int SelectedGroup() const { return m_nSelectedGroup; }
    // The points of a selected series that carry a mark: every 200th from 50, for a
    // series of more than 50 points.
    static std::vector<int> SeriesMarkPoints(int count);
    // Takes the selected series out of its pane.
    void DeleteSeries();
    // The cursor shown while a series is dragged to another pane.
    static QCursor SeriesDragCursor();
    // The series clipboard of this window: Cut takes the series itself, Copy a copy of
    // it; Paste puts it into the pane of the last pane search (the menu's point).
    void CopySeries(SyncDisplay* display);
    bool ClipboardHasSeries() const;
    const SyncDisplay* ClipSeries() const { return m_pClipSeries.get(); }
    bool PasteSeries(int position);
    static QString SeriesMimeType() { return QStringLiteral("application/x-pryx-chart-series"); }
    // "Tell me more...": the help page of the selected series' indicator (the default
    // page for a line study or nothing).
    void OnTellMeMore();
    // Puts a display (out of the graph, ours) into the pane at a position, over what the
    // pane shows.
    void MoveSeriesToPane(std::unique_ptr<SyncDisplay> display, int position);

    // --- state (names kept from the chart's design) ---
    CTechDoc* m_pTechDoc = nullptr;
    float m_fPrintScaleX = 1.0f;
    float m_fPrintScaleY = 1.0f;
    bool m_bFreshData = false;
    bool m_bQuoteBusy = false;
    int m_nQuoteTimer = 0;
    int m_nSeparatorHeight = 2;
    int m_nPaneGap = 2;
    bool m_bPaneMaximized = false;
    int m_nCaptionPane = -1;
    bool m_bCaptionButtonDown = false;
    int m_nOverlayPlacement = 4;
    int m_nLegendIndex = 0;
    int m_nPaneHit = 0;
    bool m_bUnadjusted = false;
    bool m_bSeriesPicked = false;  // the last SelectAt picked a series or a line study
    bool m_bSeriesMarked = false;  // the selected series is drawn with its marks

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Line-study mouse handling; each returns true when it took the event.
    bool StudyPress(const QPoint& point);
    bool StudyMove(const QPoint& point, Qt::MouseButtons buttons);
    bool StudyRelease(const QPoint& point);
    void RenderCache() const;
    linestudy::PriceSeries Prices() const;
    CMyCompoundDisplay* PaneByNumber(int paneNumber) const;
    void Deselect();
    void EditShapeProperties(CShapeComponent* shape);
    void EditSeriesProperties(SyncDisplay* display);
    // The graph is about to lose its panes: nothing may point into them.
    void ForgetStudies();
    void FinishText(int paneNumber);
    void CollectClick(const QPoint& point, int paneNumber);
    void UpdateBand(int paneNumber);
    void ShowHoverCursor(const QPoint& point);
    // The line studies of the pane under a point that lie under it, in drawing order.
    std::vector<CShapeComponent*> StudyCandidatesAt(const QPoint& point);
    // Ends a move of a line study without changing it (the button went up where the view
    // did not see it, as over a menu).
    void CancelStudyMove();

    void RegisterCommands();
    void SetAllDisplayRanges(int first, int last);
    SyncDisplay* DisplayAt(const QPoint& point) const;
    QFont ChartFont() const;

    QTimer* m_quoteTimer = nullptr;
    bool m_bZoomed = false;
    std::vector<std::pair<int, int>> m_zoomStack;
    bool m_bDragging = false;
    QPoint m_dragStart;
    QPoint m_dragLast;
    QString m_strRequesting;  // "Requesting data for ..." while a load runs
    mutable QPixmap m_cache;
    mutable bool m_bCacheValid = false;
    mutable chart::FeedbackList m_feedback;

    // Line studies: the armed tool belongs to this window.
    bool m_bToolArmed = false;
    int m_nDrawingTool = -1;
    CShapeComponent* m_pCurShape = nullptr;        // selected (owned by its pane)
    std::unique_ptr<CShapeComponent> m_pNewShape;  // being drawn: ours until it joins a pane
    CShapeComponent* m_pContextShape = nullptr;
    linestudy::RubberBand m_band;
    QPainterPath m_bandPath;
    int m_nBandPane = -1;
    bool m_bShapeDragging = false;
    bool m_bShapeMoved = false;
    int m_nGrabHandle = -1;
    QPoint m_ptGrab;
    std::vector<QPoint> m_ptClicks;
    int m_nClickCount = 0;
    bool m_bPitchfork = false;
    CShapeComponent* m_pMark[2] = {nullptr, nullptr};
    QPlainTextEdit* m_pTextEdit = nullptr;
    QPoint m_ptTextAt;
    // A press where several objects lie: the menu that asks which opens when the button
    // goes up at the same place (a click); a drag from there picks nothing.
    bool m_bChoicePending = false;
    QPoint m_ptChoice;

    // Pane operations of the mouse.
    bool PanePress(const QPoint& point);
    bool PaneRelease(const QPoint& point);
    bool SeriesRelease(const QPoint& point);
    void SelectSeries(SyncDisplay* display, int group);
    void PutSeriesOnClipboard(std::unique_ptr<SyncDisplay> series);
    void UnselectSeries();
    void DrawSeriesMarks(QPainter& painter) const;
    SyncDisplay* m_pSelectedSeries = nullptr;
    int m_nSelectedGroup = -1;
    std::unique_ptr<SyncDisplay> m_pClipSeries;
    QByteArray m_clipToken;
    bool m_bSeriesPending = false;
    int m_nSeriesSource = -1;
    bool m_bPaneMove = false;
    bool m_bSeparatorDrag = false;
    int m_nDragHit = 0;
    int m_nTrackerY = -1;  // the separator tracker's top while a separator is dragged
    QPoint m_ptDown;
};
