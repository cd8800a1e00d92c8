#include "portfolio/ui/CPortfolioPreferences.h"

#include "platform/core/Profile.h"
#include "portfolio/core/PortfolioAlerts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

CPortfolioPreferences::CPortfolioPreferences(Profile& profile, QWidget* parent)
    : QDialog(parent), m_profile(profile)
{
    setWindowTitle(QStringLiteral("Preferences"));
    const portfolio::PortfolioPreferences v = portfolio::PortfolioPreferences::Read(profile);
    m_tabs = new QTabWidget(this);

    // Display Options.
    auto* display = new QWidget;
    auto* dl = new QVBoxLayout(display);
    auto* general = new QGroupBox(QStringLiteral("General Display Settings"), display);
    auto* gl = new QVBoxLayout(general);
    m_red = new QCheckBox(QStringLiteral("Display &negative numbers in red."), general);
    m_grandTotal = new QCheckBox(QStringLiteral("Show &Grand Total"), general);
    m_subTotals = new QCheckBox(QStringLiteral("&Show Subtotals"), general);
    gl->addWidget(m_red);
    gl->addWidget(m_grandTotal);
    gl->addWidget(m_subTotals);
    dl->addWidget(general);
    auto* securities = new QGroupBox(QStringLiteral("Securities"), display);
    auto* sl = new QVBoxLayout(securities);
    m_showSold = new QCheckBox(QStringLiteral("Show sold securities."), securities);
    sl->addWidget(m_showSold);
    dl->addWidget(securities);
    auto* interval = new QGroupBox(QStringLiteral("Update Interval"), display);
    auto* il = new QHBoxLayout(interval);
    m_updateEvery = new QCheckBox(QStringLiteral("Update every"), interval);
    m_interval = new QSpinBox(interval);
    m_interval->setRange(5, 60);
    il->addWidget(m_updateEvery);
    il->addWidget(m_interval);
    il->addWidget(new QLabel(QStringLiteral("minutes."), interval));
    il->addStretch(1);
    dl->addWidget(interval);
    dl->addStretch(1);
    m_tabs->addTab(display, QStringLiteral("Display Options"));

    // Status Bar.
    auto* status = new QWidget;
    auto* stl = new QVBoxLayout(status);
    m_showStatusBar = new QCheckBox(QStringLiteral("Show status bar at the bottom of the Portfolio Manager."), status);
    stl->addWidget(m_showStatusBar);
    auto* options = new QGroupBox(QStringLiteral("Status Bar Options"), status);
    auto* ol = new QFormLayout(options);
    for (int i = 0; i < 4; ++i) {
        m_panes[size_t(i)] = new QComboBox(options);
        QStringList choices = portfolio::StatusBarChoices();
        if (i == 0)
            choices[5] = QStringLiteral("Todays  % Gain");
        m_panes[size_t(i)]->addItems(choices);
        ol->addRow(QStringLiteral("Pane %1:").arg(i + 1), m_panes[size_t(i)]);
    }
    stl->addWidget(options);
    stl->addStretch(1);
    m_tabs->addTab(status, QStringLiteral("Status Bar"));

    // Ticker.
    auto* ticker = new QWidget;
    auto* tl = new QVBoxLayout(ticker);
    m_showTicker = new QCheckBox(QStringLiteral("Show ticker at the top of the Portfolio Manager."), ticker);
    tl->addWidget(m_showTicker);
    tl->addStretch(1);
    m_tabs->addTab(ticker, QStringLiteral("Ticker"));

    // Alert Setup (the defaults for new accounts).
    auto* alerts = new QWidget;
    auto* al = new QVBoxLayout(alerts);
    auto* pager = new QGroupBox(QStringLiteral("Pager/Phone"), alerts);
    auto* pl = new QFormLayout(pager);
    m_pager = new QCheckBox(QStringLiteral("&Enable"), pager);
    pl->addRow(m_pager);
    m_carrier = new QComboBox(pager);
    for (int c = 0; c < 5; ++c)
        m_carrier->addItem(portfolio::PagerCarrierName(c));
    pl->addRow(QStringLiteral("&Service Provider:"), m_carrier);
    m_from = new QLineEdit(pager);
    m_from->setMaxLength(30);
    pl->addRow(QStringLiteral("From:"), m_from);
    m_pin = new QLineEdit(pager);
    m_pin->setMaxLength(20);
    pl->addRow(new QLabel(QStringLiteral("Enter the PIN or 7-10 digit phone number of person to receive alert"), pager));
    pl->addRow(m_pin);
    m_confirmation = new QLineEdit(pager);
    m_confirmation->setMaxLength(30);
    pl->addRow(new QLabel(QStringLiteral("Enter confirmation email address or PIN (optional):"), pager));
    pl->addRow(m_confirmation);
    al->addWidget(pager);
    auto* email = new QGroupBox(QStringLiteral("Email"), alerts);
    auto* el = new QFormLayout(email);
    m_email = new QCheckBox(QStringLiteral("E&nable"), email);
    el->addRow(m_email);
    m_address = new QLineEdit(email);
    m_address->setMaxLength(30);
    el->addRow(QStringLiteral("Email &Address:"), m_address);
    m_greeting = new QPlainTextEdit(email);
    m_greeting->setMaximumHeight(48);
    el->addRow(m_greeting);
    al->addWidget(email);
    auto* generalAlerts = new QGroupBox(QStringLiteral("General"), alerts);
    auto* gal = new QVBoxLayout(generalAlerts);
    m_onScreen = new QCheckBox(QStringLiteral("Enable On-Screen Alerts"), generalAlerts);
    m_default = new QCheckBox(QStringLiteral("Use these values as the &default for all new accounts"), generalAlerts);
    gal->addWidget(m_onScreen);
    gal->addWidget(m_default);
    al->addWidget(generalAlerts);
    m_tabs->addTab(alerts, QStringLiteral("Alert Setup"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &CPortfolioPreferences::Apply);
    layout->addWidget(buttons);

    m_red->setChecked(v.red);
    m_grandTotal->setChecked(v.grandTotal);
    m_subTotals->setChecked(v.subTotals);
    m_showSold->setChecked(v.showSold);
    m_updateEvery->setChecked(v.updateInterval);
    m_interval->setValue(v.interval);
    m_showStatusBar->setChecked(v.showStatusBar);
    for (int i = 0; i < 4; ++i)
        if (v.statusBar[size_t(i)] >= 0 && v.statusBar[size_t(i)] < 6)
            m_panes[size_t(i)]->setCurrentIndex(v.statusBar[size_t(i)]);
    m_showTicker->setChecked(v.showTicker);
    m_pager->setChecked(v.pager);
    m_carrier->setCurrentIndex(v.service >= 0 && v.service < 5 ? v.service : -1);
    m_from->setText(v.from);
    m_pin->setText(v.pin);
    m_confirmation->setText(v.confirmation);
    m_email->setChecked(v.email);
    m_address->setText(v.address);
    m_greeting->setPlainText(v.greeting);
    m_onScreen->setChecked(v.onScreenAlerts);
    m_default->setChecked(v.useAsDefault);
}

portfolio::PortfolioPreferences CPortfolioPreferences::Values() const
{
    portfolio::PortfolioPreferences v;
    v.red = m_red->isChecked();
    v.grandTotal = m_grandTotal->isChecked();
    v.subTotals = m_subTotals->isChecked();
    v.showSold = m_showSold->isChecked();
    v.updateInterval = m_updateEvery->isChecked();
    v.interval = m_interval->value();
    v.showStatusBar = m_showStatusBar->isChecked();
    for (int i = 0; i < 4; ++i)
        v.statusBar[size_t(i)] = m_panes[size_t(i)]->currentIndex();
    v.showTicker = m_showTicker->isChecked();
    v.pager = m_pager->isChecked();
    v.service = m_carrier->currentIndex();
    v.from = m_from->text();
    v.pin = m_pin->text();
    v.confirmation = m_confirmation->text();
    v.email = m_email->isChecked();
    v.address = m_address->text();
    v.greeting = m_greeting->toPlainText().left(50);
    v.onScreenAlerts = m_onScreen->isChecked();
    v.useAsDefault = m_default->isChecked();
    return v;
}

void CPortfolioPreferences::Apply()
{
    const portfolio::PortfolioPreferences v = Values();
    v.Write(m_profile);
    if (applied)
        applied(v);
}

void CPortfolioPreferences::accept()
{
    Apply();
    QDialog::accept();
}
