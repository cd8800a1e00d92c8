#pragma once
// "Alert Notification": a small window that shows one portfolio alert without blocking
// the user. Several can be open at once; each one's Close hides only itself.
#include <QDialog>
#include <QPointer>
#include <QString>

class QLabel;

class CAlertDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAlertDlg(QWidget* parent = nullptr);

    // The message; set before Create().
    QString m_strMessage;

    // Shows the dialog modelessly with the message in full.
    void Create();
    QLabel* MessageLabel() const { return m_message; }

private:
    QLabel* m_message;
};

// Shows an alert in a new notification window, cascaded 10 pixels right and down from
// the previous one while that one is still open. The windows delete themselves when
// closed; the latest one is returned.
CAlertDlg* ShowAlertDialog(QWidget* parent, const QString& message);
