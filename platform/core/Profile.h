#pragma once
// The settings profile: sections with int and string values, kept in an INI file
// at the user's XDG config location (organisation / application title), with a
// machine-wide INI of the same shape in the system config folders.
#include <QString>
#include <QStringList>
#include <memory>

class QSettings;

class Profile {
public:
    static constexpr const char* kOrganisation = "Marrowby Publishing";
    static constexpr const char* kApplication = "Marrowby Quillane for Windows";

    // The user's profile. Tests may point it elsewhere with SetUserFile.
    static Profile& User();
    // The machine-wide store (read-only for the program).
    static Profile& Machine();

    // Redirects the user (or machine) store to an INI file; used by tests and the demo run.
    static void SetUserFile(const QString& iniPath);
    static void SetMachineFile(const QString& iniPath);

    explicit Profile(const QString& iniPath);
    ~Profile();

    int GetInt(const QString& section, const QString& key, int defaultValue) const;
    QString GetString(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    bool Contains(const QString& section, const QString& key) const;

    void WriteInt(const QString& section, const QString& key, int value);
    void WriteString(const QString& section, const QString& key, const QString& value);
    void Remove(const QString& section, const QString& key);

    // Flushes to disk; false when the file could not be written.
    bool Sync();
    QString FileName() const;

private:
    std::unique_ptr<QSettings> m_settings;
};
