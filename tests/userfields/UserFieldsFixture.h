#pragma once
// Small company tables and history tables for the user-field tests.
#include "companydb/core/CompanyTable.h"
#include "companydb/core/DataTable.h"
#include "companydb/core/HistoryRecords.h"
#include "platform/core/Missing.h"
#include "tests/common/TestUtil.h"

#include <QDir>
#include <cstring>
#include <vector>

namespace fixture {

// A record with every user slot missing and the given id and name.
inline CompanyRecord Company(int32_t id, const char* name)
{
    CompanyRecord r;
    std::memset(&r, 0, sizeof r);
    std::strncpy(r.name, name, sizeof r.name - 1);
    r.id = id;
    for (float& v : r.userValues)
        v = MISSING_VALUE;
    return r;
}

inline void PutFloat(void* record, int offset, float v) { std::memcpy(static_cast<char*>(record) + offset, &v, 4); }

inline IncomeRecord Income(char kind)
{
    IncomeRecord r;
    std::memset(&r, 0, sizeof r);
    r.head[4] = uint8_t(kind);
    return r;
}

inline QuarterRecord Quarter()
{
    QuarterRecord r;
    std::memset(&r, 0, sizeof r);
    return r;
}

// Writes <folder>/<name>.kwx and .kwd from ids and records.
template <typename Record>
void WriteTable(const QString& folder, const QString& name, const std::vector<int32_t>& ids,
                const std::vector<Record>& records)
{
    QByteArray data;
    for (const Record& r : records)
        data.append(reinterpret_cast<const char*>(&r), qsizetype(sizeof r));
    testutil::WriteAll(QDir(folder).filePath(name + ".kwx"), IdIndexBytes(0, ids));
    testutil::WriteAll(QDir(folder).filePath(name + ".kwd"), data);
}

} // namespace fixture
