// The Online Update run against the local publisher server: what is checked and
// downloaded, when the stamps move, and the faults that must leave the data as it was.
#include "appservices/core/AppSettings.h"
#include "online/core/OnlineUpdate.h"
#include "platform/core/Missing.h"
#include "platform/core/Profile.h"
#include "platform/core/SafeSave.h"
#include "tests/common/TestUtil.h"
#include "tools/server/PublisherServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStorageInfo>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <zip.h>

namespace online_update_test {
using namespace onlineupdate;

namespace {

constexpr qint32 kT = 1700000000;       // the stamps of the data in the folder
constexpr qint32 kNewer = kT + 86400;   // the server's newer archives

QByteArray MakeZip(const std::vector<std::pair<QString, QByteArray>>& members)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath("a.zip");
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    std::vector<QByteArray> keep;
    keep.reserve(members.size());
    for (const auto& [name, data] : members) {
        keep.push_back(data);
        zip_source_t* src = zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
    }
    zip_close(z);
    return testutil::ReadAll(path);
}

CompanyRecord Company(int32_t id, const char* name, float price)
{
    CompanyRecord r;
    std::memset(&r, 0, sizeof r);
    r.id = id;
    std::strncpy(r.name, name, sizeof r.name - 1);
    r.lastPrice = price;
    r.newsFlag = '0';
    return r;
}

QByteArray StaticBytes(const std::vector<CompanyRecord>& rs)
{
    return QByteArray(reinterpret_cast<const char*>(rs.data()), qsizetype(rs.size() * sizeof(CompanyRecord)));
}

QByteArray DailyBytes(const std::vector<std::pair<int32_t, float>>& prices)
{
    QByteArray out;
    for (const auto& [id, price] : prices) {
        DailyRecord d;
        std::memset(&d, 0, sizeof d);
        d.id = id;
        d.price = price;
        d.priceChange1D = 1.0f;
        d.newsFlag = '1';
        out.append(reinterpret_cast<const char*>(&d), sizeof d);
    }
    return out;
}

// Pseudo-random bytes that do not compress (a large archive for the slow transfer).
QByteArray Noise(int n)
{
    QByteArray b(n, '\0');
    quint32 x = 12345;
    for (int i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = char(x >> 24);
    }
    return b;
}

class OnlineUpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        for (int k = 0; k < kKinds; ++k)
            server.SetStamp("updates/demo/" + ControlFileName(k), kT);
        Serve(kMonthly, MakeZip({{"label.kwd", "labels v2"}}));
        Serve(kWeekly, MakeZip({{"static.kwx", "index v2"}}));
        Serve(kDaily, MakeZip({{"staticD.kwd", DailyBytes({{10, 41.0f}, {20, 42.0f}})}, {"alertd.kwd", "alerts v2"}}));
        testutil::WriteAll(Data(kStaticFileName), StaticBytes({Company(20, "Beta", 2.0f), Company(10, "Alpha", 1.0f)}));
        testutil::WriteAll(Data("label.kwd"), "labels v1");
        testutil::WriteAll(Data("staticD.kwd"), DailyBytes({{10, 11.0f}}));
        settings.dataFolder = data.path();
        settings.lastMonthlyUpdate = settings.lastWeeklyUpdate = settings.lastDailyUpdate = kT;
        request.zipPrepend = server.BaseUrl() + "/7/219/2433/";
        request.dataFolder = data.path();
        request.version = 1;
        request.runStart = kNewer + 5;
        request.cancel = &cancel;
        request.askRetry = [this](const QString& q) {
            questions << q;
            return false;
        };
        request.askIncomplete = request.askRetry;
    }

    void Serve(int kind, const QByteArray& zip) { server.AddFile("/2433/updates/demo/" + ArchiveName(kind), zip); }
    QString Data(const QString& name) const { return data.filePath(name); }
    // The folders of the data folder: a run leaves none of its own behind.
    QStringList Folders() const { return QDir(data.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot); }
    int ArchiveRequests(bool downloads) const
    {
        int n = 0;
        for (const auto& req : server.Requests())
            if (req.path.endsWith(".zip") && req.path.contains(QString::number(request.runStart)) == downloads)
                ++n;
        return n;
    }
    // Every file of the data folder (or another) with its bytes.
    std::map<QString, QByteArray> Snapshot(const QString& folder = {}) const
    {
        const QString root = folder.isEmpty() ? data.path() : folder;
        std::map<QString, QByteArray> files;
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            // Stamp files are refreshed by every run; the set lock's file is no data file.
            if (!p.endsWith(".kwc") && !safesave::IsLockFileName(it.fileName()))
                files[QDir(root).relativeFilePath(p)] = testutil::ReadAll(p);
        }
        return files;
    }
    float PriceOf(int32_t id) const
    {
        CompanyTable t;
        t.LoadStaticFile(data.path());
        const int i = t.FindById(id);
        return i < 0 ? -1.0f : t.Record(i).lastPrice;
    }
    void ExpectStampsUnchanged() const
    {
        EXPECT_EQ(settings.lastMonthlyUpdate, kT);
        EXPECT_EQ(settings.lastWeeklyUpdate, kT);
        EXPECT_EQ(settings.lastDailyUpdate, kT);
    }

    pryxserver::PublisherServer server;
    QTemporaryDir data;
    AppSettings settings;
    Request request;
    std::atomic<bool> cancel{false};
    QStringList questions;
};

} // namespace

TEST(OnlineUpdateAddressTest, AddressesAndKinds)
{
    EXPECT_EQ(CheckUrl("https://dl.example/7/219/2433/", kDaily, 2), QString("https://dl.example/f/219/2433/0m/updates/standard/daily.zip"));
    EXPECT_EQ(DownloadUrl("https://dl.example/7/219/2433/", kMonthly, 3, "1700000005"),
              QString("https://dl.example/7/219/2433/1700000005/updates/extended/monthly.zip"));
    EXPECT_EQ(pryxserver::DownloadNetworkPath("/7/219/2433/1700000005/updates/demo/daily.zip"), QString("/2433/updates/demo/daily.zip"));
}

TEST_F(OnlineUpdateTest, AllCurrentChecksThreeTimesDownloadsNothingAndStillMerges)
{
    const Outcome out = onlineupdate::Run(request, settings);
    EXPECT_TRUE(out.success) << out.status.toStdString();
    EXPECT_EQ(out.status, QString("All files updated successfully."));
    EXPECT_EQ(ArchiveRequests(false), 3);
    EXPECT_EQ(ArchiveRequests(true), 0);
    EXPECT_TRUE(out.merged);
    EXPECT_FLOAT_EQ(PriceOf(10), 11.0f);  // the daily file already in the folder
    EXPECT_EQ(testutil::ReadAll(Data("label.kwd")), QByteArray("labels v1"));
    ExpectStampsUnchanged();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(Folders(), QStringList());
}

TEST_F(OnlineUpdateTest, RefreshDownloadsAllThreeAndNewerOnlyTheNewer)
{
    request.refresh = true;
    Outcome out = onlineupdate::Run(request, settings);
    ASSERT_TRUE(out.success) << out.status.toStdString();
    EXPECT_EQ(ArchiveRequests(true), 3);
    EXPECT_EQ(testutil::ReadAll(Data("label.kwd")), QByteArray("labels v2"));
    EXPECT_EQ(testutil::ReadAll(Data("static.kwx")), QByteArray("index v2"));
    EXPECT_FLOAT_EQ(PriceOf(10), 41.0f);
    EXPECT_FLOAT_EQ(PriceOf(20), 42.0f);

    // Only the daily archive newer: one download, only its stamp moves.
    server.ClearLog();
    request.refresh = false;
    server.SetStamp("updates/demo/daily.kwc", kNewer);
    Serve(kDaily, MakeZip({{"staticD.kwd", DailyBytes({{10, 51.0f}})}}));
    out = onlineupdate::Run(request, settings);
    ASSERT_TRUE(out.success) << out.status.toStdString();
    EXPECT_EQ(ArchiveRequests(true), 1);
    EXPECT_FALSE(out.downloaded[kMonthly]);
    EXPECT_TRUE(out.downloaded[kDaily]);
    EXPECT_EQ(settings.lastDailyUpdate, kNewer);
    EXPECT_EQ(settings.lastWeeklyUpdate, kT);
    EXPECT_FLOAT_EQ(PriceOf(10), 51.0f);
    EXPECT_FLOAT_EQ(PriceOf(20), 42.0f);  // absent from the new daily file: keeps its price
}

TEST_F(OnlineUpdateTest, WeeklyArchiveDeliversWhatsNewTables)
{
    const std::vector<std::pair<QString, QByteArray>> members{
        {"static.kwx", "index v3"}, {"time.kwd", "tevrant changes"}, {"perf.kwd", "kolvane changes"},
        {"split.kwd", "splits"},    {"earn.kwd", "earnings"},        {"median.kwd", "medians"},
        {"rankperf.kwd", "rank groups"}};
    server.SetStamp("updates/demo/weekly.kwc", kNewer);
    Serve(kWeekly, MakeZip(members));
    const Outcome out = onlineupdate::Run(request, settings);
    ASSERT_TRUE(out.success) << out.status.toStdString();
    EXPECT_TRUE(out.downloaded[kWeekly]);
    for (const auto& [name, bytes] : members)
        EXPECT_EQ(testutil::ReadAll(Data(name)), bytes) << name.toStdString();
    EXPECT_EQ(settings.lastWeeklyUpdate, kNewer);

    // They come with the weekly issue only: a daily archive carrying one is refused whole.
    server.SetStamp("updates/demo/daily.kwc", kNewer + 10);
    Serve(kDaily, MakeZip({{"staticD.kwd", DailyBytes({{10, 99.0f}})}, {"rankperf.kwd", "daily rank groups"}}));
    const Outcome refused = onlineupdate::Run(request, settings);
    EXPECT_FALSE(refused.success);
    EXPECT_TRUE(refused.status.startsWith("daily.zip was refused")) << refused.status.toStdString();
    EXPECT_EQ(testutil::ReadAll(Data("rankperf.kwd")), QByteArray("rank groups"));
}

TEST_F(OnlineUpdateTest, ShortBodyAsksToRetryAndExtractsNothing)
{
    server.SetStamp("updates/demo/daily.kwc", kNewer);
    Serve(kDaily, MakeZip({{"staticD.kwd", Noise(40000)}}));
    server.SetArchiveFault(pryxserver::PackageFault::Truncated);
    const auto before = Snapshot();
    const Outcome out = onlineupdate::Run(request, settings);
    EXPECT_FALSE(out.success);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], QString("/7/219/2433/%1/updates/demo/daily.zip download is incomplete. Retry?").arg(request.runStart));
    EXPECT_TRUE(out.status.contains("daily.zip")) << out.status.toStdString();
    EXPECT_NE(out.status, QString("All files updated successfully."));
    EXPECT_EQ(Snapshot(), before);
    ExpectStampsUnchanged();
}

TEST_F(OnlineUpdateTest, CancelDuringTheDailyArchiveChangesNothing)
{
    server.SetStamp("updates/demo/weekly.kwc", kNewer);
    server.SetStamp("updates/demo/daily.kwc", kNewer);
    Serve(kDaily, MakeZip({{"staticD.kwd", Noise(200000)}}));
    server.SetArchiveFault(pryxserver::PackageFault::Slow);
    request.progress = [this](const Progress& p) {
        if (p.kind == kDaily && p.currentBytes > 0)
            cancel = true;
    };
    const auto before = Snapshot();
    const Outcome out = onlineupdate::Run(request, settings);
    EXPECT_TRUE(out.cancelled);
    EXPECT_FALSE(out.success);
    EXPECT_FALSE(out.merged);
    EXPECT_EQ(Snapshot(), before);  // no partial file, no weekly file, static.kwd as it was
    ExpectStampsUnchanged();
}

TEST_F(OnlineUpdateTest, ArchivesWithUnsafeOrUnexpectedMembersAreRefusedWhole)
{
    const std::vector<std::pair<QString, QByteArray>> bad[] = {
        {{"staticD.kwd", DailyBytes({{10, 99.0f}})}, {"../x", "evil"}},
        {{"staticD.kwd", DailyBytes({{10, 99.0f}})}, {"/abs", "evil"}},
        {{"staticD.kwd", DailyBytes({{10, 99.0f}})}, {"pryx.ini", "not a data file"}},
        {{"sub/staticD.kwd", DailyBytes({{10, 99.0f}})}},
    };
    request.refresh = true;
    // The data folder's parent is the shared temporary folder: compare with what was there.
    const QFileInfo escaped(data.filePath("../x")), absolute(QStringLiteral("/abs"));
    const QDateTime escapedBefore = escaped.exists() ? escaped.lastModified() : QDateTime();
    const bool absoluteBefore = absolute.exists();
    for (const auto& members : bad) {
        Serve(kDaily, MakeZip(members));
        const auto before = Snapshot();
        const Outcome out = onlineupdate::Run(request, settings);
        EXPECT_FALSE(out.success) << members.back().first.toStdString();
        EXPECT_TRUE(out.status.startsWith("daily.zip was refused")) << out.status.toStdString();
        // The monthly and weekly archives arrived whole, yet nothing is replaced.
        EXPECT_EQ(Snapshot(), before) << members.back().first.toStdString();
        const QFileInfo escapedNow(data.filePath("../x"));
        EXPECT_EQ(escapedNow.exists() ? escapedNow.lastModified() : QDateTime(), escapedBefore);
        EXPECT_EQ(QFile::exists("/abs"), absoluteBefore);
        ExpectStampsUnchanged();
    }
}

TEST_F(OnlineUpdateTest, ArchiveWithoutLengthIsNeitherDownloadedNorCalledASuccess)
{
    server.SetStamp("updates/demo/daily.kwc", kNewer);
    server.SetArchiveFault(pryxserver::PackageFault::NoContentLength);
    const Outcome out = onlineupdate::Run(request, settings);
    EXPECT_FALSE(out.success);
    EXPECT_EQ(ArchiveRequests(true), 0);
    EXPECT_EQ(out.status, QString("monthly.zip, weekly.zip, daily.zip were not downloaded: the server's answer gave no size; nothing was downloaded."));
    ExpectStampsUnchanged();
}

TEST_F(OnlineUpdateTest, UnreadableCompanyFileWritesNothingAndFails)
{
    QFile::remove(Data(kStaticFileName));
    const Outcome out = onlineupdate::Run(request, settings);
    EXPECT_FALSE(out.success);
    EXPECT_FALSE(out.merged);
    EXPECT_FALSE(QFile::exists(Data(kStaticFileName)));
    EXPECT_TRUE(out.status.startsWith("static.kwd was not updated")) << out.status.toStdString();
    ExpectStampsUnchanged();
}

TEST_F(OnlineUpdateTest, NewerArchiveWhoseMergeFailsLeavesEveryStamp)
{
    // The daily archive is newer and gets installed, but the company file cannot be read:
    // the stamps must not move, so that the next run downloads and merges it again.
    server.SetStamp("updates/demo/daily.kwc", kNewer);
    const QByteArray unreadable("not a company file");
    testutil::WriteAll(Data(kStaticFileName), unreadable);
    const Outcome out = onlineupdate::Run(request, settings);
    EXPECT_EQ(ArchiveRequests(true), 1);
    EXPECT_TRUE(out.downloaded[kDaily]);
    EXPECT_FALSE(out.success);
    EXPECT_FALSE(out.merged);
    EXPECT_TRUE(out.status.startsWith("static.kwd was not updated")) << out.status.toStdString();
    EXPECT_EQ(testutil::ReadAll(Data(kStaticFileName)), unreadable);
    ExpectStampsUnchanged();
}

TEST_F(OnlineUpdateTest, ServerDownAsksToRetryAndFails)
{
    server.Stop();
    const auto before = Snapshot();
    const Outcome out = onlineupdate::Run(request, settings);
    EXPECT_FALSE(out.success);
    ASSERT_FALSE(questions.isEmpty());
    EXPECT_TRUE(questions[0].startsWith("Unable to connect to server (5): "));
    EXPECT_TRUE(questions[0].endsWith("\nTry again?"));
    EXPECT_TRUE(out.status.startsWith("monthly.zip could not be checked")) << out.status.toStdString();
    EXPECT_EQ(Snapshot(), before);
    ExpectStampsUnchanged();
}

TEST_F(OnlineUpdateTest, AServerThatDripsOrSendsTooMuchEndsTheRunSoonAndChangesNothing)
{
    // The weekly archive drips, or brings a gigabyte where the extraction setting allows one
    // megabyte: the run ends within seconds, with the reason, and nothing is replaced. A
    // gigabyte without a length is not read at all: that archive has no size, so it is left
    // out and the others are updated.
    Profile::User().WriteInt("Settings", "StallSeconds", 2);
    Profile::User().WriteInt("Settings", "MaxExtractMB", 1);
    request.refresh = true;
    const QString tooLarge = "The server's answer is larger than the 1048576 bytes this request takes; it was not kept.";
    const struct {
        const char* name;
        pryxserver::AnswerFault fault;
        qint64 bytes;
        QString status;
        int questions;
        bool othersUpdated;
    } cases[] = {
        {"drip", pryxserver::AnswerFault::Drip, 100000,
         "weekly.zip could not be downloaded: The server stopped sending (less than 100 bytes a second for 2 seconds).", 1, false},
        {"a gigabyte announced", pryxserver::AnswerFault::Oversize, qint64(1) << 30, "weekly.zip could not be checked: " + tooLarge, 0, false},
        {"a gigabyte unannounced", pryxserver::AnswerFault::OversizeUnannounced, qint64(1) << 30,
         "weekly.zip was not downloaded: the server's answer gave no size; the other archives were updated.", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        questions.clear();
        server.SetAnswerFault(c.fault, "weekly\\.zip$", c.bytes);
        const auto before = Snapshot();
        QElapsedTimer clock;
        clock.start();
        const Outcome out = onlineupdate::Run(request, settings);
        EXPECT_LT(clock.elapsed(), 30000);  // the drip alone would take a day
        EXPECT_FALSE(out.success);
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(questions.size(), c.questions);  // a retry is offered only where it may help
        if (!c.othersUpdated) {
            EXPECT_EQ(Snapshot(), before);
            ExpectStampsUnchanged();
        }
    }
    server.SetAnswerFault(pryxserver::AnswerFault::None);
    Profile::User().Remove("Settings", "StallSeconds");
    Profile::User().Remove("Settings", "MaxExtractMB");
}

namespace {

// The resident memory of this process, in bytes.
qint64 ResidentBytes()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// The files this process opens in `folder` (a file being written may have no name there
// yet), each held open from when Look first sees it, so that its last size can be read
// once the run is over, though the run closed and removed it long before.
class OpenFilesIn {
public:
    explicit OpenFilesIn(QString folder) : m_folder(std::move(folder) + '/') {}
    ~OpenFilesIn()
    {
        for (const auto& [inode, fd] : m_held)
            ::close(fd);
    }
    OpenFilesIn(const OpenFilesIn&) = delete;
    OpenFilesIn& operator=(const OpenFilesIn&) = delete;

    void Look()
    {
        QDirIterator it("/proc/self/fd", QDir::System | QDir::Files | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QString fd = it.next();
            struct stat st {};
            if (!QFile::symLinkTarget(fd).startsWith(m_folder) || ::stat(QFile::encodeName(fd).constData(), &st) != 0
                || m_held.count(st.st_ino))
                continue;
            const int held = ::open(QFile::encodeName(fd).constData(), O_RDONLY | O_CLOEXEC);
            if (held >= 0)
                m_held.emplace(st.st_ino, held);
        }
    }
    // The size of the largest of them now.
    qint64 Largest() const
    {
        qint64 largest = 0;
        for (const auto& [inode, fd] : m_held) {
            struct stat st {};
            if (::fstat(fd, &st) == 0)
                largest = std::max<qint64>(largest, st.st_size);
        }
        return largest;
    }

private:
    QString m_folder;
    std::map<ino_t, int> m_held;
};

// While it lives, no file of this process grows past `bytes`: the system refuses the write
// (as a full disk does), so a run that should write little cannot fill the disk instead.
class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_previous = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit cap{bytes, m_old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &cap);
    }
    ~FileSizeCap()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_previous);
    }
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;

private:
    rlimit m_old{};
    void (*m_previous)(int) = nullptr;
};

} // namespace

TEST_F(OnlineUpdateTest, AnArchiveAnswerTooLargeForTheBoundGoesToDiskAndStopsThere)
{
    // The weekly archive's answer is a gigabyte, announced or not, where 96 MB may come at
    // the check, and where the download may bring only the length the check gave. The check
    // reads no body: an answer without a length leaves that archive out. At the download an
    // answer without a length cannot be refused at its headers: it is read, but into a file
    // beside the archive, never into memory, and only up to the length the check gave.
    // Nothing stays behind and nothing is replaced; another try could not help, so none is
    // offered.
    constexpr qint64 kBound = qint64(96) << 20;
    Profile::User().WriteInt("Settings", "MaxExtractMB", int(kBound >> 20));
    const QByteArray weekly = MakeZip({{"static.kwx", Noise(8 << 20)}});
    Serve(kWeekly, weekly);
    request.refresh = true;
    const QString tooLarge = "The server's answer is larger than the %1 bytes this request takes; it was not kept.";
    const QString downloads = QString::number(request.runStart) + ".*";
    const struct {
        const char* name;
        pryxserver::AnswerFault fault;
        QString paths;
        QString status;
        qint64 bound;  // 0: refused at the headers, nothing read
        bool othersUpdated = false;
    } cases[] = {
        {"announced at the check", pryxserver::AnswerFault::Oversize, "/0m/.*weekly\\.zip$",
         "weekly.zip could not be checked: " + tooLarge.arg(kBound), 0},
        {"unannounced at the check", pryxserver::AnswerFault::OversizeUnannounced, "/0m/.*weekly\\.zip$",
         "weekly.zip was not downloaded: the server's answer gave no size; the other archives were updated.", 0, true},
        {"announced at the download", pryxserver::AnswerFault::Oversize, downloads + "weekly\\.zip$",
         "weekly.zip could not be downloaded: " + tooLarge.arg(weekly.size()), 0},
        {"unannounced at the download", pryxserver::AnswerFault::OversizeUnannounced, downloads + "weekly\\.zip$",
         "weekly.zip could not be downloaded: " + tooLarge.arg(weekly.size()), weekly.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        questions.clear();
        server.SetAnswerFault(c.fault, c.paths, qint64(1) << 30);
        const auto before = Snapshot();
        // Watch the process's memory and the largest file it writes in the staging folder.
        std::atomic<bool> done{false};
        const qint64 baseline = ResidentBytes();
        qint64 peak = baseline;
        OpenFilesIn files(data.path());
        // An answer read up to a bound stops at three quarters of it until a file on disk is
        // seen holding more than half, however slowly this thread gets to look: the file
        // lives only as long as the download.
        std::atomic<bool> seenOnDisk{false};
        if (c.bound > 0)
            server.SetAnswerHold(c.bound * 3 / 4, [&] { return seenOnDisk.load(); });
        std::thread watch([&] {
            while (!done.load()) {
                peak = std::max(peak, ResidentBytes());
                files.Look();
                if (files.Largest() > c.bound / 2)
                    seenOnDisk = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        const Outcome out = onlineupdate::Run(request, settings);
        done = true;
        watch.join();
        server.SetAnswerHold(0, {});
        const qint64 largestFile = files.Largest();
        EXPECT_FALSE(out.success);
        EXPECT_EQ(out.status, c.status);
        EXPECT_TRUE(questions.isEmpty()) << questions.join('|').toStdString();
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // (The sanitizers keep freed blocks in quarantine or shadow memory, so resident
        // memory says nothing about what the download holds there.)
        EXPECT_LT(peak - baseline, qint64(40) << 20) << "grew by " << (peak - baseline);
#endif
        if (c.bound > 0) {
            EXPECT_GT(largestFile, c.bound / 2);
            EXPECT_LE(largestFile, c.bound);
        } else {
            EXPECT_LT(largestFile, qint64(1) << 20);
        }
        EXPECT_EQ(Folders(), QStringList());
        if (!c.othersUpdated) {
            EXPECT_EQ(Snapshot(), before);
            ExpectStampsUnchanged();
        }
    }
    server.SetAnswerFault(pryxserver::AnswerFault::None);
    Profile::User().Remove("Settings", "MaxExtractMB");
}

TEST_F(OnlineUpdateTest, AnArchiveLargerThanTheDiskCanTakeIsNotStarted)
{
    // The weekly archive announces more than the disk has free (within a bound set higher
    // still): no byte of it is fetched, nothing is replaced, and no retry is offered.
    const qint64 free = QStorageInfo(data.path()).bytesAvailable();
    ASSERT_GT(free, 0);
    const qint64 announced = free + (qint64(1) << 30);
    Profile::User().WriteInt("Settings", "MaxExtractMB", int(std::min<qint64>((announced >> 20) * 2, INT_MAX)));
    request.refresh = true;
    server.SetAnswerFault(pryxserver::AnswerFault::Oversize, "weekly\\.zip$", announced);
    const auto before = Snapshot();
    Outcome out;
    {
        // Should the check of the free space fail, the download stops at the cap rather than
        // filling the disk.
        const FileSizeCap cap(16 << 20);
        out = onlineupdate::Run(request, settings);
    }
    EXPECT_FALSE(out.success);
    EXPECT_TRUE(out.status.startsWith(QString("Unable to write data to disk: weekly.zip takes %1 bytes; the disk holding %2 has ")
                                          .arg(announced)
                                          .arg(data.path())))
        << out.status.toStdString();
    EXPECT_TRUE(questions.isEmpty()) << questions.join('|').toStdString();
    EXPECT_EQ(Folders(), QStringList());
    EXPECT_EQ(Snapshot(), before);
    ExpectStampsUnchanged();
    server.SetAnswerFault(pryxserver::AnswerFault::None);
    Profile::User().Remove("Settings", "MaxExtractMB");
}

TEST_F(OnlineUpdateTest, ADiskThatFillsDuringADownloadSaysSoWithoutOfferingARetry)
{
    // The weekly archive is larger than the disk has room for (a file size limit stands in
    // for the full disk: the system refuses the write past it).
    server.SetStamp("updates/demo/weekly.kwc", kNewer);
    Serve(kWeekly, MakeZip({{"static.kwx", Noise(300000)}}));
    const auto before = Snapshot();
    Outcome out;
    {
        const FileSizeCap full(100000);
        out = onlineupdate::Run(request, settings);
    }
    EXPECT_FALSE(out.success);
    EXPECT_TRUE(out.status.startsWith("Unable to write data to disk: Cannot write ")) << out.status.toStdString();
    EXPECT_TRUE(out.status.endsWith(QString::fromLocal8Bit(std::strerror(EFBIG)))) << out.status.toStdString();
    EXPECT_TRUE(questions.isEmpty()) << questions.join('|').toStdString();
    EXPECT_EQ(Snapshot(), before);
    ExpectStampsUnchanged();
}

TEST_F(OnlineUpdateTest, ATruncatedStampFileIsCalledDamagedAndAMissingOneMissing)
{
    // The server's stamp is cut short too, so the local file is the one that counts.
    server.AddFile("/2433/updates/demo/monthly.kwc", "\x01\x02");
    testutil::WriteAll(Data("monthly.kwc"), "\x01\x02");
    Outcome out = onlineupdate::Run(request, settings);
    EXPECT_EQ(out.status, "monthly.zip could not be checked: its stamp file monthly.kwc is damaged.");
    EXPECT_EQ(testutil::ReadAll(Data("monthly.kwc")), QByteArray("\x01\x02"));
    // No local copy: the server's stamp, cut short, is the damaged one (and is not kept).
    QFile::remove(Data("monthly.kwc"));
    out = onlineupdate::Run(request, settings);
    EXPECT_EQ(out.status.toStdString(), "monthly.zip could not be checked: its stamp file monthly.kwc is damaged.");
    EXPECT_FALSE(QFile::exists(Data("monthly.kwc")));
    // None at all, here or on the server: missing.
    server.RemoveFile("/2433/updates/demo/monthly.kwc");
    out = onlineupdate::Run(request, settings);
    EXPECT_EQ(out.status.toStdString(), "monthly.zip could not be checked: its stamp file monthly.kwc is missing.");
    EXPECT_FALSE(QFile::exists(Data("monthly.kwc")));
    ExpectStampsUnchanged();
}

TEST_F(OnlineUpdateTest, TheStatusLineSaysWhenTheFilesAreUpdatedAndSaved)
{
    request.refresh = true;
    QStringList statuses;
    request.status = [&statuses](const QString& text) { statuses << text; };
    const Outcome out = onlineupdate::Run(request, settings);
    ASSERT_TRUE(out.success) << out.status.toStdString();
    const qsizetype updating = statuses.indexOf("Updating files ... Please wait...");
    const qsizetype saving = statuses.indexOf("Saving files ... Please wait...");
    ASSERT_GT(updating, 0) << statuses.join('|').toStdString();
    EXPECT_GT(saving, updating);
    EXPECT_EQ(statuses.back(), "All files updated successfully.");
    EXPECT_EQ(saving, statuses.size() - 2);
}

TEST_F(OnlineUpdateTest, TheDailyMergeIsAStepOfTheInstallAcrossAKillAndAFullDisk)
{
    server.SetStamp("updates/demo/daily.kwc", kNewer);
    const auto before = Snapshot();

    // A full disk while the merged static.kwd is written: no new daily file beside the old
    // static.kwd, and the stamps stay for the next run.
    {
        testutil::FileSizeLimit full(QFileInfo(Data(kStaticFileName)).size() - 1);
        const Outcome out = onlineupdate::Run(request, settings);
        EXPECT_FALSE(out.success);
        EXPECT_TRUE(out.status.startsWith("static.kwd was not updated: Unable to write")) << out.status.toStdString();
        EXPECT_FALSE(out.status.contains("/.update-")) << out.status.toStdString();
    }
    EXPECT_EQ(Snapshot(), before);
    ExpectStampsUnchanged();

    // A kill as the merge writes: the folder as it was then, and the next start on it.
    QTemporaryDir killed;
    request.status = [&](const QString& text) {
        if (text != "Saving files ... Please wait...")
            return;
        QDirIterator it(data.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            testutil::WriteAll(QDir(killed.path()).filePath(QDir(data.path()).relativeFilePath(p)), testutil::ReadAll(p));
        }
    };
    const Outcome out = onlineupdate::Run(request, settings);
    ASSERT_TRUE(out.success) << out.status.toStdString();
    EXPECT_FLOAT_EQ(PriceOf(10), 41.0f);
    ASSERT_TRUE(QFileInfo::exists(QDir(killed.path()).filePath(kStaticFileName)));
    QString message;
    safesave::FinishInterruptedPlacements(killed.path(), &message);
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    const auto after = Snapshot(killed.path());
    EXPECT_TRUE(after == before || after == Snapshot()) << "the new daily files beside an unmerged static.kwd";
}

// An update stopped dead (a kill, a power loss) at any step, from the unpacking of its
// archives to the last data file put in place, leaves the old data files or the new ones,
// wholly, once the program has started again, and nothing of its own behind.
TEST_F(OnlineUpdateTest, AnUpdateStoppedAtAnyStepLeavesTheOldFilesOrTheNewOnesAfterTheNextStart)
{
    request.refresh = true;
    const auto before = Snapshot();
    const auto lay = [&] {
        for (const QString& name : QDir(data.path()).entryList(QDir::Files | QDir::Hidden))
            if (!name.endsWith(".kwc"))
                QFile::remove(Data(name));
        for (const auto& [name, bytes] : before)
            testutil::WriteAll(Data(name), bytes);
    };
    std::vector<std::map<QString, QByteArray>> stopped;
    std::map<QString, QByteArray> finished;
    const int stops = testutil::StopAtEachSync([&] { ::_exit(onlineupdate::Run(request, settings).success ? 0 : 1); },
                                               [&](int n, bool done) {
                                                   SCOPED_TRACE(n);
                                                   // What the program does to its data folder as it starts.
                                                   safesave::RemoveStaleTemporaries(data.path());
                                                   QString message;
                                                   safesave::FinishInterruptedPlacements(data.path(), &message);
                                                   EXPECT_TRUE(message.isEmpty()) << message.toStdString();
                                                   EXPECT_EQ(Folders().join(", ").toStdString(), "");
                                                   (done ? finished : stopped.emplace_back()) = Snapshot();
                                                   if (!done)
                                                       lay();
                                               });
    // The merge's static.kwd, the kept files, the journal and each of seven files' move.
    EXPECT_GE(stops, 12);
    EXPECT_FLOAT_EQ(PriceOf(10), 41.0f);
    EXPECT_EQ(testutil::ReadAll(Data("label.kwd")), "labels v2");
    int old = 0, updated = 0;
    for (const auto& state : stopped) {
        old += state == before;
        updated += state == finished;
    }
    EXPECT_EQ(old + updated, int(stopped.size())) << "a stop left the files of neither";
    EXPECT_GT(old, 0);
    EXPECT_GT(updated, 0);
}

TEST_F(OnlineUpdateTest, AStampFromTheFutureIsRefusedAsDamagedAndKeptNowhere)
{
    const QByteArray localStamp = testutil::ReadAll(Data("daily.kwc"));
    // Far ahead, and 36 hours ahead: past the day allowed for the publisher's clock.
    for (const qint32 future : {qint32(0x7FFFFFFF), qint32(QDateTime::currentSecsSinceEpoch() + 36 * 3600)}) {
        SCOPED_TRACE(future);
        server.SetStamp("updates/demo/daily.kwc", future);
        const Outcome out = onlineupdate::Run(request, settings);
        EXPECT_FALSE(out.success);
        EXPECT_EQ(out.status.toStdString(), "daily.zip could not be checked: its stamp file daily.kwc is damaged.");
        EXPECT_EQ(testutil::ReadAll(Data("daily.kwc")), localStamp);
        EXPECT_EQ(ArchiveRequests(true), 0);
        ExpectStampsUnchanged();
    }

    // The next sound stamp brings the archive as usual.
    server.SetStamp("updates/demo/daily.kwc", kNewer);
    Outcome out = onlineupdate::Run(request, settings);
    EXPECT_TRUE(out.success) << out.status.toStdString();
    EXPECT_EQ(settings.lastDailyUpdate, kNewer);
    EXPECT_FLOAT_EQ(PriceOf(10), 41.0f);
}

// One run at a time works on the data folder: a run that finds another under way (a
// scheduled `pryx -U` with an archive arriving) says so at once, changes nothing and leaves
// the other's folder alone; once that one has ended, a run updates.
TEST_F(OnlineUpdateTest, ARunWhileAnotherWorksOnTheFolderSaysSoAndLeavesItAlone)
{
    server.SetStamp("updates/demo/daily.kwc", kNewer);
    std::optional<safesave::StagingFolder> other(std::in_place, data.path(), QString::fromLatin1(onlineupdate::kStagingKind));
    ASSERT_TRUE(other->IsValid());
    const QString arriving = other->FilePath("daily.zip");
    ASSERT_TRUE(testutil::WriteAll(arriving, "arriving"));
    const auto before = Snapshot();
    Outcome out = onlineupdate::Run(request, settings);
    EXPECT_FALSE(out.success);
    EXPECT_EQ(out.status.toStdString(), "Another Online Update is working on the data folder " + QDir::toNativeSeparators(data.path()).toStdString()
                                            + ". This update was left; nothing was changed.");
    EXPECT_EQ(out.checkRequests, 0);
    EXPECT_EQ(Snapshot(), before);
    ExpectStampsUnchanged();
    EXPECT_EQ(Folders(), QStringList{QFileInfo(other->Path()).fileName()});

    other.reset();
    EXPECT_EQ(Folders(), QStringList());
    out = onlineupdate::Run(request, settings);
    EXPECT_TRUE(out.success) << out.status.toStdString();
    EXPECT_EQ(settings.lastDailyUpdate, kNewer);
    EXPECT_FLOAT_EQ(PriceOf(10), 41.0f);
}

// The data folder's set lock is held from the merge's reading of the data files until the new
// ones are in place, so that no other program's set goes in between, to be replaced by files
// merged from the older ones; the downloads hold none, so that a portfolio save waits for no
// download.
TEST_F(OnlineUpdateTest, TheFolderIsLockedFromTheMergeUntilItsFilesAreInPlaceAndNotWhileDownloading)
{
    request.refresh = true;
    const auto lockedElsewhere = [&] {
        bool held = false;
        std::thread([&] { held = safesave::SetLock(data.path(), 0).Held(); }).join();
        return !held;
    };
    int downloading = 0, merging = 0, installing = 0;
    request.progress = [&](const Progress& p) {
        if (p.installSteps == 0 && p.currentSize > 0) {
            ++downloading;
            EXPECT_FALSE(lockedElsewhere()) << "a download holds the data folder's lock";
        } else if (p.installedSteps > 0) {
            ++installing;
            EXPECT_TRUE(lockedElsewhere()) << "step " << p.installedSteps << " of the install";
        }
    };
    request.status = [&](const QString& text) {
        if (text == "Updating files ... Please wait..." || text == "Saving files ... Please wait...") {
            ++merging;
            EXPECT_TRUE(lockedElsewhere()) << text.toStdString();
        }
    };
    const Outcome out = onlineupdate::Run(request, settings);
    ASSERT_TRUE(out.success) << out.status.toStdString();
    EXPECT_GT(downloading, 0);
    EXPECT_EQ(merging, 2);
    EXPECT_GT(installing, 0);
    EXPECT_FALSE(lockedElsewhere());
}

TEST_F(OnlineUpdateTest, MessagesNameTheCauseOfAStampOrUnpackingThatFailed)
{
    const QString local = QDir::toNativeSeparators(Data("monthly.kwc"));
    // The server's refusal, as the archive check says it.
    for (const int status : {500, 302}) {
        SCOPED_TRACE(status);
        server.SetAnswerFault(pryxserver::AnswerFault::Status, "monthly\\.kwc$", status);
        const Outcome out = onlineupdate::Run(request, settings);
        EXPECT_EQ(out.status.toStdString(),
                  QString("monthly.zip could not be checked: its stamp file monthly.kwc could not be fetched: the server answered %1.")
                      .arg(status)
                      .toStdString());
    }
    server.SetAnswerFault(pryxserver::AnswerFault::None);

    // A full disk: the stamp was sound, the disk could not take it.
    {
        testutil::FileSizeLimit full(3);
        const Outcome out = onlineupdate::Run(request, settings);
        EXPECT_EQ(out.status.toStdString(),
                  QString("monthly.zip could not be checked: its stamp file monthly.kwc could not be saved: Unable to write %1\n%2.")
                      .arg(local, QString::fromLocal8Bit(std::strerror(EFBIG)))
                      .toStdString());
    }

    // A full disk while a sound archive is unpacked is no fault of the archive.
    std::vector<std::pair<int32_t, float>> many;
    for (int32_t id = 1; id <= 600; ++id)
        many.push_back({id, 1.0f});
    Serve(kDaily, MakeZip({{"staticD.kwd", DailyBytes(many)}}));
    server.SetStamp("updates/demo/daily.kwc", kNewer);
    const auto before = Snapshot();
    Outcome out;
    {
        testutil::FileSizeLimit full(16 * 1024);
        out = onlineupdate::Run(request, settings);
    }
    EXPECT_TRUE(out.status.startsWith("Unable to write data to disk: daily.zip could not be unpacked: Unable to write " + Data("staticD.kwd")))
        << out.status.toStdString();
    EXPECT_EQ(Snapshot(), before);
    ExpectStampsUnchanged();
}

} // namespace online_update_test
