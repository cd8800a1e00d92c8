#pragma once
// What a company list window needs from the rest of the program that lives above it
// (the main frame and its task pane, the online state, the intraday prices thread,
// the automatic column view). The main frame installs its own implementation; the
// defaults keep the screen name locally and do nothing else, which is what a list
// opened without a main frame (tests, benchmarks) needs.
#include <QPoint>
#include <QString>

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

    // The automatic column view of the data folder, loaded when a list opens and
    // saved when it closes.
    virtual void LoadDefaultColumnView(CQLView& view) { (void)view; }
    virtual void SaveDefaultColumnView(CQLView& view) { (void)view; }

    // The list's shortcut menu at a screen position; and the news of the current company.
    virtual void ShowContextMenu(CQLView& view, const QPoint& globalPos) { (void)view; (void)globalPos; }
    virtual void ShowNews(CQLView& view) { (void)view; }

    // A data set was loaded into the data folder: the main frame rebuilds its company
    // list, re-reads the data-file dates and the control file and wakes the update check.
    virtual void DatasetReloaded() {}

private:
    QString m_screenName = QStringLiteral("Full Database");
};

// The installed services (never null).
CompanyListServices& ListServices();
// Installs services (the caller keeps ownership); null restores the defaults.
// Returns the previous ones.
CompanyListServices* InstallListServices(CompanyListServices* services);
