/*
 * Produces the HTML pages of a five-tab weekly report on rank changes, stock splits and earnings,
 * and re-sorts their tables when a column heading is followed. Data comes in first, from files or
 * handed over directly; then the frame and top pages are written once, and the lower pages are
 * written on demand as the browser asks for them by name. Rank tables are sorted in place and show
 * only a leading part of their records. Split and earnings tables are drawn through a list of
 * index entries, which must match the records in number. Finished pages leave through a write
 * hook.
 */
#include "reports/core/WhatsNew.h"

#include "platform/core/Text1252.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

// The array's length comes from its type, so the full width of the field is handed on and callers
// cannot pass a wrong size.
template <std::size_t N>
QString Field(const char (&field)[N])
{
    return text1252::FromField(field, N);
}

// Gives a view of the field's own bytes up to the first NUL, or the full width when there is none.
// Sorting with it compares bytes, so capitals come before small letters. The view is valid only as
// long as the record stays where it is.
template <std::size_t N>
std::string_view Raw(const char (&field)[N])
{
    return std::string_view(field, ::strnlen(field, N));
}

// The number a text begins with (blanks skipped); 0 when there is none.
double LeadingNumber(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    // The sign belongs to the number, so the start is marked after the blanks but before the sign.
    const std::size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    bool digits = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i, digits = true;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, digits = true;
    }
    // A lone sign or point is not a number. Without this test such a text would depend on what the
    // conversion makes of it.
    if (!digits)
        return 0.0;
    bool ok = false;
    // Only the scanned span is converted, so text after the number does no harm: " 3.5 x" gives
    // 3.5.
    const double v = QByteArray(s.data() + start, qsizetype(i - start)).toDouble(&ok);
    return ok ? v : 0.0;
}

// Turns a calendar date into seconds since 1970 at local midnight. An impossible date such as 30
// February gives 0, which sorts before every date after 1970.
int64_t LocalMidnight(int year, int month, int day)
{
    const QDate date(year, month, day);
    if (!date.isValid())
        return 0;
    return QDateTime(date, QTime(0, 0)).toSecsSinceEpoch();
}

// Sorts the first records only and leaves those from count on where they are. Descending order
// swaps the arguments of the comparison instead of reversing the result, so records that compare
// equal keep their present order in both directions.
template <class Record, class Less>
void SortRange(std::vector<Record>& records, std::size_t count, Less less, int direction)
{
    // A count larger than the vector would put the end iterator past its end.
    count = std::min(count, records.size());
    if (direction > 0)
        std::stable_sort(records.begin(), records.begin() + std::ptrdiff_t(count), less);
    else
        std::stable_sort(records.begin(), records.begin() + std::ptrdiff_t(count),
                         [&less](const Record& a, const Record& b) { return less(b, a); });
}

// Orders the index entries by one of their two keys, the date or the number; the caller must have
// filled the one it asks for. Equal keys keep the order in which the entries were built.
void SortEntries(std::vector<SortEntry>& entries, bool byDate, int direction)
{
    std::stable_sort(entries.begin(), entries.end(), [byDate, direction](const SortEntry& a, const SortEntry& b) {
        if (byDate)
            return direction > 0 ? a.dateKey < b.dateKey : b.dateKey < a.dateKey;
        return direction > 0 ? a.key < b.key : b.key < a.key;
    });
}

// Sets the entries back to 0, 1, 2 and so on, so that row i shows record i. It also brings their
// number into line with the records.
void IdentityEntries(std::vector<SortEntry>& entries, std::size_t count)
{
    entries.assign(count, SortEntry{});
    for (std::size_t i = 0; i < count; ++i)
        entries[i].index = int32_t(i);
}

// Reads a file as a plain array of records, byte for byte, so the struct's layout must be exactly
// that of the file. When the file cannot be opened the result is false and the vector is empty,
// not left with older data.
template <class Record>
bool LoadRecords(const QString& path, std::vector<Record>& out)
{
    out.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // The division drops an incomplete record at the end: with records of 100 bytes, a file of 250
    // bytes gives two. An empty file gives none and still counts as loaded.
    const qsizetype count = bytes.size() / qsizetype(sizeof(Record));
    out.resize(std::size_t(count));
    if (count > 0)
        std::memcpy(out.data(), bytes.constData(), std::size_t(count) * sizeof(Record));
    return true;
}

const char* const kDoctype = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">";

// Opens the document and a table 640 wide, and leaves both open for the caller's rows. Each page
// begun here has to be finished with TableEnd.
void TableHead(HtmlPage& page)
{
    page.Markup("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n<html>\n<head>\n<title>Untitled</title>\n");
    page.Markup("<STYLE>\nTD, TR, TABLE\n{\nfont-family : Arial;\nfont-size : 10pt;\nfont-weight : normal;\nfont-style : normal;\n"
                "color : Black;\n}\nH6\n{\nfont-family : Arial;\nfont-size : 7pt;\nfont-weight : normal;\nfont-style : normal;\n"
                "color : Black;\n}\n</STYLE>\n</head>\n<body>\n");
    page.Markup("<table width=\"640\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" align=\"center\" bgcolor=\"white\">");
}

void TableEnd(HtmlPage& page)
{
    page.Markup("</table>");
    page.Append(HtmlPage::Footer());
}

// A reason or estimate cell: ten blanks for "-9999".
template <std::size_t N>
void BlankOrText(HtmlPage& page, const char (&field)[N], bool reason)
{
    // The flag chooses the cell's width, not its content. 200 for a reason and 90 for an estimate
    // bring a rank row to the table's 640, together with 200 for the name and three cells of 50.
    const QString text = Field(field);
    if (reason)
        page.Markup("<td width=\"200\" height=\"20\">");
    else
        page.Markup("<td width=\"90\" height=\"20\" align=\"center\">");
    if (text == QLatin1String("-9999"))
        page.Markup("          ");
    else
        page.Text(text);
    page.Markup("</td>");
}

} // namespace

// Makes a printed figure sortable. The marker for a missing figure is tested first, since it holds
// no number and would otherwise read as 0 and mix with real zeros; -9999 puts it below ordinary
// figures in ascending order.
double EarningsNumberKey(const QString& text, const QString& marker)
{
    if (text.contains(marker))
        return -9999.0;
    if (text.contains(QLatin1String("NIL")))
        return 0.0;
    const QByteArray bytes = text.toLatin1();
    const std::string_view s(bytes.constData(), std::size_t(bytes.size()));
    const std::size_t d = s.find('d');
    // A small d in front of the figure makes it negative: "d.15" gives -0.15. The search is
    // case-sensitive, so a capital D is not taken for it.
    if (d != std::string_view::npos)
        return -LeadingNumber(s.substr(d + 1));
    return LeadingNumber(s);
}

// Reads month/day and adds the year the caller supplies: "9/30" with 2024 gives midnight of 30
// September 2024. A text without a slash, or with an impossible date, gives 0.
int64_t EarningsQuarterKey(const QString& text, int year)
{
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return 0;
    const QByteArray bytes = text.toLatin1();
    const std::string_view s(bytes.constData(), std::size_t(bytes.size()));
    return LocalMidnight(year, int(LeadingNumber(s.substr(0, std::size_t(slash)))), int(LeadingNumber(s.substr(std::size_t(slash) + 1))));
}

// Expects year-month-day: "2024-3-15" is 15 March 2024. Blanks around the parts are allowed. Fewer
// than three parts give 0, and so does a part that is not a number, because it reads as 0 and
// makes the date invalid.
int64_t SplitDateKey(const QString& text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('-'));
    if (parts.size() < 3)
        return 0;
    return LocalMidnight(parts[0].trimmed().toInt(), parts[1].trimmed().toInt(), parts[2].trimmed().toInt());
}

// Reduces both ways of writing a split to one number: "3 for 2" gives 1.5 and "5%" gives 0.05. Any
// other text gives 0.
double SplitRatioKey(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    const std::string_view s(bytes.constData(), std::size_t(bytes.size()));
    const std::size_t f = s.find("for");
    if (f != std::string_view::npos) {
        // The 4 skips "for" and the character behind it. In "3 for 2" the word begins at 2, so the
        // second number is read from 6. The length test covers a text that ends with "for", and a
        // zero divisor gives 0 instead of a division by zero.
        const double to = f + 4 <= s.size() ? LeadingNumber(s.substr(f + 4)) : 0.0;
        return to != 0.0 ? LeadingNumber(s.substr(0, f)) / to : 0.0;
    }
    if (s.find('%') != std::string_view::npos)
        return LeadingNumber(s) * 0.01;
    return 0.0;
}

WhatsNewPages::WhatsNewPages(int companyCount, Hooks hooks)
    : m_companyCount(companyCount), m_hooks(std::move(hooks))
{
    // Each column starts at 1 and Toggle flips before it returns, so the first sort of a column
    // runs descending and the second ascending.
    m_directions.fill(1);
}

// A file that cannot be opened adds one message and loading goes on, so the other tabs still get
// their data. An empty list means that every file asked for was opened.
QStringList WhatsNewPages::LoadData(const QString& dataFolder)
{
    const QDir folder(dataFolder);
    const QString failed = QStringLiteral("Unable To Open Data File");
    QStringList messages;
    QFile median(folder.filePath(QStringLiteral("median.kwd")));
    // Cleared first, because a file shorter than the record overwrites only its beginning; the
    // fields behind that stay empty.
    m_medians = MarketMediansRecord{};
    if (median.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = median.read(sizeof(m_medians));
        std::memcpy(&m_medians, bytes.constData(), std::size_t(bytes.size()));
    } else {
        messages << failed;
    }
    if (!LoadRecords(folder.filePath(QStringLiteral("time.kwd")), m_tevrant))
        messages << failed;
    // Cleared outside the condition, so that records of an earlier load do not stay when the table
    // is not read this time.
    m_kolvane.clear();
    if (Expanded() && !LoadRecords(folder.filePath(QStringLiteral("perf.kwd")), m_kolvane))
        messages << failed;
    if (!LoadRecords(folder.filePath(QStringLiteral("split.kwd")), m_splits))
        messages << failed;
    if (!LoadRecords(folder.filePath(QStringLiteral("earn.kwd")), m_earnings))
        messages << failed;
    // The number sorts write to one entry for each record by index, so the entries must be sized
    // again whenever the records are replaced.
    IdentityEntries(m_splitEntries, m_splits.size());
    IdentityEntries(m_earningsEntries, m_earnings.size());
    return messages;
}

// Does the work of LoadData with records already in memory. It keeps the same two rules: the
// kolvane records are dropped unless Expanded() holds, and the entries are rebuilt to fit the new
// records.
void WhatsNewPages::SetData(std::vector<RankChangeRecord> tevrant, std::vector<PerfRankChangeRecord> kolvane,
                            std::vector<SplitRecord> splits, std::vector<EarningsReportRecord> earnings,
                            const MarketMediansRecord& medians)
{
    m_tevrant = std::move(tevrant);
    m_kolvane = Expanded() ? std::move(kolvane) : std::vector<PerfRankChangeRecord>{};
    m_splits = std::move(splits);
    m_earnings = std::move(earnings);
    m_medians = medians;
    IdentityEntries(m_splitEntries, m_splits.size());
    IdentityEntries(m_earningsEntries, m_earnings.size());
}

// Flips a column's direction and returns the new one, 1 for ascending and -1 for descending. Each
// column remembers its own, so sorting by another column in between does not change it.
int WhatsNewPages::Toggle(Direction d)
{
    m_directions[std::size_t(d)] = -m_directions[std::size_t(d)];
    return m_directions[std::size_t(d)];
}

// The one way out for finished pages. Without a write hook the page is dropped silently, and
// BeforeNavigate still reports the address as handled.
void WhatsNewPages::Write(const QString& fileName, const HtmlPage& page)
{
    if (m_hooks.write)
        m_hooks.write(fileName, page.Bytes());
}

// The first medians field serves as the report's date; TopPage also falls back on it when a table
// has no records.
QString WhatsNewPages::MedianDate() const { return Field(m_medians.fields[0]); }

namespace {

// Sorts all rank records by change, keeps the leading ones moving the asked way
// and sorts those by name.
template <class Record>
int SelectMoving(std::vector<Record>& records, bool up)
{
    // A negative change counts as moving up. Sorting by change brings the wanted records to the
    // front: changes 2, -1, 0, -2 become -2, -1, 0, 2 when up is asked for, and two are shown.
    std::stable_sort(records.begin(), records.end(),
                     [up](const Record& a, const Record& b) { return up ? a.change < b.change : a.change > b.change; });
    int shown = 0;
    // The count may stop at the first record that does not fit only because of the sort above. A
    // change of 0 belongs to neither direction.
    while (shown < int(records.size()) && (up ? records[std::size_t(shown)].change < 0 : records[std::size_t(shown)].change > 0))
        ++shown;
    // Only the leading part is sorted by name. The rest has to stay behind it, since the tables
    // draw from the front up to the returned count.
    std::stable_sort(records.begin(), records.begin() + shown,
                     [](const Record& a, const Record& b) { return Raw(a.name) < Raw(b.name); });
    return shown;
}

// Re-sorts the records already chosen by SelectMoving or WriteOpeningPages, so a click on a
// heading changes their order but not which ones are shown. The column is 0 for name, 1 for
// ticker, 2 for new rank and anything else for old rank.
template <class Record>
void SortShown(std::vector<Record>& records, int shown, int what, int direction)
{
    auto less = [what](const Record& a, const Record& b) {
        switch (what) {
        case 0: return Raw(a.name) < Raw(b.name);
        case 1: return Raw(a.ticker) < Raw(b.ticker);
        case 2: return a.newRank < b.newRank;
        default: return a.oldRank < b.oldRank;
        }
    };
    // A negative count would become a huge unsigned number, which SortRange would cut to the whole
    // vector; 0 sorts nothing.
    SortRange(records, std::size_t(std::max(0, shown)), less, direction);
}

} // namespace

// Sorts the entries and leaves the records alone. The entries are rebuilt in record order each
// time, so equal figures follow the last sort by name or ticker. The marker is the text that
// stands for a missing figure in the chosen column.
void WhatsNewPages::SortEarningsByNumber(int column, const QString& marker, int direction)
{
    for (std::size_t i = 0; i < m_earnings.size(); ++i) {
        const EarningsReportRecord& r = m_earnings[i];
        const char* field = column == 0 ? r.eps : column == 1 ? r.epsYearAgo : column == 2 ? r.dividend : r.dividendYearAgo;
        // The conditional above yields a plain pointer, which no longer knows the array's size, so
        // the width of 6 is given by hand.
        m_earningsEntries[i] = SortEntry{int32_t(i), EarningsNumberKey(text1252::FromField(field, 6), marker), 0};
    }
    SortEntries(m_earningsEntries, false, direction);
}

// The key reads only month and day from the field, so all records get the year of the clock and
// the order is that within one year. The clock hook, when set, replaces the system time and makes
// the result repeatable.
void WhatsNewPages::SortEarningsByQuarter(int column, int direction)
{
    const int64_t now = m_hooks.now ? m_hooks.now() : int64_t(std::time(nullptr));
    const int year = QDateTime::fromSecsSinceEpoch(now).date().year();
    for (std::size_t i = 0; i < m_earnings.size(); ++i) {
        const EarningsReportRecord& r = m_earnings[i];
        const QString text = column == 0 ? Field(r.quarter) : Field(r.dividendQuarter);
        m_earningsEntries[i] = SortEntry{int32_t(i), 0, EarningsQuarterKey(text, year)};
    }
    SortEntries(m_earningsEntries, true, direction);
}

// Keys the entries by ex-date; a date that cannot be read gets key 0. The records stay in place,
// as in the other entry sorts.
void WhatsNewPages::SortSplitsByDate(int direction)
{
    for (std::size_t i = 0; i < m_splits.size(); ++i)
        m_splitEntries[i] = SortEntry{int32_t(i), 0, SplitDateKey(Field(m_splits[i].exDate))};
    SortEntries(m_splitEntries, true, direction);
}

void WhatsNewPages::SortSplitsByRatio(int direction)
{
    for (std::size_t i = 0; i < m_splits.size(); ++i)
        m_splitEntries[i] = SortEntry{int32_t(i), SplitRatioKey(Field(m_splits[i].ratio)), 0};
    SortEntries(m_splitEntries, false, direction);
}

// Call it once the data is in. It picks the tevrant records that moved up, as SelectMoving does,
// but leaves them in order of change, strongest first, instead of sorting them by name.
void WhatsNewPages::WriteOpeningPages()
{
    std::stable_sort(m_tevrant.begin(), m_tevrant.end(),
                     [](const RankChangeRecord& a, const RankChangeRecord& b) { return a.change < b.change; });
    m_tevrantShown = 0;
    while (m_tevrantShown < int(m_tevrant.size()) && m_tevrant[std::size_t(m_tevrantShown)].change < 0)
        ++m_tevrantShown;
    // The hook runs after the sort and the count, so both are settled by the time the chart is
    // drawn.
    if (m_hooks.drawRankChart)
        m_hooks.drawRankChart();
    static const char* const kTopFiles[] = {"thisweektop.html", "tevranttop.html", "performancetop.html",
                                            "stocksplittop.html", "earningstop.html"};
    for (int tab = 1; tab <= 5; ++tab) {
        Write(FrameFileName(tab), FramePage(tab));
        // Tab 3 gets its top page only when Expanded() holds, the same test by which TopPage
        // leaves out its link. The frame page is written for all five.
        if (tab != 3 || Expanded())
            Write(QString::fromLatin1(kTopFiles[tab - 1]), TopPage(tab));
    }
}

// Call it before the browser opens an address, so that the page is written first. The file name is
// searched for fragments, and each match sorts the data and writes one page. The tests are
// independent, not a chain, so their fragments must not overlap by accident. The result says
// whether a page was written.
bool WhatsNewPages::BeforeNavigate(const QString& url)
{
    // The page is named by the file the address ends in.
    const QUrl parsed(url);
    // Taking the name from the parsed address leaves out the folder and a query. A text that gives
    // no name that way is treated as a file path.
    const QString name = parsed.isValid() && !parsed.fileName().isEmpty() ? parsed.fileName() : QFileInfo(url).fileName();
    auto has = [&name](const char* fragment) { return name.contains(QLatin1String(fragment)); };
    bool handled = false;
    auto write = [&](const char* file, const HtmlPage& page) {
        Write(QString::fromLatin1(file), page);
        handled = true;
    };
    const std::size_t splitCount = m_splits.size();
    const std::size_t earnCount = m_earnings.size();
    // No fragment matches rank_syst.html itself, so that page is written when the name with
    // whatsnew1 comes by, ahead of its use as the main frame of tab 1.
    if (has("whatsnew1"))
        write("rank_syst.html", RankingSystemPage());
    if (has("thisweekbottom"))
        write("thisweekbottom.html", MarketFundamentalsPage());
    // Up and down choose anew which records are shown; the four heading sorts below only reorder
    // that choice.
    if (has("time_name_up.")) {
        m_tevrantShown = SelectMoving(m_tevrant, true);
        write("time_name_up.html", RankTable());
    }
    if (has("time_name_down.")) {
        m_tevrantShown = SelectMoving(m_tevrant, false);
        write("time_name_down.html", RankTable());
    }
    // The point at the end matters: without it time_name_up.html and time_name_down.html would
    // match here too and be sorted a second time.
    if (has("time_name.")) {
        SortShown(m_tevrant, m_tevrantShown, 0, Toggle(TimeName));
        write("time_name.html", RankTable());
    }
    if (has("time_ticker.")) {
        SortShown(m_tevrant, m_tevrantShown, 1, Toggle(TimeTicker));
        write("time_ticker.html", RankTable());
    }
    if (has("time_new")) {
        SortShown(m_tevrant, m_tevrantShown, 2, Toggle(TimeNew));
        write("time_new.html", RankTable());
    }
    if (has("time_old")) {
        SortShown(m_tevrant, m_tevrantShown, 3, Toggle(TimeOld));
        write("time_old.html", RankTable());
    }
    // The kolvane pages follow the same pattern with their own count, so the two rank tabs do not
    // disturb each other's selection.
    if (has("performance_up")) {
        m_kolvaneShown = SelectMoving(m_kolvane, true);
        write("performance_up.html", PerfRankTable());
    }
    if (has("performance_down")) {
        m_kolvaneShown = SelectMoving(m_kolvane, false);
        write("performance_down.html", PerfRankTable());
    }
    if (has("perf_name")) {
        SortShown(m_kolvane, m_kolvaneShown, 0, Toggle(PerfName));
        write("perf_name.html", PerfRankTable());
    }
    if (has("perf_old")) {
        SortShown(m_kolvane, m_kolvaneShown, 3, Toggle(PerfOld));
        write("perf_old.html", PerfRankTable());
    }
    if (has("perf_new")) {
        SortShown(m_kolvane, m_kolvaneShown, 2, Toggle(PerfNew));
        write("perf_new.html", PerfRankTable());
    }
    if (has("perf_ticker")) {
        SortShown(m_kolvane, m_kolvaneShown, 1, Toggle(PerfTicker));
        write("perf_ticker.html", PerfRankTable());
    }
    // Sorts the split records themselves, not the entries. The entries go back to 0, 1, 2 first,
    // because an order left over from a date or ratio sort would otherwise scramble the newly
    // sorted rows.
    auto sortSplits = [&](int what, Direction d) {
        IdentityEntries(m_splitEntries, splitCount);
        const int direction = Toggle(d);
        SortRange(m_splits, splitCount, [what](const SplitRecord& a, const SplitRecord& b) {
            return what == 0 ? Raw(a.name) < Raw(b.name) : Raw(a.ticker) < Raw(b.ticker);
        }, direction);
    };
    // Here too the point keeps another page out: stocksplittop.html must not set off a sort.
    if (has("stocksplit.")) {
        sortSplits(0, SplitName);
        write("stocksplit.html", SplitTable());
    }
    if (has("stsplit_ticker")) {
        sortSplits(1, SplitTicker);
        write("stsplit_ticker.html", SplitTable());
    }
    if (has("split_ratio.")) {
        SortSplitsByRatio(Toggle(SplitRatio));
        write("split_ratio.html", SplitTable());
    }
    if (has("split_date.")) {
        SortSplitsByDate(Toggle(SplitDate));
        write("split_date.html", SplitTable());
    }
    // The same scheme as for the splits: records move, entries are reset. Later sorts by figure or
    // quarter take this order for their ties.
    auto sortEarnings = [&](int what, Direction d) {
        IdentityEntries(m_earningsEntries, earnCount);
        const int direction = Toggle(d);
        SortRange(m_earnings, earnCount, [what](const EarningsReportRecord& a, const EarningsReportRecord& b) {
            return what == 0 ? Raw(a.name) < Raw(b.name) : Raw(a.ticker) < Raw(b.ticker);
        }, direction);
    };
    if (has("earn_name")) {
        sortEarnings(0, EarnName);
        write("earn_name.html", EarningsTable());
    }
    if (has("earn_qtr1")) {
        SortEarningsByQuarter(0, Toggle(EarnQtr1));
        write("earn_qtr1.html", EarningsTable());
    }
    if (has("earn_psh1")) {
        // The first earnings column is searched for "N/A", the other three number columns for
        // "NA"; neither text contains the other, so the marker must suit the column.
        SortEarningsByNumber(0, QStringLiteral("N/A"), Toggle(EarnPsh1));
        write("earn_psh1.html", EarningsTable());
    }
    if (has("earn_psh2")) {
        SortEarningsByNumber(1, QStringLiteral("NA"), Toggle(EarnPsh2));
        write("earn_psh2.html", EarningsTable());
    }
    if (has("earn_qtr2")) {
        SortEarningsByQuarter(1, Toggle(EarnQtr2));
        write("earn_qtr2.html", EarningsTable());
    }
    if (has("earn_div1")) {
        SortEarningsByNumber(2, QStringLiteral("NA"), Toggle(EarnDiv1));
        write("earn_div1.html", EarningsTable());
    }
    if (has("earn_div2")) {
        SortEarningsByNumber(3, QStringLiteral("NA"), Toggle(EarnDiv2));
        write("earn_div2.html", EarningsTable());
    }
    if (has("earn_ticker")) {
        sortEarnings(1, EarnTicker);
        write("earn_ticker.html", EarningsTable());
    }
    return handled;
}

// Stacks two frames: the top page, 70 high, and the tab's main page below. The tab must be 1 to 5,
// as it indexes both lists without a check.
HtmlPage WhatsNewPages::FramePage(int tab) const
{
    static const char* const kTops[] = {"thisweektop.html", "tevranttop.html", "performancetop.html", "stocksplittop.html",
                                        "earningstop.html"};
    // All but the first of these names match a fragment in BeforeNavigate, which writes the file
    // on request. A name changed here has to be changed there as well.
    static const char* const kMains[] = {"rank_syst.html", "time_name_up.html", "performance_up.html", "stocksplit.html",
                                         "earn_name.html"};
    HtmlPage page;
    page.TrustedHtml(QString::fromLatin1(kDoctype));
    page.Markup("<html><!-- frames --><frameset  rows=\"70,*\">");
    page.Markup("<frame name=\"top\" src=\"").TrustedHtml(QString::fromLatin1(kTops[tab - 1]));
    page.Markup("\" marginwidth=\"0\" marginheight=\"0\" scrolling=\"no\" frameborder=\"0\">");
    page.Markup("<frame name=\"main\" src=\"").TrustedHtml(QString::fromLatin1(kMains[tab - 1]));
    page.Markup("\" marginwidth=\"0\" marginheight=\"0\" scrolling=\"yes\" noresize frameborder=\"0\">");
    page.Markup("</frameset></html>");
    return page;
}

// Builds the upper frame from three tables: the tab pictures, the line with links and data date,
// and the column heads of the table below. The heads link into the main frame, and following one
// is what sets off a sort in BeforeNavigate.
HtmlPage WhatsNewPages::TopPage(int tab) const
{
    HtmlPage page;
    page.TrustedHtml(QString::fromLatin1(kDoctype));
    page.Markup("<html><head><title>Untitled</title><STYLE>");
    page.Markup("TD, TR, TABLE {font-family : Arial; font-size : 10pt; font-weight : normal; font-style : normal; color : White;}");
    page.Markup("A {text-decoration: none;} A:link {color: yellow;} A:visited {color: yellow;} A:active {color: orange;} "
                "A:hover {color: cyan;}");
    // The dark of the background picture is the page's own colour too: the yellow links stay
    // readable wherever the picture does not show.
    page.Markup("BODY {background-color: #0c2440;}");
    page.Markup("</STYLE></head><body background=\"640x140.gif\">");
    page.Markup("<!-- TABS TABLE --><table width=\"640\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" align=\"center\" "
                "bgcolor=\"\"><tr>");
    struct Tab {
        int number;
        const char* picture;
        const char* alt;
    };
    static const Tab kTabs[] = {{1, "thisweek", "This Week"},
                                {2, "tevrant", "Tevrant Ranks"},
                                {3, "performance", "Kolvane Rank"},
                                {4, "stocksplits", "Stock Splits"},
                                {5, "earnings", "Earnings"}};
    for (const Tab& t : kTabs) {
        if (t.number == 3 && !Expanded())
            continue;
        page.Markup("<td width=\"120\" height=\"20\" valign=\"top\"><a href=\"").TrustedHtml(FrameFileName(t.number));
        // The prefix tells the chosen tab from the others: on tab 2 the pictures include
        // xtevrant.GIF and yearnings.GIF.
        page.Markup("\" target=\"_parent\"><img src=\"").TrustedHtml(QString::fromLatin1(t.number == tab ? "x" : "y"));
        page.TrustedHtml(QString::fromLatin1(t.picture)).Markup(".GIF\" width=\"120\" height=\"20\" border=\"0\" alt=\"");
        page.TrustedHtml(QString::fromLatin1(t.alt)).Markup("\"></a></td>");
    }
    page.Markup("</tr></table>");

    // The date comes from the first record of the tab's table; an empty table or an empty field
    // falls back on the medians' date. Callers test for an empty vector first, since front() needs
    // a record.
    auto dataDate = [this](const QString& first) {
        return first.isEmpty() ? MedianDate() : first;
    };
    page.Markup("<!--    CONSOLE TABLE --><table width=\"640\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" align=\"center\">");
    // This cell is left open on purpose: each case of the switch puts its own content in it and
    // closes it.
    page.Markup("<tr><td width=\"200\" height=\"10\">");
    switch (tab) {
    case 1:
        page.Markup("</td><td width=\"240\">&nbsp;</td>");
        page.Markup("<td width=\"200\" align=\"center\" height=\"10\">Data as of ").Text(MedianDate()).Markup("</td></tr>\n");
        page.Markup("<tr><td width=\"200\" height=\"10\"><a href=\"rank_syst.html\" target=\"main\">Ranking System</a></td>");
        page.Markup("<td width=\"240\"><a href=\"thisweekbottom.html\" target=\"main\">Market Fundamentals</a></td>");
        break;
    case 2:
        page.Markup(" <a href=\"time_name_up.html\" target=\"main\">Stocks moving up</a></td><td width=\"240\">");
        page.Markup("<a href=\"time_name_down.html\" target=\"main\">Stocks moving down</a></td>");
        page.Markup("<td width=\"200\" align=\"center\" height=\"10\">Data as of ")
            .Text(dataDate(m_tevrant.empty() ? QString() : Field(m_tevrant.front().dataDate)))
            .Markup("</td>\n");
        break;
    case 3:
        page.Markup(" <a href=\"performance_up.html\" target=\"main\">Stocks moving up</a></td><td width=\"240\">");
        page.Markup("<a href=\"performance_down.html\" target=\"main\">Stocks moving down</a></td>");
        page.Markup("<td width=\"200\" align=\"center\" height=\"10\">Data as of ")
            .Text(dataDate(m_kolvane.empty() ? QString() : Field(m_kolvane.front().dataDate)))
            .Markup("</td>\n");
        break;
    case 4:
        page.Markup("</td><td width=\"240\">&nbsp;</td>");
        page.Markup("<td width=\"200\" align=\"center\" height=\"10\">Data as of ")
            .Text(dataDate(m_splits.empty() ? QString() : Field(m_splits.front().dataDate)))
            .Markup("</td>");
        break;
    default:
        page.Markup("</td><td width=\"240\">&nbsp;</td>");
        page.Markup("<td width=\"200\" align=\"center\" height=\"10\">Data as of ")
            .Text(dataDate(m_earnings.empty() ? QString() : Field(m_earnings.front().dataDate)))
            .Markup("</td>");
        break;
    }
    page.Markup("</tr></table>");

    page.Markup("<!-- COLUMN HEADS TABLE --><table width=\"640\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" align=\"center\"><tr>");
    struct Head {
        const char* caption;
        int width;
        const char* link; // null: no link
        const char* align;
    };
    // A white cell 1 wide goes between two heads but not before the first, so six heads get five
    // rules. With its rule a head of 49 matches the cells of 50 in the rank and split rows, and
    // one of 44 the cells of 45 in the earnings rows.
    auto heads = [&page](std::initializer_list<Head> list) {
        bool first = true;
        for (const Head& h : list) {
            if (!first)
                page.Markup("<td width=\"1\" bgcolor=\"White\"></td>");
            first = false;
            page.Markup("<td width=\"").Integer("%d", h.width).Markup("\" height=\"10\" align=\"");
            page.TrustedHtml(QString::fromLatin1(h.align)).Markup("\">");
            if (h.link)
                page.Markup("<a href=\"").TrustedHtml(QString::fromLatin1(h.link)).Markup("\" target=\"main\">");
            page.TrustedHtml(QString::fromLatin1(h.caption));
            if (h.link)
                page.Markup("</a>");
            page.Markup("</td>");
        }
    };
    switch (tab) {
    // This tab has no table columns, so an empty cell 25 high stands in for the heads.
    case 1: page.Markup("<td height=25></td>"); break;
    case 2:
        heads({{"Name of Stock", 190, "time_name.html", "center"}, {"Ticker", 49, "time_ticker.html", "center"},
               {"Old Rank", 49, "time_old.html", "center"}, {"New Rank", 49, "time_new.html", "center"},
               {"Reason For Change", 199, nullptr, "center"}, {"Earnings Est.12 Months", 90, nullptr, "center"}});
        break;
    case 3:
        heads({{"Name of Stock", 190, "perf_name.html", "center"}, {"Ticker", 49, "perf_ticker.html", "center"},
               {"Old Rank", 49, "perf_old.html", "center"}, {"New Rank", 49, "perf_new.html", "center"},
               {"", 290, nullptr, "center"}});
        break;
    case 4:
        heads({{"Name of Stock", 190, "stocksplit.html", "center"}, {"Ticker", 49, "stsplit_ticker.html", "center"},
               {"Ratio", 99, "split_ratio.html", "center"}, {"Ex-Date", 99, "split_date.html", "center"},
               {"", 190, nullptr, "center"}});
        break;
    default:
        heads({{"Name of Stock", 190, "earn_name.html", "left"}, {"Ticker", 44, "earn_ticker.html", "center"},
               {"Qtr Ended", 44, "earn_qtr1.html", "center"}, {"Earns per Sh.", 44, "earn_psh1.html", "center"},
               {"Year Ago", 44, "earn_psh2.html", "center"}, {"Qtr Ended", 44, "earn_qtr2.html", "center"},
               {"Latest Div'd", 44, "earn_div1.html", "center"}, {"Year ago", 45, "earn_div2.html", "center"}});
        break;
    }
    page.Markup("</tr></table></body></html>");
    return page;
}

// The page is fixed and uses no loaded data. It only refers to rank.jpg, which has to be where the
// browser looks for it beside the page.
HtmlPage WhatsNewPages::RankingSystemPage() const
{
    HtmlPage page;
    page.Markup("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n<html>\n<head>\n<title>Untitled</title>\n");
    page.Markup("<style type=\"text/css\">\n<!--\nbody {font-family: helvetica, sans-serif;}\nth {font-size: 9pt;}\n"
                "td {font-size: 8pt; font-weight: normal;}\nH6 {font-family: Arial; font-size: 7pt;}\n--!>\n</style>\n</head>\n");
    page.Markup("<body>\n<table width=\"600\" border=\"0\" cellspacing=\"2\" cellpadding=\"3\" align=\"center\" >\n");
    page.Markup("<tr><td align=\"center\">\n<IMG alt=\"\" border=0 height=400 align=\"center\" src=\"rank.jpg\" width=600>\n");
    page.Markup("</td></tr></table>\n");
    page.Append(HtmlPage::Footer());
    return page;
}

HtmlPage WhatsNewPages::MarketFundamentalsPage() const
{
    // Values are named by their byte offset in the record, in fields of 20 bytes: offset 260 is
    // field 13. An offset that is not a multiple of 20 would be rounded down to the field it lies
    // in.
    auto f = [this](int offset) { return Field(m_medians.fields[offset / 20]); };
    HtmlPage page;
    page.Markup("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n<html>\n<head>\n<title>Untitled</title>\n");
    page.Markup("<STYLE TYPE=\"text/css\">\n<!--\nH6\n{\nfont-family : Arial;\nfont-size : 7pt;\n}\n"
                "TD, TR, TABLE\n{\nfont-family : Arial;\nfont-size : 9pt;\nfont-weight : normal;\nfont-style : normal;\ncolor : Black;\n}\n"
                ".head\n{\nfont-family : Arial;\nfont-size : 12pt;\nfont-weight : bold;\n}\n-->\n</STYLE>\n</head>\n");
    page.Markup("<body>\n<br><br>\n<table width=\"600\" border=\"0\" cellspacing=\"4\" cellpadding=\"4\" align=\"center\">\n");
    page.Markup("<tr><td class=\"head\" colspan=\"3\">Medians of the stocks under review in the standard edition</td>\n");
    // Draws one framed box with a main value and, below it, the value of 26 weeks ago and those at
    // the market's low and high. A negative weeksAgo leaves out that second row, and low and high
    // are then not read.
    auto box = [&](const char* caption, const char* note, int value, bool percent, int weeksAgo, int low, int high) {
        page.Markup("<td align=\"center\">\n<!-- BORDER -->\n<table width=\"185\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\" "
                    "align=\"center\" bgcolor=\"Black\"><tr><td>");
        page.Markup("<!-- table -->\n<table width=\"185\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\" align=\"center\" "
                    "bgcolor=\"White\">\n");
        page.Markup("<tr><td colspan=\"3\" align=\"center\" valign=\"top\">").TrustedHtml(QString::fromLatin1(caption));
        page.Markup("<br>").TrustedHtml(QString::fromLatin1(note)).Markup("<br>");
        page.Markup("<font size=\"+1\"><b>").Text(f(value));
        if (percent)
            page.Markup("%");
        page.Markup("</b></font>\n</td></tr>\n");
        if (weeksAgo >= 0) {
            page.Markup("<tr><td align=\"center\">26 Weeks Ago<br>").Text(f(weeksAgo)).Markup("</td>");
            // Offsets 260 and 280 are the same in each box: they are the texts under the low and
            // high captions, while the values below them differ from box to box.
            page.Markup("<td align=\"center\">Market Low<br>").Text(f(260)).Markup("<br>").Text(f(low)).Markup("</td>");
            page.Markup("<td align=\"center\">Market High<br>").Text(f(280)).Markup("<br>").Text(f(high)).Markup("</td></tr>\n");
        }
        page.Markup("</table>\n</td></tr></table>\n</td>\n");
    };
    page.Markup("<tr>\n");
    box("<b>PRICE-EARNINGS RATIOS</b>", "median of estimated P/E ratios", 20, false, 40, 60, 80);
    box("<b>DIVIDEND YIELDS</b>", "next 12 months, of the dividend-paying stocks under review", 100, true, 120, 140, 160);
    box("<b>APPRECIATION POTENTIAL</b>", "estimated median, 3 to 5 years hence", 180, true, 200, 220, 240);
    page.Markup("</tr>\n");
    // The second row of boxes depends on the company count given to the constructor: 2500 is
    // enough, 2499 is not.
    if (m_companyCount >= 2500) {
        page.Markup("<tr><td class=\"head\" colspan=\"3\">Medians of the expanded universe</td>\n");
        page.Markup("<!-- EXPANDED TABLE ROW BEGIN -->\n<tr>\n");
        box("<b>TRAILING P/E RATIO</b>", "of all stocks with earnings in the expanded universe", 300, false, -1, 0, 0);
        box("<b>YIELD (next 12 months)</b>", "median of the dividend-paying stocks", 320, true, -1, 0, 0);
        box("<b>YIELD (next 12 months)</b>", "average of all stocks", 340, true, -1, 0, 0);
        page.Markup("</tr>\n<!-- EXPANDED TABLE ROW END -->\n");
    }
    page.Markup("</table>\n");
    page.Append(HtmlPage::Footer());
    return page;
}

// Draws the leading records that the last selection counted, in their present order. It sorts
// nothing itself, so the sort has to come first.
HtmlPage WhatsNewPages::RankTable() const
{
    HtmlPage page;
    TableHead(page);
    // The second test matters after new data has been loaded: the count may still be that of the
    // older, longer list.
    for (int i = 0; i < m_tevrantShown && i < int(m_tevrant.size()); ++i) {
        const RankChangeRecord& r = m_tevrant[std::size_t(i)];
        page.Markup("<tr><td width=\"200\" height=\"20\">").Text(Field(r.name)).Markup("</td>");
        page.Markup("<td width=\"50\" height=\"20\">").Text(Field(r.ticker)).Markup("</td>");
        page.Markup("<td width=\"50\" height=\"20\" align=\"center\">").Integer("%d", r.oldRank).Markup("</td>");
        page.Markup("<td width=\"50\" height=\"20\" align=\"center\">").Integer("%d", r.newRank).Markup("</td>");
        BlankOrText(page, r.reason, true);
        BlankOrText(page, r.estimate, false);
        page.Markup("</tr><tr><td height=\"20\" colspan=\"5\"></td></tr>\n");
    }
    TableEnd(page);
    return page;
}

HtmlPage WhatsNewPages::PerfRankTable() const
{
    HtmlPage page;
    TableHead(page);
    for (int i = 0; i < m_kolvaneShown && i < int(m_kolvane.size()); ++i) {
        const PerfRankChangeRecord& r = m_kolvane[std::size_t(i)];
        page.Markup("<tr><td width=\"200\" height=\"20\">").Text(Field(r.name)).Markup("</td>");
        page.Markup("<td width=\"50\" height=\"20\">").Text(Field(r.ticker)).Markup("</td>");
        page.Markup("<td width=\"50\" height=\"20\" align=\"center\">").Integer("%d", r.oldRank).Markup("</td>");
        page.Markup("<td width=\"50\" height=\"20\" align=\"center\">").Integer("%d", r.newRank).Markup("</td>");
        // The kolvane rows print no reason or estimate; one blank cell of 290 takes the place of
        // those two, 200 and 90, and keeps the row at 640.
        page.Markup("<td width=\"290\" height=\"20\">&nbsp;</td>\n</tr>");
        page.Markup("<tr><td height=\"20\" colspan=\"4\"></td></tr>\n");
    }
    TableEnd(page);
    return page;
}

// Rows follow the entries, not the records, so a sort by date or ratio shows although the records
// have not moved. Without records a single "Not Available." row is printed.
HtmlPage WhatsNewPages::SplitTable() const
{
    HtmlPage page;
    TableHead(page);
    if (m_splits.empty())
        page.Markup("<tr align=\"left\"><td width=\"300\" height=\"30\" align=\"center\">Not Available.</td></tr>");
    for (const SortEntry& e : m_splitEntries) {
        // An entry that points outside the records is skipped, so a list that has fallen out of
        // step costs rows but reads nothing out of bounds.
        if (e.index < 0 || e.index >= int(m_splits.size()))
            continue;
        const SplitRecord& r = m_splits[std::size_t(e.index)];
        page.Markup("<tr align=\"left\"><td width=\"200\" height=\"10\" align=\"left\">").Text(Field(r.name)).Markup("</td>");
        page.Markup("<td width=\"50\" height=\"10\" align=\"left\">").Text(Field(r.ticker)).Markup("</td>");
        page.Markup("<td width=\"100\" height=\"10\" align=\"center\">").Text(Field(r.ratio)).Markup("</td>");
        page.Markup("<td width=\"100\" height=\"10\" align=\"center\">").Text(Field(r.exDate)).Markup("</td>");
        page.Markup("<td width=\"190\" height=\"10\" align=\"center\">&nbsp;</td></tr>");
        page.Markup("<tr><td colspan=\"4\">&nbsp;</td></tr>");
    }
    TableEnd(page);
    return page;
}

// Works through the entries like SplitTable, but an empty list gives a table without rows and
// without a notice.
HtmlPage WhatsNewPages::EarningsTable() const
{
    HtmlPage page;
    TableHead(page);
    for (const SortEntry& e : m_earningsEntries) {
        if (e.index < 0 || e.index >= int(m_earnings.size()))
            continue;
        const EarningsReportRecord& r = m_earnings[std::size_t(e.index)];
        page.Markup("<tr align=\"left\">\n<td width=\"200\" height=\"10\" align=\"left\">").Text(Field(r.name)).Markup("</td>\n");
        page.Markup("<td width=\"45\" height=\"10\" align=\"left\">").Text(Field(r.ticker)).Markup("</td>\n");
        // In this list the arrays turn into plain pointers and lose their size, so the width of 6
        // is passed by hand and must hold for all six fields.
        for (const char* text : {r.quarter, r.eps, r.epsYearAgo, r.dividendQuarter, r.dividend, r.dividendYearAgo})
            page.Markup("<td width=\"45\" height=\"10\" align=\"center\">").Text(text1252::FromField(text, 6)).Markup("</td>\n");
        page.Markup("</tr>\n");
    }
    TableEnd(page);
    return page;
}
