#pragma once
// Small helpers shared by the tests.
#include <QByteArray>
#include <QString>

namespace testutil {

// Folder of the source tree (for checked-in fixtures).
QString SourceDir();

// Reads a whole file; empty when missing.
QByteArray ReadAll(const QString& path);

// Writes a whole file, creating folders; returns false on failure.
bool WriteAll(const QString& path, const QByteArray& bytes);

// While alive, no file of this process can grow past `bytes`: a write beyond it fails
// with EFBIG as on a full disk (SIGXFSZ is ignored meanwhile). Set up fixtures first.
class FileSizeLimit {
public:
    explicit FileSizeLimit(long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long m_oldSoft = 0;
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace testutil
