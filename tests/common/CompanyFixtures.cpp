/*
 * Builds company tables, list entries and intraday file images for tests, and writes scaled
 * integers as text to compare against. Tables grow through Append, which keeps the records and the
 * visible rows in step. The number texts use integer arithmetic alone, so no floating-point
 * rounding enters the expected value; the narrowed form rounds first and then hands over to the
 * plain one.
 */
#include "tests/common/CompanyFixtures.h"

#include "companydb/core/CompanySort.h"

#include <algorithm>
#include <cstring>

namespace testutil {

void Append(CompanyTable& table, const CompanyRecord& record)
{
    if (table.RecordCount() >= kCompanyCapacity)
        return;
    table.Records().push_back(std::make_unique<CompanyRecord>(record));
    // The new record's index goes after the rows already shown, whose order is kept.
    std::vector<int> rows = table.VisibleRows();
    rows.push_back(table.RecordCount() - 1);
    table.SetVisibleRows(std::move(rows));
}

CompanyTable NamedCompanies(const QStringList& names)
{
    CompanyTable table;
    for (int i = 0; i < names.size(); ++i) {
        CompanyRecord r;
        // Every field not set below stays zero bytes.
        std::memset(&r, 0, sizeof r);
        CompanyRecord::SetText(r.name, names[i]);
        r.id = 10 * (i + 1);
        r.passing = r.included = 1;
        Append(table, r);
    }
    return table;
}

void* FieldAddress(CompanyRecord& record, ColumnId id)
{
    const ColumnInfo* c = FindColumn(id);
    // The catalog offset counts bytes, hence the step through char*.
    return c ? reinterpret_cast<char*>(&record) + c->offset : nullptr;
}

void SortCompanyRecordsComparing(std::vector<std::unique_ptr<CompanyRecord>>& records, std::size_t first,
                                 std::size_t last)
{
    // Clamping last and leaving on an empty range must precede the iterator arithmetic, which may
    // not pass the end.
    last = std::min(last, records.size());
    if (first >= last)
        return;
    std::sort(records.begin() + static_cast<std::ptrdiff_t>(first), records.begin() + static_cast<std::ptrdiff_t>(last),
              [](const std::unique_ptr<CompanyRecord>& a, const std::unique_ptr<CompanyRecord>& b) {
                  return CompareCompanyRecords(a.get(), b.get()) < 0;
              });
}

CompanyListEntry ListEntry(int32_t id, const char* name, const char* ticker, const char* industry)
{
    CompanyListEntry e;
    e.id = id;
    std::strncpy(e.name, name, sizeof e.name - 1);
    std::strncpy(e.ticker, ticker, sizeof e.ticker - 1);
    std::strncpy(e.industryName, industry, sizeof e.industryName - 1);
    return e;
}

QByteArray IntradayBytes(const IntradayFile& file)
{
    QByteArray bytes(4 + qsizetype(file.records.size() * sizeof(IntradayRecord)), '\0');
    std::memcpy(bytes.data(), &file.stamp, 4);
    // An empty vector may give a null data pointer, which memcpy must not receive; the image is
    // then the 4-byte stamp alone.
    if (!file.records.empty())
        std::memcpy(bytes.data() + 4, file.records.data(), file.records.size() * sizeof(IntradayRecord));
    return bytes;
}

QString UnitsText(int64_t units, int places, bool trim)
{
    const bool negative = units < 0;
    const int64_t magnitude = negative ? -units : units;
    int64_t scale = 1;
    for (int i = 0; i < places; ++i)
        scale *= 10;
    // Padding keeps the fraction's leading zeros: 1805 at 2 places leaves 5, written "05", for
    // "18.05" rather than "18.5".
    QString fraction = places > 0 ? QString::number(magnitude % scale).rightJustified(places, QLatin1Char('0')) : QString();
    while (trim && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    const QString text = QString::number(magnitude / scale) + (fraction.isEmpty() ? QString() : QLatin1Char('.') + fraction);
    return negative && magnitude != 0 ? QLatin1Char('-') + text : text;
}

QString NarrowedUnitsText(int64_t units, int places, int cut)
{
    int64_t scale = 1;
    for (int i = 0; i < cut; ++i)
        scale *= 10;
    const int64_t magnitude = units < 0 ? -units : units;
    // Adding half the scale to the magnitude rounds halves away from zero for both signs: -1895
    // cut by 1 gives 1900 / 10 = 190, then "-19.0". For -4 the result is 0, so no sign remains.
    const int64_t rounded = (magnitude + scale / 2) / scale;
    return UnitsText(units < 0 ? -rounded : rounded, places - cut, false);
}

} // namespace testutil
