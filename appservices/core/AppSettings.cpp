#include "appservices/core/AppSettings.h"

#include "appservices/core/AccountPassword.h"
#include "platform/core/Profile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <algorithm>

namespace {

using namespace settingskeys;

const QString S = QString::fromLatin1(kSettings);

QString Str(const char* s) { return QString::fromLatin1(s); }

// A folder field with the profile value it is kept under.
struct FolderKey {
    const char* key;
    QString AppSettings::*field;
};

// Order of the reads when the user's profile already has an install folder.
const FolderKey kFolderReads[] = {
    {"DataDrive", &AppSettings::dataFolder},       {"ChartDrive", &AppSettings::chartFolder},
    {"PDFDrive", &AppSettings::pdfFolder},         {"AVIDrive", &AppSettings::multimediaFolder},
    {"CYDrive", &AppSettings::cyFolder},           {"QLDrive", &AppSettings::qlFolder},
    {"QLExpDrive", &AppSettings::qlExportFolder},  {"PDFurl", &AppSettings::pdfBaseUrl},
    {"TempDrive", &AppSettings::tempFolder},       {"DocDrive", &AppSettings::documentsFolder},
    {"TimeSeriesDrive", &AppSettings::timeSeriesFolder}, {"FilterDrive", &AppSettings::filterFolder},
    {"ViewDrive", &AppSettings::viewFolder},       {"ListDrive", &AppSettings::listFolder},
};


QString ProductSubfolder(QStandardPaths::StandardLocation location)
{
    return QDir(QStandardPaths::writableLocation(location)).filePath(QStringLiteral("Marrowby Publishing/Pryx"));
}

// An empty folder, or one that names no absolute place (it would land in whatever the
// working folder happens to be), takes its default.
void SetIfEmpty(QString& field, const QString& value)
{
    if (field.trimmed().isEmpty() || QDir::isRelativePath(field.trimmed()))
        field = value;
}

// An address naming the retired quote service is replaced by the quotes default, which is written back.
void RepairAddress(Profile& user, const char* key, QString& value)
{
    if (value.contains(Str(settingsdefaults::kFormerQuoteHost))) {
        value = Str(settingsdefaults::kQuotesUrl);
        user.WriteString(S, Str(key), value);
    }
}

} // namespace

QString AppSettings::Join(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

int ClampMinutes(int minutes) { return std::clamp(minutes, AppSettings::kMinMinutes, AppSettings::kMaxMinutes); }

const std::vector<SettingsCopyKey>& MachineCopyKeys()
{
    // Order of the first-run copy. RegisteredOwner and RegisteredOrganization are copied
    // into the profile but not kept in the record.
    static const std::vector<SettingsCopyKey> keys = {
        {"InstallDrive", &AppSettings::installFolder}, {"UserID", &AppSettings::userId},
        {"Password", &AppSettings::password},          {"DataDrive", &AppSettings::dataFolder},
        {"RegisteredOwner", nullptr},                  {"RegisteredOrganization", nullptr},
        {"ChartDrive", &AppSettings::chartFolder},     {"PDFDrive", &AppSettings::pdfFolder},
        {"AVIDrive", &AppSettings::multimediaFolder},  {"CYDrive", &AppSettings::cyFolder},
        {"QLDrive", &AppSettings::qlFolder},           {"QLExpDrive", &AppSettings::qlExportFolder},
        {"PDFurl", &AppSettings::pdfBaseUrl},          {"TempDrive", &AppSettings::tempFolder},
        {"DocDrive", &AppSettings::documentsFolder},   {"TimeSeriesDrive", &AppSettings::timeSeriesFolder},
        {"FilterDrive", &AppSettings::filterFolder},   {"ViewDrive", &AppSettings::viewFolder},
        {"ListDrive", &AppSettings::listFolder},
    };
    return keys;
}

QString DefaultInstallFolder()
{
    // Installed: <prefix>/bin/pryx with its files in <prefix>/share/pryx. In the build tree
    // the program's shared files are copied beside the executable's folder as share/pryx too.
    const QString appDir = QCoreApplication::applicationDirPath();
    if (!appDir.isEmpty()) {
        const QString shared = QDir(appDir).absoluteFilePath(QStringLiteral("../share/pryx"));
        if (QFileInfo::exists(shared))
            return QDir::cleanPath(shared);
        return appDir;
    }
    return QDir::currentPath();
}

void ApplyFolderDefaults(AppSettings& s)
{
    const QString data = ProductSubfolder(QStandardPaths::GenericDataLocation);
    const QString config = ProductSubfolder(QStandardPaths::GenericConfigLocation);
    const QString cache = ProductSubfolder(QStandardPaths::GenericCacheLocation);
    SetIfEmpty(s.installFolder, DefaultInstallFolder());
    SetIfEmpty(s.dataFolder, data);
    SetIfEmpty(s.chartFolder, data + QStringLiteral("/Charts"));
    SetIfEmpty(s.cyFolder, data + QStringLiteral("/CY"));
    SetIfEmpty(s.qlFolder, data + QStringLiteral("/QL"));
    SetIfEmpty(s.qlExportFolder, data + QStringLiteral("/Export"));
    SetIfEmpty(s.pdfFolder, data + QStringLiteral("/PDF"));
    SetIfEmpty(s.multimediaFolder, data + QStringLiteral("/Multimedia"));
    SetIfEmpty(s.documentsFolder, data + QStringLiteral("/Docs"));
    SetIfEmpty(s.timeSeriesFolder, data + QStringLiteral("/TimeSeries"));
    SetIfEmpty(s.filterFolder, config + QStringLiteral("/Filters"));
    SetIfEmpty(s.viewFolder, config + QStringLiteral("/Views"));
    SetIfEmpty(s.listFolder, config + QStringLiteral("/Lists"));
    SetIfEmpty(s.tempFolder, cache + QStringLiteral("/Temp"));
}

void LoadSettings(AppSettings& s, Profile& user, Profile& machine)
{
    s.reserved44 = 0;
    s.userId = user.GetString(S, QStringLiteral("UserID"), QString());
    if (s.installFolder.isEmpty())
        s.installFolder = user.GetString(S, QStringLiteral("InstallDrive"), QString());

    if (!s.installFolder.isEmpty()) {
        for (const FolderKey& f : kFolderReads)
            s.*f.field = user.GetString(S, Str(f.key), QString());
    } else {
        // First run for this user: take the machine-wide settings. A value missing there is
        // written empty, so RegisteredOwner then shows empty rather than its default.
        for (const SettingsCopyKey& f : MachineCopyKeys()) {
            const QString key = Str(f.key);
            const QString value = machine.GetString(S, key, QString());
            if (f.field)
                s.*f.field = value;
            if (key == QLatin1String("Password")) {
                // The password goes to the keyring, never into the user's INI file.
                if (!value.isEmpty())
                    AccountPassword::Save(value);
                continue;
            }
            // A folder the machine store leaves out stays out of the user's profile too: its
            // default applies (an empty folder written here would later be read back as the
            // working folder).
            if (f.field && value.trimmed().isEmpty())
                continue;
            user.WriteString(S, key, value);
        }
        // Without a machine store the install folder stays empty; record the program's own
        // folder so the copy runs once and does not blank the user's values at every start.
        if (s.installFolder.isEmpty()) {
            s.installFolder = DefaultInstallFolder();
            user.WriteString(S, QStringLiteral("InstallDrive"), s.installFolder);
        }
    }

    // A password left in the profile by an earlier version moves to the keyring.
    AccountPassword::MigrateFromProfile(user);

    ApplyFolderDefaults(s);
    user.Sync();
}

StartupValues ReadStartupSettings(AppSettings& s, Profile& user)
{
    namespace d = settingsdefaults;
    StartupValues v;
    s.userId = user.GetString(S, QStringLiteral("UserID"), Str(d::kUserId));
    s.messageBoardUrl = user.GetString(S, QStringLiteral("MessageBoardURL"), Str(d::kMessageBoardUrl));
    s.onlineBrokerUrl = user.GetString(S, QStringLiteral("OnlineBrokerURL"), Str(d::kOnlineBrokerUrl));
    s.quotesUrl = user.GetString(S, QStringLiteral("QuotesURL"), Str(d::kQuotesUrl));
    RepairAddress(user, "QuotesURL", s.quotesUrl);
    s.newsUrl = user.GetString(S, QStringLiteral("NewsURL"), Str(d::kNewsUrl));
    RepairAddress(user, "NewsURL", s.newsUrl);
    s.conferenceCallsUrl = user.GetString(S, QStringLiteral("ConferenceCallsURL"), Str(d::kConferenceCallsUrl));
    s.edgarUrl = user.GetString(S, QStringLiteral("EdgarURL"), Str(d::kEdgarUrl));
    s.optionChainUrl = user.GetString(S, QStringLiteral("OptionChainURL"), Str(d::kOptionChainUrl));
    s.useFtpNew = user.GetInt(S, QStringLiteral("UseFtpNew"), 0);
    // The download prefixes: the user's own, else the machine-wide store's, else the defaults.
    auto prefix = [&user](const char* key, const char* fallback) {
        const QString machine = Profile::Machine().GetString(S, Str(key)).trimmed();
        return user.GetString(S, Str(key), machine.isEmpty() ? Str(fallback) : machine);
    };
    // The home page likewise (an installation may point it at its own server).
    s.homePage = prefix("HomePage", d::kHomePage);
    s.zipPrepend = prefix("ZipPrepend", d::kZipPrepend);
    s.pdfPrepend = prefix("PdfPrepend", d::kPdfPrepend);
    s.kwdPrepend = prefix("KwdPrepend", d::kKwdPrepend);
    s.useMultimedia = user.GetInt(S, QStringLiteral("UseMultimediaWhenPossible"), -1);
    s.quoteServerPrepend = user.GetString(S, QStringLiteral("QuoteServerPrepend"), Str(d::kQuoteServerPrepend));
    v.showMaximized = user.GetInt(S, QStringLiteral("ShowMaximized"), 1);
    v.firstExecution = user.GetInt(S, QStringLiteral("FirstExecution"), 1);
    if (v.firstExecution != 0)
        user.WriteInt(Str(kPortfolio), QStringLiteral("FirstExecution"), 0);
    s.useIntraday = user.GetInt(S, QStringLiteral("UseIntraday"), 0);
    s.minutes = ClampMinutes(user.GetInt(S, QStringLiteral("Minutes"), 5));
    // Successive starts alternate between the primary and the secondary server.
    s.usePrimary = user.GetInt(S, QStringLiteral("UsePrimary"), 0) ? 0 : 1;
    user.WriteInt(S, QStringLiteral("UsePrimary"), s.usePrimary);
    user.Sync();
    return v;
}

QString DataDateText(int64_t time)
{
    return HasDataDate(time) ? QLocale::c().toString(QDateTime::fromSecsSinceEpoch(time), QStringLiteral("MM/dd/yy")) : QString();
}

QString DataTimeText(int64_t time)
{
    return HasDataDate(time) ? QLocale::c().toString(QDateTime::fromSecsSinceEpoch(time), QStringLiteral("MM/dd/yy hh:mm AP"))
                             : QString();
}
