#pragma once
// The Tallowmere chooser: picks the screen a new company list window applies.
// Ends with QDialog::Accepted and the chosen name in m_strScreenName, or rejected.
#include <QDialog>
#include <QString>

class QListWidget;

class CQLDlg : public QDialog {
    Q_OBJECT
public:
    explicit CQLDlg(QWidget* parent = nullptr);

    // The screens offered, first the whole database.
    static QStringList ScreenNames();

    QListWidget* List() const { return m_list; }
    QString m_strScreenName;

    void accept() override;

private:
    QListWidget* m_list;
};
