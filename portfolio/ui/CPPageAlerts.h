#pragma once
// "Alert Setup": how an account's alerts reach its owner (pager or phone through a
// carrier, e-mail, on screen). In the Account Details sheet it edits the account, each
// change at once; in the Preferences sheet (no account) the stored defaults, which existing
// accounts never use. Apply after a change keeps the page's values as the defaults of the
// profile's "Portfolio" section.
#include "portfolio/core/PortfolioPreferences.h"
#include "portfolio/core/PortfolioRecords.h"
#include "portfolio/ui/PortfolioSheets.h"

class Profile;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CPPageAlerts : public CPortfolioPage {
    Q_OBJECT
public:
    // `account` null: the Preferences sheet's page over the defaults only.
    CPPageAlerts(Profile& profile, portfolio::AccountRecord* account, QWidget* parent = nullptr);

    // An account whose delivery was never set: both switches off, no carrier, no sender,
    // and the placeholders ("<...>") still in its PIN, greeting, confirmation and address.
    static bool NotYetSetUp(const portfolio::AccountRecord& account);

    // The page's values as the defaults they would store.
    void TakeValues(portfolio::PortfolioPreferences& values) const;
    // Writes "Pager", "Email", "OnScreenAlerts", "Service", "Pin", "Address",
    // "Confirmation", "From", "Greeting" and "Default".
    void Apply() override;
    // "Preview": a sample alert as the channels switched on would deliver it, with what
    // would stop one of them; nothing is sent or kept.
    void Preview();

    QCheckBox* PagerEnable() const { return m_pager; }
    QComboBox* Carrier() const { return m_carrier; }
    QLineEdit* From() const { return m_from; }
    QLineEdit* Pin() const { return m_pin; }
    QLineEdit* Confirmation() const { return m_confirmation; }
    QCheckBox* EmailEnable() const { return m_email; }
    QLineEdit* Address() const { return m_address; }
    QPlainTextEdit* Greeting() const { return m_greeting; }
    QCheckBox* OnScreen() const { return m_onScreen; }
    QCheckBox* UseAsDefault() const { return m_default; }
    QPushButton* PreviewButton() const { return m_preview; }

private:
    void Load();
    void ConnectAccount();
    void ConnectDefaults();

    Profile& m_profile;
    portfolio::AccountRecord* m_account;
    QCheckBox* m_pager = nullptr;
    QComboBox* m_carrier = nullptr;
    QLineEdit *m_from = nullptr, *m_pin = nullptr, *m_confirmation = nullptr, *m_address = nullptr;
    QCheckBox* m_email = nullptr;
    QPlainTextEdit* m_greeting = nullptr;
    QCheckBox *m_onScreen = nullptr, *m_default = nullptr;
    QPushButton* m_preview = nullptr;
    bool m_changed = false;  // the user changed something since the page opened or applied
};
