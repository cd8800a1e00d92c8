#pragma once
// The company fields screening can test (FilterFieldId 0-299): for each, where the
// record holds it, how it is read as a text, a number or a date, the kind of line it
// makes and the company-list column that shows the same value.
#include "companydb/core/CompanyRecord.h"

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

enum class FieldStorage : uint8_t {
    None,        // nothing is read (271-279)
    Text,        // NUL-terminated text
    Int16,       // -9999 is missing
    Int32,       // -9999 is missing
    Float,       // -9999.0 is missing
    Time,        // 32-bit time value
    Grade,       // Financial Strength "A++" .. "C"
    NumericText, // SIC code: the number at the start of the text
    Digit,       // flag byte: its character code minus '0'
};

struct FilterFieldInfo {
    int fieldId = -1;
    FieldStorage storage = FieldStorage::None;
    int offset = 0;
    int width = 0;        // bytes of the record field
    float scale = 1.0f;   // applied to present numbers (0.01, 0.1 or 100)
    int kind = -1;        // FilterFieldKind a choice of this field stores
    int columnId = -1;    // company-list column showing the same value, -1 none
    bool hasItem = false; // offered by the field menu
};

constexpr int kCompanyFieldCount = 300;

class FilterFieldCatalog {
public:
    // The catalog row of a company field; nullptr outside 0-299.
    static const FilterFieldInfo* Info(int fieldId);

    // The number form: integers converted and scaled in float arithmetic, a missing
    // marker kept as MISSING_VALUE before any scaling. Texts (other than the grade and
    // the SIC code) and fields outside the catalog read MISSING_VALUE.
    static float ReadNumber(const CompanyRecord& record, int fieldId);
    // The text form, raw Windows-1252 bytes up to the NUL; the grade without its
    // trailing blanks. A number field gives its value written "%.4f" ("-9999" when
    // missing), so that a text comparison of it follows the missing-value rule.
    static QByteArray ReadText(const CompanyRecord& record, int fieldId);
    // The date form of a time field (seconds since 1970 UTC); any other field reads -1.
    static int64_t ReadDate(const CompanyRecord& record, int fieldId);

    // A Financial Strength grade as a number: "A++" 8 down to "C" 0, case ignored,
    // trailing blanks ignored; MISSING_VALUE for anything else.
    static float GradeNumber(QByteArrayView grade);
    // The C library's reading of a decimal number at the start of a text (leading
    // blanks and a sign allowed; 0 when there is none), in the C locale.
    static double LeadingNumber(QByteArrayView text);
};
