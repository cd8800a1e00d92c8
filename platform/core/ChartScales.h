#pragma once
// Value-axis labels of the business charts and of the technical chart's logarithmic axis:
// the linear and the logarithmic scale and the label text formatting by value-format code
// (0 percent, 1 dollars, 2 plain number, 3 millions of dollars, 4 millions). Pure
// functions over an axis length and a label height, so the same labels come out on the
// screen, the printer and in pictures.
#include <QString>
#include <functional>
#include <vector>

namespace chartscales {

enum ValueFormat { kPercent = 0, kDollars = 1, kPlain = 2, kDollarMillions = 3, kMillions = 4 };

// Removes blanks, inserts thousands separators in the integer part and adds the unit.
QString FormatLabelText(QString text, int valueFormat);

struct AxisLabel {
    double value = 0;
    QString text;      // empty: a tick without text
    double position = 0; // pixels from the start of the axis
};

// Height in pixels of a label text (the painter's font metrics; tests use a constant).
using TextHeight = std::function<double(const QString& text)>;

// The state a scale keeps for its life: the label format once chosen, and the
// value-format code (the linear scale turns it into 3 for ranges above 999,999).
struct ScaleState {
    int valueFormat = kPlain;
    QString labelFormat;     // printf format of one double; empty until chosen
    double presetStep = 0;   // the scale's preset step; 0 = none
    bool ascending = false;  // labels from the lower bound up
};

// Linear labels for the bounds [m, M] on an axis of `length` pixels.
std::vector<AxisLabel> LinearLabels(double m, double M, double length, const TextHeight& height, ScaleState& state);

// Logarithmic labels for a value axis that must stay readable over any range: round values
// (1, 2, 3, 5 ... times a power of ten, every n-th power over many decades, or round
// linear steps over a narrow range), as many as fit with 1.5 label heights between two,
// none within half a label height of either end of the axis. Texts carry one decimal below
// 1000 (more where the step needs them) and the unit of `valueFormat`.
std::vector<AxisLabel> ReadableLogLabels(double m, double M, double length, const TextHeight& height, int valueFormat);

// printf of one double in the C locale.
QString PrintValue(const QString& format, double value);

} // namespace chartscales
