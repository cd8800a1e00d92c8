#pragma once
// The price pane's sheet, "Price Series": the pages "Style/Color" (chart type, up and
// down colours, pen width) and "Periodicity". Each choice goes to the profile at once
// (new charts start from it) and to the sheet's copy of the window's settings; Apply or
// OK gives that copy to the window and replots, recomputing every pane when the period
// changed.
#include "chart/core/ChartSettings.h"

#include <QDialog>

class CPenStyleComboBox;
class CTechView;
class QButtonGroup;
class QComboBox;
class QPushButton;
class QTabWidget;
class SyncDisplay;

class CPPagePriceStyle : public QWidget {
    Q_OBJECT
public:
    explicit CPPagePriceStyle(ChartSettings& settings, QWidget* parent = nullptr);

    int m_nPenWidth = 1;
    int m_nGraphType = 0x1D0000;
    COLORREF m_crDown = 0;
    COLORREF m_crUp = 0;

    CPenStyleComboBox* WeightBox() const { return m_weight; }
    // A colour chosen in the colour well of control 1336 (up) or 1337 (down).
    void OnColorChosen(int controlId, COLORREF color);

signals:
    void Modified();

private:
    void ShowColor(QPushButton* button, COLORREF color);
    ChartSettings& m_settings;
    QComboBox* m_style = nullptr;
    CPenStyleComboBox* m_weight = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
};

class CPPagePeriodicity : public QWidget {
    Q_OBJECT
public:
    explicit CPPagePeriodicity(ChartSettings& settings, QWidget* parent = nullptr);
    int m_nPeriodicity = 0;
    QButtonGroup* Buttons() const { return m_buttons; }

signals:
    void Modified();

private:
    ChartSettings& m_settings;
    QButtonGroup* m_buttons = nullptr;
};

class CPriceSeries : public QDialog {
    Q_OBJECT
public:
    CPriceSeries(const QString& caption, CTechView* view, int startPage, SyncDisplay* pane, bool existing, QWidget* parent = nullptr);

    bool m_bResetZoom = true;
    bool m_bExisting = false;
    SyncDisplay* m_pPane = nullptr;
    CTechView* m_pView = nullptr;

    void OnApplyNow();
    void accept() override;

    CPPagePriceStyle* StylePage() const { return m_stylePage; }
    CPPagePeriodicity* PeriodicityPage() const { return m_periodPage; }
    QPushButton* ApplyButton() const { return m_apply; }

private:
    ChartSettings m_settings;  // the window's settings as this sheet edits them
    QTabWidget* m_tabs = nullptr;
    CPPagePriceStyle* m_stylePage = nullptr;
    CPPagePeriodicity* m_periodPage = nullptr;
    QPushButton* m_apply = nullptr;
};
