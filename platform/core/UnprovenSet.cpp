/*
 * Compares each file named in a set's record with what stands in the folder, sorts the names by
 * the version found there, and gives the versions not in place a second name in a visible folder.
 * The visible folder's name is written as a note into the staging folder, and the note links the
 * two public steps: ShowUnproven writes it and finds it again on a later start, and TakeShownAway
 * reads it to know which folder to remove. TakeShownAway therefore has to run while the staging
 * folder still holds the note.
 */
#include "platform/core/UnprovenSet.h"

#include "platform/core/SafeSave.h"
#include "platform/core/SetFiles.h"
#include "platform/core/SetTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace safesave {

namespace {

using journal::Content;
using journal::FewNames;

// Noted in the staging folder: the folder its files were shown in, so that they are shown once
// and go with the set when its owner's start finishes it.
constexpr const char* kShownNote = "shown";

// Gives an empty string for a missing, unreadable or unexpected note, so callers treat all of
// these as "not shown yet".
QString ReadShownNote(int stagingFd)
{
    // O_NOFOLLOW refuses a link in the note's place, and O_NONBLOCK keeps a pipe put there from
    // hanging the open; the fstat below then lets only a regular file through.
    const Fd fd(::openat(stagingFd, kShownNote, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    char bytes[1024];
    const ssize_t n = ::read(fd.get(), bytes, sizeof bytes);
    const QByteArray name(bytes, n > 0 ? qsizetype(n) : 0);
    // The name is later opened and perhaps removed inside the user's folder, so only a plain name
    // with the prefix that VisibleBase gives is accepted.
    return IsPlainName(name) && name.startsWith("Files of an interrupted change") ? QFile::decodeName(name) : QString();
}

// "for a, b and 3 more" of the files of one state.
QString For(const QString& what, const FewNames& files)
{
    // An empty list gives a null string, which ShowUnproven drops from its sentence or puts in as
    // nothing.
    return files.IsEmpty() ? QString() : what.arg(files.Text());
}

} // namespace

QString VisibleBase(const QByteArray& stagingName)
{
    // Takes what follows the last dash: ".set-AbC123" gives "AbC123". A name without a dash comes
    // through whole, and then loses its leading dot.
    QString suffix = QFile::decodeName(stagingName).section(QLatin1Char('-'), -1);
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    return QStringLiteral("Files of an interrupted change %1").arg(suffix);
}

QString TakeVisibleName(const QString& base, const std::function<int(const QByteArray& name)>& take)
{
    // A name taken goes on to another, the last tries by chance, so that no number of taken names keeps it.
    for (int n = 1; n < 120; ++n) {
        // Try 1 is the plain base, tries 2 to 99 add " (2)" to " (99)", and tries 100 to 119 add
        // eight random hex digits.
        const QString visible = n == 1 ? base
                                : n < 100 ? QStringLiteral("%1 (%2)").arg(base).arg(n)
                                          : QStringLiteral("%1 (%2)").arg(base).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const int code = take(QFile::encodeName(visible));
        if (code == 0)
            return visible;
        // Only a taken name is worth another try; any other reason, such as a folder that may not
        // be written to, would meet the next name too.
        if (code != EEXIST && code != ENOTEMPTY)
            break;
    }
    return {};
}

Shown ShowUnproven(int folderFd, int stagingFd, const QString& staging, bool mayShow)
{
    const QString folder = QFileInfo(staging).absolutePath();
    Shown shown{{}, ReadShownNote(stagingFd)};
    Fd shownFd = shown.folder.isEmpty() ? Fd() : OpenFolderAt(folderFd, QFile::encodeName(shown.folder));
    // Shown by an earlier start that could not note it said so: named again, not shown twice.
    const bool showing = mayShow && !shownFd.ok();
    // A noted folder that can't be opened any more is forgotten, so the text doesn't send the user
    // to it.
    if (!shownFd.ok())
        shown.folder.clear();
    FewNames newer, older, absent, neither, removes, adds, kept;
    // What waits in the staging folder and what stands in the folder, each listed once: a
    // record may name far more than they hold. A folder that cannot be listed is asked name by name.
    const QList<QByteArray> staged = Entries(stagingFd);
    const QSet<QByteArray> waiting(staged.begin(), staged.end());
    // An empty listing could mean an empty folder or one that can't be read; whether this opens
    // tells the two apart.
    const Fd listable = OpenFolderAt(folderFd, ".");
    const QList<QByteArray> standing = listable.ok() ? Entries(folderFd) : QList<QByteArray>();
    const QSet<QByteArray> inFolder(standing.begin(), standing.end());
    journal::Journal head;
    journal::ReadClaims(stagingFd, head, [&](std::size_t k, const journal::Entry& e) {
        if (e.kind != journal::kFile)
            return true;
        const QString file = QFile::decodeName(e.name);
        struct stat there;
        // With a listing, a name not in it costs no system call; without one, each name is looked
        // up.
        const bool isThere = (!listable.ok() || inFolder.contains(e.name)) && StatAt(folderFd, e.name, there);
        const Content now = isThere ? journal::ContentOf(folderFd, e.name) : Content{};
        // Content that couldn't be read matches neither version. Where old and new are the same,
        // the file counts as new, since isOld asks for !isNew.
        const bool isNew = e.hasNew && now.known && now == e.fresh;
        const bool isOld = !isNew && e.hadOld && now.known && now == e.old;
        (isNew ? newer : isOld ? older : !isThere ? absent : neither).Add(file);
        // The change was to delete this file, so completing it by hand means removing the file;
        // there is no new version to copy.
        if (isOld && !e.hasNew)
            removes.Add(file);
        // The change created this file, so going back means removing it; there is no old version
        // to copy.
        if (isNew && !e.hadOld)
            adds.Add(file);
        // The versions not in place, as the record has them.
        const auto show = [&](const QByteArray& staged, const Content& content, const char* label) {
            const QByteArray as = e.name + label;
            // A staged file is shown only while it still holds what the record says, so a
            // half-written or altered one is never offered as a version.
            if (!waiting.contains(staged) || journal::ContentOf(stagingFd, staged) != content)
                return;
            // The folder is made when the first version passes the checks above, so a set with
            // nothing to show leaves no empty folder behind.
            if (showing && !shownFd.ok()) {
                shown.folder = TakeVisibleName(VisibleBase(QFile::encodeName(QFileInfo(staging).fileName())), [&](const QByteArray& name) {
                    return ::mkdirat(folderFd, name.constData(), 0700) == 0 ? 0 : errno;
                });
                shownFd = shown.folder.isEmpty() ? Fd() : OpenFolderAt(folderFd, QFile::encodeName(shown.folder));
                // Noted before the first file goes in, so that a start cut short from here on
                // still leaves the folder findable.
                if (shownFd.ok())
                    WritePrivateFile(QDir(staging).filePath(QLatin1String(kShownNote)), QFile::encodeName(shown.folder));
            }
            // With a folder from an earlier start nothing is given a name again; its files are
            // just listed for the text.
            if (shownFd.ok() && (!showing || KeepAt(stagingFd, staged, shownFd.get(), as) == 0))
                kept.Add(QFile::decodeName(as));
        };
        // Staged files are named by the entry's index k in the record, not by the file's own name.
        // A file that matches neither version can have both shown.
        if (e.hasNew && !isNew)
            show(NewName(k), e.fresh, " (new)");
        if (e.hadOld && !isOld)
            show(KeptName(k), e.old, " (old)");
        return true;
    });

    QStringList state;
    state << For(QStringLiteral("the newer version (as the change left it) is in place for %1"), newer)
          << For(QStringLiteral("the older version (as before the change) is in place for %1"), older)
          << For(QStringLiteral("nothing is there for %1"), absent) << For(QStringLiteral("something else is in place for %1"), neither);
    // Drops the states no file is in, so that the join below leaves no stray semicolons.
    state.removeAll(QString());
    if (state.isEmpty())
        return shown;
    QStringList said;
    if (!newer.IsEmpty() && !older.IsEmpty())
        said << QStringLiteral("Your files there are now half new and half old.");
    said << QStringLiteral("By what the record says, %1.").arg(state.join(QStringLiteral("; ")));
    if (!kept.IsEmpty()) {
        // Both values go in through one arg call, so a "%2" inside a folder name is not taken for
        // a place to fill.
        said << QStringLiteral("The other version of each is kept in \"%1\": %2.")
                    .arg(Native(QDir(folder).filePath(shown.folder)), kept.Text());
        said << QStringLiteral("To complete the change, copy each file there whose name ends in \"(new)\" into %1 under its name "
                               "without it%2; to have the files as they were before it, copy each whose name ends in \"(old)\" "
                               "instead%3. If the change is another computer's or profile's, starting the program there finishes it "
                               "instead.")
                    .arg(Native(folder), For(QStringLiteral(", and remove %1"), removes), For(QStringLiteral(", and remove %1"), adds));
    }
    shown.text = said.join(QLatin1Char(' '));
    return shown;
}

// Returns empty as well when there was no note or the noted folder is gone, as nothing is then
// left to tell the user about.
QString TakeShownAway(const std::vector<journal::Entry>& entries, int folderFd, int stagingFd)
{
    const QString shown = ReadShownNote(stagingFd);
    const QByteArray name = QFile::encodeName(shown);
    const Fd dir = shown.isEmpty() ? Fd() : OpenFolderAt(folderFd, name);
    if (!dir.ok())
        return {};
    // What was shown: each file's versions, by what they held.
    QHash<QByteArray, Content> versions;
    for (const journal::Entry& e : entries)
        if (e.kind == journal::kFile) {
            versions.insert(e.name + " (new)", e.fresh);
            versions.insert(e.name + " (old)", e.old);
        }
    // Every file is checked before anything is removed: one the record doesn't know, or one edited
    // since, keeps the whole folder.
    for (const QByteArray& file : Entries(dir.get())) {
        const auto version = versions.constFind(file);
        if (version == versions.constEnd() || !version->known || journal::ContentOf(dir.get(), file) != *version)
            return shown;
    }
    return RemoveAt(folderFd, name) ? QString() : shown;
}

} // namespace safesave
