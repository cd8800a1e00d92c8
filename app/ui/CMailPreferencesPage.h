#pragma once
// The Mail page of the Preferences sheet: the SMTP server that portfolio alerts are mailed
// through (server, port, security, user, sender). The password goes to the system keyring
// only ("MailPassword"), never into the settings file.
#include <QWidget>

class QComboBox;
class QLineEdit;

class CMailPreferencesPage : public QWidget {
    Q_OBJECT
public:
    explicit CMailPreferencesPage(QWidget* parent = nullptr);

    static constexpr int kMinimumPort = 1;
    static constexpr int kMaximumPort = 65535;

    // The port as typed, read by the one reader of typed figures. False, with the refusal
    // shown after the field's name ("Port: Please enter an integer between 1 and 65535.")
    // and the text kept, when it is no port.
    bool TakePort(int* port = nullptr);
    // Stores the page: the keyring's password first (an untouched password box leaves the
    // stored one; an emptied one removes it), then the [Mail] section of the settings. False,
    // with the message shown and nothing stored, when the port is refused or the keyring
    // refused the password.
    bool Save();

    QLineEdit* ServerEdit() const { return m_server; }
    QLineEdit* PortEdit() const { return m_port; }
    QComboBox* SecurityCombo() const { return m_security; }
    QLineEdit* UserEdit() const { return m_user; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QLineEdit* FromEdit() const { return m_from; }

private:
    bool StorePassword();

    QLineEdit* m_server = nullptr;
    QLineEdit* m_port = nullptr;
    QComboBox* m_security = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_from = nullptr;
    bool m_passwordEdited = false;
};
