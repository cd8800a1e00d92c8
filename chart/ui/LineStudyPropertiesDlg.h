#pragma once
// Edit Properties of a line study: its page (anchor dates and values, or the text) and
// its pen. OK applies; Cancel changes nothing.
#include <QDialog>
#include <cstdint>

class CShapeComponent;
class CTechView;
class DateField;
class QCheckBox;
class QComboBox;
class QPushButton;
class QLineEdit;
class QPlainTextEdit;
class QString;

namespace linestudy {
// Keeps a text study's box within `limit` characters after a change: what was just typed or
// pasted beyond the limit is refused and the text that stood before (`before`) stays whole.
// Returns the box's text as it now stands.
QString KeepTextWithinLimit(QPlainTextEdit& edit, const QString& before, int limit);
} // namespace linestudy

class LineStudyPropertiesDlg : public QDialog {
    Q_OBJECT
public:
    LineStudyPropertiesDlg(CTechView& view, CShapeComponent& shape, QWidget* parent = nullptr);

    DateField* StartDate() const { return m_startDate; }
    QLineEdit* StartValue() const { return m_startValue; }
    DateField* EndDate() const { return m_endDate; }
    QPlainTextEdit* TextEdit() const { return m_text; }
    // The text page's "&Font" button and the font OK will give the text (tenths of a
    // point, negative as the font dialog gives it).
    QPushButton* FontButton() const { return m_fontButton; }
    int ChosenFontSize() const { return m_fontSize; }
    void OnFont();
    QComboBox* BaseOn() const { return m_baseOn; }
    QLineEdit* Deviations() const { return m_deviations; }
    // The colour OK will apply (the colour dialog's choice, not yet the study's).
    void SetChosenColor(const QColor& color);
    QComboBox* LineStyle() const { return m_style; }
    QPushButton* ApplyButton() const { return m_applyButton; }

    // Writes the page into the study (what OK does); false, with nothing written, when a
    // date box holds no date and said so.
    bool Apply();
    void accept() override;

    // The most characters the text page takes.
    static constexpr int kMaxText = 255;

private:
    CTechView& m_view;
    CShapeComponent& m_shape;
    DateField* m_startDate = nullptr;
    QLineEdit* m_startValue = nullptr;
    DateField* m_endDate = nullptr;
    QLineEdit* m_endValue = nullptr;
    DateField* m_midDate = nullptr;
    QLineEdit* m_midValue = nullptr;
    QComboBox* m_baseOn = nullptr;
    QLineEdit* m_deviations = nullptr;
    QPushButton* m_colorButton = nullptr;
    uint32_t m_color = 0;
    QPlainTextEdit* m_text = nullptr;
    QString m_lastText;  // the text as it stood within its limit
    QPushButton* m_fontButton = nullptr;
    QString m_fontName;
    int m_fontSize = 0;
    QComboBox* m_style = nullptr;
    QComboBox* m_width = nullptr;
    QPushButton* m_applyButton = nullptr;
    QCheckBox* m_allPanes = nullptr;
};
