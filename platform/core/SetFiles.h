#pragma once
// The file steps of a set of files and of its recovery: everything reached inside a folder
// by its descriptor, following no link.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <sys/stat.h>
#include <utility>

namespace safesave {

namespace journal {
struct Content;
}

// A descriptor that closes itself.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    ~Fd();
    Fd(Fd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    Fd& operator=(Fd&& other) noexcept;
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};

// The sync call in use (a test may put its own in place).
int Sync(int fd);
QString SystemError(int code);
QString Native(const QString& path);

Fd OpenFolder(const QString& path);
// A folder to name things in, also when it cannot be read (write and search rights alone):
// enough to create, rename and remove inside it, not to list it.
Fd OpenFolderToChange(const QString& path);
// A folder inside `dirFd`, never through a link.
Fd OpenFolderAt(int dirFd, const QByteArray& name);
// A folder by its full path, following no link on the way (each step opened as a folder).
Fd OpenPathNoLinks(const QByteArray& path);
bool StatAt(int dirFd, const QByteArray& name, struct stat& st);
// The names in a folder, "." and ".." left out.
QList<QByteArray> Entries(int dirFd);
// Removes `name` of `dirFd` and, when it is a folder, all below it; a link goes itself, never
// what it leads to. False when something stayed.
bool RemoveAt(int dirFd, const QByteArray& name, int depth = 0);
// Moves a file unless something stands at its new name; 0 or the system's reason.
int MoveNoReplace(int fromFd, const char* from, int toFd, const char* to);
// Copies a file into a new one, synced; 0 or the system's reason. With `copied`, what the copy
// holds, digested as it is written.
int CopyAt(int fromFd, const QByteArray& from, int toFd, const QByteArray& to, mode_t mode, journal::Content* copied = nullptr);
// A second name for the file `name` of `dirFd`, or a copy where the disk has no second names
// (then `copied`, when given, says what the copy holds; else it is left as it is).
int KeepAt(int dirFd, const QByteArray& name, int keptFd, const QByteArray& kept, journal::Content* copied = nullptr);
bool IsPlainName(const QByteArray& name);

// The deepest a new folder of a set may go, as deep as a removal goes.
constexpr int kFolderDepth = 64;
// Shows `visit` everything inside the folder `name` of `dirFd` by its path there, a folder
// before what it holds, following no link. False when `visit` says stop, or a folder cannot
// be read or lies too deep.
bool WalkFolder(int dirFd, const QByteArray& name, const std::function<bool(const QByteArray& path, int dirFd, const QByteArray& entry, const struct stat& st)>& visit,
                const QByteArray& prefix = {}, int depth = 0);

} // namespace safesave
