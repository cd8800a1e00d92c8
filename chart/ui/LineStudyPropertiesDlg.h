#pragma once
// Edit Properties of a line study: its page (anchor dates and values, or the text) and
// its pen. OK applies; Cancel changes nothing.
#include <QDialog>
#include <cstdint>

class CShapeComponent;
class CTechView;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

class LineStudyPropertiesDlg : public QDialog {
    Q_OBJECT
public:
    LineStudyPropertiesDlg(CTechView& view, CShapeComponent& shape, QWidget* parent = nullptr);

    QLineEdit* StartDate() const { return m_startDate; }
    QLineEdit* StartValue() const { return m_startValue; }
    QLineEdit* EndDate() const { return m_endDate; }
    QLineEdit* EndValue() const { return m_endValue; }
    QPlainTextEdit* TextEdit() const { return m_text; }
    QLineEdit* MiddleDate() const { return m_midDate; }
    QLineEdit* MiddleValue() const { return m_midValue; }
    QComboBox* BaseOn() const { return m_baseOn; }
    QDoubleSpinBox* Deviations() const { return m_deviations; }
    QPushButton* ColorButton() const { return m_colorButton; }
    // The colour OK will apply (the colour dialog's choice, not yet the study's).
    void SetChosenColor(const QColor& color);
    QComboBox* LineStyle() const { return m_style; }
    QSpinBox* LineWidth() const { return m_width; }

    // Writes the page into the study (what OK does).
    void Apply();
    void accept() override;

    // The number at the start of a text, as the value fields read it ("12,50" is 12).
    static double LeadingNumber(const QString& text);

private:
    CTechView& m_view;
    CShapeComponent& m_shape;
    QLineEdit* m_startDate = nullptr;
    QLineEdit* m_startValue = nullptr;
    QLineEdit* m_endDate = nullptr;
    QLineEdit* m_endValue = nullptr;
    QLineEdit* m_midDate = nullptr;
    QLineEdit* m_midValue = nullptr;
    QComboBox* m_baseOn = nullptr;
    QDoubleSpinBox* m_deviations = nullptr;
    QPushButton* m_colorButton = nullptr;
    uint32_t m_color = 0;
    QPlainTextEdit* m_text = nullptr;
    QComboBox* m_style = nullptr;
    QSpinBox* m_width = nullptr;
};
