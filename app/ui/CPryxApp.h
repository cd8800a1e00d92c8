#pragma once
// The application object: start-up in its fixed order, the nine window templates,
// opening windows by kind and files by extension, the application's commands, the
// unattended update run ("-U") and shutdown.
#include "appservices/core/PryxAppBase.h"
#include "platform/core/CommandTarget.h"
#include "platform/core/Prompts.h"

#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CDocTemplate;
class CMainFrame;
class DialogsAskedToEnd;
class ForcedEndWatch;
class StopSignals;

class CPryxApp : public CPryxAppBase, public CommandTarget {
public:
    CPryxApp();
    ~CPryxApp() override;

    // Start-up; `arguments` is the command line without the program name. False when the
    // program cannot start; true also when it closes at once (Cancel, unattended run).
    bool InitInstance(const QStringList& arguments);
    // After the main frame closed: log-off, window state. Returns the process exit code.
    int ExitInstance();
    // The program's whole run as main() starts it once the application object exists: the
    // start, the event loop until the main window goes, the end. Returns the exit code.
    int Run(const QStringList& arguments);
    // From now on SIGTERM, SIGHUP and SIGINT (a logout or shutdown, the terminal closed,
    // Ctrl+C) end the program as File > Exit does, keeping what Exit keeps. Given during the
    // start, the step under way ends as its own way out does (the log-on's Cancel, the tip's
    // close, the start-up update's Cancel) and no further step runs.
    void EndOnStopSignals();
    // A stop signal's close is under way.
    bool SessionEnding() const { return m_bSessionEnding; }
    // How long, on the waits' clock (prompts::SetWaitClock), a stop signal's close waits for
    // what holds it back (a loop that code of a window turns and nothing asks to end) before
    // it ends every loop where it stands and closes from the main loop. A wait the user sees
    // (a save waiting, its box on screen, for another copy to let go of the folder) is never
    // cut: the time counts from when its box went.
    static constexpr int kEndingBoundMs = 5000;
    // Once the close ended every loop (what each window holds saved first, as the close saves
    // it), how long in real time it waits for the main loop to run again. Code that never
    // comes back to it (a loop it enters again and again, a wait that never ends) then has the
    // process end where it stands, saving nothing more, with status 128 + the signal's number,
    // as a shell says a program the signal ended. Tests shorten it.
    static inline int s_nForcedEndBoundMs = 5000;
    // The last resort, for a close that never finishes whatever the program's thread is doing
    // (blocked when the signal came, or in a loop entered after the main loop came back, as in
    // the close itself): from the signal's arrival, in real time, the process ends where it
    // stands with status 128 + the signal's number. Above the longest close the program's own
    // bounds allow should each of them run out in one close (the wait above and the one after
    // it, the farewell, the waits for an update check, a portfolio's writer, the workers and
    // the pages let go, the log-off: about 44 s), below a session manager's 90 s; a wait the
    // user sees starts it again once its box goes, and so does a job of the program's own
    // (programending::Job), which ends by itself at its next step. Tests shorten it.
    static inline int s_nLastResortBoundMs = 60000;
    // Said on screen when a stop signal's close could not keep a window's work without the
    // user (a question only the user may answer, a folder that could not be written): the
    // program stays open with that work.
    static constexpr const char* kNotEnded =
        "The program was told to end (by a logout, a shutdown or a stop signal) but stays open: the work of a "
        "window could not be saved without you. Save it or close its window, then end the program.";
    // The box said then: kNotEnded, the windows that kept their work (their titles), and what
    // was said meanwhile with nobody there to answer, with the answer each question took.
    static QString NotEndedText(const QStringList& windows, const std::vector<prompts::EndingPrompts::Said>& said);

    void OnFileNew() override;
    // The first registered template whose document name equals `name` (case-sensitive).
    CDocTemplate* FindDocTemplate(const QString& name) const;
    // The template registered first for the file's extension, or null.
    CDocTemplate* FindTemplateForFile(const QString& path) const;
    // Opens a file in the window kind of its extension; false when no kind takes it.
    bool OpenDocumentFile(const QString& path);

    // True when the whole command line is "-U", ignoring case.
    static bool IsUnattendedCommandLine(const QStringList& arguments);

    CMainFrame* MainFrame() const;
    const std::vector<std::unique_ptr<CDocTemplate>>& Templates() const { return m_templates; }

    // Replaceable steps (tests, and the subsystems that bring the real ones).
    // The log-on dialog: returns its result; `updateMode` for the unattended run.
    std::function<int(bool updateMode)> m_runLogin;
    // The Online Update sheet at start-up or in the unattended run; true when it succeeded.
    // Not set: nothing runs (the online services register it).
    static void SetOnlineUpdateRunner(std::function<bool(bool startup)> runner);
    // The program's own runner: at start-up and in "-U" the sheet runs modally with its
    // automatic start; otherwise (the Updates command) it opens without blocking.
    static bool RunOnlineUpdateSheet(bool startup);
    // Milliseconds before the automatic start of the sheet's run.
    static inline int s_nUpdateAutoStartMs = 2000;
    int m_nSplashMs = 1500;
    // The main frame's pause after "Good Bye." at closing (ms).
    int m_nClosePauseMs = 1000;

    // Window-kind templates (the HTML template is registered but not kept).
    CDocTemplate* m_pCYTemplate = nullptr;
    CDocTemplate* m_pQLTemplate = nullptr;
    CDocTemplate* m_pGVTemplate = nullptr;
    CDocTemplate* m_pChartTemplate = nullptr;
    CDocTemplate* m_pPortTemplate = nullptr;
    CDocTemplate* m_pReportTemplate = nullptr;
    CDocTemplate* m_pWhatsNewTemplate = nullptr;
    CDocTemplate* m_pAlertTemplate = nullptr;

    bool m_bUnattended = false;
    int m_nExitCode = 0;

    // Application commands.
    void OnAppAbout();
    void OnWelcomePage();
    void OnGoToWebWindow();
    void OnNewsletter();
    void OnOpenTickerList();
    void OnOpenChart();
    int OnRestorePortfolio();
    void OnWorkOffline();
    void OnHelp();
    // F1: the guide at the section of the window in front (its kind's help context, the
    // framework's resource help id 0x20000 + the window's resource), else at its contents.
    void OnWindowHelp();
    static constexpr int kWindowHelpBase = 0x20000;
    void OnOnlineTutorial();
    // The title of the program's help window (the Help menu's name for it).
    static constexpr const char* kHelpWindowTitle = "Marrowby Tallyvane Help";
    // The help window and the tutorial's window while they are open.
    QObject* HelpView() const { return m_helpView; }
    QObject* TutorialView() const { return m_tutorialView; }
    // The tip dialog from tip `firstTip`; stores the tip shown and the start-up choice.
    int RunTipOfTheDay(int firstTip, bool fromMenu);
    // The tips file: the install folder's, else the one installed beside the program.
    QString TipsFilePath() const;
    void OnPreferences();
    void OnPrintSetup();

private:
    void RegisterDocTemplates();
    void RegisterCommands();
    void ShowSplash();
    bool RunUnattendedUpdate();
    bool RunOnlineUpdate(bool startup);
    int RunLoginDialog(bool updateMode);
    QString WelcomePageUrl() const;
    void CloseMainFrame();
    void OnStopSignal(int signal);
    // Whether a stop signal came, the signals that came so far handed on first.
    bool StopSeen();
    void CloseForSessionEnd();
    // What the close keeps: every window's work it can save, then the windows' state and the
    // settings. Before every loop is ended where it stands, the close may never come to it.
    void KeepBeforeEndingLoops();
    // The settings that the end of the program writes (ExitInstance).
    void KeepSettings();
    void EndSessionEnding();
    // Shows `page` in the web window kept in `window`: the open one, navigated there and
    // brought to the front, or a new one titled `title`.
    void ShowInOwnWindow(QPointer<QObject>& window, const QString& page, const QString& title);
    // Shows `page` in the help window, lent to the modal `dialog` until it closes so that it
    // can be read and scrolled while the dialog runs.
    void ShowHelpOverDialog(QWidget* dialog, const QString& page);

    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
    QPointer<QObject> m_helpView;
    QPointer<QObject> m_tutorialView;
    // Run Tutorial chosen in the start-up tip: the tutorial opens once the start-up's own
    // windows (the welcome page) are open, so that it is the one in front.
    bool m_bTutorialAfterStart = false;
    std::unique_ptr<StopSignals> m_stopSignals;
    // InitInstance is under way: a stop signal's close waits until it has returned.
    bool m_bStarting = false;
    bool m_bSessionEnding = false;
    // When the close of a stop signal was first held back, on the waits' clock, since the last
    // wait the user saw.
    std::optional<qint64> m_endingHeldSince;
    // The close ended every loop of the program to go on: it waits for the main loop to run
    // again (Run).
    bool m_bLoopsEnded = false;
    // The signal that began the close, for the status of an end forced where it stands.
    int m_nEndingSignal = 0;
    // Ends the process unless the main loop runs again within s_nForcedEndBoundMs.
    std::unique_ptr<ForcedEndWatch> m_forcedEndWatch;
    // While the session ends nobody may be at the screen: each question takes its default
    // answer and is written to standard error. A wait for another program is shown as ever,
    // and goes on until that program is done.
    prompts::EndingPrompts m_endingPrompts;
    prompts::PromptService* m_promptsBeforeEnding = nullptr;
    // Dialogs the ending asked to go that stayed (a run of theirs ending first): not asked
    // again while they stay on screen.
    std::unique_ptr<DialogsAskedToEnd> m_askedToEnd;
};
