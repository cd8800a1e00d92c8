#pragma once
// The companies of one company list window: the records loaded from static.kwd,
// each its own heap block so that sorting moves pointers only, and the rows the
// list shows (records whose passing and included flags are both set).
#include "companydb/core/CompanyRecord.h"
#include "platform/core/Result.h"

#include <QString>
#include <memory>
#include <vector>

constexpr int kCompanyCapacity = 9000;
inline constexpr const char* kStaticFileName = "static.kwd";

struct StaticLoadResult {
    int count = 0;          // records loaded
    bool opened = false;    // false: the file could not be opened or read
    QString message;        // what to tell the user, empty when nothing
};

class CompanyTable {
public:
    // Reads <dataFolder>/static.kwd into the table, replacing what it held. A file that
    // cannot be opened leaves the table empty, gives "Unable To Open Data File", and
    // marks the table so that it is never saved back. A trailing partial record is
    // ignored; beyond 9000 records only the first 9000 are loaded, the result says so, and
    // the table is marked partial so that it is never saved over the file.
    StaticLoadResult LoadStaticFile(const QString& dataFolder);
    StaticLoadResult LoadFile(const QString& path);

    // Sorts the records by company name (the sort field becomes 1, the direction stays
    // as it is) and rewrites <dataFolder>/static.kwd from them atomically. The visible
    // rows are rebuilt in the new order. Refused when the last load failed or was partial.
    Result SaveStaticFile(const QString& dataFolder);
    Result SaveFile(const QString& path);

    // The file image of every record, in table order.
    QByteArray ToBytes() const;

    int RecordCount() const { return static_cast<int>(m_records.size()); }
    CompanyRecord& Record(int index) { return *m_records[static_cast<std::size_t>(index)]; }
    const CompanyRecord& Record(int index) const { return *m_records[static_cast<std::size_t>(index)]; }
    // For sorting in place.
    std::vector<std::unique_ptr<CompanyRecord>>& Records() { return m_records; }
    const std::vector<std::unique_ptr<CompanyRecord>>& Records() const { return m_records; }
    void Clear();

    // Rebuilds the visible rows: every record whose passing and included flags are
    // both non-zero, in table order.
    void UpdateFilteredRows();
    // Shows every record: included and passing become 1 for all.
    void ShowAllRows();
    // Shows exactly these records, in this order (a ticker list's file order; a record may
    // appear twice). Indexes out of range are dropped.
    void SetVisibleRows(std::vector<int> rows);
    const std::vector<int>& VisibleRows() const { return m_visibleRows; }
    int VisibleCount() const { return static_cast<int>(m_visibleRows.size()); }
    // Record shown in grid row `row` (1-based); nullptr when out of range.
    CompanyRecord* RecordAtRow(int row);

    // Index of the record with the given company id, -1 when none.
    int FindById(int32_t id) const;

    bool LoadFailed() const { return m_loadFailed; }
    // The file held more records than the table takes; saving would lose the rest.
    bool LoadPartial() const { return m_loadPartial; }
    // Why this table may not be written over `path`; empty when it may.
    QString SaveRefusal(const QString& path) const;

    int rowLimit = kCompanyCapacity;   // used and changed by screening
    int currentRecord = -9999;         // record index of the current company
    int currentRow = 1;                // grid row of the current company

private:
    std::vector<std::unique_ptr<CompanyRecord>> m_records;
    std::vector<int> m_visibleRows;
    bool m_loadFailed = false;
    bool m_loadPartial = false;
    bool m_loadTrailing = false;  // bytes past the last whole record
};
