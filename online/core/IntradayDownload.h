#pragma once
// The intraday archive "intraday.zip" of the download network: fetched when the server's
// copy is newer than the last one taken (or on a first download), then unpacked into
// the data folder, where only its intraday.kwd is taken. Both intraday threads use it;
// a process-wide lock keeps their file work apart. Synchronous: worker threads only.
#include "online/core/AccountRequest.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace intraday {

inline constexpr char kArchiveName[] = "intraday.zip";
// The most the archive (and what it unpacks to) may be: intraday.kwd holds a 4-byte head
// and 28 bytes a company for at most 9,000 companies (252,004 bytes); the rest is room for
// the archive's own overhead. Prices fetched every few minutes never need more, and the
// data folder they are written to holds everything else the program saves.
inline constexpr qint64 kMaxArchiveBytes = qint64(1) << 20;

// KwdPrepend + "updates/" + edition folder + "/intraday.zip".
QString ArchiveUrl(const QString& kwdPrepend, int version);

struct DownloadRequest {
    QString kwdPrepend;
    int version = 0;                // Settings\Version
    QString dataFolder;
    online::AccountCredentials account;
    QString caFile;
    // The news thread sends the request once and takes any answer but 200 as the end.
    bool newsThread = false;
    const std::atomic<bool>* cancel = nullptr;
    // "Unable to connect to server (5): ...\nTry again?" and the like; true for Yes.
    std::function<bool(const QString& question)> askRetry;
    online::ProxyQuestion askProxy;
    std::function<void(const QString& why)> log;
};

struct DownloadOutcome {
    int result = 1;         // 0 only when a 401 could not be satisfied
    bool fetched = false;   // a whole archive was written to the data folder
    int64_t serverTime = 0; // Last-Modified of the answer (seconds since 1970), 0 when none
    QString problem;        // for the window: a disk that cannot take it, an archive too large
};

// Fetches the archive when the server's time is later than `lastTime` or `firstDownload`
// is set; a body shorter than its Content-Length is not kept.
DownloadOutcome DownloadArchive(const DownloadRequest& request, int64_t lastTime, bool firstDownload);

// Unpacks intraday.kwd from the archive in the data folder (replacing the old one whole
// or not at all) and deletes the archive: -1 when there is no archive, 0 on success,
// else nonzero, with the reason in `problem` when given.
int UnzipArchive(const QString& dataFolder, QString* problem = nullptr);

// Earlier releases unpacked the archive in a folder "intraday.unpack" of the data folder,
// which a stop could leave behind. Removed at the start when it holds only what they put
// there (folders, intraday.kwd, and in their ".unzip-XXXXXX" staging folders the journal
// and the files put aside); nothing is followed through a link. A link or file of that
// name, or a folder that holds anything else, is left as it is and said in `message`; so
// is a folder that could not be removed. True when it was removed.
bool RemoveEarlierStaging(const QString& dataFolder, QString* message = nullptr);

// Held around a download and its unpacking by either thread.
std::mutex& FileLock();

} // namespace intraday
