#pragma once
// The update check: fetches the publisher's small stamp files (weekly.kwc, daily.kwc,
// monthly.kwc for the data edition, update.kwc for the program) into the data folder
// and compares each with the matching stamp of the settings. Runs on the update-check
// thread; every message it needs goes through the caller's callbacks.
#include "online/core/AccountRequest.h"
#include "platform/core/ProgramEnding.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

struct AppSettings;

namespace updatecheck {

enum Kind { kWeekly = 0, kDaily = 1, kProgram = 2, kMonthly = 3 };

// UpdateCheckResult values.
inline constexpr int kNothingReported = -1;
inline constexpr int kWeeklyAvailable = 0;
inline constexpr int kDailyAvailable = 1;
inline constexpr int kNoNewUpdate = 2;

// Settings\Version: 1 "demo", 2 "standard", 3 "extended", 4 "condens", else "extended".
QString EditionFolder(int version);
// "weekly.kwc", "daily.kwc", "update.kwc", "monthly.kwc".
QString StampFileName(int kind);
// The file's place below the publisher's account on the download network:
// "updates/<edition>/<file>" or "install/latest/<file>".
QString NetworkLocation(int kind, int version);

// A download-network address: the prefix (ZipPrepend) followed by the location, with
// the prefix's "7/219/2433/" turned into `route` ("f/219/2433/0m/" for stamp files,
// "f/219/2433/15m/" for the program package).
QString NetworkUrl(const QString& prefix, const QString& location, const QString& route);
QString StampUrl(const QString& zipPrepend, int kind, int version);

// A stamp file holds one 32-bit little-endian time, nothing more.
inline constexpr int kStampFileBytes = 4;

// A stamp later than this past the present is damaged: no archive or program is dated
// in the future, and one such stamp kept would hide every later update.
inline constexpr int64_t kStampLeewaySeconds = 86400;
bool StampIsPlausible(int64_t stamp, int64_t now);

// Reads the time stamp of a stamp file; false when it cannot, the file is not 4 bytes long,
// or the stamp is later than now plus the leeway.
bool ReadStampFile(const QString& path, int64_t& stamp);

// How the server's stamp file fared in one check.
enum class StampFetch {
    Kept,         // a stamp arrived whole and replaced the local copy
    NotOffered,   // the server has none (404)
    Unreachable,  // no answer (the log says why)
    Refused,      // an answer other than 200 or 404 (the status is in the log)
    Damaged,      // an answer that is not a stamp: cut short, too long, or from the future
    NotSaved,     // the local copy could not be written (the log says why)
};

struct Request {
    QString zipPrepend;
    QString dataFolder;
    int version = 0;                          // Settings\Version, read for every check
    online::AccountCredentials account;
    QString caFile;
    const std::atomic<int>* running = nullptr; // the thread's running flag
    const std::atomic<bool>* cancel = nullptr;
    // "Unable to connect to server (MF 6): ...\nTry again?"; true for Yes.
    std::function<bool(const QString& question)> askRetry;
    online::ProxyQuestion askProxy;
    // Why a check ended without an update when that is not simply "not newer".
    std::function<void(const QString& why)> log;

    // False once the thread is stopping, the check was cancelled or the program is ending.
    bool Running() const
    {
        return (!running || running->load() == 1) && !(cancel && cancel->load()) && !programending::Underway();
    }
};

// 1 when the server's stamp of that kind is later than `localStamp`, else 0. The local
// copy of the stamp file is replaced only by a complete answer (its length equal to
// Content-Length); an answer without Content-Length, or a local file that cannot be
// written, reports no update.
// `fetch`, when given, hears how the server's file fared.
int CheckUpdateFile(const Request& request, int kind, int64_t localStamp, StampFetch* fetch = nullptr);

// The decision of one check, in its fixed order. `result` is the frame's
// UpdateCheckResult; `postResult` tells the frame to show it; a newer program sets
// `programUpdateAvailable`. The stamps are read from `settings`. A check that finds no
// update (whether or not it reached the stamps) reports "no new update" only when nothing
// was reported yet.
void RunDecision(const Request& request, const AppSettings& settings, std::atomic<int>& result,
                 std::atomic<int>& programUpdateAvailable, const std::function<void()>& postResult,
                 const std::function<bool()>& online);

} // namespace updatecheck
