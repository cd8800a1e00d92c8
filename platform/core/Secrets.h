#pragma once
// Secrets (the account password) live in the system keyring, never in the INI profile.
// One injectable store: the program installs the keyring's at start; until a store is
// installed nothing is remembered, so no other process reaches the user's keyring.
#include <QString>
#include <optional>

namespace secrets {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The stored secret, or nothing when absent or the keyring cannot be reached.
    virtual std::optional<QString> Read(const QString& key) = 0;
    // False when the secret could not be stored (no keyring): it is then simply not remembered.
    virtual bool Write(const QString& key, const QString& value) = 0;
    virtual bool Remove(const QString& key) = 0;
};

// The installed store (one that remembers nothing until a store is installed).
SecretStore& Store();
// Installs a store; returns the previous one (null for the built-in keyring store). Caller keeps ownership.
SecretStore* Install(SecretStore* store);

// The system keyring through QtKeychain, under the service name of the application title.
// Each call waits for the keyring at most a few seconds so a missing keyring never hangs the program.
class KeychainStore : public SecretStore {
public:
    std::optional<QString> Read(const QString& key) override;
    bool Write(const QString& key, const QString& value) override;
    bool Remove(const QString& key) override;
};

} // namespace secrets
