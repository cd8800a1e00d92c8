// The date box in the user's own locale: what it shows reads back as the same day, and a
// day typed with a two-digit year is one of the years around today, never of the 1900s.
#include "platform/ui/DateField.h"
#include "platform/core/TypedDate.h"
#include "tests/common/TestUtil.h"
#include "tests/common/TypedDateCases.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace date_field_test {

namespace {

const char* const kLocales[] = {"en_US", "en_GB", "de_DE", "fr_FR", "ja_JP", "C"};

void Type(DateField& field, const QString& text)
{
    field.Edit()->clear();
    QTest::keyClicks(field.Edit(), text);
}

// The day as the locale's own short form writes it, with a two-digit year.
QString TwoDigitText(const QLocale& locale, const QDate& day)
{
    return locale.toString(day, QString(locale.dateFormat(QLocale::ShortFormat)).replace(QStringLiteral("yyyy"), QStringLiteral("yy")));
}

} // namespace

// Shown with the year in full, read back as the day shown, and the same day again after the
// user typed the text over.
TEST(DateField, WhatTheBoxShowsReadsBackAsTheSameDayInEveryLocale)
{
    const QDate days[] = {QDate(2026, 12, 14), QDate(1926, 12, 14), QDate(2000, 2, 29), QDate(1999, 1, 4), QDate(2071, 7, 4)};
    for (const char* name : kLocales) {
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(name))};
        for (const QDate& day : days) {
            SCOPED_TRACE(std::string(name) + " " + day.toString(Qt::ISODate).toStdString());
            DateField field(QDate(2001, 1, 1));
            field.setDate(day);
            const QString shown = field.Edit()->text();
            EXPECT_TRUE(shown.contains(QString::number(day.year()))) << shown.toStdString();
            EXPECT_EQ(DateField::Parse(shown), day);
            Type(field, shown);
            EXPECT_EQ(field.date(), day);
            EXPECT_TRUE(field.HasValidText());
        }
    }
}

// A date typed in the locale's own short form, two-digit year included, is the day meant.
TEST(DateField, ATwoDigitYearIsReadInAWindowAroundToday)
{
    const int thisYear = QDate::currentDate().year();
    // The window's first and last years, as the locale's short form writes them.
    const QDate earliest(thisYear - 79, 3, 5);
    const QDate latest(thisYear + 20, 3, 5);
    for (const char* name : kLocales) {
        const QLocale locale{QString::fromLatin1(name)};
        testutil::ScopedLocale scoped{locale};
        for (const QDate& day : {earliest, latest, QDate(2026, 12, 14)}) {
            const QString typed = TwoDigitText(locale, day);
            SCOPED_TRACE(std::string(name) + " typed " + typed.toStdString());
            DateField field(QDate(2001, 1, 1));
            Type(field, typed);
            EXPECT_EQ(field.date(), day);
        }
        // A year before the window is a year of the next century.
        EXPECT_EQ(DateField::Parse(TwoDigitText(locale, earliest.addYears(-1))), earliest.addYears(99)) << name;
        // A year in full is one from 1900 to fifty years ahead; others are slips ("0026").
        for (const QDate& day : {QDate(1900, 1, 1), QDate(thisYear + 50, 12, 31)})
            EXPECT_EQ(DateField::Parse(locale.toString(day, typeddate::DisplayFormat())), day) << name;
        for (const QDate& day : {QDate(1899, 12, 31), QDate(thisYear + 51, 1, 1), QDate(26, 12, 14)})
            EXPECT_EQ(DateField::Parse(locale.toString(day, typeddate::DisplayFormat())), QDate()) << name << " " << day.year();
    }

    struct Case {
        const char* locale;
        const char* typed;
        QDate day;  // null: refused
    };
    const Case cases[] = {
        {"en_US", "12/14/26", QDate(2026, 12, 14)},
        {"en_US", "12/14/2026", QDate(2026, 12, 14)},
        {"en_US", "2/29/00", QDate(2000, 2, 29)},   // 1900 had no such day, 2000 had
        {"en_US", "2/29/01", QDate()},
        {"en_US", "13/45/99", QDate()},
        {"en_GB", "14/12/26", QDate(2026, 12, 14)},
        {"en_GB", "04/01/26", QDate(2026, 1, 4)},
        {"de_DE", "14.12.26", QDate(2026, 12, 14)},
        {"de_DE", "4.1.26", QDate(2026, 1, 4)},
        {"de_DE", "4.1.2026", QDate(2026, 1, 4)},
        {"de_DE", "31.04.26", QDate()},
        {"fr_FR", "14/12/26", QDate(2026, 12, 14)},
        {"ja_JP", "26/12/14", QDate(2026, 12, 14)},
        {"ja_JP", "2026/1/4", QDate(2026, 1, 4)},
        {"C", "14 Dec 26", QDate(2026, 12, 14)},
        {"C", "12/14/26", QDate(2026, 12, 14)},
        {"C", "2026-12-14", QDate(2026, 12, 14)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " typed " + c.typed);
        testutil::ScopedLocale scoped{QLocale(QString::fromLatin1(c.locale))};
        EXPECT_EQ(DateField::Parse(QString::fromUtf8(c.typed)), c.day);
    }
}

// Each key as the user types it over the whole text: the box holds the day meant once the
// text is complete, and a text that is no day of the locale's forms is refused and kept.
TEST(DateField, ADateTypedOverTheBoxIsTheDayAsTheLocaleWritesIt)
{
    for (const typeddatecases::Case& c : typeddatecases::kCases) {
        SCOPED_TRACE(std::string(c.locale) + " typed " + c.typed);
        testutil::ScopedLocale scoped{QLocale(QString::fromLatin1(c.locale))};
        const QDate before(2001, 1, 1);
        DateField field(before);
        typeddatecases::TypeOver(field.Edit(), QString::fromLatin1(c.typed));
        EXPECT_EQ(field.Edit()->text(), QString::fromLatin1(c.typed));
        EXPECT_EQ(field.HasValidText(), c.day.isValid());
        EXPECT_EQ(DateField::Parse(QString::fromLatin1(c.typed)), c.day);
        if (c.day.isValid()) {
            EXPECT_EQ(field.date(), c.day);
            // Shown again as the box shows a date, it reads back as the same day.
            field.setDate(field.date());
            EXPECT_EQ(DateField::Parse(field.Edit()->text()), c.day) << field.Edit()->text().toStdString();
        }
    }
}

} // namespace date_field_test
