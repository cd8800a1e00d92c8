/*
 * Defines the shared flags with their start values; only control-file writing and named servers
 * begin switched on.
 */
#include "online/core/OnlineFlags.h"

std::atomic<int> g_bOnline{0};
std::atomic<int> g_bLoggedOn{0};
std::atomic<int> g_bRunUpdateAtStart{0};
std::atomic<int> g_bProgramUpdateAvailable{0};
std::atomic<int> g_bWriteControlFileOnExit{1};
std::atomic<int> g_bUpdateWindowOpen{0};
std::atomic<int> g_bUseNamedServers{1};
QString g_strTestServer;
QPointer<QObject> g_hUpdateNotifyWnd;
