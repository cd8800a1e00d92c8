#pragma once
// The chart drawing layer's model: a graph of numbered data groups and an ordered list of
// components (panes, their displays, panels, titles). Plain data over QtGui value types;
// ChartPainter draws it into any QPainter (widget, QImage, QPrinter) through one path.
//
// A pane (CompoundDisplay) holds a left and a right member display, the overlays drawn
// on them, its two value scales, its grid and its outer and plot rectangles. A display
// draws a range of the graph's data groups over a range of bars in one graph type.
#include <QColor>
#include <QFont>

class QPainter;
#include <QPolygon>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace chart {

// Component kinds; the numbers are the type codes the chart's pane rules count by.
enum ComponentKind : int {
    KindDisplay = 53528,
    KindCompound = 53537,
    KindTitle = 53500,
    KindPanel = 53510,
    KindShape = 53525,  // a line study a pane owns
};

enum class GraphType {
    Ohlc,       // groups: high, low, open, close (an empty open draws no left tick)
    Candle,     // groups: high, low, open, close
    Line,       // every group of the display as a line; nulls are gaps
    Histogram,  // every group as bars from zero (or the scale's bottom)
    Markers,    // every group as small squares
};

struct LineStyle {
    QColor color = Qt::black;
    int width = 1;
    Qt::PenStyle pen = Qt::SolidLine;
};

// The shape a Markers display draws at an item.
enum class MarkerShape {
    Square,        // a small square
    TriangleUp,    // pointing up, its apex above the item
    TriangleDown,  // pointing down, its apex below the item
    Cross,         // an X
};

// A per-item style; an invalid colour means "the group's own".
struct ItemStyle {
    QColor color;
    int width = 0;  // 0: the group's own
    MarkerShape marker = MarkerShape::Square;
};

class DataGroup {
public:
    QString legend;
    LineStyle style;

    int Count() const { return int(m_values.size()); }
    void Resize(int count);
    void Clear();
    void SetValue(int i, double value);  // grows the group as needed
    void SetNull(int i);
    bool IsNull(int i) const;
    double Value(int i) const;  // 0 for a null or absent item
    void SetAnnotation(int i, const QString& text);
    QString Annotation(int i) const;
    void SetItemStyle(int i, const ItemStyle& style);
    ItemStyle StyleOf(int i) const;  // the item's own, or an invalid colour
    bool HasItemStyles() const { return !m_styles.empty(); }

private:
    std::vector<double> m_values;
    std::vector<char> m_null;
    std::vector<QString> m_annotations;
    std::vector<ItemStyle> m_styles;
};

class Component {
public:
    explicit Component(int kind) : m_kind(kind) {}
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    int Kind() const { return m_kind; }
    QRect rect;  // in the painter's device pixels

private:
    int m_kind;
};

struct ScaleLabel {
    double value = 0.0;  // in the scale's shown units (divided by 10^exponent)
    QString text;
    int offset = 0;      // pixels from the axis origin (the bottom when upward)
};

// What a scale needs to lay out its labels.
struct ScaleLayoutInput {
    double minimum = 0.0;
    double maximum = 0.0;
    int axisPixels = 0;
    std::function<int(const QString&)> textHeight;  // height of a label's text in the scale's font
    int graphTypeCode = 0;  // the owning display's graph type code (0 when none)
    bool ownerIsIndicator = false;
};

// The label font of an axis; an empty family means the chart's own font.
struct AxisFont {
    QString family;
    int pointSize = 0;  // 0: the chart font's size
    int weight = 400;   // 100 (thin) to 900 (black), 400 normal, 700 bold

    bool IsSet() const { return !family.isEmpty(); }
    // The font to draw with: `base` unless a family is set.
    QFont Resolve(const QFont& base) const;
    bool operator==(const AxisFont& o) const { return family == o.family && pointSize == o.pointSize && weight == o.weight; }
};

// The value scale of one side of a pane. The default layout steps by factors of ten;
// a chart may lay labels out its own way.
class Scale {
public:
    virtual ~Scale() = default;

    double minimum = 0.0;  // the range as the labels show it (divided by 10^exponent)
    double maximum = 0.0;
    double mappedMin = 0.0;  // the range the scale maps, in data units
    double mappedMax = 0.0;
    double stepHint = 0.0;
    QString format;
    bool upward = true;
    int exponent = 0;      // shown values are divided by 10^exponent
    bool visible = true;
    AxisFont font;
    std::vector<ScaleLabel> labels;

    virtual void BuildLabels(const ScaleLayoutInput& input);
    virtual bool IsLogarithmic() const { return false; }
};

// A logarithmic value scale: labels at round values that stay readable over any range,
// in the unit of its value format (a price axis: dollars). A range that does not lie
// wholly above zero cannot be shown so and gets the linear labels.
class LogScale : public Scale {
public:
    int valueFormat = 1;  // chartscales::ValueFormat of the label texts: dollars

    void BuildLabels(const ScaleLayoutInput& input) override;
    bool IsLogarithmic() const override { return true; }
};

struct GridStyle {
    bool visible = true;
    QColor color = QColor(0xC0, 0xC0, 0xC0);
    Qt::PenStyle pen = Qt::DotLine;
    int width = 1;
};

class CompoundDisplay;

class Display : public Component {
public:
    Display() : Component(KindDisplay) {}

    GraphType graphType = GraphType::Line;
    int graphTypeCode = 0;  // the chart's own code of the type (kept for its rules)
    int firstGroup = -1;    // data groups drawn, inclusive; -1: none
    int lastGroup = -1;
    int firstBar = 0;       // bar range shown; lastBar -1: to the end
    int lastBar = -1;
    bool fixedRange = false;  // use minValue/maxValue instead of the data's range
    double minValue = 0.0;
    double maxValue = 0.0;
    Display* follow = nullptr;  // draw on this display's rectangle
    bool borrowScales = false;  // and on its value range
    bool relayout = false;
    bool visible = true;
    // Values placed on a logarithmic axis (drawn so only while the whole range is above
    // zero; otherwise linearly).
    bool logScale = false;

    // Set by the painter: the value range this display was drawn with (no range when
    // it had no present value).
    bool hasRange = false;
    double drawnMin = 0.0;
    double drawnMax = 0.0;
    QRect plot;  // the plot rectangle it was drawn in

    // Drawn after the series (reference lines and the like).
    virtual void DrawOver(QPainter& painter) const { (void)painter; }
};

class Panel : public Component {
public:
    Panel() : Component(KindPanel) {}
    CompoundDisplay* owner = nullptr;
    virtual void Draw(QPainter& painter) const { (void)painter; }
};

class Title : public Component {
public:
    Title() : Component(KindTitle) {}
    QString text;
    QColor background = Qt::white;
    QColor textColor = Qt::black;
    bool autoPlace = true;  // centred in the whole target
};

// Hit-test items registered while a graph is drawn: tagged polygons (odd-even fill) and
// rectangles. A lookup goes through them in registration order and the last item that
// holds the point wins, so what is drawn later (a handle over its figure) is found.
struct FeedbackItem {
    QPolygon polygon;  // empty for a rectangle item
    QRect rect;
    int type = 0;
    int code = 0;
    const void* owner = nullptr;

    bool Contains(const QPoint& point) const;
};

// Whether an outline holds a point. An outline may be several closed runs one after the
// other (each run ends where it started); each run is tested on its own, so the edges
// that join one run to the next never cut a hole in the figure.
bool OutlineContains(const QPolygon& outline, const QPoint& point, Qt::FillRule rule);

class FeedbackList {
public:
    void Clear() { m_items.clear(); }
    void AddPolygon(const QPolygon& polygon, int type, int code, const void* owner);
    void AddRect(const QRect& rect, int type, int code, const void* owner);
    // The last item holding the point, or null.
    const FeedbackItem* At(const QPoint& point) const;
    const std::vector<FeedbackItem>& Items() const { return m_items; }

private:
    std::vector<FeedbackItem> m_items;
};

// Where a pane draws: its plot, the bars it shows and the value range of its primary
// display. Bars sit in the middle of equal slots, as the series are drawn; on the screen
// each bar is drawn in one whole pixel column (BarPixel), and the locator reads a column
// back to a bar drawn there (BarAtPixel), so the two agree at every zoom.
struct PaneMap {
    QRect plot;
    int first = 0;
    int last = -1;
    bool hasRange = false;
    double low = 0.0;
    double high = 0.0;
    bool logarithmic = false;  // values placed by their logarithms (low > 0)

    double Slot() const;
    double BarToX(double bar) const;
    double XToBar(double x) const;
    // The pixel column of a bar: inside the plot, however many bars share it.
    int BarPixel(int bar) const;
    // The bar under pixel column x: one drawn in that column (when bars outnumber the
    // columns, spread so that the left edge reads the first bar and the right edge the
    // last), else the nearest one; -1 outside the plot or without bars.
    int BarAtPixel(int x) const;
    double ValueToY(double value) const;
    double YToValue(double y) const;
};

class Graph;
class CompoundDisplay;

struct PaneDrawContext {
    const Graph* graph = nullptr;
    CompoundDisplay* pane = nullptr;
    PaneMap map;
    bool printing = false;
    FeedbackList* feedback = nullptr;  // null: nothing is registered
};

// A component a pane owns and draws over its series (line studies).
class PaneComponent : public Component {
public:
    explicit PaneComponent(int kind) : Component(kind) {}
    virtual void Draw(QPainter& painter, const PaneDrawContext& context) = 0;
};

class CompoundDisplay : public Component {
public:
    CompoundDisplay() : Component(KindCompound) {}

    // --- the pane's own components, drawn in order over its series ---
    PaneComponent* AddComponent(std::unique_ptr<PaneComponent> component);
    // Takes the component out of the pane and hands it back (null when not in it).
    std::unique_ptr<PaneComponent> RemoveComponent(const PaneComponent* component);
    bool HasComponent(const PaneComponent* component) const;
    const std::vector<std::unique_ptr<PaneComponent>>& PaneComponents() const { return m_components; }

    Display* left = nullptr;    // the pane's members (not owned: displays are graph components)
    Display* right = nullptr;
    std::vector<Display*> overlays;   // drawn on the left member
    std::vector<Display*> overlays2;  // drawn on the right member
    std::unique_ptr<Scale> leftScale = std::make_unique<Scale>();
    std::unique_ptr<Scale> rightScale = std::make_unique<Scale>();
    bool singleScale = true;  // one value range, labelled on both sides
    GridStyle gridX;          // vertical lines at the bar labels
    GridStyle gridY;          // horizontal lines at the value labels
    QColor background = Qt::white;
    QRect plot;               // the inner rectangle the series are drawn in
    bool barLabels = true;    // date labels under the plot
    AxisFont barFont;         // of the date labels

private:
    std::vector<std::unique_ptr<PaneComponent>> m_components;
};

class Graph {
public:
    Graph();
    ~Graph();
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    // --- data groups ---
    int GroupCount() const { return int(m_groups.size()); }
    DataGroup& Group(int index);  // grows the list as needed
    const DataGroup* FindGroup(int index) const;
    void ClearData();  // drops every group
    // Drops one group; the groups after it move down one place, and so do the group
    // ranges of the displays that draw them.
    void RemoveGroup(int index);

    // --- components, in drawing order ---
    template <class T> T* Add(std::unique_ptr<T> component)
    {
        T* p = component.get();
        m_components.push_back(std::move(component));
        return p;
    }
    // Takes the component out of the graph and hands it back (null when not in it).
    std::unique_ptr<Component> Remove(Component* component);
    void ClearComponents();
    bool Contains(const Component* component) const;
    const std::vector<std::unique_ptr<Component>>& Components() const { return m_components; }
    std::vector<Component*> OfKind(int kind) const;
    // The n-th component of a kind, or null.
    Component* Nth(int kind, int n) const;
    // The pane holding `display` as a member or overlay, or null.
    CompoundDisplay* PaneOf(const Display* display) const;

    QRect outputRect;  // where the graph was drawn last

private:
    std::vector<std::unique_ptr<DataGroup>> m_groups;
    std::vector<std::unique_ptr<Component>> m_components;
};

} // namespace chart
