/*
 * Offers a program update and fetches the package on a worker thread while a local event loop
 * keeps the dialog answering. OnOK leads to DownloadUpdate, which builds the request, starts the
 * thread, waits in the loop, joins the thread and only then reads the result. OnCancel serves both
 * Skip and Abort; an abort reaches the worker through m_cancel, which the request points at. The
 * reminder date goes to the user profile as the days are typed and once more on Skip.
 */
#include "online/ui/CAutoUpdate.h"

#include "appservices/core/AppSettings.h"
#include "online/core/OnlineFlags.h"
#include "online/core/ServerAddressing.h"
#include "online/ui/SECRichHyperlink.h"
#include "online/ui/WorkerPrompt.h"
#include "platform/core/PostToThread.h"
#include "platform/core/Profile.h"
#include "platform/core/ProgramEnding.h"
#include "platform/core/Prompts.h"
#include "platform/core/TypedNumber.h"
#include "platform/ui/CPropertySheet.h"

#include <QEventLoop>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <thread>

CAutoUpdate::CAutoUpdate(AppSettings& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("autoUpdateDialog"));
    QFont small = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    small.setPixelSize(10);

    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* ready = new QLabel(QStringLiteral("A new Marrowby Tallyvane program update is ready to install. "), this);
    auto* features = new QLabel(QStringLiteral("The program has the latest new features and enhancements."), this);
    ready->setWordWrap(true);
    features->setWordWrap(true);
    texts->addWidget(ready);
    texts->addWidget(features);

    m_link = new SECRichHyperlink(this);
    m_link->setObjectName(QStringLiteral("releaseNotesLink"));
    m_link->SetText(QStringLiteral("Click here to <read more details...>"));
    // The address is worked out once here; a server flag changed later does not reach the link.
    m_link->SetFile(ReleaseNotesUrl());
    m_link->SetFont(small);
    m_link->SetBackColor(palette().color(QPalette::Window));
    texts->addWidget(m_link);
    top->addLayout(texts, 1);

    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setVisible(false);

    auto* remind = new QHBoxLayout;
    remind->addWidget(new QLabel(QStringLiteral("Remind me in"), this));
    // Read once: setting m_nRemindDays after construction does not change the box.
    m_days = new QLineEdit(QString::number(m_nRemindDays), this);
    m_days->setObjectName(QStringLiteral("remindDays"));
    // Read as every typed figure is; no mask drops a sign or a digit ("-3" is no 3 days).
    m_days->setAccessibleName(QStringLiteral("Remind me in"));
    m_days->setFixedWidth(36);
    remind->addWidget(m_days);
    remind->addWidget(new QLabel(QStringLiteral("days."), this));
    remind->addStretch(1);

    m_update = new QPushButton(QStringLiteral("Update Now"), this);
    m_update->setObjectName(QStringLiteral("updateNow"));
    m_update->setDefault(true);
    m_skip = new QPushButton(QStringLiteral("&Skip"), this);
    m_skip->setObjectName(QStringLiteral("skip"));
    remind->addWidget(m_update);
    remind->addWidget(m_skip);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_progress);
    layout->addLayout(remind);

    // textEdited fires for typing, not for setText, so opening the dialog stores nothing.
    connect(m_days, &QLineEdit::textEdited, this, [this] { StoreRemindDate(); });
    connect(m_update, &QPushButton::clicked, this, &CAutoUpdate::OnOK);
    connect(m_skip, &QPushButton::clicked, this, &CAutoUpdate::OnCancel);
}

CAutoUpdate::~CAutoUpdate() = default;

int CAutoUpdate::DoModal() { return exec(); }

QString CAutoUpdate::ReleaseNotesUrl() const
{
    online::ServerChoice choice;
    choice.usePrimary = m_settings.usePrimary != 0;
    choice.useNamedServers = g_bUseNamedServers != 0;
    choice.testServer = g_strTestServer;
    return online::AccountServerUrl(online::ServerConfig::FromProfile(Profile::User()), choice,
                                    QString::fromLatin1(programupdate::kReleaseNotesPath));
}

// A day counts as 86400 seconds: 2 days from 30 December, 18:00, add 172800 seconds and give 1
// January.
QDate CAutoUpdate::RemindDate(const QDateTime& now, int days)
{
    return now.addSecs(qint64(days) * 86400).date();
}

// Runs at each edit, so a figure outside 0 to 99, such as 100, returns early and leaves the date
// last stored. Typing 14 stores twice, first for 1 day, then for 14.
void CAutoUpdate::StoreRemindDate()
{
    const typednumber::Reading r = typednumber::Read(m_days->text(), typednumber::Kind::Whole);
    if (!r.Ok() || r.value < 0 || r.value > 99)
        return;
    const int days = int(r.value);
    m_nRemindDays = days;
    const QDate date = RemindDate(m_now(), days);
    Profile& p = Profile::User();
    p.WriteInt(QStringLiteral("AutoUpdate"), QStringLiteral("Year"), date.year());
    p.WriteInt(QStringLiteral("AutoUpdate"), QStringLiteral("Month"), date.month());
    p.WriteInt(QStringLiteral("AutoUpdate"), QStringLiteral("Day"), date.day());
}

// Returns only when the download is over, yet events are still handled meanwhile, so the
// m_bDownloading check keeps a second call from starting another transfer.
void CAutoUpdate::OnOK()
{
    if (m_bDownloading)
        return;
    m_progress->setVisible(true);
    m_skip->setText(QStringLiteral("Abort"));
    m_update->setEnabled(false);
    DownloadUpdate();
    accept();
}

void CAutoUpdate::OnCancel()
{
    // With no download running this is Skip. The first press during a download falls through to
    // the flags below and leaves the dialog open; a further press comes in here, passes over the
    // check of the days and closes it.
    if (m_bAbortRequested || !m_bDownloading) {
        // A number of days that cannot be taken is said, with the dialog left open to mend it;
        // with the program ending by itself nobody is there to: the offer goes, the reminder
        // left as last stored.
        int days = 0;
        if (!m_bAbortRequested && !programending::Underway() && !TakeInt(m_days, 0, 99, &days))
            return;
        StoreRemindDate();
        // The base class by name: this class's reject() calls OnCancel and would recurse without
        // end.
        QDialog::reject();
        return;
    }
    // The download notices the flag and deletes what it has written.
    m_bAbortRequested = 1;
    m_bDownloading = 0;
    m_cancel = true;
}

// Escape comes through here, so during a download it first aborts the transfer instead of closing
// the dialog.
void CAutoUpdate::reject() { OnCancel(); }

programupdate::Request CAutoUpdate::BuildRequest()
{
    programupdate::Request r;
    r.zipPrepend = m_settings.zipPrepend;
    r.dataFolder = m_settings.dataFolder;
    r.publicKey = programupdate::PublisherKey(Profile::User(), Profile::Machine());
    r.account = {m_settings.userId, m_settings.password};
    r.caFile = online::ServerConfig::FromProfile(Profile::User()).caFile;
    // The request keeps a pointer to this member, so the dialog must outlive the transfer;
    // DownloadUpdate joins the worker before it returns.
    r.cancel = &m_cancel;
    QPointer<QProgressBar> bar = m_progress;
    r.progress = [bar](int percent) {
        // Widgets may be touched only on the user-interface thread, so the value is posted there,
        // and the guarded pointer is checked when the posted call runs.
        threads::PostTo(bar, [bar, percent] {
            if (bar)
                bar->setValue(percent);
        });
    };
    const std::atomic<bool>* cancel = &m_cancel;
    r.askRetry = [cancel](const QString& question) {
        return workerprompt::AskYesNo(question, QStringLiteral("Connection Error"), cancel);
    };
    // The flag handed to the callback is ignored in favour of the dialog's own, the one Abort
    // sets.
    r.askProxy = [cancel](QString& user, QString& password, const std::atomic<bool>*) { return workerprompt::AskProxyCredentials(user, password, cancel); };
    return r;
}

void CAutoUpdate::DownloadUpdate()
{
    m_cancel = false;
    m_bDownloading = 1;
    const programupdate::Request request = BuildRequest();
    programupdate::Result result;
    QEventLoop loop;
    // The transfer runs beside the dialog so that Abort can be pressed.
    std::thread worker([&] {
        result = m_download(request);
        // Posted, not called: a quit() made before exec() has begun would be lost, and the loop
        // would not end.
        threads::PostTo(&loop, [&loop] { loop.quit(); });
    });
    loop.exec();
    // The worker uses request, result and loop by reference, so it must have ended before they are
    // read or destroyed; destroying a joinable std::thread also terminates the program.
    worker.join();
    m_bDownloading = 0;
    m_progress->setValue(100);

    switch (result.outcome) {
    case programupdate::Outcome::Verified:
        m_packagePath = result.packagePath;
        // The installed build's stamp moves only with a checked package.
        if (result.buildStamp > 0)
            m_settings.programUpdateTime = result.buildStamp;
        break;
    // Nothing is said after an abort, and PackagePath() stays empty.
    case programupdate::Outcome::Aborted:
        break;
    case programupdate::Outcome::Failed:
        if (!result.message.isEmpty())
            prompts::Show(result.message, result.caption, prompts::Buttons::Ok, prompts::Icon::Warning);
        break;
    }
}
