#pragma once
// "Custom Date": a month calendar above OK and Cancel; it starts on a given day.
#include <QDialog>
#include <cstdint>

class QCalendarWidget;

class CCalendarDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCalendarDlg(int64_t time, QWidget* parent = nullptr);

    // The day chosen (local midnight), read from the calendar when OK closes the dialog.
    int64_t m_time;
    QCalendarWidget* Calendar() const { return m_calendar; }

    void accept() override;

private:
    QCalendarWidget* m_calendar;
};
