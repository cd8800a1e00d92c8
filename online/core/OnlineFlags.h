#pragma once
// Process-wide flags of the online services, shared with the worker threads.
#include <QString>
#include <atomic>

class QObject;

extern std::atomic<int> g_bOnline;                  // works online; stored as Settings\Connection
extern std::atomic<int> g_bLoggedOn;                // the account is logged on
extern std::atomic<int> g_bRunUpdateAtStart;        // a data file is missing: run the Online Update at start-up
extern std::atomic<int> g_bProgramUpdateAvailable;  // the update check found a newer program build
extern std::atomic<int> g_bWriteControlFileOnExit;  // the main frame writes control_2.kwc when destroyed
extern std::atomic<int> g_bUpdateWindowOpen;        // an Online Update window exists
extern std::atomic<int> g_bUseNamedServers;         // cleared in test mode
extern std::atomic<int> g_bZipEnginesStarted;       // kept for callers that pair engine start and stop
extern QString g_strTestServer;                     // test-server address from iptest.ini (user-interface thread only)
extern QObject* g_hUpdateNotifyWnd;                 // receives the "data files changed" notice after an update

// Receives the percentage of a ZIP operation (the company list frame's progress bar).
class ZipProgressSink {
public:
    virtual ~ZipProgressSink() = default;
    virtual void SetZipProgress(int percent) = 0;
};
extern ZipProgressSink* g_pZipProgressWnd;          // null: ZIP progress is not shown
