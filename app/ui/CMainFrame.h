#pragma once
// The MDI main window: menus and accelerators of resource 117, the stand-in task launchers
// of File > New, file drops, and the frame's part of start-up and shutdown (company list,
// data-file dates, control file, timers).
#include "app/core/AddressHistory.h"
#include "platform/core/Speech.h"
#include "platform/core/WaitableMutex.h"
#include "companydb/core/CompanyList.h"
#include "platform/ui/CMDIFrameWnd.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class CCustomNotifyToolBar;
class CTextToSpeech;
class QComboBox;
class QDockWidget;
class QListWidget;
class QTimer;
class MyStatusBar;

class CMainFrame : public CMDIFrameWnd {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The application's main frame, or null.
    static CMainFrame* Get();

    // Opens `url` in a new web window titled by the address.
    void OpenWebPage(const QString& url);

    // Fills the company list from static.kwd, writes the data edition ("Settings" "Version")
    // and copies the market averages into the application object; a missing file asks
    // for the Online Update at start-up. False when the company data file could not be opened.
    bool LoadCompanyList();
    void FreeCompanyList();

    void ReadDataFileDates(int skipIntradayYearCheck);
    void ReadControlFile();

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

    // The voice the next main frame's speech object uses (tests give a silent one).
    using VoiceFactory = std::function<std::unique_ptr<speech::Voice>()>;
    static void SetSpeechVoiceFactory(VoiceFactory factory);

    // Seam: the program-update offer at closing (it never runs a downloaded program unchecked).
    std::function<void()> m_offerProgramUpdate;
    // Pause after "Good Bye." (ms), and the bound of the frame-mutex wait at closing.
    int m_nClosePauseMs = 1000;
    int m_nMutexWaitMs = 10000;

    static constexpr int kToolbarFile = 59392;
    static constexpr int kToolbarTools = 59397;
    static constexpr int kToolbarInternet = 59398;
    static constexpr int kToolbarLineStudy = 59399;
    static constexpr int kToolbarRegression = 59400;
    static constexpr int kToolbarFibonacci = 59401;
    static constexpr int kCompanyComboId = 1089;
    static constexpr int kAddressComboId = 1090;
    static constexpr int kNotifyCreated = 257;
    static constexpr int kNotifyEnter = 513;
    static constexpr int kNotifyKillFocus = 4;

    // Worker threads of the online services (started with the company list).
    void SuspendDownloadThreads();
    void ResumeDownloadThreads();

    // Stand-in task launchers of File > New: open the window of their kind directly until
    // their choosers exist.
    void LaunchWhatsNew();
    void LaunchMarketCommentary();
    void LaunchQL();
    void LaunchCY();
    void LaunchGV();
    void LaunchChart();
    void LaunchPortfolio();

    // State other windows read.
    QString m_strCurrentScreenName;  // preset screen chosen for the next company list
    int m_nPresetNumber = 0;
    CompanyList m_companyList;       // one entry per company of static.kwd, for the pickers
    int m_nCompanyCount = 0;
    int m_nOpenWebWindows = 0;
    int m_nOpenQLWindows = 0;
    QString m_strGVPdfAddress;
    QString m_strChartTemplatePath;
    int m_nUpdateCheckResult = -1;

    static constexpr int kTimer1Ms = 120000;
    static constexpr int kTimer2Ms = 5000;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void OnTimer(int id);
    void CreateBars();
    void CreateToolBar(int id, const QString& title, const std::vector<int>& buttons, bool newRow);
    void CreateCombos(CCustomNotifyToolBar* bar, int id);
    void SwapStudyToolBars(int hideId, int showId);
    void RegisterFrameCommands();
    void OnAddressKillFocus();
    void SaveBarState();
    void RestoreBarState();
    void DestroyWindow();

    QTimer* m_timer1 = nullptr;
    QTimer* m_timer2 = nullptr;
    std::map<int, CCustomNotifyToolBar*> m_toolBars;
    QComboBox* m_companyCombo = nullptr;
    QComboBox* m_addressCombo = nullptr;
    QDockWidget* m_taskPane = nullptr;
    QListWidget* m_taskViews = nullptr;
    QDockWidget* m_dataInspector = nullptr;
    MyStatusBar* m_statusBar = nullptr;
    std::unique_ptr<CTextToSpeech> m_speech;
    WaitableMutex m_frameMutex;
    AddressHistory m_history;
    bool m_bClosing = false;
};
