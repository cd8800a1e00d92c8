/*
 * Supplies an answer's content from bytes in memory or from a file below a folder. OpenBelow opens
 * first and checks the open descriptor, then hands that same descriptor to FileBody. Body returns
 * the file when m_file is set, otherwise a body over the held bytes.
 */
#include "tools/server/ServedFile.h"

#include <QFile>
#include <QFileInfo>

#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace pryxserver {

ServedFile ServedFile::InMemory(QByteArray bytes, QDateTime lastModified, quint64 generation)
{
    ServedFile f;
    f.m_identity = "held " + std::to_string(generation);
    f.m_bytes = std::move(bytes);
    f.m_lastModified = std::move(lastModified);
    return f;
}

std::optional<ServedFile> ServedFile::OpenBelow(const QString& folder, const QString& relative)
{
    // A NUL would end the path early when it reaches open.
    if (folder.isEmpty() || relative.contains(QLatin1Char('\\')) || relative.contains(QChar(0)))
        return std::nullopt;
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return std::nullopt;
    const QByteArray path = QFile::encodeName(root + QLatin1Char('/') + relative);
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    char real[PATH_MAX + 1];
    // readlink adds no terminator, so the length n is used below; anything but a regular file
    // yields -1 and is refused.
    const ssize_t n = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
                          ? ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), real, PATH_MAX)
                          : -1;
    // The trailing slash keeps "/srv/www-old" from counting as below "/srv/www".
    const QByteArray below = QFile::encodeName(root) + '/';
    if (n <= 0 || !QByteArray(real, n).startsWith(below)) {
        ::close(fd);
        return std::nullopt;
    }
    ServedFile f;
    f.m_file = std::make_shared<FileBody>(fd, qint64(st.st_size));
    f.m_lastModified = QDateTime::fromSecsSinceEpoch(qint64(st.st_mtim.tv_sec), Qt::UTC);
    // The change time also tells apart a rewrite that kept size and modification time.
    f.m_identity = "file " + std::to_string(st.st_dev) + ' ' + std::to_string(st.st_ino) + ' ' + std::to_string(st.st_size) + ' ' +
                   std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) + ' ' +
                   std::to_string(st.st_ctim.tv_sec) + '.' + std::to_string(st.st_ctim.tv_nsec);
    return f;
}

std::shared_ptr<AnswerBody> ServedFile::Body() const
{
    if (m_file)
        return m_file;
    return std::make_shared<BytesBody>(m_bytes);
}

} // namespace pryxserver
