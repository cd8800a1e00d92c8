#pragma once
// What the writers digested of the files they wrote into a staging folder of this process, as
// they wrote them (the bytes pass through them anyway), so that the set placed from that folder
// knows each new file's content without reading it back.
#include "platform/core/SetJournal.h"

#include <QByteArray>
#include <QString>

#include <future>
#include <sys/stat.h>

namespace safesave::staged {

// A staging folder of this process while it lives (StagingFolder): what is written into it is
// noted until it goes, and then forgotten.
void Open(const QString& stagingFolder);
void Close(const QString& stagingFolder);

// Notes what the file `path` holds, `st` being the file as its writer left it (fstat after its
// last change, its rename included), when it lies in an open staging folder.
void Note(const QString& path, const struct stat& st, const journal::Content& content);
// A file written whole with `bytes` to `path`, digested only when it lies in an open staging
// folder: a large one on a thread of its own from the moment it begins, so that neither its
// writer nor the set placed later waits on the digest while it has other work. Noted by Done,
// once the file is as its writer leaves it (`fd` still open); forgotten when it never is.
class Writing {
public:
    Writing(const QString& path, const QByteArray& bytes);
    ~Writing();
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;
    void Done(int fd);

private:
    QString m_path;
    QByteArray m_bytes;
    std::shared_future<journal::Content> m_digest;
    bool m_staged = false;
};
// From this size on a written file is digested on a thread of its own: below it, the thread
// would cost more than it saves.
constexpr qsizetype kDigestApartFrom = qsizetype(256) << 10;
// What was noted of the file found as `st`, when it is still the file as its writer left it;
// unknown otherwise. Taken: it is noted once and used once.
journal::Content Take(const struct stat& st);

} // namespace safesave::staged
