#pragma once
// The account log-on dialog (dialog 523). Its logic is CLoginModel; this is the window.
// While the account is being checked the dialog stays live: the status box fills line by
// line, a busy bar runs and Work Offline, relabelled "Abort", stops the check.
#include "online/core/CLoginModel.h"

#include <QDialog>
#include <memory>

class CTextToSpeech;
class QLineEdit;
class QCheckBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

class CLoginDlg : public QDialog {
    Q_OBJECT
public:
    // The help page of "&Help".
    static constexpr int kHelpContext = 41012;
    CLoginDlg(AppSettings& settings, Profile& profile, QWidget* parent = nullptr);
    ~CLoginDlg() override;

    // IDOK after a log-on, 3 after Work Offline, IDCANCEL after a confirmed Cancel,
    // 0 when the update-mode log-on failed.
    int DoModal();

    // Update mode: Connect and Work Offline disabled, log-on by itself after 3000 ms.
    bool m_bAutoConnect = false;

    CLoginModel& Model() { return m_model; }

    void OnConnect();
    void OnWorkOffline();
    void OnHelp();

    QPushButton* ConnectButton() const { return m_btnConnect; }
    QPushButton* WorkOfflineButton() const { return m_btnWorkOffline; }
    QPlainTextEdit* StatusBox() const { return m_status; }

protected:
    void reject() override; // Escape and the close box: OnCancel

private:
    void ShowModel();
    void ShowState();
    void OnConnectDone(bool ok);

    CLoginModel m_model;
    QLineEdit* m_userId;
    QLineEdit* m_password;
    QCheckBox* m_savePassword;
    QPlainTextEdit* m_status;
    QPushButton* m_btnConnect;
    QPushButton* m_btnWorkOffline;
    QPushButton* m_btnHelp;
    QProgressBar* m_busy;
    QTimer* m_autoConnect;
    std::unique_ptr<CTextToSpeech> m_speech;  // only while speech output is on
};
