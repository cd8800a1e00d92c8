#pragma once
// Where the generator writes: the data folder given on the command line.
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

    // Writes a file below the folder (creating subfolders); failures are collected.
    void Write(const QString& relativePath, const QByteArray& bytes);
    const QStringList& Errors() const { return m_errors; }
    const QStringList& Written() const { return m_written; }

private:
    QString m_folder;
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
