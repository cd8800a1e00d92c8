#pragma once
// What the window tests of the whole program share: the program started as the tests
// start it, with nothing in the way (no splash screen, no tip of the day, the log-on
// answered "Work Offline").
#include "tests/common/ScriptedPrompts.h"

#include <QApplication>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

class CMainFrame;
class QAction;
class CPryxApp;
class Profile;

namespace apptest {

// Points the user profile at `profileDir`/user.ini and writes there the folders the
// program starts with: installed files in `profileDir`, temporary ones in its Temp, the data in
// `dataDir` (and the price histories in `timeSeriesDir` when it is given), the main window
// not maximised. Returns the profile for the test's own settings.
Profile& WriteProfileFolders(const QString& profileDir, const QString& dataDir, const QString& timeSeriesDir = {});

// A portfolio of one account in `dataDir`: a portfolio window opened on it comes up as it
// is, where an empty portfolio starts the New Account wizard.
bool WriteOneAccountPortfolio(const QString& dataDir);

// Who answers the program's message boxes.
enum class Prompts {
    Program, // InitInstance installs the program's own (the test replaces them when it needs)
    Test     // the ScriptedPrompts the test installed stay in place
};

// A program that is not yet started, on the user profile in use: no splash screen, no tip
// of the day (the profile says none at start-up), the log-on dialog answered with Work
// Offline; not online, not logged on, no update due at start-up; the last window closing
// does not quit; the main frame pauses only briefly after its farewell at closing.
std::unique_ptr<CPryxApp> NewApp(Prompts prompts);

// A main frame of `app` made without InitInstance, not yet shown, with no pause after
// its farewell at closing. The caller deletes it.
CMainFrame* NewMainFrame(CPryxApp& app);

// Closes `frame` as File > Exit does and deletes it; a program update offered at the close
// is declined. Returns how often it was offered.
int ExitCountingUpdateOffers(CMainFrame* frame);

// Runs the event loop until `done` is true (true), or for at most `ms` (false).
bool PumpUntil(const std::function<bool()>& done, int ms = 30000);

// The first widget of type T that shows, the event loop run until one does (`ms` at most);
// null when none did.
template <class T>
T* PumpUntilShown(int ms = 30000)
{
    T* shown = nullptr;
    PumpUntil(
        [&] {
            for (QWidget* w : QApplication::allWidgets())
                if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) {
                    shown = t;
                    return true;
                }
            return false;
        },
        ms);
    return shown;
}

// Closes every window (first, so that no activation reaches a main frame being
// destroyed), the main frame and the program, uninstalls the prompt service, and writes
// what the user profile still holds to its file.
void CloseApp(std::unique_ptr<CPryxApp>& app);

// Every command item of the main frame's menu bar by its path ("&Edit/F&ormat/Cells..."),
// brought up to date first.
std::map<QString, QAction*> MenuBarItems(CMainFrame* frame);

} // namespace apptest
