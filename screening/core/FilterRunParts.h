#pragma once
// Parts of a filter run shared by every way of running the lines (the engine's block
// run and the plain line-by-line form the tests keep): the working value of a line, a
// company's values as the field catalog reads them, the decision of each kind of
// comparison, and the steps around the run. Internal to the screening core.
#include "companydb/core/CompanyTable.h"
#include "screening/core/AlertEvents.h"
#include "screening/core/AlertTables.h"
#include "screening/core/FilterCriterion.h"
#include "screening/core/FilterEngine.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace filterrun {

enum class Mode { Text, Number, Date };

Mode ModeOf(int fieldKind);

// The working values of one line.
struct LineValue {
    bool missingReference = false;  // the reference company does not exist
    QString text;                   // text mode, decoded
    QByteArray rawText;
    float number = 0.0f;
    int64_t date = 0;
};

QByteArrayView TrimRight(QByteArrayView text);
// Reads like the C library's atoi and gives -9999.
bool ReadsAsMissing(QByteArrayView text);
// A number written with four decimals and read back, as a reference value travels.
float FourDecimals(float value);

// The number comparison of one line for a record's number.
bool DecideNumber(int op, bool blank, float number, float reference);

// The text comparison of one line for a record's trimmed text `raw`. A blank test looks
// at the record's text alone; otherwise `equal()` (the two texts the same ignoring case)
// is asked only when neither text reads as the missing marker.
template <typename Equal>
bool DecideText(int op, bool blank, QByteArrayView raw, bool referenceMissing, Equal equal)
{
    if (blank) {
        // An empty text is as blank as the missing marker.
        const bool isBlank = raw.isEmpty() || ReadsAsMissing(raw);
        if (op == OpEqual)
            return isBlank;
        if (op == OpNotEqual)
            return !isBlank;
        return false;
    }
    if (op != OpEqual && op != OpNotEqual)
        return false;
    if (ReadsAsMissing(raw) || referenceMissing)
        return false;
    return equal() == (op == OpEqual);
}

// The date comparison of one line: "after" passes a date on or after the reference,
// "before" one before it; a date missing or before 1990 on either side never passes.
bool DecideDate(int op, int64_t date, int64_t reference, int64_t date1990);

// What a run reads of the companies: a line's value, a company's value of a field, its
// dates and alert events, and whether it is left out as an index.
class RecordValues {
public:
    RecordValues(CompanyTable& table, AlertTables* alerts, bool excludeIndexes);
    virtual ~RecordValues() = default;
    RecordValues(const RecordValues&) = delete;
    RecordValues& operator=(const RecordValues&) = delete;

    // The comparison value of a whole line (typed, or a reference company's value).
    LineValue LineValueOf(const FilterCriterion& line, Mode mode);
    // A company's value of a field as the catalog reads it; a number in its four-decimal form.
    LineValue ValueOf(int recordIndex, int fieldId, Mode mode);
    // A company date or an alert event's date; -1 where there is none.
    int64_t DateOf(int recordIndex, const CompanyRecord& record, int fieldId);
    // The company never passes: indexes are left out and it is one.
    bool Excluded(int recordIndex);
    int64_t Date1990() const { return m_date1990; }

protected:
    // The company's row of an alert table, nullptr when the table does not list it.
    virtual const uint8_t* AlertRecord(int recordIndex, const CompanyRecord& record, AlertTableKind table) = 0;
    const CompanyRecord& Record(int i) const { return m_table.Record(i); }

    CompanyTable& m_table;
    AlertTables* m_alerts;  // nullptr: the alert tables are not available
    bool m_excludeIndexes;
    int64_t m_date1990;

private:
    int FindReference(const FilterCriterion& line) const;

    std::vector<signed char> m_excluded;  // per record, -1 not decided yet
};

// Runs lines 0 .. lineCount-1 with the alert tables (nullptr where they could not be
// read), sets the records' passing flags and returns how many records each line left
// passing; `before` receives every record's flag as it was.
using LinesRun = std::function<std::vector<int>(AlertTables* alerts, int lineCount, std::vector<int16_t>& before)>;

// The steps around a run of the lines: the first connector, the alert tables read when
// a line needs them, the "nothing passed" restore and message, the rows rebuilt.
FilterRunResult RunFilterWith(AlertTables& alerts, const QString& dataFolder, CompanyTable& table,
                              CriteriaTable& criteria, const LinesRun& runLines);

} // namespace filterrun
