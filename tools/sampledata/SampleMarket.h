#pragma once
// The one model of the sample market that every generated table is written from:
// the companies with their industries and fundamentals, the industry composites and
// market indexes, and the daily price story of each of them up to the as-of day.
// Because every table reads the same model, a company's record, its history, its
// quote and its price cache tell one story.
#include "SampleIndustries.h"
#include "SampleRandom.h"

#include "companydb/core/CompanyRecord.h"
#include "companydb/core/TradingCalendar.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <QString>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

enum class SampleKind { Company, Composite, Index };

struct SampleCompany {
    int32_t id = 0;
    SampleKind kind = SampleKind::Company;
    QString name;
    QString ticker;
    int industry = -1;      // index into SampleIndustries(); -1 for a market index
    int indexNo = -1;       // index into SampleIndexes() for a market index
    QString exchange;       // "NYS", "NDQ", "AMS", "TSE": codes the filter's exchange menu offers
    QString domicile;       // "US", "CA", "I1" industry composite, "I2" market index

    // Fundamentals of the latest fiscal year ($ millions unless told).
    double sales = 0;
    double salesGrowth = 0;     // percent a year, the trend of the history
    double netMargin = 0;       // percent
    double grossMargin = 0;     // percent
    double shares = 0;          // millions
    double payout = 0;          // fraction of earnings paid out
    double bookPerShare = 0;
    double debtToCapital = 0;   // fraction
    double beta = 1;
    double volatility = 0.3;    // yearly
    double dividendYield = 0;   // percent, at the last price

    // Ratings.
    int tevrantRank = 3;
    int safetyRank = 3;
    int technicalRank = 3;
    int kolvaneRank = 3;
    int industryRank = 0;
    bool fullCoverage = true;   // ranked with estimates and projections

    // Membership and flags.
    bool sp500 = false;
    char dowAverage = '0';
    std::vector<int> members;   // composites and indexes: the positions of their member companies

    // Which history tables hold the company.
    bool hasIncome = true;
    bool hasQuarter = true;
    bool hasSeries = true;
    int commentaryFileNo = 0;

    // The price story: one close and one volume (shares) per trading day of the market.
    std::vector<float> closes;
    std::vector<int32_t> volumes;
    float lastOpen = 0;         // opening price of the as-of day

    CompanyRecord record{};     // the company's record as static.kwd carries it
};

// The most shares a day's volume of the sample market reaches: a later quote of the day
// adds up to a quarter to it (SampleIntradayBytes), and the sum still fits the records'
// 32-bit volume fields with room to spare, so no volume anywhere sits at a field's limit.
inline constexpr double kMaxDailyVolume = 1.6e9;

// A price or figure to the cent.
inline double RoundToCents(double v) { return std::round(v * 100.0) / 100.0; }

class SampleMarket {
public:
    // `requested` is the day the data is for; the data is dated the last trading day
    // on or before it.
    SampleMarket(uint32_t seed, QDate requested);

    uint32_t Seed() const { return m_seed; }
    DayNumber AsOfDay() const { return m_days.back(); }
    QDate AsOfDate() const;
    // The date of a day number.
    static QDate DateOf(DayNumber day);
    // The position of the trading day `back` trading days before the as-of day (the first
    // day of the story at the most), and its date.
    int DayBack(int back) const { return std::max(0, DayCount() - 1 - back); }
    QDate DateBack(int back) const { return DateOf(m_days[static_cast<std::size_t>(DayBack(back))]); }
    // A time value (local time) on the as-of day or on any day number.
    int32_t TimeOn(DayNumber day, int hour = 0, int minute = 0) const;
    int32_t AsOfTime(int hour = 0, int minute = 0) const { return TimeOn(AsOfDay(), hour, minute); }

    // Trading days of the price story, oldest first; the last is the as-of day.
    const std::vector<DayNumber>& TradingDays() const { return m_days; }
    int DayCount() const { return static_cast<int>(m_days.size()); }
    // Calendar year of the trading day at a position.
    int YearAt(int dayIndex) const { return m_years[static_cast<std::size_t>(dayIndex)]; }
    // Position of the last trading day on or before `day` (0 when before the story).
    int DayIndexOnOrBefore(DayNumber day) const;

    // Every record of static.kwd: companies, then industry composites, then indexes.
    const std::vector<SampleCompany>& Companies() const { return m_companies; }
    const SampleCompany* Find(int32_t id) const;

    // Independent random stream of one data family (and key), so that adding a
    // table never changes the numbers of the others.
    SampleRandom Stream(std::string_view family, int64_t key = 0) const { return SampleRandom(m_seed, family, key); }

    // Total return in percent between two trading-day positions, dividends included.
    double TotalReturn(const SampleCompany& c, int from, int to) const;

private:
    void BuildCalendar(QDate requested);
    void BuildCompanies();
    void BuildPrices();
    void BuildAggregates();
    void BuildRecords();

    uint32_t m_seed;
    std::vector<DayNumber> m_days;
    std::vector<int> m_years;
    std::vector<SampleCompany> m_companies;
    std::unordered_map<int32_t, int> m_byId;
};

// Fills the records of every company, composite and index (SampleRecords.cpp).
void BuildSampleRecords(const SampleMarket& market, std::vector<SampleCompany>& companies);
