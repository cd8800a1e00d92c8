#pragma once
// A toolbar button that hosts an edit box with a spin control. Its settings are
// kept per command id in the process-wide SECSpinEditBtnDataCache, filled by the
// main frame before it builds its toolbars.
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

class QLineEdit;
class QToolButton;

struct SECSpinEditBtnData {
    int buttonId = -1;
    int maximum = 100;
    int minimum = 0;
    int spinWidth = 20;
    int wrap = 1;
    int spareNumber = 0;   // carried along, never read
    QString spareText;     // carried along, never read
};

// Records are only ever added; they live until the program ends.
class SECSpinEditBtnDataCache {
public:
    static SECSpinEditBtnDataCache& Instance();
    void Add(const SECSpinEditBtnData& data) { m_records.push_back(std::make_unique<SECSpinEditBtnData>(data)); }
    // The last record with this button id, or null.
    const SECSpinEditBtnData* Find(int buttonId) const;

private:
    std::vector<std::unique_ptr<SECSpinEditBtnData>> m_records;
};

class SECSpinEditBtn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEditChange = 768;  // notification code of an edit change

    SECSpinEditBtn(int commandId, QWidget* parent = nullptr);

    const SECSpinEditBtnData& Settings() const { return m_data; }

    // The position of the spin; stepping wraps between the bounds when wrap is on.
    int Position() const { return m_position; }
    void StepUp() { Step(+1); }
    void StepDown() { Step(-1); }

    // Text of the button is the text of its edit box.
    void SetText(const QString& text);
    QString Text() const;

signals:
    // Every notification of the edit and spin, under the button's command id.
    void Notify(int commandId, int code);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Step(int delta);
    void Layout();

    int m_commandId;
    SECSpinEditBtnData m_data;
    int m_position = 0;
    QLineEdit* m_edit;
    QToolButton* m_up;
    QToolButton* m_down;
};
