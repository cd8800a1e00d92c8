/*
 * Builds the mail form from the user profile and writes it back on request. The constructor fills
 * the fields once; after that the widgets hold the pending values until Save reads them. Save runs
 * its two refusable steps first, TakePort and then StorePassword, and writes the profile only when
 * both succeed. The password takes a separate path through the secret store, steered by a flag
 * that records whether the user typed in its box.
 */
#include "app/ui/CMailPreferencesPage.h"

#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/core/Secrets.h"
#include "platform/ui/CPropertySheet.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace {
const QString kSection = QStringLiteral("Mail");
const QString kPasswordKey = QStringLiteral("MailPassword");
// Shown in the password box while a stored password is left as it is.
const QString kKeptPassword = QStringLiteral("********");
} // namespace

CMailPreferencesPage::CMailPreferencesPage(QWidget* parent)
    : QWidget(parent)
{
    const Profile& user = Profile::User();
    auto* form = new QFormLayout(this);
    form->addRow(new QLabel(QStringLiteral("Portfolio alerts are mailed through this outgoing mail (SMTP) server."), this));
    // The buddy makes the letter after the ampersand in a label a shortcut to its field, so those
    // letters should stay distinct within the page.
    auto addRow = [&](const char* label, QWidget* field) {
        auto* caption = new QLabel(QString::fromLatin1(label), this);
        caption->setBuddy(field);
        form->addRow(caption, field);
    };
    m_server = new QLineEdit(user.GetString(kSection, QStringLiteral("Server")), this);
    m_server->setMaxLength(255);
    m_server->setPlaceholderText(QStringLiteral("smtp.example.com"));
    addRow("&Server:", m_server);
    // Typed like every other figure of the program, whatever the desktop's form.
    m_port = new QLineEdit(this);
    // With no stored port the box shows 587. A stored number outside the range is pulled to the
    // nearest end, so 70000 shows as 65535 and 0 as 1.
    ShowFigure(m_port, std::clamp(user.GetInt(kSection, QStringLiteral("Port"), 587), kMinimumPort, kMaximumPort));
    addRow("&Port:", m_port);
    m_security = new QComboBox(this);
    m_security->addItems({QStringLiteral("STARTTLS when the server offers it"), QStringLiteral("STARTTLS required"),
                          QStringLiteral("SSL/TLS (smtps)")});
    // The profile holds the position in the list above, so reordering those items would change the
    // meaning of settings already stored. A stored 7 selects the last item, 2.
    m_security->setCurrentIndex(std::clamp(user.GetInt(kSection, QStringLiteral("Security"), 0), 0, 2));
    addRow("S&ecurity:", m_security);
    m_user = new QLineEdit(user.GetString(kSection, QStringLiteral("User")), this);
    m_user->setMaxLength(255);
    addRow("&User name:", m_user);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(255);
    // Only the presence of a password matters here; its text never enters the widget.
    if (secrets::Store().Read(kPasswordKey).has_value())
        m_password->setText(kKeptPassword);
    // textEdited fires for the user's changes but not for setText, so filling in the asterisks
    // does not count as an edit.
    connect(m_password, &QLineEdit::textEdited, this, [this] { m_passwordEdited = true; });
    addRow("Pass&word:", m_password);
    m_from = new QLineEdit(user.GetString(kSection, QStringLiteral("From")), this);
    m_from->setMaxLength(255);
    m_from->setPlaceholderText(QStringLiteral("you@example.com"));
    addRow("Sen&der address:", m_from);
    auto* note = new QLabel(QStringLiteral("The password is kept in the system keyring, never in the settings file."), this);
    note->setWordWrap(true);
    form->addRow(note);
}

bool CMailPreferencesPage::TakePort(int* port)
{
    int v = 0;
    // Reading into a local leaves the caller's value untouched on refusal; a null pointer just
    // checks the field.
    if (!TakeInt(m_port, kMinimumPort, kMaximumPort, &v))
        return false;
    if (port)
        *port = v;
    return true;
}

bool CMailPreferencesPage::Save()
{
    int port = 0;
    // The order matters: a refused port ends the call before the keyring is changed.
    if (!TakePort(&port) || !StorePassword())
        return false;
    Profile& user = Profile::User();
    user.WriteString(kSection, QStringLiteral("Server"), m_server->text().trimmed());
    user.WriteInt(kSection, QStringLiteral("Port"), port);
    user.WriteInt(kSection, QStringLiteral("Security"), m_security->currentIndex());
    user.WriteString(kSection, QStringLiteral("User"), m_user->text().trimmed());
    user.WriteString(kSection, QStringLiteral("From"), m_from->text().trimmed());
    return true;
}

bool CMailPreferencesPage::StorePassword()
{
    // This return keeps the placeholder asterisks from being written as the password.
    if (!m_passwordEdited)
        return true;
    const QString password = m_password->text();
    secrets::SecretStore& keyring = secrets::Store();
    // Without a keyring nothing is stored, which is as good as removed; a keyring that keeps
    // a password it was told to remove is refused as a write is.
    const bool stored = password.isEmpty() ? keyring.Remove(kPasswordKey) || !keyring.Read(kPasswordKey).has_value()
                                           : keyring.Write(kPasswordKey, password);
    if (!stored) {
        prompts::Error(password.isEmpty()
                           ? QStringLiteral("The mail password could not be removed from the system keyring, so no preference "
                                            "was saved. Unlock the keyring and press OK again, or press Cancel.")
                           : QStringLiteral("The mail password could not be stored in the system keyring, so no preference "
                                            "was saved. Unlock the keyring and press OK again, empty the Password box to "
                                            "keep no password, or press Cancel."));
        return false;
    }
    // Cleared only on success: after a failure the next OK tries the keyring again, while a
    // repeated Apply leaves it alone.
    m_passwordEdited = false;
    return true;
}
