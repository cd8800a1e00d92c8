#pragma once
// The MDI child window of a chart: the caption "name (ticker)" and a status bar with
// four buttons (select a new security, reset zoom, zoom in, zoom out) and the ranks and
// prices dates. Its commands go to the view.
#include "platform/ui/CMDIChildWnd.h"

#include <functional>

class CTechView;
class MyStatusBar;
class QLineEdit;
class QToolButton;

class CTechChildFrame : public CMDIChildWnd {
    Q_OBJECT
public:
    explicit CTechChildFrame(QWidget* parent = nullptr);

    static constexpr int kSelectSecurity = 134;
    static constexpr int kSelectNewSecurity = 38001;
    static constexpr int kResetZoom = 133;
    static constexpr int kZoomIn = 137;
    static constexpr int kZoomOut = 138;
    static constexpr int kRanksField = 122;
    static constexpr int kPricesField = 116;

    // The security chooser: true when the user chose a security (the application then
    // holds it for the next chart). Not set: the command is disabled.
    static std::function<bool()>& SecurityChooser();

    void OnInitialUpdate() override;
    CTechView* View() const;
    MyStatusBar* StatusBar() const { return m_statusBar; }
    QLineEdit* RanksField() const { return m_ranks; }
    QLineEdit* PricesField() const { return m_prices; }

    static QString RanksText(int64_t weeklyDataDate);
    static QString PricesText(int64_t intradayPricesDate);
    // The prices box: the time of the prices the chart now shows (a live quote's last sale).
    void ShowPricesAsOf(int64_t time);
    // "name (ticker)", both right-trimmed.
    static QString Caption(const QString& name, const QString& ticker);

    void OnSelectNewSecurity();
    // A chart changed since it was opened or saved asks "Save changes to ...?".
    bool SaveModified() override;

private:
    MyStatusBar* m_statusBar = nullptr;
    QLineEdit* m_ranks = nullptr;
    QLineEdit* m_prices = nullptr;
    QToolButton* m_buttons[4] = {};
};
