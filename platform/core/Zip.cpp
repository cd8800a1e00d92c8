/*
 * Lists, builds and unpacks zip archives through libzip. AddFiles and AddFilesInMemory share
 * AddMatching, which only queues files: the packing happens in zip_close, so the source files must
 * stay readable until then. Extract works in two passes, first checking the whole directory of the
 * archive and then writing into a new folder inside the staging folder, which is removed again if
 * any step fails. Each digest taken while writing is noted for the later placement of the files.
 */
#include "platform/core/Zip.h"

#include "platform/core/SafeSave.h"
#include "platform/core/StagedContent.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace ziparchive {

namespace {

// The text belongs to the archive, so it has to be copied out before zip_discard frees it.
QString LibzipError(zip_t* archive)
{
    return QString::fromLocal8Bit(zip_strerror(archive));
}

// When zip_open fails there is no archive to ask, only a code, so an error object is made just to
// get its text.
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
    // The expression is unanchored and may match only part of a name, so the length check below
    // decides: "*.ini" matches 9 of the 13 characters of "port2.ini.bak", which is refused.
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern, QRegularExpression::UnanchoredWildcardConversion),
                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(name);
    return m.hasMatch() && m.capturedLength() == name.size() && m.capturedStart() == 0;
}

void Report(const Progress& progress, qint64 done, qint64 total)
{
    // An archive whose files are all empty has a total of 0; it reports nothing here instead of
    // dividing by zero.
    if (progress && total > 0)
        progress(int(done * 100 / total));
}

bool IsLink(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0)
        return false;
    // The upper 16 bits hold a Unix file mode only when the entry says it was made on Unix.
    if (opsys != ZIP_OPSYS_UNIX)
        return false;
    // For example, attributes 0xA1FF0000 give mode 0xA1FF, octal 120777, which is a symbolic link.
    const mode_t mode = mode_t(attributes >> 16);
    return S_ISLNK(mode);
}

// One member that passed the checks, carried from Extract's first pass to its second.
struct Member {
    zip_uint64_t index;
    QString path;   // relative, with '/' separators
    bool folder;
    qint64 size;    // uncompressed size the archive gives
};


// Reads byte by byte, so neither the alignment of p nor the machine's byte order matters: 50 4B 01
// 02 gives 0x02014b50.
quint32 Le32(const uchar* p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24; }
quint16 Le16(const uchar* p) { return quint16(p[0] | p[1] << 8); }
quint64 Le64(const uchar* p) { return quint64(Le32(p)) | quint64(Le32(p + 4)) << 32; }

// Walks the archive's central directory and tells whether a member name holds a NUL byte.
// An archive whose directory cannot be walked here is left to libzip to judge.
bool ArchiveHasNulInName(const QString& archivePath)
{
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 fileSize = file.size();
    // The end record is 22 bytes, followed by a comment of up to 65535; 20 more take in the zip64
    // locator that stands just before the record.
    const qint64 tailSize = std::min<qint64>(fileSize, 22 + 65535 + 20);
    if (tailSize < 22 || !file.seek(fileSize - tailSize))
        return false;
    const QByteArray tail = file.read(tailSize);
    const int eocd = tail.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (eocd < 0 || eocd + 22 > tail.size())
        return false;
    const auto* e = reinterpret_cast<const uchar*>(tail.constData() + eocd);
    quint64 entries = Le16(e + 10);
    quint64 offset = Le32(e + 16);
    // Fields filled with ones mean that the real numbers didn't fit and stand in the zip64 record,
    // whose position the locator gives. If that record can't be read, the short fields are used as
    // they are.
    if ((entries == 0xFFFF || offset == 0xFFFFFFFFu) && eocd >= 20) {
        const auto* loc = reinterpret_cast<const uchar*>(tail.constData() + eocd - 20);
        if (Le32(loc) == 0x07064b50u && file.seek(qint64(Le64(loc + 8)))) {
            const QByteArray z = file.read(56);
            const auto* zp = reinterpret_cast<const uchar*>(z.constData());
            if (z.size() == 56 && Le32(zp) == 0x06064b50u) {
                entries = Le64(zp + 32);
                offset = Le64(zp + 48);
            }
        }
    }
    if (!file.seek(qint64(offset)))
        return false;
    for (quint64 i = 0; i < entries; ++i) {
        const QByteArray head = file.read(46);
        const auto* h = reinterpret_cast<const uchar*>(head.constData());
        // The count comes from the archive itself; a short read or a wrong signature ends the
        // walk, however large the count claims to be.
        if (head.size() != 46 || Le32(h) != 0x02014b50u)
            return false;
        const QByteArray name = file.read(Le16(h + 28));
        if (name.contains('\0'))
            return true;
        // Bytes 28, 30 and 32 of the header give the lengths of name, extra field and comment.
        // With the name read, skipping the other two lands on the next header.
        if (!file.seek(file.pos() + Le16(h + 30) + Le16(h + 32)))
            return false;
    }
    return false;
}

} // namespace

Result MemberNames(const QString& archivePath, QStringList& names)
{
    // Cleared first, so old names never mix with new ones; after a failure the list may hold the
    // names read before the damaged one.
    names.clear();
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &code);
    if (!archive)
        return Result::Fail(QStringLiteral("Unable to open %1\n%2").arg(QDir::toNativeSeparators(archivePath), OpenError(code)));
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!name) {
            const QString why = LibzipError(archive);
            zip_discard(archive);
            return Result::Fail(QStringLiteral("The archive %1 is damaged: %2").arg(QDir::toNativeSeparators(archivePath), why));
        }
        names << QString::fromUtf8(name);
    }
    // Discarding closes the archive without writing anything, which is all a read-only use needs.
    zip_discard(archive);
    return Result::Ok();
}

// Judges the name alone, without touching the disk. "." parts pass here, and Extract drops them
// later.
bool IsSafeMemberName(const QString& rawName)
{
    QString name = rawName;
    // A backslash counts as a separator too, so "data\..\..\x.ini" is split into parts and refused
    // for its "..".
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
    // Only a whole part equal to ".." is refused; a name such as "a..b" passes.
    for (const QString& part : parts)
        if (part == QLatin1String(".."))
            return false;
    return true;
}

namespace {
// Adds the files matching `pattern` (but `skip`) to an open archive; the archive is
// discarded on failure.
Result AddMatching(zip_t* archive, const QString& pattern, const QString& skip)
{
    const QFileInfo patternInfo(pattern);
    const QDir folder = patternInfo.absoluteDir();
    const QString wildcard = patternInfo.fileName();
    std::vector<QString> files;
    for (const QFileInfo& fi : folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        // The folder's lock file is no file of its data, whatever the pattern.
        if (MatchesWildcard(wildcard, fi.fileName()) && fi.absoluteFilePath() != skip && !safesave::IsLockFileName(fi.fileName()))
            files.push_back(fi.absoluteFilePath());

    for (const QString& path : files) {
        // Start 0 and length -1 stand for the whole file. The source is read only when the archive
        // is closed.
        zip_source_t* source = zip_source_file(archive, QFile::encodeName(path).constData(), 0, -1);
        if (!source) {
            const QString err = LibzipError(archive);
            zip_discard(archive);
            return Result::Fail(QStringLiteral("Unable to add %1\n%2").arg(QDir::toNativeSeparators(path), err));
        }
        // Members are stored under the bare file name; with ZIP_FL_OVERWRITE a member already of
        // that name is replaced instead of added twice.
        const QByteArray name = QFileInfo(path).fileName().toUtf8();
        const zip_int64_t index = zip_file_add(archive, name.constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive takes over the source only when the add succeeds; after a failure it
            // still has to be freed here.
            zip_source_free(source);
            const QString err = LibzipError(archive);
            zip_discard(archive);
            return Result::Fail(QStringLiteral("Unable to add %1\n%2").arg(QDir::toNativeSeparators(path), err));
        }
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
    }
    return Result::Ok();
}
} // namespace

Result AddFiles(const QString& archivePath, const QString& pattern, const Progress& progress, const std::function<bool()>& stopped)
{
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE, &code);
    if (!archive)
        return Result::Fail(QStringLiteral("Unable to open %1\n%2").arg(QDir::toNativeSeparators(archivePath), OpenError(code)));
    // The archive may lie in the folder being packed, so its own path is skipped. On failure
    // AddMatching has already discarded the archive, and a second discard here would free it
    // twice.
    if (Result r = AddMatching(archive, pattern, QFileInfo(archivePath).absoluteFilePath()); !r)
        return r;
    if (progress) {
        // libzip reports a fraction from 0 to 1, at steps of about 0.01, so 0.25 arrives as 25. It
        // keeps a bare pointer to the caller's function, which must live until zip_close returns.
        zip_register_progress_callback_with_state(
            archive, 0.01,
            [](zip_t*, double done, void* state) { (*static_cast<const Progress*>(state))(int(done * 100)); },
            nullptr, const_cast<Progress*>(&progress));
    }
    // Asked for every few kilobytes libzip writes: a stop takes away its temporary file.
    if (stopped) {
        zip_register_cancel_callback_with_state(
            archive, [](zip_t*, void* state) { return (*static_cast<const std::function<bool()>*>(state))() ? 1 : 0; },
            nullptr, const_cast<std::function<bool()>*>(&stopped));
    }
    // libzip writes a temporary file beside the archive and renames it into place.
    if (zip_close(archive) != 0) {
        // A stop asked for by the callback also ends here, as a failed close. A failed close
        // leaves the archive open, so it still has to be discarded.
        const QString err = LibzipError(archive);
        zip_discard(archive);
        return Result::Fail(QStringLiteral("Unable to write %1\n%2").arg(QDir::toNativeSeparators(archivePath), err));
    }
    return Result::Ok();
}

// The caller's bytes are replaced only at the very end, so any failure leaves the earlier archive
// as it was.
Result AddFilesInMemory(QByteArray& archiveBytes, const QString& pattern)
{
    // The archive so far, handed over to libzip: it may free or reuse this memory itself
    // when the archive is rewritten, so it is a copy of its own.
    void* input = nullptr;
    // Empty bytes leave a null buffer of length 0, which ZIP_CREATE opens as a new archive.
    if (!archiveBytes.isEmpty()) {
        input = std::malloc(std::size_t(archiveBytes.size()));
        if (!input)
            return Result::Fail(QStringLiteral("Unable to build the archive\nOut of memory"));
        std::memcpy(input, archiveBytes.constData(), std::size_t(archiveBytes.size()));
    }
    zip_error_t error;
    zip_error_init(&error);
    // Copies the text before zip_error_fini frees it, and ends the error object, so each use must
    // be followed by a return.
    auto fail = [&](const QString& what) {
        const QString text = QStringLiteral("%1\n%2").arg(what, QString::fromLocal8Bit(zip_error_strerror(&error)));
        zip_error_fini(&error);
        return Result::Fail(text);
    };
    // The 1 hands the malloc'ed memory to libzip, which frees it from then on; only when this call
    // fails is it still ours to free.
    zip_source_t* buffer = zip_source_buffer_create(input, zip_uint64_t(archiveBytes.size()), 1, &error);
    if (!buffer) {
        std::free(input);
        return fail(QStringLiteral("Unable to build the archive"));
    }
    zip_t* archive = zip_open_from_source(buffer, ZIP_CREATE, &error);
    if (!archive) {
        // An archive that opened owns its source; one that didn't leaves it to be freed here.
        zip_source_free(buffer);
        return fail(QStringLiteral("Unable to build the archive"));
    }
    // Closing or discarding the archive drops its hold on the source; this extra one keeps the
    // buffer alive, and Release gives it up on every return from here on.
    zip_source_keep(buffer);  // read back below, once the archive is closed
    struct Release {
        zip_source_t* source;
        ~Release() { zip_source_free(source); }
    } release{buffer};
    zip_error_fini(&error);
    if (Result r = AddMatching(archive, pattern, QString()); !r)
        return r;
    // The rewritten archive goes back into the same buffer source, which is why it can be read
    // from there afterwards.
    if (zip_close(archive) != 0) {
        const QString err = LibzipError(archive);
        zip_discard(archive);
        return Result::Fail(QStringLiteral("Unable to build the archive\n%1").arg(err));
    }
    zip_stat_t st;
    zip_stat_init(&st);
    // The first error object was ended above, so it is set up anew for the reading back.
    zip_error_init(&error);
    if (zip_source_stat(buffer, &st) < 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(buffer) < 0) {
        zip_error_set(&error, zip_error_code_zip(zip_source_error(buffer)), 0);
        return fail(QStringLiteral("Unable to build the archive"));
    }
    QByteArray out(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t got = zip_source_read(buffer, out.data(), st.size);
    zip_source_close(buffer);
    // A short read would leave the rest of the uninitialized bytes in the result, so it counts as
    // a failure.
    if (got != zip_int64_t(st.size)) {
        zip_error_set(&error, zip_error_code_zip(zip_source_error(buffer)), 0);
        return fail(QStringLiteral("Unable to build the archive"));
    }
    zip_error_fini(&error);
    archiveBytes = out;
    return Result::Ok();
}

// `extracted` stays empty unless everything succeeded. One bad name, link or duplicate refuses the
// whole archive, even when memberPattern would have left that member out.
Result Extract(const QString& archivePath, const QString& memberPattern, const safesave::StagingFolder& staging,
               const QString& folder, QStringList& extracted, const ExtractLimits& limits, const Progress& progress,
               const std::function<bool()>& stopped)
{
    extracted.clear();
    const QString archiveName = QDir::toNativeSeparators(archivePath);
    if (!staging.IsValid())
        return Result::Fail(QStringLiteral("Unable to extract %1\n%2").arg(archiveName, staging.ErrorString()));
    const QString destination = staging.FilePath(folder);
    const QString destName = QDir::toNativeSeparators(destination);
    // libzip ends a name at its first NUL byte, so such names are looked for in the raw directory.
    if (ArchiveHasNulInName(archivePath))
        return Result::Fail(QStringLiteral("The archive %1 holds a member whose name contains a NUL character; nothing was extracted.")
                                .arg(archiveName));

    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &code);
    if (!archive)
        return Result::Fail(QStringLiteral("Unable to open %1\n%2").arg(archiveName, OpenError(code)));
    // Closes the archive on every return; the messages that quote libzip's text are built before
    // it runs.
    struct Closer {
        zip_t* a;
        ~Closer() { zip_discard(a); }
    } closer{archive};

    // Check every member before anything is written.
    std::vector<Member> members;
    QSet<QString> seen;
    qint64 totalBytes = 0;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* rawName = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!rawName)
            return Result::Fail(QStringLiteral("The archive %1 is damaged: %2").arg(archiveName, LibzipError(archive)));
        const QString name = QString::fromUtf8(rawName);
        if (!IsSafeMemberName(name) || IsLink(archive, zip_uint64_t(i)))
            return Result::Fail(QStringLiteral("The archive %1 holds a member that would be written outside %2: %3")
                                    .arg(archiveName, destName, name));
        QString path = name;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Asked before the split, which drops the trailing slash that marks a folder.
        const bool isFolder = path.endsWith(QLatin1Char('/'));
        QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // Brings different spellings together, so "./a//b.ini" and "a/b.ini" are both "a/b.ini"
        // and count as the same member below.
        parts.removeAll(QStringLiteral("."));
        path = parts.join(QLatin1Char('/'));
        if (path.isEmpty())
            continue;  // the archive's own top folder
        if (seen.contains(path))
            return Result::Fail(QStringLiteral("The archive %1 holds the member %2 twice; nothing was extracted.").arg(archiveName, path));
        seen.insert(path);
        // The pattern is held against the file's own name, not its path; folders are kept whatever
        // it says.
        if (!isFolder && !MatchesWildcard(memberPattern, QFileInfo(path).fileName()))
            continue;
        zip_stat_t st;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return Result::Fail(QStringLiteral("The archive %1 is damaged: %2").arg(archiveName, LibzipError(archive)));
        // The claimed size is unsigned and can be beyond what qint64 holds; capping it keeps it
        // from turning negative and slipping under the limits.
        const qint64 size = qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(std::numeric_limits<qint64>::max() / 2)));
        // Without a packed size the member counts as not packed at all, a ratio of 1.
        const qint64 packed = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size) : size;
        // With a maxRatio of 100, say, 10,000 packed bytes may grow to 1,000,000. Members up to
        // ratioFloorBytes are exempt, and a packed size of 0 counts as 1.
        if (size > limits.ratioFloorBytes && size > qint64(double(std::max<qint64>(packed, 1)) * limits.maxRatio))
            return Result::Fail(QStringLiteral("The archive %1 holds the member %2, which would grow from %3 to %4 bytes; "
                                               "an archive packed that tightly is not extracted.")
                                    .arg(archiveName, path)
                                    .arg(packed)
                                    .arg(size));
        totalBytes += size;
        if (totalBytes > limits.maxTotalBytes)
            return Result::Fail(QStringLiteral("The archive %1 would extract to more than the %2 bytes allowed; nothing was extracted.")
                                    .arg(archiveName)
                                    .arg(limits.maxTotalBytes));
        members.push_back({zip_uint64_t(i), path, isFolder, size});
    }

    // The folder is the extraction's own: it is new, and whatever fails takes it away whole.
    const QByteArray encoded = QFile::encodeName(destination);
    // mkdir fails on a folder that already exists, so the cleanup set up after it can only remove
    // a folder made here.
    if (::mkdir(encoded.constData(), 0700) != 0)
        return safesave::WriteFailed(destination, errno);
    struct Clear {
        QString folder;
        bool keep = false;
        ~Clear()
        {
            if (!keep)
                safesave::RemoveTree(folder);
        }
    } clear{destination};
    const QDir stage(destination);

    qint64 doneBytes = 0;
    QStringList written;
    QStringList folders{destination};
    for (const Member& m : members) {
        const QString target = stage.filePath(m.path);
        // A folder member needs the folder itself, a file only the one around it; mkpath makes the
        // levels between and accepts those already there.
        const QString parent = m.folder ? target : QFileInfo(target).absolutePath();
        if (!QDir().mkpath(parent))
            return Result::Fail(QStringLiteral("Unable to create folder %1 while extracting %2").arg(QDir::toNativeSeparators(parent), archiveName));
        if (!folders.contains(parent))
            folders << parent;
        if (m.folder)
            continue;
        zip_file_t* in = zip_fopen_index(archive, m.index, 0);
        if (!in)
            return Result::Fail(QStringLiteral("Unable to read %1 from %2\n%3").arg(m.path, archiveName, LibzipError(archive)));
        struct FileCloser {
            zip_file_t* f;
            ~FileCloser() { zip_fclose(f); }
        } inCloser{in};
        // O_EXCL makes the open fail if anything, even a link, already has this name, so no member
        // writes over another.
        const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            return safesave::WriteFailed(target, errno);
        std::vector<char> buffer(65536);
        zip_int64_t n = 0;
        qint64 memberBytes = 0;
        int failure = 0;
        QString readError;
        // Digested as it is written, so that the set placed from the staging folder need not read it back.
        safesave::journal::Digester digest;
        bool halted = false;
        // Ends at 0 for the end of the member, at a negative n for a read error, or once a write
        // has failed.
        while (failure == 0 && (n = zip_fread(in, buffer.data(), buffer.size())) > 0) {
            memberBytes += n;
            doneBytes += n;
            // Sizes in the archive's directory are only claims: the bytes themselves are counted.
            if (memberBytes > m.size || doneBytes > limits.maxTotalBytes) {
                // Checked before the write, so bytes beyond the claimed size or the total limit
                // don't reach the disk.
                readError = QStringLiteral("the member is larger than the archive says");
                break;
            }
            if (!safesave::WriteAllBytes(fd, buffer.data(), n))
                failure = errno;
            digest.Add(buffer.data(), std::size_t(n));
            Report(progress, doneBytes, totalBytes);
            // Asked after each block of at most 65536 bytes, so a stop takes effect within a large
            // member too.
            if (stopped && stopped()) {
                halted = true;
                break;
            }
        }
        if (n < 0)
            readError = QString::fromLocal8Bit(zip_file_strerror(in));
        // What a stop leaves goes with the folder: nothing of it is synced or noted.
        const bool whole = failure == 0 && readError.isEmpty() && !halted;
        // Synced first and noted after, so the stat that goes with the digest describes the file
        // once all its bytes are written.
        if (whole && ::fsync(fd) != 0)
            failure = errno;
        struct stat left;
        if (whole && failure == 0 && ::fstat(fd, &left) == 0)
            safesave::staged::Note(target, left, digest.Done());
        // Closed whatever happened before; an error from close counts only if no earlier one is
        // kept, so the message names the first cause.
        if (::close(fd) != 0 && failure == 0)
            failure = errno;
        if (failure != 0)
            return safesave::WriteFailed(target, failure);
        if (halted)
            return Result::Fail(QStringLiteral("The extraction of %1 was stopped; nothing was extracted.").arg(archiveName));
        if (!readError.isEmpty())
            return Result::Fail(QStringLiteral("Unable to read %1 from %2\n%3").arg(m.path, archiveName, readError));
        written << m.path;
    }
    // The names are on the disk too before the caller's placement moves the files on.
    for (const QString& f : folders)
        safesave::SyncFolder(f);
    // The new folder's own name is an entry in the staging folder, so that one is synced as well.
    safesave::SyncFolder(staging.Path());
    extracted = written;
    // From here on Clear leaves the folder alone; every earlier return removes it.
    clear.keep = true;
    // Report says nothing when the total is 0, so this brings the caller to 100 even for an
    // archive of empty files.
    if (progress)
        progress(100);
    return Result::Ok();
}

} // namespace ziparchive
