#pragma once
// The account password is kept in the system keyring only (platform/core/Secrets.h).
// Without a keyring it is simply not remembered; it never reaches an INI file.
#include <QString>

class Profile;

namespace AccountPassword {

// The remembered password, or empty.
QString Load();
// Remembers the password; false when no keyring could take it.
bool Save(const QString& password);
// Forgets any remembered password.
void Forget();
// Moves a "Password" value found in the profile's Settings section to the keyring and
// removes it from the profile (written by earlier versions or copied by hand).
void MigrateFromProfile(Profile& profile);

} // namespace AccountPassword
