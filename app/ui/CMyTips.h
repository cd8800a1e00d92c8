#pragma once
// The tip of the day: one tip of the tips file with OK, Next Tip, Previous Tip, Run
// Tutorial (ends the dialog with kRunTutorial) and the "Show Tips at Startup" box.
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;

class CMyTips : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRunTutorial = 147;

    CMyTips(const QString& tipsFile, int firstTip, bool showAtStartup, QWidget* parent = nullptr);

    // The tip shown (from 1; 0 when the file has none) and the box's state.
    int CurrentTip() const { return m_current; }
    bool ShowAtStartup() const;
    QString TipText() const;

    void OnNextTip();
    void OnPreviousTip();

private:
    void ShowTip();

    QStringList m_tips;
    int m_current = 0;
    QLabel* m_text = nullptr;
    QCheckBox* m_showAtStartup = nullptr;
};
