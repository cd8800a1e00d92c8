#pragma once
// The Preferences sheet: the outside web addresses, the connection (user id, online or
// offline, intraday updating and its interval, speech) and the program's folders. The
// main frame shows all the pages (and the outgoing mail server's) as "Preferences"; the web window shows the first two as
// "Internet Preferences". The Connection page's switches act at once; OK and Apply store
// every page.
#include <QDialog>
#include <array>
#include <functional>

class CMailPreferencesPage;
class QCheckBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;
namespace interval {
struct Checked;
}

class CInternetPreferences : public QDialog {
    Q_OBJECT
public:
    enum Pages { kUrls = 1, kConnection = 2, kDirectories = 4, kMail = 8, kAll = 15 };

    CInternetPreferences(const QString& caption, int pages, QWidget* parent = nullptr);

    QTabWidget* Tabs() const { return m_tabs; }
    QLineEdit* UrlEdit(int n) const { return m_urls[size_t(n)]; }
    QLineEdit* FolderEdit(int n) const { return m_folders[size_t(n)]; }
    QRadioButton* OnlineRadio() const { return m_online; }
    QRadioButton* OfflineRadio() const { return m_offline; }
    QCheckBox* IntradayBox() const { return m_intraday; }
    QLineEdit* MinutesEdit() const { return m_minutes; }
    CMailPreferencesPage* MailPage() const { return m_mail; }

    // OK and Apply: every page stores its values; false (nothing stored, the refusal shown)
    // when the minutes are no whole number of minutes, the mail port is refused or the
    // keyring refuses the mail password.
    bool OnApply();
    // The Connection page's immediate actions.
    void OnOnline();
    void OnOffline();
    void OnIntraday(bool on);
    void OnMinutesFinished();
    // The spin arrows beside the minutes: one minute up or down, within 5 to 480.
    void StepMinutes(int delta);
    QWidget* MinutesSpin() const { return m_minutesSpin; }

    // Runs the log-on when going online while logged off: true when it succeeded.
    using LogOnRunner = std::function<bool()>;
    static void SetLogOnRunner(LogOnRunner runner);

private:
    // True when the minutes typed are no whole number of minutes (or one the desktop reads
    // otherwise): the user is told (once for one text) and the text stays as typed.
    bool MinutesRefused(const interval::Checked& checked);
    QString m_refusedMinutes;
    void UpdateConnectionControls();

    int m_pages;
    QTabWidget* m_tabs = nullptr;
    std::array<QLineEdit*, 8> m_urls{};
    std::array<QLineEdit*, 8> m_folders{};
    QLineEdit* m_userId = nullptr;
    QRadioButton* m_online = nullptr;
    QRadioButton* m_offline = nullptr;
    QCheckBox* m_intraday = nullptr;
    QLineEdit* m_minutes = nullptr;
    QWidget* m_minutesSpin = nullptr;
    CMailPreferencesPage* m_mail = nullptr;
    QCheckBox* m_speech = nullptr;
};
