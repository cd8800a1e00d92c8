/*
 * Builds records in memory and writes them as the pair of files a page writer reads: the data in a
 * .kwd file and its index in a .kwx file of the same name. The record builders zero the whole
 * struct before setting fields, so a test changes just the fields it is about and then passes the
 * record to a table writer. -9999 in a field means that the value is missing. Writing a table
 * under a name already used replaces the earlier one.
 */
#pragma once
// Small data folders for the page writers: a company record and the tables its pages read.
#include "companydb/core/CompanyRecord.h"
#include "companydb/core/DataTable.h"
#include "reports/core/ReportRecords.h"
#include "tests/common/TestUtil.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <cstring>
#include <vector>

namespace reportfixtures {

inline CompanyRecord Company(int32_t id, const QString& name = QStringLiteral("Widget Works"))
{
    CompanyRecord r;
    std::memset(&r, 0, sizeof r);
    r.id = id;
    CompanyRecord::SetText(r.name, name);
    CompanyRecord::SetText(r.ticker, QStringLiteral("WDG"));
    CompanyRecord::SetText(r.exchange, QStringLiteral("NYS"));
    CompanyRecord::SetText(r.financialStrength, QStringLiteral("B++"));
    r.storedPrice = 42.5f;
    r.currentPE = 15.2f;
    // Missing values stand between real ones, so pages built from this record meet both kinds.
    r.peTrailing = -9999.0f;
    r.medianPE = 17.0f;
    r.relativePE = 0.9f;
    r.priceStability = 80;
    r.growthPersistence = -9999;
    r.earningsPredictability = 75.0f;
    r.totalReturn1Y = 12.3f;
    r.totalReturn3Y = -9999.0f;
    r.totalReturn5Y = 40.0f;
    r.fullCoverage = '1';
    r.tevrantRank = 2;
    r.kolvaneRank = 4;
    r.safetyRank = 3;
    r.technicalRank = -9999;
    r.beta = 1.05f;
    r.commentaryFileNo = 1;
    return r;
}

// The records go out as raw memory, so Record must be a plain struct laid out as in the file. Ids
// pair with records by position: give both lists the same length and order.
template <typename Record>
void WriteFixedTable(const QString& folder, const QString& name, const std::vector<int32_t>& ids, const std::vector<Record>& records)
{
    QByteArray data;
    for (const Record& r : records)
        data.append(reinterpret_cast<const char*>(&r), qsizetype(sizeof r));
    testutil::WriteAll(QDir(folder).filePath(name + ".kwd"), data);
    testutil::WriteAll(QDir(folder).filePath(name + ".kwx"), IdIndexBytes(0, ids));
}

inline void WriteTextTable(const QString& folder, const QString& name, const std::vector<std::pair<int32_t, QByteArray>>& texts)
{
    QByteArray data;
    std::vector<IndexEntry> entries;
    for (const auto& [id, text] : texts) {
        // The offset is the data size before this text is added: texts of 5 and 7 bytes get
        // offsets 0 and 5. A repeated id simply gets a second entry.
        entries.push_back(IndexEntry{id, int32_t(data.size()), int32_t(text.size())});
        data += text;
    }
    testutil::WriteAll(QDir(folder).filePath(name + ".kwd"), data);
    testutil::WriteAll(QDir(folder).filePath(name + ".kwx"), TextIndexBytes(0, entries));
}

inline ProjectionRecord Projection()
{
    ProjectionRecord p;
    std::memset(&p, 0, sizeof p);
    p.highPrice = 80;
    p.lowPrice = 55;
    p.highGain = 90;
    p.lowGain = 30;
    p.highTotalReturn = 17.4f;
    p.lowTotalReturn = -9999.0f;
    return p;
}

inline RankMoveRecord Moves(const char* tevrant, const char* safety, const char* technical)
{
    RankMoveRecord m;
    std::memset(&m, 0, sizeof m);
    // At most 11 characters are copied; the bytes behind them are already zero from the memset.
    std::strncpy(m.tevrantMove, tevrant, 11);
    std::strncpy(m.safetyMove, safety, 11);
    std::strncpy(m.technicalMove, technical, 11);
    return m;
}

} // namespace reportfixtures
