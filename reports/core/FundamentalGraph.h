#pragma once
// The business chart as data: title, displays, legend and the data groups the builders
// fill. Painting is apart (ChartPainter); the same model draws on the screen, on the
// printer and into pictures.
#include <QColor>
#include <QRectF>
#include <QString>
#include <vector>

enum class GraphType {
    Line,          // line without point markers
    LineMarkers,   // line with point markers
    Area,
    Step,
    StackedArea,
    StackedBar,
    VerticalBar,
    HorizontalBar,
    Pie,
    Scatter,
};

// A component's place in percent of the picture; -1 is the picture's edge.
struct PercentRect {
    int left = -1;
    int top = -1;
    int right = -1;
    int bottom = -1;
    // The rectangle in a target of the given size.
    QRectF In(const QRectF& target) const;
};

struct GraphTitle {
    bool present = false;
    QString text;
    PercentRect place;
    int fontPoints = 10;
    QColor textColour = Qt::black;
    QColor secondColour = Qt::white;
    int fontStyle = 0;
};

struct GraphDisplay {
    GraphType type = GraphType::VerticalBar;
    PercentRect place;
    int fontPoints = 10;
    int valueFormat = 2;
    bool logScale = false;
    bool axes = true;
    // Axis titles (the scatter charts), empty for none.
    QString horizontalTitle;
    QString verticalTitle;
    // Pies: draw each slice's text on the slice (on screen); pictures leave that to the legend.
    bool sliceTexts = false;
};

struct GraphLegend {
    bool present = false;
    PercentRect place;
    int fontPoints = 10;
    // A fixed grid of rows x columns (filled column by column); 0 = one entry a line.
    int rows = 0;
    int columns = 0;
};

struct DataPoint {
    bool hasValue = false;
    double value = 0;
    QString annotation;
};

struct DataGroup {
    QString name;
    QColor colour;
    std::vector<DataPoint> points;
};

class FundamentalGraph {
public:
    // Removes all data and components.
    void Clear();

    GraphTitle title;
    std::vector<GraphDisplay> displays;
    GraphLegend legend;
    std::vector<DataGroup> groups;

    DataGroup& Group(int group);
    void SetValue(int group, int index, double value);
    void SetAnnotation(int group, int index, const QString& text);
    DataPoint& Point(int group, int index);
};

// Where a data item was drawn (the last one drawn wins a hit test).
struct ChartHit {
    QRectF rect;
    int group = 0;
    int index = 0;
};
