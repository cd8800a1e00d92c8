#pragma once
// The line study being drawn or reshaped with the mouse, in pixels: the tool codes and
// their commands, how each mouse move sets the points of a figure (drawing, moving the
// whole study, dragging one of its handles), the outline drawn while the button is down
// with the points it derives (regression ends, channel lines, levels, fan and pitchfork
// lines), and which points become anchors when the button is released. No window here:
// the chart view feeds it mouse points and draws the outline it returns.
#include "chart/core/LineStudyGeometry.h"
#include "platform/core/ChartGraph.h"

#include <QPainterPath>
#include <QString>
#include <vector>

class CShapeComponent;

namespace linestudy {

// Tool codes 0-23 (23: clicks of a pitchfork or triangle being collected).
inline constexpr int kToolTriangleClicks = 23;
inline constexpr int kToolPitchfork = 14;
inline constexpr int kToolTriangle = 22;
inline constexpr int kToolText = 7;

// The code a tool command arms (-1 for other commands).
int ToolForCommand(int commandId);
// The tool commands, in the order of the table of codes.
std::vector<int> ToolCommands();
// The menu text of a tool command.
QString ToolMenuText(int commandId);
// The kind tag a code draws ("mark" for 23); empty for an unknown code.
QString KindOfTool(int code);
// The code of a kind tag (-1 for "mark" and unknown tags).
int ToolOfKind(const QString& kind);
// The point indexes that become anchors at release for a code, given how many points
// the figure has.
std::vector<int> AnchorsToStore(int code, int pointCount);

// The price series the regression and range figures read (not owned).
struct PriceSeries {
    const std::vector<double>* high = nullptr;
    const std::vector<double>* low = nullptr;
    const std::vector<double>* close = nullptr;
    int BarCount() const { return close ? int(close->size()) : 0; }
};

class RubberBand {
public:
    QString kind;
    std::vector<QPoint> points;  // P0-P9
    int firstBar = 0;
    int lastBar = 0;
    Regression regression;
    HighLow range;
    double deviations = 2.0;

    // A new drawing that starts at `press` (codes that keep two points start with two).
    void Start(int code, const QPoint& press);
    // The first move of a drawing creates the study; each move sets the points by code.
    void DrawMove(int code, const QPoint& mouse, const chart::PaneMap& map, const PriceSeries& prices, bool creating);
    // Moving the whole study (anchors A in pixels as last drawn, grabbed at `grab`).
    void BodyMove(const std::vector<QPoint>& anchors, const QPoint& mouse, const QPoint& grab, const chart::PaneMap& map,
                  const PriceSeries& prices);
    // Dragging handle `code` of the study.
    void HandleMove(int handle, const std::vector<QPoint>& anchors, const QPoint& mouse, const chart::PaneMap& map,
                    const PriceSeries& prices);

    // The outline of the figure; derives the points the kind needs (P2-P9).
    QPainterPath Outline(const chart::PaneMap& map, const PriceSeries& prices);

    // Stores the points of `code` into the study's anchors (pane map of its pane).
    void StoreAnchors(CShapeComponent& shape, int code, const chart::PaneMap& map) const;

    QPoint P(int i) const { return i >= 0 && size_t(i) < points.size() ? points[size_t(i)] : QPoint(); }
    void SetP(int i, const QPoint& p);

private:
    void BarRange(const chart::PaneMap& map, int x0, int x1);
    void Regress(const PriceSeries& prices);
    void HighLowRange(const PriceSeries& prices);
};

// The bar under a pixel column, as the locator reads it; beyond the plot the nearer edge's.
int BarUnder(const chart::PaneMap& map, int x);

} // namespace linestudy
