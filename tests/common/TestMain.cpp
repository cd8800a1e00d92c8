// Shared main of every test executable: pins the environment and creates the
// Qt application on the offscreen platform so window tests need no display.
#include <gtest/gtest.h>

#include "tests/common/MemorySecretStore.h"
#include "tests/common/TestUtil.h"
#include "platform/core/Profile.h"
#include "platform/core/SafeSave.h"
#include "platform/core/SetJournal.h"
#include "platform/core/WebEngineFlags.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder a test program works in, made in the caller's temporary folder: TMPDIR points
// into it for the program and every child it starts, so whatever a test, Qt or a library
// leaves there (a failing test's files too) goes when the program ends. It goes after every
// other static object of the program, for some of them still write their files as they go.
class PrivateTempFolder {
public:
    ~PrivateTempFolder()
    {
        // A forked child that ends normally is no owner of it.
        if (m_path.empty() || ::getpid() != m_owner)
            return;
        std::error_code ec;
        MakeRemovable(m_path);
        std::filesystem::remove_all(m_path, ec);
        if (ec)
            std::fprintf(stderr, "The test folder %s could not be removed: %s\n", m_path.c_str(), ec.message().c_str());
    }

    // Makes the folder in TMPDIR (else /tmp) and points TMPDIR into it; false when it cannot.
    bool Make(const char* program)
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + '/' + program + ".run-XXXXXX";
        if (!::mkdtemp(path.data()))
            return false;
        m_path = path;
        m_owner = ::getpid();
        // Children that a test starts as another user (when it runs as root) pass through it.
        ::chmod(m_path.c_str(), 0711);
        return ::setenv("TMPDIR", m_path.c_str(), 1) == 0;
    }

    const std::string& Path() const { return m_path; }

private:
    // A folder a test left without its owner's rights (to see how the program copes) is given
    // them back, all the way down, so that it can be removed; a link is not followed.
    static void MakeRemovable(const std::filesystem::path& path)
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        if (!fs::is_directory(fs::symlink_status(path, ec)))
            return;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ec);
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
            MakeRemovable(it->path());
    }

    std::string m_path;
    pid_t m_owner = 0;
};

PrivateTempFolder g_privateTemp __attribute__((init_priority(101)));

// A test that points the user's profile, the machine's, or the journals' key into a folder of
// its own and removes the folder at its end leaves them pointing into nothing, and the next
// write would make the folder again: at the end of each test (and suite) they are pointed back
// at the program's own. What a profile still had to write there is dropped with its folder.
class ProfilesBackAfterEachTest : public ::testing::EmptyTestEventListener {
public:
    ProfilesBackAfterEachTest()
        : m_user(Profile::User().FileName())
        , m_machine(Profile::Machine().FileName())
        , m_key(safesave::journal::KeyFile())
    {
    }

    void OnTestEnd(const ::testing::TestInfo&) override { PointBack(); }
    void OnTestSuiteEnd(const ::testing::TestSuite&) override { PointBack(); }

private:
    void PointBack() const
    {
        if (!QFileInfo::exists(FolderOf(safesave::journal::KeyFile())))
            safesave::SetKeyFile(m_key);
        if (const QString folder = FolderOf(Profile::User().FileName()); !QFileInfo::exists(folder))
            DropWith(folder, [&] { Profile::SetUserFile(m_user); });
        if (const QString folder = FolderOf(Profile::Machine().FileName()); !QFileInfo::exists(folder))
            DropWith(folder, [&] { Profile::SetMachineFile(m_machine); });
    }

    static QString FolderOf(const QString& file) { return QFileInfo(file).absolutePath(); }

    // Runs `replace` while a file stands where the first missing folder on the way to `folder`
    // was: the settings being replaced cannot make their folder again to write themselves.
    static void DropWith(const QString& folder, const std::function<void()>& replace)
    {
        QString missing = folder;
        for (QString up = FolderOf(missing); up != missing && !QFileInfo::exists(up); up = FolderOf(up))
            missing = up;
        const bool blocked = testutil::WriteAll(missing, {});
        replace();
        if (blocked)
            QFile::remove(missing);
    }

    const QString m_user, m_machine, m_key;
};

} // namespace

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

    if (!g_privateTemp.Make(std::filesystem::path(argv[0]).filename().c_str())) {
        std::perror("The test program's own temporary folder could not be made");
        return 1;
    }
    // Every test process gets its own XDG folders so nothing touches the user's profile.
    const QDir home(QFile::decodeName(g_privateTemp.Path().c_str()));
    setenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit().constData(), 1);
    setenv("XDG_CACHE_HOME", home.filePath("cache").toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_DIRS", home.filePath("etc").toLocal8Bit().constData(), 1);
    // Qt and the sound server keep their sockets and locks here (only its owner may enter it).
    ::mkdir(QFile::encodeName(home.filePath("runtime")).constData(), 0700);
    setenv("XDG_RUNTIME_DIR", home.filePath("runtime").toLocal8Bit().constData(), 1);

    // The journals of sets of files are sealed with a key of the tests' own, which the test
    // programs they start as children (a kill at each step of an install) share.
    setenv("PRYX_TEST_JOURNAL_KEY", home.filePath("journal.key").toLocal8Bit().constData(), 0);
    safesave::SetKeyFile(QString::fromLocal8Bit(std::getenv("PRYX_TEST_JOURNAL_KEY")));

    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QStandardPaths::setTestModeEnabled(false);

    // No test ever reaches the user's real keyring.
    secrets::MemoryStore keyring;

    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProfilesBackAfterEachTest);
    return RUN_ALL_TESTS();
}
