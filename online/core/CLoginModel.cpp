#include "online/core/CLoginModel.h"

#include "app/core/AccountPassword.h"
#include "app/core/AppSettings.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"

namespace {
CLoginModel::Verifier g_verifier;
CLoginModel::LogOffHandler g_logOff;
const QString S = QStringLiteral("Settings");
} // namespace

CLoginModel::CLoginModel(AppSettings& settings, Profile& profile)
    : m_settings(settings), m_profile(profile)
{
}

void CLoginModel::SetAccountVerifier(Verifier verifier) { g_verifier = std::move(verifier); }
void CLoginModel::SetLogOffHandler(LogOffHandler handler) { g_logOff = std::move(handler); }

void CLoginModel::Init()
{
    m_strUserId = m_profile.GetString(S, QStringLiteral("UserID"), QStringLiteral("Demo"));
    if (m_strUserId.isEmpty())
        m_strUserId = QStringLiteral("Demo");
    m_bSavePassword = m_profile.GetInt(S, QStringLiteral("SavePassword"), 0) != 0;
    m_strPassword = m_bSavePassword ? AccountPassword::Load() : QString();
}

void CLoginModel::AddStatusLine(const QString& text) { m_strStatus += text + QStringLiteral("\r\n"); }

bool CLoginModel::Connect()
{
    m_strStatus.clear();
    AddStatusLine(QStringLiteral("Connecting to Marrowby..."));
    m_settings.userId = m_strUserId;
    m_settings.password = m_strPassword;
    bool ok = false;
    if (g_verifier) {
        ok = g_verifier(*this);
    } else {
        AddStatusLine(QStringLiteral("No account server is configured."));
    }
    if (ok) {
        g_bLoggedOn = 1;
        return true;
    }
    g_bWriteControlFileOnExit = 0;
    m_strConnectLabel = QStringLiteral("Try Again");
    m_strWorkOfflineLabel = QStringLiteral("Work Offline");
    return false;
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
    g_bOnline = 0;
    return true;
}

void CLoginModel::SetUserId(const QString& userId)
{
    m_strUserId = userId;
    m_profile.WriteString(S, QStringLiteral("UserID"), userId);
    m_profile.Sync();
}

void CLoginModel::SetPassword(const QString& password)
{
    m_strPassword = password;
    if (m_bSavePassword)
        AccountPassword::Save(password);
}

void CLoginModel::SetSavePassword(bool save)
{
    m_bSavePassword = save;
    m_profile.WriteInt(S, QStringLiteral("SavePassword"), save ? 1 : 0);
    m_profile.Sync();
    if (save) {
        if (!m_strPassword.isEmpty())
            AccountPassword::Save(m_strPassword);
    } else {
        m_strPassword.clear();
        AccountPassword::Forget();
    }
}

int CLoginModel::LogOff(AppSettings& settings)
{
    const int answered = g_logOff ? g_logOff(settings) : 0;
    g_bLoggedOn = 0;
    return answered;
}
