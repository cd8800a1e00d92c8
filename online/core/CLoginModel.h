#pragma once
// What the log-on dialog does, apart from its widgets: the account fields, the three ways
// out (Connect, Work Offline, Cancel), the update mode and log-off. Connect checks the
// account against the account server (online::LogonProcedure) without blocking: the
// dialog stays responsive and its Work Offline button, relabelled "Abort", stops the check.
//
// The password is remembered only when "Save Password" is ticked, and then only in the
// system keyring, once the account has been accepted; it never reaches the profile, a
// status line or a URL.
#include "online/core/LogonProcedure.h"

#include <QString>
#include <functional>
#include <memory>

class Profile;
struct AppSettings;
namespace programending {
class Work;
}

class CLoginModel {
public:
    // Dialog results: IDOK after a successful log-on, IDCANCEL after a confirmed Cancel,
    // 3 after Work Offline, 0 when the update-mode log-on failed.
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;
    static constexpr int kWorkOffline = 3;
    static constexpr int kFailed = 0;
    static constexpr int kAutoConnectDelayMs = 3000;
    static constexpr int kMaxFieldLength = 20;

    CLoginModel(AppSettings& settings, Profile& profile);
    ~CLoginModel();
    CLoginModel(const CLoginModel&) = delete;
    CLoginModel& operator=(const CLoginModel&) = delete;

    // The dialog's initialisation: test mode (iptest.ini, may ask), the greeting, the
    // account fields from the profile and the keyring, the update mode's disabled buttons.
    void Init();

    // Starts the account check; `done` receives the outcome. False when one is running.
    // Success sets g_bLoggedOn (the check itself sets g_bOnline and Settings\Connection).
    // The program beginning to end aborts it, as Abort does.
    bool StartConnect(std::function<void(bool ok)> done = {});
    // The Abort button: stops a running check (which then ends as a failure).
    void Abort();
    bool IsConnecting() const;

    // Clears g_bOnline and writes Settings\Connection = 0.
    void WorkOffline();

    // Asks "Do you wish to close application?"; true (and g_bOnline cleared) when confirmed.
    bool ConfirmCancel();

    // Field edits. The user id is remembered at once; the password only in memory (see above).
    void SetUserId(const QString& userId);
    void SetPassword(const QString& password);
    void SetSavePassword(bool save);

    void AddStatusLine(const QString& text);

    // The log-off exchange: clears g_bLoggedOn once the request went out; 1 when the
    // server answered. Bounded by short timeouts; windows keep painting meanwhile.
    // With `boundMs` above 0 the whole exchange is given up after that long (and 0 returned).
    // One under way as the program begins to end is given up at once, whatever its bound;
    // the bounded one the ending makes on the way out runs its course.
    static int LogOff(AppSettings& settings, int boundMs = 0);
    // The bound of the log-off as the program ends: the request reaches a server that
    // listens at once, and nobody waits for the answer of one that never gives it.
    static constexpr int kExitLogOffBoundMs = 750;

    // "Good Morning!", "Good Afternoon!" or "Good Evening!" for a local hour (0-23).
    static QString GreetingFor(int hour);

    AppSettings& Settings() { return m_settings; }
    Profile& UserProfile() { return m_profile; }

    QString m_strUserId;
    QString m_strPassword;
    QString m_strStatus;
    QString m_strGreeting;         // set by Init, for the speech object
    bool m_bSavePassword = true;
    bool m_bAutoConnect = false;   // update mode: connect by itself, Connect and Work Offline disabled
    QString m_strConnectLabel = QStringLiteral("&Connect");
    QString m_strWorkOfflineLabel = QStringLiteral("&Work Offline");
    bool m_bConnectEnabled = true;
    bool m_bWorkOfflineEnabled = true;
    bool m_bAnimating = false;     // the connecting animation plays
    int m_dwInstalledVersion = 0;  // machine-wide Settings\Version, read by Init

    // Called whenever the members above change while a check runs, so the dialog can refresh.
    std::function<void()> onChanged;
    // Waits and timeouts of the check (tests shorten them).
    online::LogonTimings m_timings;
    // Asked after a proxy's 407 (on a worker thread); unset: the request ends with 407.
    online::ProxyQuestion askProxyCredentials;

private:
    void Changed();
    QString DemoPassword() const;
    void MigrateInstallationSettings();

    AppSettings& m_settings;
    Profile& m_profile;
    std::unique_ptr<online::LogonProcedure> m_procedure;
    // Held while a check runs: the program beginning to end aborts it.
    std::unique_ptr<programending::Work> m_connectWork;
};
