// Shared main of every test executable: pins the environment and creates the
// Qt application on the offscreen platform so window tests need no display.
#include <gtest/gtest.h>

#include "tests/common/MemorySecretStore.h"
#include "tests/common/TestUtil.h"
#include "platform/core/SafeSave.h"
#include "platform/core/WebEngineFlags.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    // Started again by SaveStoppedAfterPort2: its save, and nothing else.
    if (argc == 5 && std::strcmp(argv[1], testutil::kStoppedSaveArgument) == 0)
        return testutil::StoppedSave(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]), std::atoi(argv[4]));
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Daylight-saving cases are written for this zone, whatever the caller's TZ says.
    setenv("TZ", "America/New_York", 1);
    tzset();
    // Network tests talk to servers on this computer only: no proxy of the caller's may
    // stand in between (the proxy tests set their own for a moment).
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                             "ALL_PROXY", "NO_PROXY"})
        unsetenv(name);
    setenv("PRYX_SOURCE_DIR", PRYX_DEFAULT_SOURCE_DIR, 0);
    setenv("PRYX_BINARY_DIR", PRYX_DEFAULT_BINARY_DIR, 0);
    if (geteuid() == 0)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    webengine::KeepHiddenRenderersAtFullPriority();

    // Every test process gets its own XDG folders so nothing touches the user's profile.
    QTemporaryDir home;
    setenv("XDG_CONFIG_HOME", QDir(home.path()).filePath("config").toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", QDir(home.path()).filePath("data").toLocal8Bit().constData(), 1);
    setenv("XDG_CACHE_HOME", QDir(home.path()).filePath("cache").toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_DIRS", QDir(home.path()).filePath("etc").toLocal8Bit().constData(), 1);

    // The journals of sets of files are sealed with a key of the tests' own, which the test
    // programs they start as children (a kill at each step of an install) share.
    setenv("PRYX_TEST_JOURNAL_KEY", QDir(home.path()).filePath("journal.key").toLocal8Bit().constData(), 0);
    safesave::SetKeyFile(QString::fromLocal8Bit(std::getenv("PRYX_TEST_JOURNAL_KEY")));

    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QStandardPaths::setTestModeEnabled(false);

    // No test ever reaches the user's real keyring.
    secrets::MemoryStore keyring;

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
