#include "online/core/OnlineUpdate.h"

#include "appservices/core/AppSettings.h"
#include "online/core/EarlierStaging.h"
#include "online/core/UpdateCheck.h"
#include "online/core/ZipWrappers.h"
#include "platform/core/SafeSave.h"
#include "platform/core/SetFiles.h"
#include "platform/core/SetJournal.h"
#include "platform/core/SetRecovery.h"
#include "platform/core/Zip.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <QRegularExpression>
#include <QUrl>
#include <cerrno>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <cstring>
#include <unistd.h>

namespace onlineupdate {

QString ArchiveName(int kind)
{
    switch (kind) {
    case kMonthly: return QStringLiteral("monthly.zip");
    case kWeekly: return QStringLiteral("weekly.zip");
    default: return QStringLiteral("daily.zip");
    }
}

QString ControlFileName(int kind)
{
    switch (kind) {
    case kMonthly: return QStringLiteral("monthly.kwc");
    case kWeekly: return QStringLiteral("weekly.kwc");
    default: return QStringLiteral("daily.kwc");
    }
}

const QStringList& AllowedMembers(int kind)
{
    static const QStringList monthly{"label.kwd", "income.kwd", "income.kwx", "quarter.kwd", "quarter.kwx", "ts.kwd", "ts.kwx"};
    // The weekly issue also brings What's New's tables and the rank groups' performance.
    static const QStringList weekly{"static.kwd", "static.kwx", "alertw.kwd", "alertw.kwx", "time.kwd", "perf.kwd",
                                    "split.kwd", "earn.kwd", "median.kwd", "rankperf.kwd"};
    static const QStringList daily{"staticD.kwd", "staticD.kwx", "HighLow.kwd", "alertd.kwd", "alertd.kwx"};
    switch (kind) {
    case kMonthly: return monthly;
    case kWeekly: return weekly;
    default: return daily;
    }
}

namespace {

int64_t& StampOf(AppSettings& s, int kind)
{
    switch (kind) {
    case kMonthly: return s.lastMonthlyUpdate;
    case kWeekly: return s.lastWeeklyUpdate;
    default: return s.lastDailyUpdate;
    }
}

// The update check's kind of the same stamp file.
int CheckKind(int kind)
{
    switch (kind) {
    case kMonthly: return updatecheck::kMonthly;
    case kWeekly: return updatecheck::kWeekly;
    default: return updatecheck::kDaily;
    }
}

} // namespace

QString UpdateLocation(int kind, int version)
{
    return QStringLiteral("updates/%1/%2").arg(updatecheck::EditionFolder(version), ArchiveName(kind));
}

QString CheckUrl(const QString& zipPrepend, int kind, int version)
{
    return updatecheck::NetworkUrl(zipPrepend, UpdateLocation(kind, version), QStringLiteral("f/219/2433/0m/"));
}

QString DownloadUrl(const QString& zipPrepend, int kind, int version, const QString& stamp)
{
    return updatecheck::NetworkUrl(zipPrepend, stamp + QLatin1Char('/') + UpdateLocation(kind, version), QStringLiteral("7/219/2433/"));
}

Result InstallStaged(const QString& stagingFolder, const QString& dataFolder, const QStringList& staged,
                     const std::function<void(int done, int total)>& stepDone)
{
    const QDir staging(stagingFolder);
    std::vector<safesave::Placement> placements;
    for (const QString& path : staged)
        placements.push_back({staging.filePath(path), AppSettings::Join(dataFolder, QFileInfo(path).fileName())});
    const Result placed = safesave::PlaceAll(placements, stagingFolder, stepDone, QStringLiteral("the Online Update"));
    if (!placed)
        return Result::Fail(placed.message + QStringLiteral("\nNothing was updated."));
    return placed;
}

namespace {

// Whether an earlier release's run could have left this entry of its fixed staging folder,
// `folders` being the folders from there down to it: the archives and the bodies of their
// checks, its journals; the files unpacked into "files-<kind>" and the unpacking's staging
// folders (their files, journal, and what they put aside by number); the merge's files; the
// data files the install kept aside in "old". A file may also be the temporary of its save.
bool LeftByEarlierRun(const QString& name, const struct stat& st, const QStringList& folders)
{
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression filesOfKind(QStringLiteral("^files-([012])$"));
    static const QRegularExpression temporary(QStringLiteral("^\\.(.+)\\.[0-9a-f]{8}\\.tmp$"));
    const bool folder = S_ISDIR(st.st_mode);
    if (!folder && !S_ISREG(st.st_mode))
        return false;
    const auto fileOf = [&](const QStringList& names) {
        const QRegularExpressionMatch saving = temporary.match(name);
        return !folder && names.contains(saving.hasMatch() ? saving.captured(1) : name);
    };
    const QString journal = QStringLiteral("journal");
    const qsizetype depth = folders.size();
    if (depth == 0) {
        if (folder)
            return name == QLatin1String("old") || name == QLatin1String("merge") || filesOfKind.match(name).hasMatch();
        QStringList own{journal, QStringLiteral("install.journal")};
        for (int kind = 0; kind < kKinds; ++kind)
            own << ArchiveName(kind) << ArchiveName(kind) + QStringLiteral(".check");
        return fileOf(own);
    }
    if (depth == 1 && folders[0] == QLatin1String("old")) {
        QStringList dataFiles;
        for (int kind = 0; kind < kKinds; ++kind)
            dataFiles << AllowedMembers(kind);
        return !folder && (number.match(name).hasMatch() || dataFiles.contains(name));
    }
    if (depth == 1 && folders[0] == QLatin1String("merge"))
        return fileOf({QLatin1String(kStaticFileName), QLatin1String(kDailyFileName), QLatin1String(kHighLowFileName)});
    const QRegularExpressionMatch kind = filesOfKind.match(folders[0]);
    if (!kind.hasMatch())
        return false;
    const QStringList& members = AllowedMembers(kind.captured(1).toInt());
    if (depth == 1)
        return folder ? earlierstaging::IsUnzipStagingName(name) : fileOf(members);
    // Below an unpacking's staging folder.
    if (depth == 2)
        return folder ? name == QLatin1String("new") || name == QLatin1String(".replaced") || name == QLatin1String("old")
                      : fileOf(members + QStringList{journal});
    if (depth == 3 && folders[2] == QLatin1String("new"))
        return fileOf(members);
    return depth == 3 && !folder && number.match(name).hasMatch();
}

// Takes from the earlier release's staging folder what its runs put there; the rest stays
// where it is, with the folder, said once.
void ClearEarlierStaging(const QString& dataFolder, QString* message)
{
    const QString staging = QDir(dataFolder).filePath(QLatin1String(kEarlierStagingFolder));
    const safesave::Fd data = safesave::OpenFolderToChange(dataFolder);
    if (!data.ok())
        return;
    earlierstaging::Walk walk;
    {
        const safesave::Fd fd = safesave::OpenFolderAt(data.get(), kEarlierStagingFolder);
        if (!fd.ok())
            return;  // gone, or no longer a folder: looked at again at the next start
        earlierstaging::WalkFolder(fd.get(), LeftByEarlierRun, walk, true, true);
    }
    if (walk.Clear()) {
        if (::unlinkat(data.get(), kEarlierStagingFolder, AT_REMOVEDIR) == 0 || errno == ENOENT)
            return;
        walk.error = errno;
    }
    // A copy of that release still unpacking there is left to finish: the next start looks again.
    if (walk.busy)
        return;
    if (safesave::FolderSaidBefore(staging))
        return;
    const QString shown = QDir::toNativeSeparators(staging);
    if (!walk.foreign.isEmpty()) {
        safesave::journal::FewNames kept;
        for (const QString& path : walk.foreign)
            kept.Add(QDir::toNativeSeparators(path));
        earlierstaging::Say(message, QStringLiteral("The folder %1, where an earlier release of the program prepared its Online Update, holds files that the "
                                    "program did not put there (%2). They were kept there; only the update's own files were removed.")
                         .arg(shown, kept.Text()));
    }
    if (walk.error != 0) {
        const QString what = walk.failed.isEmpty() ? shown : QDir::toNativeSeparators(staging + QLatin1Char('/') + walk.failed);
        earlierstaging::Say(message, QStringLiteral("The folder %1, which an earlier release of the program left, could not be cleared: %2: %3")
                         .arg(shown, what, safesave::SystemError(walk.error)));
    }
}

} // namespace

bool FinishEarlierReleaseInstall(const QString& dataFolder, QString* message)
{
    const QString staging = QDir(dataFolder).filePath(QLatin1String(kEarlierStagingFolder));
    // Only the folder itself: a link standing there is not followed, nor emptied.
    struct stat st;
    if (::lstat(QFile::encodeName(staging).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    QString problem;
    const bool finished = safesave::FinishInterruptedSet(staging, &problem);
    // A set that could not be finished keeps its folder for the next try.
    if (!problem.isEmpty())
        earlierstaging::Say(message, problem.trimmed());
    else
        ClearEarlierStaging(dataFolder, message);
    return finished;
}

namespace {

class Runner {
public:
    Runner(const Request& r, AppSettings& s)
        : r(r)
        , s(s)
        , limits(ExtractionLimits())
    {
    }

    Outcome Run();

private:
    bool Cancelled() const { return r.cancel && r.cancel->load(); }
    void Status(const QString& text)
    {
        out.status = text;
        if (r.status)
            r.status(text);
    }
    void Report()
    {
        if (!progress.transferred)
            progress.elapsedMs = clock.elapsed();
        if (r.progress)
            r.progress(progress);
    }
    bool AskRetry(const QString& question) { return !Cancelled() && r.askRetry && r.askRetry(question); }

    // The time of the local stamp file of that kind; refreshed from the server first so
    // that an unattended run does not depend on an earlier update check. On failure
    // `why` says what became of the stamp file ("is damaged", "is missing", ...).
    bool ControlTime(int kind, int64_t& time, QString& why);
    // Size to download (0: current, or nothing offered); false when the check failed.
    bool Check(int kind, qint64& size);
    bool Download(int kind, qint64 size);
    bool Unpack(int kind);
    bool LinkMergeInputs(const QStringList& staged, const QString& folder);
    bool Merge(QStringList& staged);
    bool Install();
    void Fail(const QString& text)
    {
        Status(text);
        out.success = false;
    }

    const Request& r;
    AppSettings& s;
    // The run's own staging folder in the data folder: the archives arrive and are unpacked
    // there, and the data files are placed from it as one set. It goes with the run.
    std::optional<safesave::StagingFolder> stagingFolder;
    QString staging;
    // What an archive may bring, as it downloads and as it is unpacked.
    const ziparchive::ExtractLimits limits;
    Outcome out;
    Progress progress;
    QElapsedTimer clock;  // from the first check: the transfer rate's base
    int64_t controlTime[kKinds] = {0, 0, 0};
    QStringList installedFiles;
    QStringList notOffered;
    QStringList unsized;  // answered without a length: never downloaded
};

bool Runner::ControlTime(int kind, int64_t& time, QString& failure)
{
    updatecheck::Request check;
    check.zipPrepend = r.zipPrepend;
    check.dataFolder = r.dataFolder;
    check.version = r.version;
    check.account = r.account;
    check.caFile = r.caFile;
    check.cancel = r.cancel;
    check.askProxy = r.askProxy;
    // A server that cannot be reached, or refuses, leaves the local copy (when any) to count.
    QString why;
    check.log = [&why](const QString& text) { why = text; };
    updatecheck::StampFetch fetch = updatecheck::StampFetch::Unreachable;
    updatecheck::CheckUpdateFile(check, CheckKind(kind), 0, &fetch);
    const QString local = AppSettings::Join(r.dataFolder, ControlFileName(kind));
    // A server answer that is not a stamp (one from the future included) is not made up
    // for by an older local copy, which would call the data current.
    switch (fetch) {
    case updatecheck::StampFetch::Damaged:
        failure = QStringLiteral("is damaged");
        return false;
    case updatecheck::StampFetch::NotSaved:
        // A full disk: the server's stamp was sound, the local copy is not its equal.
        failure = QStringLiteral("could not be saved: ") + why.section(QLatin1String(" No update is reported."), 0, 0);
        return false;
    case updatecheck::StampFetch::Refused:
        if (!QFileInfo::exists(local)) {
            failure = QStringLiteral("could not be fetched: ") + why;
            return false;
        }
        break;
    case updatecheck::StampFetch::Unreachable:
        if (!QFileInfo::exists(local) && !why.isEmpty()) {
            failure = QStringLiteral("could not be fetched: ") + why;
            return false;
        }
        break;
    default:
        break;
    }
    if (updatecheck::ReadStampFile(local, time))
        return true;
    failure = QFileInfo::exists(local) ? QStringLiteral("is damaged") : QStringLiteral("is missing");
    return false;
}

bool Runner::Check(int kind, qint64& size)
{
    size = 0;
    const QString url = CheckUrl(r.zipPrepend, kind, r.version);
    Status(url.section(QLatin1Char('@'), -1));  // the address without any account in it
    online::AccountRequestOptions options;
    options.askProxyCredentials = r.askProxy;
    for (;;) {
        http::Request request = online::AccountDownloadRequest(url, r.account, r.caFile, false);
        request.headers.emplace_back("Accept", "application/zip");
        request.maxBodyBytes = limits.maxTotalBytes;
        // Only the answer's status and Content-Length matter: it ends where a successful
        // answer's body begins, which is never read (an account or proxy challenge's page is).
        request.stopAtBody = true;
        online::AccountRequestResult sent = online::SendAccountRequest(request, r.account, options, r.cancel);
        out.checkRequests += sent.requestsSent;
        http::Response& response = sent.response;
        if (Cancelled())
            return false;
        if (!response.ok()) {
            if (response.error != http::Error::TooLarge
                && AskRetry(QStringLiteral("Unable to connect to server (5): ") + response.errorText + QStringLiteral("\nTry again?")))
                continue;
            Fail(QStringLiteral("%1 could not be checked: %2").arg(ArchiveName(kind), response.errorText));
            return false;
        }
        if (response.status == 404) {
            notOffered << ArchiveName(kind);
            return true;
        }
        if (response.status != 200) {
            Fail(QStringLiteral("%1 could not be checked: the server answered %2.").arg(ArchiveName(kind)).arg(response.status));
            return false;
        }
        if (response.contentLength <= 0) {
            unsized << ArchiveName(kind);  // no length: never downloaded
            return true;
        }
        int64_t time = 0;
        QString why;
        if (!ControlTime(kind, time, why)) {
            // A reason from the network library may end its own sentence already.
            if (why.endsWith(QLatin1Char('.')))
                why.chop(1);
            Fail(QStringLiteral("%1 could not be checked: its stamp file %2 %3.").arg(ArchiveName(kind), ControlFileName(kind), why));
            return false;
        }
        // Nor is an archive dated a day after the stamp says its data is.
        if (response.lastModified.isValid() && time > response.lastModified.toSecsSinceEpoch() + updatecheck::kStampLeewaySeconds) {
            QFile::remove(AppSettings::Join(r.dataFolder, ControlFileName(kind)));
            Fail(QStringLiteral("%1 could not be checked: its stamp file %2 is damaged.").arg(ArchiveName(kind), ControlFileName(kind)));
            return false;
        }
        controlTime[kind] = time;
        if (StampOf(s, kind) >= time && !r.refresh)
            return true;  // up to date
        size = response.contentLength;
        return true;
    }
}

bool Runner::Download(int kind, qint64 size)
{
    const QString url = DownloadUrl(r.zipPrepend, kind, r.version, QString::number(r.runStart));
    const QString path = QDir(staging).filePath(ArchiveName(kind));
    Status(url.section(QLatin1Char('@'), -1));
    online::AccountRequestOptions options;
    options.askProxyCredentials = r.askProxy;
    const qint64 before = progress.totalReceived;
    // An archive larger than the disk can take is not started: it could only fill the disk.
    QStorageInfo disk(staging);
    if (disk.isValid() && disk.bytesAvailable() >= 0 && size > disk.bytesAvailable()) {
        Fail(QStringLiteral("Unable to write data to disk: %1 takes %2 bytes; the disk holding %3 has %4 free.")
                 .arg(ArchiveName(kind)).arg(size).arg(QDir::toNativeSeparators(r.dataFolder)).arg(disk.bytesAvailable()));
        return false;
    }
    for (;;) {
        QFile::remove(path);
        progress.kind = kind;
        progress.currentBytes = 0;
        progress.currentSize = size;
        progress.totalReceived = before;
        Report();
        http::Request request = online::AccountDownloadRequest(url, r.account, r.caFile, false);
        request.headers.emplace_back("Accept", "application/zip");
        request.downloadTo = path;
        // The check gave the archive's length (within the bound): an answer that announces
        // more is refused at its headers, one without a length is stopped past it.
        request.maxBodyBytes = size;
        request.progress = [this, before](qint64 done, qint64) {
            progress.currentBytes = done;
            progress.totalReceived = before + done;
            Report();
            return true;
        };
        online::AccountRequestResult sent = online::SendAccountRequest(request, r.account, options, r.cancel);
        out.downloadRequests += sent.requestsSent;
        const http::Response& response = sent.response;
        if (Cancelled()) {
            QFile::remove(path);  // the partial file never stays
            return false;
        }
        const qint64 got = QFileInfo(path).exists() ? QFileInfo(path).size() : progress.currentBytes;
        const bool wholeAnswer = response.ok() && response.status == 200;
        if (wholeAnswer && got == response.contentLength && got == size) {
            // The network library need not report the last bytes before the transfer ends:
            // the counts are those of the file that came.
            progress.currentBytes = got;
            progress.totalReceived = before + got;
            Report();
            return true;
        }
        QFile::remove(path);
        // A disk that cannot take the archive, or an archive larger than any may be, does not
        // change with another try.
        if (response.error == http::Error::File) {
            Fail(QStringLiteral("Unable to write data to disk: %1").arg(response.errorText));
            return false;
        }
        if (response.error == http::Error::TooLarge) {
            Fail(QStringLiteral("%1 could not be downloaded: %2").arg(ArchiveName(kind), response.errorText));
            return false;
        }
        if (response.status == 200 && (response.ok() || response.error == http::Error::Transfer)) {
            // Fewer (or more) bytes than announced: never extracted.
            const QString question = QUrl(url).path() + QStringLiteral(" download is incomplete. Retry?");
            if (r.askIncomplete && r.askIncomplete(question) && !Cancelled())
                continue;
            Fail(QStringLiteral("%1 arrived incomplete; nothing was updated.").arg(ArchiveName(kind)));
            return false;
        }
        if (!response.ok()) {
            if (AskRetry(QStringLiteral("Unable to connect to server (5): ") + response.errorText + QStringLiteral("\nTry again?")))
                continue;
            Fail(QStringLiteral("%1 could not be downloaded: %2").arg(ArchiveName(kind), response.errorText));
            return false;
        }
        Fail(QStringLiteral("%1 could not be downloaded: the server answered %2.").arg(ArchiveName(kind)).arg(response.status));
        return false;
    }
}

bool Runner::Unpack(int kind)
{
    const QString archive = QDir(staging).filePath(ArchiveName(kind));
    const QString name = QStringLiteral("files-") + QString::number(kind);
    const QString folder = QDir(staging).filePath(name);
    QStringList files;
    const Result extracted = ziparchive::Extract(archive, QStringLiteral("*"), *stagingFolder, name, files, limits);
    QFile::remove(archive);
    if (!extracted) {
        // A disk that cannot take the files is no fault of the archive.
        const bool disk = extracted.message.startsWith(QLatin1String("Unable to write"))
                          || extracted.message.startsWith(QLatin1String("Unable to create folder"));
        // A file is named as the user knows it, in the data folder.
        const QString message = QString(extracted.message).replace(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(QDir(r.dataFolder).absolutePath()));
        Fail(disk ? QStringLiteral("Unable to write data to disk: %1 could not be unpacked: %2").arg(ArchiveName(kind), message)
                  : QStringLiteral("%1 was refused: %2").arg(ArchiveName(kind), message));
        return false;
    }
    const QStringList& allowed = AllowedMembers(kind);
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const bool expected = info.isFile() && !info.isSymLink() && info.dir() == QDir(folder) && allowed.contains(info.fileName());
        if (!expected) {
            Fail(QStringLiteral("%1 was refused: it holds the unexpected member \"%2\".")
                     .arg(ArchiveName(kind), QDir(folder).relativeFilePath(info.filePath())));
            return false;
        }
    }
    return true;
}

// Second names in `folder` for the files the merge reads: the staged ones, else the data
// folder's (read under the folder's set lock, which the install holds).
bool Runner::LinkMergeInputs(const QStringList& staged, const QString& folder)
{
    for (const char* file : {kStaticFileName, kDailyFileName, kHighLowFileName}) {
        const QString name = QString::fromLatin1(file);
        QString source = AppSettings::Join(r.dataFolder, name);
        for (const QString& path : staged)
            if (QFileInfo(path).fileName() == name)
                source = QDir(staging).filePath(path);
        // A second name for the file, nothing copied; the merge writes its own static.kwd.
        if (QFileInfo(source).isFile()
            && ::link(QFile::encodeName(source).constData(), QFile::encodeName(QDir(folder).filePath(name)).constData()) != 0) {
            Fail(QStringLiteral("static.kwd was not updated: %1 could not be read (%2).")
                     .arg(QDir::toNativeSeparators(source), QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
    }
    return true;
}

// The daily merge is done before the install, on the files the install brings (or the data
// folder's where it brings none), and its static.kwd goes in as one of the install's files:
// a kill or a full disk leaves either the old files or the new ones merged, never new daily
// files beside an unmerged static.kwd.
bool Runner::Merge(QStringList& staged)
{
    const QString folder = QDir(staging).filePath(QStringLiteral("merge"));
    safesave::RemoveTree(folder);
    if (!QDir().mkpath(folder)) {
        Fail(QStringLiteral("The folder %1 could not be made; nothing was updated.").arg(folder));
        return false;
    }
    if (!LinkMergeInputs(staged, folder))
        return false;
    Status(QStringLiteral("Updating files ... Please wait..."));
    out.merge = dailymerge::MergeDataFolder(folder, [this] { Status(QStringLiteral("Saving files ... Please wait...")); });
    if (!out.merge.saved) {
        // The message names the data folder's file, the one the user knows.
        Fail(QStringLiteral("static.kwd was not updated: %1")
                 .arg(out.merge.error.replace(folder, QDir::toNativeSeparators(r.dataFolder))));
        return false;
    }
    const QString weekly = QStringLiteral("files-") + QString::number(kWeekly);
    const QString mergedName = weekly + QLatin1Char('/') + QLatin1String(kStaticFileName);
    QDir().mkpath(QDir(staging).filePath(weekly));
    if (std::rename(QFile::encodeName(QDir(folder).filePath(QLatin1String(kStaticFileName))).constData(),
                    QFile::encodeName(QDir(staging).filePath(mergedName)).constData()) != 0) {
        Fail(QStringLiteral("static.kwd was not updated: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    safesave::SyncFolder(QDir(staging).filePath(weekly));
    if (!staged.contains(mergedName))
        staged << mergedName;
    return true;
}

bool Runner::Install()
{
    // From the merge's reading of the data files until the new ones are in place the folder
    // is locked: no other program's set goes in between, to be replaced by files merged from
    // the ones it replaced. (The downloads hold no lock: a portfolio save waits for none.)
    const safesave::SetLock whole(r.dataFolder, 10000, r.cancel);
    if (!whole.Held()) {
        Fail(QStringLiteral("static.kwd was not updated: %1 Nothing was updated.").arg(whole.Why()));
        return false;
    }
    // Every archive of the run is unpacked: now the data files are replaced, all or none.
    QStringList staged;
    for (int kind = 0; kind < kKinds; ++kind) {
        if (!out.downloaded[kind])
            continue;
        const QString folder = QStringLiteral("files-") + QString::number(kind);
        for (const QString& name : QDir(QDir(staging).filePath(folder)).entryList(QDir::Files))
            staged << folder + QLatin1Char('/') + name;
    }
    if (!Merge(staged))
        return false;
    const Result installed = InstallStaged(staging, r.dataFolder, staged, [this](int done, int total) {
        progress.installedSteps = done;
        progress.installSteps = total;
        Report();
    });
    if (!installed) {
        Fail(installed.message);
        return false;
    }
    for (const QString& path : staged)
        installedFiles << QFileInfo(path).fileName();
    for (int kind = 0; kind < kKinds; ++kind)
        out.installed[kind] = out.downloaded[kind];
    out.merged = true;
    return true;
}

Outcome Runner::Run()
{
    out.success = false;
    // A change of the data files that a stop cut short (an install, a Load Dataset) is
    // finished (or undone) before anything else; one that cannot be is said, and nothing
    // is written over it.
    QString interrupted;
    safesave::FinishInterruptedPlacements(r.dataFolder, &interrupted);
    FinishEarlierReleaseInstall(r.dataFolder, &interrupted);
    if (!interrupted.isEmpty()) {
        Fail(interrupted);
        return out;
    }
    // One run at a time works on the folder (a scheduled `pryx -U` and the window's update):
    // a run's staging folder, locked while it lives, says that it is under way. It is looked
    // for and made under the folder's set lock, so that two runs starting at once do not
    // both miss the other.
    {
        const safesave::SetLock whole(r.dataFolder, 10000, r.cancel);
        if (!whole.Held()) {
            out.cancelled = Cancelled();
            Fail(out.cancelled ? QStringLiteral("The update was cancelled; nothing was changed.")
                               : whole.Why() + QStringLiteral(" This update was left; nothing was changed."));
            return out;
        }
        if (safesave::StagingFolderInUse(r.dataFolder, QLatin1String(kStagingKind))) {
            Fail(QStringLiteral("Another Online Update is working on the data folder %1. This update was left; nothing was changed.")
                     .arg(QDir::toNativeSeparators(r.dataFolder)));
            return out;
        }
        stagingFolder.emplace(r.dataFolder, QLatin1String(kStagingKind));
    }
    if (!stagingFolder->IsValid()) {
        Fail(QStringLiteral("Unable to write data to disk: %1\n%2; nothing was updated.")
                 .arg(QDir::toNativeSeparators(r.dataFolder), stagingFolder->ErrorString()));
        return out;
    }
    staging = stagingFolder->Path();
    Status(QStringLiteral("Connecting to Marrowby...please wait..."));

    qint64 sizes[kKinds] = {0, 0, 0};
    bool ok = true;
    clock.start();
    for (int kind = 0; kind < kKinds && ok; ++kind) {
        progress.kind = kind;
        ok = Check(kind, sizes[kind]);
        progress.checked = kind + 1;
        if (sizes[kind] > 0)
            progress.totalExpected += sizes[kind];
        Report();
    }
    for (int kind = 0; kind < kKinds && ok; ++kind) {
        if (sizes[kind] <= 0)
            continue;
        ok = Download(kind, sizes[kind]);
        out.downloaded[kind] = ok;
    }
    // The rate from here on is the one the transfers had, not diluted by the unpacking.
    Report();
    progress.transferred = true;
    Report();
    for (int kind = 0; kind < kKinds && ok; ++kind)
        if (out.downloaded[kind])
            ok = Unpack(kind);
    if (ok && !Cancelled())
        ok = Install();

    // The staging folder goes with what is left in it (a set that could not be undone stays
    // for the next start).
    stagingFolder.reset();
    if (Cancelled()) {
        out.cancelled = true;
        Status(QStringLiteral("The update was cancelled; nothing was changed."));
        return out;
    }
    if (!ok)
        return out;  // the status names the archive that failed

    if (r.filesReplaced)
        r.filesReplaced();
    for (int kind = 0; kind < kKinds; ++kind)
        if (out.installed[kind])
            StampOf(s, kind) = controlTime[kind];
    if (!notOffered.isEmpty() || !unsized.isEmpty()) {
        bool any = false;
        for (bool d : out.downloaded)
            any = any || d;
        const auto wasOrWere = [](const QStringList& names) { return names.size() == 1 ? QStringLiteral("was") : QStringLiteral("were"); };
        QStringList why;
        if (!notOffered.isEmpty())
            why << QStringLiteral("%1 %2 not offered by the server").arg(notOffered.join(QStringLiteral(", ")), wasOrWere(notOffered));
        if (!unsized.isEmpty())
            why << QStringLiteral("%1 %2 not downloaded: the server's answer gave no size")
                       .arg(unsized.join(QStringLiteral(", ")), wasOrWere(unsized));
        Fail(QStringLiteral("%1; %2").arg(why.join(QStringLiteral("; ")),
                                          any ? QStringLiteral("the other archives were updated.") : QStringLiteral("nothing was downloaded.")));
        return out;
    }
    out.success = true;
    Status(QStringLiteral("All files updated successfully."));
    return out;
}

} // namespace

Outcome Run(const Request& request, AppSettings& settings)
{
    Runner runner(request, settings);
    return runner.Run();
}

} // namespace onlineupdate
