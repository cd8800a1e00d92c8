/*
 * Turns the company table into delimited text: a sheet of chosen companies and columns, and three
 * history texts whose values come from tables in the data folder. ChooseCompanies yields record
 * indexes, and the exporters look these up again with table.Record, so they need the same table
 * the choice was made from. In the sheet, a per-column format table decides how each stored value
 * becomes text; number cells go through a stack buffer and text cells through quoting.
 * SpreadsheetBytes returns encoded bytes, while the history functions return a QString that still
 * has to be encoded. The stop callback is asked once per company, so a stop takes effect between
 * companies.
 */
#include "companydb/core/CompanyExport.h"

#include "companydb/core/CellFormat.h"
#include "companydb/core/DataTable.h"
#include "platform/core/Missing.h"
#include "platform/core/Text1252.h"

#include <QDateTime>
#include <QFile>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

namespace companyexport {
namespace {

// An empty callback counts as "keep going", so callers that need no cancelling can pass one
// without a function inside.
bool Halted(const ExportStopped& stopped) { return stopped && stopped(); }

// The history exports return this in place of their own result, so the text gathered before the
// stop is dropped. SpreadsheetBytes instead keeps the rows it has finished.
HistoryText Stopped()
{
    HistoryText out;
    out.result = Result::Fail(QString::fromLatin1(kExportStoppedMessage));
    return out;
}

// Each value fixes both the type read from the record and the text made from it. Hundredths,
// Tenths and Int16F2 all read an int16_t, for example, but scale it differently before writing two
// decimals. A new value needs a case in FormatNumberInto.
enum class Fmt : uint8_t {
    F2, Name, Text, Exchange, Char, Date, Date1970, TimeHM, Int16, Int32, Hundredths, Tenths, Int16F2, Int32F1, Times100,
    F4, F3, F0, F6, F1
};

// Both ends are inclusive, so a single column has first equal to last. Ids must stay below
// kColumnCount, because Formats() uses them as indexes without a check.
struct Span {
    int first, last;
    Fmt fmt;
};

// Every column not named here is a float written with two decimals.
constexpr Span kSpans[] = {
    {1, 1, Fmt::Name}, {2, 3, Fmt::Text}, {179, 179, Fmt::Text}, {198, 198, Fmt::Text}, {201, 203, Fmt::Text},
    {204, 204, Fmt::Exchange}, {206, 206, Fmt::Text}, {208, 208, Fmt::Text},
    {0, 0, Fmt::Char}, {272, 274, Fmt::Char}, {276, 276, Fmt::Char},
    {19, 19, Fmt::Date}, {94, 94, Fmt::Date}, {210, 210, Fmt::Date}, {275, 275, Fmt::Date1970}, {287, 287, Fmt::TimeHM},
    {4, 5, Fmt::Int16}, {180, 184, Fmt::Int16},
    {205, 205, Fmt::Int32}, {207, 207, Fmt::Int32}, {209, 209, Fmt::Int32}, {284, 284, Fmt::Int32}, {288, 288, Fmt::Int32},
    {56, 56, Fmt::Hundredths}, {58, 58, Fmt::Hundredths}, {61, 62, Fmt::Hundredths}, {67, 71, Fmt::Hundredths},
    {79, 79, Fmt::Hundredths}, {82, 83, Fmt::Hundredths}, {123, 125, Fmt::Hundredths}, {132, 137, Fmt::Hundredths},
    {177, 177, Fmt::Hundredths}, {185, 187, Fmt::Hundredths}, {199, 200, Fmt::Hundredths},
    {73, 73, Fmt::Tenths}, {78, 78, Fmt::Tenths}, {192, 192, Fmt::Tenths},
    {159, 161, Fmt::Int16F2}, {278, 282, Fmt::Int32F1}, {80, 80, Fmt::Times100},
    {6, 6, Fmt::F4}, {10, 11, Fmt::F4}, {252, 271, Fmt::F4}, {277, 277, Fmt::F4},
    {24, 24, Fmt::F3}, {138, 138, Fmt::F0}, {250, 250, Fmt::F6},
    {7, 8, Fmt::F1}, {13, 15, Fmt::F1}, {20, 23, Fmt::F1}, {25, 48, Fmt::F1}, {96, 97, Fmt::F1}, {99, 104, Fmt::F1},
    {106, 120, Fmt::F1}, {126, 128, Fmt::F1}, {171, 173, Fmt::F1}, {215, 221, Fmt::F1}, {224, 227, Fmt::F1},
    {229, 231, Fmt::F1}, {236, 240, Fmt::F1}, {249, 249, Fmt::F1}, {283, 283, Fmt::F1},
};

// Expands the spans into one entry per column id, so a lookup is a plain index. The table is built
// on the first call and shared afterwards.
const std::array<Fmt, kColumnCount>& Formats()
{
    static const std::array<Fmt, kColumnCount> table = [] {
        std::array<Fmt, kColumnCount> t;
        // The default has to be filled in before the spans are applied. Column 9, which lies in no
        // span, keeps F2, while column 10 is overwritten with F4. If two spans overlapped, the
        // later one would win.
        t.fill(Fmt::F2);
        for (const Span& s : kSpans)
            for (int c = s.first; c <= s.last; ++c)
                t[size_t(c)] = s.fmt;
        return t;
    }();
    return table;
}

// Copies the bytes at the catalog's offset, which avoids alignment and aliasing trouble with a
// cast pointer. The number of bytes comes from T and not from info.size, so the caller must pick
// the T that matches the stored field.
template <typename T>
T LoadField(const CompanyRecord& record, const ColumnInfo& info)
{
    T v;
    std::memcpy(&v, reinterpret_cast<const char*>(&record) + info.offset, sizeof v);
    return v;
}

// Local date or time of a 32-bit time: "MM/dd/yyyy", "MMM/dd/yyyy" or "HH:mm".
enum class TimeText { Date, MonthNameDate, HourMinute };
// Uses the time zone of the running machine, so the same stored time can give another date or hour
// elsewhere. Month names come from the fixed table and not from the locale. A time that cannot be
// converted gives an empty string.
QString LocalTime(int32_t t, TimeText kind)
{
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t secs = t;
    std::tm tm{};
    if (!localtime_r(&secs, &tm))
        return {};
    char buf[32];
    switch (kind) {
    case TimeText::Date:
        std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
        break;
    case TimeText::MonthNameDate:
        std::snprintf(buf, sizeof buf, "%s/%02d/%04d", kMonths[tm.tm_mon], tm.tm_mday, tm.tm_year + 1900);
        break;
    case TimeText::HourMinute:
        std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour, tm.tm_min);
        break;
    }
    return QString::fromLatin1(buf);
}

// Fixed-point text with '.' whatever the locale (what "%.Nf" gives in the C locale).
QString Fixed(double v, int decimals)
{
    // The result is not zero-terminated, so the length comes from r.ptr. A number too long for the
    // buffer gives an empty string, not cut-off digits.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? QString::fromLatin1(buf, r.ptr - buf) : QString();
}

// The float of a column as stored (the catalog says which columns hold floats).
bool FloatOf(const CompanyRecord& record, const ColumnInfo& info, float& v)
{
    // False covers both a column that does not hold a float and a missing value; FormatNumberInto
    // writes an empty cell for either. The type check comes first so that other data is not read
    // as a float.
    if (info.type != FieldType::Float)
        return false;
    v = LoadField<float>(record, info);
    return !IsMissing(v);
}

QString DisplayName(const CompanyRecord& record) { return text1252::TrimRight(CompanyRecord::Text(record.name)); }
QString Ticker(const CompanyRecord& record) { return text1252::TrimRight(CompanyRecord::Text(record.ticker)); }

} // namespace

// This and the next two functions share one code: 0 is comma and any other value is tab. They must
// change together, or the file's extension and dialog filter would no longer match its contents.
QChar DelimiterChar(int delimiter) { return delimiter == 0 ? QLatin1Char(',') : QLatin1Char('\t'); }
QString DefaultExtension(int delimiter) { return delimiter == 0 ? QStringLiteral("csv") : QStringLiteral("txt"); }
QString FileFilter(int delimiter)
{
    return delimiter == 0 ? QStringLiteral("Comma Separated Values (*.csv);;All Files (*)")
                          : QStringLiteral("Tab delimited (*.txt);;All Files (*)");
}

// Quotes a field just when it holds the delimiter, a quote or a line break, and doubles the quotes
// inside. With a comma as delimiter, 5" pipe, steel becomes "5"" pipe, steel". In a tab-delimited
// file a comma alone causes no quoting.
QString QuoteField(const QString& text, QChar delimiter)
{
    if (!text.contains(delimiter) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString out = text;
    out.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// Delimiters go between fields, so an empty field still holds its place in the line. The line end
// is CR LF on every platform, so the file must not be written in a mode that translates line ends
// again.
QString JoinLine(const QStringList& fields, QChar delimiter)
{
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i)
            line += delimiter;
        line += QuoteField(fields[i], delimiter);
    }
    return line + QLatin1String("\r\n");
}

QByteArray Encode(const QString& text) { return text1252::Encode(text); }

// Collects record indexes in display order, range by range. Overlapping ranges add a company more
// than once, since nothing is removed as a duplicate. The table as a whole contributes rows whose
// passing flag is 1, while a row range adds each visible row it covers without looking at that
// flag.
CompanyChoice ChooseCompanies(const CompanyTable& table, bool selectedOnly, const std::vector<SelectionRange>& ranges)
{
    CompanyChoice choice;
    const auto& visible = table.VisibleRows();
    auto addPassing = [&] {
        for (int index : visible)
            if (table.Record(index).passing == 1)
                choice.records.push_back(index);
    };
    if (!selectedOnly) {
        addPassing();
        return choice;
    }
    if (ranges.empty()) {
        // Set just when there are no ranges at all. A selection made up of cell ranges also yields
        // no records, but it is reported through cellsSelected, so the caller can tell the two
        // apart.
        choice.nothingSelected = true;
        return choice;
    }
    for (const SelectionRange& r : ranges) {
        if (r.kind == SelectionRange::Cells) {
            choice.cellsSelected = true; // no companies; the spreadsheet export refuses the selection
            continue;
        }
        if (r.kind == SelectionRange::Table) {
            addPassing();
            continue;
        }
        // Selection rows count from 1 and visible counts from 0, hence the row - 1. Both ends are
        // clamped: with two visible rows, a range from 0 to 5 gives rows 1 and 2, that is
        // visible[0] and visible[1].
        for (int row = std::max(r.top, 1); row <= r.bottom && row <= int(visible.size()); ++row)
            choice.records.push_back(visible[size_t(row - 1)]);
    }
    return choice;
}

namespace {

// Needs a buffer of at least 63 bytes and adds no terminator; the caller uses the returned length.
// A number that does not fit returns 0, which reads as an empty cell.
int FixedInto(char* buf, double v, int decimals)
{
    const auto r = std::to_chars(buf, buf + 63, v, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? int(r.ptr - buf) : 0;
}

// The result needs no error check, because the longest long takes far fewer than 63 characters.
int IntInto(char* buf, long v)
{
    const auto r = std::to_chars(buf, buf + 63, v);
    return int(r.ptr - buf);
}

// The text holds digits, separators and English month names, so each character fits in one byte. A
// time that LocalTime cannot convert gives length 0.
int TimeInto(char* buf, int32_t t, TimeText kind)
{
    const QString text = LocalTime(t, kind);
    for (qsizetype i = 0; i < text.size(); ++i)
        buf[i] = char(text[i].toLatin1());
    return int(text.size());
}

// The value of a number, date or time column written into `buf` (64 bytes); its length,
// 0 for a missing value, -1 for the text and flag columns (FormatExportValue makes those).
int FormatNumberInto(const CompanyRecord& record, ColumnId id, bool grid, char* buf)
{
    const ColumnInfo* info = FindColumn(id);
    // An unknown id becomes an empty cell. The check has to stay ahead of Formats()[id], which
    // does no bounds check of its own.
    if (!info)
        return 0;
    float f = 0;
    const Fmt fmt = Formats()[size_t(id)];
    switch (fmt) {
    case Fmt::Name:
    case Fmt::Text:
    case Fmt::Exchange:
    case Fmt::Char:
        // Distinct from 0, which means a finished but empty cell. Callers test for n >= 0 and
        // build the text themselves otherwise.
        return -1;
    case Fmt::Date:
    case Fmt::Date1970: {
        const int32_t t = LoadField<int32_t>(record, *info);
        if (IsMissing(t))
            return 0;
        // Month names are used just for Fmt::Date in grid style; Date1970 columns keep the numeric
        // month in both styles.
        const int n = TimeInto(buf, t, grid && fmt == Fmt::Date ? TimeText::MonthNameDate : TimeText::Date);
        // Any date whose text falls in 1970 is treated as no date and left empty. The test works
        // on the formatted local date, so it follows the machine's time zone.
        if (fmt == Fmt::Date1970 && std::string_view(buf, size_t(n)).find("1970") != std::string_view::npos)
            return 0;
        return n;
    }
    case Fmt::TimeHM: {
        const int32_t t = LoadField<int32_t>(record, *info);
        return IsMissing(t) ? 0 : TimeInto(buf, t, TimeText::HourMinute);
    }
    case Fmt::Int16: {
        const int16_t v = LoadField<int16_t>(record, *info);
        return IsMissing(v) ? 0 : IntInto(buf, v);
    }
    case Fmt::Int32: {
        const int32_t v = LoadField<int32_t>(record, *info);
        if (IsMissing(v))
            return 0;
        // Column 284 is the one Int32 column whose text depends on the style: 1500 becomes
        // "1500.0" in grid style and "1500" otherwise.
        return grid && id == 284 ? FixedInto(buf, double(v), 1) : IntInto(buf, v);
    }
    case Fmt::Hundredths:
    case Fmt::Tenths: {
        const int16_t v = LoadField<int16_t>(record, *info);
        if (IsMissing(v))
            return 0;
        // The stored integer carries an implied decimal point. A Hundredths value of 1234 becomes
        // "12.34" and a Tenths value of 125 becomes "12.50"; both are written with two decimals.
        // The missing test above must run on the raw integer, before scaling.
        const float scale = fmt == Fmt::Hundredths ? 0.01f : 0.1f;
        return FixedInto(buf, double(float(v) * scale), 2);
    }
    case Fmt::Int16F2: {
        const int16_t v = LoadField<int16_t>(record, *info);
        return IsMissing(v) ? 0 : FixedInto(buf, double(v), 2);
    }
    case Fmt::Int32F1: {
        const int32_t v = LoadField<int32_t>(record, *info);
        return IsMissing(v) ? 0 : FixedInto(buf, double(v), 1);
    }
    // The scaling happens in double after the missing test, so a stored 0.125 is written as
    // "12.50".
    case Fmt::Times100: return FloatOf(record, *info, f) ? FixedInto(buf, double(f) * 100.0, 2) : 0;
    case Fmt::F4: return FloatOf(record, *info, f) ? FixedInto(buf, double(f), 4) : 0;
    case Fmt::F3: return FloatOf(record, *info, f) ? FixedInto(buf, double(f), 3) : 0;
    case Fmt::F0:
        if (!FloatOf(record, *info, f))
            return 0;
        // The two styles differ for fractions: grid style cuts them off, the other rounds. A value
        // of 2.7 gives "2" in grid style and "3" otherwise.
        return grid ? IntInto(buf, long(f)) : FixedInto(buf, double(f), 0);
    case Fmt::F6: return FloatOf(record, *info, f) ? FixedInto(buf, double(f), 6) : 0;
    case Fmt::F1: return FloatOf(record, *info, f) ? FixedInto(buf, double(f), 1) : 0;
    case Fmt::F2: return FloatOf(record, *info, f) ? FixedInto(buf, double(f), 2) : 0;
    }
    return 0;
}

} // namespace

// Tries the number formatter first and handles the text and flag columns itself. The result is not
// quoted; a caller that writes it into a delimited line must pass it through QuoteField, as
// SpreadsheetBytes does.
QString FormatExportValue(const CompanyRecord& record, ColumnId id, bool grid)
{
    const ColumnInfo* info = FindColumn(id);
    if (!info)
        return {};
    char buf[64];
    const int n = FormatNumberInto(record, id, grid, buf);
    if (n >= 0)
        return QString::fromLatin1(buf, n);
    // The code comes from ShownExchangeCode and not straight from the column's bytes, so this case
    // has to come before the general text case below.
    if (Formats()[size_t(id)] == Fmt::Exchange)
        return text1252::TrimRight(ShownExchangeCode(record));
    if (Formats()[size_t(id)] == Fmt::Char) {
        const char c = LoadField<char>(record, *info);
        // The cast to uchar keeps bytes of 128 and above from turning negative before they become
        // a character. A zero byte or a blank gives an empty string.
        return c ? QString(QChar(uchar(c))).trimmed() : QString();
    }
    // Text fields have a fixed width, so the catalog's size is passed to bound the read within the
    // record.
    return text1252::TrimRight(text1252::FromField(reinterpret_cast<const char*>(&record) + info->offset, size_t(info->size)));
}

// Builds the sheet as bytes and skips the QString step for number cells, which make up most column
// formats. After a stop it returns the whole rows written so far, with nothing in the bytes to
// mark them as partial, so the caller has to keep track of the stop.
QByteArray SpreadsheetBytes(const CompanyTable& table, const std::vector<int>& records,
                            const std::vector<ColumnId>& columns, const QStringList& headers, QChar delimiter, bool grid,
                            const ExportStopped& stopped)
{
    QByteArray out;
    // Seven bytes per cell is an estimate to cut down on reallocation, with one extra row for the
    // headings. The buffer still grows if the rows turn out longer.
    out.reserve(qsizetype(records.size() + 1) * qsizetype(columns.size()) * 7);
    if (!headers.isEmpty())
        out += Encode(JoinLine(headers, delimiter));
    const char d = char(delimiter.toLatin1());
    char buf[64];
    for (int index : records) {
        if (Halted(stopped))
            break;
        const CompanyRecord& record = table.Record(index);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i)
                out += d;
            const int n = FormatNumberInto(record, columns[i], grid, buf);
            // Numbers, dates and times are appended without quoting, because their text cannot
            // contain a comma, tab, quote or line break. A delimiter that can occur in them, such
            // as '/' or '.', would break this shortcut. Length 0 appends nothing and leaves an
            // empty cell.
            if (n >= 0)
                out.append(buf, n);
            else
                out += Encode(QuoteField(FormatExportValue(record, columns[i], grid), delimiter));
        }
        out += "\r\n";
    }
    return out;
}

// History ------------------------------------------------------------------------------

QStringList MonthlyHeadingDates(int32_t stampSeconds)
{
    static constexpr int kLastDay[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Starts in the stamp's month ten years earlier and gives the last day of each month from
    // there. A stamp in November 2021 yields 11/30/2011, 12/31/2011, 1/31/2012 and then 2/29/2012.
    // The stamp is read in local time.
    const QDate date = QDateTime::fromSecsSinceEpoch(stampSeconds).date();
    int month = date.month();
    int year = date.year() - 10;
    QStringList out;
    for (int k = 0; k < kMonthlyValues; ++k) {
        const int day = month == 2 && year % 4 == 0 ? 29 : kLastDay[month - 1];
        out.append(QStringLiteral("%1/%2/%3").arg(month).arg(day).arg(year));
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    return out;
}

// Pairs each label with its index into the record's series. The array order is the order of the
// output lines and differs from the series order: "Operating Income" is the third line but reads
// series 22. Reordering rows is harmless to the values as long as each pair stays together.
const std::array<AnnualRow, kAnnualSeriesCount>& AnnualRows()
{
    static const std::array<AnnualRow, kAnnualSeriesCount> rows{{
        {"Price", 0}, {"Revenues", 1}, {"Operating Income", 22}, {"Operating Margin", 2}, {"Net Profit Margin", 6},
        {"Depreciation", 3}, {"Working Capital", 7}, {"Cashflow per shr", 10}, {"Dividends Declared per shr", 11},
        {"Capital Spending per shr", 12}, {"Revenues per shr", 13}, {"Avg Annual PE Ratio", 14},
        {"Relative PE Ratio", 15}, {"Avg Annual Dividend", 16}, {"Return Total Capital", 17},
        {"Return Shareholders Equity", 18}, {"Retained To Common Equity", 19}, {"All Dividends To Net Profit", 20},
        {"Employees", 21}, {"Net Profit", 4}, {"Income Tax Rate", 5}, {"Earnings Before Extras", 24},
        {"Earnings per shr", 23}, {"Long Term Debt", 8}, {"Total Loans", 25}, {"Total Assets", 26},
        {"Preferred Dividends", 27}, {"Common Dividends", 28}, {"Common Shareholder Equity", 29},
        {"Book Value per shr", 30}, {"Shareholder Equity", 9}, {"Preferred Equity", 31},
        {"Common Shares Outstanding", 33}, {"Average Shares Outstanding", 32}, {"Beta", 34}, {"Alpha", 35},
        {"Std Dev", 36},
    }};
    return rows;
}

namespace {

QString Path(const QString& folder, const char* name) { return folder + QLatin1Char('/') + QLatin1String(name); }

// Opens a table for an export; the message names what could not be opened.
Result OpenTable(DataTable& t, const QString& folder, const char* name, int recordSize, const QString& what)
{
    // The index is tested before the data file, so the message names the first one that failed.
    // With what set to "Annual History", the text is "Annual History Index File could not be
    // opened."
    if (!t.Open(folder, QString::fromLatin1(name), recordSize))
        return Result::Fail(what + QStringLiteral(" Index File could not be opened."));
    if (!t.DataExists())
        return Result::Fail(what + QStringLiteral(" Data File could not be opened."));
    return Result::Ok();
}

} // namespace

// Writes one line per company, with its monthly values rescaled so that the last month equals the
// record's reference value.
HistoryText MonthlyPricesText(const QString& dataFolder, const CompanyTable& table, const std::vector<int>& records,
                              QChar d, bool headings, const ExportStopped& stopped)
{
    HistoryText out;
    DataTable ts;
    if (!ts.Open(dataFolder, QStringLiteral("ts"), kTimeSeriesRecordSize)) {
        out.result = Result::Fail(QString::fromLatin1(kMonthlyIndexMessage));
        return out;
    }
    if (!ts.DataExists()) {
        out.result = Result::Fail(QString::fromLatin1(kMonthlyDataMessage));
        return out;
    }
    // The heading dates are derived from ts.Head(), so the table must already be open here.
    if (headings)
        out.text += JoinLine(QStringList{QStringLiteral("Name"), QStringLiteral("Ticker")} + MonthlyHeadingDates(ts.Head()), d);
    MonthlySeriesRecord rec;
    for (int index : records) {
        if (Halted(stopped))
            return Stopped();
        const CompanyRecord& company = table.Record(index);
        QStringList fields{DisplayName(company), Ticker(company)};
        // Zero doubles as the mark for "no usable scale". It stays when the company has no record,
        // when its last month is missing or zero, or when the reference value is missing; each
        // month is then written as a blank.
        double scale = 0;
        if (ts.Read(company.id, rec)) {
            const float last = rec.monthValues[kMonthlyValues - 1];
            // The test against zero guards the division. With a last month of 40 and a reference
            // value of 50 the scale is 1.25, so a month stored as 20 is written as "25.00" and the
            // last month as "50.00".
            if (!IsMissing(last) && last != 0 && !IsMissing(rec.referenceValue))
                scale = double(rec.referenceValue) / double(last);
        }
        for (int k = 0; k < kMonthlyValues; ++k) {
            const double v = scale == 0 ? 0 : double(rec.monthValues[k]) * scale;
            // A product of zero or less is written as a single space, which keeps the column in
            // place.
            fields.append(v > 0 ? Fixed(v, 2) : QStringLiteral(" "));
        }
        out.text += JoinLine(fields, d);
    }
    return out;
}

// Writes one line per entry of AnnualRows for each company, with the years across. A company
// without a record still gets its lines, with blanks for values.
HistoryText AnnualDataText(const QString& dataFolder, const CompanyTable& table, const std::vector<int>& records,
                           QChar d, bool headings, const ExportStopped& stopped)
{
    HistoryText out;
    DataTable income;
    out.result = OpenTable(income, dataFolder, "income", kIncomeRecordSize, QStringLiteral("Annual History"));
    if (!out.result)
        return out;
    const QByteArray labelBytes = [&] {
        QFile f(Path(dataFolder, "label.kwd"));
        return f.open(QIODevice::ReadOnly) ? f.read(sizeof(AnnualColumnLabels)) : QByteArray();
    }();
    // The label file is required even when headings are off. A shorter file is refused, because
    // the memcpy below takes the full size of the structure; extra bytes at the end are ignored.
    if (labelBytes.size() < qsizetype(sizeof(AnnualColumnLabels))) {
        out.result = Result::Fail(QStringLiteral("Annual History Label File could not be opened."));
        return out;
    }
    AnnualColumnLabels labels;
    std::memcpy(&labels, labelBytes.constData(), sizeof labels);
    if (headings) {
        QStringList fields{QStringLiteral("Company"), QStringLiteral("Ticker"), QStringLiteral("Field")};
        for (int j = 0; j < kAnnualColumns; ++j)
            fields.append(text1252::TrimRight(text1252::FromField(labels.labels[j], 21)));
        out.text += JoinLine(fields, d);
    }
    AnnualDataRecord rec;
    for (int index : records) {
        if (Halted(stopped))
            return Stopped();
        const CompanyRecord& company = table.Record(index);
        // rec is reused for each company, so its contents count just when Read succeeded. Without
        // the has test, a company with no record could show the previous company's figures.
        const bool has = income.Read(company.id, rec);
        for (const AnnualRow& row : AnnualRows()) {
            QStringList fields{DisplayName(company), Ticker(company), QString::fromLatin1(row.label)};
            for (int j = 0; j < kAnnualColumns; ++j) {
                double v = MISSING_DOUBLE;
                // Employees go through their own accessor and are tested for missing before the
                // conversion to double, then mapped to MISSING_DOUBLE so that one test below
                // serves all series.
                if (has)
                    v = row.series == kAnnualEmployeesSeries ? (IsMissing(rec.Employees(j)) ? MISSING_DOUBLE : double(rec.Employees(j)))
                                                             : double(rec.series[row.series][j]);
                // Series 0 and 1, labelled Price and Revenues, get four decimals; the others get
                // two.
                const bool wide = row.series == 0 || row.series == 1;
                fields.append(IsMissing(v) ? QStringLiteral(" ") : Fixed(v, wide ? 4 : 2));
            }
            out.text += JoinLine(fields, d);
        }
    }
    return out;
}

// Writes three blocks per company: sales, EPS and dividends. A block with data has a line of
// column labels followed by kQuarterRows lines; a company without a record gets just the
// kQuarterRows lines, so the number of lines per company varies.
HistoryText QuarterlyDataText(const QString& dataFolder, const CompanyTable& table, const std::vector<int>& records,
                              QChar d, bool headings, const ExportStopped& stopped)
{
    HistoryText out;
    DataTable quarter;
    out.result = OpenTable(quarter, dataFolder, "quarter", kQuarterRecordSize, QStringLiteral("Quarterly Data"));
    if (!out.result)
        return out;
    if (headings)
        out.text += JoinLine({QStringLiteral("Name"), QStringLiteral("Ticker"), QStringLiteral("Field"),
                              QStringLiteral("Year"), QStringLiteral("Qtr 1"), QStringLiteral("Qtr 2"),
                              QStringLiteral("Qtr 3"), QStringLiteral("Qtr 4"), QStringLiteral("FY")},
                             d);
    static const char* const kBlocks[3] = {"Sales", "EPS", "Dividends"};
    QuarterlyDataRecord rec;
    for (int index : records) {
        if (Halted(stopped))
            return Stopped();
        const CompanyRecord& company = table.Record(index);
        const bool has = quarter.Read(company.id, rec);
        // The order must match kBlocks, since the same index b picks both the label and the data.
        const QuarterlyBlock* blocks[3] = {&rec.sales, &rec.eps, &rec.dividends};
        for (int b = 0; b < 3; ++b) {
            const QString label = QString::fromLatin1(kBlocks[b]);
            if (!has) {
                for (int r = 0; r < kQuarterRows; ++r) {
                    // These placeholder lines carry N/A in place of the name and ticker, so a
                    // company without quarterly data cannot be identified from them.
                    QStringList fields{QStringLiteral("N/A"), QStringLiteral("N/A"), label, QStringLiteral(" ")};
                    for (int c = 0; c < kQuarterColumns; ++c)
                        fields.append(QStringLiteral(" "));
                    out.text += JoinLine(fields, d);
                }
                continue;
            }
            const QuarterlyBlock& block = *blocks[b];
            QStringList head{DisplayName(company), Ticker(company), label, QStringLiteral("Year")};
            // The labels come from the block itself, so they can differ between companies and
            // blocks. Each is a 15-byte field with trailing blanks removed.
            for (int c = 0; c < kQuarterColumns; ++c)
                head.append(text1252::TrimRight(text1252::FromField(block.columnLabels[c], 15)));
            out.text += JoinLine(head, d);
            for (int r = 0; r < kQuarterRows; ++r) {
                QStringList fields{DisplayName(company), Ticker(company), label, QString::number(block.years[r])};
                for (int c = 0; c < kQuarterColumns; ++c) {
                    const float v = block.values[r][c];
                    fields.append(IsMissing(v) ? QStringLiteral(" ") : Fixed(double(v), 2));
                }
                out.text += JoinLine(fields, d);
            }
        }
    }
    return out;
}

} // namespace companyexport
