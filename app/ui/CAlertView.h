#pragma once
// The alerts window: a web window on the generated alert and calendar pages. On the
// earnings calendar it moves the day as the browser is about to load a calendar page
// and writes the neighbouring day pages from its own copy of the company records.
#include "app/ui/CHTMLView.h"
#include "reports/core/EarningsCalendar.h"

#include <functional>
#include <memory>
#include <optional>

class CAlertView : public CHTMLView {
    Q_OBJECT
public:
    explicit CAlertView(CHTMLDoc& document, QWidget* parent = nullptr);

    // The first of the File menu's issue items (35912 to 35916); none has a handler.
    static constexpr int kCmdNewThisIssue = 35912;

    // The "Custom Date" dialog (tests answer it): the chosen time, or nothing on Cancel.
    using CustomDateRunner = std::function<std::optional<int64_t>(int64_t current, QWidget* parent)>;
    static void SetCustomDateRunner(CustomDateRunner runner);

    EarningsCalendarPager& Pager() { return *m_pager; }

private:
    bool BeforeNavigate(const QUrl& url);

    std::unique_ptr<EarningsCalendarPager> m_pager;
    QUrl m_customDone; // calendar.htm written after the dialog: load it without asking again
};

QWidget* CreateAlertView(CDocument& document);

// The alerts window's menu: the web window's, with the issue items of its File menu
// ("New This Issue", "Tevrant Ranks", "Kolvane Rank", "Splits", "Earnings"), which no
// window handles and so stay greyed.
std::vector<MenuItem> AlertWindowMenu(const std::vector<MenuItem>& frameMenu);
