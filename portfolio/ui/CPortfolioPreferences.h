#pragma once
// The portfolio "Preferences" sheet: Display Options, Status Bar, Ticker and Alert Setup,
// each page loaded from the profile's "Portfolio" section and written back by OK or Apply.
#include "portfolio/core/PortfolioPreferences.h"

#include <QDialog>
#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class CPortView;
class CPPageAlerts;
class QPlainTextEdit;
class IntervalBox;
class QTabWidget;
class Profile;

class CPortfolioPreferences : public QDialog {
    Q_OBJECT
public:
    explicit CPortfolioPreferences(Profile& profile, QWidget* parent = nullptr);
    ~CPortfolioPreferences() override;

    // The values the pages show now.
    portfolio::PortfolioPreferences Values() const;
    // Writes the pages' values; then `applied` (the open portfolio view takes them).
    void Apply();
    std::function<void(const portfolio::PortfolioPreferences&)> applied;

    QTabWidget* Tabs() const { return m_tabs; }
    QCheckBox* Red() const { return m_red; }
    QCheckBox* GrandTotal() const { return m_grandTotal; }
    QCheckBox* SubTotals() const { return m_subTotals; }
    QCheckBox* ShowSold() const { return m_showSold; }
    QCheckBox* UpdateEvery() const { return m_updateEvery; }
    IntervalBox* Interval() const { return m_interval; }
    QCheckBox* ShowStatusBar() const { return m_showStatusBar; }
    QComboBox* Pane(int i) const { return m_panes[size_t(i)]; }
    QCheckBox* ShowTicker() const { return m_showTicker; }
    // Ticker page: the holdings' symbols not on the ticker (left) and the ticker's (right),
    // both sorted; at most 10 on the ticker.
    QListWidget* Available() const { return m_available; }
    QListWidget* OnTicker() const { return m_onTicker; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* RemoveButton() const { return m_remove; }
    QPushButton* RemoveAllButton() const { return m_removeAll; }
    static constexpr int kMaxTickerSymbols = 10;
    // Fills the two lists: the ticker's symbols, and the holdings' tickers (each once;
    // those already on the ticker are left out).
    void SetTickerLists(const QStringList& tickerSymbols, const QStringList& holdingTickers);
    const QStringList& TickerSymbols() const { return m_tickerSymbols; }
    void OnAdd();
    void OnRemove();
    void OnRemoveAll();
    // Every Add and Remove goes to the open window's ticker at once (Cancel keeps it).
    std::function<void(const QStringList&)> tickerChanged;
    bool ShowSoldTouched() const { return m_showSoldTouched; }
    QCheckBox* PagerEnable() const;
    QComboBox* Carrier() const;
    QLineEdit* Pin() const;
    QLineEdit* Address() const;
    QCheckBox* OnScreen() const;
    QCheckBox* UseAsDefault() const;

    void accept() override;

private:
    Profile& m_profile;
    QTabWidget* m_tabs;
    QCheckBox *m_red, *m_grandTotal, *m_subTotals, *m_showSold, *m_updateEvery;
    IntervalBox* m_interval;
    QCheckBox* m_showStatusBar;
    std::array<QComboBox*, 4> m_panes{};
    QCheckBox* m_showTicker;
    QListWidget* m_available = nullptr;
    QListWidget* m_onTicker = nullptr;
    QPushButton *m_add = nullptr, *m_remove = nullptr, *m_removeAll = nullptr;
    QStringList m_tickerSymbols;
    bool m_showSoldTouched = false;
    void UpdateTickerButtons();
    CPPageAlerts* m_alerts = nullptr;
    QMetaObject::Connection m_focusConnection;  // the application's focus changes, cut in the destructor
};

// "P&references..." of the portfolio window: the sheet over the Portfolio section; Apply
// and OK hand the display switches, the status-bar panes and the ticker to the view.
void RunPortfolioPreferences(CPortView& view);
