/*
 * Builds the inputs the screening tests feed in and reads back what a list shows. Records, index
 * images and alert records start out zeroed, so a test sets just the bytes it cares about. Values
 * are copied in host byte order.
 */
#include "tests/screening/ScreeningFixtures.h"

#include "companydb/ui/CQLView.h"

#include <ctime>

namespace fixtures {

CompanyRecord Company(const char* name, const char* ticker, int32_t id)
{
    CompanyRecord record;
    // Clearing comes first: strncpy below stops one byte short of each array, so the last byte
    // stays zero and ends an overlong name or ticker.
    std::memset(&record, 0, sizeof record);
    std::strncpy(record.name, name, sizeof record.name - 1);
    std::strncpy(record.ticker, ticker, sizeof record.ticker - 1);
    record.id = id;
    record.included = 1;
    record.passing = 1;
    return record;
}

QByteArray IndexBytes(const std::vector<int32_t>& ids)
{
    QByteArray bytes(4, '\0');
    bytes.append(reinterpret_cast<const char*>(ids.data()), qsizetype(ids.size() * 4));
    return bytes;
}

QByteArray AlertRecord(int size, int32_t id, const std::vector<std::pair<int, int32_t>>& slotValues)
{
    QByteArray bytes(size, '\0');
    std::memcpy(bytes.data(), &id, 4);
    // Offsets count from the start of the record, id included: 4 is the first slot, and offset + 4
    // must not exceed size.
    for (const auto& [offset, value] : slotValues)
        std::memcpy(bytes.data() + offset, &value, 4);
    return bytes;
}

int64_t Local(int y, int m, int d, int hour)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_hour = hour;
    // A negative value makes mktime work out itself whether daylight saving time applies on that
    // date.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

FilterCriterion Line(int fieldId, int fieldKind, int op, const char* value, int connector)
{
    FilterCriterion line = EmptyCriterion();
    line.connector = connector;
    line.fieldId = fieldId;
    line.fieldKind = fieldKind;
    line.op = op;
    line.valueKind = ValueTyped;
    line.SetValueText(QString::fromLatin1(value));
    return line;
}

QStringList VisibleTickers(CQLView& view)
{
    QStringList tickers;
    // Rows are numbered from 1, so the last one equals VisibleCount().
    for (int row = 1; row <= view.VisibleCount(); ++row)
        tickers << CompanyRecord::Text(view.RecordAtRow(row)->ticker);
    return tickers;
}

} // namespace fixtures
