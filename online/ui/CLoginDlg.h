#pragma once
// The account log-on dialog (dialog 523). Its logic is CLoginModel; this is the window.
#include "online/core/CLoginModel.h"

#include <QDialog>

class QLineEdit;
class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class CLoginDlg : public QDialog {
    Q_OBJECT
public:
    CLoginDlg(AppSettings& settings, Profile& profile, QWidget* parent = nullptr);

    // IDOK after a log-on, 3 after Work Offline, IDCANCEL after a confirmed Cancel,
    // 0 when the update-mode log-on failed.
    int DoModal();

    // Update mode: Connect and Work Offline disabled, log-on by itself after 3000 ms.
    bool m_bAutoConnect = false;

    CLoginModel& Model() { return m_model; }

    void OnConnect();
    void OnWorkOffline();

protected:
    void reject() override; // Escape and the close box: OnCancel

private:
    void ShowModel();

    CLoginModel m_model;
    QLineEdit* m_userId;
    QLineEdit* m_password;
    QCheckBox* m_savePassword;
    QPlainTextEdit* m_status;
    QPushButton* m_btnConnect;
    QPushButton* m_btnWorkOffline;
    QTimer* m_autoConnect;
};
