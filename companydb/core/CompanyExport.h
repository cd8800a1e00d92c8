#pragma once
// Spreadsheet text of the company list: the chosen companies with the displayed
// columns, and the rows of the annual, monthly and quarterly history tables. Pure
// text building; the dialogs ask for the file and save the bytes through SafeSave.
//
// Lines end with CR LF; text is Windows-1252; numbers use '.' whatever the locale.
// A field that holds the delimiter, a quote or a line break is quoted (quotes
// doubled), so every line has the same number of fields and names keep their commas.
// A missing value (-9999 / -9999.0 as stored) is written as an empty field.
#include "companydb/core/CompanyTable.h"
#include "companydb/core/FieldCatalog.h"
#include "companydb/core/HistoryRecords.h"
#include "platform/core/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

namespace companyexport {

enum class ExportKind { Spreadsheet = 0, MonthlyPrices = 1, AnnualData = 2, QuarterlyData = 3 };

// 0 comma, 1 tab (the profile's "Delimiter").
QChar DelimiterChar(int delimiter);
QString DefaultExtension(int delimiter);   // "csv" or "txt"
QString FileFilter(int delimiter);          // for the save dialog

// One field, quoted when it holds the delimiter, a quote, CR or LF.
QString QuoteField(const QString& text, QChar delimiter);
// Fields joined by the delimiter, ended by CR LF.
QString JoinLine(const QStringList& fields, QChar delimiter);
// The file image of lines built by JoinLine.
QByteArray Encode(const QString& text);

// What the user selected in the list's grid, in the grid's own order.
struct SelectionRange {
    enum Kind { Rows, Table, Cells } kind = Rows;
    int top = 0;     // first and last grid row of a Rows range (1-based)
    int bottom = -1;
};

struct CompanyChoice {
    std::vector<int> records;  // record indexes of the table, in output order
    bool nothingSelected = false; // Selected Only with no selection
    bool cellsSelected = false;   // a range of cells or columns was selected (it gives no company)
};

// All: the visible rows whose record passes. Selected Only: the ranges in order; a row in
// several ranges is chosen once per range; a range of cells or columns gives none.
CompanyChoice ChooseCompanies(const CompanyTable& table, bool selectedOnly, const std::vector<SelectionRange>& ranges);

inline constexpr const char* kNoSelectionMessage =
    "No companies have been selected. To select a company click on the row header. To select multiple companies hold "
    "the CTRL key down and click on the row header. (See Help for more info)";
inline constexpr const char* kCellsSelectedMessage =
    "No companies have been selected. To select a company click on the row header. To select multiple companies hold "
    "the CTRL or SHIFT key down and click on the row header. (See Help for more info)";
inline constexpr const char* kManyColumnsMessage =
    "Note: Many programs, such as Microsoft Excel(tm), are limited to 256 columns.\n\n You currently have %d columns. "
    "\n\n Do you wish to continue.";
inline constexpr const char* kCannotOpenMessage = "Cannot open export file";
// Said when a stop ended an export before its file was written.
inline constexpr const char* kExportStoppedMessage = "The export was stopped before it was complete; no file was written.";

// Asked between the companies of an export: true ends it there.
using ExportStopped = std::function<bool()>;

// True when the column count calls for the 256-column question.
inline bool NeedsColumnQuestion(int columns) { return columns > 255; }

// Value of one column as the exports write it. `grid` selects the list-grid export's few
// differences (dates as "%b/%d/%Y", column 138 as a whole number, 284 with one decimal).
QString FormatExportValue(const CompanyRecord& record, ColumnId id, bool grid = false);

// The whole spreadsheet export as the file's bytes: the heading line (when `headers` is
// not empty) and the rows of `records` (indexes into the table). Once `stopped` says so it
// returns what it has: its caller writes nothing then.
QByteArray SpreadsheetBytes(const CompanyTable& table, const std::vector<int>& records,
                            const std::vector<ColumnId>& columns, const QStringList& headers, QChar delimiter,
                            bool grid = false, const ExportStopped& stopped = {});

// History exports. `dataFolder` holds the tables; the result is the file text or the
// message to show (a table that cannot be opened, or kExportStoppedMessage once `stopped`
// said so).
struct HistoryText {
    Result result;
    QString text;
};

// Monthly heading dates: 121 month ends from the stamp's month ten years back to it.
QStringList MonthlyHeadingDates(int32_t stampSeconds);

HistoryText MonthlyPricesText(const QString& dataFolder, const CompanyTable& table, const std::vector<int>& records,
                              QChar delimiter, bool headings, const ExportStopped& stopped = {});
HistoryText AnnualDataText(const QString& dataFolder, const CompanyTable& table, const std::vector<int>& records,
                           QChar delimiter, bool headings, const ExportStopped& stopped = {});
HistoryText QuarterlyDataText(const QString& dataFolder, const CompanyTable& table, const std::vector<int>& records,
                              QChar delimiter, bool headings, const ExportStopped& stopped = {});

// The 37 row labels of the annual export and the series each shows.
struct AnnualRow {
    const char* label;
    int series;
};
const std::array<AnnualRow, kAnnualSeriesCount>& AnnualRows();

inline constexpr const char* kMonthlyIndexMessage = "Monthly Time Series Index File could not be opened.";
inline constexpr const char* kMonthlyDataMessage = "Monthly Time Series Data File could not be opened.";

} // namespace companyexport
