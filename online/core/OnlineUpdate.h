#pragma once
// One Online Update run: the monthly, weekly and daily archives of the user's edition are
// checked against the local stamp files and the last-update stamps, the newer ones (or all
// with Refresh) downloaded, each checked against its announced length, extracted into a
// staging folder with a list of the members each kind may hold, and only when every
// archive of the run arrived whole are the data files replaced; then static.kwd gets the
// daily data. The stamps move only for archives that went all the way. Synchronous: run
// it on the update window's thread; every question goes through the callbacks.
#include "online/core/AccountRequest.h"
#include "online/core/DailyMerge.h"
#include "platform/core/Result.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>

struct AppSettings;

namespace onlineupdate {

enum Kind { kMonthly = 0, kWeekly = 1, kDaily = 2, kKinds = 3 };

QString ArchiveName(int kind);      // "monthly.zip", "weekly.zip", "daily.zip"
QString ControlFileName(int kind);  // "monthly.kwc", "weekly.kwc", "daily.kwc"
// The data files an archive of that kind may hold; anything else refuses the archive.
const QStringList& AllowedMembers(int kind);

// "updates/<edition>/<archive>" below the publisher's account on the download network.
QString UpdateLocation(int kind, int version);
// The check address: ZipPrepend + location with "7/219/2433/" turned into "f/219/2433/0m/".
QString CheckUrl(const QString& zipPrepend, int kind, int version);
// The download address: ZipPrepend + the run's stamp + "/" + location.
QString DownloadUrl(const QString& zipPrepend, int kind, int version, const QString& stamp);

// The fixed folder below the data folder where earlier releases of the program downloaded,
// unpacked and installed the archives (a run now has a staging folder of its own).
inline constexpr const char* kEarlierStagingFolder = "UpdateStaging";
// The kind of a run's own staging folder (".update-XXXXXX" in the data folder).
inline constexpr const char* kStagingKind = "update";

// What the page shows while a run goes on (read from the callbacks' thread).
struct Progress {
    int kind = 0;               // archive being worked on
    int checked = 0;            // "%d files of 3 checked..."
    qint64 currentBytes = 0;    // of the archive being transferred
    qint64 currentSize = 0;     // its announced length, 0 when unknown
    qint64 totalReceived = 0;   // all archives so far
    qint64 totalExpected = 0;   // sum of the sizes found by the checks
    int installedSteps = 0;     // of the data files' install, once the archives are in
    int installSteps = 0;
    qint64 elapsedMs = 0;       // since the checks began, at this report
    bool transferred = false;   // the transfers are over: elapsedMs is when the last one ended
};

struct Request {
    QString zipPrepend;
    QString dataFolder;
    int version = 0;                    // Settings\Version: the edition folder
    online::AccountCredentials account;
    QString caFile;
    bool refresh = false;               // download every archive the server offers
    int64_t runStart = 0;               // the run's start, seconds since 1970 (the URL stamp)
    const std::atomic<bool>* cancel = nullptr;

    // "Unable to connect to server (5): <why>\nTry again?" and the like; true for Yes.
    std::function<bool(const QString& question)> askRetry;
    // "<path> download is incomplete. Retry?"; true for Yes.
    std::function<bool(const QString& question)> askIncomplete;
    online::ProxyQuestion askProxy;
    std::function<void(const QString& status)> status;
    std::function<void(const Progress& progress)> progress;
    // Called once the data files were replaced, merged static.kwd included (the caller may re-read dates).
    std::function<void()> filesReplaced;
};

struct Outcome {
    bool success = false;       // every step succeeded
    bool cancelled = false;
    QString status;             // the last status line: says what happened
    int checkRequests = 0;
    int downloadRequests = 0;
    bool downloaded[kKinds] = {false, false, false};
    bool installed[kKinds] = {false, false, false};
    bool merged = false;        // static.kwd was rewritten
    dailymerge::Outcome merge;
};

// Moves the staged data files (paths below `stagingFolder`, "files-<kind>/<name>") into
// `dataFolder` as one set (safesave::PlaceAll): all or none even across a kill or a power
// loss, which the next start finishes (FinishInterruptedPlacements). A move that fails puts
// the old files back. `stepDone` hears each step (done, of total).
Result InstallStaged(const QString& stagingFolder, const QString& dataFolder, const QStringList& staged,
                     const std::function<void(int done, int total)>& stepDone = {});

// Finishes an install of an earlier release that a kill or a power loss cut short in its
// fixed staging folder (moving the rest of the files in, or the old ones back when it was
// being undone). With nothing to finish, only what that release's runs put there goes (the
// archives, the files unpacked from them, the merge's, the files kept aside and its
// records), no link followed and nothing else opened; anything else stays where it is with
// the folder, and `message` says so once, naming the folder; an empty folder goes. True when
// a set was found; `message` also gets what failed, if anything did. A link standing in the
// folder's place is left alone.
bool FinishEarlierReleaseInstall(const QString& dataFolder, QString* message = nullptr);

// Runs the whole update. On success the stamps of `settings` (lastMonthlyUpdate,
// lastWeeklyUpdate, lastDailyUpdate) of every installed archive become the time of its
// stamp file; nothing else changes them. A cancel or a failure leaves the stamps, the data
// files and static.kwd as they were.
Outcome Run(const Request& request, AppSettings& settings);

} // namespace onlineupdate
