// scripts/run.sh starts the program on the sample data. Its build step builds what the
// program and its demo run, and leaves the tests and benchmarks to scripts/test.sh; its
// sample data is written again after the generator changed, keeping the user's portfolio.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace run_script_test {

namespace {

// The targets of the script's call of scripts/build.sh ("all" when it names none).
QStringList BuildTargets(const QString& script)
{
    QStringList targets;
    for (const QString& line : script.split('\n')) {
        const QStringList words = line.trimmed().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        if (words.isEmpty() || words[0] != "./scripts/build.sh")
            continue;
        bool inTargets = false;
        for (const QString& word : words.mid(1)) {
            if (word == "--target" || word == "-t")
                inTargets = true;
            else if (word.startsWith('-'))
                inTargets = false;
            else if (inTargets)
                targets << word;
        }
        if (targets.isEmpty())
            targets << "all";
    }
    return targets;
}

} // namespace

TEST(RunScript, BuildsOnlyWhatTheProgramAndItsDemoRun)
{
    const QString binary = qEnvironmentVariable("PRYX_BINARY_DIR");
    if (!QFileInfo::exists(binary + "/build.ninja"))
        GTEST_SKIP() << "needs a Ninja build folder";
    QFile file(qEnvironmentVariable("PRYX_SOURCE_DIR") + "/scripts/run.sh");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString script = QString::fromUtf8(file.readAll());
    const QStringList targets = BuildTargets(script);
    ASSERT_FALSE(targets.isEmpty());

    // What the script runs is built.
    for (const char* program : {"pryx", "pryx-sampledata", "pryx-publisher-server"})
        EXPECT_TRUE(targets.contains(program) || targets.contains("all")) << program;

    // Nothing of the tests or benchmarks is among the inputs of what it builds.
    for (const QString& target : targets) {
        QProcess ninja;
        ninja.start("ninja", {"-C", binary, "-t", "inputs", target});
        ASSERT_TRUE(ninja.waitForFinished(60000)) << target.toStdString();
        ASSERT_EQ(ninja.exitCode(), 0) << ninja.readAllStandardError().toStdString();
        const QStringList inputs = QString::fromUtf8(ninja.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        EXPECT_GT(inputs.size(), 10) << target.toStdString();
        // Judged by the path inside the source or build folder: the folders themselves may
        // have any name ("tests" included).
        const QString source = QDir(qEnvironmentVariable("PRYX_SOURCE_DIR")).canonicalPath() + '/';
        const QString build = QDir(binary).canonicalPath() + '/';
        QStringList extra;
        for (const QString& input : inputs) {
            QString inside = input;
            if (inside.startsWith(build))  // the build folder may lie inside the source
                inside.remove(0, build.size());
            else if (inside.startsWith(source))
                inside.remove(0, source.size());
            if (inside.startsWith("tests/") || inside.startsWith("bench/"))
                extra << input;
        }
        EXPECT_TRUE(extra.isEmpty()) << target.toStdString() << " builds " << extra.mid(0, 5).join(", ").toStdString();
    }
}

// A new generator writes the sample data again, the demo portfolio included while it is as
// generated; a portfolio the user worked on (its file or its quote cache, which holds the
// alert settings) stays, also through later generations; deleted, it comes back.
TEST(RunScript, NewSampleDataKeepsThePortfolioTheUserWorkedOn)
{
    QTemporaryDir dir;
    const QString demo = dir.filePath("demo");
    const QString data = demo + "/data/Marrowby Publishing/Pryx";
    const QString generator = dir.filePath("generator");
    // Writes its run's mark (GENERATION) into the sample files of --out.
    QFile fake(generator);
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\nmkdir -p \"$2\"\nfor f in port2.ini cache2.kwp static.kwd; do echo \"$GENERATION\" >\"$2/$f\"; done\n");
    fake.close();
    ASSERT_TRUE(fake.setPermissions(fake.permissions() | QFileDevice::ExeOwner));
    const auto read = [&](const char* name) {
        QFile f(data + '/' + name);
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString("(none)");
    };
    const auto write = [&](const char* name, const char* text) {
        QFile f(data + '/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    const struct {
        const char* generation;
        std::function<void()> user;  // what the user does before the generation
        const char* port, *cache;    // the portfolio files afterwards
    } steps[] = {
        {"1", [] {}, "1", "1"},
        {"2", [] {}, "2", "2"},
        {"3", [&] { write("cache2.kwp", "alerts set"); }, "2", "alerts set"},
        {"4", [] {}, "2", "alerts set"},
        {"5", [&] { write("port2.ini", "a new account"); }, "a new account", "alerts set"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.generation);
        step.user();
        // The generator is newer than the last generation.
        ASSERT_TRUE(fake.open(QIODevice::ReadWrite));
        ASSERT_TRUE(fake.setFileTime(QDateTime::currentDateTime().addSecs(60 * std::atoi(step.generation)),
                                     QFileDevice::FileModificationTime));
        fake.close();
        QProcess script;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("GENERATION", step.generation);
        script.setProcessEnvironment(env);
        script.start("bash", {qEnvironmentVariable("PRYX_SOURCE_DIR") + "/scripts/demo-sample.sh", demo, generator});
        ASSERT_TRUE(script.waitForFinished(60000));
        ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
        EXPECT_EQ(read("static.kwd"), step.generation) << "the sample data is new";
        EXPECT_EQ(read("port2.ini"), step.port);
        EXPECT_EQ(read("cache2.kwp"), step.cache);
    }

    // Both files deleted: the sample portfolio comes back at the next start, though the
    // generator did not change.
    ASSERT_TRUE(QFile::remove(data + "/port2.ini"));
    ASSERT_TRUE(QFile::remove(data + "/cache2.kwp"));
    ASSERT_TRUE(fake.open(QIODevice::ReadWrite));
    ASSERT_TRUE(fake.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    fake.close();
    QProcess script;
    script.start("bash", {qEnvironmentVariable("PRYX_SOURCE_DIR") + "/scripts/demo-sample.sh", demo, generator});
    ASSERT_TRUE(script.waitForFinished(60000));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    EXPECT_EQ(read("static.kwd"), "5") << "nothing else is written again";
    EXPECT_EQ(read("port2.ini"), "5");
    EXPECT_EQ(read("cache2.kwp"), "5");
}

namespace {

// The log an earlier run left, held (a read lease) so that no new output can replace it
// before whoever replaces it is let through: as when the new server is slow to start, a
// script that looks before its output began would read the old line. One that removed the
// old log first meets no lease: the new log is another file.
class HeldLog {
public:
    explicit HeldLog(const QString& path)
    {
        // The kernel tells the lease's holder with SIGIO, which would end the test.
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGIO, &ignore, &m_wasSigio);
        m_fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        m_held = m_fd >= 0 && fcntl(m_fd, F_SETLEASE, F_RDLCK) == 0;
    }
    ~HeldLog()
    {
        if (m_fd >= 0) {
            fcntl(m_fd, F_SETLEASE, F_UNLCK);
            close(m_fd);
        }
        sigaction(SIGIO, &m_wasSigio, nullptr);
    }
    HeldLog(const HeldLog&) = delete;
    HeldLog& operator=(const HeldLog&) = delete;
    bool Held() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
    struct sigaction m_wasSigio = {};
};

} // namespace

// The demo's server is started afresh at every run: the log of an earlier run, with its port,
// is never read as the new server's address, however late the new server says its own, and a
// server that ends at once is not waited for.
TEST(RunScript, TheDemoServerAddressIsTheNewServersNotAnEarlierRunsLog)
{
    const QString server = qEnvironmentVariable("PRYX_BINARY_DIR") + "/tools/server/pryx-publisher-server";
    if (!QFileInfo(server).isExecutable())
        GTEST_SKIP() << "needs the publisher server program";
    QTemporaryDir dir;
    const QString log = dir.filePath("server.log");
    const auto start = [&](const QStringList& program) {
        QProcess script;
        script.start("bash", QStringList{"-c",
                                         "source \"$0\"; demo_server_start \"$@\"; echo \"$SERVER_URL\"; "
                                         "kill \"$SERVER_PID\" 2>/dev/null; wait \"$SERVER_PID\" 2>/dev/null; exit 0",
                                         qEnvironmentVariable("PRYX_SOURCE_DIR") + "/scripts/demo-server.sh", log}
                                 + program);
        EXPECT_TRUE(script.waitForFinished(120000));
        EXPECT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
        return QString::fromUtf8(script.readAllStandardOutput()).trimmed();
    };
    const auto leaveOldLog = [&](const char* text) {
        QFile stale(log);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write(text);
    };
    const QStringList serverRun = {server, "--accounts", qEnvironmentVariable("PRYX_SOURCE_DIR") + "/scripts/demo-accounts.txt",
                                   "--smtp-port", "0"};
    // A server that says where it listens at once, and one that says it a second late.
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "a server that says its address late" : "a server that says its address at once");
        leaveOldLog("Listening on http://127.0.0.1:1\nReceiving mail on 127.0.0.1 port 2\n");
        const HeldLog held(log);
        ASSERT_TRUE(held.Held()) << "the old log could not be held: " << std::strerror(errno);
        const QString url = start(late ? QStringList{"bash", "-c", "sleep 1; exec \"$0\" \"$@\""} + serverRun : serverRun);
        ASSERT_TRUE(url.startsWith("http://127.0.0.1:")) << url.toStdString();
        EXPECT_NE(url, "http://127.0.0.1:1");
        QFile now(log);
        ASSERT_TRUE(now.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(now.readAll()).startsWith("Listening on " + url + "\n"));
    }
    // A server that ends without a word leaves no address, the old log's included.
    leaveOldLog("Listening on http://127.0.0.1:1\n");
    const HeldLog held(log);
    ASSERT_TRUE(held.Held()) << std::strerror(errno);
    EXPECT_EQ(start({"false"}), QString());
}

} // namespace run_script_test
