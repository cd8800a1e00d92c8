#pragma once
// The MDI main window: menus and accelerators of resource 117, the stand-in task launchers
// of File > New, file drops, and the frame's part of start-up and shutdown (company list,
// data-file dates, control file, timers).
#include "companydb/core/CompanyList.h"
#include "platform/ui/CMDIFrameWnd.h"

#include <QString>
#include <QStringList>

class QTimer;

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

    QTimer* m_timer1 = nullptr;
    QTimer* m_timer2 = nullptr;
};
