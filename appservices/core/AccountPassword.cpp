/*
 * Keeps one password under a fixed keyring entry, and empties the old profile entry into it.
 */
#include "appservices/core/AccountPassword.h"

#include "platform/core/Profile.h"
#include "platform/core/Secrets.h"

namespace {
const QString kKey = QStringLiteral("Password");
}

namespace AccountPassword {

// A missing entry and a stored empty password read alike.
QString Load() { return secrets::Store().Read(kKey).value_or(QString()); }

bool Save(const QString& password) { return secrets::Store().Write(kKey, password); }

void Forget() { secrets::Store().Remove(kKey); }

void MigrateFromProfile(Profile& profile)
{
    const QString section = QStringLiteral("Settings");
    if (!profile.Contains(section, kKey))
        return;
    const QString value = profile.GetString(section, kKey);
    // An empty value must not overwrite a password already remembered.
    if (!value.isEmpty())
        Save(value);
    profile.Remove(section, kKey);
    profile.Sync();
}

} // namespace AccountPassword
