/*
 * Keeps settings in INI files through QSettings, with one shared profile for the user and one for
 * the machine. Each is opened at its default path on first use unless a Set call has already put
 * another file in its place. Reads and writes join section and key into one QSettings key; Sync
 * forces changes to disk.
 */
#include "platform/core/Profile.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {
std::unique_ptr<Profile> g_user;
std::unique_ptr<Profile> g_machine;

QString IniName()
{
    return QStringLiteral("%1/%2.ini").arg(QString::fromLatin1(Profile::kOrganisation), QString::fromLatin1(Profile::kApplication));
}

QString DefaultUserFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(IniName());
}

QString DefaultMachineFile()
{
    // First XDG config dir that holds the file, else the first config dir.
    const QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    // Starts at 1 because the first entry is the user's own config folder, which DefaultUserFile
    // covers.
    for (int i = 1; i < dirs.size(); ++i) {
        const QString candidate = QDir(dirs[i]).filePath(IniName());
        if (QFile::exists(candidate))
            return candidate;
    }
    return dirs.size() > 1 ? QDir(dirs[1]).filePath(IniName()) : QStringLiteral("/etc/xdg/") + IniName();
}

// QSettings takes the part before the slash as the INI section: "Print" and "Margin" give
// "Print/Margin", stored as Margin under [Print].
QString KeyOf(const QString& section, const QString& key) { return section + QLatin1Char('/') + key; }
} // namespace

Profile& Profile::User()
{
    if (!g_user)
        g_user = std::make_unique<Profile>(DefaultUserFile());
    return *g_user;
}

Profile& Profile::Machine()
{
    if (!g_machine)
        g_machine = std::make_unique<Profile>(DefaultMachineFile());
    return *g_machine;
}

// Destroys the profile held before, so a reference obtained from User() must not be kept across
// this call.
void Profile::SetUserFile(const QString& iniPath) { g_user = std::make_unique<Profile>(iniPath); }
void Profile::SetMachineFile(const QString& iniPath) { g_machine = std::make_unique<Profile>(iniPath); }

Profile::Profile(const QString& iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

Profile::~Profile() = default;

int Profile::GetInt(const QString& section, const QString& key, int defaultValue) const
{
    bool ok = false;
    const int v = m_settings->value(KeyOf(section, key)).toInt(&ok);
    // A missing key and text that is not a number both give the default.
    return ok ? v : defaultValue;
}

QString Profile::GetString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const QVariant v = m_settings->value(KeyOf(section, key));
    // Only a missing key gives the default; a stored empty string comes back empty.
    return v.isValid() ? v.toString() : defaultValue;
}

bool Profile::Contains(const QString& section, const QString& key) const { return m_settings->contains(KeyOf(section, key)); }

void Profile::WriteInt(const QString& section, const QString& key, int value) { m_settings->setValue(KeyOf(section, key), value); }
void Profile::WriteString(const QString& section, const QString& key, const QString& value) { m_settings->setValue(KeyOf(section, key), value); }
void Profile::Remove(const QString& section, const QString& key) { m_settings->remove(KeyOf(section, key)); }

bool Profile::Sync()
{
    // Also reads in changes other programs made to the file.
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

QString Profile::FileName() const { return m_settings->fileName(); }
