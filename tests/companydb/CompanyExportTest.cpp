/*
 * Checks the text exports of the company table: how single values are written, which companies are
 * chosen, the spreadsheet rows, and the monthly, annual and quarterly histories. Records are built
 * in memory, appended to a table and made visible with UpdateFilteredRows before an export uses
 * them. The history tests also write index and data files into a temporary folder, which the
 * export reads. Most delimited output is taken apart again by a separate reader here, so quoting
 * is judged by what a reader gets back. Each test builds its own table and files, and no state
 * passes between them.
 */
#include "companydb/core/CompanyExport.h"
#include "platform/core/Text1252.h"
#include "companydb/core/DataTable.h"
#include "platform/core/Missing.h"
#include "tests/common/TestUtil.h"
#include "tests/common/CompanyFixtures.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

namespace company_export_test {

using namespace companyexport;

namespace {

// A small RFC 4180 reader of the test's own: fields, quotes doubled inside quotes.
std::vector<QStringList> ParseCsv(const QString& text, QChar d)
{
    std::vector<QStringList> lines;
    QStringList fields;
    QString field;
    // The any flag tells whether something was read since the last line end. Text without a final
    // line break thus still gives its last line, while "a\r\n" gives one line and no empty second
    // one.
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        any = true;
        if (quoted) {
            // A doubled quote has to be tried before a closing one, since both begin with the same
            // character. "Smith, ""Big"" Co" in quotes reads back as Smith, "Big" Co.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == d) {
            fields.append(field);
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            // Only the pair \r\n outside quotes ends a line; a lone \r or \n is kept as part of
            // the field.
            fields.append(field);
            lines.push_back(fields);
            fields.clear();
            field.clear();
            any = false;
            ++i;
        } else {
            field += c;
        }
    }
    if (any)
        lines.push_back(fields + QStringList{field});
    return lines;
}

// Everything not set here is zero, which is a value and not a missing marker: an untouched Beta
// exports as 0.00. With passing at 1 the company counts among all companies in ChooseCompanies.
CompanyRecord Company(int32_t id, const char* name, const char* ticker)
{
    CompanyRecord r{};
    CompanyRecord::SetText(r.name, QString::fromLatin1(name));
    CompanyRecord::SetText(r.ticker, QString::fromLatin1(ticker));
    r.id = id;
    r.passing = 1;
    r.included = 1;
    return r;
}

// Copies exactly sizeof(T) bytes into the field, so T must be the column's stored type. Callers
// name it, because a plain -250 would be taken as an int and write four bytes over a two-byte
// field.
template <typename T>
void SetField(CompanyRecord& r, ColumnId id, T v)
{
    std::memcpy(testutil::FieldAddress(r, id), &v, sizeof v);
}

// Noon in local time keeps the day clear of midnight, so the exported date is the one given here.
int32_t Local(int y, int m, int d) { return int32_t(QDateTime(QDate(y, m, d), QTime(12, 0)).toSecsSinceEpoch()); }

QByteArray Bytes(const void* p, size_t n) { return QByteArray(static_cast<const char*>(p), qsizetype(n)); }

} // namespace

TEST(CompanyExport, ColumnValues)
{
    CompanyRecord r = Company(1, "A", "AA");
    SetField<float>(r, 9, -9999.5f);            // a value, not the marker
    SetField<int16_t>(r, 56, -250);             // hundredths
    SetField<int16_t>(r, 4, -9999);             // missing
    SetField<float>(r, 80, 0.125f);             // shown times 100
    SetField<int32_t>(r, 19, Local(1970, 4, 11));
    SetField<int32_t>(r, 275, Local(1970, 4, 11));
    SetField<int32_t>(r, 94, Local(2004, 1, 14));
    SetField<float>(r, 250, 2.5f);
    SetField<float>(r, 138, 7.6f);
    SetField<char>(r, 0, '1');
    SetField<float>(r, 7, MISSING_VALUE);

    struct Case {
        ColumnId id;
        bool grid;
        const char* text;
    };
    // The same stored time gives a date in column 19 and nothing in column 275. Column 138 depends
    // on the grid flag: 7.6 is rounded to 8 without it and cut to 7 with it.
    const Case cases[] = {
        {9, false, "-9999.50"}, {56, false, "-2.50"}, {4, false, ""}, {80, false, "12.50"},
        {19, false, "04/11/1970"}, {275, false, ""}, {94, false, "01/14/2004"}, {94, true, "Jan/14/2004"},
        {250, false, "2.500000"}, {138, false, "8"}, {138, true, "7"}, {0, false, "1"}, {7, false, ""},
        {1, false, "A"}, {2, false, "AA"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatExportValue(r, c.id, c.grid), QString::fromLatin1(c.text)) << c.id << (c.grid ? " grid" : "");
}

TEST(CompanyExport, EveryNumericColumnWritesItsMissingMarkerAsAnEmptyField)
{
    CompanyRecord r = Company(1, "A", "AA");
    for (ColumnId id = 0; id < kColumnCount; ++id) {
        const ColumnInfo* info = FindColumn(id);
        // Each type has its own marker and width. The continue in the default branch goes on to
        // the next column of the outer loop, so columns of other types are not formatted at all.
        switch (info->type) {
        case FieldType::Float: SetField<float>(r, id, MISSING_VALUE); break;
        case FieldType::Int16: SetField<int16_t>(r, id, MISSING_INT16); break;
        case FieldType::Int32:
        case FieldType::Time: SetField<int32_t>(r, id, MISSING_INT32); break;
        default: continue;
        }
        for (bool grid : {false, true})
            EXPECT_EQ(FormatExportValue(r, id, grid), QString()) << id;
    }
}

TEST(CompanyExport, NamesWithDelimitersQuotesAndCommasSurviveACsvReader)
{
    CompanyTable table;
    testutil::Append(table, Company(1, "Smith, \"Big\" Co", "SBC"));
    testutil::Append(table, Company(2, "Plain Inc", "PL"));
    table.UpdateFilteredRows();
    const std::vector<ColumnId> columns{1, 2, 9};
    for (int delimiter : {0, 1}) {
        const QChar d = DelimiterChar(delimiter);
        // The export yields Windows-1252 bytes, which are decoded before the reader sees them.
        const QString text =
            text1252::Decode(SpreadsheetBytes(table, {0, 1}, columns, {"Company Name", "Ticker, Symbol", "Beta"}, d));
        const auto lines = ParseCsv(text, d);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], (QStringList{"Company Name", "Ticker, Symbol", "Beta"}));
        EXPECT_EQ(lines[1], (QStringList{"Smith, \"Big\" Co", "SBC", "0.00"}));
        EXPECT_EQ(lines[2], (QStringList{"Plain Inc", "PL", "0.00"}));
        // The last row ends with a line break too; the reader adds no line for it, so the count
        // above stays at the heading and two companies.
        EXPECT_TRUE(text.endsWith("\r\n"));
    }
}

// Both exports write the exchange code the list shows, never the stored "OTC " or nothing.
TEST(CompanyExport, TheExchangeCodeIsTheOneTheListShows)
{
    CompanyTable table;
    // Pairs of ticker and stored exchange code. Only NYA comes out with its stored code, without
    // the trailing blank; the other three show something else, so copying the stored text would
    // fail.
    const char* stored[][2] = {{"OTA", "OTC "}, {"NOC", ""}, {"NYA", "NYS "}, {"ANVB", "NDQ "}};
    for (int i = 0; i < 4; ++i) {
        CompanyRecord r = Company(1 + i, "C", stored[i][0]);
        std::strcpy(r.exchangeCode, stored[i][1]);
        testutil::Append(table, r);
    }
    table.UpdateFilteredRows();
    // The heading list is empty, so the output starts with the first company and has no heading
    // row.
    for (bool grid : {false, true})
        EXPECT_EQ(SpreadsheetBytes(table, {0, 1, 2, 3}, {2, 204}, {}, QLatin1Char(','), grid).toStdString(),
                  "OTA,NDS\r\nNOC,BB\r\nNYA,NYS\r\nANVB,BB\r\n")
            << grid;
}

TEST(CompanyExport, ChoosesCompanies)
{
    CompanyTable table;
    for (int i = 0; i < 6; ++i)
        testutil::Append(table, Company(100 + i, "C", "T"));
    table.UpdateFilteredRows();
    table.Record(1).passing = 2; // visible but not passing: left out of All, kept in a row selection

    EXPECT_EQ(ChooseCompanies(table, false, {}).records, (std::vector<int>{0, 2, 3, 4, 5}));
    // An empty selection is reported through nothingSelected, so it can be told apart from a
    // choice of all companies.
    EXPECT_TRUE(ChooseCompanies(table, true, {}).nothingSelected);
    using R = SelectionRange;
    // Rows count from 1 and records from 0, so rows 3 to 5 are records 2, 3 and 4. The second
    // range adds record 3 again: overlapping ranges are neither merged nor sorted.
    EXPECT_EQ(ChooseCompanies(table, true, {R{R::Rows, 3, 5}, R{R::Rows, 4, 4}}).records,
              (std::vector<int>{2, 3, 4, 3}));
    // A selection of the whole table acts like All, so record 1 is left out here as well.
    EXPECT_EQ(ChooseCompanies(table, true, {R{R::Table, 0, 0}}).records, ChooseCompanies(table, false, {}).records);
    EXPECT_EQ(ChooseCompanies(table, true, {R{R::Rows, 2, 2}}).records, (std::vector<int>{1}));
    // The cell range adds no company and sets cellsSelected, but it does not end the work: the row
    // range after it is still taken.
    const CompanyChoice cells = ChooseCompanies(table, true, {R{R::Rows, 1, 1}, R{R::Cells, 0, 0}, R{R::Rows, 2, 2}});
    EXPECT_TRUE(cells.cellsSelected);
    EXPECT_EQ(cells.records, (std::vector<int>{0, 1}));
}

TEST(CompanyExport, ColumnQuestionFromTheTwoHundredFiftySixthColumn)
{
    EXPECT_FALSE(NeedsColumnQuestion(255));
    EXPECT_TRUE(NeedsColumnQuestion(256));
    EXPECT_EQ(QString::asprintf(kManyColumnsMessage, 256).count("256"), 2);
}

TEST(CompanyExport, MonthlyHeadingDates)
{
    QStringList march = MonthlyHeadingDates(Local(2004, 3, 15));
    // Ten years of months with both ends counted: 10 * 12 + 1 = 121.
    ASSERT_EQ(march.size(), 121);
    EXPECT_EQ(march.first(), "3/31/1994");
    EXPECT_EQ(march.last(), "3/31/2004");
    // The headings are month ends, so the day follows the month: index 11 is February 1995 with 28
    // days, and index 23 is February 1996, a leap year, with 29.
    EXPECT_EQ(march[11], "2/28/1995");
    EXPECT_EQ(march[23], "2/29/1996");
    QStringList december = MonthlyHeadingDates(Local(2003, 12, 31));
    EXPECT_EQ(december[0], "12/31/1993");
    EXPECT_EQ(december[1], "1/31/1994");
    EXPECT_EQ(december.last(), "12/31/2003");
}

namespace {

// Two companies and a temporary folder that is removed with the fixture. The data tests write a
// record for id 7 only, so company 8 shows what an export does without one.
struct HistoryFixture {
    QTemporaryDir dir;
    CompanyTable table;
    HistoryFixture()
    {
        testutil::Append(table, Company(7, "Acme, Inc", "ACM"));
        testutil::Append(table, Company(8, "Nodata Corp", "NOD"));
        table.UpdateFilteredRows();
    }
    QString Folder() const { return dir.path(); }
};

} // namespace

TEST(CompanyExport, MonthlyPrices)
{
    HistoryFixture f;
    MonthlySeriesRecord rec{};
    rec.id = 7;
    for (int k = 0; k < kMonthlyValues; ++k)
        rec.monthValues[k] = float(k + 1);
    rec.monthValues[5] = MISSING_VALUE;
    // The stored months are relative. The last one is 121 and the reference value 242, so each
    // month is multiplied by 242 / 121 = 2: the first becomes 2.00 and the last 242.00.
    rec.referenceValue = 242.0f; // scale 2
    // The time in the index sets the headings: March 2004 puts the first one at 3/31/1994. The ids
    // stand in the order of the records in the data file.
    ASSERT_TRUE(testutil::WriteAll(f.dir.filePath("ts.kwx"), IdIndexBytes(Local(2004, 3, 1), {7})));
    ASSERT_TRUE(testutil::WriteAll(f.dir.filePath("ts.kwd"), Bytes(&rec, sizeof rec)));

    const HistoryText out = MonthlyPricesText(f.Folder(), f.table, {0, 1}, ',', true);
    ASSERT_TRUE(out.result.ok);
    const auto lines = ParseCsv(out.text, ',');
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), 123);
    EXPECT_EQ(lines[0][2], "3/31/1994");
    EXPECT_EQ(lines[1][0], "Acme, Inc");
    EXPECT_EQ(lines[1][2], "2.00");
    // Month k is field k + 2, after name and ticker, so the missing month 5 is field 7. It is
    // written as a blank, not as an empty field.
    EXPECT_EQ(lines[1][7], " ");       // a missing month
    EXPECT_EQ(lines[1][122], "242.00");
    EXPECT_EQ(lines[2], QStringList({"Nodata Corp", "NOD"}) + QStringList(121, " "));

    // With only the data file gone the message is about the data; with both gone it is about the
    // index, so the index is looked at first.
    QFile::remove(f.dir.filePath("ts.kwd"));
    EXPECT_EQ(MonthlyPricesText(f.Folder(), f.table, {0}, ',', true).result.message, kMonthlyDataMessage);
    QFile::remove(f.dir.filePath("ts.kwx"));
    EXPECT_EQ(MonthlyPricesText(f.Folder(), f.table, {0}, ',', true).result.message, kMonthlyIndexMessage);
}

TEST(CompanyExport, AnnualData)
{
    HistoryFixture f;
    AnnualDataRecord rec{};
    for (int j = 0; j < kAnnualColumns; ++j)
        rec.series[0][j] = MISSING_VALUE;
    // Series numbers and output rows do not match throughout: series 29 comes out as row 28,
    // Common Shareholder Equity, which is lines[29] after the heading.
    rec.series[29][0] = 5.5f;
    rec.SetEmployees(0, 1200);
    // Employees have a whole-number marker of their own, which must come out blank just like a
    // missing float.
    rec.SetEmployees(1, MISSING_INT32);
    rec.series[1][2] = 1.25f;
    AnnualColumnLabels labels{};
    for (int j = 0; j < kAnnualColumns; ++j)
        std::snprintf(labels.labels[j], 21, "%d", 1990 + j);
    ASSERT_TRUE(testutil::WriteAll(f.dir.filePath("income.kwx"), IdIndexBytes(0, {7})));
    ASSERT_TRUE(testutil::WriteAll(f.dir.filePath("income.kwd"), Bytes(&rec, sizeof rec)));
    // The label file is made 100 bytes longer than its structure, and the export has to accept it.
    ASSERT_TRUE(testutil::WriteAll(f.dir.filePath("label.kwd"), Bytes(&labels, sizeof labels) + QByteArray(100, 'x')));

    const HistoryText out = AnnualDataText(f.Folder(), f.table, {0, 1}, '\t', true);
    ASSERT_TRUE(out.result.ok) << out.result.message.toStdString();
    const auto lines = ParseCsv(out.text, '\t');
    // One heading, then 37 rows for each company whether it has a record or not: 1 + 2 * 37 = 75.
    // The second company therefore starts at lines[38].
    ASSERT_EQ(lines.size(), 1u + 2 * 37);
    EXPECT_EQ(lines[0].mid(0, 4), QStringList({"Company", "Ticker", "Field", "1990"}));
    EXPECT_EQ(lines[0].size(), 17);
    EXPECT_EQ(lines[1], QStringList({"Acme, Inc", "ACM", "Price"}) + QStringList(14, " "));
    // Row 1 is written with four decimals, while the rows checked below have two. Value 2 is field
    // 5, after company, ticker and field name.
    EXPECT_EQ(lines[2][5], "1.2500");
    EXPECT_EQ(lines[19].mid(2, 3), QStringList({"Employees", "1200.00", " "}));
    EXPECT_EQ(lines[29].mid(2, 2), QStringList({"Common Shareholder Equity", "5.50"}));
    for (int i = 0; i < 37; ++i) {
        const QStringList& line = lines[size_t(38 + i)];
        EXPECT_EQ(line, QStringList({"Nodata Corp", "NOD", AnnualRows()[size_t(i)].label}) + QStringList(14, " "));
    }
    EXPECT_EQ(lines[38 + 28][2], "Common Shareholder Equity");

    // Income index and data are still there, but without the column labels the whole export fails.
    QFile::remove(f.dir.filePath("label.kwd"));
    EXPECT_FALSE(AnnualDataText(f.Folder(), f.table, {0}, '\t', false).result.ok);
}

TEST(CompanyExport, QuarterlyData)
{
    HistoryFixture f;
    QuarterlyDataRecord rec{};
    std::strcpy(rec.eps.columnLabels[0], "Mar");
    rec.eps.years[4] = 2003;
    rec.eps.values[4][4] = 1.5f;
    rec.eps.values[4][3] = MISSING_VALUE;
    ASSERT_TRUE(testutil::WriteAll(f.dir.filePath("quarter.kwx"), IdIndexBytes(0, {7})));
    ASSERT_TRUE(testutil::WriteAll(f.dir.filePath("quarter.kwd"), Bytes(&rec, sizeof rec)));

    const HistoryText out = QuarterlyDataText(f.Folder(), f.table, {0, 1}, ',', false);
    ASSERT_TRUE(out.result.ok);
    const auto lines = ParseCsv(out.text, ',');
    // The company with a record gives 18 lines and the one without gives 15. There is no heading
    // line in front, so the second company starts at lines[18].
    ASSERT_EQ(lines.size(), 18u + 15u);
    EXPECT_EQ(lines[6].mid(0, 5), QStringList({"Acme, Inc", "ACM", "EPS", "Year", "Mar"}));
    EXPECT_EQ(lines[11], QStringList({"Acme, Inc", "ACM", "EPS", "2003", "0.00", "0.00", "0.00", " ", "1.50"}));
    // A company without a record loses even its name and ticker here, unlike in the monthly and
    // annual exports, which keep both.
    EXPECT_EQ(lines[18], QStringList({"N/A", "N/A", "Sales", " ", " ", " ", " ", " ", " "}));
    EXPECT_EQ(lines[32][2], "Dividends");

    QFile::remove(f.dir.filePath("quarter.kwd"));
    EXPECT_FALSE(QuarterlyDataText(f.Folder(), f.table, {0}, ',', false).result.ok);
}

// An export asks between its companies whether to stop (the program told to end while it
// works): the history exports then give the stop's message and no text, the spreadsheet's rows
// end there. Asked at the second company, none of the second company is written.
TEST(CompanyExport, AnExportStopsBetweenItsCompanies)
{
    HistoryFixture f;
    AnnualColumnLabels labels{};
    // The indexes list only id 9, which is not in the table. Both companies are thus exported
    // without a record, and the zero bytes only have to be there as a data file.
    for (const char* table : {"ts", "income", "quarter"}) {
        ASSERT_TRUE(testutil::WriteAll(f.dir.filePath(QStringLiteral("%1.kwx").arg(table)), IdIndexBytes(Local(2004, 3, 1), {9})));
        ASSERT_TRUE(testutil::WriteAll(f.dir.filePath(QStringLiteral("%1.kwd").arg(table)), QByteArray(4096, '\0')));
    }
    ASSERT_TRUE(testutil::WriteAll(f.dir.filePath("label.kwd"), Bytes(&labels, sizeof labels)));
    using History = HistoryText (*)(const QString&, const CompanyTable&, const std::vector<int>&, QChar, bool, const ExportStopped&);
    // The three exports share one signature. A function pointer carries no default arguments, so
    // each call through it passes the stop function.
    const struct {
        const char* what;
        History text;
    } cases[] = {{"monthly", MonthlyPricesText}, {"annual", AnnualDataText}, {"quarterly", QuarterlyDataText}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int asked = 0;
        // Two companies bring at most two questions, so a stop from the third on never takes
        // effect and the export must finish.
        const HistoryText whole = c.text(f.Folder(), f.table, {0, 1}, ',', true, [&asked] { return ++asked > 2; });
        ASSERT_TRUE(whole.result.ok) << whole.result.message.toStdString();
        EXPECT_FALSE(whole.text.isEmpty());
        // The lambdas count through a reference to this variable, so it has to start at zero again
        // for the stop to fall on the second question.
        asked = 0;
        const HistoryText stopped = c.text(f.Folder(), f.table, {0, 1}, ',', true, [&asked] { return ++asked > 1; });
        EXPECT_EQ(stopped.result.message, kExportStoppedMessage);
        EXPECT_TRUE(stopped.text.isEmpty());
    }
    int asked = 0;
    // The spreadsheet export returns bytes only and has no place for a message. The row written
    // before the stop stays, whereas the histories drop their text.
    const QByteArray rows = SpreadsheetBytes(f.table, {0, 1}, {1, 2}, {}, QLatin1Char(','), false, [&asked] { return ++asked > 1; });
    EXPECT_TRUE(rows.startsWith("\"Acme, Inc\",ACM")) << rows.toStdString();
    EXPECT_FALSE(rows.contains("Nodata")) << rows.toStdString();
}

} // namespace company_export_test
