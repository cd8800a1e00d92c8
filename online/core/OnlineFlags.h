#pragma once
// Process-wide flags of the online services, shared with the worker threads.
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>

extern std::atomic<int> g_bOnline;                  // works online; stored as Settings\Connection
extern std::atomic<int> g_bLoggedOn;                // the account is logged on
extern std::atomic<int> g_bRunUpdateAtStart;        // a data file is missing: run the Online Update at start-up
extern std::atomic<int> g_bProgramUpdateAvailable;  // the update check found a newer program build
extern std::atomic<int> g_bWriteControlFileOnExit;  // the main frame writes control_2.kwc when destroyed
extern std::atomic<int> g_bUpdateWindowOpen;        // an Online Update window exists
extern std::atomic<int> g_bUseNamedServers;         // cleared in test mode
extern QString g_strTestServer;                     // test-server address from iptest.ini (user-interface thread only)
extern QPointer<QObject> g_hUpdateNotifyWnd;        // receives the "data files changed" notice after an update; null once it is gone
