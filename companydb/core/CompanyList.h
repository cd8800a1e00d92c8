#pragma once
// The main frame's compact list of every company of static.kwd, in file order,
// which the company pickers (chart chooser, publication chooser, comparison report,
// portfolio) search and sort instead of opening the data file again. Loading it
// also gives the data edition and the market averages.
#include "companydb/core/CompanyRecord.h"

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

class Profile;

struct CompanyListEntry {
    int32_t id = 0;
    char name[31] = {};
    char ticker[9] = {};
    int32_t pageNumber = 0;
    char industryName[25] = {};  // the longest industry name has 24 characters
    uint8_t iconCode = 0;        // see ListIconCode
    char splitFlag = 0;
    int32_t tevrantRank = 0;
    int32_t kolvaneRank = 0;
    int32_t technicalRank = 0;
    int32_t safetyRank = 0;
    int32_t industryRank = 0;
    char newEarningsFlag = 0;
    char dividendDeclaredFlag = 0;
    char constantFlag = '0';
    float beta = 0;
    float lastPrice = 0;
    char newsFlag = '0';         // '1' news: the record's mark, then the intraday news file's
    // The rank-change code the portfolio alerts read: '0' none, '1' new commentary, '3' a
    // new supplement, 10/11/12 rank lowered, 20/21/22 raised, 30/31/32 suspended.
    char RankChangeCode() const { return iconCode ? static_cast<char>(iconCode) : '0'; }
};

// The icon code of a company: the commentary flag byte as stored, unless a rank
// changed: then 10 x the highest rank-change digit found ('1'..'3' in either rank-change
// byte), plus 1 for a new supplement or 2 for new commentary.
uint8_t ListIconCode(const CompanyRecord& record);
CompanyListEntry MakeListEntry(const CompanyRecord& record);

// Comparison function of the pickers, by ListEntrySortField(): 1 name, 2 ticker,
// 205 page number, 208 industry name, 209 company id. Texts compare without regard to
// case and always ascending; numbers with missing values last, in the company list's
// sort direction.
int CompareListEntries(const CompanyListEntry* a, const CompanyListEntry* b);
// Sorts the pickers' copy of the list with CompareListEntries by `key` (which it leaves in
// ListEntrySortField()); entries that compare equal keep their order.
void SortListEntries(std::vector<CompanyListEntry>& entries, int key);

// An entry's texts as the pickers list them: decoded, trailing blanks removed.
QString ListEntryName(const CompanyListEntry& entry);
QString ListEntryTicker(const CompanyListEntry& entry);
QString ListEntryIndustry(const CompanyListEntry& entry);

// Settings\Version from the number of records: 1 demo, 4 condensed, 2 standard,
// 3 extended; 0 leaves the setting as it is (100 or fewer, 500, 501, 1200).
int DataEditionForCount(int recordCount);
// Writes Settings\Version for a non-zero edition.
void WriteDataEdition(Profile& profile, int edition);

// The fourteen market-average returns the application keeps, in this order:
// 10676 1-year, YTD; 10692 1-year, YTD; 10676 3-year, 5-year; then 1-year and YTD of
// 10168, 10166, 10169 and 10174.
constexpr int kMarketAverageCount = 14;
using MarketAverages = std::array<float, kMarketAverageCount>;
// Copies the returns of a market-average record into their places; false for any other id.
bool CopyMarketAverages(const CompanyRecord& record, MarketAverages& averages);

class CompanyList {
public:
    static constexpr int kCapacity = 9000;

    struct LoadResult {
        bool opened = false; // false: static.kwd could not be opened (start-up then runs the Online Update)
        int recordCount = 0; // whole records in the file
        int edition = 0;     // Settings\Version to write, 0 for none
    };

    // Reads <dataFolder>/static.kwd: one entry per record (at most 9000; a trailing
    // partial record is ignored) and the market averages found, which overwrite their
    // places in `averages` (the others keep their values).
    LoadResult Load(const QString& dataFolder, MarketAverages& averages);
    void Free() { m_entries.clear(); }

    int Count() const { return static_cast<int>(m_entries.size()); }
    const CompanyListEntry& Entry(int i) const { return m_entries[static_cast<std::size_t>(i)]; }
    CompanyListEntry& Entry(int i) { return m_entries[static_cast<std::size_t>(i)]; }
    std::vector<CompanyListEntry>& Entries() { return m_entries; }
    const std::vector<CompanyListEntry>& Entries() const { return m_entries; }

    // Index of the first entry of a company id, -1 when none. The list keeps its file
    // order: the pickers sort copies of it.
    int FindById(int32_t id) const;
    // Index of the first entry with the ticker (case-insensitive), -1 when none.
    int FindByTicker(const QString& ticker) const;

private:
    std::vector<CompanyListEntry> m_entries;
};
