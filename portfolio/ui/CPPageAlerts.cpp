/*
 * Sets up how alerts are delivered, by pager, email or on screen, either for one account or, with
 * no account given, for the stored defaults. Load fills the controls from the account, the profile
 * or a mixture of both, and only then are the change handlers connected. With an account, edits to
 * its delivery fields go into the record immediately; the profile is written only in Apply, and
 * only after a change. Preview and Apply both gather the page through TakeValues, so the preview
 * is built from the same values that Apply would save.
 */
#include "portfolio/ui/CPPageAlerts.h"

#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/core/Text1252.h"
#include "portfolio/core/PortfolioAlerts.h"
#include "portfolio/ui/PortfolioAlertDelivery.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>
#include <functional>
#include <utility>

namespace {
// One limit for every way the greeting leaves the page: typing, the account record, the preview
// and the profile.
constexpr int kGreetingChars = 50;

// N is deduced from the array itself, so the length passed on is that of the field. A plain char
// pointer does not compile here, which rules out reading with a wrong size.
template <size_t N>
QString FieldText(const char (&field)[N])
{
    return text1252::FromField(field, N);
}

// The counterpart of FieldText: the field's own size goes along as the bound for the write.
template <size_t N>
void SetField(char (&field)[N], const QString& text)
{
    text1252::ToField(text, field, N);
}
} // namespace

// account may be null, and the page then edits the defaults alone. Neither the profile nor the
// account is owned, and the handlers keep the account's pointer, so both have to outlive the page.
CPPageAlerts::CPPageAlerts(Profile& profile, portfolio::AccountRecord* account, QWidget* parent)
    : CPortfolioPage(parent), m_profile(profile), m_account(account)
{
    setWindowTitle(QStringLiteral("Alert Setup"));
    auto* al = new QVBoxLayout(this);
    auto* pager = new QGroupBox(QStringLiteral("Pager/Phone"), this);
    auto* pl = new QFormLayout(pager);
    m_pager = new QCheckBox(QStringLiteral("&Enable"), pager);
    pl->addRow(m_pager);
    m_carrier = new QComboBox(pager);
    // The index in the box is the carrier number that is stored, so the order has to stay that of
    // PagerCarrierName.
    for (int c = 0; c < 5; ++c)
        m_carrier->addItem(portfolio::PagerCarrierName(c));
    // Visible only while the current index is -1, which is how Load shows a missing or unknown
    // carrier.
    m_carrier->setPlaceholderText(QStringLiteral("<Select Service>"));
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
    auto* email = new QGroupBox(QStringLiteral("Email"), this);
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
    auto* general = new QGroupBox(QStringLiteral("General"), this);
    auto* gl = new QVBoxLayout(general);
    m_onScreen = new QCheckBox(QStringLiteral("Enable On-Screen Alerts"), general);
    m_default = new QCheckBox(QStringLiteral("Use these values as the &default for all new accounts"), general);
    // Shows how an alert would reach the user with what the page shows, before anything is kept.
    m_preview = new QPushButton(QStringLiteral("Preview"), general);
    // Push buttons in a dialog are auto-default, so Enter could otherwise open the preview instead
    // of accepting the sheet.
    m_preview->setAutoDefault(false);
    connect(m_preview, &QPushButton::clicked, this, &CPPageAlerts::Preview);
    gl->addWidget(m_onScreen);
    gl->addWidget(m_preview, 0, Qt::AlignLeft);
    gl->addWidget(m_default);
    al->addWidget(general);
    al->addStretch(1);

    // Loading with the handlers already connected would count as a change and, with an account,
    // would write fallback texts into its record.
    Load();
    // Connected before the handlers that store or mark the greeting. Slots run in the order of
    // connection, so those already see the shortened text: 60 pasted characters reach them as 50.
    // The blocker keeps the inner setPlainText from starting another round.
    connect(m_greeting, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_greeting->toPlainText();
        if (text.size() > kGreetingChars) {
            const QSignalBlocker block(m_greeting);
            m_greeting->setPlainText(text.left(kGreetingChars));
            m_greeting->moveCursor(QTextCursor::End);
        }
    });
    // Connected once the page shows its values: from here on a change is the user's.
    if (m_account)
        ConnectAccount();
    else
        ConnectDefaults();
}

// Used without an account. The handlers only note that something changed; the values themselves
// are collected when Apply runs.
void CPPageAlerts::ConnectDefaults()
{
    const auto changed = [this] { m_changed = true; };
    connect(m_carrier, &QComboBox::currentIndexChanged, this, changed);
    for (QCheckBox* box : {m_email, m_pager, m_default, m_onScreen})
        connect(box, &QCheckBox::toggled, this, changed);
    for (QLineEdit* edit : {m_pin, m_address, m_confirmation, m_from})
        connect(edit, &QLineEdit::textChanged, this, changed);
    connect(m_greeting, &QPlainTextEdit::textChanged, this, changed);
}

// True only for an account in its initial state: both channels off, no carrier, no sender, and an
// opening bracket in each of the four other texts, the mark of a placeholder. One real entry is
// enough to make it false, so an account with its own address but both channels off is not
// overlaid with the defaults.
bool CPPageAlerts::NotYetSetUp(const portfolio::AccountRecord& a)
{
    const QLatin1Char open('<');
    return a.emailAlerts == 0 && a.pagerAlerts == 0 && FieldText(a.pagerPin).contains(open) &&
           FieldText(a.emailGreeting).contains(open) && FieldText(a.pagerConfirmation).contains(open) &&
           FieldText(a.emailAddress).contains(open) && a.pagerCarrier == -1 && FieldText(a.pagerFrom).isEmpty();
}

void CPPageAlerts::Load()
{
    const portfolio::PortfolioPreferences stored = portfolio::PortfolioPreferences::Read(m_profile);
    m_default->setChecked(stored.useAsDefault != 0);
    // The defaults replace the account's values as a whole in two cases: there is no account, or
    // the user asked for defaults and this account is still untouched. Otherwise the account's own
    // values are shown.
    const bool useStored = !m_account || (stored.useAsDefault != 0 && NotYetSetUp(*m_account));
    if (useStored) {
        // A number outside the list becomes -1. With five carriers, 0 to 4 are selected as they
        // are, while 5 or -1 shows the placeholder text.
        m_carrier->setCurrentIndex(stored.service >= 0 && stored.service < m_carrier->count() ? stored.service : -1);
        m_email->setChecked(stored.email != 0);
        m_pager->setChecked(stored.pager != 0);
        m_pin->setText(stored.pin);
        m_address->setText(stored.address);
        m_confirmation->setText(stored.confirmation);
        m_from->setText(stored.from);
        m_greeting->setPlainText(stored.greeting);
    } else {
        const portfolio::AccountRecord& a = *m_account;
        m_email->setChecked(a.emailAlerts != 0);
        m_pager->setChecked(a.pagerAlerts != 0);
        m_carrier->setCurrentIndex(a.pagerCarrier >= 0 && a.pagerCarrier < m_carrier->count() ? a.pagerCarrier : -1);
        // Works field by field: an empty text shows the stored default, a filled one shows itself.
        // A placeholder is not empty, so it stays visible. This affects the display only; the
        // record is not touched.
        auto orStored = [](const QString& own, const QString& fallback) { return own.isEmpty() ? fallback : own; };
        m_pin->setText(orStored(FieldText(a.pagerPin), stored.pin));
        m_address->setText(orStored(FieldText(a.emailAddress), stored.address));
        m_from->setText(orStored(FieldText(a.pagerFrom), stored.from));
        m_confirmation->setText(orStored(FieldText(a.pagerConfirmation), stored.confirmation));
        m_greeting->setPlainText(orStored(FieldText(a.emailGreeting), stored.greeting));
    }
    // Taken from the profile in both cases, as on-screen alerts are a setting of the program and
    // not of the account.
    m_onScreen->setChecked(stored.onScreenAlerts != 0);
}

void CPPageAlerts::ConnectAccount()
{
    // The account takes each change at once (Cancel on the sheet puts the account back).
    // A change stores only the field changed: what the page merely shows (a stored default
    // in place of an empty field, say) stays out of the account.
    portfolio::AccountRecord* a = m_account;
    const auto changed = [this] { m_changed = true; };
    connect(m_carrier, &QComboBox::currentIndexChanged, this, [this, a] {
        m_changed = true;
        // Clearing the selection stores -1, the same value NotYetSetUp takes as no carrier.
        a->pagerCarrier = m_carrier->currentIndex();
    });
    // These two boxes have no field in the account; marking the change is enough for Apply to
    // write them to the profile.
    connect(m_default, &QCheckBox::toggled, this, changed);
    connect(m_onScreen, &QCheckBox::toggled, this, changed);
    // Switching a channel on makes the texts it uses, as the page shows them, the account's:
    // the address an alert will be mailed to is the one the user saw. A placeholder ("<Enter
    // ... here>") is no address and stays out.
    const auto takeShown = [](auto& field, const QString& shown) {
        const QString own = FieldText(field);
        // Three cases: an empty or placeholder field takes the shown text; a field with a real
        // entry is kept; and if the page itself still shows a placeholder, the field stays as it
        // is.
        if ((own.isEmpty() || own.contains(QLatin1Char('<'))) && !shown.contains(QLatin1Char('<')))
            SetField(field, shown);
    };
    // Needed because an address that came from the defaults was displayed before the handlers were
    // connected, so no textChanged has stored it. Switching off clears only the flag and leaves
    // the texts in the account.
    connect(m_email, &QCheckBox::toggled, this, [=, this](bool on) {
        m_changed = true;
        a->emailAlerts = on ? 1 : 0;
        if (on) {
            takeShown(a->emailAddress, m_address->text());
            takeShown(a->emailGreeting, m_greeting->toPlainText().left(kGreetingChars));
        }
    });
    connect(m_pager, &QCheckBox::toggled, this, [=, this](bool on) {
        m_changed = true;
        a->pagerAlerts = on ? 1 : 0;
        if (on) {
            takeShown(a->pagerPin, m_pin->text());
            takeShown(a->pagerFrom, m_from->text());
            takeShown(a->pagerConfirmation, m_confirmation->text());
        }
    });
    // Ties each edit to the record field it feeds. The page shows the same texts in TakeValues, so
    // a new field has to be added in both places as well as in Load.
    const std::pair<QLineEdit*, std::function<void(const QString&)>> texts[] = {
        {m_pin, [a](const QString& t) { SetField(a->pagerPin, t); }},
        {m_address, [a](const QString& t) { SetField(a->emailAddress, t); }},
        {m_confirmation, [a](const QString& t) { SetField(a->pagerConfirmation, t); }},
        {m_from, [a](const QString& t) { SetField(a->pagerFrom, t); }},
    };
    // The array is local and gone when this method returns, so each handler holds its own copy of
    // the store function. A reference would dangle at the first keystroke.
    for (const auto& [edit, store] : texts)
        connect(edit, &QLineEdit::textChanged, this, [this, store](const QString& t) {
            m_changed = true;
            store(t);
        });
    connect(m_greeting, &QPlainTextEdit::textChanged, this, [this, a] {
        m_changed = true;
        SetField(a->emailGreeting, m_greeting->toPlainText().left(kGreetingChars));
    });
}

// Reads the controls and not the account, so the result includes fallback texts that were never
// stored there. With no carrier chosen service is -1, which Load turns back into an empty
// selection.
void CPPageAlerts::TakeValues(portfolio::PortfolioPreferences& v) const
{
    v.pager = m_pager->isChecked() ? 1 : 0;
    v.email = m_email->isChecked() ? 1 : 0;
    v.onScreenAlerts = m_onScreen->isChecked() ? 1 : 0;
    v.service = m_carrier->currentIndex();
    v.pin = m_pin->text();
    v.address = m_address->text();
    v.confirmation = m_confirmation->text();
    v.from = m_from->text();
    v.greeting = m_greeting->toPlainText().left(kGreetingChars);
    v.useAsDefault = m_default->isChecked() ? 1 : 0;
}

void CPPageAlerts::Preview()
{
    // A local copy receives the values, so looking at the preview neither saves anything nor
    // clears m_changed.
    portfolio::PortfolioPreferences values;
    TakeValues(values);
    const QString alert = portfolio::SampleAlert(QDateTime::currentDateTime());
    // The servers a real alert would go through, so that what would stop it shows here.
    const QString text = portfolio::AlertPreviewText(values, alert, PortfolioAlertDelivery::ConfiguredMailServer(),
                                                     PortfolioAlertDelivery::ConfiguredPagerServer(values.service));
    prompts::Show(text, QStringLiteral("Alert Preview"), prompts::Buttons::Ok,
                  prompts::Icon::Information);
}

void CPPageAlerts::Apply()
{
    // A page nobody changed leaves the stored defaults as they are: OK on one account's
    // sheet does not make its delivery everyone's default.
    if (!m_changed)
        return;
    // Reset so that a second Apply without further edits writes nothing. The account needs no step
    // here, because its handlers have stored each change already.
    m_changed = false;
    portfolio::PortfolioPreferences v;
    TakeValues(v);
    const QString section = QStringLiteral("Portfolio");
    // The values go out as a complete set, not just the changed ones. Ticking only the default box
    // on an account's page therefore also saves that account's shown address, greeting and carrier
    // as the defaults.
    m_profile.WriteInt(section, QStringLiteral("Pager"), v.pager);
    m_profile.WriteInt(section, QStringLiteral("Email"), v.email);
    m_profile.WriteInt(section, QStringLiteral("OnScreenAlerts"), v.onScreenAlerts);
    m_profile.WriteInt(section, QStringLiteral("Service"), v.service);
    m_profile.WriteString(section, QStringLiteral("Pin"), v.pin);
    m_profile.WriteString(section, QStringLiteral("Address"), v.address);
    m_profile.WriteString(section, QStringLiteral("Confirmation"), v.confirmation);
    m_profile.WriteString(section, QStringLiteral("From"), v.from);
    m_profile.WriteString(section, QStringLiteral("Greeting"), v.greeting);
    m_profile.WriteInt(section, QStringLiteral("Default"), v.useAsDefault);
}
