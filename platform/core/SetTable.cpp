#include "platform/core/SetTable.h"

#include "platform/core/AtOnce.h"

#include <QHash>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace safesave {

using journal::Content;
using journal::Mode;
using journal::Seen;

const std::vector<Row>& RecoveryTable()
{
    static const std::vector<Row> rows{
        // Carried on.
        {Mode::Forward, 1, -1, InPlace::New, -1, Step::None},
        {Mode::Forward, 1, 1, InPlace::Old, 1, Step::MoveNew},
        {Mode::Forward, 1, 0, InPlace::Absent, 1, Step::MoveNew},
        {Mode::Forward, 0, 1, InPlace::Old, -1, Step::Remove},
        {Mode::Forward, 0, 1, InPlace::Absent, -1, Step::None},
        // Undone.
        {Mode::Undo, -1, 1, InPlace::Old, -1, Step::None},
        {Mode::Undo, 1, 1, InPlace::New, 1, Step::PutBack},
        {Mode::Undo, 0, 1, InPlace::Absent, 1, Step::PutBack},
        {Mode::Undo, 1, 0, InPlace::New, -1, Step::Remove},
        {Mode::Undo, 1, 0, InPlace::Absent, -1, Step::None},
    };
    return rows;
}

Step Look(Mode mode, bool hasNew, bool hadOld, InPlace inPlace, bool staged, bool folder)
{
    const auto fits = [](int want, bool is) { return want < 0 || want == int(is); };
    for (const Row& row : RecoveryTable())
        if (row.mode == mode && fits(row.hasNew, hasNew) && fits(row.hadOld, hadOld) && row.inPlace == inPlace && fits(row.staged, staged))
            return folder && row.step == Step::Remove ? Step::TakeBack : row.step;
    return Step::Stuck;
}

SlotName::SlotName(const char* prefix, std::size_t k)
{
    const std::size_t at = std::strlen(prefix);
    std::memcpy(m_text, prefix, at);
    const std::to_chars_result end = std::to_chars(m_text + at, m_text + sizeof m_text - 1, k);
    *end.ptr = 0;
    m_bytes = QByteArray::fromRawData(m_text, end.ptr - m_text);
}

QByteArray PartName(const QByteArray& stagingName)
{
    return '.' + (stagingName.startsWith('.') ? stagingName.mid(1) : stagingName) + ".part";
}

namespace {

bool SameSeen(const Seen& seen, const struct stat& st, bool folder)
{
    const Seen now = journal::SeenOf(st);
    return seen.known && seen.dev == now.dev && seen.ino == now.ino
           && (folder || (seen.size == now.size && seen.mtime == now.mtime && (seen.ctime == 0 || seen.ctime == journal::ChangeTimeOf(st))));
}

// Whether a file found as `st` may hold `content`: what its kind and size already rule out is
// never read.
bool MayHold(const struct stat& st, const Content& content)
{
    return content.known && bool(S_ISLNK(st.st_mode)) == content.link && qint64(st.st_size) == content.size;
}

// What the file `name` of `dirFd`, found as `st`, holds: what `read` kept of it while it is
// as it was then, else read now and kept.
Content ContentInPlace(OpenSet::Read& read, int dirFd, const QByteArray& name, const struct stat& st)
{
    const journal::Stamp stamp = journal::StampOf(st);
    if (!(read.stamp == stamp))
        read = {stamp, journal::ContentOf(dirFd, name, st)};
    return read.content;
}

// Whether the folder `name` of `dirFd` holds just `members`, each a folder or a file with
// the content recorded. A folder whose members are not known is never taken for one. With
// `set`, what its recovery read of entry `k`'s members before, unchanged since, is not read again.
bool HoldsMembers(int dirFd, const QByteArray& name, const std::vector<journal::Member>& members, const OpenSet* set = nullptr,
                  std::size_t k = 0)
{
    struct stat st;
    if (members.empty() || !StatAt(dirFd, name, st) || !S_ISDIR(st.st_mode))
        return false;
    QHash<QByteArray, const journal::Member*> recorded;
    for (const journal::Member& m : members)
        recorded.insert(m.path, &m);
    std::size_t found = 0;
    const bool walked = WalkFolder(dirFd, name, [&](const QByteArray& path, int in, const QByteArray& entry, const struct stat& member) {
        const journal::Member* m = recorded.value(path);
        if (!m)
            return false;
        ++found;
        if (m->folder)
            return bool(S_ISDIR(member.st_mode));
        return S_ISREG(member.st_mode) && MayHold(member, m->content)
               && (set ? ContentInPlace(set->readMembers[{k, path}], in, entry, member) : journal::ContentOf(in, entry, member)) == m->content;
    });
    return walked && found == members.size();
}

// Whether `name` of `dirFd` is the file (or folder) an entry records, as seen or by content;
// with `regular`, only as a regular file (a link never is).
bool Is(const OpenSet& set, const journal::Entry& e, int dirFd, const QByteArray& name, const Content& content, const Seen& seen, bool folder,
        bool regular)
{
    struct stat st;
    if (dirFd < 0 || !StatAt(dirFd, name, st) || (regular && !S_ISREG(st.st_mode)))
        return false;
    if (set.live)
        return SameSeen(seen, st, folder);
    if (folder)
        return HoldsMembers(dirFd, name, e.members);
    return MayHold(st, content) && journal::ContentOf(dirFd, name, st) == content;
}

} // namespace

InPlace WhatIsInPlace(const OpenSet& set, std::size_t k, bool forward)
{
    const journal::Entry& e = set.entries[k];
    const Place& p = set.places[k];
    const bool folder = e.kind == journal::kFolder;
    struct stat st;
    if (p.dirFd < 0)
        return InPlace::Other;
    if (!StatAt(p.dirFd, p.name, st))
        return errno == ENOENT ? InPlace::Absent : InPlace::Other;
    // Read once, and only when its size may be either: what the file holds is compared with both,
    // and kept for a later look while the file is as it was.
    Content now;
    if (!set.live && !folder && ((e.hasNew && MayHold(st, e.fresh)) || (e.hadOld && MayHold(st, e.old)))) {
        if (set.read.size() < set.entries.size())
            set.read.resize(set.entries.size());  // Carry makes room before it looks on several threads
        now = ContentInPlace(set.read[k], p.dirFd, p.name, st);
    }
    const auto is = [&](const Content& content, const Seen& seen) {
        return set.live ? SameSeen(seen, st, folder) : folder ? HoldsMembers(p.dirFd, p.name, e.members, &set, k) : content.known && now == content;
    };
    const bool isNew = e.hasNew && is(e.fresh, e.seenFresh);
    // The same bytes may be both: the direction decides which counts.
    if (isNew && forward)
        return InPlace::New;
    if (e.hadOld && !folder && is(e.old, e.seenOld))
        return InPlace::Old;
    return isNew ? InPlace::New : InPlace::Other;
}

Carried Carry(OpenSet& set, bool forward, const std::function<void()>& stepped)
{
    const std::size_t count = set.entries.size();
    const Mode mode = forward ? Mode::Forward : Mode::Undo;
    const auto stepOf = [&](std::size_t k) {
        const journal::Entry& e = set.entries[k];
        const Place& p = set.places[k];
        const bool folder = e.kind == journal::kFolder;
        const InPlace inPlace = WhatIsInPlace(set, k, forward);
        // The staged file is looked at only where it decides the step (a file already in place
        // needs none).
        const Step ifStaged = Look(mode, e.hasNew, e.hadOld, inPlace, true, folder);
        const Step ifNot = Look(mode, e.hasNew, e.hadOld, inPlace, false, folder);
        // A new file goes in only as the regular file the set staged, never as a link.
        const bool staged = ifStaged != ifNot
                            && (forward ? e.hasNew && Is(set, e, p.sideFd, NewName(k), e.fresh, e.seenFresh, folder, !folder)
                                        : e.hadOld && Is(set, e, p.sideFd, KeptName(k), e.old, e.seenKept, false, false));
        return staged ? ifStaged : ifNot;
    };
    // A large set's files are looked at on a few threads: each entry's look reads only its own
    // files and keeps what it read in its own place. A new folder's members are kept in one map
    // of the set's, so those are looked at here alone, in order with the rest.
    std::vector<Step> steps(count);
    const bool atOnce = count >= kAtOnceFrom;
    if (atOnce) {
        if (!set.live)
            set.read.resize(count);
        ForEachAtOnce(count, [&](std::size_t k) {
            if (set.entries[k].kind != journal::kFolder)
                steps[k] = stepOf(k);
        });
    }
    for (std::size_t k = 0; k < count; ++k) {
        if (!atOnce || set.entries[k].kind == journal::kFolder)
            steps[k] = stepOf(k);
        if (steps[k] == Step::Stuck)
            return {false, true, k, 0};
    }
    Carried out;
    std::vector<int> folders;
    for (std::size_t k = 0; k < count && out.ok; ++k) {
        const journal::Entry& e = set.entries[k];
        const Place& p = set.places[k];
        const char* name = p.name.constData();
        int code = 0;
        switch (steps[k]) {
        case Step::MoveNew:
            code = e.hadOld ? (::renameat(p.sideFd, NewName(k).constData(), p.dirFd, name) == 0 ? 0 : errno)
                            : MoveNoReplace(p.sideFd, NewName(k).constData(), p.dirFd, name);
            break;
        case Step::Remove:
            code = ::unlinkat(p.dirFd, name, 0) == 0 || errno == ENOENT ? 0 : errno;
            break;
        case Step::PutBack:
            code = ::renameat(p.sideFd, KeptName(k).constData(), p.dirFd, name) == 0 ? 0 : errno;
            break;
        case Step::TakeBack:
            // Looked at again as it goes, and where it went: nothing that came into it meanwhile
            // is taken with it. One that took something in on its way goes back where it was.
            code = HoldsMembers(p.dirFd, p.name, e.members) ? MoveNoReplace(p.dirFd, name, p.sideFd, NewName(k).constData()) : ENOTEMPTY;
            if (code == 0 && !HoldsMembers(p.sideFd, NewName(k), e.members)) {
                MoveNoReplace(p.sideFd, NewName(k).constData(), p.dirFd, name);
                code = ENOTEMPTY;
            }
            break;
        case Step::None:
        case Step::Stuck:
            break;
        }
        if (code != 0) {
            out = {false, false, k, code, out.moved};
        } else if (steps[k] != Step::None) {
            out.moved = true;
            if (std::find(folders.begin(), folders.end(), p.dirFd) == folders.end())
                folders.push_back(p.dirFd);
        }
        if (out.ok && stepped)
            stepped();
    }
    for (const int folder : folders)
        Sync(folder);
    return out;
}

Undone Undo(OpenSet& set, int stagingFd, const QString& what)
{
    const QByteArray bytes = journal::Sealed(Mode::Undo, what, set.entries);
    if (bytes.isEmpty() || journal::WriteJournal(stagingFd, bytes) != 0)
        return Undone::NotJournaled;
    return Carry(set, false).ok ? Undone::Yes : Undone::NotAll;
}

} // namespace safesave
