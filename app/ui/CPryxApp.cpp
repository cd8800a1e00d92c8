#include "app/ui/CPryxApp.h"

#include <QQuickWindow>

#include "app/ui/CAboutDlg.h"
#include "app/ui/CAlertView.h"
#include "app/ui/CChildFrame.h"
#include "app/ui/CHTMLView.h"
#include "app/ui/CInternetPreferences.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/CMyTips.h"
#include "app/ui/CWhatsNewView.h"
#include "app/ui/MainFrameListServices.h"
#include "appservices/core/AppSettings.h"
#include "appservices/core/WebPolicy.h"
#include "chart/core/CTechDoc.h"
#include "chart/ui/CTechChildFrame.h"
#include "chart/ui/CTechView.h"
#include "chart/ui/ChartViewCommands.h"
#include "companydb/core/DatasetArchive.h"
#include "companydb/core/ListCommands.h"
#include "companydb/ui/CCustomizeColumns.h"
#include "companydb/ui/CExport.h"
#include "companydb/ui/CQLView.h"
#include "companydb/ui/CSearchByNameDlg.h"
#include "companydb/ui/CSearchByTickerDlg.h"
#include "companydb/ui/CStatisticsDlg.h"
#include "companydb/ui/CompanyListTemplate.h"
#include "indicators/core/IndicatorCatalog.h"
#include "online/core/CLoginModel.h"
#include "online/core/IntradayDownload.h"
#include "online/core/OnlineFlags.h"
#include "online/core/OnlineUpdate.h"
#include "online/core/ZipWrappers.h"
#include "online/ui/CLoginDlg.h"
#include "platform/core/Help.h"
#include "platform/core/Profile.h"
#include "platform/core/ProgramEnding.h"
#include "platform/core/Prompts.h"
#include "platform/core/SafeSave.h"
#include "platform/core/SetRecovery.h"
#include "platform/core/Secrets.h"
#include "platform/core/StopSignals.h"
#include "platform/ui/CDocTemplate.h"
#include "platform/ui/CMDIChildWnd.h"
#include "platform/ui/GridPrinting.h"
#include "platform/ui/HelpPopups.h"
#include "platform/ui/QtPrompts.h"
#include "platform/ui/TitleFit.h"
#include "portfolio/core/PortfolioBackup.h"
#include "portfolio/core/PortfolioModel.h"
#include "portfolio/ui/CPortForm.h"
#include "portfolio/ui/CPortView.h"
#include "portfolio/ui/PortfolioWindow.h"
#include "reports/ui/AlertCommands.h"
#include "reports/ui/CFundamentalChartWnd.h"
#include "reports/ui/CReportView.h"
#include "reports/ui/PagePrintJob.h"
#include "resources/core/CommandIds.h"
#include "resources/core/MenuData.h"
#include "screening/ui/ScreeningCommands.h"
#include "screening/ui/TickerListCommands.h"
#include "screening/ui/ViewScreening.h"
#include "userfields/ui/CUserDlg.h"

#include <algorithm>
#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QDialog>
#include <QScopeGuard>
#include <QScreen>
#include <QSplashScreen>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

std::function<bool(bool)> g_onlineUpdateRunner;
prompts::QtPrompts g_qtPrompts;
prompts::UnattendedPrompts g_unattendedPrompts;

// The services this program installs (and only these it removes at the end).
bool IsOwnPrompts(const prompts::PromptService* service)
{
    return service == &g_qtPrompts || service == &g_unattendedPrompts;
}

secrets::KeychainStore g_keyring;

const QString kTaskNeedsConnection = QStringLiteral("This task requires that you have an internet connection.");
constexpr int kDefaultHelp = 57671;  // the framework's default help (F1 where no context applies)
const QString kSettingsSection = QStringLiteral("Settings");

struct TemplateDef {
    int docType;
    int resourceId;
    const char* docString; // window title, document name, new-file name, filter name, extension, type id, type name
};

// Registration order: HTML, C&Y, Q&L, G&V, Chart, Port, Report, WhatsNew, Alert.
const TemplateDef kTemplates[] = {
    {doctype::HTML, res::IDR_HTMLTYPE, "\nHTML\nHTML\nhtml Files (*.htm)\n.htm\nhtml.Document\nMarrowby Document"},
    {doctype::CY, res::IDR_CYTYPE, "\nC&Y\nC&Y\nC&Y Files (*.pdf)\n.pdf\nC&Y.Document\nMarrowby Document"},
    {doctype::QL, res::IDR_QLTYPE, kCompanyListDocString},
    {doctype::GV, res::IDR_GVTYPE, "\nG&V\nG&V\nG&V Files (*.pdf)\n.pdf\nG&V.Document\nMarrowby  Document"},
    {doctype::Chart, res::IDR_CHARTTYPE, "\nChart\nChart\nChart Files (*.cht)\n.cht\nChart.Document\nMarrowby Document"},
    {doctype::Port, res::IDR_PORTTYPE, "\nPort\nPort\nPortfolio Files (*.pfl)\n.pfl\nPortfolio.Document\nMarrowby Document"},
    {doctype::Report, res::IDR_REPORTTYPE, "\nReport\nReport\nReport Files (*.rpt)\n.rpt\nReport.Document\nMarrowby Document"},
    {doctype::WhatsNew, res::IDR_WHATSNEWTYPE, "\nWhatsNew\nWhatsNew\nWhatsNew Files (*.htm)\n.htm\nWhatsNew.Document\nMarrowby Document"},
    {doctype::Alert, res::IDR_ALERTTYPE, "\nAlert\nAlert\nAlert Files (*.alt)\n.alt\nAlert.Document\nMarrowby Document"},
};


// Ends the splash screen's wait on the first click or key press it receives.
class SplashDismissal : public QObject {
public:
    explicit SplashDismissal(QEventLoop& loop) : m_loop(loop) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::NonClientAreaMouseButtonPress:
            m_loop.quit();
            return true;
        default:
            return false;
        }
    }

private:
    QEventLoop& m_loop;
};

} // namespace

// Dialogs the ending asked to go that stayed (a run of theirs ending first): each is asked
// once while it stays on screen. One hidden meanwhile (its run ended, another begun at once)
// is asked again when it shows again, or the close would wait on it for good.
class DialogsAskedToEnd : public QObject {
public:
    bool Holds(const QDialog* dialog) const
    {
        return std::ranges::any_of(m_dialogs, [dialog](const QPointer<QDialog>& d) { return d.data() == dialog; });
    }
    void Add(QDialog* dialog)
    {
        std::erase_if(m_dialogs, [](const QPointer<QDialog>& d) { return !d; });
        m_dialogs.emplace_back(dialog);
        dialog->installEventFilter(this);
    }
    void Clear()
    {
        for (const QPointer<QDialog>& dialog : m_dialogs)
            if (dialog)
                dialog->removeEventFilter(this);
        m_dialogs.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide) {
            watched->removeEventFilter(this);
            std::erase_if(m_dialogs, [watched](const QPointer<QDialog>& d) { return !d || d.data() == watched; });
        }
        return false;
    }

private:
    std::vector<QPointer<QDialog>> m_dialogs;
};

// The last resort of a close that ended every loop: unless it goes (the main loop runs again)
// within `boundMs`, its thread ends the process where it stands with `status`. It touches
// nothing of the program's, whose thread may be anywhere: what the close keeps was saved
// before, and a file that was being written is left whole or not at all under its name (each
// is written to a temporary file renamed over it once complete).
class ForcedEndWatch {
public:
    ForcedEndWatch(int boundMs, int status)
    {
        std::snprintf(m_said, sizeof m_said,
                      "What was under way did not come back within %d s of its end: the program ends where it stands, "
                      "with what it had saved.\n",
                      (boundMs + 999) / 1000);
        m_thread = std::thread([this, boundMs, status] {
            std::unique_lock lock(m_mutex);
            if (m_back.wait_for(lock, std::chrono::milliseconds(boundMs), [this] { return m_gone; }))
                return;
            // No stdio: the program's thread may hold its lock.
            (void)!::write(STDERR_FILENO, m_said, std::strlen(m_said));
            ::_exit(status);
        });
    }
    ~ForcedEndWatch()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_gone = true;
        }
        m_back.notify_all();
        m_thread.join();
    }
    ForcedEndWatch(const ForcedEndWatch&) = delete;
    ForcedEndWatch& operator=(const ForcedEndWatch&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_back;
    bool m_gone = false;
    char m_said[200] = {};
    std::thread m_thread;
};

CPryxApp::CPryxApp() : m_askedToEnd(std::make_unique<DialogsAskedToEnd>())
{
    // Web pages are drawn into their windows like any other widget. Composed by the graphics
    // card instead, a single web page would make every repaint anywhere in the main window
    // (the portfolio's ticker strip 25 times a second) recompose the whole window. A
    // QT_QUICK_BACKEND set by the user still wins.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && QQuickWindow::graphicsApi() != QSGRendererInterface::Software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    g_strTestServer.clear();
    m_runLogin = [this](bool updateMode) { return RunLoginDialog(updateMode); };
    RegisterCommands();
}

CPryxApp::~CPryxApp()
{
    programending::SetSignalCheck({});
    m_stopSignals.reset();
    EndSessionEnding();
    HelpPopups::OnUnansweredF1({});
    help::SetOpener({});
    portfolio::PortfolioModel::SetBeep({});
}

void CPryxApp::SetOnlineUpdateRunner(std::function<bool(bool)> runner) { g_onlineUpdateRunner = std::move(runner); }

bool CPryxApp::IsUnattendedCommandLine(const QStringList& arguments)
{
    return arguments.join(QLatin1Char(' ')).compare(QLatin1String("-U"), Qt::CaseInsensitive) == 0;
}

CMainFrame* CPryxApp::MainFrame() const { return CMainFrame::Get(); }

bool CPryxApp::InitInstance(const QStringList& arguments)
{
    m_bUnattended = IsUnattendedCommandLine(arguments);
    // A stop signal during the start ends the step under way as its own way out does (see
    // EndNestedLoops) and lets no further step run; with the main window made, the close it
    // asked for follows from the main loop, else the program just ends.
    m_bStarting = true;
    const auto started = qScopeGuard([this] { m_bStarting = false; });
    const auto stopped = [this] {
        if (!StopSeen())
            return false;
        if (!MainFrame())
            CloseMainFrame();
        return true;
    };
    // With nobody at the screen, what the start says of the user's files is said again at the
    // next start with a window.
    safesave::NoteWhatIsSaid(!m_bUnattended);
    // Help pages open in the one help window; asked for from a modal dialog (a property
    // sheet's Help, F1 in a dialog) that window is lent to the dialog while it runs.
    help::SetOpener([this](const QString& page) {
        if (QWidget* modal = QApplication::activeModalWidget())
            ShowHelpOverDialog(modal, page);
        else
            ShowInOwnWindow(m_helpView, page, QString::fromLatin1(kHelpWindowTitle));
    });
    // F1 in a dialog without help of its own: the help of the window it was opened over.
    HelpPopups::OnUnansweredF1([this](QWidget*) { OnWindowHelp(); });
    // A portfolio transaction whose key no longer carries its date sounds the system beep.
    portfolio::PortfolioModel::SetBeep([] { QApplication::beep(); });
    // No dialog narrower than its title: the title bar would cut it.
    titlefit::Install();
    // With nobody at the screen every question takes its default and goes to standard error.
    // A service already in place stays, as a keyring store does below: whoever runs the
    // program inside its own process answers its questions.
    if (prompts::PromptService* previous = prompts::Install(
            m_bUnattended ? static_cast<prompts::PromptService*>(&g_unattendedPrompts) : &g_qtPrompts))
        prompts::Install(previous);
    // Saved passwords live in the system keyring (a store already in place, a test's, stays).
    if (secrets::SecretStore* previous = secrets::Install(&g_keyring))
        secrets::Install(previous);
    m_QLWindowOpen = 0;

    LoadSettings(m_settings, Profile::User(), Profile::Machine());
    CInternetPreferences::SetLogOnRunner([this] { return m_runLogin && m_runLogin(false) == CLoginModel::IDOK; });
    ShowSplash();
    const StartupValues startup = ReadStartupSettings(m_settings, Profile::User());
    m_ShowMaximized = startup.showMaximized;
    if (stopped())
        return true;
    // The user's own folders exist from the first start, so the file choosers of
    // filters, column views, ticker lists and charts open in them.
    QStringList unfinished;
    QStringList completed;
    std::vector<safesave::SetAside> setAside;
    // The key that marks the journals of this user's sets as theirs lives beside their settings.
    safesave::SetKeyFile(QFileInfo(Profile::User().FileName()).absoluteDir().filePath(QLatin1String(safesave::kKeyFileName)));
    // What the start says is noted as said once it has been shown (a stop while its box is on
    // the screen leaves it to be said again).
    safesave::HoldWhatIsSaid();
    // A key others could read was set aside and made anew (or cannot be had): said once, here.
    if (const QString keyNote = safesave::TakeKeyNote(); !keyNote.isEmpty())
        unfinished << keyNote;
    for (const QString& folder : {m_settings.dataFolder, m_settings.tempFolder, m_settings.filterFolder,
                                  m_settings.viewFolder, m_settings.listFolder, m_settings.chartFolder}) {
        QDir().mkpath(folder);
        // What saves cut short by a kill left there (a 2 MB copy of static.kwd, say).
        safesave::RemoveStaleTemporaries(folder);
        // A set of files (a portfolio save or restore, an Online Update, a Load Dataset) that a stop cut short is
        // finished or undone before anything reads them, and said once; one that a file of
        // someone else's or a later change makes unsafe is refused.
        QString message;
        QString notes;
        safesave::FinishInterruptedPlacements(folder, &message, &notes, &setAside);
        if (!message.isEmpty())
            unfinished << message;
        if (!notes.isEmpty())
            completed << notes;
    }
    // Those refused are said together, a line each when there are several.
    if (!setAside.empty())
        unfinished << safesave::SetAsideText(setAside);
    if (!unfinished.isEmpty() || !completed.isEmpty())
        prompts::Show((unfinished + completed).join(QLatin1Char('\n')), {}, prompts::Buttons::Ok,
                      unfinished.isEmpty() ? prompts::Icon::Information : prompts::Icon::Warning);
    if (stopped())
        return true;
    // What earlier releases of the program left of a change of the data files cut short: an
    // Online Update in its fixed staging folder is carried through (or undone), and brings
    // static.kwd up to date, before anything reads the data; the tables of a Load Dataset
    // are kept where the user sees them; the folder intraday prices were unpacked in goes.
    QString interrupted;
    if (onlineupdate::FinishEarlierReleaseInstall(m_settings.dataFolder, &interrupted) && interrupted.isEmpty())
        dailymerge::MergeDataFolder(m_settings.dataFolder);
    dataset::KeepTablesOfEarlierLoads(m_settings.dataFolder, &interrupted);
    intraday::RemoveEarlierStaging(m_settings.dataFolder, &interrupted);
    if (!interrupted.isEmpty())
        prompts::Show(interrupted, {}, prompts::Buttons::Ok, prompts::Icon::Warning);
    // Stopped while a box was up, what it said is said again at the next start.
    if (stopped())
        return true;
    safesave::NoteWhatWasShown();

    RegisterDocTemplates();
    m_DocType = doctype::None;
    m_ReportPage = -1;

    auto* frame = new CMainFrame;
    frame->SetAppTarget(this);
    frame->m_nClosePauseMs = m_nClosePauseMs;
    if (m_ShowMaximized)
    {
        // Without a window manager "maximised" means nothing; fill the screen ourselves.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            frame->setGeometry(screen->availableGeometry());
        frame->showMaximized();
    }
    else
        frame->show();

    // The framework's shell command: files open in the kind of their extension; an empty
    // command line asks for a new window, which opens nothing while DocType is -1.
    if (!m_bUnattended) {
        bool anyFile = false;
        for (const QString& arg : arguments) {
            if (arg.startsWith(QLatin1Char('-')) || arg.startsWith(QLatin1Char('/')) ? !QFileInfo::exists(arg) : false)
                continue;
            anyFile = true;
            if (stopped())
                return true;
            OpenDocumentFile(arg);
        }
        if (!anyFile)
            OnFileNew();
    }

    if (m_bUnattended) {
        RunUnattendedUpdate();
        CloseMainFrame();
        return true;
    }

    if (stopped())
        return true;
    if (m_runLogin(false) == CLoginModel::IDCANCEL) {
        // Cancelled by a stop signal: the close the signal asked for follows.
        if (!SessionEnding())
            CloseMainFrame();
        return true;
    }
    if (stopped())
        return true;

    frame->LoadCompanyList();
    frame->ReadDataFileDates(0);
    frame->ReadControlFile();
    if (stopped())
        return true;
    // Data missing or stale: the Online Update, unless the user chose to work offline,
    // where it could only ask to connect.
    if (g_bRunUpdateAtStart) {
        if (g_bOnline)
            RunOnlineUpdate(true);
        g_bRunUpdateAtStart = 0;
    }
    if (stopped())
        return true;
    frame->update();
    frame->ShowDefaultBars();
    // Offline no check comes: the pane says so from the start, also while the tip is up.
    if (!g_bOnline)
        frame->ShowDataDateEntry();

    Profile& user = Profile::User();
    m_TipToShow = user.GetInt(QStringLiteral("SampleTip"), QStringLiteral("CurrentTip"), 0) + 1;
    m_ShowTipsAtStartup = user.GetInt(QStringLiteral("SampleTip"), QStringLiteral("ShowAtStartup"), 1);
    if (m_ShowTipsAtStartup)
        RunTipOfTheDay(m_TipToShow, false);
    if (stopped())
        return true;

    frame->StartTimers();
    if (g_bOnline)
        OpenWebPage(WelcomePageUrl());
    if (std::exchange(m_bTutorialAfterStart, false))
        OnOnlineTutorial();
    return true;
}

int CPryxApp::ExitInstance()
{
    m_forcedEndWatch.reset();
    // The session ends on the server, but the program does not linger on its answer.
    if (g_bOnline)
        CLoginModel::LogOff(m_settings, CLoginModel::kExitLogOffBoundMs);
    KeepSettings();
    EndSessionEnding();
    if (IsOwnPrompts(&prompts::Service()))
        prompts::Install(nullptr);
    if (&secrets::Store() == &g_keyring)
        secrets::Install(nullptr);
    // A page whose print the ending stopped before the web engine had taken up its layout
    // goes once the engine has, while the event loop still turns: deleted before, or left to
    // the engine's own end, it brings the engine down. An engine that hangs is not waited
    // for: everything is saved by now, and the program ends without going through the engine.
    if (!LetReleasedPagesGo(kReleasedPagesBoundMs)) {
        std::fputs("The web engine did not let go of a page it was to lay out for a print: the program ends without waiting for it.\n", stderr);
        std::fflush(nullptr);
        ::_exit(m_nExitCode);
    }
    return m_nExitCode;
}

int CPryxApp::Run(const QStringList& arguments)
{
    // A logout, a shutdown, a closed terminal or Ctrl+C ends the program as Exit does, from
    // the start on (the handlers hand a signal on from the next turn of an event loop, a
    // dialog's included). The unattended update's set of files stays whole by itself under a
    // kill, and a scheduler that stops it means it.
    if (!IsUnattendedCommandLine(arguments))
        EndOnStopSignals();
    if (!InitInstance(arguments))
        return 1;
    // The program ends with its main window, even while another window of it is still open
    // on the desktop (quitting only when the last window closes would leave it running).
    if (CMainFrame* frame = MainFrame())
        QObject::connect(frame, &QObject::destroyed, qApp, &QCoreApplication::quit);
    // Run again when a stop signal's close ended every loop to go on (CloseForSessionEnd):
    // the close runs from here.
    do {
        m_bLoopsEnded = false;
        QApplication::exec();
        m_forcedEndWatch.reset();
    } while (m_bLoopsEnded && MainFrame());
    return ExitInstance();
}

void CPryxApp::EndOnStopSignals()
{
    if (!m_stopSignals)
    {
        m_stopSignals = std::make_unique<StopSignals>([this](int signal) { OnStopSignal(signal); });
        // A job of the program's own (an archive, a load of a dataset) keeps the event loop
        // from running, and so the close from beginning: it hears of the signal at its next
        // step, ends there and then lets the close run.
        programending::SetSignalCheck([this] { StopSeen(); });
        // Neither a wait the user sees nor a job of the program's own is what the last resort
        // is for: each ends by itself, and the time counts again from then.
        m_stopSignals->EndWithin(s_nLastResortBoundMs, [] { return prompts::SeenWaits() > 0 || programending::JobRunning(); },
                                 QStringLiteral("The program did not finish ending within %1 s of the stop signal: the program ends where "
                                                "it stands, with what it had saved.\n")
                                     .arg((s_nLastResortBoundMs + 999) / 1000)
                                     .toStdString());
    }
}

bool CPryxApp::StopSeen()
{
    if (m_stopSignals)
        m_stopSignals->DeliverNow();
    return m_bSessionEnding;
}

namespace {
// Ends what runs a loop of its own inside the main one, so that the close can run from the
// main loop: a menu (a submenu first) goes as Escape would take it away, choosing nothing;
// a dialog goes as its Cancel would, with what it was about left as it was. A box that
// waits for another program to let go of a folder stays: what waits there (a save) is done
// as soon as that program is, and the close follows. A dialog that stays when asked is
// kept in `asked`, and asked no more while it stays on screen.
void EndNestedLoops(DialogsAskedToEnd& asked)
{
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        if (QApplication::activePopupWidget() == popup)
            break;  // one that will not close: no loop around it
    }
    // Guarded: ending one may delete another.
    std::vector<QPointer<QDialog>> dialogs;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w))
            dialogs.emplace_back(dialog);
    for (const QPointer<QDialog>& dialog : dialogs) {
        if (!dialog || !dialog->isVisible() || prompts::IsWaitBox(dialog) || asked.Holds(dialog))
            continue;
        dialog->reject();
        if (dialog && dialog->isVisible())
            asked.Add(dialog);
    }
}
} // namespace

void CPryxApp::OnStopSignal(int signal)
{
    CMainFrame* frame = MainFrame();
    // A second signal while the first one's close is under way: that close goes on, and
    // its saves are never cut short.
    if (m_bSessionEnding || (!frame && !m_bStarting))
        return;
    m_bSessionEnding = true;
    m_nEndingSignal = signal;
    // Bounded from the signal's arrival already; also from here for one a stand-down let go.
    m_stopSignals->Arm(signal);
    m_endingHeldSince.reset();
    // The name in the words of the rest of the line, whatever the locale (strsignal translates).
    std::fprintf(stderr, "%s: the program ends as File > Exit does.\n", sigdescr_np(signal));
    // A print under way stops at its page; a dialog refuses nothing to be mended.
    programending::SetUnderway(true);
    // Also an Exit already under way asks nobody from here on.
    if (frame)
        frame->SetSessionEnding(true);
    m_promptsBeforeEnding = prompts::Install(&m_endingPrompts);
    m_endingPrompts.ShowWaitsWith(m_promptsBeforeEnding);
    m_endingPrompts.TakeSaid();  // an earlier stop's, already told
    // The close runs once the main loop is back, never inside a menu's or a dialog's own.
    // Before the main window is made the start ends by itself, there being nothing to close.
    EndNestedLoops(*m_askedToEnd);
    if (frame)
        QTimer::singleShot(0, frame, [this] { CloseForSessionEnd(); });
}

void CPryxApp::CloseForSessionEnd()
{
    CMainFrame* frame = MainFrame();
    if (!frame)
        return;
    // Still inside a loop of its own (a wait for a folder, a dialog that was not done yet,
    // one that what was ended opened in its place), inside work that turns the event loop
    // itself (a print ending its page), or the start still under way (a start-up update's
    // run ending): looked at again a moment later.
    const auto lookAgain = [this, frame] { QTimer::singleShot(50, frame, [this] { CloseForSessionEnd(); }); };
    const bool inLoop = m_bStarting || QThread::currentThread()->loopLevel() > 1;
    if (m_bLoopsEnded || inLoop || programending::Running() > 0) {
        EndNestedLoops(*m_askedToEnd);
        // Every loop was told to end: the close goes on once the main loop runs again.
        if (m_bLoopsEnded) {
            lookAgain();
            return;
        }
        // A save that waits for another copy of the program, its box on screen, ends when that
        // copy lets go or the user cancels it: the bound counts from when no such wait is left.
        const qint64 now = prompts::WaitClockNow();
        if (!m_endingHeldSince || prompts::SeenWaits() > 0)
            m_endingHeldSince = now;
        if (now - *m_endingHeldSince < kEndingBoundMs) {
            lookAgain();
            return;
        }
        if (inLoop) {
            // What holds the close turns a loop that nothing asks to end (work in a window that
            // never said so): every loop ends where it stands, each caller going on from its
            // own, and the close runs once the main loop runs again. An Exit under way ends the
            // program itself, each of its waits bounded.
            if (!frame->IsClosing()) {
                std::fprintf(stderr, "What was under way did not end within %d s: it is ended where it stands.\n", kEndingBoundMs / 1000);
                // Saved first: code that never comes back from where it is ended (a loop it
                // enters again, a wait that never ends) keeps the close from ever running.
                KeepBeforeEndingLoops();
                m_bLoopsEnded = true;
                QCoreApplication::exit(0);
                m_forcedEndWatch = std::make_unique<ForcedEndWatch>(s_nForcedEndBoundMs, 128 + m_nEndingSignal);
            }
            lookAgain();
            return;
        }
        // Work still running by itself, none of it waiting in a loop: the close stops it, as
        // Exit does.
    }
    // An Exit under way ends the program itself.
    if (frame->IsClosing())
        return;
    if (frame->close())
        return;
    // A window whose work could not be saved (a new chart has no file to go to; the
    // portfolio's folder could not be written): the program stays, with that work, for
    // whoever is still there.
    std::fputs("The program did not end: the work of a window could not be saved without you.\n", stderr);
    frame->SetSessionEnding(false);
    m_stopSignals->StandDown();
    const std::vector<prompts::EndingPrompts::Said> said = m_endingPrompts.TakeSaid();
    EndSessionEnding();
    // Said on screen too, to whoever comes back to it: which window, and why.
    prompts::Show(NotEndedText(frame->NotSaved(), said), QString(), prompts::Buttons::Ok, prompts::Icon::Warning);
}

void CPryxApp::KeepBeforeEndingLoops()
{
    CMainFrame* frame = MainFrame();
    frame->SaveAllModified(true);
    frame->KeepWindowState();
    KeepSettings();
}

void CPryxApp::KeepSettings()
{
    Profile::User().WriteInt(kSettingsSection, QStringLiteral("ShowMaximized"), m_ShowMaximized);
    Profile::User().Sync();
}

QString CPryxApp::NotEndedText(const QStringList& windows, const std::vector<prompts::EndingPrompts::Said>& said)
{
    QString text = QString::fromLatin1(kNotEnded);
    QStringList named = windows;
    named.removeAll(QString());
    if (!named.isEmpty())
        text += QStringLiteral("\n\nNot saved: %1.").arg(named.join(QStringLiteral(", ")));
    if (said.empty())
        return text;
    text += QStringLiteral("\n\nSaid while the program was ending, with nobody there to answer:");
    for (const prompts::EndingPrompts::Said& s : said) {
        text += QStringLiteral("\n\n") + (s.message.caption.isEmpty() ? s.message.text : s.message.caption + QStringLiteral(": ") + s.message.text);
        if (s.message.buttons != prompts::Buttons::Ok)
            text += QStringLiteral("\nAnswered: %1.").arg(prompts::AnswerName(s.answer));
    }
    return text;
}

void CPryxApp::EndSessionEnding()
{
    if (!m_bSessionEnding)
        return;
    m_bSessionEnding = false;
    programending::SetUnderway(false);
    m_askedToEnd->Clear();
    if (&prompts::Service() == &m_endingPrompts)
        prompts::Install(m_promptsBeforeEnding);
    m_promptsBeforeEnding = nullptr;
    m_endingPrompts.ShowWaitsWith(nullptr);
}

bool CPryxApp::RunUnattendedUpdate()
{
    const int result = m_runLogin(true);
    if (result != CLoginModel::IDOK) {
        prompts::Error(QStringLiteral("The unattended update could not log on; no update was made."));
        m_nExitCode = 1;
        return false;
    }
    // The update compares the archives with the stamps of control_2.kwc, and the frame
    // writes them back when it closes: read them first.
    if (CMainFrame* frame = MainFrame()) {
        frame->ReadDataFileDates(0);
        frame->ReadControlFile();
    }
    if (!RunOnlineUpdate(true)) {
        m_nExitCode = 1;
        return false;
    }
    m_nExitCode = 0;
    return true;
}

bool CPryxApp::RunOnlineUpdate(bool startup)
{
    if (!g_onlineUpdateRunner) {
        if (m_bUnattended)
            prompts::Error(QStringLiteral("The Online Update is not available in this version."));
        return false;
    }
    return g_onlineUpdateRunner(startup);
}

int CPryxApp::RunLoginDialog(bool updateMode)
{
    CLoginDlg dlg(m_settings, Profile::User());
    dlg.m_bAutoConnect = updateMode;
    const int result = dlg.DoModal();
    if (updateMode && result != CLoginModel::IDOK)
        prompts::Error(dlg.Model().m_strStatus.trimmed());
    return result;
}

void CPryxApp::CloseMainFrame()
{
    // Posted, so the event loop is running when the frame closes and the program ends.
    if (CMainFrame* frame = MainFrame())
        QTimer::singleShot(0, frame, [frame] { frame->close(); });
    else
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void CPryxApp::ShowSplash()
{
    if (m_nSplashMs <= 0)
        return;
    QPixmap picture(420, 240);
    picture.fill(QColor(0, 102, 102));
    {
        QPainter p(&picture);
        p.setPen(Qt::white);
        QFont f = p.font();
        f.setPointSize(20);
        f.setBold(true);
        p.setFont(f);
        p.drawText(picture.rect(), Qt::AlignCenter, resources::String(res::IDR_MAINFRAME));
        // The subscriber's name and organisation, right-aligned at the upper right.
        const QRect client = picture.rect();
        QRect text(client.width() * 5 / 7, client.height() / 11, client.width() - client.width() / 50 - client.width() * 5 / 7,
                   client.height() - client.height() / 11);
        QFont small(QStringLiteral("Arial"));
        small.setPixelSize(10);
        p.setFont(small);
        const Profile& user = Profile::User();
        const QString owner = user.GetString(kSettingsSection, QStringLiteral("RegisteredOwner"), QStringLiteral("Preferred Subscriber"));
        const QString organisation = user.GetString(kSettingsSection, QStringLiteral("RegisteredOrganization"));
        p.drawText(text, Qt::AlignRight | Qt::AlignTop, owner);
        if (!organisation.isEmpty()) {
            text.setTop(text.top() + p.fontMetrics().height());
            p.drawText(text, Qt::AlignRight | Qt::AlignTop, organisation);
        }
    }
    QSplashScreen splash(picture);
    splash.show();
    // It closes by itself after its time, or at once on a click or a key press.
    QEventLoop loop;
    QTimer::singleShot(m_nSplashMs, &loop, &QEventLoop::quit);
    SplashDismissal dismissal(loop);
    splash.installEventFilter(&dismissal);
    splash.activateWindow();
    // The program ending meanwhile closes it at once, as a click would.
    const programending::Work work([&loop] { QTimer::singleShot(0, &loop, &QEventLoop::quit); });
    loop.exec();
    splash.close();
}

namespace {
// Six window kinds sit in the shared child frame with the data dates in its status bar.
CDocTemplate::FrameFactory ChildFrameFactory(int kind)
{
    switch (kind) {
    case doctype::HTML: case doctype::CY: case doctype::GV: case doctype::Report: case doctype::WhatsNew: case doctype::Alert:
        return [] { return new CChildFrame; };
    default:
        return nullptr;
    }
}
} // namespace

namespace {
// The status-bar prompts of the Indicators menu: the two second-security indicators say what
// they insert.
QString IndicatorPrompt(int id)
{
    switch (id) {
    case 37021: return QStringLiteral("Insert new index");
    case 37052: return QStringLiteral("Insert new security");
    default: return {};
    }
}

// The company list's Reports menu: the Profile Report and its pages.
MenuItem ReportsMenu()
{
    const char* const texts[] = {"&Snapshot...", "&Balance Sheet...", "&Income Statement...", "&Historical...", "&Earnings...",
                                 "&Analyst's Commentary...", "S&upplement...", "&Fund Ownership"};
    MenuItem menu{0, QStringLiteral("&Reports"), {}, {}};
    menu.items.push_back(MenuItem{CQLView::kCmdProfileReport, QStringLiteral("&Profile Report..."), {},
                                  QStringLiteral("Profile Report of the current company")});
    menu.items.push_back(MenuItem{listcmd::kReportGenerator, QStringLiteral("&Report Generator..."), {},
                                  QStringLiteral("Print the reports of the selected companies")});
    menu.items.push_back(MenuItem{listcmd::kChartsDialog, QStringLiteral("&Charts...\tF6"), {},
                                  QStringLiteral("Chart fundamentals of up to ten securities")});
    menu.items.push_back(MenuItem{});
    for (size_t i = 0; i < CQLView::kReportPageCommands.size(); ++i)
        menu.items.push_back(MenuItem{CQLView::kReportPageCommands[i], QString::fromUtf8(texts[i]), {}, {}});
    menu.items.push_back(MenuItem{});
    menu.items.push_back(MenuItem{listcmd::kSurveyPage, QStringLiteral("Sur&vey Page..."), {}, {}});
    menu.items.push_back(MenuItem{listcmd::kComparison, QStringLiteral("&Comparison Report..."), {}, {}});
    menu.items.push_back(MenuItem{});
    for (MenuItem& item : alertcommands::MenuItems()) {
        if (item.IsPopup()) // the calendars: the publisher's economic calendar with them
            item.items.push_back(MenuItem{listcmd::kEconomicCalendar, QStringLiteral("E&conomic"), {}, {}});
        menu.items.push_back(std::move(item));
    }
    return menu;
}

// "Reset List" of the Tools menu has no handler and shows disabled; the toolbar's
// "Reset ticker list" button is the working command.
constexpr int kResetListMenuItem = 35931;

// The company list's menu: the frame's menu with the list's own File, Edit, View, Tools,
// Reports and List items.
std::vector<MenuItem> CompanyListMenu(std::vector<MenuItem> menu)
{
    auto item = [](int id, const char* text) { return MenuItem{id, QString::fromUtf8(text), {}, {}}; };
    auto popup = [](const char* text, std::vector<MenuItem> items) {
        return MenuItem{0, QString::fromUtf8(text), std::move(items), {}};
    };
    auto find = [&menu](const QString& text) -> MenuItem* {
        for (MenuItem& m : menu)
            if (m.IsPopup() && m.text == text)
                return &m;
        return nullptr;
    };
    // File: the exports and the dataset commands after New and Open, then printing and
    // the price update before the frame's own items.
    if (MenuItem* file = find(QStringLiteral("&File"))) {
        auto& items = file->items;
        std::vector<MenuItem> extra = exportcommands::FileMenuItems();
        extra.insert(extra.begin(), MenuItem{});
        for (MenuItem m : {MenuItem{}, item(CQLView::kCmdPrint, "&Print..."),
                           item(CQLView::kCmdPrintPreview, "Prin&t Preview..."), item(CQLView::kCmdPageSetup, "Pa&ge Setup..."),
                           item(CQLView::kCmdPrinterSetup, "Printer Set&up..."), MenuItem{},
                           item(listcmd::kUpdateNow, "&Update Now")})
            extra.push_back(std::move(m));
        items.insert(items.begin() + std::min<size_t>(2, items.size()), extra.begin(), extra.end());
        for (MenuItem& m : items)
            if (m.id == cmd::ID_PREFERENCES)
                m.text = QStringLiteral("Pre&ferences...");
    }
    if (MenuItem* view = find(QStringLiteral("&View"))) {
        view->items.push_back(MenuItem{});
        view->items.push_back(item(CCustomizeColumns::kCommand, "&Customize Column Set..."));
    }
    size_t at = std::min<size_t>(1, menu.size());
    menu.insert(menu.begin() + at++,
                popup("&Edit", {item(CSearchByNameDlg::kCommand, "&Search By Name...\tF7"),
                                item(CSearchByTickerDlg::kCommand, "Search By Ticker...\tF8"),
                                item(listcmd::kEditTickerList, "&Ticker List"), MenuItem{},
                                popup("F&ormat", {item(listcmd::kFormatCells, "Cells..."),
                                                  item(CQLView::kCmdColumnWidth, "Column Width..."),
                                                  item(CQLView::kCmdRowHeight, "Row Height...")})}));
    at = std::min<size_t>(at + 1, menu.size()); // after View
    std::vector<MenuItem> tools = ViewScreening::MenuItems(cmd::ID_LOAD_FILTER_RUN);
    for (MenuItem m : {MenuItem{}, item(listcmd::kChartsDialog, "&Charts...\tF6"),
                       item(CStatisticsDlg::kCommand, "S&tatistics...\tF9"),
                       item(listcmd::kUserFields, "&User-Defined Fields...\tF10"), MenuItem{}, item(kResetListMenuItem, "Reset List")})
        tools.push_back(std::move(m));
    menu.insert(menu.begin() + at++, popup("&Tools", std::move(tools)));
    menu.insert(menu.begin() + std::min(at++, menu.size()), ReportsMenu());
    // Sorting, preset screens and ticker lists of the company list.
    menu.insert(menu.begin() + std::min(at, menu.size()),
                popup("&List", {item(screening::kCmdSort, "&Sort...\tF4"),
                                MenuItem{0, QStringLiteral("&Quick Filter"), screening::QuickFilterMenu(), {}}, MenuItem{},
                                item(screening::kCmdOpenList, "&Open List..."), item(screening::kCmdSaveList, "&Save List...")}));
    return menu;
}
} // namespace

void CPryxApp::RegisterDocTemplates()
{
    static MainFrameListServices listServices;
    InstallListServices(&listServices);
    InstallChartWindow(); // business charts open in their own window
    CQLView::SetScreenRunner(&screening::ApplyScreenByName);
    std::vector<MenuItem> listMenu = CompanyListMenu(resources::Menu(res::IDR_MAINFRAME));
    resources::SetMenu(res::IDR_QLTYPE, std::move(listMenu));
    RegisterReportWindows(res::IDR_REPORTTYPE, res::IDR_MAINFRAME);
    resources::SetMenu(res::IDR_PORTTYPE, PortfolioMenu(resources::Menu(res::IDR_MAINFRAME)));
    // The web windows and the publication pages share the browser's menu.
    for (int id : {res::IDR_HTMLTYPE, res::IDR_CYTYPE, res::IDR_GVTYPE})
        resources::SetMenu(id, WebWindowMenu(resources::Menu(res::IDR_MAINFRAME)));
    resources::SetMenu(res::IDR_ALERTTYPE, AlertWindowMenu(resources::Menu(res::IDR_MAINFRAME)));
    // The chart window's Indicators menu: one item for each indicator that has a menu text.
    std::vector<MenuItem> chartMenu = resources::Menu(res::IDR_MAINFRAME);
    std::vector<MenuItem> indicatorItems{MenuItem{36050, QStringLiteral("&Overlay Indicator..."), {}, {}}, MenuItem{}};
    for (const indicators::IndicatorInfo& info : indicators::Catalog())
        if (*info.menuText)
            indicatorItems.push_back(MenuItem{info.id, QString::fromLatin1(info.menuText), {}, IndicatorPrompt(info.id)});
    chartMenu.insert(chartMenu.begin() + std::min<size_t>(2, chartMenu.size()),
                     MenuItem{0, QStringLiteral("&Indicators"), std::move(indicatorItems), {}});
    // The Line Study menu: the drawing tools, the Fibonacci and Gann ones in popups of their own.
    std::vector<MenuItem> studyItems, fibItems, gannItems;
    for (const auto& [id, text] : CTechView::LineStudyMenuEntries()) {
        if (id >= 36125 && id <= 36128)
            fibItems.push_back(MenuItem{id, text, {}, {}});
        else if (id >= 36129 && id <= 36131)
            gannItems.push_back(MenuItem{id, text, {}, {}});
        else
            studyItems.push_back(MenuItem{id, text, {}, {}});
    }
    studyItems.push_back(MenuItem{36124, QStringLiteral("Raff Regression"), {}, {}});
    studyItems.push_back(MenuItem{});
    studyItems.push_back(MenuItem{0, QStringLiteral("Fibonacci Studies"), std::move(fibItems), {}});
    studyItems.push_back(MenuItem{0, QStringLiteral("Gann Studies"), std::move(gannItems), {}});
    chartMenu.insert(chartMenu.begin() + std::min<size_t>(3, chartMenu.size()),
                     MenuItem{0, QStringLiteral("Line Study"), std::move(studyItems), {}});
    // The chart window's File menu mails the chart ("Send...") after its print commands.
    if (!chartMenu.empty() && chartMenu.front().IsPopup()) {
        std::vector<MenuItem>& file = chartMenu.front().items;
        auto at = std::find_if(file.begin(), file.end(), [](const MenuItem& m) { return m.id == cmd::ID_FILE_PRINT; });
        while (at != file.end() && !at->IsSeparator())
            ++at;
        file.insert(at, MenuItem{chartview::kSendMail, QStringLiteral("Se&nd..."), {}, {}});
    }
    chartMenu.insert(chartMenu.begin() + std::min<size_t>(4, chartMenu.size()), chartview::ChartMenu());
    chartMenu.insert(chartMenu.begin() + std::min<size_t>(5, chartMenu.size()), chartview::FormatMenu());
    resources::SetMenu(res::IDR_CHARTTYPE, std::move(chartMenu));
    std::vector<Accelerator> keys = resources::Accelerators(res::IDR_MAINFRAME);
    for (const Accelerator& key : ViewScreening::AcceleratorKeys())
        if (std::none_of(keys.begin(), keys.end(), [&key](const Accelerator& k) { return k.id == key.id; }))
            keys.push_back(key);
    // The company list's function keys. F6 is the frame's next-pane key, which no window
    // here handles; the list's Charts takes it, as the list's own table did over the frame's.
    const Accelerator listKeys[] = {{listcmd::kChartsDialog, QStringLiteral("F6")},
                                    {CSearchByNameDlg::kCommand, QStringLiteral("F7")},
                                    {CSearchByTickerDlg::kCommand, QStringLiteral("F8")},
                                    {CStatisticsDlg::kCommand, QStringLiteral("F9")}};
    for (const Accelerator& key : listKeys) {
        std::erase_if(keys, [&key](const Accelerator& k) { return k.keys == key.keys; });
        if (std::none_of(keys.begin(), keys.end(), [&key](const Accelerator& k) { return k.id == key.id; }))
            keys.push_back(key);
    }
    resources::SetAccelerators(res::IDR_MAINFRAME, std::move(keys));
    m_templates.clear();
    for (const TemplateDef& def : kTemplates) {
        const int kind = def.docType;
        std::unique_ptr<CDocTemplate> t;
        if (kind == doctype::Report)
            t = std::make_unique<CDocTemplate>(def.resourceId, QString::fromLatin1(def.docString), CreateReportDocument,
                                               ChildFrameFactory(kind), CreateReportView);
        else if (kind == doctype::QL)
            t = CreateCompanyListTemplate([](CQLView& list) {
                ViewScreening::InstallCommands(list, cmd::ID_LOAD_FILTER_RUN);
                screening::AttachListCommands(list);
                userfields::AttachUserFieldCommands(list);
                alertcommands::Attach(list);
            });
        else if (kind == doctype::HTML)
            t = std::make_unique<CDocTemplate>(def.resourceId, QString::fromLatin1(def.docString), CreateHTMLDocument,
                                               ChildFrameFactory(kind), CreateHTMLView);
        else if (kind == doctype::Alert || kind == doctype::WhatsNew)
            t = std::make_unique<CDocTemplate>(def.resourceId, QString::fromLatin1(def.docString), CreateHTMLDocument,
                                               ChildFrameFactory(kind),
                                               kind == doctype::Alert ? CreateAlertView : CreateWhatsNewView);
        else if (kind == doctype::CY)
            t = std::make_unique<CDocTemplate>(def.resourceId, QString::fromLatin1(def.docString), CreateHTMLDocument,
                                               ChildFrameFactory(kind), CreateCYView);
        else if (kind == doctype::GV)
            t = std::make_unique<CDocTemplate>(def.resourceId, QString::fromLatin1(def.docString), CreateHTMLDocument,
                                               ChildFrameFactory(kind), CreateGVView);
        else if (kind == doctype::Port) {
            CPortView::SetCompanyListProvider([]() -> const CompanyList* {
                return CMainFrame::Get() ? &CMainFrame::Get()->Companies() : nullptr;
            });
            t = std::make_unique<CDocTemplate>(def.resourceId, QString::fromLatin1(def.docString),
                                               CreatePortfolioDocument, ChildFrameFactory(kind), CreatePortfolioView);
        }
        else // doctype::Chart: every other kind of the table has its branch above
            t = std::make_unique<CDocTemplate>(
                def.resourceId, QString::fromLatin1(def.docString), [] { return std::make_unique<CTechDoc>(); },
                [] { return new CTechChildFrame; },
                [](CDocument& doc) -> QWidget* { return new CTechView(static_cast<CTechDoc&>(doc)); });
        CDocTemplate* p = t.get();
        switch (kind) {
        case doctype::CY: m_pCYTemplate = p; break;
        case doctype::QL: m_pQLTemplate = p; break;
        case doctype::GV: m_pGVTemplate = p; break;
        case doctype::Chart: m_pChartTemplate = p; break;
        case doctype::Port: m_pPortTemplate = p; break;
        case doctype::Report: m_pReportTemplate = p; break;
        case doctype::WhatsNew: m_pWhatsNewTemplate = p; break;
        case doctype::Alert: m_pAlertTemplate = p; break;
        default: break;
        }
        m_templates.push_back(std::move(t));
    }
}

CDocTemplate* CPryxApp::FindDocTemplate(const QString& name) const
{
    for (const auto& t : m_templates)
        if (t->GetDocString(CDocTemplate::docName) == name)
            return t.get();
    return nullptr;
}

CDocTemplate* CPryxApp::FindTemplateForFile(const QString& path) const
{
    const QString suffix = QStringLiteral(".") + QFileInfo(path).suffix();
    for (const auto& t : m_templates)
        if (suffix.compare(t->GetDocString(CDocTemplate::filterExt), Qt::CaseInsensitive) == 0)
            return t.get();
    return nullptr;
}

bool CPryxApp::OpenDocumentFile(const QString& path)
{
    CDocTemplate* t = FindTemplateForFile(path);
    if (!t || !QFileInfo::exists(path)) {
        prompts::Error(QStringLiteral("Cannot open file %1").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    // The portfolio lives in the data folder, whichever file named it: a second window over
    // it would save its older copy over the first window's changes.
    if (t == m_pPortTemplate)
        if (CMainFrame* frame = MainFrame()) {
            frame->NewPortfolioWindow();
            return true;
        }
    m_strNextUrl = QFileInfo(path).absoluteFilePath();
    return t->OpenDocumentFile(QFileInfo(path).absoluteFilePath()) != nullptr;
}

void CPryxApp::OnFileNew()
{
    const QString name = doctype::DocumentName(m_DocType);
    if (name.isEmpty())
        return;
    if (CDocTemplate* t = FindDocTemplate(name)) {
        t->OpenDocumentFile(QString());
        return;
    }
    // No templates (core use without windows): the registered opener, if any.
    if (m_templates.empty())
        CPryxAppBase::OnFileNew();
}

QString CPryxApp::WelcomePageUrl() const
{
    return web::WelcomePageUrl(m_settings.homePage);
}

void CPryxApp::RegisterCommands()
{
    OnCommand(cmd::ID_APP_ABOUT, [this] { OnAppAbout(); });
    OnCommand(cmd::ID_FILE_NEW, [this] { OnFileNew(); });
    OnCommand(cmd::ID_WELCOME_PAGE, [this] { OnWelcomePage(); });
    OnCommand(cmd::ID_GO_TO_WEB, [this] { OnGoToWebWindow(); });
    OnCommand(cmd::ID_NEWSLETTER, [this] { OnNewsletter(); });
    OnCommand(cmd::ID_OPEN_TICKER_LIST, [this] { OnOpenTickerList(); });
    OnCommand(cmd::ID_OPEN_CHART, [this] { OnOpenChart(); });
    OnCommand(cmd::ID_RESTORE_PORTFOLIO, [this] { OnRestorePortfolio(); });
    OnCommand(cmd::ID_WORK_OFFLINE, [this] { OnWorkOffline(); });
    OnUpdate(cmd::ID_WORK_OFFLINE, [](CmdUI& ui) { ui.SetCheck(g_bOnline == 0); });
    OnCommand(cmd::ID_HELP_FINDER, [this] { OnHelp(); });
    OnCommand(cmd::ID_HELP_INDEX, [this] { OnHelp(); });
    OnCommand(cmd::ID_HELP, [this] { OnWindowHelp(); });
    OnCommand(kDefaultHelp, [this] { OnHelp(); });
    OnCommand(cmd::ID_ONLINE_TUTORIAL, [this] { OnOnlineTutorial(); });
    OnCommand(cmd::ID_TIP_OF_THE_DAY, [this] { RunTipOfTheDay(1, true); });
    OnCommand(cmd::ID_PREFERENCES, [this] { OnPreferences(); });
    OnCommand(cmd::ID_FILE_PRINT_SETUP, [this] { OnPrintSetup(); });
    OnCommand(cmd::ID_UPDATES, [this] { RunOnlineUpdate(false); });
    OnUpdate(cmd::ID_UPDATES, [](CmdUI& ui) { ui.Enable(bool(g_onlineUpdateRunner)); });
    OnCommand(cmd::ID_APP_EXIT, [this] {
        if (CMainFrame* frame = MainFrame())
            frame->close();
    });
}

void CPryxApp::OnAppAbout()
{
    CAboutDlg dlg(MainFrame());
    dlg.exec();
}

void CPryxApp::OnWelcomePage()
{
    if (!g_bOnline) {
        prompts::Info(kTaskNeedsConnection);
        return;
    }
    OpenWebPage(WelcomePageUrl());
}

void CPryxApp::OnGoToWebWindow()
{
    if (!g_bOnline) {
        prompts::Info(kTaskNeedsConnection);
        return;
    }
    OpenWebPage(Profile::User().GetString(kSettingsSection, QStringLiteral("HomePage"), m_settings.homePage));
}

void CPryxApp::OnNewsletter()
{
    const QString path = AppSettings::Join(m_settings.documentsFolder, QStringLiteral("Newsletter.pdf"));
    if (CMainFrame* frame = MainFrame())
        frame->OpenDocumentOnce(path);
    else
        OpenWebPage(path);
}

void CPryxApp::OnOpenTickerList()
{
    prompts::FileRequest r;
    r.caption = QStringLiteral("Open Custom Ticker List");
    r.filter = QStringLiteral("Ticker Lists (*.kwt)|*.kwt|All Files (*.*)|*.*||");
    r.directory = m_settings.listFolder;
    const QString path = prompts::Service().OpenFile(r);
    if (path.isEmpty())
        return;
    m_DocType = doctype::QL;
    if (CDocTemplate* t = FindDocTemplate(QStringLiteral("Q&L")))
        t->OpenDocumentFile(path);
}

void CPryxApp::OnOpenChart()
{
    prompts::FileRequest r;
    r.caption = QStringLiteral("Load Chart");
    r.filter = QStringLiteral("Charts (*.cht)|*.cht|All Files (*.*)|*.*||");
    r.directory = m_settings.chartFolder;
    const QString path = prompts::Service().OpenFile(r);
    if (path.isEmpty())
        return;
    m_DocType = doctype::Chart;
    if (CDocTemplate* t = FindDocTemplate(QStringLiteral("Chart")))
        t->OpenDocumentFile(path);
}

int CPryxApp::OnRestorePortfolio()
{
    // With the portfolio window open, its own restore replaces what it shows.
    if (CMainFrame* frame = CMainFrame::Get())
        for (QMdiSubWindow* sub : frame->MdiArea()->subWindowList())
            if (auto* child = qobject_cast<CMDIChildWnd*>(sub))
                if (auto* form = qobject_cast<CPortForm*>(child->GetActiveView())) {
                    frame->MdiArea()->setActiveSubWindow(sub);
                    const int restored = form->View()->RestorePortfolio();
                    return restored == 1 ? 0 : (restored == 0 ? 1 : restored);
                }
    prompts::FileRequest r;
    r.caption = QStringLiteral("Restore Portfolio");
    r.filter = QStringLiteral("Restore Files (*.mrw)|*.mrw|All Files (*.*)|*.*||");
    r.directory = m_settings.dataFolder;
    const QString archive = prompts::Service().OpenFile(r);
    // Cancel or a missing archive changes nothing in the data folder.
    int result = -1;
    if (!archive.isEmpty() && QFileInfo::exists(archive)) {
        // The archive is checked whole before anything in the data folder changes.
        const Result restored = portfolio::RestorePortfolio(m_settings.dataFolder, archive);
        result = 0;
        if (!restored) {
            prompts::Error(restored.message);
            result = 1;
        } else {
            prompts::Show(QString::fromLatin1(portfolio::kRestored).arg(QDir::toNativeSeparators(archive)));
        }
    }
    // Whatever the result, the portfolio window opens on what is there now.
    m_DocType = doctype::Port;
    if (CDocTemplate* t = FindDocTemplate(QStringLiteral("Port")))
        t->OpenDocumentFile(QString());
    return result;
}

void CPryxApp::OnWorkOffline()
{
    if (g_bLoggedOn) {
        CLoginModel::LogOff(m_settings);
        g_bOnline = g_bOnline ? 0 : 1;
    } else {
        const int result = m_runLogin(false);
        if (result == CLoginModel::IDCANCEL) {
            // "Do you wish to close application?" was answered Yes: the program ends.
            CloseMainFrame();
            return;
        }
        if (result != CLoginModel::IDOK)
            return;
    }
    Profile::User().WriteInt(kSettingsSection, QStringLiteral("Connection"), g_bOnline ? 1 : 0);
    Profile::User().Sync();
    if (CMainFrame* frame = MainFrame()) {
        if (g_bOnline)
            frame->ResumeDownloadThreads();
        else
            frame->SuspendDownloadThreads();
    }
}

void CPryxApp::OnHelp()
{
    // Help pages are local HTML below the install folder.
    help::ShowContext(m_settings.installFolder, 0);
}

void CPryxApp::OnWindowHelp()
{
    int windowContext = 0;
    if (CMainFrame* frame = MainFrame())
        if (CMDIChildWnd* child = frame->MDIGetActive(); child && child->GetDocTemplate())
            windowContext = kWindowHelpBase + child->GetDocTemplate()->ResourceId();
    help::ShowContext(m_settings.installFolder, windowContext);
}

QString CPryxApp::TipsFilePath() const
{
    const QString own = m_settings.InstallPath(QStringLiteral("tod.tip"));
    if (!m_settings.installFolder.trimmed().isEmpty() && QFileInfo::exists(own))
        return own;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/pryx/tod.tip"));
}

int CPryxApp::RunTipOfTheDay(int firstTip, bool fromMenu)
{
    Profile& user = Profile::User();
    CMyTips tips(TipsFilePath(), firstTip, user.GetInt(QStringLiteral("SampleTip"), QStringLiteral("ShowAtStartup"), 1) != 0, MainFrame());
    const int code = tips.exec();
    user.WriteInt(QStringLiteral("SampleTip"), QStringLiteral("CurrentTip"), tips.CurrentTip());
    user.WriteInt(QStringLiteral("SampleTip"), QStringLiteral("ShowAtStartup"), tips.ShowAtStartup() ? 1 : 0);
    user.Sync();
    m_ShowTipsAtStartup = tips.ShowAtStartup() ? 1 : 0;
    if (code == CMyTips::kRunTutorial) {
        m_strNextTitle = QStringLiteral("Online Tutorial");
        // At start-up the welcome page is still to come: the tutorial follows it.
        if (fromMenu)
            OnOnlineTutorial();
        else
            m_bTutorialAfterStart = true;
    }
    return code;
}

void CPryxApp::OnPreferences()
{
    CInternetPreferences::SetLogOnRunner([this] { return m_runLogin && m_runLogin(false) == CLoginModel::IDOK; });
    CInternetPreferences sheet(QStringLiteral("Preferences"), CInternetPreferences::kAll, MainFrame());
    sheet.exec();
}

void CPryxApp::OnOnlineTutorial()
{
    QString folder = m_settings.installFolder;
    while (folder.endsWith(QLatin1Char(' ')))
        folder.chop(1);
    ShowInOwnWindow(m_tutorialView, AppSettings::Join(folder, QStringLiteral("Tutorial/index.htm")), QStringLiteral("Online Tutorial"));
}

void CPryxApp::ShowInOwnWindow(QPointer<QObject>& window, const QString& page, const QString& title)
{
    auto* view = qobject_cast<CHTMLView*>(window.data());
    const QUrl url = web::UrlFromAddress(page);
    if (url.isLocalFile() && !QFileInfo(url.toLocalFile()).isFile()) {
        prompts::Error(QStringLiteral("Cannot open file %1").arg(QDir::toNativeSeparators(url.toLocalFile())));
        return;
    }
    if (!view) {
        const QPointer<QObject> before = m_pCurrentWebView;
        m_DocType = doctype::HTML;
        m_strNextUrl = page;
        m_strNextTitle = title;
        OnFileNew();
        if (m_pCurrentWebView != before)
            window = m_pCurrentWebView;
        return;
    }
    view->Navigate(page);
    view->BringToFront();
}

namespace {

// While a modal dialog runs, the help window is a window of the dialog's own: still a window
// of its own on the desktop, but no longer behind the dialog's modality. A dialog opened
// over that one takes it over until it closes. It goes back to its place in the main window
// when the first dialog closes, or is closed there when the user closed it meanwhile.
class HelpLoan : public QObject {
public:
    HelpLoan(QWidget* dialog, CHTMLView* view, QMdiSubWindow* home)
        : QObject(view), m_view(view), m_home(home)
    {
        const QRect placed = home->isVisible() ? QRect(home->mapToGlobal(QPoint(0, 0)), home->size()) : QRect();
        const QString title = home->windowTitle();
        // The view leaves its place and nothing else: the window's client (the view above the
        // data-date status bar) stays in the window. Taken out of the window with the view,
        // the client would be left a window of its own on the desktop, which also kept the
        // program running after its main window closed.
        m_slot = view->parentWidget();
        if (m_slot == home) {
            home->setWidget(nullptr);
        } else if (auto* box = m_slot ? qobject_cast<QBoxLayout*>(m_slot->layout()) : nullptr) {
            m_index = box->indexOf(view);
            if (m_index >= 0)
                m_stretch = box->stretch(m_index);
        }
        // The other windows stay as they were: hidden, the maximised window in front would
        // leave the next one in its normal place, the area no longer maximised.
        QMdiArea* area = home->mdiArea();
        m_states = WindowStates(area);
        m_wasMaximized = home->isMaximized();
        home->hide();
        home->setWindowTitle(title);
        if (area && m_wasMaximized) {
            const QList<QMdiSubWindow*> stacked = area->subWindowList(QMdiArea::StackingOrder);
            for (auto it = stacked.rbegin(); it != stacked.rend(); ++it)
                if ((*it)->isVisible()) {
                    if (!(*it)->isMaximized())
                        (*it)->showMaximized();
                    break;
                }
        }
        view->setWindowTitle(title);
        Attach(dialog);
        PlaceBeside(dialog, placed.isValid() ? placed.size() : QSize(800, 560));
        view->installEventFilter(this);
    }

    // Found by its C++ type: without a meta-object of its own, qobject_cast (and so findChild)
    // would take any child of the view, such as its PDF viewer, for a loan.
    static HelpLoan* Of(CHTMLView* view)
    {
        for (QObject* child : view->children())
            if (auto* loan = dynamic_cast<HelpLoan*>(child))
                return loan;
        return nullptr;
    }
    QWidget* Dialog() const { return m_dialogs.isEmpty() ? nullptr : m_dialogs.back().data(); }

    // A dialog opened over the one the window is lent to: the window goes to it, where it
    // stays where it is on the screen, and comes back when it closes.
    void LendTo(QWidget* dialog)
    {
        const QPoint at = m_view->pos();
        Attach(dialog);
        m_view->move(at);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched != m_view) {
            if (watched == Dialog()) {
                watched->removeEventFilter(this);
                m_dialogs.pop_back();
                DropClosedDialogs();
                if (QWidget* below = Dialog()) {
                    const QPoint at = m_view->pos();
                    Reparent(below);
                    m_view->move(at);
                    m_view->show();
                } else {
                    GiveBack(false);
                }
            }
        } else if (watched == m_view && event->type() == QEvent::Close) {
            event->ignore();
            GiveBack(true);
            return true;
        }
        return false;
    }

private:
    using States = std::vector<std::pair<QPointer<QMdiSubWindow>, Qt::WindowStates>>;

    static States WindowStates(QMdiArea* area)
    {
        States states;
        if (area)
            for (QMdiSubWindow* w : area->subWindowList())
                states.emplace_back(w, w->windowState());
        return states;
    }

    void RestoreStates()
    {
        for (const auto& [w, state] : m_states)
            if (w && w != m_home && w->isVisible() && w->windowState() != state)
                w->setWindowState(state);
    }

    // A window belonging to the dialog, which window managers keep in front of it.
    void Reparent(QWidget* dialog)
    {
        m_view->setParent(dialog, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                                      | Qt::WindowCloseButtonHint);
    }

    void Attach(QWidget* dialog)
    {
        m_dialogs.push_back(dialog);
        dialog->installEventFilter(this);
        Reparent(dialog);
    }

    // Dialogs below the top one that closed meanwhile.
    void DropClosedDialogs()
    {
        while (!m_dialogs.isEmpty() && (!m_dialogs.back() || !m_dialogs.back()->isVisible())) {
            if (m_dialogs.back())
                m_dialogs.back()->removeEventFilter(this);
            m_dialogs.pop_back();
        }
    }

    // Beside the dialog on the side with more room, narrowed to that room when it is not too
    // narrow to read; never past the screen's edges.
    void PlaceBeside(QWidget* dialog, QSize size)
    {
        const QRect screen = dialog->screen()->availableGeometry();
        const QRect owner = dialog->frameGeometry();
        const int gap = 8;
        const int right = screen.right() - owner.right() - gap;
        const int left = owner.left() - screen.left() - gap;
        const int room = std::max(left, right);
        size = size.boundedTo(screen.size() * 9 / 10);
        if (room >= 420 && room < size.width())
            size.setWidth(room);
        m_view->resize(size);
        int x = right >= left ? owner.right() + gap : owner.left() - gap - size.width();
        x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() - size.width()));
        const int y = std::clamp(owner.top(), screen.top(), std::max(screen.top(), screen.bottom() - size.height() - 32));
        m_view->move(x, y);
    }

    // Ends the loan (and this object).
    void GiveBack(bool closed)
    {
        for (const QPointer<QWidget>& dialog : std::as_const(m_dialogs))
            if (dialog)
                dialog->removeEventFilter(this);
        m_dialogs.clear();
        m_view->removeEventFilter(this);
        const QPointer<QMdiSubWindow> home = m_home;
        CHTMLView* view = m_view;
        setParent(nullptr);
        deleteLater();
        view->hide();
        if (!home) {
            view->deleteLater();
            return;
        }
        view->setParent(nullptr);
        view->DropOwnWindow();
        if (!m_slot || m_slot == home)
            home->setWidget(view);
        else if (auto* box = qobject_cast<QBoxLayout*>(m_slot->layout()); box && m_index >= 0)
            box->insertWidget(std::min(m_index, box->count()), view, m_stretch);
        else
            view->setParent(m_slot);
        view->show();
        if (closed)
            QTimer::singleShot(0, home, [home] { home->close(); });
        else {
            if (m_wasMaximized)
                home->showMaximized();
            else
                home->show();
            view->BringToFront();
            RestoreStates();
        }
    }

    QList<QPointer<QWidget>> m_dialogs;  // the dialog it is lent to last
    CHTMLView* m_view;
    QPointer<QMdiSubWindow> m_home;
    // Where the view sat in its window, and its place and stretch in that widget's layout.
    QPointer<QWidget> m_slot;
    int m_index = -1;
    int m_stretch = 0;
    // Every document window's state when the loan began.
    States m_states;
    bool m_wasMaximized = false;
};

} // namespace

void CPryxApp::ShowHelpOverDialog(QWidget* dialog, const QString& page)
{
    ShowInOwnWindow(m_helpView, page, QString::fromLatin1(kHelpWindowTitle));
    auto* view = qobject_cast<CHTMLView*>(m_helpView.data());
    if (!view)
        return;
    if (HelpLoan* loan = HelpLoan::Of(view)) {
        if (loan->Dialog() != dialog)
            loan->LendTo(dialog);
    } else {
        QMdiSubWindow* home = nullptr;
        for (QWidget* w = view->parentWidget(); w && !home; w = w->parentWidget())
            home = qobject_cast<QMdiSubWindow*>(w);
        if (!home)
            return;
        new HelpLoan(dialog, view, home);
    }
    view->show();
    view->raise();
    view->activateWindow();
}

void CPryxApp::OnPrintSetup()
{
    gridprint::RunPrinterSetup(MainFrame());
}
