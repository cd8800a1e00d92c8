#pragma once
// An in-memory secret store; installs itself for its lifetime.
#include "platform/core/Secrets.h"

#include <map>

namespace secrets {

class MemoryStore : public SecretStore {
public:
    MemoryStore() { m_previous = Install(this); }
    ~MemoryStore() override { Install(m_previous); }
    MemoryStore(const MemoryStore&) = delete;
    MemoryStore& operator=(const MemoryStore&) = delete;

    std::optional<QString> Read(const QString& key) override
    {
        if (!available)
            return std::nullopt;
        const auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    bool Write(const QString& key, const QString& value) override
    {
        if (!available || locked)
            return false;
        values[key] = value;
        return true;
    }
    bool Remove(const QString& key) override
    {
        if (!available || locked)
            return false;
        values.erase(key);
        return true;
    }

    std::map<QString, QString> values;
    bool available = true; // false: behaves like a machine without a keyring
    bool locked = false;   // true: reads what it holds but refuses every change

private:
    SecretStore* m_previous = nullptr;
};

} // namespace secrets
