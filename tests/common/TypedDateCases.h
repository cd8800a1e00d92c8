#pragma once
// Dates as users of four locales type them, and the day each must be read as (null: refused
// with the text kept). Every place a date is typed is tested against this one table, typed
// key by key over the box's whole text as a user does it.
#include <QDate>
#include <QLineEdit>
#include <QTest>
#include <string>

namespace typeddatecases {

struct Case {
    const char* locale;
    const char* typed;
    QDate day;
};

inline const Case kCases[] = {
    {"en_US", "12/14/26", QDate(2026, 12, 14)},
    {"en_US", "1/3/27", QDate(2027, 1, 3)},
    {"en_US", "06/01/2020", QDate(2020, 6, 1)},
    {"en_US", "2026-12-14", QDate(2026, 12, 14)},
    {"en_US", "2/30/26", QDate()},         // no such day, never rolled into March
    {"en_US", "14-12-26", QDate()},        // year first only with the year in full
    {"en_GB", "14/12/26", QDate(2026, 12, 14)},
    {"en_GB", "06/01/2020", QDate(2020, 1, 6)},
    {"en_GB", "1/3/27", QDate(2027, 3, 1)},
    {"en_GB", "12/14/26", QDate()},        // day first here: no month 14, and no guessing
    {"en_GB", "14-12-26", QDate()},
    {"de_DE", "14.12.26", QDate(2026, 12, 14)},
    {"de_DE", "01.03.27", QDate(2027, 3, 1)},
    {"de_DE", "1.3.27", QDate(2027, 3, 1)},
    {"de_DE", "06/01/2020", QDate()},      // day first here: June or January would be a guess
    {"de_DE", "12/14/26", QDate()},
    {"de_DE", "2026-12-14", QDate(2026, 12, 14)},
    {"de_DE", "30.02.26", QDate()},
    {"de_DE", "14-12-26", QDate()},
    {"fr_FR", "14/12/26", QDate(2026, 12, 14)},
    {"fr_FR", "06/01/2020", QDate(2020, 1, 6)},
    {"fr_FR", "12/14/26", QDate()},
    {"fr_FR", "14-12-26", QDate()},
    // A year in full is one of the plausible years (1900 to fifty years from now).
    {"en_US", "12/14/0026", QDate()},
    {"en_GB", "14/12/0026", QDate()},
    {"de_DE", "14.12.0026", QDate()},
    {"fr_FR", "14/12/0026", QDate()},
    {"en_US", "12/31/1899", QDate()},
    {"fr_FR", "01/03/2999", QDate()},
};

// What a refused date says in each locale: the field's name, then the form to type, as the
// locale orders it.
inline QString Refusal(const char* locale, const char* field)
{
    const std::string name = locale;
    const char* form = name == "en_US" || name == "C" ? "mm/dd/yy" : name == "de_DE" ? "dd.mm.yy" : "dd/mm/yy";
    return QString::fromLatin1(field) + QStringLiteral(": Please enter a valid date: ") + QString::fromLatin1(form);
}

// Selects the box's whole text and types over it key by key.
inline void TypeOver(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
}

} // namespace typeddatecases
