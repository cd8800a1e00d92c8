#pragma once
// A file the server answers with: bytes it holds (added by a test or the demo), or a regular
// file below one of its folders, opened once for the request. What was opened is what is
// checked (a regular file whose real path lies below the folder), so a link swapped in while
// the request is served leads nowhere, and nothing that is not a regular file is waited for
// (a FIFO is opened without waiting for a writer, then refused).
#include "tools/server/AnswerBody.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace pryxserver {

class ServedFile {
public:
    // `generation` tells bytes held at one path apart from those held there before.
    static ServedFile InMemory(QByteArray bytes, QDateTime lastModified, quint64 generation = 0);
    static std::optional<ServedFile> OpenBelow(const QString& folder, const QString& relative);

    const QDateTime& LastModified() const { return m_lastModified; }
    // Its bytes when the server holds them; else the file, read a piece at a time.
    const QByteArray& Bytes() const { return m_bytes; }
    const std::shared_ptr<FileBody>& File() const { return m_file; }
    // The answer's body: the bytes shared, or the file read as it is sent.
    std::shared_ptr<AnswerBody> Body() const;
    // Names these very bytes: a file's device, inode, size and times, or the generation of
    // bytes held.
    const std::string& Identity() const { return m_identity; }

private:
    QByteArray m_bytes;
    std::shared_ptr<FileBody> m_file;
    QDateTime m_lastModified;
    std::string m_identity;
};

} // namespace pryxserver
