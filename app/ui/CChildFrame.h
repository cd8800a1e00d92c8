#pragma once
// The child frame of the web, C&Y, G&V, Report, What's New and Alert windows: the
// caption from the application's next-window title, and a status bar of its own with
// the weekly-data and prices dates in read-only boxes over panes 1 and 2.
#include "platform/ui/CMDIChildWnd.h"

class MyStatusBar;
class QLineEdit;

class CChildFrame : public CMDIChildWnd {
    Q_OBJECT
public:
    explicit CChildFrame(QWidget* parent = nullptr);

    void OnInitialUpdate() override;

    MyStatusBar* StatusBar() const { return m_statusBar; }
    QLineEdit* WeeklyBox() const { return m_weeklyBox; }
    QLineEdit* PricesBox() const { return m_pricesBox; }

    static constexpr int kWeeklyIndicator = 122;
    static constexpr int kPricesIndicator = 116;

    // The data dates of the settings into the status boxes.
    void WriteDates();

private:
    MyStatusBar* m_statusBar = nullptr;
    QLineEdit* m_weeklyBox = nullptr;
    QLineEdit* m_pricesBox = nullptr;
};
