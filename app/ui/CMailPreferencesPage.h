#pragma once
// The Mail page of the Preferences sheet: the SMTP server that portfolio alerts are mailed
// through (server, port, security, user, sender). The password goes to the system keyring
// only ("MailPassword"), never into the settings file.
#include <QWidget>

class QComboBox;
class QLineEdit;
class QSpinBox;

class CMailPreferencesPage : public QWidget {
    Q_OBJECT
public:
    explicit CMailPreferencesPage(QWidget* parent = nullptr);

    // Stores the page: the [Mail] section of the settings and the keyring's password (an
    // untouched password box leaves the stored one; an emptied one removes it). False, with
    // the message shown, when the keyring refused the password.
    bool Save();

    QLineEdit* ServerEdit() const { return m_server; }
    QSpinBox* PortSpin() const { return m_port; }
    QComboBox* SecurityCombo() const { return m_security; }
    QLineEdit* UserEdit() const { return m_user; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QLineEdit* FromEdit() const { return m_from; }

private:
    QLineEdit* m_server = nullptr;
    QSpinBox* m_port = nullptr;
    QComboBox* m_security = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_from = nullptr;
    bool m_passwordEdited = false;
};
