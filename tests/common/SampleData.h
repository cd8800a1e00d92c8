#pragma once
// The sample market written by pryx-sampledata, for the tests that read it.
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace testutil {

// Runs pryx-sampledata with `args`, writing into "data" of a new temporary folder.
// Null, with the generator's complaint printed, when it fails or takes longer than
// `timeoutMs` (times PRYX_TEST_SLOWDOWN when that is set).
std::unique_ptr<QTemporaryDir> WriteSampleData(const QStringList& args, int timeoutMs = 300000);

// The same, written once per test program for each `args` and kept until the program
// ends: the suites that read the same sample market share it (they write their own files
// elsewhere). Null when the generator failed.
const QTemporaryDir* SharedSampleData(const QStringList& args, int timeoutMs = 300000);

} // namespace testutil
