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
class QPlainTextEdit;
class QSpinBox;
class QTabWidget;
class Profile;

class CPortfolioPreferences : public QDialog {
    Q_OBJECT
public:
    explicit CPortfolioPreferences(Profile& profile, QWidget* parent = nullptr);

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
    QSpinBox* Interval() const { return m_interval; }
    QCheckBox* ShowStatusBar() const { return m_showStatusBar; }
    QComboBox* Pane(int i) const { return m_panes[size_t(i)]; }
    QCheckBox* ShowTicker() const { return m_showTicker; }
    QCheckBox* PagerEnable() const { return m_pager; }
    QComboBox* Carrier() const { return m_carrier; }
    QLineEdit* Pin() const { return m_pin; }
    QCheckBox* EmailEnable() const { return m_email; }
    QLineEdit* Address() const { return m_address; }
    QCheckBox* OnScreen() const { return m_onScreen; }
    QCheckBox* UseAsDefault() const { return m_default; }

    void accept() override;

private:
    Profile& m_profile;
    QTabWidget* m_tabs;
    QCheckBox *m_red, *m_grandTotal, *m_subTotals, *m_showSold, *m_updateEvery;
    QSpinBox* m_interval;
    QCheckBox* m_showStatusBar;
    std::array<QComboBox*, 4> m_panes{};
    QCheckBox* m_showTicker;
    QCheckBox* m_pager;
    QComboBox* m_carrier;
    QLineEdit *m_from, *m_pin, *m_confirmation, *m_address;
    QCheckBox* m_email;
    QPlainTextEdit* m_greeting;
    QCheckBox *m_onScreen, *m_default;
};
