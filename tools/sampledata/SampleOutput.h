#pragma once
// Where the generator writes: the data folder given on the command line, and the
// user's folder for the files the program keeps apart from its data (filters and
// ticker lists, in its Filters and Lists folders).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

class SampleOutput {
public:
    explicit SampleOutput(QString folder) : m_folder(std::move(folder)) {}

    QString Folder() const { return m_folder; }
    QString PathOf(const QString& relativePath) const { return m_folder + QLatin1Char('/') + relativePath; }

    // The user's folder; the data folder unless one was set.
    void SetUserFolder(QString folder) { m_userFolder = std::move(folder); }
    QString UserFolder() const { return m_userFolder.isEmpty() ? m_folder : m_userFolder; }

    // Writes a file below the folder (creating subfolders); failures are collected.
    void Write(const QString& relativePath, const QByteArray& bytes);
    // Writes a file below the user's folder, the same way.
    void WriteUserFile(const QString& relativePath, const QByteArray& bytes);
    const QStringList& Errors() const { return m_errors; }
    const QStringList& Written() const { return m_written; }

private:
    void WriteBelow(const QString& folder, const QString& relativePath, const QByteArray& bytes);

    QString m_folder;
    QString m_userFolder;
    QStringList m_errors;
    QStringList m_written;
};

// Appends the byte image of a trivially copyable value.
template <typename T>
void AppendRaw(QByteArray& bytes, const T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    bytes.append(reinterpret_cast<const char*>(&value), qsizetype(sizeof(T)));
}
