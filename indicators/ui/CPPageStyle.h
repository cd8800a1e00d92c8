#pragma once
// The shared pages of the indicator sheets that hold looks: "Indicator Color/Style" (the
// indicator line), "Reference Lines" (the pane's horizontal lines and their values) and
// "Trigger" (the smoothed trigger line of MACD and the Klinger Oscillator). Their members
// are current as soon as a control changes; the sheet copies them into the pane.
#include "chart/core/ColorRef.h"
#include "platform/ui/CPropertySheet.h"

#include <vector>

class CLineStyleComboBox;
class CPenStyleComboBox;
class ColorWell;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

class CPPageStyle : public CPropertyPage {
    Q_OBJECT
public:
    explicit CPPageStyle(QWidget* parent = nullptr);
    void OnInitDialog() override;
    // A colour from the well.
    void OnColorChosen(COLORREF color);

    COLORREF m_crColor = 255;
    int m_nLineStyle = 2;  // 2 solid, 6 dot, 5 dash, 7 dash dot
    int m_nWeight = 1;

    CLineStyleComboBox* LineBox() const { return m_line; }
    CPenStyleComboBox* WeightBox() const { return m_weight; }

private:
    ColorWell* m_well = nullptr;
    CLineStyleComboBox* m_line = nullptr;
    CPenStyleComboBox* m_weight = nullptr;
};

class CPPageProperties : public CPropertyPage {
    Q_OBJECT
public:
    explicit CPPageProperties(QWidget* parent = nullptr);
    void OnInitDialog() override;
    void OnColorChosen(COLORREF color);
    // "&Add": the entry's number to one decimal, once.
    void OnAdd();
    // "&Remove": the selected value.
    void OnRemove();

    COLORREF m_crColor = 0xff0000;
    int m_nStyle = 0;  // 0 solid, 1 dash, 2 dot, 3 dash dot
    int m_nWeight = 1;
    std::vector<double> m_values;

    QLineEdit* Entry() const { return m_entry; }
    QListWidget* List() const { return m_list; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* RemoveButton() const { return m_remove; }
    CLineStyleComboBox* LineBox() const { return m_line; }

private:
    ColorWell* m_well = nullptr;
    CLineStyleComboBox* m_line = nullptr;
    CPenStyleComboBox* m_weight = nullptr;
    QLineEdit* m_entry = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
};

class CPPageTrigger : public CPropertyPage {
    Q_OBJECT
public:
    explicit CPPageTrigger(QWidget* parent = nullptr);
    void OnInitDialog() override;
    bool UpdateData(bool save) override;
    void OnColorChosen(COLORREF color);

    COLORREF m_crColor = 255;
    int m_nStyle = 6;
    int m_nWeight = 1;
    bool m_bShown = false;
    int m_nPeriods = 3;

    QCheckBox* ShowBox() const { return m_show; }
    QLineEdit* PeriodsEntry() const { return m_periods; }

private:
    ColorWell* m_well = nullptr;
    CLineStyleComboBox* m_line = nullptr;
    CPenStyleComboBox* m_weight = nullptr;
    QCheckBox* m_show = nullptr;
    QLineEdit* m_periods = nullptr;
};

// Indicator line code of a line-combo position ("solid", "dot", "dash", "dash dot").
int IndicatorStyleOfItem(int item);
int ItemOfIndicatorStyle(int code);
