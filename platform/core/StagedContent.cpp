#include "platform/core/StagedContent.h"

#include <QDir>
#include <QHash>

#include <mutex>
#include <system_error>
#include <utility>
#include <sys/stat.h>
#include <vector>

namespace safesave::staged {

namespace {

struct Noted {
    journal::Stamp stamp;
    journal::Content content;
    std::shared_future<journal::Content> later;  // a digest still under way: its content when done
};

// What was noted in one open staging folder, by the noted file's node. A note stands for the file
// only while its stamp does: the same disk, node, size and times to the nanosecond, which a change
// of the file or a copy of the folder never keeps (see journal::Stamp), wherever the file lies
// then. Nothing is kept past the folder's life.
struct Folder {
    QString path;
    QHash<quint64, Noted> notes;
};

std::mutex g_mutex;
std::vector<Folder> g_folders;  // one for each live StagingFolder: a few at most
// Past this many in one folder (some twice the largest set) a file is read back instead.
constexpr qsizetype kMostNoted = qsizetype(1) << 17;

// Whether `path` lies below `folder` with no empty, "." or ".." step on the way.
bool IsBelow(const QString& folder, const QString& path)
{
    const qsizetype size = folder.size();
    if (path.size() <= size + 1 || path.at(size) != QLatin1Char('/') || !path.startsWith(folder))
        return false;
    const QStringView inside = QStringView(path).sliced(size + 1);
    qsizetype from = 0;
    for (qsizetype at = 0; at <= inside.size(); ++at) {
        if (at < inside.size() && inside[at] != QLatin1Char('/'))
            continue;
        const QStringView step = inside.sliced(from, at - from);
        if (step.isEmpty() || step == QLatin1String(".") || step == QLatin1String(".."))
            return false;
        from = at + 1;
    }
    return true;
}

// The open staging folder `path` lies in; null when none. The writers name files by their full
// paths, as QFileInfo gives them, so these are taken as they come, a path that does not go
// straight down the folder counting for none.
Folder* Find(const QString& path)
{
    for (Folder& folder : g_folders)
        if (IsBelow(folder.path, path))
            return &folder;
    return nullptr;
}

} // namespace

void Open(const QString& stagingFolder)
{
    const QString path = QDir::cleanPath(QDir(stagingFolder).absolutePath());
    const std::lock_guard<std::mutex> hold(g_mutex);
    for (Folder& folder : g_folders)
        if (folder.path == path) {
            folder.notes.clear();
            return;
        }
    g_folders.push_back({path, {}});
}

void Close(const QString& stagingFolder)
{
    const QString path = QDir::cleanPath(QDir(stagingFolder).absolutePath());
    // Dropped with no lock held: a digest still under way is waited for as its note goes.
    QHash<quint64, Noted> dropped;
    const std::lock_guard<std::mutex> hold(g_mutex);
    for (auto it = g_folders.begin(); it != g_folders.end(); ++it)
        if (it->path == path) {
            dropped.swap(it->notes);
            g_folders.erase(it);
            return;
        }
}

namespace {

// Notes `noted` for the file `path` found as `st`, in the open staging folder it lies in.
void Keep(const QString& path, const struct stat& st, Noted noted)
{
    if (!S_ISREG(st.st_mode))
        return;
    noted.stamp = journal::StampOf(st);
    const std::lock_guard<std::mutex> hold(g_mutex);
    Folder* folder = Find(path);
    if (folder && (folder->notes.size() < kMostNoted || folder->notes.contains(quint64(st.st_ino))))
        folder->notes.insert(quint64(st.st_ino), std::move(noted));
}

bool InOpenFolder(const QString& path)
{
    const std::lock_guard<std::mutex> hold(g_mutex);
    return !g_folders.empty() && Find(path);
}

} // namespace

void Note(const QString& path, const struct stat& st, const journal::Content& content)
{
    if (content.known)
        Keep(path, st, {{}, content, {}});
}

Writing::Writing(const QString& path, const QByteArray& bytes)
    : m_path(path), m_staged(InOpenFolder(path))
{
    if (!m_staged)
        return;
    m_bytes = bytes;  // shared, not copied: the writer's changes after this detach its own
    if (bytes.size() < kDigestApartFrom)
        return;
    try {
        m_digest = std::async(std::launch::async, [digested = m_bytes] { return journal::ContentOfBytes(digested); }).share();
    } catch (const std::system_error&) {
        // No thread to be had: digested here when done.
    }
}

// A digest under way that is never noted ends with its thread, waited for here.
Writing::~Writing() = default;

void Writing::Done(int fd)
{
    struct stat st;
    if (!m_staged || ::fstat(fd, &st) != 0)
        return;
    if (m_digest.valid())
        Keep(m_path, st, {{}, {}, std::exchange(m_digest, {})});
    else
        Note(m_path, st, journal::ContentOfBytes(m_bytes));
}

journal::Content Take(const struct stat& st)
{
    if (!S_ISREG(st.st_mode))
        return {};
    Noted noted;
    {
        const std::lock_guard<std::mutex> hold(g_mutex);
        for (Folder& folder : g_folders)
            if (const auto it = folder.notes.find(quint64(st.st_ino)); it != folder.notes.end()) {
                noted = std::move(*it);
                folder.notes.erase(it);
                break;
            }
    }
    if (!(noted.stamp == journal::StampOf(st)))
        return {};
    // A digest still under way is waited for here, with no lock held.
    return noted.later.valid() ? noted.later.get() : noted.content;
}

} // namespace safesave::staged
