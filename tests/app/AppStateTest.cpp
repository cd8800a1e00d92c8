/*
 * Checks the application object's state without a main window, and the helpers that format numbers
 * and dates. A callback stands in for real windows: it notes the kind asked for, with the address
 * and title the application holds at that moment. Tests set the document kind and call
 * OnFileNew(), or call OpenWebPage(), and compare the notes. The formatting tests need no fixture;
 * the one for dates repeats its cases under several user locales.
 */
#include "appservices/core/FormatFixed.h"
#include "appservices/core/PryxAppBase.h"
#include "tests/common/TestUtil.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

namespace app_state_test {

namespace {

struct Opened {
    int docType;
    QString url;
    QString title;
};

class AppStateTest : public ::testing::Test {
protected:
    CPryxAppBase app;
    std::vector<Opened> opened;
    void SetUp() override
    {
        // The address and title are not arguments of the callback, so they must already be set in
        // the application when it is called; they are copied here because the next page overwrites
        // them.
        app.SetWindowOpener([this](int kind) { opened.push_back({kind, app.m_strNextUrl, app.m_strNextTitle}); });
    }
};

TEST_F(AppStateTest, TheNewestApplicationObjectIsTheApp)
{
    EXPECT_EQ(&theApp(), &app);
    EXPECT_EQ(app.m_DocType, -1);
    EXPECT_EQ(app.m_ReportPage, -1);
}

TEST_F(AppStateTest, OnlyKindsWithTemplatesOpen)
{
    // Values just outside 0 to 8 on both sides: these open nothing.
    for (int kind : {-1, 9, 10, -2}) {
        app.m_DocType = kind;
        app.OnFileNew();
    }
    EXPECT_TRUE(opened.empty());
    for (int kind = 0; kind <= 8; ++kind) {
        app.m_DocType = kind;
        app.OnFileNew();
    }
    ASSERT_EQ(opened.size(), 9u);
    EXPECT_EQ(opened[4].docType, 4);
    EXPECT_EQ(app.m_DocType, 8); // keeps its last value
}

TEST_F(AppStateTest, WebPageTitlesComeFromTheAddress)
{
    // The pairs fix both case and precedence: "whatsnew" counts in lower case only, either slash
    // may stand around a folder name, and Newsletter.pdf wins over a whatsnew folder in the same
    // address.
    const std::pair<const char*, const char*> cases[] = {
        {"http://www.example.com/", "Web Browser"},
        {"C:\\Pryx\\Tutorial\\index.htm", "Online Tutorial"},
        {"/usr/share/pryx/Tutorial/index.htm", "Online Tutorial"},
        {"http://host/whatsnew/page.htm", "What's New"},
        {"http://host/WhatsNew/page.htm", "Web Browser"},
        {"C:\\Pryx\\QL\\list.pdf", "Tallowmere"},
        {"/data/QL/list.pdf", "Tallowmere"},
        {"/docs/UserGuide.pdf", "User Manual"},
        {"/docs/Newsletter.pdf", "Fennick Newsletter"},
        {"http://host/whatsnew\\Newsletter.pdf", "Fennick Newsletter"},
        {"/x/whatsnew/Newsletter.pdf", "Fennick Newsletter"},
    };
    for (auto [url, title] : cases)
        EXPECT_EQ(CPryxAppBase::WebPageTitle(url), title) << url;
}

TEST_F(AppStateTest, OpenWebPageOpensAnHtmlWindowEachTime)
{
    QTemporaryDir dir;
    const QString newsletter = dir.filePath("docs/Newsletter.pdf");
    // Not there: nothing opens.
    app.OpenWebPage(newsletter);
    EXPECT_TRUE(opened.empty());
    ASSERT_TRUE(QDir().mkpath(dir.filePath("docs")));
    QFile file(newsletter);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An empty file is enough, as only its presence decides whether the page opens.
    file.close();
    app.OpenWebPage(newsletter);
    app.OpenWebPage(newsletter);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].docType, doctype::HTML);
    EXPECT_EQ(opened[1].url, newsletter);
    EXPECT_EQ(opened[1].title, "Fennick Newsletter");
}

TEST(FormatFixed, RoundsAtTheNextPlaceThenCutsAndKeepsTheTextForm)
{
    // Rounding happens one place further than asked, then the rest is cut. With 2 decimals 12.3496
    // becomes 12.350 and gives "12.35", while 12.345 stays 12.345 and gives "12.34". A zero before
    // the point is left out, the point stays with 0 decimals, and a result of zero loses its minus
    // sign.
    struct Case {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {12.346, 2, "12.34"}, {12.345, 2, "12.34"}, {12.3449, 2, "12.34"}, {12.3496, 2, "12.35"},
        {0.0199, 2, ".02"},   {-0.5, 2, "-.50"},    {3.0, 0, "3."},        {2.5, 0, "2."},
        {2.96, 0, "3."},      {0.5, 2, ".50"},      {0.0, 2, ".00"},       {-0.001, 2, ".00"},
        {9.999, 2, "9.99"},   {9.9996, 2, "10.00"}, {1234567.891, 2, "1234567.89"}, {-12.5, 0, "-12."},
        {0.125, 3, ".125"},   {1e-7, 4, ".0000"},   {1.0, 29, "1.00000000000000000000000000000"},
        // Rounded as money is: 3 x 0.0365, held as 0.10949999999999999, is 0.1095.
        {3 * 0.0365, 2, ".11"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFixed(c.value, c.decimals), c.text) << c.value << " / " << c.decimals;
}

// A data date reads the same in every user's locale: two-digit fields, the 12-hour clock and
// AM or PM in English, whatever Qt's locale or the C library's time locale say.
TEST(DataDates, ReadTheSameInEveryLocale)
{
    struct Case {
        QTime at;
        const char* text;
    } cases[] = {
        {QTime(15, 55), "03/14/26 03:55 PM"}, {QTime(9, 5), "03/14/26 09:05 AM"},
        {QTime(0, 30), "03/14/26 12:30 AM"},  {QTime(12, 0), "03/14/26 12:00 PM"},
    };
    for (const char* locale : {"en_US", "en_GB", "de_DE", "fr_FR", "ja_JP"}) {
        const testutil::ScopedUserLocale user(locale);
        for (const Case& c : cases) {
            // The moment is built in local time, so the expected clock text holds in whatever time
            // zone the test runs.
            const int64_t t = QDateTime(QDate(2026, 3, 14), c.at).toSecsSinceEpoch();
            EXPECT_EQ(DataTimeText(t).toStdString(), c.text) << locale;
            EXPECT_EQ(DataDateText(t).toStdString(), "03/14/26") << locale;
        }
        // No data yet: no date at all, never 1970.
        EXPECT_EQ(DataTimeText(0), QString()) << locale;
        // A negative time counts as no data, just as zero does.
        EXPECT_EQ(DataDateText(-1), QString()) << locale;
    }
}

} // namespace

} // namespace app_state_test
