/*
 * Shows a calendar opened on the day of a given time and, on OK, stores the chosen day in m_time;
 * Cancel leaves the value passed in.
 */
#include "reports/ui/CCalendarDlg.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QVBoxLayout>

CCalendarDlg::CCalendarDlg(int64_t time, QWidget* parent)
    : QDialog(parent), m_time(time)
{
    setWindowTitle(QStringLiteral("Custom Date"));
    auto* layout = new QVBoxLayout(this);
    m_calendar = new QCalendarWidget(this);
    m_calendar->setGridVisible(true);
    m_calendar->setSelectedDate(QDateTime::fromSecsSinceEpoch(time).date());
    layout->addWidget(m_calendar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CCalendarDlg::accept()
{
    // The time of day is dropped: 15:30 passed in comes back as 00:00 when the day is kept.
    m_time = QDateTime(m_calendar->selectedDate(), QTime(0, 0)).toSecsSinceEpoch();
    QDialog::accept();
}
