/*
 * Writes files below the data folder or the user's folder through one shared helper, which notes
 * each outcome in a list instead of stopping, so callers have to look at Errors() afterwards.
 */
#include "SampleOutput.h"

#include "platform/core/SafeSave.h"

#include <QDir>
#include <QFileInfo>

void SampleOutput::Write(const QString& relativePath, const QByteArray& bytes) { WriteBelow(m_folder, relativePath, bytes); }

void SampleOutput::WriteUserFile(const QString& relativePath, const QByteArray& bytes)
{
    WriteBelow(UserFolder(), relativePath, bytes);
}

void SampleOutput::WriteBelow(const QString& folder, const QString& relativePath, const QByteArray& bytes)
{
    const QString path = folder + QLatin1Char('/') + relativePath;
    // mkpath also succeeds when the folder already exists.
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
