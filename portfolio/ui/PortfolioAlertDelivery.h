#pragma once
// Delivery of the portfolio's alerts at the end of each quote cycle: every holding's
// alerts are issued (PortfolioAlerts), shown in cascading "Alert Notification" windows,
// mailed to the account's address and paged through the account's carrier. Mail and
// pages go out on a worker; the windows stay over the main window's document area (or the
// screen the portfolio is on), clear of its menu bar, toolbars and task pane, and
// more than kMaxAlertWindows in one check end with a window that says how many more.
#include "platform/core/Mail.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>
#include <vector>

class CPortView;
class CAlertDlg;

// Said when alert mail cannot go out; the account's e-mail alerts are then switched off.
inline constexpr const char* kNoMailSystem = "MAPI is not installed.";            // no mail server is set
inline constexpr const char* kNoMailSession = "Not logged on to messaging system."; // the server took no mail
// Said when the mail server was reached but did not finish an account's mail in time (%1
// the account's name, %2 the seconds): slow is not refusing, so its e-mail alerts stay on.
inline constexpr const char* kMailTimedOut =
    "The alerts of account \"%1\" may not have been e-mailed: the mail server did not finish within %2 seconds.";
// Said when an account mails its alerts but has no address to send them to (%1 its name).
inline constexpr const char* kNoMailAddress =
    "The alerts of account \"%1\" were not e-mailed: it has no e-mail address. Enter one on the "
    "Alert Setup page of its Account Details.";

class PortfolioAlertDelivery : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxAlertWindows = 12;

    // The delivery of a view (made on first use, a child of the view).
    static PortfolioAlertDelivery& Of(CPortView& view);

    explicit PortfolioAlertDelivery(CPortView& view);

    // Issues and delivers the alerts of every holding, account by account.
    void CheckAlerts();

    // The screen area the windows cascade over: the main window's document area on the
    // view's screen, or that screen (tests set their own).
    std::function<QRect()> screenArea;
    // Where mail goes: ConfiguredSmtp unless set.
    std::function<mail::SmtpSettings()> smtpSettings;
    // The base address of a carrier's paging server: ConfiguredPagerServer unless set.
    std::function<QString(int carrier)> pagerServer;

    // The mail server of the profile's Mail section, its password from the keyring.
    static mail::SmtpSettings ConfiguredSmtp();
    // Only the server's name (no keyring is opened for it).
    static QString ConfiguredMailServer();
    // The base address of a carrier's paging server, [Pager] Server<carrier> (configuration;
    // empty: no page).
    static QString ConfiguredPagerServer(int carrier);

    QPoint Origin() const { return m_origin; }
    const std::vector<QPointer<CAlertDlg>>& Windows() const { return m_windows; }
    // True while mail or pages of the last check are still going out.
    bool Sending() const;

private:
    struct Outgoing;
    void ShowAlertDialog(const QString& text);
    // Sends on the worker; while it is busy, the alerts wait for it and go out next.
    void Send(std::shared_ptr<Outgoing> outgoing);
    void OnSent();
    void SayTimedOut(const mail::SmtpSettings& smtp, int32_t account);

    CPortView& m_view;
    QPoint m_origin{0, 0};
    int m_shownThisCheck = 0;
    int m_hiddenThisCheck = 0;
    std::vector<QPointer<CAlertDlg>> m_windows;
    QObject* m_async = nullptr;
    std::shared_ptr<Outgoing> m_sending;  // what the worker is sending
    std::shared_ptr<Outgoing> m_waiting;  // issued while it was busy: sent next
};
