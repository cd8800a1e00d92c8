// Finding a help context's page (its own ctx page, else the section the context map
// names, else the guide) and a control's pop-up text.
#include "platform/core/Help.h"
#include "tests/common/TestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

namespace help_test {

namespace {

// The ids are chosen so that each outcome has a reason of its own. Context 100 has both a map line
// and a file ctx100.htm, which shows the order of the search; 200 has only a map line; 999 has
// neither and ends at index.htm.
TEST(Help, ContextPageTakesItsOwnPageThenTheMappedSectionThenTheGuide)
{
    QTemporaryDir install;
    // Docs does not exist yet in the new temporary folder, so the first WriteAll must create it
    // along with the file.
    const QDir docs(install.filePath("Docs"));
    ASSERT_TRUE(testutil::WriteAll(docs.filePath("index.htm"), "<html/>"));
    ASSERT_TRUE(testutil::WriteAll(docs.filePath("guide.htm"), "<html/>"));
    ASSERT_TRUE(testutil::WriteAll(docs.filePath("ctx100.htm"), "<html/>"));
    ASSERT_TRUE(testutil::WriteAll(docs.filePath("contexts.txt"),
                                   "# comment 300 guide.htm#no\n"
                                   "100 guide.htm#mapped-but-own-page-wins\n"
                                   "200   guide.htm#filter\n"
                                   "0x2011F guide.htm#hex\n"
                                   "400 guide.htm\n"
                                   "500 missing.htm#gone\n"
                                   "600 ../outside.htm#x\n"
                                   "700 guide.htm#a extra\n"));
    // This file really exists beside Docs. Context 600 therefore falls back to the index because
    // its path leaves the folder, not because the page is missing.
    ASSERT_TRUE(testutil::WriteAll(install.filePath("outside.htm"), "<html/>"));
    const QString index = docs.filePath("index.htm");
    const auto section = [&](const char* anchor) {
        QUrl url = QUrl::fromLocalFile(docs.filePath("guide.htm"));
        url.setFragment(QString::fromLatin1(anchor));
        return url.toString();
    };
    // Pages found through the map are expected as file URLs, even for 400, which has no anchor. A
    // context's own page and the index are expected as plain paths.
    const struct {
        int id;
        QString page;
    } cases[] = {
        {0, index},
        {100, docs.filePath("ctx100.htm")},
        {200, section("filter")},
        {0x2011F, section("hex")},
        {400, QUrl::fromLocalFile(docs.filePath("guide.htm")).toString()},
        {300, index},  // only in a comment
        {500, index},  // the page is not there
        {600, index},  // never a page out of the Docs folder
        {700, index},  // not a map line
        {999, index},
    };
    for (const auto& c : cases)
        EXPECT_EQ(help::ContextPage(install.path(), c.id), c.page) << c.id;

    // Without the guide nothing opens for an unmapped context.
    ASSERT_TRUE(QFile::remove(index));
    EXPECT_EQ(help::ContextPage(install.path(), 999), QString());
    // A mapped section does not depend on index.htm: context 200 still opens after the index is
    // gone.
    EXPECT_EQ(help::ContextPage(install.path(), 200), section("filter"));
}

TEST(Help, PopupTextSkipsCommentLines)
{
    QTemporaryDir install;
    // Topic ids may be hexadecimal or decimal: 2177631466 is 0x81CC04EA, the id asked for below.
    // The blank line, the comment after it and the final line break stay out of the text, while
    // the break between two text lines is kept.
    ASSERT_TRUE(testutil::WriteAll(install.filePath("Docs/pryx3.txt"), "; the sort dialog\n"
                                                                       ".topic 0x81200401\n"
                                                                       "The first key.\n"
                                                                       "\n"
                                                                       "; the next dialog\n"
                                                                       ".topic 2177631466\n"
                                                                       "The archive folder.\n"
                                                                       "Two lines.\n"));
    EXPECT_EQ(help::PopupText(install.path(), 0x81200401u), "The first key.");
    EXPECT_EQ(help::PopupText(install.path(), 0x81CC04EAu), "The archive folder.\nTwo lines.");
    EXPECT_EQ(help::PopupText(install.path(), 0x81200402u), QString());
}

} // namespace

} // namespace help_test
