#pragma once
// What a company list window needs from the rest of the program that lives above it
// (the main frame and its task pane, the online state, the intraday prices thread).
// The main frame installs its own implementation; the
// defaults keep the screen name locally and do nothing else, which is what a list
// opened without a main frame (tests, benchmarks) needs.
#include <QPoint>
#include <QString>
#include <cstdint>
#include <vector>

class CQLView;

class CompanyListServices {
public:
    virtual ~CompanyListServices() = default;

    // The main frame's current screen name: the screen a new list applies and its title.
    virtual QString CurrentScreenName() const { return m_screenName; }
    virtual void SetCurrentScreenName(const QString& name) { m_screenName = name; }

    // The number of open company list windows changed (the company-name box works
    // only while it is above 0).
    virtual void ListWindowCountChanged(int openWindows) { (void)openWindows; }

    // "Task Views" entries of the task pane.
    virtual void AddTaskView(const QString& title, int image) { (void)title; (void)image; }
    virtual void RemoveTaskViews(const QString& title) { (void)title; }

    // Online state and the intraday prices thread.
    virtual bool IsOnline() const { return false; }
    virtual void WakeIntradayThread(bool force) { (void)force; }
    // Runs the intraday notice; true when the user agreed to intraday prices.
    virtual bool RunIntradayNotice() { return false; }

    // Windows of other subsystems the list's commands open. Each returns the dialog's
    // result (1 for OK); until a subsystem installs its window nothing opens and the
    // answer is 0.
    enum class Window {
        ComparisonReport,    // the selected companies of `view`
        ReportGenerator,     // prints the reports of the selected companies of `view`
        FundamentalChart,    // `command` is the chart, `ids` the companies
        ChartsSetup,
        UserDefinedFields,
        TickerListEditor,
        ConnectionPreferences,
        LogOn,
    };
    virtual int RunWindow(Window window, CQLView& view, int command = 0, const std::vector<int32_t>& ids = {})
    {
        (void)window; (void)view; (void)command; (void)ids;
        return 0;
    }
    // A fundamental chart of `ids` over the period [start, end] (seconds since 1970).
    virtual int RunFundamentalChart(CQLView& view, int command, const std::vector<int32_t>& ids, int64_t start,
                                    int64_t end)
    {
        (void)start; (void)end;
        return RunWindow(Window::FundamentalChart, view, command, ids);
    }
    // The address the next G&V window shows (the survey page).
    virtual void SetGVPdfAddress(const QString& address) { m_gvAddress = address; }
    virtual QString GVPdfAddress() const { return m_gvAddress; }

    // Work Offline: the online state after the log-off or log-on.
    virtual bool IsLoggedOn() const { return false; }
    virtual void LogOff() {}
    // The program went online or offline: the background threads resume or pause.
    virtual void OnlineStateChanged(bool online) { (void)online; }

    // A data set was loaded into the data folder: the main frame rebuilds its company
    // list, re-reads the data-file dates and the control file and wakes the update check.
    virtual void DatasetReloaded() {}

private:
    QString m_gvAddress;
    QString m_screenName = QStringLiteral("Full Database");
};

// The installed services (never null).
CompanyListServices& ListServices();
// Installs services (the caller keeps ownership); null restores the defaults.
// Returns the previous ones.
CompanyListServices* InstallListServices(CompanyListServices* services);
