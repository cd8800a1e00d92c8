#pragma once
// The chart's Format sheet: "Format Chart" (background; its title choices are kept by the
// page only), "Format X-Axis" (dates shown, the
// date labels' font and the bar axis's grid) and "Format Y-Axis (left)"/"(right)"
// (automatic or fixed bounds, logarithmic scaling, the labels' font and the value axis's
// grid). OK and Apply apply what the pages hold; Cancel applies nothing more. The grid
// and autoscale settings the pages remember are written as soon as they change.
#include "chart/core/ChartFormat.h"

#include <QColor>
#include <QDialog>
#include <QFont>
#include <functional>

class CTechView;
class DateField;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CFormatSheet : public QDialog {
    Q_OBJECT
public:
    enum Kind { kChart, kXAxis, kLeftAxis, kRightAxis };
    CFormatSheet(CTechView& view, Kind kind, QWidget* parent = nullptr);

    // Applies the pages to the chart (what OK does); false when a page refused.
    bool Apply();

    // The controls, for the tests and the keyboard.
    // A colour chosen in the page's colour dialog (the grid's is remembered at once).
    void SetBackground(const QColor& colour);
    void SetGridColour(const QColor& colour);
    QPushButton* ApplyButton() const { return m_applyButton; }
    DateField* FromEdit() const { return m_from; }
    DateField* ToEdit() const { return m_to; }
    QCheckBox* ShowTitle() const { return m_showTitle; }
    QRadioButton* DetailedTitle() const { return m_detailedTitle; }
    QRadioButton* SimpleTitle() const { return m_simpleTitle; }
    QCheckBox* ShowGrid() const { return m_showGrid; }
    QComboBox* LineCombo() const { return m_line; }
    QComboBox* WeightCombo() const { return m_weight; }
    QCheckBox* AutoMax() const { return m_autoMax; }
    QCheckBox* AutoMin() const { return m_autoMin; }
    QLineEdit* MaxEdit() const { return m_max; }
    QLineEdit* MinEdit() const { return m_min; }
    QCheckBox* LogScale() const { return m_log; }
    QPushButton* FontButton() const { return m_fontButton; }
    // The axis font the page holds (the chart's own until "Font..." chose one).
    QFont AxisFont() const { return m_font; }

    // The font dialog of "Font..." (sizes 6 to 14 points): the font chosen, or the one it
    // started with when cancelled. Tests replace it.
    static std::function<QFont(const QFont& initial, QWidget* parent)>& FontChooser();

    // Pen style of a line-combo index: solid, dot, dash, dash dot.
    static Qt::PenStyle LinePen(int index);

private:
    QWidget* GridPage(int axis);
    QWidget* FontBox(QWidget* page, const chart::AxisFont& current);
    void Accept();
    // On a typed date that is no date: says so, gives that box the focus and returns true.
    bool DatesRefused();
    // The typed axis ends (true on a sheet without them); on a figure that is no number
    // it says so, gives that field the focus and returns false.
    bool TakeAxisFigures(double* max, double* min);
    void MarkFontChosen();

    CTechView& m_view;
    Kind m_kind;
    QColor m_background;
    QColor m_gridColour;
    DateField* m_from = nullptr;
    DateField* m_to = nullptr;
    QCheckBox* m_showTitle = nullptr;
    QRadioButton* m_detailedTitle = nullptr;
    QRadioButton* m_simpleTitle = nullptr;
    QCheckBox* m_showGrid = nullptr;
    QComboBox* m_line = nullptr;
    QComboBox* m_weight = nullptr;
    QCheckBox* m_autoMax = nullptr;
    QCheckBox* m_autoMin = nullptr;
    QLineEdit* m_max = nullptr;
    QLineEdit* m_min = nullptr;
    QCheckBox* m_log = nullptr;
    QPushButton* m_fontButton = nullptr;
    QPushButton* m_applyButton = nullptr;
    QFont m_font;
    bool m_bFontChanged = false;
};
