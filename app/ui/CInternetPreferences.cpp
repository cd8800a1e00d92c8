/*
 * Builds a tabbed settings dialog from a bit mask of pages and moves values between its widgets,
 * the application settings in memory and the user's profile. The constructor fills the widgets; OK
 * and Apply both run OnApply, which checks the minutes and saves the mail page before it writes
 * the other pages. The connection page acts sooner: its clicks change the global online flags,
 * pause or resume the download threads and write some profile keys at once, so Cancel does not
 * take those changes back.
 */
#include "app/ui/CInternetPreferences.h"

#include "app/ui/CMailPreferencesPage.h"
#include "app/ui/CMainFrame.h"
#include "appservices/core/AppSettings.h"
#include "appservices/core/PryxAppBase.h"
#include "appservices/core/UpdateInterval.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <algorithm>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The profile section used for each key read or written here.
const QString S = QStringLiteral("Settings");

// One row ties a label and a profile key to a member of AppSettings through a pointer to member,
// so a single loop can build, compare and store the fields of a page.
struct UrlField {
    const char* label;
    const char* key;
    QString AppSettings::*field;
};
// The row index is also the index into m_urls, so that array must hold as many entries as this
// table. The labels and keys are read as Latin-1.
const std::array<UrlField, 8> kUrlFields = {{
    {"You can change the home page that is displayed:", "HomePage", &AppSettings::homePage},
    {"Enter the URL of your favorite stock message board here: ", "MessageBoardURL", &AppSettings::messageBoardUrl},
    {"Enter the URL for Online Trading:", "OnlineBrokerURL", &AppSettings::onlineBrokerUrl},
    {"Enter the URL for Delayed or Real-Time Quotes (refer to Tutorial for an example):", "QuotesURL", &AppSettings::quotesUrl},
    {"Enter URL for News:", "NewsURL", &AppSettings::newsUrl},
    {"Enter URL for Conference Calls:", "ConferenceCallsURL", &AppSettings::conferenceCallsUrl},
    {"Enter URL for SEC Filings:", "EdgarURL", &AppSettings::edgarUrl},
    {"Enter URL for Option Chain:", "OptionChainURL", &AppSettings::optionChainUrl},
}};

// Works as the table above, with m_folders as the matching array. Storing differs: an empty text
// here removes the key instead of being written.
const std::array<UrlField, 8> kFolderFields = {{
    {"Installation:", "InstallDrive", &AppSettings::installFolder},
    {"Data: ", "DataDrive", &AppSettings::dataFolder},
    {"Quillane Pages:", "PDFDrive", &AppSettings::pdfFolder},
    {"Corvistry:", "CYDrive", &AppSettings::cyFolder},
    {"Tallowmere :", "QLDrive", &AppSettings::qlFolder},
    {"Expanded Tallowmere :", "QLExpDrive", &AppSettings::qlExportFolder},
    {"Time Series Cache:", "TimeSeriesDrive", &AppSettings::timeSeriesFolder},
    {"Documentation:", "DocDrive", &AppSettings::documentsFolder},
}};

// Holds the one runner shared by all dialogs. It is returned by reference so that SetLogOnRunner
// can replace it, and it is empty until then.
CInternetPreferences::LogOnRunner& LogOn()
{
    static CInternetPreferences::LogOnRunner runner;
    return runner;
}

// Does nothing while there is no main frame, so the dialog can also work without one; the same
// holds for ResumeThreads.
void SuspendThreads()
{
    if (CMainFrame* frame = CMainFrame::Get())
        frame->SuspendDownloadThreads();
}

void ResumeThreads()
{
    if (CMainFrame* frame = CMainFrame::Get())
        frame->ResumeDownloadThreads();
}

} // namespace

void CInternetPreferences::SetLogOnRunner(LogOnRunner runner) { LogOn() = std::move(runner); }

CInternetPreferences::CInternetPreferences(const QString& caption, int pages, QWidget* parent)
    : QDialog(parent), m_pages(pages)
{
    setWindowTitle(caption);
    AppSettings& settings = theApp().Settings();
    Profile& profile = Profile::User();
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    layout->addWidget(m_tabs);

    // The widgets of a page exist only when its bit is set in the mask. OnApply tests the same
    // bits in m_pages before it touches them.
    if (pages & kUrls) {
        auto* page = new QWidget(m_tabs);
        auto* form = new QVBoxLayout(page);
        for (size_t n = 0; n < kUrlFields.size(); ++n) {
            form->addWidget(new QLabel(QString::fromLatin1(kUrlFields[n].label), page));
            m_urls[n] = new QLineEdit(settings.*kUrlFields[n].field, page);
            m_urls[n]->setMaxLength(255);
            form->addWidget(m_urls[n]);
        }
        form->addStretch();
        m_tabs->addTab(page, QStringLiteral("URLS"));
    }
    if (pages & kConnection) {
        auto* page = new QWidget(m_tabs);
        auto* box = new QVBoxLayout(page);
        auto* idRow = new QHBoxLayout;
        auto* idLabel = new QLabel(QStringLiteral("&User ID:"), page);
        idRow->addWidget(idLabel);
        // The stored user ID replaces the one in memory as soon as the dialog is built; without a
        // stored ID the current one stays.
        settings.userId = profile.GetString(S, QStringLiteral("UserID"), settings.userId);
        m_userId = new QLineEdit(settings.userId, page);
        idLabel->setBuddy(m_userId);
        idRow->addWidget(m_userId, 1);
        box->addLayout(idRow);
        box->addWidget(new QLabel(QStringLiteral("Your User ID is located on your CD-ROM mailing label. For assistance contact Technical Support."), page));
        auto* method = new QGroupBox(QStringLiteral("Update Method"), page);
        auto* methodBox = new QVBoxLayout(method);
        m_online = new QRadioButton(QStringLiteral("&I have an Internet connection and will update my data via the web.  "), method);
        m_offline = new QRadioButton(QStringLiteral("I &DO NOT have an Internet connection  and will update monthly by CD-ROM."), method);
        methodBox->addWidget(m_online);
        methodBox->addWidget(m_offline);
        box->addWidget(method);
        auto* intradayRow = new QHBoxLayout;
        m_intraday = new QCheckBox(QStringLiteral("Upd&ate intraday every"), page);
        m_minutes = new QLineEdit(page);
        m_minutes->setMaximumWidth(60);
        // The arrows beside the number step it within the allowed interval.
        m_minutesSpin = new QWidget(page);
        m_minutesSpin->setObjectName(QStringLiteral("minutesSpin"));
        auto* arrows = new QVBoxLayout(m_minutesSpin);
        arrows->setContentsMargins(0, 0, 0, 0);
        arrows->setSpacing(0);
        // The up arrow comes first and so lies on top. Holding a button down repeats the click,
        // and each repeat stores a new number.
        for (const auto& [arrow, delta] : {std::pair{Qt::UpArrow, 1}, std::pair{Qt::DownArrow, -1}}) {
            auto* button = new QToolButton(m_minutesSpin);
            button->setArrowType(arrow);
            button->setAutoRepeat(true);
            button->setFixedSize(16, 11);
            button->setObjectName(delta > 0 ? QStringLiteral("minutesUp") : QStringLiteral("minutesDown"));
            // The init-capture makes a plain copy of delta, because a structured binding cannot be
            // captured by name before C++20.
            connect(button, &QToolButton::clicked, this, [this, delta = delta] { StepMinutes(delta); });
            arrows->addWidget(button);
        }
        intradayRow->addWidget(m_intraday);
        intradayRow->addWidget(m_minutes);
        intradayRow->addWidget(m_minutesSpin);
        intradayRow->addWidget(new QLabel(QStringLiteral("minutes."), page));
        intradayRow->addStretch();
        box->addLayout(intradayRow);
        auto* media = new QGroupBox(QStringLiteral("Multimedia"), page);
        auto* mediaBox = new QVBoxLayout(media);
        m_speech = new QCheckBox(QStringLiteral("Use text-to-speech."), media);
        mediaBox->addWidget(m_speech);
        box->addWidget(media);
        box->addStretch();
        m_tabs->addTab(page, QStringLiteral("Connection"));

        (g_bOnline ? m_online : m_offline)->setChecked(true);
        m_speech->setChecked(profile.GetInt(S, QStringLiteral("UseSpeech"), 0) != 0);
        // A missing key reads as 1, and 1 == 0 is false, so the box is greyed unless the profile
        // explicitly holds 0. It still shows the stored choice while greyed.
        m_speech->setEnabled(profile.GetInt(S, QStringLiteral("DisableUseSpeech"), 1) == 0);
        settings.useIntraday = profile.GetInt(S, QStringLiteral("UseIntraday"), 0);
        m_intraday->setChecked(settings.useIntraday != 0);
        // A missing key gives 5. The number goes through the same check as typed text, and the
        // result is kept in memory without being written back.
        settings.minutes = interval::Check(QString::number(profile.GetInt(S, QStringLiteral("Minutes"), 5))).minutes;
        m_minutes->setText(QString::number(settings.minutes));
        // Setting a button or box from code does not emit clicked, so the enabled states must be
        // worked out here once by hand.
        UpdateConnectionControls();
        connect(m_online, &QRadioButton::clicked, this, &CInternetPreferences::OnOnline);
        connect(m_offline, &QRadioButton::clicked, this, &CInternetPreferences::OnOffline);
        connect(m_intraday, &QCheckBox::clicked, this, &CInternetPreferences::OnIntraday);
        connect(m_minutes, &QLineEdit::editingFinished, this, &CInternetPreferences::OnMinutesFinished);
        // The speech choice is stored only by this click; OnApply does not write it.
        connect(m_speech, &QCheckBox::clicked, this, [](bool on) {
            Profile::User().WriteInt(S, QStringLiteral("UseSpeech"), on ? 1 : 0);
        });
    }
    if (pages & kDirectories) {
        auto* page = new QWidget(m_tabs);
        auto* form = new QFormLayout(page);
        for (size_t n = 0; n < kFolderFields.size(); ++n) {
            // The folders in use: the user's own where set, otherwise the defaults.
            m_folders[n] = new QLineEdit(settings.*kFolderFields[n].field, page);
            m_folders[n]->setMaxLength(255);
            form->addRow(QString::fromLatin1(kFolderFields[n].label), m_folders[n]);
        }
        m_tabs->addTab(page, QStringLiteral("Directories"));
    }
    if (pages & kMail) {
        m_mail = new CMailPreferencesPage(m_tabs);
        m_tabs->addTab(m_mail, QStringLiteral("Mail"));
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    layout->addWidget(buttons);
    // The dialog closes only when OnApply returns true, so a refused value keeps it open. The
    // Apply button ignores the result, as it leaves the dialog open either way.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (OnApply())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &CInternetPreferences::OnApply);
}

// The controls form a chain: the intraday box needs the online button, the minutes need both, and
// the arrows follow the minutes. The minutes field must be set before its state is read for the
// arrows.
void CInternetPreferences::UpdateConnectionControls()
{
    const bool online = m_online->isChecked();
    m_intraday->setEnabled(online);
    m_minutes->setEnabled(online && m_intraday->isChecked());
    m_minutesSpin->setEnabled(m_minutes->isEnabled());
}

void CInternetPreferences::StepMinutes(int delta)
{
    if (!m_minutes->isEnabled())
        return;
    // Stepping starts from the number shown, brought within the interval first, and is
    // stored at once as if it had been typed.
    const interval::Checked typed = interval::Check(m_minutes->text());
    // Refused text gives no usable start, so the last accepted number is used. With 10 shown, the
    // down arrow gives 10 - 1 = 9, or the minimum should that be larger.
    const int now = typed.refused ? theApp().Settings().minutes : typed.minutes;
    m_minutes->setText(QString::number(std::clamp(now + delta, interval::kMinimumMinutes, interval::kMaximumMinutes)));
    OnMinutesFinished();
}

// Goes online only with a log-on. An unset runner counts as a failed log-on, and a failure puts
// the choice back to offline with the flags and threads left alone.
void CInternetPreferences::OnOnline()
{
    if (g_bOnline) {
        UpdateConnectionControls();
        return;
    }
    if (!g_bLoggedOn && !(LogOn() && LogOn()())) {
        // This does not emit clicked, so OnOffline does not run and no threads are suspended.
        m_offline->setChecked(true);
        UpdateConnectionControls();
        return;
    }
    g_bOnline = 1;
    ResumeThreads();
    UpdateConnectionControls();
}

void CInternetPreferences::OnOffline()
{
    // Going offline pauses the threads once; the session stays open on the account
    // server (no log-off is sent from here), and a second click changes nothing.
    if (g_bOnline)
        SuspendThreads();
    g_bOnline = 0;
    // Clearing this flag makes the next OnOnline run the log-on again.
    g_bLoggedOn = 0;
    UpdateConnectionControls();
}

void CInternetPreferences::OnIntraday(bool on)
{
    AppSettings& settings = theApp().Settings();
    // The old value must be read before it is overwritten, since the threads are touched only on a
    // real change. Going from 0 to checked while online resumes them once.
    const bool was = settings.useIntraday != 0;
    settings.useIntraday = on ? 1 : 0;
    Profile::User().WriteInt(S, QStringLiteral("UseIntraday"), settings.useIntraday);
    UpdateConnectionControls();
    // The intraday thread runs only online; online the other threads follow the box.
    if (g_bOnline && was != on) {
        if (on)
            ResumeThreads();
        else
            SuspendThreads();
    }
}

// Returns true when the text cannot be used, and then puts the cursor back in the field. The
// refused text is remembered so that its message appears once: leaving the field and then pressing
// OK with the same text refuses again without a second message. Accepted text clears the memory.
bool CInternetPreferences::MinutesRefused(const interval::Checked& checked)
{
    if (!checked.refused) {
        m_refusedMinutes.clear();
        return false;
    }
    const QString text = m_minutes->text();
    if (text != m_refusedMinutes)
        prompts::Show(checked.message);
    m_refusedMinutes = text;
    m_minutes->setFocus();
    return true;
}

void CInternetPreferences::OnMinutesFinished()
{
    const interval::Checked checked = interval::Check(m_minutes->text());
    if (MinutesRefused(checked))
        return;
    // A number can be accepted and still carry a message. The field, the settings and the profile
    // then all take the checked number, which may differ from the typed one.
    if (!checked.message.isEmpty())
        prompts::Show(checked.message);
    theApp().Settings().minutes = checked.minutes;
    m_minutes->setText(QString::number(checked.minutes));
    Profile::User().WriteInt(S, QStringLiteral("Minutes"), checked.minutes);
}

// Returns false when the minutes or the mail page are refused, and true once the values are
// written. The minutes are checked before the mail page is saved, so a bad number stops
// everything.
bool CInternetPreferences::OnApply()
{
    if ((m_pages & kConnection) && m_minutes && MinutesRefused(interval::Check(m_minutes->text())))
        return false;
    // The Mail page is stored first, as it alone can fail (a refused port, a keyring that
    // refuses the password): a failure keeps the sheet open on it, with nothing of any page
    // stored, and the Mail page is in front while the refusal is read.
    if (m_mail) {
        QWidget* shown = m_tabs->currentWidget();
        m_tabs->setCurrentWidget(m_mail);
        if (!m_mail->Save())
            return false;
        m_tabs->setCurrentWidget(shown);
    }
    AppSettings& settings = theApp().Settings();
    Profile& profile = Profile::User();
    if (m_pages & kUrls) {
        // An address left as shown is not pinned into the user's profile: a later change of
        // the machine-wide or default address still reaches this user.
        for (size_t n = 0; n < kUrlFields.size(); ++n) {
            const QString key = QString::fromLatin1(kUrlFields[n].key);
            const QString text = m_urls[n]->text();
            // The comparison needs the old value, so the settings member is updated only
            // afterwards. An unchanged address without a key is skipped; once the key exists, it
            // is written each time.
            if (text != settings.*kUrlFields[n].field || profile.Contains(S, key))
                profile.WriteString(S, key, text);
            settings.*kUrlFields[n].field = text;
        }
    }
    if (m_pages & kConnection) {
        settings.userId = m_userId->text();
        settings.useIntraday = m_intraday->isChecked() ? 1 : 0;
        profile.WriteInt(S, QStringLiteral("UseIntraday"), settings.useIntraday);
        // Stores 0 for offline and 1 for online. The running state already changed when the button
        // was clicked, so no threads are touched here.
        profile.WriteInt(S, QStringLiteral("Connection"), m_offline->isChecked() ? 0 : 1);
        profile.WriteString(S, QStringLiteral("UserID"), settings.userId);
        settings.minutes = interval::Check(m_minutes->text()).minutes;
        profile.WriteInt(S, QStringLiteral("Minutes"), settings.minutes);
    }
    if (m_pages & kDirectories) {
        // An empty field means the default folder: the key leaves the profile. A folder left
        // as shown is not pinned into the profile, so a changed default still applies.
        for (size_t n = 0; n < kFolderFields.size(); ++n) {
            const QString key = QString::fromLatin1(kFolderFields[n].key);
            // Trimming makes a field of blanks count as empty, which selects the default folder.
            const QString text = m_folders[n]->text().trimmed();
            if (text.isEmpty())
                profile.Remove(S, key);
            else if (text != settings.*kFolderFields[n].field || profile.Contains(S, key))
                profile.WriteString(S, key, text);
        }
        // All folders are read back from the profile before the defaults are applied, so a removed
        // key no longer leaves its old folder in memory.
        for (size_t n = 0; n < kFolderFields.size(); ++n)
            settings.*kFolderFields[n].field = profile.GetString(S, QString::fromLatin1(kFolderFields[n].key));
        ApplyFolderDefaults(settings);
        // Shows the folders now in force, so a field that was cleared displays its default. The
        // next Apply compares against these same values.
        for (size_t n = 0; n < kFolderFields.size(); ++n)
            m_folders[n]->setText(settings.*kFolderFields[n].field);
    }
    profile.Sync();
    return true;
}
