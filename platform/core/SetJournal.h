#pragma once
// The journal of a set of files: what each file was and becomes, by its content (size and
// digest), proven to be this user's program's own by a keyed digest of the whole journal with
// a secret kept in the user's settings folder. Sets whose journal cannot be proven so (planted
// by someone else, damaged, or left by an earlier release, whose journals carried no proof)
// are never carried on or undone.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sys/stat.h>
#include <sys/types.h>
#include <cstddef>
#include <functional>
#include <vector>

namespace safesave::journal {

// What a file holds: its size and BLAKE2b digest (a link: the text it leads to). A file this
// user may not read (a port2.ini of mode 0200 a new portfolio keeps aside) is known by its size
// and node instead (`unread`, the node in `digest`): the set's own second name of it keeps that
// node its own while the set stands, and a copy of the folder elsewhere proves nothing of it.
struct Content {
    bool known = false;
    bool link = false;
    qint64 size = 0;
    QByteArray digest;
    bool unread = false;
    bool operator==(const Content& other) const = default;
};
// The content of `name` of `dirFd`, a regular file or a link, followed never; unknown for anything else.
Content ContentOf(int dirFd, const QByteArray& name);
// The same, `st` being what the caller just found at the name (lstat), so it is not looked up again.
Content ContentOf(int dirFd, const QByteArray& name, const struct stat& st);
// The same, the file opened first and then looked at: `st` is what was read (unknown content
// with `st` still filled for anything but a regular file or a link; errno when none is there).
Content ContentAndStatOf(int dirFd, const QByteArray& name, struct stat& st);
Content ContentOfBytes(const QByteArray& bytes);

// The digest of bytes that pass by, for a writer that digests a file as it writes it.
class Digester {
public:
    Digester();
    void Add(const void* data, std::size_t size);
    Content Done();

private:
    alignas(64) unsigned char m_state[384];
    qint64 m_size = 0;
    bool m_ready = false;
};

// What changes whenever a file's bytes do, or it is another file: its disk and node, its size,
// the time of its last change and of its node's last change, to the nanosecond. A program may set
// the first time back, never the second; a copy of the file (`cp -a` included) is a new node made
// then, on its disk. So two equal stamps are one file holding the same bytes, never a copy.
struct Stamp {
    quint64 dev = 0;
    quint64 ino = 0;
    qint64 size = -1;
    qint64 mtime = 0;
    qint64 ctime = 0;
    bool operator==(const Stamp& other) const = default;
};
Stamp StampOf(const struct stat& st);
// Hears each file ContentOf reads to digest it (a test counts them); returns the one it replaces.
using DigestHook = void (*)(const struct stat& st);
DigestHook SetDigestHook(DigestHook hook);

// A file as the running placement saw it (disk, node, size, time): cheaper than its content
// while the set goes in under its lock. Never written down.
struct Seen {
    bool known = false;
    quint64 dev = 0;
    quint64 ino = 0;
    qint64 size = 0;
    qint64 mtime = 0;
    // Of a file the set replaces, once kept under its second name: any write since changes it,
    // also one whose time was set back. 0: not compared (a file with other names, which
    // changes through them would change too).
    qint64 ctime = 0;
    bool operator==(const Seen& other) const = default;
};
// All but the change time, which SetPlacement takes where it is compared.
Seen SeenOf(const struct stat& st);
qint64 ChangeTimeOf(const struct stat& st);

constexpr char kFile = 'f';    // a file of the set's folder, by its name
constexpr char kLinked = 'l';  // the file a link of the folder leads to, replaced there
constexpr char kFolder = 'd';  // a new folder with its files

// A file or folder inside a new folder of a set, by its path there ("Sub/deep.cht").
struct Member {
    QByteArray path;
    bool folder = false;
    Content content;
};

struct Entry {
    char kind = kFile;
    QByteArray name;          // its name in the set's folder
    bool hasNew = false;      // a new file goes in (else the file there goes)
    bool hadOld = false;      // a file stood there; it is kept under a second name
    Content old;              // the file that stood there (and its second name)
    Content fresh;            // the new file
    QByteArray linkFolder;    // kLinked: the folder the link led to, in full, and the file's name there
    QByteArray linkedName;
    QByteArray linkText;      // kLinked: what the link said, so that one changed since is never followed
    std::vector<Member> members;  // kFolder: what the new folder held when it went in
    Seen seenOld;             // while it goes in
    Seen seenFresh;
    Seen seenKept;
};

enum class Mode { Prepare, Forward, Undo };

struct Journal {
    Mode mode = Mode::Forward;
    QString what;
    std::vector<Entry> entries;
    qint64 size = 0;
    QString why;        // Read::NoKey
    QByteArray digest;  // Read::Unproven: of the bytes read (unkeyed), what a reader notes of a set it has said
};

// Some three times what the largest set of this program writes (a dataset of some 57,000 files
// at some 170 bytes an entry); PlaceAll refuses more, and a journal is never read beyond it.
constexpr qint64 kBound = qint64(32) << 20;
constexpr const char* kName = "journal";

// The journal's bytes, sealed with the user's key; empty with `why` when the key cannot be had.
QByteArray Sealed(Mode mode, const QString& what, const std::vector<Entry>& entries, QString* why = nullptr);

enum class Read {
    Ok,        // proven, read
    None,      // no journal
    TooLarge,  // not read
    Unproven,  // not sealed with this user's key
    NoKey,     // the key cannot be had (Journal::why says why): it cannot be told yet
    Damaged,   // not a journal this program writes
    Earlier,   // of an earlier release: no proof of its author
};
// Whether the journal of a staging folder begins as one this program (of this release or an
// earlier one) writes: a regular file, of which only its first line is read.
bool BeginsAsWritten(int stagingFd);
// Reads the journal of a staging folder, never more than kBound bytes.
Read ReadJournal(int stagingFd, Journal& journal);
// Reads what an unproven journal claims, for describing it, never for obeying it: its head
// into `head`, and each entry (the k-th) handed to `each` as it is read, none kept, until
// `each` says stop or the journal holds nothing more this program writes. Never more than
// kBound bytes; false when it cannot be read.
bool ReadClaims(int stagingFd, Journal& head, const std::function<bool(std::size_t k, const Entry& entry)>& each);
// How many entries of journals this process has read, proven or not: what a start costs grows
// with them.
qint64 EntriesParsed();

// Writes the journal whole and synced, then puts it in place and syncs the folder; 0 or the
// system's reason.
int WriteJournal(int stagingFd, const QByteArray& bytes);
void RemoveJournal(int stagingFd);

// For an earlier release's journal (which is never obeyed): which files of `folderFd` it names
// are the new ones and which the old ones, from what its staging folder (`staging`, in full)
// holds. In a sentence; empty when it names none.
QString DescribeEarlier(int folderFd, int stagingFd, const QByteArray& staging);
// The files a message names: the first few, then how many more ("a, b, c, d, e and 1234 more").
class FewNames {
public:
    static constexpr qsizetype kNamed = 5;
    void Add(const QString& name);
    bool IsEmpty() const { return m_count == 0; }
    qint64 Count() const { return m_count; }
    QString Text() const;

private:
    QStringList m_names;
    qint64 m_count = 0;
};

// The key's file (see safesave::SetKeyFile); empty: a key of this process alone.
QString KeyFile();

} // namespace safesave::journal
