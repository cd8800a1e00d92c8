#include "platform/core/Zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/stat.h>
#include <vector>
#include <zip.h>

namespace ziparchive {

namespace {

QString LibzipError(zip_t* archive)
{
    return QString::fromLocal8Bit(zip_strerror(archive));
}

QString OpenError(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Windows-style wildcard over a file name: "*.*" and "*" match every name.
bool MatchesWildcard(const QString& pattern, const QString& name)
{
    if (pattern.isEmpty() || pattern == QLatin1String("*.*") || pattern == QLatin1String("*"))
        return true;
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern, QRegularExpression::UnanchoredWildcardConversion),
                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(name);
    return m.hasMatch() && m.capturedLength() == name.size() && m.capturedStart() == 0;
}

void Report(const Progress& progress, qint64 done, qint64 total)
{
    if (progress && total > 0)
        progress(int(done * 100 / total));
}

bool IsLink(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0)
        return false;
    if (opsys != ZIP_OPSYS_UNIX)
        return false;
    const mode_t mode = mode_t(attributes >> 16);
    return S_ISLNK(mode);
}

struct Member {
    zip_uint64_t index;
    QString path;   // relative, with '/' separators
    bool folder;
};

} // namespace

bool IsSafeMemberName(const QString& rawName)
{
    QString name = rawName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return false;
    if (name.size() >= 2 && name[1] == QLatin1Char(':'))
        return false; // drive letter
    if (name.contains(QChar(0)))
        return false;
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;
    for (const QString& part : parts)
        if (part == QLatin1String(".."))
            return false;
    return true;
}

Result AddFiles(const QString& archivePath, const QString& pattern, const Progress& progress)
{
    const QFileInfo patternInfo(pattern);
    const QDir folder = patternInfo.absoluteDir();
    const QString wildcard = patternInfo.fileName();
    std::vector<QString> files;
    for (const QFileInfo& fi : folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        if (MatchesWildcard(wildcard, fi.fileName()) && fi.absoluteFilePath() != QFileInfo(archivePath).absoluteFilePath())
            files.push_back(fi.absoluteFilePath());

    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE, &code);
    if (!archive)
        return Result::Fail(QStringLiteral("Unable to open %1\n%2").arg(QDir::toNativeSeparators(archivePath), OpenError(code)));

    for (const QString& path : files) {
        zip_source_t* source = zip_source_file(archive, QFile::encodeName(path).constData(), 0, -1);
        if (!source) {
            const QString err = LibzipError(archive);
            zip_discard(archive);
            return Result::Fail(QStringLiteral("Unable to add %1\n%2").arg(QDir::toNativeSeparators(path), err));
        }
        const QByteArray name = QFileInfo(path).fileName().toUtf8();
        const zip_int64_t index = zip_file_add(archive, name.constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            const QString err = LibzipError(archive);
            zip_discard(archive);
            return Result::Fail(QStringLiteral("Unable to add %1\n%2").arg(QDir::toNativeSeparators(path), err));
        }
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
    }
    if (progress) {
        zip_register_progress_callback_with_state(
            archive, 0.01,
            [](zip_t*, double done, void* state) { (*static_cast<const Progress*>(state))(int(done * 100)); },
            nullptr, const_cast<Progress*>(&progress));
    }
    // libzip writes a temporary file beside the archive and renames it into place.
    if (zip_close(archive) != 0) {
        const QString err = LibzipError(archive);
        zip_discard(archive);
        return Result::Fail(QStringLiteral("Unable to write %1\n%2").arg(QDir::toNativeSeparators(archivePath), err));
    }
    return Result::Ok();
}

Result Extract(const QString& archivePath, const QString& memberPattern, const QString& destinationFolder,
               const Progress& progress)
{
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &code);
    if (!archive)
        return Result::Fail(QStringLiteral("Unable to open %1\n%2").arg(QDir::toNativeSeparators(archivePath), OpenError(code)));
    struct Closer {
        zip_t* a;
        ~Closer() { zip_discard(a); }
    } closer{archive};

    // Check every member before anything is written.
    std::vector<Member> members;
    qint64 totalBytes = 0;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* rawName = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!rawName)
            return Result::Fail(QStringLiteral("Damaged archive %1").arg(QDir::toNativeSeparators(archivePath)));
        const QString name = QString::fromUtf8(rawName);
        if (!IsSafeMemberName(name) || IsLink(archive, zip_uint64_t(i)))
            return Result::Fail(QStringLiteral("The archive %1 holds a member that would be written outside %2: %3")
                                    .arg(QDir::toNativeSeparators(archivePath), QDir::toNativeSeparators(destinationFolder), name));
        QString path = name;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const bool folder = path.endsWith(QLatin1Char('/'));
        if (!folder && !MatchesWildcard(memberPattern, QFileInfo(path).fileName()))
            continue;
        zip_stat_t st;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            totalBytes += qint64(st.size);
        members.push_back({zip_uint64_t(i), path, folder});
    }

    if (!QDir().mkpath(destinationFolder))
        return Result::Fail(QStringLiteral("Unable to create folder %1").arg(QDir::toNativeSeparators(destinationFolder)));
    // The staging folder sits inside the destination so the final moves are renames.
    QTemporaryDir staging(QDir(destinationFolder).filePath(QStringLiteral(".unzip-XXXXXX")));
    if (!staging.isValid())
        return Result::Fail(QStringLiteral("Unable to write in %1").arg(QDir::toNativeSeparators(destinationFolder)));

    qint64 doneBytes = 0;
    std::vector<QString> extracted;
    for (const Member& m : members) {
        const QString target = QDir(staging.path()).filePath(m.path);
        if (m.folder) {
            QDir().mkpath(target);
            continue;
        }
        QDir().mkpath(QFileInfo(target).absolutePath());
        zip_file_t* in = zip_fopen_index(archive, m.index, 0);
        if (!in)
            return Result::Fail(QStringLiteral("Unable to read %1 from %2\n%3").arg(m.path, QDir::toNativeSeparators(archivePath), LibzipError(archive)));
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly)) {
            zip_fclose(in);
            return Result::Fail(QStringLiteral("Unable to write %1\n%2").arg(QDir::toNativeSeparators(target), out.errorString()));
        }
        char buffer[65536];
        zip_int64_t n = 0;
        while ((n = zip_fread(in, buffer, sizeof buffer)) > 0) {
            if (out.write(buffer, n) != n) {
                zip_fclose(in);
                return Result::Fail(QStringLiteral("Unable to write %1\n%2").arg(QDir::toNativeSeparators(target), out.errorString()));
            }
            doneBytes += n;
            Report(progress, doneBytes, totalBytes);
        }
        zip_fclose(in);
        if (n < 0)
            return Result::Fail(QStringLiteral("Unable to read %1 from %2").arg(m.path, QDir::toNativeSeparators(archivePath)));
        extracted.push_back(m.path);
    }

    // Everything extracted: move the files into place.
    for (const QString& rel : extracted) {
        const QString from = QDir(staging.path()).filePath(rel);
        const QString to = QDir(destinationFolder).filePath(rel);
        QDir().mkpath(QFileInfo(to).absolutePath());
        if (QFileInfo(to).isDir())
            return Result::Fail(QStringLiteral("Unable to replace folder %1").arg(QDir::toNativeSeparators(to)));
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            return Result::Fail(QStringLiteral("Unable to write %1").arg(QDir::toNativeSeparators(to)));
    }
    if (progress)
        progress(100);
    return Result::Ok();
}

} // namespace ziparchive
