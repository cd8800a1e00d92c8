#pragma once
// The pixel geometry of a chart window: pane heights from the layout slots, each pane's
// rectangle, plot area and panels, the caption strips and separators between panes, and
// the one drawing routine used for the screen, pictures and paper.
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class CTechDoc;
class QPainter;
namespace chart {
class FeedbackList;
}
struct PaneSlot;

// System sizes the pane captions use, read once; tests set their own.
struct PaneCaptionMetrics {
    int buttonWidth = 16;   // BW
    int buttonHeight = 16;  // BH
    int stripHeight = 15;   // H: height of every pane's caption strip
    QColor stripColor = QColor(0xD4, 0xD0, 0xC8);
    QColor titleColor = QColor(0x0A, 0x24, 0x6A);
    QFont captionFont;

    static PaneCaptionMetrics& Get();
};

struct ChartGeometry {
    double sx = 1.0;      // screen-to-printer factors; 1.0 on the screen
    double sy = 1.0;
    int gap = 2;          // G: between a pane's body and the next pane's caption
    int separator = 2;    // S: the bar between two panes
    bool paneMaximized = false;
    int captionPane = -1;
    bool captionButtonDown = false;

    bool Printing() const { return sx != 1.0; }
};

// Fills slot.height of the first `count` slots; nothing when the graph has no component.
void ComputePaneHeights(PaneSlot* paneSlots, int count, int clientHeight, int gap, const ChartGeometry& geometry,
                        bool graphHasComponents);
// Heights, then every pane's rectangle, plot and panels.
void LayoutPanes(CTechDoc& doc, const QRect& client, const ChartGeometry& geometry);
void DrawPaneFrames(QPainter& painter, const CTechDoc& doc, const QRect& client, const ChartGeometry& geometry);
void DrawPaneCaption(QPainter* painter, const CTechDoc& doc, int position, const QRect& strip, const ChartGeometry& geometry);

// The notice printed at the foot of every chart page.
QString ChartLegalNotice();

struct RenderOptions {
    ChartGeometry geometry;
    QFont font;
    bool layout = true;  // lay the panes out for this target first
    chart::FeedbackList* feedback = nullptr;  // rebuilt from the draw when set
};

// The chart as the window shows it, drawn into `client` of any painter.
void RenderChart(QPainter& painter, CTechDoc& doc, const QRect& client, const RenderOptions& options);
