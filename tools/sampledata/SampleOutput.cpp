#include "SampleOutput.h"

#include "platform/core/SafeSave.h"

#include <QDir>
#include <QFileInfo>

void SampleOutput::Write(const QString& relativePath, const QByteArray& bytes)
{
    const QString path = PathOf(relativePath);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        m_errors << QStringLiteral("Cannot create the folder of %1").arg(path);
        return;
    }
    const Result r = safesave::WriteFile(path, bytes);
    if (!r.ok)
        m_errors << r.message;
    else
        m_written << relativePath;
}
