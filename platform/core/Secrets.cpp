/*
 * Keeps one process-wide secret store and reaches the system keyring through QtKeychain. Store()
 * gives whatever Install last set, or a fallback that remembers nothing when that is null. Each
 * keyring call runs its job on a local event loop, so the thread's other events are still handled
 * while it waits.
 */
#include "platform/core/Secrets.h"

#include "platform/core/Profile.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace secrets {

namespace {
// Nothing stored, nothing can be stored: a machine without a keyring.
class NoStore : public SecretStore {
public:
    std::optional<QString> Read(const QString&) override { return std::nullopt; }
    bool Write(const QString&, const QString&) override { return false; }
    bool Remove(const QString&) override { return false; }
};
NoStore g_none;
SecretStore* g_store = nullptr;

constexpr int kKeyringWaitMs = 5000;

QString ServiceName() { return QString::fromLatin1(Profile::kApplication); }

// Runs a keychain job to its end (or the time limit) on a local event loop.
bool RunJob(QKeychain::Job& job)
{
    // The job is a local of the caller, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] { finished = true; loop.quit(); });
    QTimer::singleShot(kKeyringWaitMs, &loop, &QEventLoop::quit);
    job.start();
    // A job that finishes inside start() quits a loop not yet running, which has no effect;
    // entering it then would wait out the full 5000 ms.
    if (!finished)
        loop.exec();
    return finished && job.error() == QKeychain::NoError;
}
} // namespace

SecretStore& Store() { return g_store ? *g_store : static_cast<SecretStore&>(g_none); }

SecretStore* Install(SecretStore* store)
{
    SecretStore* previous = g_store;
    g_store = store;
    return previous;
}

std::optional<QString> KeychainStore::Read(const QString& key)
{
    QKeychain::ReadPasswordJob job(ServiceName());
    // Without a keyring the job fails rather than fall back to unencrypted storage.
    job.setInsecureFallback(false);
    job.setKey(key);
    if (!RunJob(job))
        return std::nullopt;
    return job.textData();
}

bool KeychainStore::Write(const QString& key, const QString& value)
{
    QKeychain::WritePasswordJob job(ServiceName());
    job.setInsecureFallback(false);
    job.setKey(key);
    job.setTextData(value);
    return RunJob(job);
}

bool KeychainStore::Remove(const QString& key)
{
    QKeychain::DeletePasswordJob job(ServiceName());
    job.setInsecureFallback(false);
    job.setKey(key);
    return RunJob(job);
}

} // namespace secrets
