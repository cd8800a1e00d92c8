// The General and Balance Sheet pages written from small data folders.
#include "reports/core/BalanceSheetPage.h"
#include "reports/core/GeneralPage.h"

#include "ReportFixtures.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

namespace general_page_test {

using namespace reportfixtures;

namespace {

// Writes small index and data tables into a temporary folder, builds the General and Balance Sheet
// pages from them, and looks for exact pieces of HTML in the result. Each test starts from its own
// folder and a record for company 1234, with the tables of SetUp already written. A test then
// changes the record or rewrites and removes files before it builds, since a page reflects what
// the folder and the record hold at that moment. Expected cells include their padding, so a
// changed field width fails as surely as a changed figure. Some tests call the table readers
// directly, to see a result that the page would cover with a fallback.
class PageTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    CompanyRecord company = Company(1234);

    void SetUp() override
    {
        // Ids and records pair up by position. Company 1234 comes second, so a lookup that took
        // the first record regardless of id would read that of 77.
        WriteFixedTable<ProjectionRecord>(dir.path(), "proj35", {77, 1234}, {Projection(), Projection()});
        // The three moves belong, in order, to the Tevrant, Safety and Technical rows; -9999 in
        // the third leaves Technical without a move cell.
        WriteFixedTable<RankMoveRecord>(dir.path(), "MoveRank", {1234}, {Moves("+12/05/03", "-11/21/03", "-9999")});
        WriteTextTable(dir.path(), "blurb1", {{1234, "1234 BUSINESS: Makes widgets."}});
        // 1234 stands in both description tables with different texts, which shows that blurb1
        // wins; 555 stands only here and so reaches the fallback.
        WriteTextTable(dir.path(), "blurb0", {{1234, "fallback"}, {555, "555 BUSINESS: Only in the fallback."}});
    }

    // The page's year ranges and month headings follow from this date, not from the clock, so the
    // expected texts stay fixed.
    PageOutcome General(QDate today = QDate(2004, 1, 15))
    {
        generalpage::Input in;
        in.record = &company;
        in.dataFolder = dir.path();
        in.today = today;
        in.marketReturns = {10.0f, 20.0f, -9999.0f};
        return generalpage::Build(in);
    }
};

TEST_F(PageTest, GeneralPageShowsTheSnapshot)
{
    const PageOutcome out = General();
    const QString html = out.page.Str();
    EXPECT_TRUE(out.messages.isEmpty());
    EXPECT_TRUE(html.contains("<title>Snapshot</title>"));
    EXPECT_TRUE(html.contains("Widget Works &#151; NYS - WDG</h1>"));
    // The id and its blank are removed from the shown text; the speech drops "BUSINESS:".
    EXPECT_TRUE(html.contains("<tr><td>BUSINESS: Makes widgets.</td></tr>"));
    EXPECT_FALSE(html.contains("1234 BUSINESS"));
    // The blank in front is the one that followed the colon: removing the id, its blank and
    // "BUSINESS:" leaves it in place.
    EXPECT_EQ(out.speechText, " Makes widgets.");
    // The heading names the month before today, so 15 January 2004 steps back over the year's end
    // to 12/2003.
    EXPECT_TRUE(html.contains("% TOT. RET. 12/2003"));
    // The range runs from three to five years after today's year: 2004 gives 2007 and 09.
    EXPECT_TRUE(html.contains("2007 - 09 PROJECTIONS"));
    EXPECT_TRUE(html.contains("<td style=\"padding-left:8px\">Raised 12/05/03</td>"));
    EXPECT_TRUE(html.contains("<td style=\"padding-left:8px\">Lowered 11/21/03</td>"));
    // Rank figures are right-aligned to ten characters, here nine blanks and the digit. The move
    // is a third cell, which is left out altogether when there is no move, as in the Technical
    // row.
    EXPECT_TRUE(html.contains("<tr><td>Tevrant</td><td align=\"RIGHT\" valign=\"TOP\">         2</td><td style=\"padding-left:8px\">Raised 12/05/03</td></tr>"));
    EXPECT_TRUE(html.contains("<tr><td>Technical</td><td align=\"RIGHT\" valign=\"TOP\">         -</td></tr>"));
    EXPECT_FALSE(html.contains("Performance"));
    EXPECT_TRUE(html.contains("Trailing:</td><td align=\"RIGHT\" valign=\"TOP\">       -  </td>"));
    EXPECT_TRUE(html.contains(">       B++</td>"));
    EXPECT_TRUE(html.contains(">      17.4%</td>"));
    // Both the padded and the unpadded form of this figure are accepted.
    EXPECT_TRUE(html.contains(">      (90%)</td>") || html.contains(">(90%)</td>"));
    EXPECT_TRUE(html.contains("<!-- bottom -->\n<p>\n<hr size=\"5\""));
    EXPECT_TRUE(html.endsWith("</html>\n"));
    // Other years: 2005 reads 2008 - 10.
    EXPECT_TRUE(General(QDate(2005, 6, 1)).page.Str().contains("2008 - 10 PROJECTIONS"));
    // The month carries no leading zero: 1 June gives 5/2005.
    EXPECT_TRUE(General(QDate(2005, 6, 1)).page.Str().contains("% TOT. RET. 5/2005"));
}

TEST_F(PageTest, GeneralPageCoverageMovesAndFallbacks)
{
    // Limited coverage shows the Kolvane rank as "Performance", with the Tevrant move.
    company.fullCoverage = '2';
    QString html = General().page.Str();
    EXPECT_TRUE(html.contains("<tr><td>Performance</td><td align=\"RIGHT\" valign=\"TOP\">         4</td><td style=\"padding-left:8px\">Raised 12/05/03</td></tr>"));
    EXPECT_FALSE(html.contains("Tevrant"));
    // A missing rank's dash is set apart from the move beside it, as is the beta's note.
    company.safetyRank = -9999;
    html = General().page.Str();
    EXPECT_TRUE(html.contains("<tr><td>Safety</td><td align=\"RIGHT\" valign=\"TOP\">         -</td>"
                              "<td style=\"padding-left:8px\">Lowered 11/21/03</td></tr>")) << html.toStdString();
    EXPECT_TRUE(html.contains("</td><td style=\"padding-left:8px\">(1.00 = Market)</td>"));

    // Absent from proj35 and MoveRank: no projections, no move cells.
    company = Company(555);
    // The new record also replaces the limited coverage and the missing safety rank set above.
    const PageOutcome out = General();
    // A company that a readable table does not list is no error, so nothing is reported; a table
    // whose index cannot be opened does give a message.
    EXPECT_TRUE(out.messages.isEmpty());
    html = out.page.Str();
    EXPECT_FALSE(html.contains("PROJECTIONS"));
    EXPECT_FALSE(html.contains("Raised"));
    EXPECT_FALSE(html.contains("Lowered"));
    // Found only in blurb0: shown as stored, with its leading id.
    EXPECT_TRUE(html.contains("555 BUSINESS: Only in the fallback."));
    // Two blanks remain after 555, the one before "BUSINESS:" and the one after its colon. Unlike
    // the text from blurb1, this one keeps its id in the speech too.
    EXPECT_EQ(out.speechText, "555  Only in the fallback.");
    // The printed snapshot drops the id wherever the text came from.
    generalpage::Input printed;
    // The input is filled by hand because General() has no way to ask for the printed form.
    printed.record = &company;
    printed.dataFolder = dir.path();
    printed.today = QDate(2004, 1, 15);
    printed.printed = true;
    const QString print = generalpage::Build(printed).page.Str();
    EXPECT_TRUE(print.contains("BUSINESS: Only in the fallback.")) << print.toStdString();
    EXPECT_FALSE(print.contains("555 BUSINESS"));

    // In neither table.
    company = Company(999);
    const PageOutcome none = General();
    EXPECT_TRUE(none.page.Str().contains("Business description is unavailable"));
    EXPECT_EQ(none.speechText, "Business description is unavailable");
}

TEST_F(PageTest, GeneralPageWithoutItsTables)
{
    // Only the indexes go, the data files stay. Each message names the index, and the list is
    // compared in order, projections before moves.
    QFile::remove(dir.filePath("proj35.kwx"));
    QFile::remove(dir.filePath("MoveRank.kwx"));
    const PageOutcome out = General();
    EXPECT_EQ(out.messages, QStringList({"Cannot open proj35.kwx", "Cannot open MoveRank.kwx"}));
    EXPECT_FALSE(out.page.Str().contains("PROJECTIONS"));
    EXPECT_FALSE(out.page.Str().contains("Raised"));
    // An index listing the company over a missing data file counts as absent, quietly.
    WriteFixedTable<ProjectionRecord>(dir.path(), "proj35", {1234}, {Projection()});
    QFile::remove(dir.filePath("proj35.kwd"));
    QStringList messages;
    // The reader is called directly because MoveRank.kwx is still missing, and a whole page would
    // add that message to the list.
    EXPECT_FALSE(generalpage::ReadProjections(dir.path(), 1234, &messages));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PageTest, DataFilesAreOnlyRead)
{
    // Tables the user cannot write to (a read-only data folder or CD) serve the pages as well.
    const QString before = General().page.Str();
    for (const QFileInfo& f : QDir(dir.path()).entryInfoList(QDir::Files))
        QFile::setPermissions(f.filePath(), QFile::ReadOwner);
    const PageOutcome out = General();
    EXPECT_TRUE(out.messages.isEmpty());
    EXPECT_EQ(out.page.Str(), before);
    // Guards the comparison above: two pages that both lacked their tables would also be equal.
    EXPECT_TRUE(before.contains("PROJECTIONS"));
    for (const QFileInfo& f : QDir(dir.path()).entryInfoList(QDir::Files))
        QFile::setPermissions(f.filePath(), QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(PageTest, NamesFromTheDataAreEscaped)
{
    company = Company(1234, "A<B & C");
    const QString html = General().page.Str();
    EXPECT_TRUE(html.contains("A&lt;B &amp; C &#151; NYS - WDG"));
    EXPECT_FALSE(html.contains("A<B"));
    // The description holds HTML by design and stays as it is.
    WriteTextTable(dir.path(), "blurb1", {{1234, "1234 BUSINESS: <b>Bold</b> & more."}});
    const PageOutcome bold = General();
    EXPECT_TRUE(bold.page.Str().contains("<b>Bold</b> & more."));
    // The speech loses the tags but keeps the bare ampersand.
    EXPECT_EQ(bold.speechText, " Bold & more.");
}

TEST_F(PageTest, DescriptionsAreBoundedByTheFileAndTheLimit)
{
    // An entry pointing past the end of the data file is absent: the fallback is used.
    QByteArray index = TextIndexBytes(0, {IndexEntry{1234, 0, 5000}});
    // The entry claims 5000 while the data file holds ten bytes, so the whole entry is refused
    // instead of yielding the short text.
    testutil::WriteAll(dir.filePath("blurb1.kwx"), index);
    testutil::WriteAll(dir.filePath("blurb1.kwd"), "1234 short");
    EXPECT_EQ(generalpage::ReadBlurb(dir.path(), 1, 1234), std::nullopt);
    EXPECT_TRUE(General().page.Str().contains("<tr><td>fallback</td></tr>"));

    // A long description is cut at 2,499 characters.
    WriteTextTable(dir.path(), "blurb1", {{1234, "1234 " + QByteArray(3000, 'x')}});
    // The stored text has 3,005 characters, the id and its blank included, well over the limit.
    const auto text = generalpage::ReadBlurb(dir.path(), 1, 1234);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), 2499);
    // A truncated index entry at the end is ignored.
    QByteArray cut = TextIndexBytes(0, {IndexEntry{1, 0, 1}});
    // Seven zero bytes are too few for an entry. Read as one, they would look like id 0, which is
    // why the lookup of 0 below must find nothing while id 1 is still found.
    cut += QByteArray(7, '\0');
    testutil::WriteAll(dir.filePath("blurb2.kwx"), cut);
    testutil::WriteAll(dir.filePath("blurb2.kwd"), "z");
    EXPECT_EQ(generalpage::ReadBlurb(dir.path(), 2, 1).value_or(""), "z");
    EXPECT_EQ(generalpage::ReadBlurb(dir.path(), 2, 0), std::nullopt);
}

TEST_F(PageTest, MoveTexts)
{
    // Only the plus sign gives "Raised" here; a minus or an x gives "Lowered". The missing mark
    // also begins with a minus, so it has to be told apart before the sign is read, or it would
    // come out as "Lowered 9999".
    const std::pair<const char*, const char*> cases[] = {
        {"+12/05/03", "Raised 12/05/03"}, {"-11/21/03", "Lowered 11/21/03"}, {"x1/1/04", "Lowered 1/1/04"}, {"-9999", ""},
    };
    for (auto [move, expected] : cases) {
        char field[12] = {};
        // At most 11 characters are copied into the zeroed 12, so the last byte stays a
        // terminator.
        std::strncpy(field, move, 11);
        EXPECT_EQ(generalpage::MoveText(field, 12), expected) << move;
    }
}

// Gives a record with one gap of each kind: a period heading, an amount and a growth rate are
// missing, while the rest are filled in.
BalanceRecord Balance()
{
    BalanceRecord b;
    // Zeroing first leaves every text terminated and every unset figure at 0, so no stray bytes
    // reach the table file.
    std::memset(&b, 0, sizeof b);
    std::strcpy(b.period1, "2000");
    std::strcpy(b.period2, "-9999");
    std::strcpy(b.period3, "2002");
    std::strcpy(b.period4, "2003");
    std::strcpy(b.period5, "9/30/04");
    for (int k = 0; k < 5; ++k) {
        b.cashAssets[k] = 10.0f + k;
        b.receivables[k] = b.inventory[k] = b.otherAssets[k] = 1.0f;
        b.currentAssets[k] = 100.25f;
        b.accountsPayable[k] = b.debtDue[k] = b.otherLiabilities[k] = 2.0f;
        b.currentLiabilities[k] = 6.0f;
    }
    // Replaces the 12.0 set by the loop for the third period.
    b.cashAssets[2] = -9999.0f;
    for (int k = 0; k < 3; ++k)
        b.revenuesRates[k] = b.cashFlowRates[k] = b.earningsRates[k] = b.dividendsRates[k] = b.bookValueRates[k] = 5.5f;
    b.dividendsRates[0] = -9999.0f;
    return b;
}

TEST_F(PageTest, BalanceSheetPage)
{
    // An empty record for id 1 comes first, so the page must pick its record by id.
    WriteFixedTable<BalanceRecord>(dir.path(), "balance", {1, 1234}, {BalanceRecord{}, Balance()});
    const QString html = balancepage::Build(company, dir.path()).page.Str();
    EXPECT_TRUE(html.contains("<title>Untitled</title>"));
    EXPECT_TRUE(html.contains("CURRENT POSITION ($mil)"));
    EXPECT_TRUE(html.contains("<th class=\"b\" width=\"60\" align=\"RIGHT\">2000</th>"));
    // This is period2, whose stored -9999 becomes a dash in the heading row.
    EXPECT_TRUE(html.contains("<th class=\"b\" width=\"60\" align=\"RIGHT\">-</th>"));
    EXPECT_TRUE(html.contains("<th class=\"b\" width=\"80\" align=\"RIGHT\">9/30/04</th>"));
    EXPECT_TRUE(html.contains("<td align=\"RIGHT\" valign=\"TOP\"> -</td>"));
    // 100.25 is a float's exact half: away from zero, as everywhere, not to the even digit.
    EXPECT_TRUE(html.contains("<td align=\"RIGHT\" valign=\"TOP\"><hr color=\"#008080\">   100.3</td>"));
    EXPECT_TRUE(html.contains("<th align=\"LEFT\">&quot;Cash Flow&quot;</th>"));
    EXPECT_TRUE(html.contains("Est'd '97-'99<br>to '03-'05"));
    EXPECT_TRUE(html.contains(">   5.5%</td>"));
    EXPECT_FALSE(html.contains("not available"));

    const QString absent = balancepage::Build(Company(42), dir.path()).page.Str();
    EXPECT_TRUE(absent.contains("<font size = -1>BALANCE data is not available."));
    EXPECT_FALSE(absent.contains("CURRENT POSITION ($mil)"));
    // A page without data is still a complete document, closed by the footer.
    EXPECT_TRUE(absent.endsWith("</html>\n"));
    QFile::remove(dir.filePath("balance.kwx"));
    // A missing index reads the same to the user as a company that is not listed.
    EXPECT_TRUE(balancepage::Build(company, dir.path()).page.Str().contains("BALANCE data is not available."));
}

// Floats whose widened double falls on the other side of a half than the decimal they stand
// for, halves a float holds exactly, one that rounds to nothing, and one past a float's digits.
struct FigureCase {
    float value;
    // Expected figures without padding; the tests add the width of the cell they look for.
    const char* oneDecimal;
    const char* twoDecimals;
};
// Rounding must start from the shortest decimal of the float. Widened to a double, 92.85f is just
// below the half and would print 92.8; taken as 92.85 it rounds away from zero to 92.9. The case
// -0.04f loses its minus at one decimal, where nothing is left of it, and keeps it at two.
constexpr FigureCase kFigureCases[] = {
    {92.85f, "92.9", "92.85"},    // held as 92.84999847
    {-92.85f, "-92.9", "-92.85"},
    {2.675f, "2.7", "2.68"},      // 2.67499995
    {-2.675f, "-2.7", "-2.68"},
    {16.05f, "16.1", "16.05"},    // 16.04999924
    {0.45f, "0.5", "0.45"},       // 0.44999999
    {-0.45f, "-0.5", "-0.45"},
    {1.005f, "1.0", "1.01"},      // 1.00499999
    {92.25f, "92.3", "92.25"},    // a half a float holds exactly
    {0.125f, "0.1", "0.13"},
    {-0.04f, "0.0", "-0.04"},
    {0.15f, "0.2", "0.15"},       // held as 0.15000001: the same either way
    {123456790.0f, "123456790.0", "123456790.00"},  // held as 123456792
};

// Pads on the left and never cuts: 123456790.0 has 11 characters and stays whole in a width of 10,
// as the page's own cells do.
QString Cell(const char* text, int width) { return QString::fromLatin1(text).rightJustified(width); }

TEST_F(PageTest, GeneralPageFiguresAreTheDecimalsTheirFloatsStandFor)
{
    for (const FigureCase& c : kFigureCases) {
        SCOPED_TRACE(c.twoDecimals);
        company.storedPrice = company.currentPE = company.totalReturn1Y = c.value;
        company.beta = c.value;
        generalpage::Input in;
        in.record = &company;
        in.dataFolder = dir.path();
        in.today = QDate(2004, 1, 15);
        // Only the first market return is set, so the "1 yr." row shows the same figure twice,
        // once for the company and once for the market.
        in.marketReturns = {c.value, -9999.0f, -9999.0f};
        for (const bool printed : {false, true}) {
            in.printed = printed;
            const QString html = generalpage::Build(in).page.Str();
            const QString cell = "<td align=\"RIGHT\" valign=\"TOP\">" + Cell(c.oneDecimal, 10) + "</td>";
            EXPECT_TRUE(html.contains("<tr><td>RECENT PRICE</td>" + cell + "</tr>"))
                << html.mid(html.indexOf("RECENT PRICE"), 80).toStdString();
            EXPECT_TRUE(html.contains("<tr><td>P/E RATIO</td>" + cell + "</tr>"));
            EXPECT_TRUE(html.contains("<tr><td>1 yr.</td>" + cell + cell + "</tr>"));
            // The match ends at this cell and not at the row, because the beta's note follows in
            // the next one.
            EXPECT_TRUE(html.contains("<tr><td>BETA</td><td align=\"RIGHT\" valign=\"TOP\">" + Cell(c.twoDecimals, 10) + "</td>"));
        }
    }
}

TEST_F(PageTest, BalanceSheetFiguresAreTheDecimalsTheirFloatsStandFor)
{
    for (const FigureCase& c : kFigureCases) {
        SCOPED_TRACE(c.twoDecimals);
        BalanceRecord b = Balance();
        // One value in all five periods and all three rates lets a whole row be matched as a
        // repeated cell.
        for (float& v : b.currentAssets)
            v = c.value;
        for (float& v : b.revenuesRates)
            v = c.value;
        // Rewritten for each case, since both page builders read the figures from the folder and
        // not from the record in memory.
        WriteFixedTable<BalanceRecord>(dir.path(), "balance", {1234}, {b});
        const QString amount = "<td align=\"RIGHT\" valign=\"TOP\"><hr color=\"#008080\">" + Cell(c.oneDecimal, 8) + "</td>";
        const QString rate = "<td align=\"RIGHT\" valign=\"TOP\">" + Cell(c.oneDecimal, 6) + "%</td>";
        const std::optional<PageOutcome> printed = balancepage::Print(company, dir.path(), QDate(2004, 1, 9));
        // Print may return nothing, so the test stops here before the result is used.
        ASSERT_TRUE(printed);
        for (const QString& html : {balancepage::Build(company, dir.path()).page.Str(), printed->page.Str()}) {
            EXPECT_TRUE(html.contains("<th align=\"LEFT\" valign=\"BOTTOM\">Current Assets</th>" + amount + amount + amount + amount + amount + "</tr>"))
                << html.mid(html.indexOf("Current Assets"), 120).toStdString();
            EXPECT_TRUE(html.contains("<th align=\"LEFT\">Revenues</th>" + rate + rate + rate + "</tr>"));
        }
    }
}

} // namespace

} // namespace general_page_test
