/*
 * Reads static.kwd into short in-memory entries, one per record, so that pickers can search and
 * sort without the full 1192-byte records. Load drives the path: each record goes through
 * MakeListEntry and then CopyMarketAverages, while the record count alone decides the edition.
 * Sorting goes through a sort field held outside the entries, which SortListEntries sets before
 * the comparisons read it. The find methods scan in list order, so the indexes they return hold
 * only until the list is reloaded or reordered.
 */
#include "companydb/core/CompanyList.h"

#include "companydb/core/CompanySort.h"
#include "platform/core/Profile.h"
#include "platform/core/Text1252.h"

#include <QFile>
#include <algorithm>
#include <cstring>

namespace {

// Copies at most N - 1 characters and always ends them with a NUL. The scan also stops at M, so a
// source field filled to its last byte is not read past its end.
template <std::size_t N, std::size_t M>
void CopyText(char (&to)[N], const char (&from)[M])
{
    const std::size_t len = strnlen(from, std::min(N - 1, M));
    std::memcpy(to, from, len);
    to[len] = 0;
}

} // namespace

// The two results cannot collide: rank changes give 10 to 32, while a plain flag keeps its ASCII
// value, such as 49 for '1'.
uint8_t ListIconCode(const CompanyRecord& record)
{
    uint8_t code = static_cast<uint8_t>(record.commentaryFlag);
    const int extra = record.commentaryFlag == '1' ? 1 : record.commentaryFlag == '3' ? 2 : 0;
    // Digits are tried in ascending order and a later match overwrites an earlier one, so the
    // highest wins. With flag '3' and rank changes '1' and '2', code becomes 12, then 22.
    for (char digit : {'1', '2', '3'}) {
        if (record.rankChange1 == digit || record.rankChange2 == digit)
            code = static_cast<uint8_t>(10 * (digit - '0') + extra);
    }
    return code;
}

CompanyListEntry MakeListEntry(const CompanyRecord& r)
{
    CompanyListEntry e;
    e.id = r.id;
    CopyText(e.name, r.name);
    CopyText(e.ticker, r.ticker);
    e.pageNumber = r.pageNumber;
    CopyText(e.industryName, r.industryName);
    e.iconCode = ListIconCode(r);
    e.splitFlag = r.splitAdjustedFlag;
    e.tevrantRank = r.tevrantRank;
    e.kolvaneRank = r.kolvaneRank;
    e.technicalRank = r.technicalRank;
    e.safetyRank = r.safetyRank;
    e.industryRank = r.industryRank;
    e.newEarningsFlag = r.newEarningsFlag;
    e.dividendDeclaredFlag = r.dividendDeclaredFlag;
    e.constantFlag = '0';
    e.beta = r.beta;
    e.lastPrice = r.lastPrice;
    // The data's own news mark until the intraday news says otherwise.
    e.newsFlag = r.newsFlag == '1' ? '1' : '0';
    return e;
}

// An unlisted sort field makes all entries equal, so the stable sort leaves their order unchanged.
int CompareListEntries(const CompanyListEntry* a, const CompanyListEntry* b)
{
    switch (ListEntrySortField()) {
    case 1: return CompareTextNoCase(a->name, sizeof a->name, b->name, sizeof b->name);
    case 2: return CompareTextNoCase(a->ticker, sizeof a->ticker, b->ticker, sizeof b->ticker);
    case 205: return CompareDoubles(a->pageNumber, b->pageNumber);
    case 208: return CompareTextNoCase(a->industryName, sizeof a->industryName, b->industryName, sizeof b->industryName);
    case 209: return CompareDoubles(a->id, b->id);
    default: return 0;
    }
}

void SortListEntries(std::vector<CompanyListEntry>& entries, int key)
{
    // Must be set before the sort, since CompareListEntries takes no key of its own. The value
    // stays in force afterwards for later comparisons.
    ListEntrySortField() = key;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const CompanyListEntry& a, const CompanyListEntry& b) { return CompareListEntries(&a, &b) < 0; });
}

QString ListEntryName(const CompanyListEntry& e) { return text1252::TrimRight(text1252::FromField(e.name, sizeof e.name)); }
QString ListEntryTicker(const CompanyListEntry& e) { return text1252::TrimRight(text1252::FromField(e.ticker, sizeof e.ticker)); }
QString ListEntryIndustry(const CompanyListEntry& e)
{
    return text1252::TrimRight(text1252::FromField(e.industryName, sizeof e.industryName));
}

int DataEditionForCount(int n)
{
    if (n >= 101 && n <= 499)
        return 1;
    if (n >= 502 && n <= 1199)
        return 4;
    if (n >= 1201 && n <= 2500)
        return 2;
    if (n >= 2501)
        return 3;
    return 0;
}

void WriteDataEdition(Profile& profile, int edition)
{
    if (edition != 0)
        profile.WriteInt(QStringLiteral("Settings"), QStringLiteral("Version"), edition);
}

// Places are fixed by company id, so the order of records in the file does not matter. Only 10676
// fills four places, and they are not adjacent.
bool CopyMarketAverages(const CompanyRecord& r, MarketAverages& a)
{
    switch (r.id) {
    case 10676:
        a[0] = r.totalReturn1Y;
        a[1] = r.totalReturnYTD;
        a[4] = r.totalReturn3Y;
        a[5] = r.totalReturn5Y;
        return true;
    case 10692: a[2] = r.totalReturn1Y; a[3] = r.totalReturnYTD; return true;
    case 10168: a[6] = r.totalReturn1Y; a[7] = r.totalReturnYTD; return true;
    case 10166: a[8] = r.totalReturn1Y; a[9] = r.totalReturnYTD; return true;
    case 10169: a[10] = r.totalReturn1Y; a[11] = r.totalReturnYTD; return true;
    case 10174: a[12] = r.totalReturn1Y; a[13] = r.totalReturnYTD; return true;
    default: return false;
    }
}

CompanyList::LoadResult CompanyList::Load(const QString& dataFolder, MarketAverages& averages)
{
    // Cleared before the open, so a failed load leaves an empty list, not the previous one.
    m_entries.clear();
    LoadResult result;
    QFile file(dataFolder + QStringLiteral("/static.kwd"));
    if (!file.open(QIODevice::ReadOnly))
        return result;
    result.opened = true;
    // Integer division drops a partial last record: 1,192,596 bytes give 1000 whole records, hence
    // edition 4.
    const qint64 whole = file.size() / kCompanyRecordSize;
    // The cap keeps the conversion to int in range.
    result.recordCount = static_cast<int>(std::min<qint64>(whole, 1 << 30));
    result.edition = DataEditionForCount(result.recordCount);
    // Count and edition describe the whole file; only the entries, and the averages taken with
    // them, stop at kCapacity.
    const qint64 kept = std::min<qint64>(whole, kCapacity);
    m_entries.reserve(static_cast<std::size_t>(kept));
    CompanyRecord record;
    for (qint64 i = 0; i < kept; ++i) {
        // The buffer is reused, so clearing it keeps a short read from showing bytes of the
        // previous record.
        std::memset(&record, 0, sizeof record);
        if (file.read(reinterpret_cast<char*>(&record), kCompanyRecordSize) < 0)
            break;
        m_entries.push_back(MakeListEntry(record));
        CopyMarketAverages(record, averages);
    }
    return result;
}

// A linear scan, because the list is in file order and not sorted by id.
int CompanyList::FindById(int32_t id) const
{
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].id == id)
            return static_cast<int>(i);
    }
    return -1;
}

int CompanyList::FindByTicker(const QString& ticker) const
{
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (CompanyRecord::Text(m_entries[i].ticker).trimmed().compare(ticker.trimmed(), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}
