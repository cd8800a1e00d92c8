#include "platform/core/StagedContent.h"

#include <QDir>
#include <QHash>

#include <mutex>
#include <sys/stat.h>

namespace safesave::staged {

namespace {

struct Noted {
    journal::Stamp stamp;
    journal::Content content;
};

// By staging folder, then by the file's path inside it. A note stands for the file only while its
// stamp does: the same node, size and times to the nanosecond, which a change of the file or a
// copy of the folder never keeps (see journal::Stamp). Nothing is kept past the folder's life.
std::mutex g_mutex;
QHash<QString, QHash<QString, Noted>> g_folders;
// Past this many in one folder (some twice the largest set) a file is read back instead.
constexpr qsizetype kMostNoted = qsizetype(1) << 17;

// Whether `path` (relative) names a file below where it starts, with no "." or ".." on the way.
bool IsBelow(QStringView path)
{
    for (const QStringView part : path.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

// The open staging folder `path` lies in, and its path inside it; false when none. The writers
// and the placement name files by their full paths, as QFileInfo gives them, so these are
// taken as they come, a path that does not go straight down the folder counting for none.
bool Find(const QString& path, QString& folder, QString& inside)
{
    for (auto it = g_folders.cbegin(); it != g_folders.cend(); ++it) {
        const qsizetype size = it.key().size();
        if (path.size() > size + 1 && path.at(size) == QLatin1Char('/') && path.startsWith(it.key()) && IsBelow(QStringView(path).mid(size + 1))) {
            folder = it.key();
            inside = path.mid(size + 1);
            return true;
        }
    }
    return false;
}

} // namespace

void Open(const QString& stagingFolder)
{
    const std::lock_guard<std::mutex> hold(g_mutex);
    g_folders[QDir::cleanPath(QDir(stagingFolder).absolutePath())].clear();
}

void Close(const QString& stagingFolder)
{
    const std::lock_guard<std::mutex> hold(g_mutex);
    g_folders.remove(QDir::cleanPath(QDir(stagingFolder).absolutePath()));
}

void Note(const QString& path, const struct stat& st, const journal::Content& content)
{
    const std::lock_guard<std::mutex> hold(g_mutex);
    QString folder, inside;
    if (!content.known || !S_ISREG(st.st_mode) || !Find(path, folder, inside))
        return;
    QHash<QString, Noted>& noted = g_folders[folder];
    if (noted.size() < kMostNoted || noted.contains(inside))
        noted.insert(inside, {journal::StampOf(st), content});
}

void NoteWritten(const QString& path, int fd, const QByteArray& bytes)
{
    {
        const std::lock_guard<std::mutex> hold(g_mutex);
        QString folder, inside;
        if (g_folders.isEmpty() || !Find(path, folder, inside))
            return;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0)
        Note(path, st, journal::ContentOfBytes(bytes));
}

journal::Content Take(const QString& path, const struct stat& st)
{
    const std::lock_guard<std::mutex> hold(g_mutex);
    QString folder, inside;
    if (g_folders.isEmpty() || !Find(path, folder, inside))
        return {};
    const Noted noted = g_folders[folder].take(inside);
    return noted.content.known && S_ISREG(st.st_mode) && noted.stamp == journal::StampOf(st) ? noted.content : journal::Content{};
}

} // namespace safesave::staged
