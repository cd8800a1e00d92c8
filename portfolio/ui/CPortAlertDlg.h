#pragma once
// "Alert Notification": a small modeless window with one alert's text and a Close button.
#include <QDialog>

class QLabel;

class CPortAlertDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPortAlertDlg(const QString& text, QWidget* parent = nullptr);
    QString Text() const;

private:
    QLabel* m_text;
};
