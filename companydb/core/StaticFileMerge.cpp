/*
 * Reads the file's records, indexes them by company id, lays the table's list-owned fields over
 * the matching ones and writes the combined set back. The merge is built in separate copies, so
 * values found on disk do not enter the table; its records are only reordered.
 */
#include "companydb/core/StaticFileMerge.h"

#include "companydb/core/CompanySort.h"
#include "platform/core/SafeSave.h"

#include <QFile>
#include <cstring>
#include <unordered_map>

void CopyListOwnedFields(CompanyRecord& to, const CompanyRecord& from)
{
    // For a company in both places, a field not copied here is saved with the disk's value, so a
    // new list-owned field has to be added.
    std::memcpy(to.userValues, from.userValues, sizeof to.userValues);
    to.lastPrice = from.lastPrice;
    to.lastTradeTime = from.lastTradeTime;
    to.lastChangePercent = from.lastChangePercent;
    to.lastChange = from.lastChange;
    to.lastVolume = from.lastVolume;
    to.passing = from.passing;
    to.included = from.included;
    to.chartListFlag = from.chartListFlag;
}

Result SaveStaticFileMerged(CompanyTable& table, const QString& dataFolder)
{
    const QString path = dataFolder + QLatin1Char('/') + QLatin1String(kStaticFileName);
    // Checked first, so a refused save leaves the sort state and row order untouched.
    if (const QString refusal = table.SaveRefusal(path); !refusal.isEmpty())
        return Result::Fail(refusal);

    SortState& state = CurrentSortState();
    state.field = 1;
    state.caseFlag = 0;
    SortCompanyRecords(table.Records());

    // What the file holds now (an Online Update or another list may have written it
    // since this table was loaded). An unreadable file leaves the table to stand alone.
    std::vector<std::unique_ptr<CompanyRecord>> disk;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        // Integer division ignores an incomplete record at the end: 2.5 record lengths count as 2.
        const qsizetype count = bytes.size() / qsizetype(sizeof(CompanyRecord));
        for (qsizetype i = 0; i < count; ++i) {
            auto r = std::make_unique<CompanyRecord>();
            std::memcpy(r.get(), bytes.constData() + i * qsizetype(sizeof(CompanyRecord)), sizeof(CompanyRecord));
            disk.push_back(std::move(r));
        }
    }
    // With duplicate ids, emplace keeps the first record.
    std::unordered_map<int32_t, CompanyRecord*> byId;
    for (auto& r : disk)
        byId.emplace(r->id, r.get());

    std::vector<std::unique_ptr<CompanyRecord>> out;
    out.reserve(std::max(disk.size(), table.Records().size()));
    std::unordered_map<int32_t, bool> written;
    for (const auto& own : table.Records()) {
        auto it = byId.find(own->id);
        auto merged = std::make_unique<CompanyRecord>(it != byId.end() ? *it->second : *own);
        if (it != byId.end())
            CopyListOwnedFields(*merged, *own);
        written[own->id] = true;
        out.push_back(std::move(merged));
    }
    bool added = false;
    for (auto& r : disk) {
        if (!written.count(r->id) && out.size() < std::size_t(kCompanyCapacity)) {
            out.push_back(std::move(r));
            added = true;
        }
    }
    // The table's part is already in order; only appended disk records call for another sort.
    if (added)
        SortCompanyRecords(out);

    QByteArray bytes;
    bytes.reserve(qsizetype(out.size() * sizeof(CompanyRecord)));
    for (const auto& r : out)
        bytes.append(reinterpret_cast<const char*>(r.get()), qsizetype(sizeof(CompanyRecord)));
    const Result result = safesave::WriteFile(path, bytes);
    // Runs even after a failed write, because the records were already reordered above.
    table.UpdateFilteredRows();
    return result;
}
