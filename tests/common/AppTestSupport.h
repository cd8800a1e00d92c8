#pragma once
// What the window tests of the whole program share: the sample market written by
// pryx-sampledata, and the program started as the tests start it, with nothing in the
// way (no splash screen, no tip of the day, the log-on answered "Work Offline").
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class CPryxApp;

namespace apptest {

// Runs pryx-sampledata with `args`, writing into "data" of a new temporary folder.
// Null, with the generator's complaint printed, when it fails or takes longer than
// `timeoutMs`.
std::unique_ptr<QTemporaryDir> WriteSampleData(const QStringList& args, int timeoutMs = 300000);

// Who answers the program's message boxes.
enum class Prompts {
    Program, // InitInstance installs the program's own (the test replaces them when it needs)
    Test     // the ScriptedPrompts the test installed stay in place
};

// A program that is not yet started: no splash screen, no tip of the day, the log-on
// dialog answered with Work Offline; not online, not logged on, no update due at
// start-up; the last window closing does not quit.
std::unique_ptr<CPryxApp> NewApp(Prompts prompts);

// Closes every window (first, so that no activation reaches a main frame being
// destroyed), the main frame and the program, and uninstalls the prompt service.
void CloseApp(std::unique_ptr<CPryxApp>& app);

} // namespace apptest
