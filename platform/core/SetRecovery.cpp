// The recovery of sets a stop cut short: a set whose journal is proven this user's program's
// own is carried on or undone as the table says (SetTable); any other is set aside unobeyed,
// under a name the user sees, so that it is said once and never stands in a later write's way.
#include "platform/core/SetRecovery.h"

#include "platform/core/SafeSave.h"
#include "platform/core/SetFiles.h"
#include "platform/core/SetJournal.h"
#include "platform/core/SetTable.h"
#include "platform/core/UnprovenSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <sys/file.h>
#include <unistd.h>

namespace safesave {

namespace {

using journal::Mode;
using journal::Read;

// Where a start's recovery says what it did: what could not be done, the changes completed
// or undone, and the staging folders it set aside (in `message` when not asked for apart).
struct Said {
    QString* message = nullptr;
    QString* notes = nullptr;
    std::vector<SetAside>* setAside = nullptr;
    // The folders of the user's named like staging folders, with what notes each as said, to
    // be said together (in `message` when not asked for apart).
    std::vector<std::pair<QString, QByteArray>>* usersFolders = nullptr;
};

// Why a staging folder is set aside: in a sentence that names it, and in a few words.
struct Why {
    QString text;
    QString brief;
};

QString Capitalized(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// Staging folders of StagingFolder, and of the program's earlier releases.
const QRegularExpression& StagingName()
{
    static const QRegularExpression pattern(QStringLiteral("^\\.(save|restore|unzip|update|schedule)-[A-Za-z0-9]{6}$"));
    return pattern;
}

// Renames `name` of `folderFd` where its user sees it; the name it got, or empty.
QString Rename(int folderFd, const QByteArray& name, const QString& base)
{
    return TakeVisibleName(base, [&](const QByteArray& visible) { return MoveNoReplace(folderFd, name.constData(), folderFd, visible.constData()); });
}

// Sets a staging folder aside: renamed where its user sees it, so that it is said once and
// not met again; `why` is followed by where it went. `changed` says whether anything was.
QString SetAsideAs(int folderFd, const QString& folder, const QByteArray& name, const Why& why, const Said& said, const QString& rest = {})
{
    const QString visible = Rename(folderFd, name, VisibleBase(name));
    const QString text = why.text
        + (visible.isEmpty() ? QStringLiteral(" Nothing was changed.")
                             : QStringLiteral(" It was set aside as \"%1\" in the same folder, and nothing was changed.").arg(visible))
        + rest;
    if (said.setAside)
        said.setAside->push_back({Native(folder), visible.isEmpty() ? QFile::decodeName(name) : visible, why.brief, text});
    else if (said.message)
        *said.message += text + QLatin1Char('\n');
    return visible;
}

// Which of a proven set's files in place are its new ones and which the old ones.
QString InPlaceNow(const OpenSet& set, bool forward)
{
    journal::FewNames files[4];  // by InPlace
    for (std::size_t k = 0; k < set.entries.size(); ++k)
        files[int(WhatIsInPlace(set, k, forward))].Add(set.places[k].shown);
    const journal::FewNames& fresh = files[int(InPlace::New)];
    const journal::FewNames& old = files[int(InPlace::Old)];
    const journal::FewNames& other = files[int(InPlace::Other)];
    const journal::FewNames& absent = files[int(InPlace::Absent)];
    QStringList said;
    const auto add = [&](const journal::FewNames& files, const QString& what) {
        if (!files.IsEmpty())
            said << what.arg(files.Text());
    };
    add(fresh, QStringLiteral("new: %1"));
    add(old, QStringLiteral("as before the change: %1"));
    add(other, QStringLiteral("changed since: %1"));
    add(absent, QStringLiteral("not there: %1"));
    return QStringLiteral("In place now are %1.").arg(said.join(QStringLiteral("; ")));
}

// The files of a proven set set aside get names that say what each is: "port2.ini (new)", "port2.ini (old)".
void NameTheKeptFiles(const OpenSet& set)
{
    for (std::size_t k = 0; k < set.entries.size(); ++k) {
        const int side = set.places[k].sideFd;
        if (side < 0)
            continue;
        const QByteArray name = set.places[k].name;
        MoveNoReplace(side, NewName(k).constData(), side, (name + " (new)").constData());
        MoveNoReplace(side, KeptName(k).constData(), side, (name + " (old)").constData());
    }
}

// Whether a linked entry's link still says what the journal records and leads to the folder
// it records, that folder reached following no link.
bool LeadsWhereRecorded(int folderFd, const journal::Entry& e)
{
    char text[4096];
    const ssize_t n = ::readlinkat(folderFd, e.name.constData(), text, sizeof text);
    if (n <= 0 || QByteArray(text, qsizetype(n)) != e.linkText)
        return false;
    const qsizetype slash = e.linkText.lastIndexOf('/');
    if (e.linkText.mid(slash + 1) != e.linkedName)
        return false;
    // The folder the link names, reached as the link reaches it, is the one recorded.
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : e.linkText.left(slash);
    const Fd reached(::openat(folderFd, folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const Fd recorded = OpenPathNoLinks(e.linkFolder);
    struct stat a, b;
    return reached.ok() && recorded.ok() && ::fstat(reached.get(), &a) == 0 && ::fstat(recorded.get(), &b) == 0 && a.st_dev == b.st_dev
           && a.st_ino == b.st_ino;
}

// The lines of the file of sets said, taken as the key is taken: only from a regular file of
// this user's that no one else may read or change, opened following no link and waiting on
// no pipe; anything else there says nothing, and is replaced when the file is written.
QList<QByteArray> ReadSaid(const QString& file)
{
    const Fd fd(::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return {};
    // Its last lines, the latest, of one larger than the program writes.
    constexpr off_t kMost = 8 << 20;
    const off_t from = st.st_size > kMost ? st.st_size - kMost : 0;
    QByteArray bytes(qsizetype(std::min<off_t>(st.st_size, kMost)), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd.get(), bytes.data() + got, std::size_t(bytes.size() - got), from + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += qsizetype(n);
    }
    bytes.truncate(got);
    QList<QByteArray> lines = bytes.split('\n');
    if (from > 0 && !lines.isEmpty())
        lines.removeFirst();  // cut at its start
    lines.removeAll(QByteArray());
    return lines;
}

// Whether this reader has said each of what `digests` note before (an unproven set by its
// journal, a folder of the user's by what it is), noting each as said now: a line each, in a
// file beside the key (in memory alone while there is none, or it cannot be written), so that
// another profile's or computer's set, or a folder of the user's, is said once and left where
// it is. The file keeps every line this process met (what is there now, however much) and
// of the others the latest, up to kSaidKept lines in all, so that it stays small once what
// it notes is gone.
std::atomic<bool> g_noteSaid{true};
constexpr qsizetype kSaidKept = 1000;

// What notes of what is said hold: what this process said, apart (in memory) where the file
// cannot be had, and while a start's message waits to be shown, what it will note then.
struct SaidNotes {
    std::mutex guard;
    QSet<QByteArray> inMemory;
    QSet<QByteArray> met;
    bool holding = false;
    std::vector<QByteArray> held;
    QSet<QByteArray> heldSet;
};
SaidNotes& Notes()
{
    static SaidNotes notes;
    return notes;
}

// How `digest` is noted in memory: what a run without a window said is its own, so that a
// later start with one says it again.
QByteArray NotedInMemory(const QString& key, bool note, const QByteArray& digest)
{
    return (note ? QByteArray() : QByteArrayLiteral("unseen\n")) + QFile::encodeName(key) + '\n' + digest;
}

// Adds `digests` (not noted yet) to the file of what was said, `lines` being what it holds;
// in memory those that cannot be written there. Called holding the notes' guard.
void WriteSaid(SaidNotes& notes, const QString& key, QList<QByteArray> lines, const std::vector<QByteArray>& digests)
{
    if (digests.empty())
        return;
    for (const QByteArray& digest : digests)
        lines << digest.toHex();
    // Of the lines of what this process did not meet, the latest are kept.
    qsizetype others = 0;
    for (const QByteArray& line : std::as_const(lines))
        if (!notes.met.contains(line))
            ++others;
    qsizetype drop = std::max<qsizetype>(0, std::min(others, lines.size() - kSaidKept));
    QByteArray bytes;
    for (const QByteArray& line : std::as_const(lines)) {
        if (drop > 0 && !notes.met.contains(line)) {
            --drop;
            continue;
        }
        bytes += line + '\n';
    }
    if (!WritePrivateFile(key + QStringLiteral(".said"), bytes))
        for (const QByteArray& digest : digests)
            notes.inMemory.insert(NotedInMemory(key, true, digest));
}

std::vector<bool> SaidBefore(const std::vector<QByteArray>& digests)
{
    SaidNotes& notes = Notes();
    const std::lock_guard<std::mutex> hold(notes.guard);
    const QString key = journal::KeyFile();
    const bool note = g_noteSaid.load();
    std::vector<bool> before(digests.size(), false);
    if (digests.empty())
        return before;
    if (key.isEmpty() || !note) {
        for (std::size_t k = 0; k < digests.size(); ++k) {
            const QByteArray noted = NotedInMemory(key, note, digests[k]);
            before[k] = notes.inMemory.contains(noted);
            notes.inMemory.insert(noted);
        }
        return before;
    }
    const QList<QByteArray> lines = ReadSaid(key + QStringLiteral(".said"));
    QSet<QByteArray> known(lines.cbegin(), lines.cend());
    std::vector<QByteArray> added;
    for (std::size_t k = 0; k < digests.size(); ++k) {
        const QByteArray hex = digests[k].toHex();
        notes.met.insert(hex);
        before[k] = known.contains(hex) || notes.inMemory.contains(NotedInMemory(key, note, digests[k])) || notes.heldSet.contains(digests[k]);
        if (before[k])
            continue;
        known.insert(hex);
        if (notes.holding) {
            notes.held.push_back(digests[k]);
            notes.heldSet.insert(digests[k]);
        } else {
            added.push_back(digests[k]);
        }
    }
    WriteSaid(notes, key, lines, added);
    return before;
}

bool SaidBefore(const QByteArray& digest) { return SaidBefore(std::vector<QByteArray>{digest}).front(); }

// What notes the folder `path`, whose lstat is `st`, as said: its name and what it is, so
// that a folder made anew under the same name is said again.
QByteArray FolderDigest(const QString& path, const struct stat& st)
{
    const QByteArray seen = QFile::encodeName(path) + '\n' + QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino));
    return journal::ContentOfBytes(seen).digest;
}

// Whether the folder `path`, whose lstat is `st`, was said before: by its name and what it
// is, so that a folder made anew under the same name is said again.
bool SaidOfBefore(const QString& path, const struct stat& st) { return SaidBefore(FolderDigest(path, st)); }

// Opens where each entry's files are: the set's folder, or for a linked file the folder the
// journal records (no link followed on the way), locked, with its part of the set. Empty, or
// what holds a folder it needs.
QString OpenPlaces(OpenSet& set, int folderFd, int stagingFd, const QString& folder, const QByteArray& partName)
{
    set.places.resize(set.entries.size());
    for (std::size_t k = 0; k < set.entries.size(); ++k) {
        const journal::Entry& e = set.entries[k];
        Place& place = set.places[k];
        place = {folderFd, stagingFd, e.name, Native(folder + QLatin1Char('/') + QFile::decodeName(e.name))};
        if (e.kind != journal::kLinked)
            continue;
        place.name = e.linkedName;
        place.shown = Native(QFile::decodeName(e.linkFolder + '/' + e.linkedName));
        place.dirFd = place.sideFd = -1;
        if (!LeadsWhereRecorded(folderFd, e))
            continue;  // a link changed since: stuck
        for (std::size_t j = 0; j < k; ++j)
            if (set.entries[j].kind == journal::kLinked && set.entries[j].linkFolder == e.linkFolder) {
                place.dirFd = set.places[j].dirFd;
                place.sideFd = set.places[j].sideFd;
            }
        if (place.dirFd >= 0)
            continue;
        Fd dir = OpenPathNoLinks(e.linkFolder);
        if (!dir.ok())
            continue;  // not there as it was: stuck
        set.locks.push_back(std::make_unique<SetLock>(QFile::decodeName(e.linkFolder), 10000));
        if (!set.locks.back()->Held())
            return set.locks.back()->Why();
        place.dirFd = set.Keep(std::move(dir));
        set.parts.push_back({place.dirFd, partName});
        Fd part = OpenFolderAt(place.dirFd, partName);
        struct stat st;
        if (part.ok() && ::fstat(part.get(), &st) == 0 && st.st_uid == ::geteuid())
            place.sideFd = set.Keep(std::move(part));
    }
    return {};
}

// What to say of the folders of the user's named like staging folders in `folder`: one in a
// sentence that names it; several by a few names, then how many more.
QString UsersFoldersText(const QString& folder, QStringList names)
{
    if (names.size() == 1)
        return QStringLiteral("%1 is named like the folders in which this program prepares a change of files, but the program did "
                              "not make it: it was left as it is, with all it holds.")
            .arg(Native(QDir(folder).filePath(names.front())));
    names.sort();
    constexpr qsizetype kNamed = 5;
    const QString named = names.size() > kNamed
        ? QStringLiteral("%1 and %2 more").arg(names.mid(0, kNamed).join(QStringLiteral(", "))).arg(names.size() - kNamed)
        : QStringLiteral("%1 and %2").arg(names.mid(0, names.size() - 1).join(QStringLiteral(", ")), names.back());
    return QStringLiteral("%1 folders in %2 are named like the folders in which this program prepares a change of files, but the "
                          "program did not make them: they were left as they are, with all they hold. They are %3.")
        .arg(names.size())
        .arg(Native(folder), named);
}

// Finishes (or sets aside) the set of `stagingFolder`; with `provenOnly`, one whose journal
// is not proven is left as it is, unsaid. True when it met a set.
bool Finish(const QString& stagingFolder, const Said& said, bool provenOnly)
{
    QString* message = said.message;
    const QString staging = QDir::cleanPath(QDir(stagingFolder).absolutePath());
    const QString folder = QFileInfo(staging).absolutePath();
    const QByteArray name = QFile::encodeName(QFileInfo(staging).fileName());
    const QString shown = Native(staging);
    const Fd folderFd = OpenFolderToChange(folder);
    struct stat st;
    if (!folderFd.ok() || !StatAt(folderFd.get(), name, st))
        return false;
    const auto refuse = [&](const Why& why, const QString& rest = {}) {
        if (!provenOnly)
            SetAsideAs(folderFd.get(), folder, name, why, said, rest);
        return !provenOnly;
    };
    if (S_ISLNK(st.st_mode))
        return refuse({QStringLiteral("%1 is a link, not a folder of a change of files.").arg(shown), QStringLiteral("a link, not a folder")}) && false;
    if (!S_ISDIR(st.st_mode))
        return false;
    const Fd stagingFd = OpenFolderAt(folderFd.get(), name);
    // A process that is still staging or placing holds its folder.
    if (!stagingFd.ok() || ::flock(stagingFd.get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    if (::fstat(stagingFd.get(), &st) != 0 || st.st_uid != ::geteuid())
        return refuse({QStringLiteral("%1 belongs to another user: the change of files it holds was not carried out.").arg(shown),
                       QStringLiteral("another user's")});
    const auto busy = [&](const QString& why) {
        if (message)
            *message += QStringLiteral("A change of files that was cut short (%1) could not be finished now. %2 It will be tried again.\n").arg(shown, why);
        return true;
    };
    // A folder named like a staging folder that this program did not make holds the user's
    // files: left as it is, and said once where it lies.
    const auto usersFolder = [&] {
        if (provenOnly)
            return false;
        if (said.usersFolders) {
            said.usersFolders->push_back({staging, FolderDigest(staging, st)});
            return false;
        }
        if (SaidOfBefore(staging, st))
            return false;
        if (message)
            *message += UsersFoldersText(folder, {QFile::decodeName(name)}) + QLatin1Char('\n');
        return false;
    };
    struct stat mark;
    const bool marked = StatAt(stagingFd.get(), kStagingMark, mark);
    // A folder without a journal changed nothing in place, and holding it locked keeps out any
    // copy that would write one: it is looked at without the folder's lock, which another copy
    // may hold for long (a folder of the user's files would wait for it, each in turn).
    struct stat journalSt;
    const bool hasJournal = StatAt(stagingFd.get(), journal::kName, journalSt) || errno != ENOENT;
    // Each staging folder this release makes is marked before anything is written in it; an
    // earlier release's was not, and may hold a journal of its own. One unmarked whose
    // "journal" does not begin as any release's does is the user's, and is neither locked nor
    // read further.
    if (hasJournal && !marked && IsStagingName(name) && !journal::BeginsAsWritten(stagingFd.get()))
        return usersFolder();
    std::optional<SetLock> lock;
    if (hasJournal) {
        lock.emplace(folder, 10000);
        if (!lock->Held())
            return busy(lock->Why());
    }

    OpenSet set;
    journal::Journal read;
    switch (journal::ReadJournal(stagingFd.get(), read)) {
    case Read::None: {
        // Staged files of a set that never began to go in count for nothing. An earlier
        // release kept the files it replaced in ".replaced", without a journal that says where
        // each belongs: they are kept where the user sees them, and said once.
        const Fd replaced = OpenFolderAt(stagingFd.get(), ".replaced");
        if (replaced.ok() && !Entries(replaced.get()).isEmpty()) {
            if (provenOnly)
                return false;
            const QString visible = Rename(folderFd.get(), name, VisibleBase(name));
            if (!visible.isEmpty())
                ::renameat(stagingFd.get(), ".replaced", stagingFd.get(), "Replaced files");
            if (message)
                *message += !visible.isEmpty()
                    ? QStringLiteral("A change of files that was cut short left the files it replaced; they are kept in %1.\n")
                          .arg(Native(folder + QLatin1Char('/') + visible))
                    : QStringLiteral("A change of files that was cut short left files in %1; they were not removed.\n").arg(shown);
            return false;
        }
        // A folder of another name (an earlier release's fixed one) is cleared by its caller,
        // which knows what it put there.
        if (!IsStagingName(name))
            return false;
        if (marked) {
            RemoveAt(folderFd.get(), name);
            return false;
        }
        // An empty one may be the user's, or one a stop left the moment it was made, before its
        // mark: nothing in it is lost, nor anything said, by leaving it as it is.
        if (Entries(stagingFd.get()).isEmpty())
            return false;
        return usersFolder();
    }
    case Read::TooLarge:
        return refuse({QStringLiteral("%1 holds a record of a change of files larger (%2 bytes) than any this program writes: it was not read, "
                                      "and the change was not carried out.")
                           .arg(shown)
                           .arg(read.size),
                       QStringLiteral("record too large to read")});
    case Read::Damaged:
        return refuse({QStringLiteral("%1 holds a record of a change of files that is damaged: the change was not carried out.").arg(shown),
                       QStringLiteral("record damaged")});
    case Read::Unproven: {
        // Perhaps another computer's or profile's, whose start can still prove and finish it:
        // left where it is, said once by this reader, and never in a write's way.
        if (provenOnly || SaidBefore(read.digest))
            return false;
        // A staging folder of the user's own that no one else may change holds the user's
        // files: those not in place are shown where the user sees them.
        const Shown unproven = ShowUnproven(folderFd.get(), stagingFd.get(), staging, (st.st_mode & 022) == 0);
        const QString text = QStringLiteral("%1 holds the record of a change of files that was cut short, and nothing proves that this "
                                            "program wrote it for you: it is not sealed with your key (%2 in your settings folder), as "
                                            "when that folder was lost or made anew, or when the change is another computer's or "
                                            "profile's. It was not carried out: it was left as it is, and nothing was changed in place.%3")
                                 .arg(shown, QLatin1String(kKeyFileName), unproven.text.isEmpty() ? QString() : QLatin1Char(' ') + unproven.text);
        // Said whole, even beside others: which of the user's files are which, and what to do.
        if (message)
            *message += text + QLatin1Char('\n');
        return true;
    }
    case Read::NoKey: {
        // Left as it is, to be finished once the key can be read again; said once a start.
        static std::mutex guard;
        static QSet<QString> told;
        const std::lock_guard<std::mutex> hold(guard);
        if (provenOnly || told.contains(staging))
            return false;
        told.insert(staging);
        if (message)
            *message += QStringLiteral("A change of files that was cut short (%1) could not be checked, and was left as it is. %2\n").arg(shown, read.why);
        return true;
    }
    case Read::Earlier: {
        if (provenOnly)
            return false;
        const QString which = journal::DescribeEarlier(folderFd.get(), stagingFd.get(), QFile::encodeName(staging));
        return refuse({QStringLiteral("%1 holds a change of files that an earlier release of the program cut short; its record does not "
                                      "show which program wrote it, so it was not carried out.")
                           .arg(shown),
                       QStringLiteral("an earlier release's, not carried out")},
                      which.isEmpty() ? QString() : QLatin1Char(' ') + which);
    }
    case Read::Ok:
        break;
    }
    set.entries = std::move(read.entries);
    const QString change = read.what.isEmpty() ? QStringLiteral("A change of files in %1").arg(Native(folder)) : Capitalized(read.what);
    if (const QString why = OpenPlaces(set, folderFd.get(), stagingFd.get(), folder, PartName(name)); !why.isEmpty())
        return busy(why);
    if (read.mode == Mode::Prepare) {
        // Nothing in place had changed: the parts made so far go with the staging folder.
        set.RemoveParts();
        RemoveAt(folderFd.get(), name);
        return false;
    }
    const bool forward = read.mode == Mode::Forward;
    Carried carried = Carry(set, forward);
    if (carried.stuck) {
        // Something the set did not make stands where it would move a file: nothing moves,
        // and the user is told which files are which, the others kept under names that say so.
        const QString now = InPlaceNow(set, forward);
        NameTheKeptFiles(set);
        // A linked file's part, beside it, is set aside there too, and said.
        QString parts;
        for (const auto& [dirFd, part] : set.parts)
            if (const QString visible = Rename(dirFd, part, VisibleBase(name)); !visible.isEmpty())
                for (std::size_t k = 0; k < set.entries.size(); ++k)
                    if (set.places[k].dirFd == dirFd) {
                        parts += QStringLiteral(" Those of %1 are kept beside it, in \"%2\".").arg(set.places[k].shown, visible);
                        break;
                    }
        set.parts.clear();
        const Why why{QStringLiteral("%1 was cut short, and %2 was changed after it, so it was neither completed nor undone; %3 held its files. %4")
                          .arg(change, set.places[carried.at].shown, shown, now),
                      QStringLiteral("%1 was changed after it").arg(QFile::decodeName(set.entries[carried.at].name))};
        SetAsideAs(folderFd.get(), folder, name, why, said,
                   QStringLiteral(" Its other files are kept there, each named with \"(new)\" or \"(old)\".") + parts);
        return true;
    }
    bool undone = !forward;
    if (!carried.ok && !undone) {
        undone = true;
        carried.ok = Undo(set, stagingFd.get(), read.what) == Undone::Yes;
    }
    if (!carried.ok) {
        if (message)
            *message += QStringLiteral("%1 was cut short, and could not be finished or undone (%2); it will be tried again at the next start, "
                                       "and nothing is written there until then. %3\n")
                            .arg(change, shown, InPlaceNow(set, !undone));
        return true;
    }
    set.RemoveParts();
    const QString stillShown = TakeShownAway(set.entries, folderFd.get(), stagingFd.get());
    RemoveAt(folderFd.get(), name);
    if (said.notes)
        *said.notes += (undone ? QStringLiteral("%1 was cut short; it has now been undone, and its files are as they were before it.%2\n")
                               : QStringLiteral("%1 was cut short; it has now been completed.%2\n"))
                           .arg(change, stillShown.isEmpty() ? QString()
                                                             : QStringLiteral(" The copies of its files shown in \"%1\" stay there, since "
                                                                              "some were changed.")
                                                                   .arg(Native(QDir(folder).filePath(stillShown))));
    return true;
}

// Runs `each` over every staging folder of `folder`.
int EachStagingFolder(const QString& folder, const std::function<bool(const QString& staging)>& each)
{
    int met = 0;
    const Fd dir = OpenFolder(folder);
    // A folder of a large set holds some 57,000 files: only a name with a dot first is matched.
    if (dir.ok())
        for (const QByteArray& name : Entries(dir.get()))
            if (name.startsWith('.') && StagingName().match(QFile::decodeName(name)).hasMatch() && each(QDir(folder).filePath(QFile::decodeName(name))))
                ++met;
    return met;
}

} // namespace

void NoteWhatIsSaid(bool note) { g_noteSaid.store(note); }

void HoldWhatIsSaid()
{
    SaidNotes& notes = Notes();
    const std::lock_guard<std::mutex> hold(notes.guard);
    notes.holding = true;
}

void NoteWhatWasShown()
{
    SaidNotes& notes = Notes();
    const std::lock_guard<std::mutex> hold(notes.guard);
    notes.holding = false;
    std::vector<QByteArray> held;
    held.swap(notes.held);
    notes.heldSet.clear();
    const QString key = journal::KeyFile();
    if (held.empty() || key.isEmpty())
        return;
    const QList<QByteArray> lines = ReadSaid(key + QStringLiteral(".said"));
    const QSet<QByteArray> known(lines.cbegin(), lines.cend());
    // Another copy may have noted some meanwhile.
    held.erase(std::remove_if(held.begin(), held.end(), [&](const QByteArray& digest) { return known.contains(digest.toHex()); }), held.end());
    WriteSaid(notes, key, lines, held);
}

bool FolderSaidBefore(const QString& folder)
{
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && SaidOfBefore(path, st);
}

bool IsStagingName(const QByteArray& name)
{
    return StagingName().match(QFile::decodeName(name)).hasMatch();
}

bool FinishInterruptedSet(const QString& stagingFolder, QString* message, QString* notes, std::vector<SetAside>* setAside)
{
    return Finish(stagingFolder, {message, notes, setAside}, false);
}

int FinishInterruptedPlacements(const QString& folder, QString* message, QString* notes, std::vector<SetAside>* setAside)
{
    std::vector<std::pair<QString, QByteArray>> users;
    const int met = EachStagingFolder(folder, [&](const QString& staging) { return Finish(staging, {message, notes, setAside, &users}, false); });
    // The user's folders not said before are said together, and noted at once, however many.
    std::vector<QByteArray> digests;
    for (const auto& one : users)
        digests.push_back(one.second);
    const std::vector<bool> before = SaidBefore(digests);
    QStringList unsaid;
    for (std::size_t k = 0; k < users.size(); ++k)
        if (!before[k])
            unsaid << QFileInfo(users[k].first).fileName();
    if (message && !unsaid.isEmpty())
        *message += UsersFoldersText(folder, unsaid) + QLatin1Char('\n');
    for (QString* text : {message, notes})
        if (text && text->endsWith(QLatin1Char('\n')))
            text->chop(1);
    return met;
}

QString FinishProvenSets(const QString& folder)
{
    QString message;
    EachStagingFolder(folder, [&](const QString& staging) { return Finish(staging, {&message, nullptr, nullptr}, true); });
    return message.trimmed();
}

namespace {

// A journal file by what changes whenever its bytes do.
using UnprovenKey = std::array<qint64, 7>;
std::mutex g_unprovenMutex;
std::set<UnprovenKey> g_unproven;

bool KnownUnproven(const UnprovenKey& key)
{
    const std::lock_guard<std::mutex> hold(g_unprovenMutex);
    return g_unproven.count(key) != 0;
}

void NoteUnproven(const UnprovenKey& key)
{
    const std::lock_guard<std::mutex> hold(g_unprovenMutex);
    if (g_unproven.size() >= 256)
        g_unproven.clear();
    g_unproven.insert(key);
}

} // namespace

QByteArray PendingSet(const QString& folder)
{
    // A staging folder is a folder of its own, so a folder with no subfolder (its link count 2)
    // has none: looked at by its name, without opening it, since every write asks.
    struct stat st;
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || st.st_nlink == 2)
        return {};
    const Fd dir = OpenFolder(folder);
    if (!dir.ok())
        return {};
    for (const QByteArray& name : Entries(dir.get())) {
        if (!name.startsWith('.') || !StagingName().match(QFile::decodeName(name)).hasMatch())
            continue;
        const Fd staging = OpenFolderAt(dir.get(), name);
        journal::Journal read;
        if (!staging.ok() || !StatAt(staging.get(), journal::kName, st))
            continue;
        if (::flock(staging.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            continue;  // a set under way: its own placement finishes it
        // A record left in place unproven would be read whole again at every write into the
        // folder: one already found so is passed over while its file is as it was.
        const UnprovenKey key{qint64(st.st_dev), qint64(st.st_ino), st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
        if (KnownUnproven(key))
            continue;
        const Read result = journal::ReadJournal(staging.get(), read);
        if (result == Read::Ok)
            return name;
        if (result == Read::Unproven || result == Read::Damaged || result == Read::Earlier)
            NoteUnproven(key);
    }
    return {};
}

QString SetAsideText(const std::vector<SetAside>& setAside)
{
    if (setAside.size() < 2)
        return setAside.empty() ? QString() : setAside.front().said;
    QStringList lines{QStringLiteral("%1 changes of files that were cut short could not be carried out, and nothing was changed:")
                          .arg(setAside.size())};
    // A few are named, then how many more: a folder full of them makes no longer a message.
    constexpr std::size_t kNamed = 10;
    QString folder;
    for (std::size_t k = 0; k < std::min(setAside.size(), kNamed); ++k) {
        const SetAside& one = setAside[k];
        if (one.folder != folder)
            lines << QStringLiteral("In %1:").arg(folder = one.folder);
        lines << QStringLiteral("\u2022 %1: %2").arg(one.now, one.why);
    }
    if (setAside.size() > kNamed)
        lines << QStringLiteral("and %1 more, set aside the same way.").arg(setAside.size() - kNamed);
    return lines.join(QLatin1Char('\n'));
}

} // namespace safesave
