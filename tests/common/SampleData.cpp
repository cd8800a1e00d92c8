/*
 * Runs the sample data generator as a separate process into a temporary folder, and keeps one
 * result per argument list for callers that share it.
 */
#include "tests/common/SampleData.h"

#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <map>

namespace testutil {

std::unique_ptr<QTemporaryDir> WriteSampleData(const QStringList& args, int timeoutMs)
{
    auto dir = std::make_unique<QTemporaryDir>();
    QProcess generator;
    generator.start(qEnvironmentVariable("PRYX_BINARY_DIR") + QStringLiteral("/tools/sampledata/pryx-sampledata"),
                    QStringList{QStringLiteral("--out"), dir->filePath(QStringLiteral("data")), QStringLiteral("--no-sync")} + args);
    // Under a sanitizer the generator runs many times slower; the scripts that build one
    // say how much (PRYX_TEST_SLOWDOWN).
    const int slowdown = std::max(1, qEnvironmentVariableIntValue("PRYX_TEST_SLOWDOWN"));
    // An unset slowdown counts as 1; with 3, a timeout of 300000 ms becomes 900000.
    const bool ok = generator.waitForFinished(timeoutMs * slowdown) && generator.exitStatus() == QProcess::NormalExit &&
                    generator.exitCode() == 0;
    if (!ok) {
        std::fprintf(stderr, "pryx-sampledata %s failed: %s\n", qPrintable(args.join(QLatin1Char(' '))),
                     generator.readAllStandardError().constData());
        // The process object goes before the folder, so a generator still running is killed before
        // its files are removed.
        return nullptr;
    }
    return dir;
}

const QTemporaryDir* SharedSampleData(const QStringList& args, int timeoutMs)
{
    // A failure is kept as null too, so the same arguments are not tried again.
    static std::map<QStringList, std::unique_ptr<QTemporaryDir>> written;
    auto it = written.find(args);
    if (it == written.end())
        it = written.emplace(args, WriteSampleData(args, timeoutMs)).first;
    return it->second.get();
}

} // namespace testutil
