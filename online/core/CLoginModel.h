#pragma once
// What the log-on dialog does, apart from its widgets: the account fields, the three ways
// out (Connect, Work Offline, Cancel), the update mode and log-off. The account check
// itself is registered by the online services (SetAccountVerifier); until one is
// registered, Connect reports that no account server is configured.
#include <QString>
#include <functional>

class Profile;
struct AppSettings;

class CLoginModel {
public:
    // Dialog results: IDOK after a successful log-on, IDCANCEL after a confirmed Cancel,
    // 3 after Work Offline, 0 when the update-mode log-on failed.
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;
    static constexpr int kWorkOffline = 3;
    static constexpr int kFailed = 0;
    static constexpr int kAutoConnectDelayMs = 3000;

    CLoginModel(AppSettings& settings, Profile& profile);

    // Fills the fields from the profile and the keyring (the dialog's initialisation).
    void Init();

    // Runs the account check. On success sets g_bLoggedOn (the verifier sets g_bOnline and
    // Settings\Connection) and returns true; on failure the status box says why, Connect
    // reads "Try Again" and g_bWriteControlFileOnExit is cleared.
    bool Connect();

    // Clears g_bOnline and writes Settings\Connection = 0.
    void WorkOffline();

    // Asks "Do you wish to close application?"; true (and g_bOnline cleared) when confirmed.
    bool ConfirmCancel();

    // Field edits, remembered at once. The password goes only to the keyring, and only
    // while "Save Password" is on.
    void SetUserId(const QString& userId);
    void SetPassword(const QString& password);
    void SetSavePassword(bool save);

    void AddStatusLine(const QString& text);

    // The log-off exchange; clears g_bLoggedOn. 1 when the server answered.
    static int LogOff(AppSettings& settings);

    // Registered by the online services: the real account check and log-off.
    using Verifier = std::function<bool(CLoginModel&)>;
    using LogOffHandler = std::function<int(AppSettings&)>;
    static void SetAccountVerifier(Verifier verifier);
    static void SetLogOffHandler(LogOffHandler handler);

    AppSettings& Settings() { return m_settings; }
    Profile& UserProfile() { return m_profile; }

    QString m_strUserId;
    QString m_strPassword;
    QString m_strStatus;
    bool m_bSavePassword = true;
    bool m_bAutoConnect = false;   // update mode: connect by itself, Connect and Work Offline disabled
    QString m_strConnectLabel = QStringLiteral("&Connect");
    QString m_strWorkOfflineLabel = QStringLiteral("&Work Offline");

private:
    AppSettings& m_settings;
    Profile& m_profile;
};
