#pragma once
// A series of the technical chart: the price series or one indicator, in a pane or drawn
// over another pane's display. It remembers which indicator it shows, with which
// parameters and pens, and draws its horizontal reference lines over its data. What a
// pane holds is built by the builder registered for its indicator id; the price series
// and Volume are built in; the indicator builders register themselves as they come.
#include "chart/core/ColorRef.h"
#include "chart/core/PriceBarRecord.h"
#include "platform/core/ChartGraph.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class ChartHost;
class CTechDoc;

namespace indicatorid {
inline constexpr int First = 37000;
inline constexpr int Last = 37075;
inline constexpr int Volume = 37067;
inline constexpr int PastedCopy = 37077;
inline constexpr int PriceSeries = 38002;
} // namespace indicatorid

class SyncDisplay : public chart::Display {
public:
    enum class BuildMode {
        New,     // a new pane: the builder may show its sheet; false = cancelled
        Edit,    // Edit Properties: the sheet opens with the stored parameters
        Silent,  // recompute with the stored parameters, no window
    };
    using Builder = std::function<bool(SyncDisplay& pane, BuildMode mode)>;

    // Registers (or replaces) the builder of an indicator id.
    static void RegisterBuilder(int indicatorId, Builder builder);
    static bool HasBuilder(int indicatorId);

    // Builds the pane's content at once; m_bCancelled tells whether that was refused.
    SyncDisplay(ChartHost* view, int indicatorId, int position, bool sync, SyncDisplay* source);

    bool BuildIndicator();
    // Edit Properties: the builder in edit mode.
    bool ComputeIndicator();
    // Recompute with the stored parameters, without a window.
    bool RecomputeIndicator(ChartHost* view);
    // The builder of a copy (id PastedCopy): takes over the source pane's indicator, its
    // parameters, looks and reference lines and computes them into groups of its own.
    bool CopyPane();

    void SetSync(bool on) { m_bSync = on; }
    bool GetSync() const { return m_bSync; }
    void SetSyncScale(bool on) { m_bSyncScale = on; }
    bool GetSyncScale() const { return m_bSyncScale; }

    // Before each draw: a pane set to follow itself stops following; a following pane
    // (not just read from a file) takes the followed pane's place and, with scale-follow,
    // its value range.
    void PrepareDraw();
    // After each draw.
    void FinishDraw() { m_bJustLoaded = false; }
    void DrawOver(QPainter& painter) const override;

    // The y of a reference value in a rectangle (bottom - (v - min) x height / extent,
    // + 0.05, truncated), at most a rectangle's height beyond its edge; the middle of a flat
    // pane, never a division by zero.
    static int ReferenceLineY(const QRect& rect, double minimum, double extent, double value);

    // The name the pane shows in its slot's legend list: the price pane's and Volume's
    // first group legend, an indicator's display name (through DisplayNameOf).
    QString Legend() const;
    static std::function<QString(const SyncDisplay&)>& DisplayNameOf();
    // Adds the display's name to (or removes it from) the legend list of a pane slot: the
    // first entry is a plain name, every further one "; " + name, and a slot without a
    // pane holds the single entry "<Empty Pane>".
    static void AddLegendName(SyncDisplay* display, int position);
    static void RemoveLegendName(SyncDisplay* display, int position);

    CTechDoc* Doc() const;
    chart::Graph* Graph() const;

    // --- members (names kept from the chart's design) ---
    SyncDisplay* m_pSyncPane = nullptr;
    int m_nPosition = -1;
    bool m_bQuoteRefresh = false;
    bool m_bCancelled = false;
    std::vector<double> m_refValues;
    ChartHost* m_pView = nullptr;
    bool m_bSyncScale = false;
    bool m_bSync = false;
    int m_nIndicatorId = 0;
    bool m_bEdit = false;
    bool m_bJustLoaded = false;
    bool m_bSilent = false;
    bool m_bReuseGroup = true;
    int m_nParams[10] = {};
    int m_nParam10 = 0;
    int m_nParams2[4] = {};
    int m_nLineWeight = 0;
    COLORREF m_crLineColor = 0;
    int m_nLineStyle = 0;
    int m_nRefLineWeight = 0;
    COLORREF m_crRefLineColor = 0;
    int m_nRefLineStyle = 0;
    int m_nParams3[5] = {};
    double m_dParam0 = 0.0;
    int m_nPenWidth = 0;
    COLORREF m_crUp = 0;
    COLORREF m_crDown = 0;
    int m_nPeriodicity = 0;
    double m_dParam1 = 0.0;
    int m_nParams4[5] = {};
    double m_dParam2 = 0.0;
    double m_dParam3 = 0.0;
    double m_dParam4 = 0.0;
    double m_dParam5 = 0.0;
    int m_nGraphType = 0x1D0000;
    SyncDisplay* m_pSourcePane = nullptr;
    // The second security of a pane that compares with one (0: none chosen), its name
    // and its records once loaded.
    int32_t m_nSecondId = 0;
    QString m_strSecondName;
    std::vector<PriceBarRecord> m_secondRecords;
    bool m_bSecondLoaded = false;

private:
    bool RunBuilder(BuildMode mode);
};

// Pen style of an indicator line code (2 solid, 5 dash, 6 dot, 7 dash dot).
Qt::PenStyle IndicatorPenStyle(int lineStyleCode);
// Pen style of a reference line or line study code (0 solid, 1 dash, 2 dot, 3 dash dot).
Qt::PenStyle StudyPenStyle(int code);
