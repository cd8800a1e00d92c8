#include "platform/core/StagedContent.h"

#include <QDir>
#include <QHash>

#include <mutex>
#include <sys/stat.h>
#include <vector>

namespace safesave::staged {

namespace {

struct Noted {
    journal::Stamp stamp;
    journal::Content content;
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
    const std::lock_guard<std::mutex> hold(g_mutex);
    for (auto it = g_folders.begin(); it != g_folders.end(); ++it)
        if (it->path == path) {
            g_folders.erase(it);
            return;
        }
}

void Note(const QString& path, const struct stat& st, const journal::Content& content)
{
    if (!content.known || !S_ISREG(st.st_mode))
        return;
    const std::lock_guard<std::mutex> hold(g_mutex);
    Folder* folder = Find(path);
    if (folder && (folder->notes.size() < kMostNoted || folder->notes.contains(quint64(st.st_ino))))
        folder->notes.insert(quint64(st.st_ino), {journal::StampOf(st), content});
}

void NoteWritten(const QString& path, int fd, const QByteArray& bytes)
{
    {
        const std::lock_guard<std::mutex> hold(g_mutex);
        if (g_folders.empty() || !Find(path))
            return;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0)
        Note(path, st, journal::ContentOfBytes(bytes));
}

journal::Content Take(const struct stat& st)
{
    if (!S_ISREG(st.st_mode))
        return {};
    const std::lock_guard<std::mutex> hold(g_mutex);
    for (Folder& folder : g_folders) {
        const auto it = folder.notes.find(quint64(st.st_ino));
        if (it == folder.notes.end())
            continue;
        const Noted noted = *it;
        folder.notes.erase(it);
        if (noted.stamp == journal::StampOf(st))
            return noted.content;
    }
    return {};
}

} // namespace safesave::staged
