#pragma once
// The About box (dialog 100): product title, version line, the registered owner and organisation.
#include <QDialog>

class QLabel;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    static constexpr int kMaxOwnerLength = 50;
    QString m_strOwner;         // Settings\RegisteredOwner
    QString m_strOrganization;  // Settings\RegisteredOrganization
    QLabel* m_owner;
    QLabel* m_organization;
};
