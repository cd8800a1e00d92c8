#pragma once
// The MDI main window: menus and accelerators of resource 117, the stand-in task launchers
// of File > New, file drops, and the frame's part of start-up and shutdown (company list,
// data-file dates, control file, timers).
#include "appservices/core/AddressHistory.h"
#include "chart/ui/CTechDlg.h"
#include "companydb/core/CompanyList.h"
#include "online/core/IntradayDownload.h"
#include "online/core/UpdateCheck.h"
#include "platform/core/WaitableMutex.h"
#include "platform/ui/CMDIFrameWnd.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class CCustomNotifyToolBar;
class CTextToSpeech;
class QComboBox;
class QDockWidget;
class QListWidget;
class QTimer;
class QToolBox;
class MyStatusBar;
class WorkerThread;
struct WorkerFlags;
struct CQLFrameLink;

class CMainFrame : public CMDIFrameWnd {
    Q_OBJECT

    // Everything the worker threads' steps use. It belongs to the frame and to each thread
    // alike: a thread that overruns its stop bound keeps it (never the frame, which may be
    // gone by then), and reaches the frame only through `frame`, looked at on the frame's
    // own thread.
    struct WorkerShared {
        QPointer<CMainFrame> frame;
        WaitableMutex frameMutex;
        std::shared_ptr<std::atomic<int>> updateCheckResult = std::make_shared<std::atomic<int>>(-1);
        std::mutex checkRequestLock;
        updatecheck::Request checkRequest;
        intraday::DownloadRequest intradayRequest;   // under checkRequestLock as well
        struct CheckStamps {
            int64_t lastWeeklyUpdate = 0, lastDailyUpdate = 0, lastMonthlyUpdate = 0, programUpdateTime = 0;
        } checkStamps;                               // under checkRequestLock as well
        std::atomic<int> intradayMinutes{5};
        std::atomic<int> useIntraday{0};            // intraday prices switched on
        std::atomic<int> updateCheckPeriodMs{900000};
        std::atomic<int> pricesFirstDownload{1};
        std::atomic<int> newsFirstDownload{1};
        std::atomic<int64_t> pricesStamp{0};
        std::atomic<int64_t> newsStamp{0};
        std::atomic<int> openPortfolios{0};
        std::atomic<bool> closing{false};            // the frame is closing: no update check starts

        // Queued to the frame's thread; dropped when the frame is gone by then.
        void Post(std::function<void(CMainFrame&)> call);
    };
    const std::shared_ptr<WorkerShared> m_work = std::make_shared<WorkerShared>();

public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The application's main frame, or null.
    static CMainFrame* Get();

    // Opens `url` in a new web window titled by the address.
    void OpenWebPage(const QString& url);
    // Opens a local document (the user's manual, the newsletter) in a web window: the
    // window that already shows it is brought to the front instead of a second copy.
    void OpenDocumentOnce(const QString& path);

    // Fills the company list from static.kwd, writes the data edition ("Settings" "Version")
    // and copies the market averages into the application object; a missing file asks
    // for the Online Update at start-up. False when the company data file could not be opened.
    bool LoadCompanyList();
    void FreeCompanyList();
    const CompanyList& Companies() const { return m_companyList; }

    void ReadDataFileDates(int skipIntradayYearCheck);
    void ReadControlFile();
    // Set once ReadControlFile has run: the frame then writes the dates back when it closes.
    bool m_bControlFileRead = false;

    // Main-frame timers: 1 every 120000 ms, 2 once after 5000 ms; both ask for an update check.
    void StartTimers();
    void CheckForUpdatesNow();
    void ShowDefaultBars();

    // Text of the address box (the web and alert views set it).
    void SetAddressText(const QString& text);
    // Adds an address to the history and to the address box, newest first, at most ten.
    void AddAddressHistory(const QString& address);
    const AddressHistory& History() const { return m_history; }

    // Bars.
    CCustomNotifyToolBar* ToolBar(int id) const;
    QComboBox* CompanyCombo() const { return m_companyCombo; }
    QComboBox* AddressCombo() const { return m_addressCombo; }
    QDockWidget* TaskPane() const { return m_taskPane; }
    QDockWidget* DataInspector() const { return m_dataInspector; }
    MyStatusBar* StatusBar() const { return m_statusBar; }
    CTextToSpeech* Speech() const { return m_speech.get(); }
    // The "Task Views" list of the task pane (window entries); large or small icons.
    QListWidget* TaskViews() const { return m_taskViews; }
    // The task pane's groups ("Select Task", "Task Views"), one open at a time.
    QToolBox* TaskGroups() const { return m_taskGroups; }
    // Item data of both task lists: the entry's image index.
    static constexpr int kTaskImageRole = Qt::UserRole + 1;
    // Small (16 pixel) or large (32 pixel) pictures in both groups.
    void SetSmallIcons(bool small);
    bool SmallIcons() const;

    // Web windows open now (with the company lists' own count they enable the two combo boxes).
    int OpenWebWindows() const;
    // Enables the combo boxes by the open windows; run at idle time.
    void UpdateComboStates();
    // Keeps the task pane's "Task Views" entries in step with the open windows.
    void UpdateTaskViews();

    // Toolbar-window notification (control or command id, notification code).
    void OnToolbarWndNotify(int id, int code);

    // Taken by the update check while it works; closing waits for it (with a bound).
    WaitableMutex& FrameMutex() { return m_frameMutex; }

    // Seam: the program-update offer at closing (it never runs a downloaded program unchecked).
    std::function<void()> m_offerProgramUpdate;
    // The session is ending (a stop signal): the close saves every window it can and offers
    // no program update, since nobody may be there to answer.
    void SetSessionEnding(bool ending) { m_bSessionEnding = ending; }
    // From the moment the close is settled (its saving done) until the frame is gone.
    bool IsClosing() const { return m_bClosing; }
    // The state the close keeps for the next start (the bars, the task pane's icon size).
    void KeepWindowState();
    // Pause after "Good Bye." (ms), and the bound of the frame-mutex wait at closing.
    int m_nClosePauseMs = 1000;
    int m_nMutexWaitMs = 10000;
    // The clock of the task pane's busy time, in milliseconds from any start; empty: the
    // system's steady clock (tests put their own in).
    std::function<qint64()> m_taskPaneClock;
    static constexpr qint64 kTaskBusyMs = 1000;

    static constexpr int kToolbarFile = 59392;
    static constexpr int kToolbarTools = 59397;
    static constexpr int kToolbarInternet = 59398;
    static constexpr int kToolbarLineStudy = 59399;
    static constexpr int kToolbarRegression = 59400;
    static constexpr int kToolbarFibonacci = 59401;
    static constexpr int kCompanyComboId = 1089;
    static constexpr int kAddressComboId = 1090;
    static constexpr int kNotifyCreated = 257;
    // How long the close waits for work still running when the windows have gone (a print).
    static constexpr int kEndingWorkBoundMs = 1000;
    static constexpr int kNotifyEnter = 513;
    static constexpr int kNotifyKillFocus = 4;

    // Worker threads of the online services: intraday prices, intraday news and the
    // update check, started once with the first company-list load.
    void StartDownloadThreads();
    // Stops the three threads; never waits longer than a few seconds in all.
    void StopDownloadThreads();
    // Going offline and online (Work Offline, the Connection page).
    void SuspendDownloadThreads();
    void ResumeDownloadThreads();
    WorkerThread* PricesThread() const { return m_pricesThread.get(); }
    WorkerThread* NewsThread() const { return m_newsThread.get(); }
    WorkerThread* UpdateCheckThread() const { return m_updateThread.get(); }
    // -1 nothing reported yet, 0 weekly update, 1 daily update, 2 no new update.
    std::atomic<int>& UpdateCheckResult() { return *m_updateCheckResult; }
    // Shows UpdateCheckResult in the task pane's "Checking for Updates" entry and speaks it.
    Q_INVOKABLE void OnUpdateCheckResult();
    // The Online Update changed the data files: re-read their dates, then "Updated thru".
    // Invoked by name through g_hUpdateNotifyWnd.
    Q_INVOKABLE void OnDataFilesChanged();
    // "Download Latest Files ...": the program update offer at any time.
    void OnDownloadLatestFiles();
    // The task pane's "Select Task" list.
    QListWidget* SelectTasks() const { return m_selectTasks; }
    void RunTask(int index);
    // A click on the task pane: ignored within a second of the last one taken.
    void OnTaskPaneClick(QListWidget* list, int row);
    // Timeout of the update check's wait (ms).
    std::atomic<int>& m_nUpdateCheckPeriodMs = m_work->updateCheckPeriodMs;
    // Seams: the program update dialog (true after "Update Now"; the checked package's
    // path, or empty) and what is done with a checked package (tell the user, show its folder).
    std::function<bool(QString& package)> m_runProgramUpdate;
    std::function<void(const QString& package)> m_handOverPackage;

    // Task launchers of File > New: the chooser of the kind, then its window.
    void OpenWhatsNew();
    void OpenMarketNews();
    void NewQLWindow();
    void NewCYWindow();
    void NewGVWindow();
    // A publication window (C&Y template) on a page path or address, with its title.
    void OpenPublication(const QString& path, const QString& title);
    void NewChartWindows();
    // The security of the next chart, chosen from the company table; false when cancelled.
    bool ChooseChartSecurity(bool offerTemplate = true);
    // The security chooser's lists and settings (the company list, the industries, the
    // folders, the online state and the log-on dialog).
    CTechDlg::Source ChartChooserSource();
    void NewPortfolioWindow();

    // State other windows read.
    QString m_strCurrentScreenName;  // preset screen chosen for the next company list
    CompanyList m_companyList;       // one entry per company of static.kwd, for the pickers
    int m_nCompanyCount = 0;
    int m_nOpenWebWindows = 0;
    int m_nOpenQLWindows = 0;
    QString m_strGVPdfAddress;
    QString m_strPublicationPath;    // the page the last C&Y or Q&L chooser chose
    QString m_strChartTemplatePath;

    // The task pane's update entry names the date of the data at hand: what it says while no
    // check runs (working offline).
    void ShowDataDateEntry();

    static constexpr int kTimer1Ms = 120000;
    static constexpr int kTimer2Ms = 5000;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void OnTimer(int id);
    // The task pane's update entry, and its text for the date of the data at hand.
    void ShowUpdateEntry(const QString& text);
    QString UpdatedThruText() const;
    void CreateBars();
    void CreateToolBar(int id, const QString& title, const std::vector<int>& buttons, bool newRow);
    void CreateCombos(CCustomNotifyToolBar* bar, int id);
    void SwapStudyToolBars(int hideId, int showId);
    void RegisterFrameCommands();
    void OnAddressKillFocus();
    void SaveBarState();
    void RestoreBarState();
    void DestroyWindow();
    // The threads' steps: they hold the shared state only, never the frame.
    static void UpdateCheckStep(WorkerShared& work, WorkerFlags& flags);
    static void PricesStep(WorkerShared& work, WorkerFlags& flags);
    void PostToFrame(std::function<void(CMainFrame&)> call);
    bool OfferProgramUpdate();

    QTimer* m_timer1 = nullptr;
    QTimer* m_timer2 = nullptr;
    std::map<int, CCustomNotifyToolBar*> m_toolBars;
    QComboBox* m_companyCombo = nullptr;
    QComboBox* m_addressCombo = nullptr;
    QDockWidget* m_taskPane = nullptr;
    QListWidget* m_taskViews = nullptr;
    QToolBox* m_taskGroups = nullptr;
    std::optional<qint64> m_taskTakenAt;  // on m_taskPaneClock, when a pane click was last taken
    QListWidget* m_selectTasks = nullptr;
    QDockWidget* m_dataInspector = nullptr;
    // A floating Data Inspector brought back by the last session's layout waits for the
    // frame: shown before it, the frame would come up over it.
    bool m_bInspectorAfterShow = false;
    QPointer<CMDIChildWnd> m_inspectedChild;  // the window last in front, for the Data Inspector
    MyStatusBar* m_statusBar = nullptr;
    // A notice of another part that the update check's own notice covers while it runs.
    QString m_noticeBeforeCheck;
    std::unique_ptr<CTextToSpeech> m_speech;
    WaitableMutex& m_frameMutex = m_work->frameMutex;
    AddressHistory m_history;
    bool m_bClosing = false;
    bool m_bSessionEnding = false;
    std::shared_ptr<std::atomic<int>>& m_updateCheckResult = m_work->updateCheckResult;
    std::unique_ptr<WorkerThread> m_pricesThread;
    std::unique_ptr<WorkerThread> m_newsThread;
    std::unique_ptr<WorkerThread> m_updateThread;
    bool m_bThreadsStarted = false;
    // What the update check needs of the settings, refreshed on this thread before
    // every wake-up (the worker never reads the profile).
    void RefreshUpdateCheckRequest();
    // The settings the threads go by that change while they run (the update stamps, the
    // minutes between intraday cycles), copied for them on this thread at idle time.
    void RefreshWorkerSettings();
    std::mutex& m_checkRequestLock = m_work->checkRequestLock;
    updatecheck::Request& m_checkRequest = m_work->checkRequest;
    intraday::DownloadRequest& m_intradayRequest = m_work->intradayRequest;
    WorkerShared::CheckStamps& m_checkStamps = m_work->checkStamps;
    std::atomic<int>& m_intradayMinutes = m_work->intradayMinutes;

public:
    // The intraday threads: set to fetch the archive at the next cycle whatever its date
    // (the thread start, the user's "Yes" to intraday prices, Update Prices Now).
    std::atomic<int>& m_pricesFirstDownload = m_work->pricesFirstDownload;
    std::atomic<int>& m_newsFirstDownload = m_work->newsFirstDownload;
    // Time of the prices last applied (the prices thread) and of the archive the news
    // thread last took; each thread compares the server's time with its own.
    std::atomic<int64_t>& m_pricesStamp = m_work->pricesStamp;
    std::atomic<int64_t>& m_newsStamp = m_work->newsStamp;
    // Portfolio windows open (kept by the user-interface thread for the news thread).
    std::atomic<int>& m_openPortfolios = m_work->openPortfolios;
    // What the user-interface thread does after the news thread unpacked a new intraday
    // file (the portfolio window reads its news flags).
    static std::function<void()>& IntradayNewsHandler();
    // Wakes the prices thread; `force` fetches the archive whatever its date.
    void WakeIntradayThread(bool force);
    // Wakes the news thread (a portfolio window asked for quotes): the holdings' news
    // marks come with the prices.
    void WakeNewsThread();

private:
    static void NewsStep(WorkerShared& work, WorkerFlags& flags);
    // Download, unpacking and merge of one prices cycle over the held list frames.
    static void RunIntradayPrices(WorkerShared& work, WorkerFlags& flags, const std::vector<std::shared_ptr<CQLFrameLink>>& held);
    // Says in the status line why a fetched archive brought no prices; true when it was unpacked.
    static bool TakeIntradayArchive(WorkerShared& work, WorkerFlags& flags, const intraday::DownloadRequest& request,
                                    const intraday::DownloadOutcome& outcome);
    static intraday::DownloadRequest IntradayRequest(WorkerShared& work, WorkerFlags& flags, bool news);
};
