#pragma once
// A date box that keeps what was typed when it is not a date of the calendar ("30 Feb
// 2026"): a spin-box date edit mends such a day while it is typed, so the dialog would
// record a day nobody chose. The dialog asks Refused() on OK and stays open on it. The
// button beside the text drops a calendar down. Dates show in the locale's short form with
// the year in full; a two-digit year typed is read in a window around today.
#include <QDate>
#include <QWidget>

class QCalendarWidget;
class QLineEdit;
class QToolButton;

class DateField : public QWidget {
    Q_OBJECT
public:
    explicit DateField(const QDate& date, QWidget* parent = nullptr);

    // The date the text shows; while the text is no date, the last one it showed.
    QDate date() const;
    void setDate(const QDate& date);
    QLineEdit* Edit() const { return m_edit; }

    // True when the text reads as a date of the calendar.
    bool HasValidText() const;
    // On a text that is no date: says so, gives the box the focus with its text, and
    // returns true.
    bool Refused();

    // Names the field (its accessible name or its caption) and the form to type as the
    // user's locale writes it: "From: Please enter a valid date: dd.mm.yy".
    QString InvalidDateMessage() const;
    // A typed text as a date, in the form the box shows or a few common others; null
    // when it is none (typeddate::Read).
    static QDate Parse(const QString& text);

private:
    void ShowCalendar();

    QLineEdit* m_edit = nullptr;
    QToolButton* m_button = nullptr;
    QCalendarWidget* m_calendar = nullptr;
    QDate m_date;
    QDate m_shownDate;   // the date setDate showed, as
    QString m_shownText; // this text
};
