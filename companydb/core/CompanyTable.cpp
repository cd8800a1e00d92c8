#include "companydb/core/CompanyTable.h"

#include "companydb/core/CompanySort.h"
#include "platform/core/SafeSave.h"

#include <QFile>
#include <cstring>

StaticLoadResult CompanyTable::LoadStaticFile(const QString& dataFolder)
{
    return LoadFile(dataFolder + QLatin1Char('/') + QLatin1String(kStaticFileName));
}

StaticLoadResult CompanyTable::LoadFile(const QString& path)
{
    Clear();
    StaticLoadResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_loadFailed = true;
        result.message = QStringLiteral("Unable To Open Data File");
        return result;
    }
    const qint64 whole = file.size() / kCompanyRecordSize;
    // Bytes past the last whole record: the file is not what this program wrote, and saving
    // the records read from it would drop them (an unreadable file would become an empty one).
    m_loadTrailing = file.size() % kCompanyRecordSize != 0;
    const qint64 count = std::min<qint64>(whole, kCompanyCapacity);
    // One read of every record straight into one block (CompanyRecord's delete gives
    // each place back); a file that shrank under us leaves the missing bytes zero.
    const qint64 bytes = count * kCompanyRecordSize;
    CompanyRecord* block = AllocateRecordBlock(static_cast<std::size_t>(count));
    m_records.reserve(static_cast<std::size_t>(count));
    m_visibleRows.reserve(static_cast<std::size_t>(count));
    for (qint64 i = 0; i < count; ++i) {
        m_records.emplace_back(block + i);
        m_visibleRows.push_back(static_cast<int>(i));
    }
    char* image = reinterpret_cast<char*>(block);
    qint64 got = 0;
    while (got < bytes) {
        const qint64 n = file.read(image + got, bytes - got);
        if (n < 0) {
            // A read error part way: keep nothing rather than a half table that could be saved back.
            Clear();
            m_loadFailed = true;
            result.message = QStringLiteral("Unable To Open Data File");
            return result;
        }
        if (n == 0)
            break;
        got += n;
    }
    if (got < bytes)
        std::memset(image + got, 0, static_cast<std::size_t>(bytes - got));
    result.opened = true;
    result.count = static_cast<int>(count);
    if (whole > kCompanyCapacity) {
        m_loadPartial = true;
        result.message = QStringLiteral("The data file holds %1 companies; only the first %2 were loaded, "
                                        "and changes to them will not be saved to the file.")
                             .arg(whole)
                             .arg(kCompanyCapacity);
    }
    return result;
}

QByteArray CompanyTable::ToBytes() const
{
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(m_records.size()) * kCompanyRecordSize);
    for (const auto& record : m_records)
        bytes.append(reinterpret_cast<const char*>(record.get()), kCompanyRecordSize);
    return bytes;
}

Result CompanyTable::SaveStaticFile(const QString& dataFolder)
{
    return SaveFile(dataFolder + QLatin1Char('/') + QLatin1String(kStaticFileName));
}

QString CompanyTable::SaveRefusal(const QString& path) const
{
    if (m_loadFailed)
        return QStringLiteral("The company data could not be read, so %1 was not written.").arg(path);
    if (m_loadPartial)
        return QStringLiteral("Only the first %1 companies of %2 were loaded, so it was not written.").arg(kCompanyCapacity).arg(path);
    if (m_loadTrailing)
        return QStringLiteral("%1 is damaged (its size is not a whole number of company records), so it was not written.").arg(path);
    return {};
}

Result CompanyTable::SaveFile(const QString& path)
{
    if (const QString refusal = SaveRefusal(path); !refusal.isEmpty())
        return Result::Fail(refusal);
    SortState& state = CurrentSortState();
    state.field = 1;
    state.caseFlag = 0;
    SortCompanyRecords(m_records);
    const Result written = safesave::WriteFile(path, ToBytes());
    UpdateFilteredRows();
    return written;
}

void CompanyTable::Clear()
{
    m_records.clear();
    m_visibleRows.clear();
    m_loadFailed = false;
    m_loadPartial = false;
    m_loadTrailing = false;
}

void CompanyTable::UpdateFilteredRows()
{
    m_visibleRows.clear();
    const std::size_t count = m_records.size();
    for (std::size_t j = 0; j < count; ++j) {
        // The records lie apart in memory (after a sort in no order): ask for the flags of
        // a record some places ahead, so that the cache misses overlap.
        if (j + 16 < count) {
            __builtin_prefetch(&m_records[j + 16]->passing);
            __builtin_prefetch(&m_records[j + 16]->included);
        }
        if (m_records[j]->passing != 0 && m_records[j]->included != 0)
            m_visibleRows.push_back(static_cast<int>(j));
    }
}

void CompanyTable::ShowAllRows()
{
    m_visibleRows.clear();
    for (std::size_t j = 0; j < m_records.size(); ++j) {
        m_records[j]->included = 1;
        m_records[j]->passing = 1;
        m_visibleRows.push_back(static_cast<int>(j));
    }
}

CompanyRecord* CompanyTable::RecordAtRow(int row)
{
    if (row < 1 || row > VisibleCount())
        return nullptr;
    return m_records[static_cast<std::size_t>(m_visibleRows[static_cast<std::size_t>(row - 1)])].get();
}

void CompanyTable::SetVisibleRows(std::vector<int> rows)
{
    std::erase_if(rows, [this](int r) { return r < 0 || r >= RecordCount(); });
    m_visibleRows = std::move(rows);
}

int CompanyTable::FindById(int32_t id) const
{
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        if (m_records[i]->id == id)
            return static_cast<int>(i);
    }
    return -1;
}
