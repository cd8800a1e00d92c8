// The main frame's worker threads (intraday prices, intraday news, update check), the
// messages they send to the frame, and the program update offer.
#include "app/ui/CMainFrame.h"
#include "appservices/core/AppSettings.h"
#include "appservices/core/CTextToSpeech.h"
#include "appservices/core/PryxAppBase.h"
#include "companydb/core/IntradayPrices.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLView.h"
#include "online/core/ControlFile.h"
#include "online/core/OnlineFlags.h"
#include "online/core/ProgramUpdate.h"
#include "online/core/ServerAddressing.h"
#include "online/core/WorkerThread.h"
#include "online/ui/CAutoUpdate.h"
#include "online/ui/WorkerPrompt.h"
#include "platform/core/PostToThread.h"
#include "platform/core/Profile.h"
#include "platform/core/ProgramEnding.h"
#include "platform/core/Prompts.h"
#include "platform/ui/MyStatusBar.h"

#include <QDebug>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDockWidget>
#include <QEvent>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QLocale>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <thread>
#include <vector>

namespace {
constexpr int kUpdateTaskIndex = 7;
const QString kCheckingForUpdates = QStringLiteral("Checking for Updates...");

// The update check's notice goes when the check ends; what another thread said meanwhile
// (intraday prices that did not come) stays for the user to read.
void EndCheckingNotice(MyStatusBar& bar, const QString& replacement)
{
    const QString shown = bar.MessageText();
    if (shown == kCheckingForUpdates || shown.isEmpty() || shown == MyStatusBar::IdleMessage())
        bar.SetMessageText(replacement);
}

// On the user-interface thread, which owns the lists' tables (their grids read them at
// any time): the prices of a cycle merged into each open list and its user-defined
// fields recomputed, then the alerts they raised written.
void ApplyIntradayPrices(CMainFrame& mainFrame, const std::vector<std::shared_ptr<CQLFrameLink>>& lists,
                         const IntradayFile& prices, std::vector<DailyAlertRecord> alerts, const QString& dataFolder)
{
    IntradayMergeOptions options;
    options.raise52Week = true;
    options.wholeRatioPriceToBook = true;
    for (const std::shared_ptr<CQLFrameLink>& link : lists) {
        CQLChildFrame* frame = link->frame.data();
        if (!frame || !frame->view || link->closing)
            return;  // the lists merged so far keep their new prices; alertd.kwd stays
        {
            std::lock_guard<std::recursive_mutex> lock(frame->view->tableLock);
            MergeIntradayPrices(frame->view->table, prices, alerts, options);
        }
        frame->view->LoadAndRecalculate();
    }
    if (!WriteDailyAlerts(AppSettings::Join(dataFolder, QLatin1String(kDailyAlertFileName)), alerts))
        return;
    // Only now are the prices taken: a cycle that failed on the way fetches them again.
    mainFrame.m_pricesStamp = prices.stamp;
    mainFrame.m_pricesFirstDownload = 0;
    theApp().Settings().intradayPricesDate = prices.stamp;
    theApp().DataDatesChanged();
}

// The user's manual of the Documentation folder. A folder chosen in Preferences is read
// alone (a copy elsewhere would be another document than the one asked for, and one that
// is not there is said); the default folder, which an installed program leaves empty, has
// the copy installed with the help guide behind it.
QString UserManualPath(const AppSettings& s)
{
    const QString own = AppSettings::Join(s.documentsFolder, QStringLiteral("UserManual.pdf"));
    const bool defaultFolder =
        QDir::cleanPath(s.documentsFolder) == QDir::cleanPath(AppSettings::Join(s.dataFolder, QStringLiteral("Docs")));
    if (QFileInfo(own).isFile() || !defaultFolder || s.installFolder.trimmed().isEmpty())
        return own;
    const QString installed = s.InstallPath(QStringLiteral("Docs/UserManual.pdf"));
    return QFileInfo(installed).isFile() ? installed : own;
}

} // namespace

void CMainFrame::PostToFrame(std::function<void(CMainFrame&)> call)
{
    m_work->Post(std::move(call));
}

void CMainFrame::WorkerShared::Post(std::function<void(CMainFrame&)> call)
{
    // The guard is copied here and looked at only on the frame's thread, where the frame
    // is deleted: a frame gone by then is never called.
    threads::PostTo(qApp, [guard = frame, call = std::move(call)] {
        if (CMainFrame* f = guard.data())
            call(*f);
    });
}

bool CMainFrame::event(QEvent* e)
{
    // An update check in progress gives way at once when the frame is asked to close
    // (the close waits for the frame mutex the check holds).
    if (e->type() == QEvent::Close && m_updateThread)
        m_updateThread->CancelStep();
    return CMDIFrameWnd::event(e);
}

void CMainFrame::RefreshUpdateCheckRequest()
{
    const AppSettings& s = theApp().Settings();
    updatecheck::Request r;
    r.zipPrepend = s.zipPrepend;
    r.dataFolder = s.dataFolder;
    r.version = Profile::User().GetInt(QStringLiteral("Settings"), QStringLiteral("Version"), 0);
    r.account = {s.userId, s.password};
    r.caFile = online::ServerConfig::FromProfile(Profile::User()).caFile;
    intraday::DownloadRequest i;
    i.kwdPrepend = s.kwdPrepend;
    i.version = r.version;
    i.dataFolder = s.dataFolder;
    i.account = r.account;
    i.caFile = r.caFile;
    {
        std::lock_guard lock(m_checkRequestLock);
        m_checkRequest = r;
        m_intradayRequest = i;
    }
    RefreshWorkerSettings();
}

void CMainFrame::RefreshWorkerSettings()
{
    const AppSettings& s = theApp().Settings();
    m_intradayMinutes = s.minutes;
    m_work->useIntraday = s.useIntraday != 0 ? 1 : 0;
    std::lock_guard lock(m_checkRequestLock);
    m_checkStamps = {s.lastWeeklyUpdate, s.lastDailyUpdate, s.lastMonthlyUpdate, s.programUpdateTime};
}

intraday::DownloadRequest CMainFrame::IntradayRequest(WorkerShared& work, WorkerFlags& flags, bool news)
{
    intraday::DownloadRequest r;
    {
        std::lock_guard lock(work.checkRequestLock);
        r = work.intradayRequest;
    }
    r.newsThread = news;
    r.cancel = &flags.cancel;
    const std::atomic<bool>* cancel = &flags.cancel;
    r.askRetry = [cancel](const QString& question) { return workerprompt::AskYesNo(question, QString(), cancel); };
    if (!news)
        r.askProxy = [cancel](QString& user, QString& password, const std::atomic<bool>*) { return workerprompt::AskProxyCredentials(user, password, cancel); };
    r.log = [](const QString& why) { qInfo().noquote() << "Intraday prices:" << why; };
    return r;
}

void CMainFrame::WakeIntradayThread(bool force)
{
    if (force)
        m_pricesFirstDownload = 1;
    RefreshUpdateCheckRequest();
    if (m_pricesThread)
        m_pricesThread->Pulse();
}

void CMainFrame::WakeNewsThread()
{
    // The window asking is open even when the idle count has not seen it yet.
    if (m_openPortfolios <= 0)
        m_openPortfolios = 1;
    RefreshUpdateCheckRequest();
    if (m_newsThread)
        m_newsThread->Pulse();
}

void CMainFrame::StartDownloadThreads()
{
    if (m_bThreadsStarted)
        return;
    m_bThreadsStarted = true;
    RefreshUpdateCheckRequest();
    const AppSettings& settings = theApp().Settings();
    m_pricesStamp = settings.intradayPricesDate;
    m_newsStamp = settings.intradayPricesDate;
    // The threads never read the settings themselves: the user-interface thread changes them.
    // The threads hold the shared state, never the frame: one that overruns its stop bound
    // when the frame closes finds nothing freed under it.
    m_work->frame = this;
    const std::shared_ptr<WorkerShared> work = m_work;
    m_pricesThread = std::make_unique<WorkerThread>(
        QStringLiteral("intraday prices"), [work] { return ClampMinutes(work->intradayMinutes) * 60000; },
        [work](WorkerFlags& flags) { PricesStep(*work, flags); });
    // The news thread serves the portfolio window's frames; with none registered it only waits.
    m_newsThread = std::make_unique<WorkerThread>(
        QStringLiteral("intraday news"), [work] { return ClampMinutes(work->intradayMinutes) * 600000; },
        [work](WorkerFlags& flags) { NewsStep(*work, flags); });
    m_updateThread = std::make_unique<WorkerThread>(
        QStringLiteral("update check"), [work] { return work->updateCheckPeriodMs.load(); },
        [work](WorkerFlags& flags) { UpdateCheckStep(*work, flags); });
    m_pricesThread->Start();
    m_newsThread->Start();
    m_updateThread->Start();
}

void CMainFrame::StopDownloadThreads()
{
    WorkerThread* threads[] = {m_pricesThread.get(), m_newsThread.get(), m_updateThread.get()};
    // All three are told first, so the waits below overlap.
    for (WorkerThread* t : threads)
        if (t)
            t->RequestStop();
    for (WorkerThread* t : threads)
        if (t && !t->Stop())
            qWarning() << "The" << t->Name() << "thread did not end in time; it is left to finish by itself.";
}

void CMainFrame::SuspendDownloadThreads()
{
    for (WorkerThread* t : {m_pricesThread.get(), m_newsThread.get(), m_updateThread.get()})
        if (t && !t->Flags().suspended)
            t->Suspend();
}

void CMainFrame::ResumeDownloadThreads()
{
    RefreshUpdateCheckRequest();
    for (WorkerThread* t : {m_pricesThread.get(), m_newsThread.get(), m_updateThread.get()})
        if (t && t->Flags().suspended)
            t->Resume();
}

void CMainFrame::CheckForUpdatesNow()
{
    if (g_bOnline && m_updateThread) {
        RefreshUpdateCheckRequest();
        m_updateThread->Pulse();
    } else {
        PostToFrame([](CMainFrame& f) { f.OnUpdateCheckResult(); });
    }
}

void CMainFrame::UpdateCheckStep(WorkerShared& work, WorkerFlags& flags)
{
    // A closing frame asks for no check: its close would wait for the answer.
    if (work.closing)
        return;
    // The frame's close waits for this mutex; a stop gets the thread out of the wait.
    while (!work.frameMutex.try_lock()) {
        if (!flags.running)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    work.Post([](CMainFrame& f) {
        // Another part's notice (prices that did not come, say) comes back when the check ends.
        const QString shown = f.m_statusBar->MessageText();
        if (shown != kCheckingForUpdates)
            f.m_noticeBeforeCheck = shown == MyStatusBar::IdleMessage() ? QString() : shown;
        f.m_statusBar->SetMessageText(kCheckingForUpdates);
    });
    if (flags.running && g_bOnline) {
        updatecheck::Request r;
        AppSettings stamps;
        {
            std::lock_guard lock(work.checkRequestLock);
            r = work.checkRequest;
            stamps.lastWeeklyUpdate = work.checkStamps.lastWeeklyUpdate;
            stamps.lastDailyUpdate = work.checkStamps.lastDailyUpdate;
            stamps.lastMonthlyUpdate = work.checkStamps.lastMonthlyUpdate;
            stamps.programUpdateTime = work.checkStamps.programUpdateTime;
        }
        // Another copy of the program on the same data folder may have applied an update or
        // installed a program build since this one read control_2.kwc: what it wrote counts.
        stamps.dataFolder = r.dataFolder;
        TakeLaterStamps(stamps);
        r.running = &flags.running;
        r.cancel = &flags.cancel;
        const std::atomic<bool>* cancel = &flags.cancel;
        r.askRetry = [cancel](const QString& question) { return workerprompt::AskYesNo(question, QString(), cancel); };
        r.askProxy = [cancel](QString& user, QString& password, const std::atomic<bool>*) { return workerprompt::AskProxyCredentials(user, password, cancel); };
        r.log = [](const QString& why) { qInfo().noquote() << "Update check:" << why; };
        std::shared_ptr<std::atomic<int>> result = work.updateCheckResult;
        updatecheck::RunDecision(r, stamps, *result, g_bProgramUpdateAvailable,
                                 [&work] { work.Post([](CMainFrame& f) { f.OnUpdateCheckResult(); }); },
                                 [] { return g_bOnline != 0; });
    }
    work.frameMutex.unlock();
    work.Post([](CMainFrame& f) {
        EndCheckingNotice(*f.m_statusBar, f.m_noticeBeforeCheck.isEmpty() ? MyStatusBar::IdleMessage() : f.m_noticeBeforeCheck);
        f.m_noticeBeforeCheck.clear();
    });
}

void CMainFrame::PricesStep(WorkerShared& work, WorkerFlags& flags)
{
    // Intraday prices come only to a user who asked for them (the notice's Yes or the
    // Connection page's box); declined, the open lists keep the prices of the data.
    if (!flags.running || !g_bOnline || !work.useIntraday)
        return;
    // Each open company list's mutex is taken in list order, under the list's lock so
    // that no frame can go away meanwhile; a frame already closing is let go at once.
    // Links, not frames: a frame may close and go while this thread holds on to its link.
    std::vector<std::shared_ptr<CQLFrameLink>> held;
    for (const std::shared_ptr<CQLFrameLink>& link : CQLChildFrame::FrameLinks()) {
        link->mutex.lock();
        if (link->closing) {
            link->mutex.unlock();
            continue;
        }
        held.push_back(link);
        link->ShowQuotesUpdating();
    }
    if (!held.empty())
        RunIntradayPrices(work, flags, held);
    for (const std::shared_ptr<CQLFrameLink>& link : held) {
        link->UpdateStatusText();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        link->mutex.unlock();
    }
}

bool CMainFrame::TakeIntradayArchive(WorkerShared& work, WorkerFlags& flags, const intraday::DownloadRequest& request,
                                     const intraday::DownloadOutcome& outcome)
{
    // Whichever thread fetched it, prices that did not come are said in the status line:
    // the windows keep the prices they have, with no other sign that they are old.
    if (!outcome.problem.isEmpty())
        work.Post([text = outcome.problem](CMainFrame& f) { f.m_statusBar->SetMessageText(text); });
    if (outcome.result == 0 || !outcome.fetched || !flags.running)
        return false;
    if (QString why; intraday::UnzipArchive(request.dataFolder, &why) != 0) {
        const QString reason = QStringLiteral("the server's archive could not be unpacked (%1).").arg(why.replace(QLatin1Char('\n'), QStringLiteral(": ")));
        if (request.log)
            request.log(reason);
        work.Post([reason](CMainFrame& f) { f.m_statusBar->SetMessageText(QStringLiteral("Intraday prices were not taken: ") + reason); });
        return false;
    }
    return true;
}

void CMainFrame::RunIntradayPrices(WorkerShared& work, WorkerFlags& flags, const std::vector<std::shared_ptr<CQLFrameLink>>& held)
{
    const intraday::DownloadRequest request = IntradayRequest(work, flags, false);
    std::lock_guard files(intraday::FileLock());
    const intraday::DownloadOutcome outcome = intraday::DownloadArchive(request, work.pricesStamp, work.pricesFirstDownload != 0);
    if (!TakeIntradayArchive(work, flags, request, outcome))
        return;
    std::vector<DailyAlertRecord> alerts;
    if (!ReadDailyAlerts(AppSettings::Join(request.dataFolder, QLatin1String(kDailyAlertFileName)), alerts))
        return;
    IntradayFile prices;
    switch (ReadIntradayFile(AppSettings::Join(request.dataFolder, QLatin1String(kIntradayFileName)), prices)) {
    case IntradayReadStatus::Missing:
        workerprompt::Tell(QStringLiteral("Unable to open intraday file in thread"));
        return;
    case IntradayReadStatus::Empty:
        workerprompt::Tell(QStringLiteral("Unable to read intraday.kwd file - Length = 0"));
        return;
    case IntradayReadStatus::Ok:
        break;
    }
    // The lists' tables belong to the user-interface thread (their grids read them there
    // at any time): the prices and the alerts go over by value and are merged there.
    work.Post([held, prices = std::move(prices), alerts = std::move(alerts), folder = request.dataFolder](CMainFrame& frame) {
        ApplyIntradayPrices(frame, held, prices, alerts, folder);
    });
}

void CMainFrame::NewsStep(WorkerShared& work, WorkerFlags& flags)
{
    if (!flags.running || !g_bOnline || work.openPortfolios <= 0)
        return;
    const intraday::DownloadRequest request = IntradayRequest(work, flags, true);
    std::lock_guard files(intraday::FileLock());
    const intraday::DownloadOutcome outcome = intraday::DownloadArchive(request, work.newsStamp, work.newsFirstDownload != 0);
    if (!TakeIntradayArchive(work, flags, request, outcome))
        return;
    work.newsStamp = outcome.serverTime;
    work.newsFirstDownload = 0;
    work.Post([](CMainFrame&) {
        if (IntradayNewsHandler())
            IntradayNewsHandler()();
    });
}

std::function<void()>& CMainFrame::IntradayNewsHandler()
{
    static std::function<void()> handler;
    return handler;
}

void CMainFrame::OnUpdateCheckResult()
{
    QString text;
    switch (UpdateCheckResult().load()) {
    case updatecheck::kWeeklyAvailable:
        m_speech->Speak(QStringLiteral("A new weekly update is available."));
        text = QStringLiteral("Weekly Update Available");
        break;
    case updatecheck::kDailyAvailable:
        text = QStringLiteral("Daily Update Available");
        m_speech->Speak(QStringLiteral("A new daily update is available."));
        break;
    default:
        text = UpdatedThruText();
        m_speech->Speak(HasDataDate(theApp().Settings().dailyDataDate) ? QStringLiteral("Your data is ") + text
                                                                        : QStringLiteral("You have no data yet."));
        break;
    }
    ShowUpdateEntry(text);
    EndCheckingNotice(*m_statusBar, m_noticeBeforeCheck);
}

QString CMainFrame::UpdatedThruText() const
{
    // No data yet (a new installation): no date to name.
    if (!HasDataDate(theApp().Settings().dailyDataDate))
        return QStringLiteral("No Data Yet");
    return QStringLiteral("Updated thru ")
         + QLocale::c().toString(QDateTime::fromSecsSinceEpoch(theApp().Settings().dailyDataDate), QStringLiteral("MMM dd"));
}

void CMainFrame::ShowUpdateEntry(const QString& text)
{
    if (m_selectTasks && m_selectTasks->count() > kUpdateTaskIndex)
        m_selectTasks->item(kUpdateTaskIndex)->setText(text);
    m_taskPane->update();
}

void CMainFrame::OnDataFilesChanged()
{
    ReadDataFileDates(0);
    UpdateCheckResult() = updatecheck::kNoNewUpdate;
    OnUpdateCheckResult();
}

bool CMainFrame::OfferProgramUpdate()
{
    QString package;
    bool accepted = false;
    if (m_runProgramUpdate) {
        accepted = m_runProgramUpdate(package);
    } else {
        // A dialog of the main window's own, kept above the window it blocks: without a
        // title bar to bring it back, one that went behind left the program looking hung.
        CAutoUpdate dlg(theApp().Settings(), this);
        accepted = dlg.DoModal() == QDialog::Accepted;
        package = dlg.PackagePath();
    }
    if (!accepted)
        return false;
    WriteControlFile(theApp().Settings());
    // Only a package checked in this run is handed over; one lying there from before is not.
    if (!package.isEmpty() && QFileInfo::exists(package)) {
        if (m_handOverPackage) {
            m_handOverPackage(package);
        } else {
            prompts::Info(QStringLiteral("The program update was downloaded and its publisher's signature checked.\n\n"
                                         "It is in %1. Install it with your system's package installer; "
                                         "this program does not start it.").arg(QFileInfo(package).absolutePath()),
                          QStringLiteral("Program Update"));
            // Not while the program ends by itself (a logout): nobody is there to look.
            if (!programending::Underway())
                QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(package).absolutePath()));
        }
    }
    return true;
}

void CMainFrame::OnDownloadLatestFiles()
{
    // The two-minute update check goes on: stopped here, no update notice would come for
    // the rest of the session.
    if (!g_bOnline) {
        prompts::Info(QStringLiteral("You must be connected to the internet to download the latest files. Connect, then try again."));
        return;
    }
    OfferProgramUpdate();
}

void CMainFrame::RunTask(int index)
{
    const QString needConnection = QStringLiteral("This task requires that you be connected to the internet.");
    const AppSettings& s = theApp().Settings();
    switch (index) {
    case 0: OpenWhatsNew(); break;
    case 1: NewQLWindow(); break;
    case 2: NewGVWindow(); break;
    case 3: NewCYWindow(); break;
    case 4: NewChartWindows(); break;
    case 5: NewPortfolioWindow(); break;
    case 6:
        if (!g_bOnline)
            prompts::Show(needConnection);
        else
            OpenWebPage(s.homePage);
        break;
    case 7: ExecuteCommand(35911); break;
    case 8:
        if (!g_bOnline)
            prompts::Show(needConnection);
        else
            OpenMarketNews();
        break;
    case 9: OpenDocumentOnce(UserManualPath(s)); break;
    case 10: OpenDocumentOnce(AppSettings::Join(s.documentsFolder, QStringLiteral("Newsletter.pdf"))); break;
    default: prompts::Show(QStringLiteral("This task is not available.")); break;
    }
}
