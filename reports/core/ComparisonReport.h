#pragma once
// The comparison report's content: one row per column the company list shows (less the
// company name), one column per compared company, each value as the report writes it.
#include "companydb/core/CompanyRecord.h"
#include "companydb/core/FieldCatalog.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace comparison {

constexpr int kMaxCompanies = 10;

// How the report writes a field.
enum class ValueKind { None, Number, Text, Date, Icon, Title };

struct FieldRule {
    ValueKind kind = ValueKind::None;
    FieldType type = FieldType::Text;
    int offset = 0;      // byte offset in the record
    int size = 0;        // bytes
};
// The field of a column as the report reads it; kind None for the ids the report has no
// field for (210, 285-288, and anything outside 0-288).
FieldRule RuleOf(ColumnId id);

struct Cell {
    QString text;   // empty: the cell stays empty
    double number = 0;  // numbers: the exact figure `text` shows rounded
    bool numeric = false;
    int icon = 0;   // icon resource for icon cells ("#ICO(n)" in `text`)
};

// The value of one company's field. A number is the figure the company list shows for the
// column (FieldFigure: a float the shortest decimal that reads back as it, hundredths and
// tenths their whole number over 100 or 10), written as the list writes its figures ("%.7g",
// rounded half away from zero); a missing value (tested on the stored field) gives an empty
// cell;
// a date is "%m/%d/%Y" in local time, empty when it falls in 1970 or is no date.
Cell CellOf(const CompanyRecord& record, ColumnId id);

// The caption of a row: "News" for column 0, "Alerts" for 272, else the list's title.
QString RowCaption(ColumnId id, const QString& listTitle);

struct Report {
    std::vector<ColumnId> rowColumns;     // the column of each row, in the list's order
    QStringList captions;                 // one per row
    QStringList companyNames;             // one per company column
    std::vector<std::vector<Cell>> cells; // [company][row]
};

// Builds the report from the list's columns in display order with their titles and the
// compared companies (at most kMaxCompanies are taken).
Report Build(const std::vector<ColumnId>& listColumns, const QStringList& listTitles,
             const std::vector<const CompanyRecord*>& companies);

} // namespace comparison
