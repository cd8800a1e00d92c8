#include "portfolio/core/PortfolioBackup.h"
#include "portfolio/core/PortfolioGrid.h"
#include "tests/portfolio/PortfolioFixture.h"
#include "tests/common/ScriptedPrompts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

namespace portfolio_backup_test {

using namespace portfolio;
using namespace portfolio::test;

namespace {

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

void MakeArchive(const QString& path, const std::vector<std::pair<const char*, QByteArray>>& members)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, content] : members) {
        char* copy = static_cast<char*>(malloc(size_t(content.size()) + 1));
        memcpy(copy, content.constData(), size_t(content.size()));
        zip_file_add(z, name, zip_source_buffer(z, copy, zip_uint64_t(content.size()), 1), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

QStringList GridTexts(const QString& folder)
{
    PortfolioModel model;
    model.Load(folder);
    PortfolioGrid g(model);
    g.Refresh();
    QStringList out;
    for (int r = 1; r <= int(g.Rows().size()); ++r)
        for (int c = 1; c <= int(g.Columns().size()); ++c)
            out << g.Cell(r, c).text;
    return out;
}

class PortfolioBackupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PortfolioFixture fx;
        const int cash = fx.Cash(0);
        fx.RecordCash(cash, kDeposit, 60, 9000.0);
        const int p = fx.Holding(QStringLiteral("IBM"));
        fx.Position(p).SetName(QStringLiteral("International Machines"));
        fx.Record(p, Tx{kBuy, 30, 10.0, 100.0, 5.0});
        fx.Position(p).lastPrice = 104.0;
        ASSERT_TRUE(fx.model.Save(data.path()).ok);
        Write(Data("default.kwp"), "view");
        portfolioText = Read(Data("port2.ini"));
    }

    QString Data(const char* name) const { return QDir(data.path()).filePath(QString::fromLatin1(name)); }
    QString Other(const char* name) const { return QDir(other.path()).filePath(QString::fromLatin1(name)); }

    QTemporaryDir data, other;
    QByteArray portfolioText;
    prompts::ScriptedPrompts prompts;
};

TEST_F(PortfolioBackupTest, BackupDeleteRestoreGivesTheSameGrid)
{
    const QStringList before = GridTexts(data.path());
    ASSERT_FALSE(before.isEmpty());
    Write(Other("x.mrw"), "an older archive that the backup replaces");
    ASSERT_TRUE(BackupPortfolio(data.path(), Other("x.mrw")).ok);

    QFile::remove(Data("port2.ini"));
    QFile::remove(Data("cache2.kwp"));
    QFile::remove(Data("default.kwp"));
    EXPECT_TRUE(GridTexts(data.path()).isEmpty());

    const Result r = RestorePortfolio(data.path(), Other("x.mrw"));
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(GridTexts(data.path()), before);
    EXPECT_EQ(Read(Data("default.kwp")), "view");
    EXPECT_TRUE(QFile::exists(Data("cache2.kwp")));
}

TEST_F(PortfolioBackupTest, CraftedArchivesAreRefusedWithTheFilesUnchanged)
{
    const QByteArray cache = Read(Data("cache2.kwp"));
    const std::vector<std::vector<std::pair<const char*, QByteArray>>> archives = {
        {{"port2.ini", portfolioText}, {"../escape.kwp", "x"}},
        {{"port2.ini", portfolioText}, {"run.sh", "x"}},
        {{"port2.ini", portfolioText}, {"sub/default.kwp", "x"}},
        {{"default.kwp", "x"}},                           // no portfolio in it
        {{"port2.ini", QByteArray(portfolioText).replace("<TRANS>", "<TRANS>x,,")}, {"a.kwp", "x"}},  // damaged
    };
    for (size_t i = 0; i < archives.size(); ++i) {
        MakeArchive(Other("bad.mrw"), archives[i]);
        const Result r = RestorePortfolio(data.path(), Other("bad.mrw"));
        EXPECT_FALSE(r.ok) << i;
        EXPECT_EQ(Read(Data("port2.ini")), portfolioText) << i;
        EXPECT_EQ(Read(Data("cache2.kwp")), cache) << i;
        EXPECT_EQ(Read(Data("default.kwp")), "view") << i;
        EXPECT_FALSE(QFile::exists(QDir(other.path()).filePath("escape.kwp")));
        EXPECT_FALSE(QFile::exists(Data("a.kwp"))) << i;
    }
    EXPECT_EQ(QDir(data.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
}

TEST_F(PortfolioBackupTest, AFileThatCannotBePutInPlaceUndoesThoseAlreadyPut)
{
    // A folder stands where the backup's last view would go: the files before it are
    // already in place when its turn comes.
    ASSERT_TRUE(QDir(data.path()).mkpath("zz.kwp/inside"));
    Write(Data("zz.kwp/inside/keep.txt"), "kept");
    const QByteArray cache = Read(Data("cache2.kwp"));
    PortfolioFixture fx;
    fx.model.AddAccount(QStringLiteral("Another"));
    MakeArchive(Other("x.mrw"), {{"port2.ini", fx.model.PortfolioText()}, {"cache2.kwp", "new cache"}, {"default.kwp", "new view"},
                                 {"zz.kwp", "x"}});
    const Result r = RestorePortfolio(data.path(), Other("x.mrw"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains(Data("zz.kwp"))) << r.message.toStdString();
    EXPECT_EQ(Read(Data("port2.ini")), portfolioText);
    EXPECT_EQ(Read(Data("cache2.kwp")), cache);
    EXPECT_EQ(Read(Data("default.kwp")), "view");
    EXPECT_EQ(Read(Data("zz.kwp/inside/keep.txt")), "kept");
    EXPECT_EQ(QDir(data.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"cache2.kwp", "default.kwp", "port2.ini", "zz.kwp"}));
}

TEST_F(PortfolioBackupTest, AnEmptyPortfolioComesBackAndTheOldQuotesGo)
{
    PortfolioModel empty;
    const QByteArray text = empty.PortfolioText();
    MakeArchive(Other("empty.mrw"), {{"port2.ini", text}});
    ASSERT_TRUE(RestorePortfolio(data.path(), Other("empty.mrw")).ok);
    EXPECT_EQ(Read(Data("port2.ini")), text);
    EXPECT_FALSE(QFile::exists(Data("cache2.kwp")));
    EXPECT_EQ(Read(Data("default.kwp")), "view");
}

TEST_F(PortfolioBackupTest, APlainPortfolioFileIsRestoredOnlyWhenItReadsWhole)
{
    PortfolioFixture fx;
    fx.model.AddAccount(QStringLiteral("Second"));
    ASSERT_TRUE(fx.model.Save(other.path()).ok);
    QFile::rename(Other("port2.ini"), Other("plain.mrw"));
    ASSERT_TRUE(RestorePortfolio(data.path(), Other("plain.mrw")).ok);
    EXPECT_EQ(Read(Data("port2.ini")), Read(Other("plain.mrw")));

    const QByteArray now = Read(Data("port2.ini"));
    Write(Other("junk.mrw"), "not a portfolio at all");
    EXPECT_FALSE(RestorePortfolio(data.path(), Other("junk.mrw")).ok);
    EXPECT_EQ(Read(Data("port2.ini")), now);
}

} // namespace

} // namespace portfolio_backup_test
