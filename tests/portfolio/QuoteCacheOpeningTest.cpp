// The quote cache as the portfolio window reads it when it opens, and writes it back.
#include "portfolio/core/PortfolioBackup.h"
#include "portfolio/ui/CPortDoc.h"
#include "platform/core/SafeSave.h"
#include "portfolio/ui/CPortView.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/TestUtil.h"
#include "tests/portfolio/DamagedCaches.h"
#include "tests/portfolio/PortfolioFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <gtest/gtest.h>

namespace quote_cache_opening_test {

using namespace portfolio;
using namespace portfolio::test;

namespace {

// The portfolio's two files as the window writes them.
bool SaveBoth(PortfolioModel& model, const QString& folder)
{
    return model.SaveFiles(folder).ok;
}

constexpr int kStamp = 12;
constexpr int kImage = 1288;

class QuoteCacheOpeningTest : public ::testing::Test {
public:
    QString Path(const char* name) const { return QDir(dir.path()).filePath(QString::fromLatin1(name)); }
    QByteArray Cache() const { return testutil::ReadAll(Path("cache2.kwp")); }
    void SetCache(const QByteArray& bytes) const { ASSERT_TRUE(testutil::WriteAll(Path("cache2.kwp"), bytes)); }

    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
};

// The portfolio window on the folder, as the program opens it.
struct Window {
    explicit Window(const QString& folder) : doc(folder)
    {
        doc.OnNewDocument();
        view = std::make_unique<CPortView>(doc);
    }
    PortfolioModel& Model() { return doc.Model(); }
    const PositionRecord* Holding(const char* ticker)
    {
        for (const PositionRecord& p : Model().Positions())
            if (p.Ticker().trimmed() == QLatin1String(ticker))
                return &p;
        return nullptr;
    }

    CPortDoc doc;
    std::unique_ptr<CPortView> view;
};

// A cache the window meets when it opens that is no cache.
struct BadCache {
    const char* what;
    QByteArray bytes;
    std::function<bool()> lay = {};  // lays it in place of `bytes`
    bool unreadable = false;         // what is kept is not read back
};

// The window opened on the fixture's files with `c` for a cache applies none of it, keeps it
// aside under the name the message gives (or, holding nothing, lets it go), and reads every
// account, holding and transaction of `portfolioFile`.
void ExpectKeptAsideAndUnapplied(const QuoteCacheOpeningTest& t, prompts::ScriptedPrompts& prompts, const BadCache& c,
                                 const QByteArray& portfolioFile)
{
    SCOPED_TRACE(c.what);
    const QString kept = t.Path("cache2.kwp.not-read");
    QFile::remove(t.Path("cache2.kwp"));
    if (c.lay)
        ASSERT_TRUE(c.lay());
    else
        t.SetCache(c.bytes);
    prompts.asked.clear();
    Window w(t.dir.path());
    EXPECT_FALSE(QFileInfo::exists(t.Path("cache2.kwp")));
    EXPECT_FALSE(w.doc.Outcome().cacheApplied);
    ASSERT_NE(w.Holding("ACME"), nullptr);
    // The cached price of 41.25 and the cached name are not taken.
    EXPECT_TRUE(IsMissing(w.Holding("ACME")->lastPrice));
    EXPECT_EQ(w.Holding("ACME")->Name(), QString());
    EXPECT_EQ(w.Model().QuoteCacheStamp(), 0.0);
    EXPECT_EQ(testutil::ReadAll(t.Path("port2.ini")), portfolioFile);
    w.Model().SetClock([] { return kNow; });  // the day the file was written
    EXPECT_EQ(w.Model().PortfolioText(), portfolioFile) << "every account, holding and transaction is read";
    if (c.bytes.isEmpty() && !c.lay) {
        EXPECT_FALSE(QFileInfo::exists(kept));
        EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        return;
    }
    ASSERT_TRUE(QFileInfo::exists(kept));
    if (!c.unreadable) {
        EXPECT_EQ(testutil::ReadAll(kept), c.bytes);
    }
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, QString::fromLatin1(PortfolioModel::kCacheKeptAside)
                                         .arg(QDir::toNativeSeparators(t.Path("cache2.kwp")), QDir::toNativeSeparators(kept)));
    ASSERT_TRUE(QFileInfo(kept).isDir() ? QDir(kept).removeRecursively() : QFile::remove(kept));
}

// A cache that cannot be read, is not a stamp followed by whole images, or holds what no
// cache does (random bytes of a cache's size, forged images) is no cache: the window applies
// none of it, and the file is kept aside under the name the message gives (it may hold
// comments and alert settings), so that a sound one takes its place at the next save. An
// empty one, holding nothing, just goes. Nothing of port2.ini is lost on the way.
TEST_F(QuoteCacheOpeningTest, ACacheThatCannotBeReadWholeIsKeptAsideAndNothingOfItIsApplied)
{
    ASSERT_TRUE(SaveWindowFixture(dir.path()));
    const QByteArray whole = Cache();
    const QByteArray portfolioFile = testutil::ReadAll(Path("port2.ini"));
    ASSERT_EQ((whole.size() - kStamp) % kImage, 0);
    ASSERT_GE((whole.size() - kStamp) / kImage, 2) << "a sound first image, then a later one to spoil";
    std::vector<BadCache> cases = {
        {"empty", QByteArray()},
        {"stamp only", whole.left(kStamp)},
        {"one byte over", whole + 'x'},
        {"cut in the last image", whole.chopped(1)},
        {"stamp cut", whole.left(kStamp - 1)},
        {"a folder in its place", {}, [&] { return QDir().mkpath(Path("cache2.kwp/inside")); }, true},
    };
    for (const DamagedCache& damaged : DamagedCaches(whole))
        cases.push_back({damaged.what, damaged.bytes});
    for (const BadCache& c : cases)
        ExpectKeptAsideAndUnapplied(*this, prompts, c, portfolioFile);
    // The whole cache, for comparison, is applied and stays.
    SetCache(whole);
    Window w(dir.path());
    EXPECT_TRUE(QFile::exists(Path("cache2.kwp")));
    EXPECT_EQ(w.Holding("ACME")->lastPrice, 41.25);
    EXPECT_EQ(w.Holding("ACME")->Name(), "Acme Widgets");
}

// A whole cache its user may not read is no cache either: kept aside, none of it applied. Root
// meets it too, once it has set aside its power to read a file whatever its mode says.
TEST_F(QuoteCacheOpeningTest, ACacheItsUserMayNotReadIsKeptAsideAndNothingOfItIsApplied)
{
    const testutil::ModesHold modes;
    ASSERT_TRUE(modes.Holding());
    ASSERT_TRUE(SaveWindowFixture(dir.path()));
    const QByteArray whole = Cache();
    ExpectKeptAsideAndUnapplied(*this, prompts,
                                {"one the user may not read", whole,
                                 [&] { return testutil::WriteAll(Path("cache2.kwp"), whole)
                                              && QFile::setPermissions(Path("cache2.kwp"), QFileDevice::WriteOwner); },
                                 true},
                                testutil::ReadAll(Path("port2.ini")));
}

// A cache gone bad under an open window, found by a reading in the background (the save of a
// quote update's prices): the window, which read it whole, keeps the names, prices, comment and
// alert settings it shows; the bad file is kept aside, never written over, and said once; the
// cache the window read is back in its place. An emptied one held nothing: it is just replaced.
// When the one it read cannot be written (a full disk), the bad file stays as it is (a deleted
// one stays missing), unsaid, until a reading can put it aside.
TEST_F(QuoteCacheOpeningTest, ACacheGoneBadUnderAWindowGivesWayToTheOneTheWindowRead)
{
    ASSERT_TRUE(SaveWindowFixture(dir.path()));
    {
        PortfolioModel model;
        model.Load(dir.path());
        for (PositionRecord& p : model.Positions())
            if (p.Ticker().trimmed() == "ACME") {
                p.SetNotes(QStringLiteral("trim above 50"));
                p.lowLimit = 35;
                p.alertFlags[2] = 1;
            }
        ASSERT_TRUE(SaveBoth(model, dir.path()));
    }
    const QByteArray whole = Cache();
    const QString kept = Path("cache2.kwp.not-read");
    const auto shown = [](const PositionRecord* p) {
        return p ? QStringLiteral("%1|%2|%3|%4|%5").arg(p->Name(), QString::number(p->lastPrice), p->Notes(), QString::number(p->lowLimit),
                                                       QString::number(p->alertFlags[2]))
                 : QString();
    };
    const QString acme = "Acme Widgets|41.25|trim above 50|35|1";
    const struct {
        const char* what;
        std::function<bool()> spoil;
        bool keptAside;
        bool fullDisk = false;
    } cases[] = {
        {"cut a few bytes short", [&] { return QFile::resize(Path("cache2.kwp"), whole.size() - 5); }, true},
        {"emptied", [&] { return QFile::resize(Path("cache2.kwp"), 0); }, false},
        {"a folder in its place", [&] { return QFile::remove(Path("cache2.kwp")) && QDir().mkpath(Path("cache2.kwp/inside")); }, true},
        {"cut, on a full disk", [&] { return QFile::resize(Path("cache2.kwp"), whole.size() - 5); }, false, true},
        {"deleted, on a full disk", [&] { return QFile::remove(Path("cache2.kwp")); }, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetCache(whole);
        Window w(dir.path());
        ASSERT_EQ(shown(w.Holding("ACME")), acme);
        ASSERT_TRUE(c.spoil());
        const QByteArray spoilt = QFileInfo(Path("cache2.kwp")).isFile() ? Cache() : QByteArray();
        const bool there = QFileInfo::exists(Path("cache2.kwp"));
        prompts.asked.clear();
        {
            std::optional<testutil::FileSizeLimit> full;
            if (c.fullDisk)
                full.emplace(1000);
            w.doc.SaveQuotes(w.Model().QuoteCacheStamp() + 1.0);
        }
        EXPECT_EQ(shown(w.Holding("ACME")), acme);
        EXPECT_TRUE(prompts.asked.empty()) << "nothing is said while the files are read";
        w.view->TakeSavedFiles();
        w.view->TakeSavedFiles();
        EXPECT_EQ(shown(w.Holding("ACME")), acme);
        if (c.fullDisk) {
            EXPECT_EQ(Cache(), spoilt) << "left as it was";
            EXPECT_EQ(QFileInfo::exists(Path("cache2.kwp")), there);
            EXPECT_FALSE(QFileInfo::exists(kept));
            EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
            continue;
        }
        // On disk: a whole cache with what the window showed, the bad file aside as it was.
        PortfolioModel onDisk;
        EXPECT_TRUE(onDisk.Load(dir.path()).cacheApplied);
        const PositionRecord* saved = nullptr;
        for (const PositionRecord& p : onDisk.Positions())
            if (p.Ticker().trimmed() == "ACME")
                saved = &p;
        EXPECT_EQ(shown(saved), acme);
        EXPECT_EQ(QFileInfo::exists(kept), c.keptAside);
        if (!c.keptAside) {
            EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
            continue;
        }
        if (QFileInfo(kept).isFile()) {
            EXPECT_EQ(testutil::ReadAll(kept), spoilt);
        }
        ASSERT_EQ(prompts.asked.size(), 1u) << prompts.Texts().join('\n').toStdString();
        EXPECT_EQ(prompts.asked[0].text, QString::fromLatin1(PortfolioModel::kCacheReplaced)
                                             .arg(QDir::toNativeSeparators(Path("cache2.kwp")), QDir::toNativeSeparators(kept)));
        ASSERT_TRUE(QFileInfo(kept).isDir() ? QDir(kept).removeRecursively() : QFile::remove(kept));
    }
}

// Putting the cache a window read in the place of a bad one is one set: a stop at any moment
// (a kill, a power cut) leaves, once the next start has finished what it can, the bad file
// where it was, or the bad file aside and the whole one in its place.
TEST_F(QuoteCacheOpeningTest, AStopAtAnyMomentOfPuttingTheCacheBackLeavesTheBadOneOrBoth)
{
    ASSERT_TRUE(SaveWindowFixture(dir.path()));
    const QByteArray whole = Cache();
    const QByteArray cut = whole.chopped(5);
    const QString kept = Path("cache2.kwp.not-read");
    SetCache(cut);
    std::set<QString> seen;
    testutil::StopAtEachSync(
        [&] {
            PortfolioModel model;
            const PortfolioModel::FileBytes standIn{std::nullopt, whole};
            model.Load(dir.path(), nullptr, &standIn);
        },
        [&](int n, bool) {
            SCOPED_TRACE(n);
            QString message;
            safesave::FinishInterruptedPlacements(dir.path(), &message);
            if (Cache() == cut) {
                EXPECT_FALSE(QFileInfo::exists(kept));
                seen.insert("bad one in place");
            } else {
                EXPECT_EQ(Cache(), whole);
                EXPECT_EQ(testutil::ReadAll(kept), cut);
                seen.insert("both");
            }
            EXPECT_EQ(QDir(dir.path()).entryList({".save-*"}, QDir::AllEntries | QDir::Hidden), QStringList());
            QFile::remove(kept);
            SetCache(cut);
        });
    EXPECT_EQ(seen, (std::set<QString>{"bad one in place", "both"}));
}

// Quoted securities and cash take their name from the quote: once a holding got its image
// its description is emptied; the other classes keep the description of their image, and a
// holding that got no image keeps the one port2.ini gave it.
TEST_F(QuoteCacheOpeningTest, AHoldingThatGotItsImageKeepsADescriptionOnlyWhenItIsNotQuoted)
{
    const struct {
        const char* ticker;
        int32_t assetClass;
        bool kept;
    } holdings[] = {{"IDX", kIndex, false},   {"FND", kMutualFund, false}, {"STK", kStock, false},
                    {"WRT", kWarrant, false}, {"<CASH>", kCashClass, false}, {"BND", kBond, true},
                    {"CD1", kCertificateOfDeposit, true}, {"ESO", kEmployeeStockOption, true},
                    {"MMF", kMoneyMarket, true}, {"OPT", kOption, true}, {"OTH", kOther, true}};
    PortfolioFixture fx;
    for (const auto& h : holdings) {
        const int p = fx.Holding(QString::fromLatin1(h.ticker), h.assetClass);
        fx.Record(p, Tx{h.assetClass == kCashClass ? kDeposit : kBuy, 30, 1, 100, 0.0, 100});
        fx.Position(p).SetDescription(QStringLiteral("about ") + QString::fromLatin1(h.ticker));
    }
    ASSERT_TRUE(SaveBoth(fx.model, dir.path()));
    // port2.ini written again with other descriptions: the cache's are the ones kept.
    for (const auto& h : holdings)
        for (PositionRecord& p : fx.model.Positions())
            if (p.Ticker().trimmed() == QLatin1String(h.ticker))
                p.SetDescription(QStringLiteral("listed ") + QString::fromLatin1(h.ticker));
    // A stock added after the cache was written: port2.ini alone holds it.
    const int late = fx.Holding(QStringLiteral("NEW"), kStock);
    fx.Record(late, Tx{kBuy, 10, 1, 100, 0.0});
    fx.Position(late).SetDescription(QStringLiteral("about NEW"));
    ASSERT_TRUE(testutil::WriteAll(QDir(dir.path()).filePath(QStringLiteral("port2.ini")), fx.model.PortfolioText()));

    Window w(dir.path());
    EXPECT_TRUE(w.doc.Outcome().cacheApplied);
    for (const auto& h : holdings) {
        SCOPED_TRACE(h.ticker);
        const PositionRecord* p = w.Holding(h.ticker);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Description(), h.kept ? QStringLiteral("about ") + QString::fromLatin1(h.ticker) : QString());
    }
    ASSERT_NE(w.Holding("NEW"), nullptr);
    EXPECT_EQ(w.Holding("NEW")->Description(), "about NEW");
}

// The stamp is the cache's, whether or not any of its images belongs to a holding, and the
// window writes it back.
TEST_F(QuoteCacheOpeningTest, TheStampIsReadWhateverTheImagesMatchAndWrittenBack)
{
    ASSERT_TRUE(SaveWindowFixture(dir.path()));
    QTemporaryDir other;
    PortfolioFixture elsewhere;
    elsewhere.Record(elsewhere.Holding(QStringLiteral("QQQ")), Tx{kBuy, 5, 1, 10, 0.0});
    ASSERT_TRUE(elsewhere.model.SaveQuoteCache(other.path(), 45292.75).ok);
    SetCache(testutil::ReadAll(QDir(other.path()).filePath("cache2.kwp")));

    Window w(dir.path());
    EXPECT_FALSE(w.doc.Outcome().cacheApplied);
    EXPECT_EQ(w.Model().QuoteCacheStamp(), 45292.75);
    w.Model().Positions().front().lowLimit = 3;  // a change, so that the window saves
    ASSERT_TRUE(w.doc.SaveAll().ok);
    const QByteArray written = Cache();
    double stamp = 0.0;
    std::memcpy(&stamp, written.constData(), sizeof stamp);
    EXPECT_EQ(stamp, 45292.75);
}

// Bytes of an image that no field uses are another program's business: the window keeps
// them as they came, and port2.ini's <GUID> line is the constant every writer writes.
TEST_F(QuoteCacheOpeningTest, UnusedBytesOfAnImageComeBackAsTheyCameAndTheGuidLineIsConstant)
{
    ASSERT_TRUE(SaveWindowFixture(dir.path()));
    QByteArray cache = Cache();
    const struct {
        int offset, size;
    } unused[] = {{113, 31}, {164, 4}, {220, 4}, {308, 4}, {1284, 4}};
    int n = 0;
    for (const auto& u : unused)
        for (int i = 0; i < u.size; ++i)
            cache[kStamp + u.offset + i] = char(0x41 + (n++ % 26));
    SetCache(cache);

    Window w(dir.path());
    EXPECT_TRUE(w.doc.Outcome().cacheApplied);
    w.Model().Positions().front().lowLimit = 3;
    ASSERT_TRUE(w.doc.SaveAll().ok);
    const QByteArray written = Cache();
    ASSERT_EQ(written.size(), cache.size());
    for (const auto& u : unused)
        EXPECT_EQ(written.mid(kStamp + u.offset, u.size), cache.mid(kStamp + u.offset, u.size)) << u.offset;
    // The other images had nothing there, and have nothing there now.
    for (const auto& u : unused)
        EXPECT_EQ(written.mid(kStamp + kImage + u.offset, u.size), QByteArray(u.size, '\0')) << u.offset;

    int guids = 0;
    for (const QByteArray& line : testutil::ReadAll(Path("port2.ini")).split('\n'))
        if (line.startsWith("<GUID>")) {
            ++guids;
            EXPECT_EQ(line.trimmed(), "<GUID>{00000000-0000-0000-0000-000000000000}");
        }
    EXPECT_EQ(guids, 2);  // one for each account
}

// A plain portfolio file restored over another portfolio takes nothing from that
// portfolio's cache, even for a holding of the same id and ticker; nor does the very file
// the window read, restored over itself: the restore, not someone else, took the cache away.
TEST_F(QuoteCacheOpeningTest, APlainPortfolioFileRestoredLeavesTheReplacedPortfoliosCacheBehind)
{
    QTemporaryDir archives;
    const QString plain = QDir(archives.path()).filePath("old.mrw");
    for (const bool itself : {false, true}) {
        SCOPED_TRACE(itself ? "the file the window read" : "another portfolio's file");
        {
            PortfolioFixture current;
            const int h = current.Holding(QStringLiteral("XYZ"));
            current.Record(h, Tx{kBuy, 20, 10, 10, 0.0});
            current.Position(h).lowLimit = 5;
            current.Position(h).SetNotes(QStringLiteral("sell above 20"));
            ASSERT_TRUE(SaveBoth(current.model, dir.path()));

            PortfolioFixture restored;
            const int r = restored.Holding(QStringLiteral("XYZ"));
            restored.Record(r, Tx{kBuy, 20, 7, 10, 0.0});
            ASSERT_EQ(restored.Position(r).positionId, current.Position(h).positionId);
            ASSERT_TRUE(testutil::WriteAll(plain, itself ? testutil::ReadAll(Path("port2.ini")) : restored.model.PortfolioText()));
        }

        Window w(dir.path());
        ASSERT_EQ(w.Holding("XYZ")->Notes(), "sell above 20");
        prompts.asked.clear();
        prompts.fileAnswers = {plain};
        ASSERT_EQ(w.view->RestorePortfolio(), 1) << prompts.Texts().join('\n').toStdString();
        EXPECT_FALSE(QFile::exists(Path("cache2.kwp")));
        EXPECT_EQ(prompts.Texts(), QStringList{QString::fromLatin1(kRestored).arg(QDir::toNativeSeparators(plain))});
        const PositionRecord* p = w.Holding("XYZ");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->quantity, itself ? 10 : 7);
        EXPECT_EQ(p->Notes(), QString());
        EXPECT_TRUE(IsMissing(p->lowLimit));
    }
}

} // namespace

} // namespace quote_cache_opening_test
