/*
 * Resolves the names in a formula to field ids and turns those ids into numbers from a company's
 * rows. ResolveFieldName searches the column titles first and the dated history names second, and
 * it loads the history table a found name needs. Values then leave by two routes that must agree:
 * FieldValue reads one itself, while DescribeField and Rows hand out offsets and row pointers for
 * direct reading. Both routes work on the current company and share its cached annual and
 * quarterly row pointers. Names must be resolved before history values are read, since reading
 * does not load a table.
 */
#include "userfields/core/FormulaFields.h"

#include "companydb/core/CompanyTable.h"
#include "companydb/core/DataTable.h"
#include "platform/core/Missing.h"
#include "platform/core/Text1252.h"

#include <QDateTime>
#include <array>
#include <cstring>

namespace {

// None comes first so that value-initialised entries, the ids no run covers, count as having no
// number.
enum class Kind : uint8_t { None, F32, I16, I32 };

struct CompanyField {
    Kind kind = Kind::None;
    int offset = 0;
    float scale = 1.0f; // single-precision, as the list displays the column
};

// Runs of consecutive fields: ids first..last read `kind` fields from `offset` on.
struct Run {
    // Both ends are inclusive. The ids are column ids less one, as ResolveFieldName returns them.
    int first, last;
    Kind kind;
    // Byte offset of the first id's value in CompanyRecord; the others follow without gaps, so a
    // gap in the record needs a new run.
    int offset;
    float scale;
};

// Ids not listed here (texts, dates shown as text, the grade, icons and flags,
// the time of the last sale) have no number.
constexpr Run kRuns[] = {
    {3, 4, Kind::I16, 50, 1.0f},      {5, 5, Kind::F32, 1168, 1.0f},   {6, 17, Kind::F32, 60, 1.0f},
    {19, 54, Kind::F32, 112, 1.0f},   {55, 55, Kind::I16, 256, 0.01f}, {56, 56, Kind::F32, 260, 1.0f},
    {57, 57, Kind::I16, 264, 0.01f},  {58, 59, Kind::F32, 268, 1.0f},  {60, 61, Kind::I16, 276, 0.01f},
    {62, 65, Kind::F32, 280, 1.0f},   {66, 70, Kind::I16, 296, 0.01f}, {71, 71, Kind::F32, 308, 1.0f},
    {72, 72, Kind::I16, 312, 0.1f},   {73, 76, Kind::F32, 316, 1.0f},  {77, 77, Kind::I16, 332, 0.1f},
    {78, 78, Kind::I16, 334, 0.01f},  {79, 79, Kind::F32, 336, 100.0f}, {80, 80, Kind::F32, 340, 1.0f},
    {81, 82, Kind::I16, 344, 0.01f},  {83, 92, Kind::F32, 348, 1.0f},  {94, 121, Kind::F32, 392, 1.0f},
    {122, 124, Kind::I16, 504, 0.01f}, {125, 130, Kind::F32, 512, 1.0f}, {131, 136, Kind::I16, 536, 0.01f},
    {137, 157, Kind::F32, 548, 1.0f}, {158, 160, Kind::I16, 632, 1.0f}, {161, 175, Kind::F32, 640, 1.0f},
    {176, 176, Kind::I16, 700, 0.01f}, {177, 177, Kind::F32, 704, 1.0f}, {179, 183, Kind::I16, 714, 1.0f},
    {184, 186, Kind::I16, 724, 0.01f}, {187, 190, Kind::F32, 732, 1.0f}, {191, 191, Kind::I16, 748, 0.1f},
    {192, 196, Kind::F32, 752, 1.0f}, {198, 199, Kind::I16, 778, 0.01f}, {204, 204, Kind::I32, 800, 1.0f},
    {206, 206, Kind::I32, 812, 1.0f}, {208, 208, Kind::I32, 844, 1.0f}, {210, 270, Kind::F32, 852, 1.0f},
    {276, 276, Kind::F32, 1100, 1.0f}, {277, 281, Kind::I32, 1132, 1.0f}, {282, 282, Kind::F32, 1152, 1.0f},
    {283, 283, Kind::I32, 1164, 1.0f}, {284, 285, Kind::F32, 1176, 1.0f}, {287, 287, Kind::I32, 1184, 1.0f},
};

// Covers ids 0 to 287, the highest id in the runs. A run reaching past it would index outside the
// array during constant evaluation and stop the build.
constexpr int kCompanyFieldCount = 288;

// Spreads the runs into a table indexed by id, so a lookup at run time is a single array access.
// If two runs covered the same id, the later one would win.
constexpr std::array<CompanyField, kCompanyFieldCount> BuildCompanyFields()
{
    std::array<CompanyField, kCompanyFieldCount> fields{};
    for (const Run& r : kRuns) {
        const int step = r.kind == Kind::I16 ? 2 : 4;
        // For the run {3, 4, I16, 50}, id 3 lies at 50 and id 4 at 50 + 1 * 2 = 52.
        for (int id = r.first; id <= r.last; ++id)
            fields[std::size_t(id)] = CompanyField{r.kind, r.offset + (id - r.first) * step, r.scale};
    }
    return fields;
}

constexpr std::array<CompanyField, kCompanyFieldCount> kCompanyFields = BuildCompanyFields();

// These checks catch a run edited out of step with the record. The run from id 210 starts at 852
// in steps of 4, so id 270 lies at 852 + 60 * 4 = 1092.
static_assert(kCompanyFields[270].offset == 1092, "the last user slot");
static_assert(kCompanyFields[251].offset == 1016, "the first user slot");
static_assert(kCompanyFields[79].offset == 336 && kCompanyFields[79].scale == 100.0f);
static_assert(kCompanyFields[199].offset == 780);

// One item owns 14 consecutive field ids: the 3 5 Year name first, then 13 yearly names from the
// newest year to the oldest.
struct AnnualItem {
    const char* threeToFiveName;
    const char* yearlyFormat;
    int block; // byte offset of the item's 14 values in the income record
};

// The position of an item fixes its ids, so moving or inserting one renumbers the fields after it.
// The blocks are not in ascending order here, so an offset cannot be worked out from the position.
constexpr AnnualItem kAnnualItems[kAnnualItemCount] = {
    {"Avg Annual Price 3 5 Year", "Avg Annual Price %1", 36},
    {"Revenues 3 5 Year", "Revenues %1", 92},
    {"Operating Income 3 5 Year", "Operating Income %1", 1268},
    {"Operating Margin 3 5 Year", "Operating Margin %1", 148},
    {"Depreciation 3 5 Year", "Depreciation %1", 204},
    {"Earnings before Extras 3 5 Year", "Earnings before Extras %1", 1380},
    {"Net Profit 3 5 Year", "Net Profit %1", 260},
    {"Income Tax Rate 3 5 Year", "Income Tax Rate %1", 316},
    {"Net Profit Margin 3 5 Year", "Net Profit Margin %1", 372},
    {"Working Capital 3 5 Year", "Working Capital %1", 428},
    {"Long Term Debt 3 5 Year", "Long Term Debt %1", 484},
    {"Total Shareholder Equity 3 5 Year", "Total Shareholder Equity %1", 540},
    {"Revenues per shr 3 5 Year", "Revenues per Shr %1", 764},
    {"Cash Flow 3 5 Year", "Cash Flow %1", 596},
    {"EPS 3 5 Year", "EPS %1", 1324},
    {"Div'ds decl per shr 3 5 Year", "Div'ds decl per shr %1", 652},
    {"Cap'l Spending per shr 3 5 Year", "Cap'l Spending per shr %1", 708},
    {"Book Value per shr 3 5 Year", "Book Value per shr %1", 1716},
    {"Common shrs outstanding 3 5 Year", "Common shrs outstanding %1", 1884},
    {"Avg Annual PE Ratio 3 5 Year", "Avg Annual PE Ratio %1", 820},
    {"Avg Annual Div'd Yield 3 5 Year", "Avg Annual Div'd Yield %1", 932},
    {"Return on Total Capital 3 5 Year", "Return on Total Capital %1", 988},
    {"Return on Shareholder Equity 3 5 Year", "Return on Shareholder Equity %1", 1044},
    {"Retained to Common Equity 3 5 Year", "Retained to Common Equity %1", 1100},
    {"All Div'ds to Net Profit 3 5 Year", "All Div'ds to Net Profit %1", 1156},
    {"Total Assets 3 5 Year", "Total Assets %1", 1492},
    {"Preferred Dividends 3 5 Year", "Preferred Dividends %1", 1548},
    {"Common Dividends 3 5 Year", "Common Dividends %1", 1604},
    {"Common Equity 3 5 Year", "Common Equity %1", 1660},
    {"Preferred Equity 3 5 Year", "Preferred Equity %1", 1772},
    {"Avg Shares Outstanding 3 5 Year", "Avg Shares Outstanding %1", 1828},
    {"Beta 3 5 Year", "Beta %1", 1940},
    {"Alpha 3 5 Year", "Alpha %1", 1996},
    {"Standard Deviation 3 5 Year", "Standard Deviation %1", 2052},
};

// Sales and EPS reach one year past the base year; dividends paid stop at it.
struct QuarterSeries {
    // The four quarters, then the full year; this order is also the order of the five values
    // within a year of the record.
    const char* formats[5];
    // Added to the base year to give the first of the five years named, which run backwards from
    // there.
    int newestYearOffset;
};
// The position selects both the 25 ids of a series and its 296-byte section in the quarterly
// record. Names are matched byte for byte, so the double blanks in two of the full-year names
// count.
constexpr QuarterSeries kQuarterSeries[3] = {
    {{"Sales Qtr Ending Mar 31 %1", "Sales Qtr Ending Jun 30 %1", "Sales Qtr Ending Sep 30 %1",
      "Sales Qtr Ending Dec 31 %1", "Sales  Full Year %1"},
     1},
    {{"EPS Qtr Ending Mar 31 %1", "EPS Qtr Ending Jun 30 %1", "EPS Qtr Ending Sep 30 %1", "EPS Qtr Ending Dec 31 %1",
      "EPS  Full Year %1"},
     1},
    {{"Dividends Paid Qtr Ending Mar 31 %1", "Dividends Paid Qtr Ending Jun 30 %1",
      "Dividends Paid Qtr Ending Sep 30 %1", "Dividends Paid Qtr Ending Dec 31 %1", "Dividends Paid Full Year %1"},
     0},
};

// Copies the bytes instead of casting the pointer, which avoids alignment and aliasing trouble.
// The missing marker is tested as a float, before widening, and becomes the NaN the evaluator
// expects.
double Float(const char* base, int offset)
{
    float v;
    std::memcpy(&v, base + offset, sizeof v);
    return IsMissing(v) ? formula::kMissing : double(v);
}

} // namespace

// The date is taken in local time, so close to New Year the result depends on the machine's time
// zone.
int BaseYearOf(int64_t weeklyDataDate)
{
    return QDateTime::fromSecsSinceEpoch(weeklyDataDate).date().year();
}

// Rewrites a column title so that it can stand in a formula, where - ( ) and / are operators and
// parentheses. "P/E (x)" becomes "P to E  x", with two blanks inside because the bracket's blank
// is added to the one already there.
QString FormulaNameOfTitle(const QString& title)
{
    QString t = title;
    if (t.compare(QLatin1String("1 Day Money Flow"), Qt::CaseInsensitive) == 0)
        t = QStringLiteral("Money Flow 1-Day");
    else if (t.compare(QLatin1String("1 Week Money Flow"), Qt::CaseInsensitive) == 0)
        t = QStringLiteral("Money Flow 1-Week");
    else if (t.compare(QLatin1String("1 Month Money Flow"), Qt::CaseInsensitive) == 0)
        t = QStringLiteral("Money Flow 1-Month");
    // Runs after the renaming above, so "1 Day Money Flow" ends up as "Money Flow 1 Day".
    t.replace(QLatin1Char('-'), QLatin1Char(' '));
    t.replace(QLatin1Char('('), QLatin1Char(' '));
    t.replace(QLatin1Char(')'), QLatin1Char(' '));
    t.replace(QLatin1String("/"), QLatin1String(" to "));
    // A closing bracket at the end has just become a blank, while the names looked up arrive
    // without trailing blanks.
    while (t.endsWith(QLatin1Char(' ')))
        t.chop(1);
    return t;
}

FormulaFields::FormulaFields(const CompanyTable& table, const QString& dataFolder, int baseYear)
    : m_table(table), m_dataFolder(dataFolder), m_baseYear(baseYear)
{
    // Only the row sizes are set here; the files are read when the first name that needs them is
    // resolved.
    m_income.recordSize = kIncomeRecordSize;
    m_quarter.recordSize = kQuarterRecordSize;
}

// Numbers the names by counting upwards, so the loops must run in exactly the order that
// AnnualFieldValue and QuarterFieldValue assume when they take an id apart.
void FormulaFields::BuildHistoricalFieldNames()
{
    m_historicalNames.clear();
    m_historicalNames.reserve(kHistoricalNameCount);
    FormulaFieldId id = kFirstAnnualFieldId;
    for (const AnnualItem& item : kAnnualItems) {
        m_historicalNames.insert(QByteArray(item.threeToFiveName), id++);
        // Thirteen years: with base year 2020 they run from 2021 down to 2009.
        for (int year = m_baseYear + 1; year >= m_baseYear - 11; --year)
            m_historicalNames.insert(QString::fromLatin1(item.yearlyFormat).arg(year).toLatin1(), id++);
    }
    for (const QuarterSeries& series : kQuarterSeries) {
        const int newest = m_baseYear + series.newestYearOffset;
        // Five years of five names make 25 ids per series. With base year 2020, sales run from
        // 2021 to 2017 and dividends from 2020 to 2016.
        for (int year = newest; year > newest - 5; --year)
            for (const char* format : series.formats)
                m_historicalNames.insert(QString::fromLatin1(format).arg(year).toLatin1(), id++);
    }
    Q_ASSERT(id == kLastFormulaFieldId + 1);
}

// Compares exact bytes, so case matters here, unlike for column titles. Gives -1 for an unknown
// name, and for every name while the table is still empty.
int FormulaFields::LookupHistoricalName(const QByteArray& name) const
{
    return m_historicalNames.value(name, -1);
}

QList<QPair<QString, FormulaFieldId>> FormulaFields::HistoricalFieldNames() const
{
    QList<QPair<QString, FormulaFieldId>> out;
    for (auto it = m_historicalNames.cbegin(); it != m_historicalNames.cend(); ++it)
        out.append({QString::fromLatin1(it.key()), it.value()});
    // Id order puts the annual items before the quarterly series, newest year first within each.
    // The list is empty until the names have been built.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return out;
}

// Without user definitions no column counts as a user column, which is what lets TitleOf
// dereference m_userDefs.
bool FormulaFields::IsUserColumn(ColumnId id) const
{
    return m_userDefs && id >= kFirstUserColumnId && id < kFirstUserColumnId + kUserFieldCount;
}

QString FormulaFields::TitleOf(ColumnId id) const
{
    if (IsUserColumn(id))
        return (*m_userDefs)[std::size_t(id - kFirstUserColumnId)].Name();
    return m_titles ? m_titles(id) : ColumnCaption(id);
}

int FormulaFields::ResolveFieldName(const QByteArray& name)
{
    // Columns in their default order; the user columns come last, so a user field
    // named like a built-in column never shadows it.
    if (m_formulaTitles.empty()) {
        // Built-in titles are converted once and kept until FreeBuffers. A user column is stored
        // with an empty title because its name is read afresh in the search below, so a renamed
        // user field is found at once.
        for (ColumnId column : DefaultColumnOrder()) {
            if (column == 0)
                continue; // the news icon has no formula field
            m_formulaTitles.emplace_back(column, IsUserColumn(column) ? QString() : FormulaNameOfTitle(TitleOf(column)));
        }
    }
    const QString wanted = text1252::Decode(name);
    for (const auto& [column, title] : m_formulaTitles) {
        const QString formulaName = IsUserColumn(column) ? FormulaNameOfTitle(TitleOf(column)) : title;
        // The first match wins, so the column order decides between equal names. Column 80 gives
        // field id 79.
        if (formulaName.compare(wanted, Qt::CaseInsensitive) == 0)
            return column - 1;
    }
    if (m_historicalNames.isEmpty())
        BuildHistoricalFieldNames();
    const int id = LookupHistoricalName(name);
    if (id < 0)
        return -1;
    // Loading happens here, while a formula is compiled, because FieldValue and Rows only search
    // tables already in memory.
    if (id < kFirstQuarterFieldId)
        LoadHistoryTable(m_income, "income");
    else
        LoadHistoryTable(m_quarter, "quarter");
    return id;
}

// Ids between the company fields and the first annual id belong to no field and give false.
bool FormulaFields::FieldHasNumber(int id) const
{
    if (id >= 0 && id < kCompanyFieldCount)
        return kCompanyFields[std::size_t(id)].kind != Kind::None;
    return id >= kFirstAnnualFieldId && id <= kLastFormulaFieldId;
}

double FormulaFields::FieldValue(int id)
{
    if (!m_current)
        return formula::kMissing;
    // Negative ids also take this path and come back as missing from the range check in
    // CompanyFieldValue.
    if (id < kFirstAnnualFieldId)
        return CompanyFieldValue(*m_current, id);
    if (id < kFirstQuarterFieldId) {
        // The flag is set even when no row is found, so a company without history is searched for
        // only once. A null pointer with the flag set means there is no row.
        if (!m_incomeFound) {
            m_currentIncome = m_income.Find(m_current->id);
            m_incomeFound = true;
        }
        return m_currentIncome ? AnnualFieldValue(*reinterpret_cast<const IncomeRecord*>(m_currentIncome), id)
                               : formula::kMissing;
    }
    if (!m_quarterFound) {
        m_currentQuarter = m_quarter.Find(m_current->id);
        m_quarterFound = true;
    }
    return m_currentQuarter ? QuarterFieldValue(*reinterpret_cast<const QuarterRecord*>(m_currentQuarter), id)
                            : formula::kMissing;
}

// Gives the place from which the matching value function would read. Any change to an offset or
// scale there has to be made here too, or the two ways of evaluating a formula will differ.
bool FormulaFields::DescribeField(int id, formula::FieldRead& read) const
{
    if (id >= 0 && id < kCompanyFieldCount) {
        const CompanyField& f = kCompanyFields[std::size_t(id)];
        if (f.kind == Kind::None)
            return false;
        read.source = formula::FieldRead::Company;
        read.type = f.kind == Kind::F32 ? formula::FieldRead::Float
            : f.kind == Kind::I16       ? formula::FieldRead::Int16
                                        : formula::FieldRead::Int32;
        read.offset = f.offset;
        // Widening the float keeps its rounding, so 0.01f does not become the double 0.01.
        // CompanyFieldValue multiplies by the same widened value, and the results match to the
        // last bit.
        read.scale = double(f.scale);
        return true;
    }
    if (id >= kFirstAnnualFieldId && id < kFirstQuarterFieldId) {
        // As AnnualFieldValue: the newest value sits apart, the years run in one of two layouts.
        const int g = (id - kFirstAnnualFieldId) / 14;
        const int k = (id - kFirstAnnualFieldId) % 14;
        const int block = kAnnualItems[g].block;
        read.source = formula::FieldRead::Annual;
        read.type = formula::FieldRead::Float;
        // Years are stored oldest first. For Revenues, block 92, the 3 5 Year value lies at 144,
        // the newest year (k = 1) at 92 + 48 = 140 and the oldest (k = 13) at 92.
        read.offset = k == 0 ? block + 52 : block + 4 * (13 - k);
        // In the shifted layout each year sits one slot lower: the newest Revenues year lies at
        // 136, and k = 12 takes the slot at 92.
        read.shiftedOffset = k == 0 ? block + 52 : k == 13 ? -1 : block + 4 * (12 - k);
        return true;
    }
    if (id >= kFirstQuarterFieldId && id <= kLastFormulaFieldId) {
        const int n = id - kFirstQuarterFieldId;
        read.source = formula::FieldRead::Quarter;
        read.type = formula::FieldRead::Float;
        // For n = 32 the series is 1 (EPS), the year is 1 back from the newest and the column is 2
        // (Sep 30): 200 + 296 + 20 * 3 + 4 * 2 = 564.
        read.offset = 200 + 296 * (n / 25) + 20 * (4 - (n % 25) / 5) + 4 * (n % 5);
        return true;
    }
    return false;
}

// Fills in the history rows only when asked, leaving those members of `rows` as the caller set
// them otherwise. It shares the found flags with FieldValue, so a row is looked up once whichever
// is called first.
bool FormulaFields::Rows(formula::FieldRows& rows, bool income, bool quarter)
{
    if (!m_current)
        return false;
    rows.company = reinterpret_cast<const char*>(m_current);
    if (income) {
        if (!m_incomeFound) {
            m_currentIncome = m_income.Find(m_current->id);
            m_incomeFound = true;
        }
        rows.income = m_currentIncome;
        // The layout can only be read from an existing row. Every kind other than '0' counts as
        // shifted, as in AnnualFieldValue.
        rows.incomeShifted =
            m_currentIncome && reinterpret_cast<const IncomeRecord*>(m_currentIncome)->LayoutKind() != '0';
    }
    if (quarter) {
        if (!m_quarterFound) {
            m_currentQuarter = m_quarter.Find(m_current->id);
            m_quarterFound = true;
        }
        rows.quarter = m_currentQuarter;
    }
    return true;
}

double FormulaFields::CompanyFieldValue(const CompanyRecord& record, FormulaFieldId id)
{
    if (id < 0 || id >= kCompanyFieldCount)
        return formula::kMissing;
    const CompanyField& f = kCompanyFields[std::size_t(id)];
    const char* base = reinterpret_cast<const char*>(&record);
    switch (f.kind) {
    case Kind::F32: {
        float v;
        std::memcpy(&v, base + f.offset, sizeof v);
        // Tested before scaling, because a marker of -9999 times 100 would no longer be
        // recognised. For id 79 a stored 0.125 gives 12.5.
        if (IsMissing(v))
            return formula::kMissing;
        return f.scale == 1.0f ? double(v) : double(v) * double(f.scale);
    }
    case Kind::I16: {
        int16_t v;
        std::memcpy(&v, base + f.offset, sizeof v);
        return IsMissing(v) ? formula::kMissing : double(v) * double(f.scale);
    }
    case Kind::I32: {
        int32_t v;
        std::memcpy(&v, base + f.offset, sizeof v);
        return IsMissing(v) ? formula::kMissing : double(v) * double(f.scale);
    }
    case Kind::None:
        break;
    }
    return formula::kMissing;
}

double FormulaFields::AnnualFieldValue(const IncomeRecord& record, FormulaFieldId id)
{
    if (id < kFirstAnnualFieldId || id >= kFirstQuarterFieldId)
        return formula::kMissing;
    const int g = (id - kFirstAnnualFieldId) / 14;
    const int k = (id - kFirstAnnualFieldId) % 14;
    const int block = kAnnualItems[g].block;
    const char* base = reinterpret_cast<const char*>(&record);
    // The 3 5 Year value has the same slot in both layouts, so it is handled before the layout is
    // looked at.
    if (k == 0)
        return Float(base, block + 52);
    if (record.LayoutKind() == '0')
        return Float(base, block + 4 * (13 - k));
    // The shifted layout holds one year less: the oldest year has no slot.
    if (k == 13)
        return formula::kMissing;
    return Float(base, block + 4 * (12 - k));
}

double FormulaFields::QuarterFieldValue(const QuarterRecord& record, FormulaFieldId id)
{
    if (id < kFirstQuarterFieldId || id > kLastFormulaFieldId)
        return formula::kMissing;
    const int n = id - kFirstQuarterFieldId;
    const int s = n / 25;
    const int j = (n % 25) / 5;
    const int c = n % 5;
    // The 4 - j turns the newest-first order of the ids into the oldest-first order of the record,
    // with 20 bytes for the five values of a year.
    return Float(reinterpret_cast<const char*>(&record), 200 + 296 * s + 20 * (4 - j) + 4 * c);
}

void FormulaFields::LoadHistoryTable(HistoryTable& table, const char* name)
{
    if (table.loaded)
        return;
    // Set before the file is opened, so a table that cannot be opened is not tried again for each
    // name; FreeBuffers clears it.
    table.loaded = true;
    // A missing table is no failure: every company then has no history there.
    DataTable data(m_dataFolder, QString::fromLatin1(name), table.recordSize);
    if (!data.IndexOpened())
        return;
    const std::vector<int32_t>& ids = data.Ids();
    table.records = data.ReadAll();
    // Records the data file does not hold read as zeros.
    const qsizetype wanted = qsizetype(ids.size()) * table.recordSize;
    // Padding to the full size lets Find compute the address of any indexed row without a bounds
    // check.
    if (table.records.size() < wanted)
        table.records.append(QByteArray(wanted - table.records.size(), '\0'));
    table.recordOf.reserve(qsizetype(ids.size()));
    // Row n belongs to the n-th id of the index. If an id occurs twice, the later row replaces the
    // earlier one.
    for (std::size_t n = 0; n < ids.size(); ++n)
        table.recordOf.insert(ids[n], int(n));
}

// The pointer leads into `records` and holds only until that buffer is replaced. Null means the
// company has no row, or the table was not loaded.
const char* FormulaFields::HistoryTable::Find(int32_t companyId) const
{
    const auto it = recordOf.constFind(companyId);
    if (it == recordOf.cend())
        return nullptr;
    return records.constData() + qsizetype(it.value()) * recordSize;
}

// Drops the tables and names; the next history name resolved loads its table again, whereas
// reading a value does not. The current company stays set, so its own fields can still be read.
void FormulaFields::FreeBuffers()
{
    m_income = HistoryTable{false, kIncomeRecordSize, {}, {}};
    m_quarter = HistoryTable{false, kQuarterRecordSize, {}, {}};
    m_historicalNames.clear();
    m_formulaTitles.clear();
    // The cached row pointers led into the buffers just released, so they must be reset along with
    // them.
    m_incomeFound = m_quarterFound = false;
    m_currentIncome = m_currentQuarter = nullptr;
}
