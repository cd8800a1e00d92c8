// What's New: the editions, the pages written on opening and on navigation, the
// toggling sorts of every column and the sort keys of the earnings and split texts.
#include "reports/core/WhatsNew.h"

#include "tests/common/TestUtil.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <cstring>
#include <map>

namespace whats_new_test {

namespace {

// Checks What's New from its records to the finished HTML: small builders fill fixed-size records,
// FillStandard hands them to the pages, and Book stands in for the browser and the disk. Going to
// a page makes WhatsNewPages sort and write it, and the tests read the row names back in page
// order. The pages remember the last sort, so the order of the visits within a test matters: a
// second visit to the same column reverses it. The sort keys and the loading from a folder are
// also checked on their own.
template <std::size_t N>
void Set(char (&field)[N], const char* text)
{
    // The last byte stays 0, because strncpy copies at most N - 1 characters and adds no
    // terminator when the text fills them. A longer text is cut.
    std::memset(field, 0, N);
    std::strncpy(field, text, N - 1);
}

// The change is derived as new minus old, so a move from rank 3 to rank 1 gives -2 and belongs on
// the page of ranks moving up. A reason or estimate of "-9999" comes out as a cell of blanks.
RankChangeRecord Rank(const char* name, const char* ticker, int oldRank, int newRank, const char* reason = "-9999")
{
    RankChangeRecord r{};
    Set(r.name, name);
    Set(r.ticker, ticker);
    r.oldRank = oldRank;
    r.newRank = newRank;
    r.change = newRank - oldRank;
    Set(r.reason, reason);
    Set(r.estimate, "-9999");
    Set(r.dataDate, "03/06/26");
    return r;
}

// The ex-date is given year first, the form SplitDateKey reads, while the data date is month
// first, as the page heads show it.
SplitRecord Split(const char* name, const char* ticker, const char* ratio, const char* exDate)
{
    SplitRecord s{};
    Set(s.name, name);
    Set(s.ticker, ticker);
    Set(s.ratio, ratio);
    Set(s.exDate, exDate);
    Set(s.dataDate, "03/06/26");
    return s;
}

// Figures are passed as text because the file holds forms such as "d.15", "NIL" and "NA" beside
// plain numbers. One quarter serves for both earnings and dividend.
EarningsReportRecord Earn(const char* name, const char* ticker, const char* qtr, const char* eps, const char* yearAgo)
{
    EarningsReportRecord e{};
    Set(e.name, name);
    Set(e.ticker, ticker);
    Set(e.quarter, qtr);
    Set(e.eps, eps);
    Set(e.epsYearAgo, yearAgo);
    Set(e.dividendQuarter, qtr);
    Set(e.dividend, ".10");
    Set(e.dividendYearAgo, "NA");
    Set(e.dataDate, "03/06/26");
    return e;
}

// Keeps the written pages in memory and runs on a settable clock. The hooks capture this object's
// address, so a Book must stay where it was built. The map and the clock are declared before the
// pages, so both exist by the time the pages are constructed with hooks that use them.
struct Book {
    std::map<QString, QString> written;
    // A January date matters to the quarter sort: a quarter of 12/31 then falls late in the
    // current year, not in the year before.
    int64_t now = QDateTime(QDate(2026, 1, 20), QTime(12, 0)).toSecsSinceEpoch();
    WhatsNewPages pages;

    explicit Book(int companies) : pages(companies, Hooks()) {}
    WhatsNewPages::Hooks Hooks()
    {
        WhatsNewPages::Hooks h;
        h.write = [this](const QString& name, const QByteArray& bytes) {
            written[name] = QString::fromLatin1(bytes);
            return Result::Ok();
        };
        h.now = [this] { return now; };
        return h;
    }
    // Navigates to a page and returns what was written under its name.
    QString Go(const QString& file)
    {
        // Dropping the earlier copy first means that a visit which writes nothing returns an empty
        // string instead of the last visit's page.
        written.erase(file);
        pages.BeforeNavigate(QStringLiteral("file:///tmp/u/Temp/") + file);
        return written[file];
    }
};

// Names of the table rows of a page, in page order.
QStringList Names(const QString& html)
{
    QStringList out;
    // One row opening for each kind of table: ranks, splits and earnings. The page is searched for
    // one form after the other, so the names are in page order as long as a page holds rows of one
    // form.
    for (const char* cell : {"<tr><td width=\"200\" height=\"20\">", "<tr align=\"left\"><td width=\"200\" height=\"10\" align=\"left\">",
                             "<tr align=\"left\">\n<td width=\"200\" height=\"10\" align=\"left\">"}) {
        qsizetype at = 0;
        const QString open = QString::fromLatin1(cell);
        while ((at = html.indexOf(open, at)) >= 0) {
            at += open.size();
            out << html.mid(at, html.indexOf("</td>", at) - at);
        }
    }
    return out;
}

// Three ranks improve, one falls and one stays. The three earnings records come in a different
// order by name, quarter, earnings and year-ago figure, so a sort on the wrong column shows up.
void FillStandard(WhatsNewPages& pages)
{
    MarketMediansRecord m{};
    Set(m.fields[0], "03/06/26");
    Set(m.fields[1], "17.5");
    pages.SetData({Rank("Delta", "DLT", 3, 1, "Better earnings"), Rank("alpha", "ALF", 2, 1), Rank("Bravo", "BRV", 4, 5),
                   Rank("Charlie", "CHR", 3, 3), Rank("Echo", "ECH", 5, 3)},
                  {}, {Split("Zulu Co", "ZUL", "3 for 2", "2026-03-02"), Split("Able Co", "ABL", "10%", "2026-02-20"),
                       Split("Mike Co", "MIK", "2 for 1", "2026-03-09")},
                  {Earn("Yak", "YAK", "12/31", "d.15", "NA"), Earn("Ox", "OX", "1/15", "NIL", ".40"),
                   Earn("Gnu", "GNU", "12/15", ".30", ".20")},
                  m);
}

} // namespace

TEST(WhatsNew, KolvaneTabOnlyAboveTwentyFiveHundredCompanies)
{
    // The two limits differ by one company: 2500 already brings the expanded medians, while the
    // Kolvane tab needs 2501.
    for (int companies : {2500, 2501}) {
        Book book(companies);
        FillStandard(book.pages);
        book.pages.WriteOpeningPages();
        const bool expanded = companies == 2501;
        EXPECT_EQ(book.written.count("performancetop.html"), expanded ? 1u : 0u);
        EXPECT_EQ(book.written.count("whatsnew3.html"), 1u);
        const QString top = book.written["tevranttop.html"];
        EXPECT_EQ(top.contains("alt=\"Kolvane Rank\""), expanded) << companies;
        if (expanded) {
            EXPECT_LT(top.indexOf("alt=\"Tevrant Ranks\""), top.indexOf("alt=\"Kolvane Rank\""));
            EXPECT_LT(top.indexOf("alt=\"Kolvane Rank\""), top.indexOf("alt=\"Stock Splits\""));
        }
        EXPECT_TRUE(top.contains("<img src=\"xtevrant.GIF\""));
        EXPECT_TRUE(top.contains("<img src=\"ythisweek.GIF\""));
        // The expanded medians show from 2500 companies on.
        EXPECT_TRUE(book.Go("thisweekbottom.html").contains("<!-- EXPANDED TABLE ROW BEGIN -->"));
        EXPECT_TRUE(book.written["whatsnew2.html"].contains("src=\"time_name_up.html\""));
    }
    Book small(2499);
    FillStandard(small.pages);
    EXPECT_FALSE(small.Go("thisweekbottom.html").contains("EXPANDED"));
}

TEST(WhatsNew, TevrantPagesMovingUpAndDownAndRankSorts)
{
    Book book(1600);
    FillStandard(book.pages);
    book.pages.WriteOpeningPages();
    // Delta, alpha and Echo have a better new rank; Bravo fell and Charlie did not move.
    EXPECT_EQ(book.pages.TevrantShown(), 3);
    const QString up = book.Go("time_name_up.html");
    EXPECT_EQ(Names(up), (QStringList{"Delta", "Echo", "alpha"})); // bytes: upper case before lower
    EXPECT_TRUE(up.contains("<td width=\"200\" height=\"20\">Better earnings</td>"));
    EXPECT_TRUE(up.contains("<td width=\"200\" height=\"20\">          </td><td width=\"90\" height=\"20\" align=\"center\">          </td>"));
    EXPECT_EQ(Names(book.Go("time_name_down.html")), (QStringList{"Bravo"}));
    // Charlie (change 0) is on neither page.
    book.Go("time_name_up.html");
    // Delta and alpha share new rank 1, so their order is not checked; Echo with rank 3 must be
    // first descending and last ascending.
    const QString first = book.Go("time_new.html");   // first click: descending
    EXPECT_EQ(Names(first).first(), "Echo");            // new rank 3
    EXPECT_EQ(Names(book.Go("time_new.html")).last(), "Echo"); // then ascending
    // A new column starts descending again, although the column before it was left ascending. By
    // bytes, lower-case alpha is the highest name.
    EXPECT_EQ(Names(book.Go("time_name.html")), (QStringList{"alpha", "Echo", "Delta"}));
    EXPECT_EQ(Names(book.Go("time_ticker.html")), (QStringList{"Echo", "Delta", "alpha"})); // descending: ECH, DLT, ALF
}

TEST(WhatsNew, SplitsFirstByNameDescendingThenAscendingAndEveryColumn)
{
    Book book(1600);
    FillStandard(book.pages);
    book.pages.WriteOpeningPages();
    EXPECT_EQ(Names(book.Go("stocksplit.html")), (QStringList{"Zulu Co", "Mike Co", "Able Co"}));
    EXPECT_EQ(Names(book.Go("stocksplit.html")), (QStringList{"Able Co", "Mike Co", "Zulu Co"}));
    // Ratio: 1.5, 0.1, 2 -> descending first.
    EXPECT_EQ(Names(book.Go("split_ratio.html")), (QStringList{"Mike Co", "Zulu Co", "Able Co"}));
    // After the ratio, Ticker lists in ticker order (its own first click: descending).
    EXPECT_EQ(Names(book.Go("stsplit_ticker.html")), (QStringList{"Zulu Co", "Mike Co", "Able Co"}));
    EXPECT_EQ(Names(book.Go("stsplit_ticker.html")), (QStringList{"Able Co", "Mike Co", "Zulu Co"}));
    // The ex-dates are March 9, March 2 and February 20, so the first click puts the latest on
    // top.
    EXPECT_EQ(Names(book.Go("split_date.html")), (QStringList{"Mike Co", "Zulu Co", "Able Co"}));
    EXPECT_TRUE(book.written["split_date.html"].contains("<td width=\"100\" height=\"10\" align=\"center\">3 for 2</td>"));

    Book empty(1600);
    empty.pages.SetData({}, {}, {}, {}, MarketMediansRecord{});
    EXPECT_TRUE(empty.Go("stocksplit.html").contains("Not Available."));
}

TEST(WhatsNew, EarningsSortKeys)
{
    struct NumberCase {
        const char* text;
        const char* marker;
        double key;
    };
    // A text equal to the marker gives -9999 and sorts below real figures; "NA" against the marker
    // "N/A" is just unreadable and gives 0. A "d" makes the number after it negative, and what
    // stands before it is dropped: "2d1.5" gives -1.5.
    const NumberCase numbers[] = {{"d.15", "N/A", -0.15}, {"NA", "NA", -9999.0}, {"NA", "N/A", 0.0}, {"N/A", "N/A", -9999.0},
                                  {"NIL", "NA", 0.0},      {" 1.25", "NA", 1.25}, {"x", "NA", 0.0},   {"-.40", "NA", -0.40},
                                  {"2d1.5", "NA", -1.5}};
    for (const NumberCase& c : numbers)
        EXPECT_DOUBLE_EQ(EarningsNumberKey(QString::fromLatin1(c.text), QString::fromLatin1(c.marker)), c.key) << c.text;
    EXPECT_DOUBLE_EQ(SplitRatioKey("3 for 2"), 1.5);
    EXPECT_DOUBLE_EQ(SplitRatioKey("10%"), 0.1);
    EXPECT_DOUBLE_EQ(SplitRatioKey("special"), 0.0);
    EXPECT_EQ(SplitDateKey("2026-03-02"), QDateTime(QDate(2026, 3, 2), QTime(0, 0)).toSecsSinceEpoch());
    EXPECT_EQ(EarningsQuarterKey("12/31", 2026), QDateTime(QDate(2026, 12, 31), QTime(0, 0)).toSecsSinceEpoch());
    // Without a slash there is no month and day to read, and the key is 0.
    EXPECT_EQ(EarningsQuarterKey("1231", 2026), 0);

    Book book(1600);
    FillStandard(book.pages);
    // First showing: by name descending.
    EXPECT_EQ(Names(book.Go("earn_name.html")), (QStringList{"Yak", "Ox", "Gnu"}));
    // In January, 12/31 and 12/15 are taken in the current year: after 1/15 ascending.
    book.Go("earn_qtr1.html");
    // The visit before this one sorted descending; this second one gives the ascending order the
    // check is about.
    EXPECT_EQ(Names(book.Go("earn_qtr1.html")), (QStringList{"Ox", "Gnu", "Yak"}));
    // EPS: d.15 is -0.15, NIL is 0: descending first.
    EXPECT_EQ(Names(book.Go("earn_psh1.html")), (QStringList{"Gnu", "Ox", "Yak"}));
    // Year ago: NA below every real value ascending.
    book.Go("earn_psh2.html");
    EXPECT_EQ(Names(book.Go("earn_psh2.html")), (QStringList{"Yak", "Gnu", "Ox"}));
    // The cell keeps the file's own text; -0.15 serves for sorting alone.
    EXPECT_TRUE(book.written["earn_psh2.html"].contains("<td width=\"45\" height=\"10\" align=\"center\">d.15</td>\n"));
}

TEST(WhatsNew, LoadsTheFilesOfTheDataFolder)
{
    QTemporaryDir dir;
    const RankChangeRecord r = Rank("Delta", "DLT", 3, 1);
    // The ten bytes after the record are too few for another one and must be ignored, so one
    // record is loaded.
    testutil::WriteAll(dir.filePath("time.kwd"), QByteArray(reinterpret_cast<const char*>(&r), sizeof r) + QByteArray(10, 'x'));
    const SplitRecord s = Split("Zulu Co", "ZUL", "3 for 2", "2026-03-02");
    testutil::WriteAll(dir.filePath("split.kwd"), QByteArray(reinterpret_cast<const char*>(&s), sizeof s));
    Book book(1600);
    const QStringList messages = book.pages.LoadData(dir.path());
    EXPECT_EQ(messages, (QStringList{"Unable To Open Data File", "Unable To Open Data File"})); // median, earn
    EXPECT_EQ(book.pages.Tevrant().size(), 1u);
    book.pages.WriteOpeningPages();
    EXPECT_EQ(Names(book.Go("time_name_up.html")), (QStringList{"Delta"}));
    EXPECT_EQ(Names(book.Go("stocksplit.html")), (QStringList{"Zulu Co"}));
    EXPECT_TRUE(book.written["earningstop.html"].contains("Data as of </td>")); // no records, no medians: empty date
    // With no medians file loaded, the date comes from the split record itself.
    EXPECT_TRUE(book.written["stocksplittop.html"].contains("Data as of 03/06/26</td>"));
}

} // namespace whats_new_test
