/*
 * Decides which server a request goes to and gives it the shared settings it travels with. A
 * ServerConfig is read from the profiles, ReadTestMode may add a test server after the user
 * agrees, and AccountServerUrl joins the chosen base with a path. ApplyConventions then completes
 * the request. The stall bound is the one piece of shared state: an atomic refreshed on the
 * interface thread and read from other threads, so the servers should be set up before downloads
 * start.
 */
#include "online/core/ServerAddressing.h"

#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

namespace online {

namespace {

QString JoinUrl(QString base, const QString& path)
{
    while (base.endsWith('/'))
        base.chop(1);
    return path.startsWith('/') ? base + path : base + '/' + path;
}

} // namespace

ServerConfig ServerConfig::FromProfile(const Profile& profile)
{
    return FromProfiles(profile, Profile::Machine());
}

namespace {
// The download threads never read the profile (its settings object belongs to the
// interface thread): they take the stall bound the interface thread read last, when it
// set up the servers of a run or asked for the bound itself.
std::atomic<int> g_stallSeconds{30};

int ReadStallSeconds(const Profile& profile)
{
    // Figures outside the range are pulled to its nearer end: 0 becomes 2 and 9000 becomes 600.
    return std::clamp(profile.GetInt(QStringLiteral("Settings"), QStringLiteral("StallSeconds"), 30), 2, 600);
}

bool OnInterfaceThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no interface thread to compare with, so the caller
    // counts as being on it.
    return !app || QThread::currentThread() == app->thread();
}
} // namespace

ServerConfig ServerConfig::FromProfiles(const Profile& user, const Profile& machine)
{
    auto value = [&](const char* key, const char* fallback) {
        const QString s = QStringLiteral("Settings");
        // A value of blanks counts as unset, so it falls through to the machine's profile and then
        // to the default.
        QString v = user.GetString(s, QString::fromLatin1(key)).trimmed();
        if (v.isEmpty())
            v = machine.GetString(s, QString::fromLatin1(key)).trimmed();
        return v.isEmpty() ? QString::fromLatin1(fallback) : v;
    };
    ServerConfig c;
    c.primary = value("PrimaryServer", kDefaultPrimary);
    c.secondary = value("SecondaryServer", kDefaultSecondary);
    c.caFile = value("ServerCAFile", "");
    g_stallSeconds = ReadStallSeconds(user);
    return c;
}

QString NamedServerUrl(const ServerConfig& config, bool usePrimary, const QString& path)
{
    return JoinUrl(usePrimary ? config.primary : config.secondary, path);
}

QString AccountServerUrl(const ServerConfig& config, const ServerChoice& choice, const QString& path)
{
    // Both conditions are needed: test mode without a server address still goes to the named
    // servers.
    if (!choice.useNamedServers && !choice.testServer.isEmpty())
        return JoinUrl(choice.testServer, path);
    return NamedServerUrl(config, choice.usePrimary, path);
}

QString TestServerBase(const QString& wordIn)
{
    const QString word = wordIn.trimmed();
    if (word.isEmpty() || word.size() > 255)
        return {};
    const bool hasScheme = word.contains(QLatin1String("://"));
    // A bare "localhost:8080" would otherwise parse with "localhost" as its scheme. The made-up
    // scheme lets QUrl find host and port and is replaced below.
    QUrl url(hasScheme ? word : QStringLiteral("scheme://") + word);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return {};
    // Only a base is accepted, because JoinUrl appends the request's own path to it.
    if (!url.path().isEmpty() && url.path() != QLatin1String("/"))
        return {};
    const bool local = http::Client::IsLoopbackHost(url.host());
    QString scheme = url.scheme().toLower();
    if (!hasScheme)
        scheme = local ? QStringLiteral("http") : QStringLiteral("https");
    if (scheme == QLatin1String("http") && !local)
        return {};
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {};
    url.setScheme(scheme);
    url.setPath(QString());
    return url.toString(QUrl::RemoveUserInfo | QUrl::StripTrailingSlash);
}

TestMode ReadTestMode(const QString& installFolder)
{
    TestMode mode;
    QFile file(QDir(installFolder).filePath(QStringLiteral("iptest.ini")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return mode;
    const QString text = QString::fromLocal8Bit(file.read(4096));
    file.close();
    const QString word = text.section(QRegularExpression(QStringLiteral("\\s+")), 0, 0, QString::SectionSkipEmpty);
    const QString base = TestServerBase(word);
    // A refused word is kept as read, but useNamedServers stays true, so AccountServerUrl does not
    // use it.
    mode.testServer = base.isEmpty() ? word : base;
    if (base.isEmpty())
        return mode;  // not a server we would send the account to

    const QString host = QUrl(base).host();
    const QString question = QStringLiteral("You are in a testing mode. Continue?\n\nYour account will be sent to %1.").arg(host);
    // No is passed as the default answer, and anything but Yes keeps the named servers.
    if (prompts::Show(question, QStringLiteral("Message"), prompts::Buttons::YesNo, prompts::Icon::Warning, prompts::Answer::No)
        == prompts::Answer::Yes)
        mode.useNamedServers = false;
    return mode;
}

int StallSeconds()
{
    if (OnInterfaceThread())
        g_stallSeconds = ReadStallSeconds(Profile::User());
    return g_stallSeconds;
}

void ApplyConventions(http::Request& request, const ServerConfig& config, bool clientHeader)
{
    request.userAgent = kAgentName;
    request.lowSpeedSeconds = StallSeconds();
    // A CA file already set on the request wins over the configured one, whereas the agent name
    // and stall bound are overwritten.
    if (request.caFile.isEmpty())
        request.caFile = config.caFile;
    if (clientHeader) {
        bool present = false;
        // Header names are compared without regard to case, as HTTP treats them, so a header the
        // caller already set is neither doubled nor replaced.
        for (const auto& h : request.headers)
            present = present || h.first.compare(kClientHeaderName, Qt::CaseInsensitive) == 0;
        if (!present)
            request.headers.emplace_back(kClientHeaderName, kClientToken);
    }
}

} // namespace online
