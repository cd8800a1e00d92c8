// time.kwd, perf.kwd, split.kwd, earn.kwd and median.kwd: the week's What's New data.
// Rank changes come from the companies' ranks, the splits are the ones the weekly alert
// table stamps (SampleSplitOf), the earnings reports are the latest quarters of the
// records, all dated the as-of day.
#include "SampleMarket.h"
#include "SampleOutput.h"
#include "SampleTables.h"

#include "platform/core/Missing.h"
#include "platform/core/Text1252.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

#pragma pack(push, 1)
// Builds the week's change tables in memory as rows of fixed-width records, then writes each table
// whole. One pass over the companies draws rank changes and earnings reports from a random stream
// per company, while splits come from SampleSplitOf, which has a stream of its own. Texts reach
// their fields through Put, which cuts and zero-fills them, and finished records are appended as
// raw bytes. The medians follow from a separate stream, so they do not depend on the companies'
// draws.
struct RankChange {
    int32_t id;
    char ticker[10];
    char name[50];
    int32_t oldRank;
    int32_t newRank;
    int32_t change;
    char reason[150];
    char estimate[30];
    char dataDate[12];
};
struct PerfRankChange {
    int32_t id;
    char ticker[10];
    char name[50];
    int32_t oldRank;
    int32_t newRank;
    int32_t change;
    char dataDate[12];
};
// exDate holds the ten characters of a yyyy-mm-dd date and its closing zero exactly.
struct Split {
    int32_t id;
    char name[31];
    char ticker[9];
    char ratio[20];
    char exDate[11];
    char dataDate[13];
};
// The six-byte texts hold five characters and a zero, which is why EpsText stops at five.
struct EarningsReport {
    int32_t id;
    char name[31];
    char ticker[9];
    char quarter[6];
    char eps[6];
    char epsYearAgo[6];
    char dividendQuarter[6];
    char dividend[6];
    char dividendYearAgo[6];
    char dataDate[12];
};
#pragma pack(pop)
// These catch a changed record size, but not bytes moved from one field to its neighbour, which
// would still shift the layout.
static_assert(sizeof(RankChange) == 268);
static_assert(sizeof(PerfRankChange) == 88);
static_assert(sizeof(Split) == 88);
static_assert(sizeof(EarningsReport) == 92);

// N comes from the array itself, so no call passes a width. The text is cut after encoding, to N -
// 1 bytes, so a nine-byte ticker keeps at most eight and a zero always ends the field.
template <std::size_t N>
void Put(char (&field)[N], const QString& text)
{
    std::memset(field, 0, N);
    const QByteArray bytes = text1252::Encode(text).left(qsizetype(N - 1));
    std::memcpy(field, bytes.constData(), std::size_t(bytes.size()));
}

// "1.23"; a loss as "d.15" (a deficit); "NA" when missing. At most five characters.
QString EpsText(float v)
{
    if (IsMissing(v))
        return QStringLiteral("NA");
    // The size is formatted without its sign so that the leading zero can go before the d is
    // added: -0.15 becomes 0.15, then .15, then d.15.
    QString t = QString::asprintf("%.2f", std::fabs(double(v)));
    if (t.startsWith(QLatin1String("0.")))
        t.remove(0, 1);
    if (v < 0)
        t.prepend(QLatin1Char('d'));
    // The cut drops digits without rounding: 123.45 becomes 123.4.
    return t.left(5);
}

// There is no zero padding, and the longest result, such as 12/31, still fits a six-byte field.
QString MonthDay(const QDate& d) { return QStringLiteral("%1/%2").arg(d.month()).arg(d.day()); }

// Both lists are indexed by a draw from 0 to 2, so a change in their length must be matched there.
const char* const kReasonsUp[] = {"Earnings estimate raised", "Stronger price momentum", "Quarterly earnings beat estimates"};
const char* const kReasonsDown[] = {"Earnings estimate lowered", "Weaker price momentum", "Quarterly earnings missed estimates"};

} // namespace

// Draws from a stream keyed by the company alone, so each caller gets the same split whatever it
// has drawn itself. When it returns false, out is left untouched. The market needs at least one
// trading day.
bool SampleSplitOf(const SampleMarket& market, const SampleCompany& c, SampleSplit& out)
{
    if (c.kind != SampleKind::Company)
        return false;
    SampleRandom rng = market.Stream("split", c.id);
    if (!rng.Chance(0.025))
        return false;
    const int last = market.DayCount() - 1;
    // Steps back up to 14 trading days, held at the first day when the history is shorter.
    const DayNumber announced = market.TradingDays()[std::size_t(std::max(0, last - rng.Int(0, 14)))];
    // This adds to the day number, not to the trading-day index, so the effective day may lie
    // beyond the as-of day.
    const DayNumber effective = announced + rng.Int(7, 28);
    static const char* const kRatios[] = {"3 for 2", "2 for 1", "3 for 1", "5 for 4", "10%", "5%"};
    out.announced = market.TimeOn(announced);
    out.effective = market.TimeOn(effective);
    out.ratio = QString::fromLatin1(kRatios[rng.Int(0, 5)]);
    const TradingCalendar::Date e = TradingCalendar::ToDate(effective);
    out.exDate = QString::asprintf("%04d-%02d-%02d", e.year, e.month, e.day);
    return true;
}

void WriteWhatsNewTables(const SampleMarket& market, SampleOutput& out)
{
    const QString dataDate = market.AsOfDate().toString(QStringLiteral("MM/dd/yy"));
    QByteArray time, perf, splits, earn;
    for (const SampleCompany& c : market.Companies()) {
        if (c.kind != SampleKind::Company)
            continue;
        const CompanyRecord& r = c.record;
        // The draws below share this stream: a new one shifts the later draws of the same company,
        // but not those of other companies.
        SampleRandom rng = market.Stream("whatsnew", c.id);
        // Rank changes of the week: a few companies moved one group up or down.
        if (c.fullCoverage && rng.Chance(0.06)) {
            RankChange t{};
            t.id = c.id;
            Put(t.ticker, c.ticker);
            Put(t.name, c.name);
            t.newRank = c.tevrantRank;
            // Rank 1 can only have come up from 2, and rank 5 can only have slipped from 4, so the
            // old rank stays within 1 to 5.
            const bool up = c.tevrantRank == 1 || (c.tevrantRank < 5 && rng.Chance(0.5));
            t.oldRank = up ? t.newRank + 1 : t.newRank - 1;
            // A move up is negative, as 1 is the top rank: from 3 to 2 gives -1.
            t.change = t.newRank - t.oldRank;
            // The reason is taken from the list for the direction drawn above, so the text agrees
            // with the change.
            Put(t.reason, rng.Chance(0.3) ? QStringLiteral("-9999")
                                          : QString::fromLatin1(up ? kReasonsUp[rng.Int(0, 2)] : kReasonsDown[rng.Int(0, 2)]));
            Put(t.estimate, IsMissing(r.estEpsNextFiscalYear) ? QStringLiteral("-9999")
                                                                : QString::asprintf("%.2f", double(r.estEpsNextFiscalYear)));
            Put(t.dataDate, dataDate);
            AppendRaw(time, t);
        }
        // Drawn apart from the change above, so a company may appear in both tables.
        if (c.fullCoverage && rng.Chance(0.04)) {
            PerfRankChange p{};
            p.id = c.id;
            Put(p.ticker, c.ticker);
            Put(p.name, c.name);
            p.newRank = c.kolvaneRank;
            const bool up = c.kolvaneRank == 1 || (c.kolvaneRank < 5 && rng.Chance(0.5));
            p.oldRank = up ? p.newRank + 1 : p.newRank - 1;
            p.change = p.newRank - p.oldRank;
            Put(p.dataDate, dataDate);
            AppendRaw(perf, p);
        }
        SampleSplit split;
        if (SampleSplitOf(market, c, split)) {
            Split s{};
            s.id = c.id;
            Put(s.name, c.name);
            Put(s.ticker, c.ticker);
            Put(s.ratio, split.ratio);
            Put(s.exDate, split.exDate);
            Put(s.dataDate, dataDate);
            AppendRaw(splits, s);
        }
        // Latest quarterly reports: the companies whose quarter came out this week.
        if (rng.Chance(0.08) && !IsMissing(r.epsLatestQtr)) {
            EarningsReport e{};
            e.id = c.id;
            Put(e.name, c.name);
            Put(e.ticker, c.ticker);
            // Without a recorded quarter end, the day one month before the as-of date stands in.
            const QDate quarterEnd = r.epsLatestQtrEndDate > 0
                                         ? QDateTime::fromSecsSinceEpoch(r.epsLatestQtrEndDate).date()
                                         : market.AsOfDate().addMonths(-1);
            Put(e.quarter, MonthDay(quarterEnd));
            Put(e.eps, rng.Chance(0.03) ? QStringLiteral("N/A") : EpsText(r.epsLatestQtr));
            Put(e.epsYearAgo, rng.Chance(0.05) ? QStringLiteral("NA") : EpsText(r.eps3QtrsAgo * float(rng.Uniform(0.8, 1.05))));
            Put(e.dividendQuarter, MonthDay(quarterEnd));
            // Missing is ruled out before the comparison, and both dividend texts follow this one
            // flag, so a company that pays none shows NIL in both.
            const bool pays = !IsMissing(r.dividendLatestQtr) && r.dividendLatestQtr > 0;
            Put(e.dividend, pays ? EpsText(r.dividendLatestQtr) : QStringLiteral("NIL"));
            // The year-ago dividend is 95% of the latest: 0.40 gives 0.38, shown as .38.
            Put(e.dividendYearAgo, pays ? (rng.Chance(0.1) ? QStringLiteral("NA") : EpsText(r.dividendLatestQtr * 0.95f))
                                        : QStringLiteral("NIL"));
            Put(e.dataDate, dataDate);
            AppendRaw(earn, e);
        }
    }
    out.Write(QStringLiteral("time.kwd"), time);
    out.Write(QStringLiteral("perf.kwd"), perf);
    out.Write(QStringLiteral("split.kwd"), splits);
    out.Write(QStringLiteral("earn.kwd"), earn);

    // Market medians: eighteen texts of 20 bytes.
    SampleRandom rng = market.Stream("median");
    char medians[18][20] = {};
    // Offsets are byte positions in the file and must be multiples of 20: 340 / 20 is row 17, the
    // last.
    auto set = [&medians](int offset, const QString& text) { Put(medians[offset / 20], text); };
    // Each call takes one draw, so reordering the lines below changes the values they get.
    auto number = [&rng](double lo, double hi) { return QString::asprintf("%.1f", rng.Uniform(lo, hi)); };
    set(0, dataDate);
    set(20, number(17, 20));
    set(40, number(16, 19));
    set(60, number(10, 13));
    set(80, number(20, 24));
    set(100, number(1.5, 2.2));
    set(120, number(1.5, 2.3));
    set(140, number(2.5, 3.5));
    set(160, number(1.2, 1.6));
    set(180, number(40, 60));
    set(200, number(40, 65));
    set(220, number(90, 130));
    set(240, number(25, 40));
    const QDate asOf = market.AsOfDate();
    set(260, asOf.addYears(-3).addDays(-rng.Int(0, 200)).toString(QStringLiteral("MM/dd/yy")));
    set(280, asOf.addMonths(-rng.Int(1, 11)).toString(QStringLiteral("MM/dd/yy")));
    set(300, number(18, 24));
    set(320, number(2.0, 3.0));
    set(340, number(1.0, 1.6));
    // The rows lie end to end in memory, so all 18 * 20 = 360 bytes go out as one block.
    out.Write(QStringLiteral("median.kwd"), QByteArray(&medians[0][0], sizeof medians));
}
