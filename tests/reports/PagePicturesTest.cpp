/*
 * Checks that the pictures the pages refer to are on disk beside them. The first test gathers
 * picture names from the HTML of the What's New tabs, writes one page into a new folder and
 * expects each name to load from there as a GIF. The second puts its own files under two of those
 * names first and expects them to survive.
 */
#include "reports/core/PageFiles.h"
#include "reports/core/PagePictures.h"
#include "reports/core/WhatsNew.h"
#include "tests/common/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>

namespace page_pictures_test {

namespace {

// Every picture a page names by a bare relative file name (img src and body background).
std::set<QString> PicturesNamed(const QString& html)
{
    std::set<QString> names;
    // The name may hold no slash or colon, so src="kw_logo.gif" is taken, while "../banner.gif" or
    // a full web address is passed over.
    static const QRegularExpression ref(QStringLiteral("(?:src|background)=\"([^\"/:]+\\.(?:gif|GIF))\""),
                                        QRegularExpression::CaseInsensitiveOption);
    for (auto it = ref.globalMatch(html); it.hasNext();)
        names.insert(it.next().captured(1));
    return names;
}

} // namespace

TEST(PagePictures, AWrittenPageFindsEveryPictureItNames)
{
    QTemporaryDir root;
    const QString temp = QDir(root.path()).filePath("Marrowby Publishing/Pryx/Temp");
    WhatsNewPages::Hooks hooks;
    // Reports success without storing anything, so pictures found later can't have come through
    // this hook.
    hooks.write = [](const QString&, const QByteArray&) { return Result::Ok(); };
    WhatsNewPages pages(10, hooks);
    std::set<QString> named;
    for (int tab = 1; tab <= 5; ++tab) {
        const QString top = QString::fromLatin1(pages.TopPage(tab).Bytes());
        const std::set<QString> some = PicturesNamed(top);
        named.insert(some.begin(), some.end());
    }
    named.insert("kw_logo.gif");
    // Guards the loop below: if the pattern stopped matching, only the name added by hand would be
    // left and the test would pass almost unchecked.
    ASSERT_GE(named.size(), 10u);

    // Nothing here creates the folder beforehand, so this one write has to bring about both it and
    // the pictures.
    ASSERT_TRUE(bool(pagefiles::WriteFile(temp, "earncal.html", "<html><body><img src=\"kw_logo.gif\"></body></html>")));
    for (const QString& name : named) {
        QImage picture;
        EXPECT_TRUE(picture.load(QDir(temp).filePath(name), "GIF")) << name.toStdString();
        EXPECT_FALSE(picture.isNull()) << name.toStdString();
    }
    // The report cover names "../banner.gif".
    QImage banner;
    ASSERT_TRUE(banner.load(QDir(root.path()).filePath("Marrowby Publishing/Pryx/banner.gif"), "GIF"));
    EXPECT_EQ(banner.size(), QSize(600, 80));
    QImage logo;
    ASSERT_TRUE(logo.load(QDir(temp).filePath("kw_logo.gif"), "GIF"));
    EXPECT_EQ(logo.size(), QSize(55, 45));  // the size the calendars give it
}

TEST(PagePictures, APictureTheUserReplacedIsKept)
{
    QTemporaryDir root;
    // The pages' folder, and the banner one folder above it.
    const QString temp = QDir(root.path()).filePath("Temp");
    for (const QString& own : {QDir(temp).filePath("kw_logo.gif"), QDir(root.path()).filePath("banner.gif")})
        ASSERT_TRUE(testutil::WriteAll(own, "GIF89a-own"));
    ASSERT_TRUE(bool(pagepictures::EnsurePictures(temp)));
    EXPECT_EQ(testutil::ReadAll(QDir(temp).filePath("kw_logo.gif")), QByteArray("GIF89a-own"));
    EXPECT_EQ(testutil::ReadAll(QDir(root.path()).filePath("banner.gif")), QByteArray("GIF89a-own"));
    // A picture that was absent is still supplied, so the user's files weren't kept merely because
    // nothing was done.
    EXPECT_TRUE(QFile::exists(QDir(temp).filePath("xearnings.GIF")));
}

} // namespace page_pictures_test
