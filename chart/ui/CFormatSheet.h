#pragma once
// The chart's Format sheet: "Format Chart" (background), "Format X-Axis" (dates shown and
// the bar axis's grid) and "Format Y-Axis (left)"/"(right)" (automatic or fixed bounds and
// the value axis's grid). OK applies what the pages hold; Cancel applies nothing.
#include "chart/core/ChartFormat.h"

#include <QColor>
#include <QDialog>

class CTechView;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

class CFormatSheet : public QDialog {
    Q_OBJECT
public:
    enum Kind { kChart, kXAxis, kLeftAxis, kRightAxis };
    CFormatSheet(CTechView& view, Kind kind, QWidget* parent = nullptr);

    // Applies the pages to the chart (what OK does); false when a page refused.
    bool Apply();

    // The controls, for the tests and the keyboard.
    void SetBackground(const QColor& colour) { m_background = colour; }
    void SetGridColour(const QColor& colour) { m_gridColour = colour; }
    QDateEdit* FromEdit() const { return m_from; }
    QDateEdit* ToEdit() const { return m_to; }
    QCheckBox* ShowGrid() const { return m_showGrid; }
    QComboBox* LineCombo() const { return m_line; }
    QComboBox* WeightCombo() const { return m_weight; }
    QCheckBox* AutoMax() const { return m_autoMax; }
    QCheckBox* AutoMin() const { return m_autoMin; }
    QLineEdit* MaxEdit() const { return m_max; }
    QLineEdit* MinEdit() const { return m_min; }

    // Pen style of a line-combo index: solid, dot, dash, dash dot.
    static Qt::PenStyle LinePen(int index);

private:
    QWidget* GridPage(int axis);
    void Accept();

    CTechView& m_view;
    Kind m_kind;
    QColor m_background;
    QColor m_gridColour;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QCheckBox* m_showGrid = nullptr;
    QComboBox* m_line = nullptr;
    QComboBox* m_weight = nullptr;
    QCheckBox* m_autoMax = nullptr;
    QCheckBox* m_autoMin = nullptr;
    QLineEdit* m_max = nullptr;
    QLineEdit* m_min = nullptr;
};
