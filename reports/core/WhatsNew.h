#pragma once
// What's New: the week's rank changes, splits, earnings reports and market medians
// from the files the publisher delivers with each issue, shown as five tabbed frameset
// pages. The table pages are written just before the browser loads them: the file
// name says which table, in which order.
#include "platform/core/Result.h"
#include "reports/core/HtmlPage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#pragma pack(push, 1)
// time.kwd
struct RankChangeRecord {
    int32_t id;
    char ticker[10];
    char name[50];
    int32_t oldRank;
    int32_t newRank;
    int32_t change;      // negative: moving up; positive: moving down
    char reason[150];    // "-9999" when none
    char estimate[30];   // "-9999" when none
    char dataDate[12];
};
// perf.kwd
struct PerfRankChangeRecord {
    int32_t id;
    char ticker[10];
    char name[50];
    int32_t oldRank;
    int32_t newRank;
    int32_t change;
    char dataDate[12];
};
// split.kwd
struct SplitRecord {
    int32_t id;
    char name[31];
    char ticker[9];
    char ratio[20];      // "3 for 2", "10%"
    char exDate[11];     // year-month-day
    char dataDate[13];
};
// earn.kwd
struct EarningsReportRecord {
    int32_t id;
    char name[31];
    char ticker[9];
    char quarter[6];     // month/day
    char eps[6];
    char epsYearAgo[6];
    char dividendQuarter[6];
    char dividend[6];
    char dividendYearAgo[6];
    char dataDate[12];
};
// median.kwd: eighteen texts of 20 bytes.
struct MarketMediansRecord {
    char fields[18][20];
};
#pragma pack(pop)
static_assert(sizeof(RankChangeRecord) == 268);
static_assert(offsetof(RankChangeRecord, oldRank) == 64);
static_assert(offsetof(RankChangeRecord, reason) == 76);
static_assert(offsetof(RankChangeRecord, estimate) == 226);
static_assert(offsetof(RankChangeRecord, dataDate) == 256);
static_assert(sizeof(PerfRankChangeRecord) == 88);
static_assert(offsetof(PerfRankChangeRecord, dataDate) == 76);
static_assert(sizeof(SplitRecord) == 88);
static_assert(offsetof(SplitRecord, ratio) == 44);
static_assert(offsetof(SplitRecord, exDate) == 64);
static_assert(offsetof(SplitRecord, dataDate) == 75);
static_assert(sizeof(EarningsReportRecord) == 92);
static_assert(offsetof(EarningsReportRecord, quarter) == 44);
static_assert(offsetof(EarningsReportRecord, dividendYearAgo) == 74);
static_assert(offsetof(EarningsReportRecord, dataDate) == 80);
static_assert(sizeof(MarketMediansRecord) == 360);

struct SortEntry {
    int32_t index = 0;     // record shown at this place
    double key = 0;
    int64_t dateKey = 0;
};

// Sort keys of the earnings and split texts.
double EarningsNumberKey(const QString& text, const QString& marker);
int64_t EarningsQuarterKey(const QString& text, int year);
int64_t SplitDateKey(const QString& text);
double SplitRatioKey(const QString& text);

class WhatsNewPages {
public:
    struct Hooks {
        // Writes a page of the temporary folder; a failure is shown by the hook's owner.
        std::function<Result(const QString& fileName, const QByteArray& bytes)> write;
        // Draws rank.jpg (600 x 400) into the temporary folder.
        std::function<void()> drawRankChart;
        std::function<int64_t()> now;
    };

    WhatsNewPages(int companyCount, Hooks hooks);

    // Reads the five files of the data folder. Returns one "Unable To Open Data File"
    // per file that could not be read (its table stays empty).
    QStringList LoadData(const QString& dataFolder);
    // Tables given directly (tests, benchmarks).
    void SetData(std::vector<RankChangeRecord> tevrant, std::vector<PerfRankChangeRecord> kolvane,
                 std::vector<SplitRecord> splits, std::vector<EarningsReportRecord> earnings, const MarketMediansRecord& medians);

    // What the window writes when it opens (frameset and top pages, the rank chart),
    // after the Tevrant records are sorted with the stocks moving up shown.
    void WriteOpeningPages();
    // Sorts and writes the page a navigation is about to load; false when the address
    // names no page of the window.
    bool BeforeNavigate(const QString& url);

    bool Expanded() const { return m_companyCount > 2500; }
    int TevrantShown() const { return m_tevrantShown; }
    const std::vector<RankChangeRecord>& Tevrant() const { return m_tevrant; }
    const std::vector<SplitRecord>& Splits() const { return m_splits; }
    const std::vector<EarningsReportRecord>& Earnings() const { return m_earnings; }

    // Page builders (the page bytes, nothing written).
    HtmlPage FramePage(int tab) const;
    HtmlPage TopPage(int tab) const;
    HtmlPage RankingSystemPage() const;
    HtmlPage MarketFundamentalsPage() const;
    HtmlPage RankTable() const;
    HtmlPage PerfRankTable() const;
    HtmlPage SplitTable() const;
    HtmlPage EarningsTable() const;

    static QString FrameFileName(int tab) { return QStringLiteral("whatsnew%1.html").arg(tab); }

private:
    enum Direction {
        TimeName, TimeTicker, TimeNew, TimeOld, PerfName, PerfOld, PerfNew, PerfTicker, SplitName, SplitTicker,
        SplitRatio, SplitDate, EarnName, EarnQtr1, EarnPsh1, EarnPsh2, EarnQtr2, EarnDiv1, EarnDiv2, EarnTicker,
        DirectionCount
    };
    int Toggle(Direction d);
    void Write(const QString& fileName, const HtmlPage& page);
    void SortEarningsByNumber(int column, const QString& marker, int direction);
    void SortEarningsByQuarter(int column, int direction);
    void SortSplitsByDate(int direction);
    void SortSplitsByRatio(int direction);
    QString MedianDate() const;

    int m_companyCount;
    Hooks m_hooks;
    std::vector<RankChangeRecord> m_tevrant;
    std::vector<PerfRankChangeRecord> m_kolvane;
    std::vector<SplitRecord> m_splits;
    std::vector<EarningsReportRecord> m_earnings;
    MarketMediansRecord m_medians{};
    std::vector<SortEntry> m_splitEntries;
    std::vector<SortEntry> m_earningsEntries;
    int m_tevrantShown = 0;
    int m_kolvaneShown = 0;
    std::array<int, DirectionCount> m_directions;
};
