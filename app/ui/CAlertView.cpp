/*
 * Connects a web window to an earnings calendar pager. The constructor gives the pager hooks for
 * loading companies, the clock, the date dialog and writing pages, then puts BeforeNavigate in the
 * base view's m_beforeNavigate, which the local page asks before it loads a local address. Day
 * pages go to the pager at once and load on; calendar.htm is held back, handled from the event
 * loop and then requested a second time. The menu function adds the issue items to the web
 * window's File menu.
 */
#include "app/ui/CAlertView.h"

#include "appservices/core/PryxAppBase.h"
#include "companydb/core/CompanyTable.h"
#include "platform/core/Prompts.h"
#include "reports/core/AlertScan.h"
#include "reports/core/PageFiles.h"
#include "reports/ui/CCalendarDlg.h"

#include <QApplication>
#include <QDialog>
#include <QCursor>
#include <QPointer>
#include <QTimer>

namespace {

// One runner serves every alerts window; while it is empty, RunCustomDate opens the real dialog.
CAlertView::CustomDateRunner& DateRunner()
{
    static CAlertView::CustomDateRunner runner;
    return runner;
}

std::optional<int64_t> RunCustomDate(int64_t current, QWidget* parent)
{
    if (DateRunner())
        return DateRunner()(current, parent);
    CCalendarDlg dialog(AlertClockNow(), parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.m_time;
}

void Warn(const QString& text)
{
    prompts::Show(text, QString(), prompts::Buttons::Ok, prompts::Icon::Warning);
}

} // namespace

void CAlertView::SetCustomDateRunner(CustomDateRunner runner) { DateRunner() = std::move(runner); }

CAlertView::CAlertView(CHTMLDoc& document, QWidget* parent)
    : CHTMLView(document, parent)
{
    // Captured by value because the write hook outlives the constructor; the load hook instead
    // reads the data folder from the settings at each call.
    const QString temp = theApp().Settings().tempFolder;
    EarningsCalendarPager::Hooks hooks;
    hooks.load = [] {
        // The calendar's own copy of the companies of static.kwd.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        CompanyTable table;
        const StaticLoadResult loaded = table.LoadStaticFile(theApp().Settings().dataFolder);
        // The wait cursor goes before the warning below, so that the message box does not open
        // under it.
        QApplication::restoreOverrideCursor();
        std::vector<EarningsCalendarEntry> entries;
        // A failed load warns and gives the pager an empty list.
        if (!loaded.opened) {
            Warn(QStringLiteral("Unable To Open Data File"));
            return entries;
        }
        entries.reserve(size_t(table.RecordCount()));
        for (int i = 0; i < table.RecordCount(); ++i)
            entries.push_back(MakeCalendarEntry(table.Record(i)));
        return entries;
    };
    hooks.now = [] { return AlertClockNow(); };
    hooks.customDate = [this](int64_t current) { return RunCustomDate(current, this); };
    hooks.write = [temp](const QString& name, const QByteArray& bytes) {
        // The user is told here, and the pager still gets the result.
        const Result r = pagefiles::WriteFile(temp, name, bytes);
        if (!r)
            Warn(QStringLiteral("Cannot open file"));
        return r;
    };
    m_pager = std::make_unique<EarningsCalendarPager>(temp, std::move(hooks));
    // Requests of subframes pass without reaching the pager; true lets the load go on.
    m_beforeNavigate = [this](const QUrl& url, bool isMainFrame) { return !isMainFrame || BeforeNavigate(url); };
    // Once this window is titled, the next one is "Marrowby Alerts" unless its opener says otherwise.
    QTimer::singleShot(0, this, [] { theApp().m_strNextTitle = QStringLiteral("Marrowby Alerts"); });
}

bool CAlertView::BeforeNavigate(const QUrl& url)
{
    if (!url.isLocalFile())
        return true;
    const QString path = url.toLocalFile();
    const QString file = m_pager->CalendarFileOf(path);
    if (file.isEmpty())
        return true;
    if (file.compare(QLatin1String("calendar.htm"), Qt::CaseInsensitive) != 0) {
        m_pager->BeforeNavigate(path);
        return true;
    }
    // This is the second request for calendar.htm, made by NavigateUrl below. It passes once, and
    // clearing the mark makes the next visit ask for a date again; without the mark the dialog
    // would come back after each choice.
    if (m_customDone == url) {
        m_customDone.clear();
        return true;
    }
    // The dialog runs after the browser's callback returns; then the page is written
    // and loaded.
    QPointer<CAlertView> self = this;
    QTimer::singleShot(0, this, [self, url, path] {
        if (!self)
            return;
        self->m_pager->BeforeNavigate(path);
        // Set before NavigateUrl, because the new request comes back through BeforeNavigate and
        // must find the mark.
        self->m_customDone = url;
        self->NavigateUrl(url);
    });
    // Refuses the request under way; the page loads through the later one.
    return false;
}

// The cast is unchecked: the document must be a CHTMLDoc.
QWidget* CreateAlertView(CDocument& document) { return new CAlertView(static_cast<CHTMLDoc&>(document)); }

std::vector<MenuItem> AlertWindowMenu(const std::vector<MenuItem>& frameMenu)
{
    std::vector<MenuItem> menu = WebWindowMenu(frameMenu);
    if (menu.empty() || !menu.front().IsPopup())
        return menu;
    // After the New pop-up and Open...: the issue items, then the rest of File.
    std::vector<MenuItem>& file = menu.front().items;
    // Counts the leading entries to keep in front: with New and Open... present, at ends at 2, on
    // the separator before Print.
    size_t at = 0;
    while (at < file.size() && (file[at].IsPopup() || file[at].id == CHTMLView::kCmdOpen))
        ++at;
    const std::pair<int, const char*> items[] = {{CAlertView::kCmdNewThisIssue, "New This Issue"},
                                                 {CAlertView::kCmdNewThisIssue + 1, "Tevrant Ranks"},
                                                 {CAlertView::kCmdNewThisIssue + 2, "Kolvane Rank"},
                                                 {CAlertView::kCmdNewThisIssue + 3, "Splits"},
                                                 {CAlertView::kCmdNewThisIssue + 4, "Earnings"}};
    // The empty item is a separator that sets the group off from Open...; the web menu's own
    // separator follows the group.
    std::vector<MenuItem> issue{MenuItem{}};
    for (const auto& [id, text] : items)
        issue.push_back(MenuItem{id, QString::fromLatin1(text), {}, {}});
    file.insert(file.begin() + std::ptrdiff_t(at), issue.begin(), issue.end());
    return menu;
}
