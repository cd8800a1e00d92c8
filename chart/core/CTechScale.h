#pragma once
// The value scale of a chart pane: round label steps for the pane's range, large ranges
// shown divided by a power of ten (the pane's "x1K" panel tells the reader which).
#include "platform/core/ChartGraph.h"

#include <functional>

// What the label layout reads and what it leaves behind.
struct TechScaleInput {
    double minimum = 0.0;
    double maximum = 0.0;
    double stepHint = 0.0;  // not positive: none
    QString format;         // empty until first use
    bool upward = true;     // labels from the minimum up (else from the maximum down)
    int axisPixels = 0;
    int labelPlaces = 0;    // places a label may take along the axis
    bool additive = false;  // steps grow by the hint instead of by factors of ten
    std::function<int(const QString&)> textHeight;
};

struct TechScaleOutput {
    bool laidOut = false;   // false: nothing changed (no places)
    double minimum = 0.0;   // stored range, divided when the exponent is 3 or more
    double maximum = 0.0;
    int exponent = 0;
    QString format;
    double step = 0.0;
    std::vector<chart::ScaleLabel> labels;
};

// The label layout of the chart's value scale (pure: no painter, no widget).
TechScaleOutput BuildTechScaleLabels(const TechScaleInput& input);

// The exponent of a range: 0 below 10, k for 10^k up to 10^(k+1), 9 from 1e9 on.
int TechScaleExponent(double range);

class CTechScale : public chart::Scale {
public:
    // The scale's own exponent (each pane keeps its own).
    int m_nExponent = 0;
    double m_dStep = 0.0;

    void BuildLabels(const chart::ScaleLayoutInput& input) override;

    // Graph-type codes (bits 16-23 of the style word) that step additively.
    static bool StepsAdditively(int graphTypeCode, bool ownerIsIndicator);
};
