#pragma once
// "Alert Notification": a small window that shows one portfolio alert without blocking
// the user, beside the alert icon (resource 602). Several can be open at once; each
// one's Close hides only itself. The portfolio places them (cascading by 10 pixels).
#include <QDialog>
#include <QString>

class QLabel;

class CAlertDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIconResource = 602;

    explicit CAlertDlg(QWidget* parent = nullptr);

    // The message; set before Create().
    QString m_strMessage;

    // Shows the dialog modelessly with the message in full.
    void Create();
    QLabel* MessageLabel() const { return m_message; }
    QLabel* IconLabel() const { return m_icon; }
    QString Text() const { return m_strMessage; }

private:
    QLabel* m_icon;
    QLabel* m_message;
};
