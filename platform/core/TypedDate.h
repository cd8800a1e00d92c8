#pragma once
// The one reader of a date the user types, whichever box or cell it is typed in, and the
// form a date is shown in for typing over. The user's own short form comes first (de_DE
// "14.12.2026", en_GB "14/12/2026"); a two-digit year is one of the years around today.
#include <QDate>
#include <QString>

namespace typeddate {

// The years a typed date may fall in: from 1900 to fifty years after this one.
constexpr int kFirstYear = 1900;
constexpr int kYearsAhead = 50;
bool PlausibleYear(int year);

// A two-digit year as the user means it: the one of the hundred years from 79 years before
// this year to 20 after it (in 2026: 1947 to 2046), so "12/14/26" is a day of 2026, not 1926.
int WindowedYear(int twoDigits);

// The locale's short date with the year in full: en_US "M/d/yyyy", de_DE "dd.MM.yyyy".
QString DisplayFormat();
// A date as a date box shows it, in that form; empty for no date.
QString Shown(const QDate& date);

// A typed text as a date, null when it is none or names a day the calendar lacks. Read
// in the locale's short form (day and month with or without their leading zero, the year
// in full or in two digits), else as "14 Dec 2026", "Dec 14 2026" or "Dec 14, 2026", else
// month first as "12/14/2026" where the locale's own order is month first too (or it spells
// the month out), else as "2026-12-14" with its year in full. A year outside the plausible
// ones ("14/12/0026") makes it none.
QDate Read(const QString& text);

// The form to name when a typed date is refused: the locale's short form as "mm/dd/yy",
// "dd/mm/yy" or "dd.mm.yy"; "mm/dd/yy" where the short form spells the month out.
QString FormHint();

// The message for a refused date typed into the field called `field`: "From: Please enter a
// valid date: " and the form to type.
QString Refusal(const QString& field = {});

} // namespace typeddate
