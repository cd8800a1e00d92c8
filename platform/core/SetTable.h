#pragma once
// How a set of files is carried one way or the other, entry by entry, as one table: what
// stands in place × what waits in the staging folder × the journal's mode → what is done.
// Used by the placement (forward, and back when a step fails) and by the recovery of a set
// a stop cut short, whose journal has been proven to be this user's program's own.
#include "platform/core/SafeSave.h"
#include "platform/core/SetFiles.h"
#include "platform/core/SetJournal.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace safesave {

// What stands at an entry's place: nothing, the file the set found there, the one it puts
// there (a new folder: holding just what it held when it went in), or anything else.
enum class InPlace { Absent, Old, New, Other };
enum class Step {
    None,      // it is already as the journal's mode wants it
    MoveNew,   // the new file goes in (over the old one)
    Remove,    // the file in place goes: the set's new one when undone, the one it removes when carried on
    PutBack,   // the kept old file goes back
    TakeBack,  // the new folder goes back into the staging folder, to go with it
    Stuck,     // something the set did not make: nothing of the set moves
};

// A row: -1 in hasNew, hadOld or staged matches either. `staged` is whether the file the mode
// needs waits in the staging folder as the journal says (forward: the new one; undo: the kept one).
struct Row {
    journal::Mode mode;
    int hasNew;
    int hadOld;
    InPlace inPlace;
    int staged;
    Step step;
};
const std::vector<Row>& RecoveryTable();
// The first row that matches; Stuck when none does. A new folder taken back rather than removed.
Step Look(journal::Mode mode, bool hasNew, bool hadOld, InPlace inPlace, bool staged, bool folder);

// The name of entry k's new or kept file in the staging folder ("new-12", "old-12"), made in a
// buffer of its own: a set of some 57,000 entries names each several times. A view, for the
// statement that names it: never kept (nor copied into a QByteArray that is).
class SlotName {
public:
    SlotName(const char* prefix, std::size_t k);
    SlotName(const SlotName&) = delete;
    SlotName& operator=(const SlotName&) = delete;
    const char* constData() const { return m_text; }
    operator const QByteArray&() const { return m_bytes; }

private:
    char m_text[32];
    QByteArray m_bytes;  // over m_text
};
inline SlotName NewName(std::size_t k)
{
    return SlotName("new-", k);
}
inline SlotName KeptName(std::size_t k)
{
    return SlotName("old-", k);
}
// The folder beside a linked file where its part of the set waits, named after the staging folder.
QByteArray PartName(const QByteArray& stagingName);

// Where an entry's file is, and where its new and kept files wait.
struct Place {
    int dirFd = -1;
    int sideFd = -1;   // -1: no longer there (its part of the set was taken away)
    QByteArray name;   // the file's name in dirFd
    QString shown;     // its path, for messages
};

// A set while it is carried: its entries, where each one's files are, and the folders it holds
// open and locked (those its links lead to, and the parts beside them).
struct OpenSet {
    std::vector<journal::Entry> entries;
    std::vector<Place> places;
    std::vector<Fd> fds;
    std::vector<std::unique_ptr<SetLock>> locks;
    std::vector<std::pair<int, QByteArray>> parts;  // folder, part name
    // The placement itself, under its lock: files are known by what it saw of them, not read again.
    bool live = false;
    // What a recovery read of each entry's file in place (and of the files of a new folder in
    // place, by their paths in it), with the file's stamp then: a look again (to say which files
    // are which, or to undo) reads only a file changed since. Kept for one recovery, under its
    // lock; a stamp never stands for a copy of a file or for one changed since.
    struct Read {
        journal::Stamp stamp;
        journal::Content content;
    };
    mutable std::vector<Read> read;
    mutable std::map<std::pair<std::size_t, QByteArray>, Read> readMembers;

    int Keep(Fd fd)
    {
        fds.push_back(std::move(fd));
        return fds.back().get();
    }
    void RemoveParts()
    {
        for (const auto& [folder, name] : parts)
            RemoveAt(folder, name);
    }
};

InPlace WhatIsInPlace(const OpenSet& set, std::size_t k, bool forward);

struct Carried {
    bool ok = true;
    bool stuck = false;     // something the set did not make stands in its way: nothing moved
    std::size_t at = 0;     // the entry that is stuck or failed
    int code = 0;
    bool moved = false;     // a file moved before it stopped
};
// Carries a set one way. Every entry is looked up first: a set that is stuck anywhere is left
// as it is. Then the files move, and once all moved their folders are synced.
Carried Carry(OpenSet& set, bool forward, const std::function<void()>& stepped = {});
// Puts the set back as it was: the journal says "undo" first, so that a stop meanwhile goes on
// undoing at the next start. When the journal cannot say so, nothing goes back: it still says
// "forward", and the next start carries the set on; when a file cannot go back, the journal
// says "undo", and the next start goes on undoing.
enum class Undone { Yes, NotJournaled, NotAll };
Undone Undo(OpenSet& set, int stagingFd, const QString& what);

} // namespace safesave
