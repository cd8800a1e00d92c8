#pragma once
// The one reader of figures a user types into a dialog (amounts, prices, quantities,
// percentages, limits, values). Figures are typed in the program's own form whatever the
// desktop's locale: "." before the decimals and "," only between groups of three digits
// ("1,234.56"); a leading "$" and a trailing "%" may stand with them, and a power of ten
// may follow the digits ("1e3", "2.5E-2"). A text that the
// user's locale reads as another number ("1.000" or "1,250" on a German desktop) is not
// guessed at: it is refused, and the message says how to type it.
#include <QLocale>
#include <QString>

namespace typednumber {

enum class Kind { Number, Whole };

enum class Status {
    Ok,
    Empty,       // nothing but blanks (and signs)
    NotANumber,  // no number in any form
    Ambiguous,   // a number in the program's form that the user's locale reads as another
    LocaleForm,  // a number only in the user's locale's form ("12,50" on a German desktop)
};

struct Reading {
    Status status = Status::NotANumber;
    double value = 0.0;      // Ok and Ambiguous: the number in the program's form
    double localValue = 0.0; // Ambiguous and LocaleForm: what the user's form means
    bool Ok() const { return status == Status::Ok; }
};

// Reads `text` as typed on a desktop set to `locale`.
Reading Read(const QString& text, Kind kind = Kind::Number, const QLocale& locale = QLocale());

// The message for a refused reading of `text` typed into the field called `field`.
QString Refusal(const Reading& reading, const QString& text, const QString& field, Kind kind = Kind::Number);

// A figure as the reader takes it back: the fewest digits that read back as exactly that
// figure, with at least `minDecimals` decimals: 12.345 shows as "12.345", 12.5 as "12.50"
// with 2. `single`: the figure is kept in single precision, and shows the fewest digits that
// give that float back (7.38f as "7.38", not "7.3800001144409180").
QString Show(double value, int minDecimals = 0, bool single = false);

// A figure as a field or list shows it for the user to read and type again: Show's text,
// with a fourth decimal where three would pass for a group of thousands on a desktop set to
// `locale` ("12.3450" in de_DE and fr_FR, "12.345" in en_US), so that the reader takes back
// what it shows without asking which was meant.
QString ShowUnambiguous(double value, int minDecimals = 0, bool single = false, const QLocale& locale = QLocale());

} // namespace typednumber
