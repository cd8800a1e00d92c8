#pragma once
// "Overlay Indicator": picks one of the 76 indicators by name to draw over the current
// pane. Typing selects the first name that begins with the typed text; the name chosen
// last is remembered ("Chart Analysis" / "Indicator").
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QListWidget;

class CIndicatorsDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kNoIndicator = 36999;

    explicit CIndicatorsDlg(QWidget* parent = nullptr);

    // 37000 + the chosen item's index after OK (36999 when none is selected); 2 after Cancel.
    int DoModal();
    void accept() override;

    QLineEdit* Entry() const { return m_entry; }
    QListWidget* List() const { return m_list; }
    // "Use default values": the overlay is drawn with its indicator's defaults, its sheet
    // not shown.
    QCheckBox* DefaultsBox() const { return m_defaults; }
    bool UseDefaults() const;
    int Chosen() const { return m_nChosen; }

private:
    void OnEntryChanged(const QString& text);
    QLineEdit* m_entry = nullptr;
    QListWidget* m_list = nullptr;
    QCheckBox* m_defaults = nullptr;
    int m_nChosen = kNoIndicator;
};
