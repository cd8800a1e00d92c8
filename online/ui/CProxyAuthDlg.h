#pragma once
// Asks for a proxy's user name and password after the proxy refused a request (407).
// Requests run on worker threads, so Ask() carries the question over to the
// user-interface thread and waits for the answer there; cancelling the request
// withdraws the question (the dialog closes, or never opens).
#include <QDialog>
#include <atomic>

class QLineEdit;

class CProxyAuthDlg : public QDialog {
    Q_OBJECT
public:
    explicit CProxyAuthDlg(QWidget* parent = nullptr);

    QString UserName() const;
    QString Password() const;

    // Callable from any thread; false when the user or the request cancelled.
    static bool Ask(QString& user, QString& password, const std::atomic<bool>* cancel);

private:
    QLineEdit* m_user;
    QLineEdit* m_password;
};
