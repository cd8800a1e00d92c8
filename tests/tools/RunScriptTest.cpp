// scripts/run.sh starts the program on the sample data. Its build step builds what the
// program and its demo run, and leaves the tests and benchmarks to scripts/test.sh.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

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

} // namespace run_script_test
