#include "platform/core/SafeSave.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace safesave {

Result WriteFile(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return Result::Fail(QStringLiteral("Unable to create folder %1").arg(QDir::toNativeSeparators(info.absolutePath())));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Result::Fail(QStringLiteral("Unable to write %1\n%2").arg(QDir::toNativeSeparators(path), file.errorString()));
    if (file.write(bytes) != bytes.size()) {
        const QString err = file.errorString();
        file.cancelWriting();
        return Result::Fail(QStringLiteral("Unable to write %1\n%2").arg(QDir::toNativeSeparators(path), err));
    }
    if (!file.commit())
        return Result::Fail(QStringLiteral("Unable to write %1\n%2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return Result::Ok();
}

} // namespace safesave
