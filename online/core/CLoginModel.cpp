#include "online/core/CLoginModel.h"

#include "appservices/core/AccountPassword.h"
#include "appservices/core/AppSettings.h"
#include "online/core/AccountLogOff.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/HttpAsync.h"
#include "platform/core/ProgramEnding.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <algorithm>
#include <optional>

namespace {
const QString S = QStringLiteral("Settings");

online::ServerChoice CurrentChoice(const AppSettings& settings)
{
    online::ServerChoice choice;
    choice.usePrimary = settings.usePrimary != 0;
    choice.useNamedServers = g_bUseNamedServers != 0;
    choice.testServer = g_strTestServer;
    return choice;
}
} // namespace

CLoginModel::CLoginModel(AppSettings& settings, Profile& profile)
    : m_settings(settings), m_profile(profile)
{
}

CLoginModel::~CLoginModel() = default;

QString CLoginModel::GreetingFor(int hour)
{
    if (hour < 12)
        return QStringLiteral("Good Morning!");
    if (hour < 18)
        return QStringLiteral("Good Afternoon!");
    return QStringLiteral("Good Evening!");
}

QString CLoginModel::DemoPassword() const
{
    // The demo account's password is configuration: the machine-wide profile, else the user's.
    const QString key = QStringLiteral("DemoPassword");
    const QString machine = Profile::Machine().GetString(S, key);
    return machine.isEmpty() ? m_profile.GetString(S, key) : machine;
}

void CLoginModel::Init()
{
    const online::TestMode mode = online::ReadTestMode(m_settings.installFolder);
    g_bUseNamedServers = mode.useNamedServers ? 1 : 0;
    if (!mode.testServer.isEmpty())
        g_strTestServer = mode.testServer;

    m_strGreeting = GreetingFor(QTime::currentTime().hour());

    m_strUserId = m_profile.GetString(S, QStringLiteral("UserID"), QStringLiteral("Demo"));
    if (m_strUserId.isEmpty())
        m_strUserId = QStringLiteral("Demo");
    m_bSavePassword = m_profile.GetInt(S, QStringLiteral("SavePassword"), 0) != 0;
    m_strPassword = m_bSavePassword ? AccountPassword::Load() : QString();
    if (m_strUserId.contains(QLatin1String("Demo"))) {
        const QString demo = DemoPassword();
        if (!demo.isEmpty())
            m_strPassword = demo;
    }
    if (m_bAutoConnect) {
        m_bConnectEnabled = false;
        m_bWorkOfflineEnabled = false;
    }
    MigrateInstallationSettings();
}

void CLoginModel::MigrateInstallationSettings()
{
    // A newer installation (machine-wide Settings\Version) hands its folders and account
    // to the user's profile once. The password goes to the keyring, never to the profile.
    Profile& machine = Profile::Machine();
    if (!machine.Contains(S, QStringLiteral("Version")))
        return;  // no installation record
    m_dwInstalledVersion = machine.GetInt(S, QStringLiteral("Version"), 0);
    if (m_dwInstalledVersion > 1 && m_dwInstalledVersion != m_profile.GetInt(S, QStringLiteral("Version"), 0)) {
        for (const SettingsCopyKey& item : MachineCopyKeys()) {
            const QString key = QString::fromLatin1(item.key);
            QString value;
            if (key == QLatin1String("RegisteredOwner"))
                value = machine.GetString(S, key, QStringLiteral("Preferred Subscriber"));
            else if (key == QLatin1String("RegisteredOrganization"))
                value = machine.GetString(S, key);
            else if (machine.Contains(S, key))
                value = machine.GetString(S, key);
            else
                continue;  // missing from the installation: keep the current value
            if (item.field)
                m_settings.*item.field = value;
            if (key == QLatin1String("Password")) {
                if (!value.isEmpty())
                    AccountPassword::Save(value);
                continue;
            }
            m_profile.WriteString(S, key, value);
        }
        m_strUserId = m_settings.userId.isEmpty() ? m_strUserId : m_settings.userId;
    }
    m_profile.WriteInt(S, QStringLiteral("Version"), m_dwInstalledVersion);
    m_profile.Sync();
}

void CLoginModel::AddStatusLine(const QString& text)
{
    m_strStatus += text + QStringLiteral("\r\n");
    Changed();
}

void CLoginModel::Changed()
{
    if (onChanged)
        onChanged();
}

bool CLoginModel::IsConnecting() const
{
    return m_procedure && m_procedure->IsRunning();
}

bool CLoginModel::StartConnect(std::function<void(bool ok)> done)
{
    if (IsConnecting())
        return false;
    m_settings.userId = m_strUserId;
    m_settings.password = m_strPassword;

    online::LogonContext context;
    context.servers = online::ServerConfig::FromProfile(m_profile);
    context.choice = CurrentChoice(m_settings);
    context.account = {m_strUserId, m_strPassword};
    context.timings = m_timings;
    context.profile = &m_profile;
    context.askProxyCredentials = askProxyCredentials;

    m_procedure = std::make_unique<online::LogonProcedure>();
    online::LogonProcedure* p = m_procedure.get();
    QObject::connect(p, &online::LogonProcedure::StatusReset, [this](const QString& text) {
        m_strStatus = text;
        Changed();
    });
    QObject::connect(p, &online::LogonProcedure::StatusLine, [this](const QString& line) { AddStatusLine(line); });
    QObject::connect(p, &online::LogonProcedure::AbortArmed, [this] {
        m_bAnimating = true;
        m_strWorkOfflineLabel = QStringLiteral("Abort");
        Changed();
    });
    QObject::connect(p, &online::LogonProcedure::ConnectDisabled, [this] {
        m_bConnectEnabled = false;
        Changed();
    });
    QObject::connect(p, &online::LogonProcedure::ButtonsRestored, [this] {
        m_strConnectLabel = QStringLiteral("Try Again");
        m_strWorkOfflineLabel = QStringLiteral("Work Offline");
        m_bConnectEnabled = true;
        m_bAnimating = false;
        Changed();
    });
    QObject::connect(p, &online::LogonProcedure::Finished, [this, p, done](bool ok) {
        if (ok) {
            g_bLoggedOn = 1;
            // Remembered only now that the account is known good, and only in the keyring.
            if (m_bSavePassword && !m_strPassword.isEmpty())
                AccountPassword::Save(m_strPassword);
        } else {
            m_strConnectLabel = QStringLiteral("Try Again");
            m_strWorkOfflineLabel = QStringLiteral("Work Offline");
            m_bConnectEnabled = true;
        }
        m_bAnimating = false;
        // Posted: a check may end inside its own Start, before its work below is made.
        QTimer::singleShot(0, p, [this] {
            if (!IsConnecting())
                m_connectWork.reset();
        });
        Changed();
        if (done)
            done(ok);
    });
    if (!p->Start(context))
        return false;
    // The abort is posted: it ends the check, and with it this work, which must not go
    // inside its own stop.
    m_connectWork = std::make_unique<programending::Work>([p] { QTimer::singleShot(0, p, &online::LogonProcedure::Abort); });
    return true;
}

void CLoginModel::Abort()
{
    if (m_procedure)
        m_procedure->Abort();
}

void CLoginModel::WorkOffline()
{
    g_bOnline = 0;
    m_profile.WriteInt(S, QStringLiteral("Connection"), 0);
    m_profile.Sync();
}

bool CLoginModel::ConfirmCancel()
{
    const prompts::Answer a = prompts::Show(QStringLiteral("Do you wish to close application?"), QStringLiteral("Marrowby Tallyvane"),
                                            prompts::Buttons::YesNo, prompts::Icon::Information, prompts::Answer::Yes);
    if (a != prompts::Answer::Yes)
        return false;
    Abort();
    g_bOnline = 0;
    return true;
}

void CLoginModel::SetUserId(const QString& userId)
{
    m_strUserId = userId.left(kMaxFieldLength);
    m_profile.WriteString(S, QStringLiteral("UserID"), m_strUserId);
    m_profile.Sync();
}

void CLoginModel::SetPassword(const QString& password)
{
    m_strPassword = password.left(kMaxFieldLength);
}

void CLoginModel::SetSavePassword(bool save)
{
    m_bSavePassword = save;
    m_profile.WriteInt(S, QStringLiteral("SavePassword"), save ? 1 : 0);
    m_profile.Sync();
    if (!save) {
        m_strPassword.clear();
        AccountPassword::Forget();
    }
}

int CLoginModel::LogOff(AppSettings& settings, int boundMs)
{
    online::LogOffContext context;
    context.servers = online::ServerConfig::FromProfile(Profile::User());
    context.choice = CurrentChoice(settings);
    context.account = {settings.userId, settings.password};
    if (boundMs > 0) {
        context.connectTimeoutMs = std::min(context.connectTimeoutMs, boundMs);
        context.requestTimeoutMs = std::min(context.requestTimeoutMs, boundMs);
    }

    // On the user-interface thread the exchange runs on a worker so windows keep painting.
    const bool uiThread = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    if (!uiThread)
        return online::LogOffAccount(context);
    // The answer is read only once the worker is gone: a quit can end the loop early,
    // and the request is then cancelled (promptly) before we look.
    int answered = 0;
    {
        http::AsyncRequest async;
        QEventLoop loop;
        QObject::connect(&async, &http::AsyncRequest::Finished, &loop, &QEventLoop::quit);
        async.StartJob([&context, &answered](const std::atomic<bool>& cancel) {
            answered = online::LogOffAccount(context, &cancel);
            return http::Response{};
        });
        // The bound covers the exchange as a whole (a credential re-send included); the
        // request still running then is cancelled as the worker is let go below.
        if (boundMs > 0)
            QTimer::singleShot(boundMs, &loop, &QEventLoop::quit);
        // A log-off under way when the program begins to end is given up there and then,
        // whatever its bound: the close would otherwise sit out the request's time-outs. The
        // one the ending makes itself on the way out, bounded, runs its short course.
        std::optional<programending::Work> work;
        if (boundMs <= 0 || !programending::Underway())
            work.emplace([&async, &loop] {
                async.Cancel();
                // Posted: heard also when the loop has not begun to turn yet.
                QTimer::singleShot(0, &loop, &QEventLoop::quit);
            });
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return answered;
}
