/*
 * Writes generated files into a folder that only the current user can enter, and gives the address
 * to open them by. Each write first checks the folder, then clears the way at the target name,
 * then saves; after an HTML page has been saved, the pictures missing beside it are drawn. A
 * failure up to and including the save is returned to the caller.
 */
#include "reports/core/PageFiles.h"

#include "platform/core/SafeSave.h"
#include "reports/core/PagePictures.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <sys/stat.h>
#include <unistd.h>

namespace pagefiles {

Result PreparePrivateFolder(const QString& folder)
{
    if (folder.isEmpty())
        return Result::Fail(QStringLiteral("No temporary folder is set."));
    const QByteArray path = QFile::encodeName(folder);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) {
        const QFileInfo info(folder);
        if (!QDir().mkpath(info.absolutePath()))
            return Result::Fail(QStringLiteral("Unable to create folder %1").arg(QDir::toNativeSeparators(info.absolutePath())));
        // EEXIST is no failure here: another process may have made the folder since the first
        // lstat. The second lstat reads what is really there, and the checks below judge it like a
        // folder that already existed.
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            return Result::Fail(QStringLiteral("Unable to create folder %1").arg(QDir::toNativeSeparators(folder)));
        if (::lstat(path.constData(), &st) != 0)
            return Result::Fail(QStringLiteral("Unable to create folder %1").arg(QDir::toNativeSeparators(folder)));
    }
    // lstat describes a link itself and not its target, so a link fails S_ISDIR even when it
    // points to a directory of this user.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return Result::Fail(QStringLiteral("The temporary folder %1 is not a private folder of this user.").arg(QDir::toNativeSeparators(folder)));
    if ((st.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return Result::Fail(QStringLiteral("Unable to make the temporary folder %1 private.").arg(QDir::toNativeSeparators(folder)));
    return Result::Ok();
}

Result WriteFile(const QString& folder, const QString& fileName, const QByteArray& bytes)
{
    // Only a plain file name is accepted, so the joined path stays directly inside the folder:
    // "a/b.html" and ".." are both refused.
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName == QLatin1String("..") || fileName == QLatin1String("."))
        return Result::Fail(QStringLiteral("Cannot open file"));
    if (Result r = PreparePrivateFolder(folder); !r)
        return r;
    const QString path = QDir(folder).filePath(fileName);
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            if (::unlink(native.constData()) != 0)
                return Result::Fail(QStringLiteral("Unable to write %1").arg(QDir::toNativeSeparators(path)));
        } else if (!S_ISREG(st.st_mode)) {
            return Result::Fail(QStringLiteral("Unable to write %1").arg(QDir::toNativeSeparators(path)));
        }
    }
    Result written = safesave::WriteFile(path, bytes);
    // A page shows the logo and banners it names; a picture that cannot be written only
    // leaves its place empty, the page itself stands.
    if (written && (fileName.endsWith(QLatin1String(".html"), Qt::CaseInsensitive) ||
                    fileName.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive)))
        pagepictures::EnsurePictures(folder);
    return written;
}

QString FileUrl(const QString& folder, const QString& fileName)
{
    // Full encoding keeps the address valid for any folder name; a blank in it becomes %20.
    return QUrl::fromLocalFile(QDir(folder).filePath(fileName)).toString(QUrl::FullyEncoded);
}

} // namespace pagefiles
