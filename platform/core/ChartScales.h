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

// Logarithmic labels for the bounds [m, M]: the lower bound (when it lies low in its
// decade), a label at each power of ten the values pass (at every step when the range is
// at most about a decade), ticks without text between them, and the upper bound. A text
// that would overprint the one before it is dropped, its tick kept. The label format is
// taken from and left in `state` (" %.1f " below 1000, " %.0f " from 1000 up; "%g" until
// one is chosen).
std::vector<AxisLabel> LogLabels(double m, double M, double length, const TextHeight& height, ScaleState& state);

// printf of one double in the C locale.
QString PrintValue(const QString& format, double value);

} // namespace chartscales
