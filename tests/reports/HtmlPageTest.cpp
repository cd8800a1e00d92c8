// The page writer: heads, footer, escaping and the missing-value rule of the cells.
#include "reports/core/HtmlPage.h"
#include "companydb/core/CompanyRecord.h"
#include "reports/core/PageFiles.h"
#include "tests/common/TestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace html_page_test {

TEST(HtmlPage, HeadsEmptyThePageAndWriteTheirOwnRules)
{
    HtmlPage page;
    page.Markup("half-built page");
    WriteHtmlHeader(page);
    const QString screen = page.Str();
    EXPECT_TRUE(screen.startsWith("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n<html>\n<head>\n"));
    EXPECT_FALSE(screen.contains("half-built"));
    EXPECT_TRUE(screen.contains("<title>Untitled</title>"));
    EXPECT_TRUE(screen.endsWith("</head>\n"));
    EXPECT_FALSE(screen.contains("<body"));
    EXPECT_FALSE(screen.contains("\nH4\n"));
    EXPECT_TRUE(screen.contains("TD, TR, TABLE\n{\nfont-family : Arial;\nfont-size : 10pt;"));
    EXPECT_TRUE(screen.contains("TH\n{\nfont-family : Arial;\nfont-size : 10pt;\nfont-weight : bold;\nfont-style : normal;\ncolor : black;"));
    EXPECT_TRUE(screen.contains("big.i\n{\nfont-family : Arial;\nfont-size : 10pt;\nfont-style : italic;"));

    WritePrintHtmlHeader(page);
    const QString print = page.Str();
    // The print head has H4 third and P.b before P, all at the smaller sizes.
    EXPECT_LT(print.indexOf("\nH6\n"), print.indexOf("\nH4\n"));
    EXPECT_LT(print.indexOf("\nH4\n"), print.indexOf("\nTD, TR, TABLE\n"));
    EXPECT_LT(print.indexOf("\nP.b\n"), print.indexOf("\nP\n"));
    EXPECT_TRUE(print.contains("TD, TR, TABLE\n{\nfont-family : Arial;\nfont-size : 8pt;"));
}

TEST(HtmlPage, FooterIsBuiltApartAndClosesTheDocument)
{
    HtmlPage page;
    page.Markup("<body>content");
    const HtmlPage footer = HtmlPage::Footer();
    EXPECT_TRUE(footer.Str().startsWith("<p>\n<hr size=\"5\" color=\"#008080\">\n<p>\n<table width=\"600\""));
    EXPECT_TRUE(footer.Str().contains("<tr><td><h6>&copy;"));
    EXPECT_TRUE(footer.Str().endsWith("</h6></td></tr>\n</table>\n</body>\n</html>\n"));
    page.Append(footer);
    EXPECT_TRUE(page.Str().startsWith("<body>content<p>"));
}

TEST(HtmlPage, DataTextsAreEscapedAndHtmlByDesignIsNot)
{
    HtmlPage page;
    WriteTitleLine(page, {"Smith & Sons <Holdings>", "NYS", "S&S\""});
    EXPECT_TRUE(page.Str().contains("Smith &amp; Sons &lt;Holdings&gt; &#151; NYS - S&amp;S&quot;</h1>"));
    EXPECT_FALSE(page.Str().contains("<Holdings>"));

    HtmlPage trusted;
    trusted.TrustedHtml("<b>Caf\u00e9</b> & co");
    EXPECT_EQ(trusted.Str(), "<b>Caf&#233;</b> & co");
    // Every page is plain ASCII on disk: other characters are entities.
    HtmlPage text;
    text.Text(QString::fromUtf8("Soci\u00e9t\u00e9 \U0001F600"));
    EXPECT_EQ(text.Str(), "Soci&#233;t&#233; &#128512;");
    EXPECT_EQ(text.Bytes(), QByteArray("Soci&#233;t&#233; &#128512;"));
}

// A page's heading names the exchange the company list shows, without the padding of the
// record's texts.
TEST(HtmlPage, TheHeadingNamesTheExchangeTheListShows)
{
    struct Case {
        const char* stored;
        const char* ticker;
        const char* line;
    } cases[] = {{"OTC ", "WDG", "Widget Works &#151; NDS - WDG"}, {"", "WDG", "Widget Works &#151; BB - WDG"},
                 {"NYS", "WDG ", "Widget Works &#151; NYS - WDG"}, {"NYS", "AnVb", "Widget Works &#151; BB - AnVb"},
                 {"NDQ", "TSIXQ", "Widget Works &#151; OTC - TSIXQ"}};
    for (const Case& c : cases) {
        CompanyRecord r;
        std::memset(&r, 0, sizeof r);
        CompanyRecord::SetText(r.name, QStringLiteral("Widget Works   "));
        CompanyRecord::SetText(r.ticker, QString::fromLatin1(c.ticker));
        CompanyRecord::SetText(r.exchangeCode, QString::fromLatin1(c.stored));
        HtmlPage page;
        WriteCompanyLine(page, PageCompanyOf(r));
        EXPECT_EQ(page.Str().toStdString(), c.line) << c.stored << " " << c.ticker;
    }
}

TEST(HtmlPage, TitleBlockWithTheDataDate)
{
    HtmlPage page;
    WriteTitleBlock(page, {"Widget Works", "NYS", "WDG"}, QDate(2004, 1, 9), "Snapshot");
    EXPECT_EQ(page.Str(), "<body bgcolor=\"white\">\n<h1><img src=\"kw_logo.gif\" border=0 alt=\"\">\n"
                          "Widget Works &#151; NYS - WDG</h1>\n<div align=\"right\"> Data as of 01/09/04\n"
                          "<hr size=\"5\" color=\"#008080\">\n<h3 align=center>Snapshot</h3>\n<p>");
}

TEST(HtmlPage, MissingCellsPrintTheirMarkAndNumbersUseTheCLocale)
{
    struct Case {
        float value;
        const char* expected;
    } cases[] = {
        {-9999.0f, "-"}, {-9999.5f, "-"}, {-9998.9f, "   -9998.9"}, {12.3f, "      12.3"}, {0.0f, "       0.0"},
    };
    for (const Case& c : cases) {
        HtmlPage p;
        p.Value("%10.1f", c.value, "-");
        EXPECT_EQ(p.Str(), c.expected) << c.value;
    }
    HtmlPage ints;
    ints.Value("%10d", int32_t(-9999), "         -").Markup("|").Value("%10d", int32_t(7), "x");
    EXPECT_EQ(ints.Str(), "         -|         7");
}

// Every layout the page writers use keeps its width, places and texts around the figure, the
// figure rounded once: a float as the decimal it stands for, a double as the figure it holds
// to 15 digits (634.15 is held as 634.14999999999998), halves away from zero, and no "-" on a
// figure that rounds to nothing.
TEST(HtmlPage, FiguresKeepTheirLayoutAndAreRoundedOnce)
{
    const struct {
        void (*write)(HtmlPage&);
        const char* expected;
    } cases[] = {
        {[](HtmlPage& p) { p.Number("$%6.2f", 2.675f); }, "$  2.68"},
        {[](HtmlPage& p) { p.Number("%6.2f%%", 0.125f); }, "  0.13%"},
        {[](HtmlPage& p) { p.Number("%10.1f%%", -16.05f); }, "     -16.1%"},
        {[](HtmlPage& p) { p.Number("%14.2f", 123456790.0f); }, "  123456790.00"},
        {[](HtmlPage& p) { p.Number("%10.2f", -0.004f); }, "      0.00"},
        {[](HtmlPage& p) { p.Number("%6.1f", 634.15); }, " 634.2"},
        {[](HtmlPage& p) { p.Number("%.1f", 115.0 / 400.0 * 100.0); }, "28.8"},
        {[](HtmlPage& p) { p.Number("%3.1f", 8.25); }, "8.3"},
        {[](HtmlPage& p) { p.Number("%3.1f", 1234.5); }, "1234.5"},
        {[](HtmlPage& p) { p.Number("%6.1f", -0.04); }, "   0.0"},
        {[](HtmlPage& p) { p.Value("%8.1f", 0.45f, " -"); }, "     0.5"},
        {[](HtmlPage& p) { p.Value("%8.1f", -9999.0f, " -"); }, " -"},
    };
    for (const auto& c : cases) {
        HtmlPage p;
        c.write(p);
        EXPECT_EQ(p.Str().toStdString(), c.expected);
    }
}

// A number a page prints, in every user locale: a point before the decimals, no grouping.
void ExpectCLocaleNumbers(const std::string& locale)
{
    HtmlPage p;
    p.Number("%6.1f%%", 3.14).Markup("|").Number("%10.2f", 1234.5).Markup("|").Value("%10.1f", -2.5f, "-");
    EXPECT_EQ(p.Str(), "   3.1%|   1234.50|      -2.5") << locale;
}

// The user's locale as Qt knows it, whether or not the system has it installed.
TEST(HtmlPage, NumbersUseTheCLocaleInEveryUsersLocale)
{
    const QLocale before;
    for (const char* name : {"en_US", "en_GB", "de_DE", "fr_FR"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        ExpectCLocaleNumbers(name);
    }
    QLocale::setDefault(before);
}

// The C library's numeric locale set to one with a decimal comma, as a library the program
// loads might set it.
TEST(HtmlPage, NumbersUseTheCLocaleUnderTheCLibrarysDecimalComma)
{
    for (const char* name : {"de_DE", "fr_FR"}) {
        const testutil::ScopedCLocale numeric(LC_NUMERIC, name);
        char comma[16];
        std::snprintf(comma, sizeof comma, "%.1f", 3.5);
        EXPECT_STREQ(comma, "3,5") << name << " writes a decimal comma";
        ExpectCLocaleNumbers(name);
    }
}

TEST(PageFiles, TheFolderIsPrivateAndLinksAreNeverFollowed)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("cache/Temp");
    ASSERT_TRUE(pagefiles::WriteFile(folder, "snapshot.html", "one"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link planted under a page's name is replaced, its target left alone.
    const QString victim = dir.filePath("victim.txt");
    ASSERT_TRUE(QFile(victim).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::link(victim, QDir(folder).filePath("balance.html")));
    ASSERT_TRUE(pagefiles::WriteFile(folder, "balance.html", "page"));
    EXPECT_FALSE(QFileInfo(QDir(folder).filePath("balance.html")).isSymLink());
    EXPECT_EQ(QFileInfo(victim).size(), 0);

    // A folder that was opened up is made private again; a linked folder is refused.
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ASSERT_TRUE(pagefiles::PreparePrivateFolder(folder));
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const QString linked = dir.filePath("linked");
    ASSERT_TRUE(QFile::link(folder, linked));
    EXPECT_FALSE(pagefiles::PreparePrivateFolder(linked));
    EXPECT_FALSE(pagefiles::WriteFile(folder, "../escape.html", "x"));
}

} // namespace html_page_test
