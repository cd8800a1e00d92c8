#pragma once
// One line study on a chart pane: its kind, up to ten anchors (bar position and value),
// its pen and text, and what its last draw left behind (anchors in pixels, bounds and the
// outline that hit testing uses). The pane owns it and draws it over its series.
//
// Anchors follow the bars by date: once the shape knows the chart's bar dates, every
// anchor keeps the date it was placed on and takes the bar position of that date at each
// draw, so a new bar or another periodicity leaves the study where it was.
#include "chart/core/ColorRef.h"
#include "platform/core/ChartGraph.h"

#include <QFont>
#include <QPolygon>
#include <QString>
#include <cstdint>
#include <vector>

class ChartArchive;
class ChartArchiveReader;
class ChartArchiveWriter;

namespace linestudy {

// Tags of the feedback items a line study registers.
inline constexpr int kFeedbackType = 2000;
inline constexpr int kFigureCode = 50;
inline constexpr int kTextCornerCode = -1;

// The display name of a kind tag; empty for "mark" and unknown tags.
QString DisplayName(const QString& kind);
// Whether the tag is one of the 24 kinds.
bool IsKnownKind(const QString& kind);

} // namespace linestudy

class CShapeComponent : public chart::PaneComponent {
public:
    static constexpr int kAnchors = 10;

    CShapeComponent();

    // --- conversions (pixels of the pane `map` describes) ---
    QPoint DataToPoint(const chart::PaneMap& map, double bar, double value);
    // Sets anchor i (0-9; other indexes store nothing) from a pixel point.
    void SetAnchorFromPoint(const chart::PaneMap& map, int px, int py, int i);
    // Sets anchor i from a bar position and value (and its date when dates are known).
    void SetAnchor(int i, double bar, double value);
    bool AnchorInUse(int i) const;
    // Moves the shape so that its first anchor lies at the pixel point (paste).
    void MoveToPoint(const chart::PaneMap& map, int px, int py);

    // The chart's bar dates (time values, oldest first; not owned). From now on the
    // anchors keep their dates; the current bar positions become those dates.
    void AttachBarDates(const std::vector<int64_t>* dates);
    const std::vector<int64_t>* BarDates() const { return m_pBarDates; }
    // Each anchor's date (a time value, fractional between bars).
    double AnchorDate(int i) const { return i >= 0 && i < kAnchors ? m_dAnchorDate[i] : 0.0; }
    // Brings the bar positions to the anchors' dates (a draw does it first).
    void SyncAnchorsToDates();

    void Draw(QPainter& painter, const chart::PaneDrawContext& context) override;

    // Direct test of the outline of the last draw (non-zero winding; a text panel: its
    // bounds inflated by 10 pixels).
    bool HitTest(const QPoint& point) const;
    // The handles of the kind at the pixel anchors of the last draw, with their codes.
    std::vector<std::pair<QPoint, int>> Handles() const;

    // The archive record of chart files and of the clipboard.
    void Transfer(ChartArchive& ar);
    void Serialize(ChartArchiveWriter& ar) const;
    bool Load(ChartArchiveReader& ar);

    // --- members (names kept from the chart's design) ---
    QString m_strKind;
    QString m_strText;
    QString m_strName;
    QPoint m_ptReserved;
    std::vector<QPoint> m_ptAnchors;  // ten after a draw
    QPolygon m_ptOutline;
    int m_nOutlinePoints = 0;
    bool m_bSelected = false;
    int m_nReserved1 = 0;
    bool m_bTracking = false;
    int m_nPane = 0;
    double m_dAnchorX[kAnchors];
    double m_dAnchorY[kAnchors];
    int m_nFontSize = 100;  // tenths of a point
    QString m_strFontName = QStringLiteral("Arial");
    int m_nLineWeight = 1;
    int m_nLineStyle = 0;
    COLORREF m_crLineColor = 0xFF0000;
    COLORREF m_crReserved = 0xFF0000;
    double m_dReserved[5] = {0, 0, 0, 0, 0};
    int m_nReserved2 = 0;
    QRect m_rcBounds;
    double m_dLastRatioX = 0.0;
    double m_dLastRatioY = 0.0;
    int m_nReserved3 = 32800;
    double m_dBarCountDrawn = 0.0;
    double m_dBarCount = 0.0;

private:
    void DrawFigure(QPainter& painter, const chart::PaneDrawContext& context, const QPen& pen);
    void Register(const chart::PaneDrawContext& context, const QPolygon& outline);
    QRect KindBounds() const;

    double m_dAnchorDate[kAnchors];
    std::vector<QPoint> m_zoneHandles;  // time zones: one handle on each line
    const std::vector<int64_t>* m_pBarDates = nullptr;
};
