#include "platform/core/SetJournal.h"

#include "platform/core/SafeSave.h"
#include "platform/core/SetFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <utility>
#include <optional>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safesave::journal {

namespace {

constexpr const char* kHead = "pryx file set 2";
constexpr const char* kTemp = "journal.new";
constexpr std::size_t kKeySize = crypto_generichash_KEYBYTES;
constexpr std::size_t kDigestSize = 32;

bool SodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The key, once read; guarded, since sets go in from several threads.
std::mutex g_keyMutex;
QString g_keyFile;
std::optional<std::array<unsigned char, kKeySize>> g_key;
QString g_keyNote;  // what became of the key's file, said once

std::atomic<DigestHook> g_digestHook{nullptr};

// Until the start names the key's file: one of this process's own, made before anything may
// fork, so that a child's journals are its parent's too.
const std::array<unsigned char, kKeySize> g_processKey = [] {
    std::array<unsigned char, kKeySize> key{};
    if (SodiumReady())
        randombytes_buf(key.data(), kKeySize);
    return key;
}();

// The n-th name a key file is set aside under: "journal.key.exposed", "journal.key.exposed-2", ...
QString SetAsideName(const QString& path, int n)
{
    return path + (n == 1 ? QStringLiteral(".exposed") : QStringLiteral(".exposed-%1").arg(n));
}

// A key file that proves nothing (others may read or change it, or it is no key) is renamed
// where its user sees it, so that a new one can be made; false with `why` when it cannot be.
bool SetKeyAside(const QString& path, const QString& problem, QString& why)
{
    const QByteArray name = QFile::encodeName(path);
    for (int n = 1; n < 100; ++n) {
        const QString aside = SetAsideName(path, n);
        const int code = MoveNoReplace(AT_FDCWD, name.constData(), AT_FDCWD, QFile::encodeName(aside).constData());
        if (code == 0) {
            // Kept for the changes it sealed before it was set aside, readable by no one else from now on.
            const Fd kept(::open(QFile::encodeName(aside).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat st;
            if (kept.ok() && ::fstat(kept.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
                ::fchmod(kept.get(), 0600);
            g_keyNote = QStringLiteral("%1 %2 It was set aside as %3 and a new key made, only you may read; the old key seals nothing "
                                       "from now on, and serves only to finish a change of your files that it sealed before and a stop cut short.")
                            .arg(Native(path), problem, Native(aside));
            return true;
        }
        if (code == ENOENT)
            return true;  // another copy starting at once set it aside
        if (code != EEXIST && code != ENOTEMPTY) {
            why = QStringLiteral("%1 %2 It could not be set aside (%3): rename or remove it, and a new key is made at the next start.")
                      .arg(Native(path), problem, SystemError(code));
            return false;
        }
    }
    why = QStringLiteral("%1 %2 Rename or remove it, and a new key is made at the next start.").arg(Native(path), problem);
    return false;
}

// Reads the key file, or makes it when there is none: created whole under a name of its own,
// then given its name by a link that fails when another copy made it first. Only a regular
// file of this user's that no one else may read or write is taken; any other is set aside.
bool LoadKey(const QString& path, std::array<unsigned char, kKeySize>& key, QString& why)
{
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Fd fd(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        QString problem;
        struct stat st;
        if (fd.ok()) {
            if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
                problem = QStringLiteral("is not a file, so it proves nothing.");
            else if (st.st_uid != ::geteuid())
                problem = QStringLiteral("belongs to another user, so it proves nothing.");
            else if ((st.st_mode & 077) != 0)
                problem = QStringLiteral("could be read or changed by others, so it proves nothing any more.");
            else if (st.st_size != qint64(kKeySize) || ::pread(fd.get(), key.data(), kKeySize, 0) != ssize_t(kKeySize))
                problem = QStringLiteral("is damaged.");
            else
                return true;
        } else if (errno == ELOOP) {
            problem = QStringLiteral("is a link, so it proves nothing.");
        }
        if (!problem.isEmpty()) {
            if (!SetKeyAside(path, problem, why))
                return false;
            continue;
        }
        if (errno != ENOENT) {
            why = QStringLiteral("%1 cannot be read: %2").arg(Native(path), SystemError(errno));
            return false;
        }
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QByteArray temp = name + ".new-" + QByteArray::number(::getpid());
        ::unlink(temp.constData());
        const Fd out(::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.ok()) {
            why = QStringLiteral("%1 cannot be made: %2").arg(Native(path), SystemError(errno));
            return false;
        }
        randombytes_buf(key.data(), kKeySize);
        const bool written = ::fchmod(out.get(), 0600) == 0 && ::write(out.get(), key.data(), kKeySize) == ssize_t(kKeySize)
                             && Sync(out.get()) == 0;
        const bool linked = written && ::link(temp.constData(), name.constData()) == 0;
        const int code = errno;
        ::unlink(temp.constData());
        if (linked) {
            SyncFolder(QFileInfo(path).absolutePath());
            return true;
        }
        if (!written || code != EEXIST) {
            why = QStringLiteral("%1 cannot be made: %2").arg(Native(path), SystemError(code));
            return false;
        }
    }
    why = QStringLiteral("%1 cannot be read: rename or remove it, and a new key is made at the next start.").arg(Native(path));
    return false;
}

// The keys set aside (see SetKeyAside) after the journal `journal` of `stagingFd` went in, when
// that staging folder and journal are this user's and no one else may change them: a set of
// the user's own that was there before its key was set aside is proven by that key, which
// seals nothing again.
std::vector<std::array<unsigned char, kKeySize>> KeysSetAsideAfter(int stagingFd, const struct stat& journal)
{
    std::vector<std::array<unsigned char, kKeySize>> keys;
    const QString path = KeyFile();
    struct stat folder;
    if (path.isEmpty() || ::fstat(stagingFd, &folder) != 0 || folder.st_uid != ::geteuid() || (folder.st_mode & 022) != 0
        || journal.st_uid != ::geteuid() || (journal.st_mode & 022) != 0)
        return keys;
    const auto before = [](const struct timespec& a, const struct timespec& b) {
        return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
    };
    for (int n = 1; n < 100; ++n) {
        const QByteArray aside = QFile::encodeName(SetAsideName(path, n));
        const Fd fd(::open(aside.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        struct stat st;
        std::array<unsigned char, kKeySize> key;
        if (fd.ok() && ::fstat(fd.get(), &st) == 0 && st.st_uid == ::geteuid() && st.st_size == qint64(kKeySize)
            && before(journal.st_ctim, st.st_ctim) && ::pread(fd.get(), key.data(), kKeySize, 0) == ssize_t(kKeySize))
            keys.push_back(key);
    }
    return keys;
}

bool Key(std::array<unsigned char, kKeySize>& key, QString* why)
{
    if (!SodiumReady()) {
        if (why)
            *why = QStringLiteral("The system's cryptography library could not start.");
        return false;
    }
    const std::lock_guard<std::mutex> hold(g_keyMutex);
    if (!g_key) {
        std::array<unsigned char, kKeySize> loaded;
        QString problem;
        if (g_keyFile.isEmpty())
            loaded = g_processKey;
        else if (!LoadKey(g_keyFile, loaded, problem)) {
            if (why)
                *why = QStringLiteral("The key that marks the program's records of changes of files as this user's own could not be had: %1")
                           .arg(problem);
            return false;
        }
        g_key = loaded;
    }
    key = *g_key;
    return true;
}

QByteArray Mac(const QByteArray& bytes, const std::array<unsigned char, kKeySize>& key)
{
    QByteArray mac(int(kDigestSize), Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(mac.data()), kDigestSize, reinterpret_cast<const unsigned char*>(bytes.constData()),
                       std::size_t(bytes.size()), key.data(), kKeySize);
    return mac;
}

// A journal is written straight into one buffer, made once as large as it can come out: a set
// of 57,000 entries makes some 11 MB, and pieces joined and copied line by line cost more than
// sealing it.

// At most how many bytes `bytes` take percent-encoded, and a content's text.
qsizetype EncodedBound(const QByteArray& bytes)
{
    return 3 * bytes.size();
}

qsizetype ContentBound(const Content& c)
{
    return c.known ? 2 + 20 + 1 + 2 * c.digest.size() : 1;
}

// `bytes` as QByteArray::toPercentEncoding() gives them: letters, digits and "-._~" as they are.
char* PutEncoded(char* out, const QByteArray& bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '.' || u == '_' || u == '~') {
            *out++ = c;
        } else {
            *out++ = '%';
            *out++ = kHex[u >> 4];
            *out++ = kHex[u & 15];
        }
    }
    return out;
}

char* PutText(char* out, const char* text)
{
    const std::size_t size = std::strlen(text);
    std::memcpy(out, text, size);
    return out + size;
}

// "-", or "f:SIZE:HEX" (a link: "l:"; a file not read: "u:SIZE:NODE").
char* PutContent(char* out, const Content& c)
{
    if (!c.known) {
        *out++ = '-';
        return out;
    }
    *out++ = c.unread ? 'u' : c.link ? 'l' : 'f';
    *out++ = ':';
    out = std::to_chars(out, out + 20, c.size).ptr;
    *out++ = ':';
    if (c.unread) {
        std::memcpy(out, c.digest.constData(), std::size_t(c.digest.size()));
        return out + c.digest.size();
    }
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char byte : c.digest) {
        *out++ = kHex[static_cast<unsigned char>(byte) >> 4];
        *out++ = kHex[static_cast<unsigned char>(byte) & 15];
    }
    return out;
}

// A whole decimal number of `text`, nothing else in it.
template <typename Number>
bool ReadNumber(QByteArrayView text, Number& number)
{
    const char* end = text.constData() + text.size();
    if (text.isEmpty() || text.front() == '+' || text.front() == '-')
        return false;
    const std::from_chars_result read = std::from_chars(text.constData(), end, number);
    return read.ec == std::errc() && read.ptr == end;
}

bool ReadContent(const QByteArray& text, Content& c)
{
    c = {};
    if (text == "-")
        return true;
    const qsizetype first = text.indexOf(':');
    const qsizetype second = first < 0 ? -1 : text.indexOf(':', first + 1);
    if (first < 0 || second < 0 || text.indexOf(':', second + 1) >= 0)
        return false;
    const QByteArrayView kind = QByteArrayView(text).first(first);
    const QByteArrayView size = QByteArrayView(text).sliced(first + 1, second - first - 1);
    const QByteArrayView digest = QByteArrayView(text).sliced(second + 1);
    if (kind == "u") {
        quint64 node = 0;
        c = {true, false, 0, QByteArray(digest.constData(), digest.size()), true};
        return ReadNumber(size, c.size) && ReadNumber(digest, node);
    }
    if ((kind != "f" && kind != "l") || digest.size() != qsizetype(kDigestSize) * 2)
        return false;
    c = {true, kind == "l", 0, QByteArray(qsizetype(kDigestSize), Qt::Uninitialized)};
    const auto nibble = [](char h) {
        return h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
    };
    for (std::size_t n = 0; n < kDigestSize; ++n) {
        const int high = nibble(digest[2 * n]);
        const int low = nibble(digest[2 * n + 1]);
        if (high < 0 || low < 0)
            return false;
        c.digest[n] = char(high << 4 | low);
    }
    return ReadNumber(size, c.size);
}

bool IsMemberPath(const QByteArray& path)
{
    const QList<QByteArray> parts = path.split('/');
    return parts.size() <= kFolderDepth && std::all_of(parts.begin(), parts.end(), IsPlainName);
}

const char* ModeText(Mode mode)
{
    return mode == Mode::Prepare ? "prepare" : mode == Mode::Forward ? "forward" : "undo";
}

// Which files in place a record that proves nothing calls new and which old: worded as its
// claims, never as what the files are, and never pointing at its copies.
QString ClaimsText(const FewNames& fresh, const FewNames& old, const FewNames& neither, const FewNames& absent)
{
    QStringList said;
    const auto add = [&](const FewNames& files, const char* one, const char* several) {
        if (!files.IsEmpty())
            said << QString::fromLatin1(files.Count() == 1 ? one : several).arg(files.Text());
    };
    add(fresh, "%1 in place is the file this record calls new", "%1 in place are the files this record calls new");
    add(old, "%1 in place is the one it calls old", "%1 in place are the ones it calls old");
    add(neither, "%1 in place is neither what it calls new nor what it calls old", "%1 in place are neither what it calls new nor what it calls old");
    add(absent, "%1 is not there", "%1 are not there");
    return said.isEmpty() ? QString()
                          : QStringLiteral("Nothing proves what this record says; of the files it names, %1.").arg(said.join(QStringLiteral("; ")));
}

// The lines of `bytes`, one at a time, without copying them all at once.
class Lines {
public:
    explicit Lines(const QByteArray& bytes)
        : m_bytes(bytes)
    {
    }
    // `line` is a view of the bytes, not a copy: what is kept of it is copied (Decoded).
    bool Next(QByteArray& line)
    {
        if (m_at >= m_bytes.size())
            return false;
        qsizetype end = m_bytes.indexOf('\n', m_at);
        if (end < 0)
            end = m_bytes.size();
        line = QByteArray::fromRawData(m_bytes.constData() + m_at, end - m_at);
        m_at = end + 1;
        return true;
    }

private:
    const QByteArray& m_bytes;
    qsizetype m_at = 0;
};

// The fields of a line, between its tabs: views of the line, as many as a line of this
// program's has and one more, so that a line with more is told from one with as many.
class Fields {
public:
    explicit Fields(const QByteArray& line)
    {
        qsizetype from = 0;
        for (;;) {
            const qsizetype tab = line.indexOf('\t', from);
            const qsizetype end = tab < 0 ? line.size() : tab;
            // An empty field is a null array: nothing of it points into the journal.
            m_fields[m_size++] = end > from ? QByteArray::fromRawData(line.constData() + from, end - from) : QByteArray();
            if (tab < 0 || m_size == kMost)
                return;
            from = tab + 1;
        }
    }
    qsizetype size() const { return m_size; }
    const QByteArray& operator[](qsizetype n) const { return m_fields[n]; }

private:
    static constexpr qsizetype kMost = 10;
    QByteArray m_fields[kMost];
    qsizetype m_size = 0;
};

// A field's bytes percent-decoded, in an array of their own.
QByteArray Decoded(const QByteArray& field)
{
    const QByteArray own(field.constData(), field.size());
    return own.contains('%') ? QByteArray::fromPercentEncoding(own) : own;
}

std::atomic<qint64> g_parsed{0};

// Reads a journal's body (its head and seal taken off) entry by entry: `head` takes its mode
// and what it names the change, `each` each entry once its members are read (keeping none);
// false when it is none this program writes, or `each` says stop.
bool ParseEach(const QByteArray& body, Journal& head, const std::function<bool(Entry&& entry)>& each)
{
    Lines lines(body);
    QByteArray line;
    if (!lines.Next(line) || line != kHead || !lines.Next(line))
        return false;
    if (line == "prepare")
        head.mode = Mode::Prepare;
    else if (line == "forward")
        head.mode = Mode::Forward;
    else if (line == "undo")
        head.mode = Mode::Undo;
    else
        return false;
    if (!lines.Next(line))
        return false;
    head.what = QString::fromUtf8(QByteArray::fromPercentEncoding(line));
    const bool staged = head.mode != Mode::Prepare;
    QSet<QByteArray> names;
    QSet<QByteArray> folders;  // of the last new folder
    QSet<QByteArray> members;
    std::optional<Entry> last;
    const auto handOn = [&] { return !last || each(*std::exchange(last, std::nullopt)); };
    while (lines.Next(line)) {
        if (line == "end")
            return handOn() && !lines.Next(line);
        const Fields fields(line);
        if (fields[0] == "m") {
            Member m;
            if (fields.size() != 4 || !last || last->kind != kFolder || (fields[2] != "d" && fields[2] != "f"))
                return false;
            m.path = Decoded(fields[1]);
            m.folder = fields[2] == "d";
            const qsizetype slash = m.path.lastIndexOf('/');
            if (!IsMemberPath(m.path) || members.contains(m.path) || (slash >= 0 && !folders.contains(m.path.left(slash)))
                || !ReadContent(fields[3], m.content) || m.folder == m.content.known)
                return false;
            members.insert(m.path);
            if (m.folder)
                folders.insert(m.path);
            last->members.push_back(m);
            continue;
        }
        members.clear();
        folders.clear();
        if (!handOn())
            return false;
        if (fields.size() != 9 || fields[0].size() != 1 || (fields[2] != "0" && fields[2] != "1") || (fields[3] != "0" && fields[3] != "1"))
            return false;
        Entry e;
        e.kind = fields[0][0];
        e.name = Decoded(fields[1]);
        e.hasNew = fields[2] == "1";
        e.hadOld = fields[3] == "1";
        e.linkFolder = Decoded(fields[6]);
        e.linkedName = Decoded(fields[7]);
        e.linkText = Decoded(fields[8]);
        if (!IsPlainName(e.name) || names.contains(e.name) || !ReadContent(fields[4], e.old) || !ReadContent(fields[5], e.fresh))
            return false;
        const bool fits = (e.kind == kFile && (e.hasNew || e.hadOld)) || (e.kind == kFolder && e.hasNew && !e.hadOld)
                          || (e.kind == kLinked && e.hasNew && e.hadOld && e.linkFolder.startsWith('/') && IsPlainName(e.linkedName)
                              && !e.linkText.isEmpty());
        if (!fits || (staged && ((e.hasNew && e.kind != kFolder && !e.fresh.known) || (e.hadOld && !e.old.known))))
            return false;
        names.insert(e.name);
        ++g_parsed;
        last = std::move(e);
    }
    return false;
}

// Parses a proven journal's body whole; false when it is none this program writes.
bool Parse(const QByteArray& body, Journal& journal)
{
    // An entry a line at most: the entries are never moved while they are read.
    journal.entries.reserve(std::size_t(body.count('\n')));
    return ParseEach(body, journal, [&journal](Entry&& e) {
        journal.entries.push_back(std::move(e));
        return true;
    });
}

// Whether `bytes` begin as a journal of an earlier release does.
bool EarlierHead(const QByteArray& bytes)
{
    return bytes.startsWith("pryx file set 1\n") || bytes.startsWith("forward\n") || bytes.startsWith("undo\n");
}

// The bytes of the journal of a staging folder, never more than kBound: Ok, TooLarge or
// Damaged (not a file that can be read). `st` takes what the open file is.
Read ReadBytes(int stagingFd, QByteArray& bytes, struct stat& st)
{
    const Fd file(::openat(stagingFd, kName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!file.ok() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return Read::Damaged;
    bytes = QByteArray(qsizetype(std::min<qint64>(st.st_size, kBound) + 1), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + got, std::size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Read::Damaged;
        if (n == 0)
            break;
        got += n;
    }
    if (got > kBound)
        return Read::TooLarge;  // it grew while read
    bytes.truncate(got);
    return Read::Ok;
}

} // namespace

DigestHook SetDigestHook(DigestHook hook)
{
    return g_digestHook.exchange(hook);
}

QString KeyFile()
{
    const std::lock_guard<std::mutex> hold(g_keyMutex);
    return g_keyFile;
}

Digester::Digester()
{
    static_assert(sizeof(crypto_generichash_state) <= sizeof m_state && alignof(crypto_generichash_state) <= 64);
    m_ready = SodiumReady() && crypto_generichash_init(reinterpret_cast<crypto_generichash_state*>(m_state), nullptr, 0, kDigestSize) == 0;
}

void Digester::Add(const void* data, std::size_t size)
{
    if (m_ready)
        crypto_generichash_update(reinterpret_cast<crypto_generichash_state*>(m_state), static_cast<const unsigned char*>(data), size);
    m_size += qint64(size);
}

Content Digester::Done()
{
    if (!m_ready)
        return {};
    m_ready = false;
    Content c{true, false, m_size, QByteArray(int(kDigestSize), Qt::Uninitialized)};
    crypto_generichash_final(reinterpret_cast<crypto_generichash_state*>(m_state), reinterpret_cast<unsigned char*>(c.digest.data()), kDigestSize);
    return c;
}

Stamp StampOf(const struct stat& st)
{
    return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

Content ContentOf(int dirFd, const QByteArray& name)
{
    struct stat st;
    return StatAt(dirFd, name, st) ? ContentOf(dirFd, name, st) : Content{};
}

namespace {

Content LinkContent(int dirFd, const QByteArray& name)
{
    char link[4096];
    const ssize_t n = ::readlinkat(dirFd, name.constData(), link, sizeof link);
    if (n < 0)
        return {};
    Digester digest;
    digest.Add(link, std::size_t(n));
    Content c = digest.Done();
    c.link = true;
    return c;
}

// Read without touching its access time: a file just written would otherwise have its node
// written again for each read. Only a file of the user's own may be opened so.
Fd OpenToRead(int dirFd, const QByteArray& name)
{
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    Fd fd(::openat(dirFd, name.constData(), kFlags | O_NOATIME));
    if (!fd.ok() && errno == EPERM)
        fd = Fd(::openat(dirFd, name.constData(), kFlags));
    return fd;
}

// A file this user may not read, known by its size and node.
Content Unread(const struct stat& st)
{
    return {true, false, qint64(st.st_size), QByteArray::number(quint64(st.st_ino)), true};
}

// Digests the open file `fd`, found as `st`. Not looked at again once open: the size and digest
// are of the bytes read, whatever stood at its name a moment before (something that is not a
// file reads as nothing or fails).
Content DigestOpen(const Fd& fd, const struct stat& st)
{
    if (const DigestHook hook = g_digestHook.load())
        hook(st);
    // On the stack: most files of a set are small, and a buffer filled or freed per file
    // costs more than digesting them.
    unsigned char buffer[1 << 16];
    Digester digest;
    qint64 total = 0;
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {};
        if (n == 0)
            break;
        digest.Add(buffer, std::size_t(n));
        total += n;
        // A read that stops short at the size the file was found with stopped at its end: no
        // read more to hear it say so.
        if (std::size_t(n) < sizeof buffer && total == qint64(st.st_size))
            break;
    }
    return digest.Done();
}

} // namespace

Content ContentOf(int dirFd, const QByteArray& name, const struct stat& st)
{
    if (S_ISLNK(st.st_mode))
        return LinkContent(dirFd, name);
    if (!S_ISREG(st.st_mode))
        return {};
    const Fd fd = OpenToRead(dirFd, name);
    if (!fd.ok())
        return errno == EACCES ? Unread(st) : Content{};
    return DigestOpen(fd, st);
}

Content ContentAndStatOf(int dirFd, const QByteArray& name, struct stat& st)
{
    // Opened first, so that the file looked at is the one read: one call fewer than a look
    // before. A link or a file that cannot be opened is looked at by its name.
    const Fd fd = OpenToRead(dirFd, name);
    if (!fd.ok()) {
        const int code = errno;
        if (!StatAt(dirFd, name, st))
            return {};
        if (S_ISLNK(st.st_mode))
            return LinkContent(dirFd, name);
        return code == EACCES && S_ISREG(st.st_mode) ? Unread(st) : Content{};
    }
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return DigestOpen(fd, st);
}

Content ContentOfBytes(const QByteArray& bytes)
{
    if (!SodiumReady())
        return {};
    Content c{true, false, bytes.size(), QByteArray(int(kDigestSize), Qt::Uninitialized)};
    crypto_generichash(reinterpret_cast<unsigned char*>(c.digest.data()), kDigestSize, reinterpret_cast<const unsigned char*>(bytes.constData()),
                       std::size_t(bytes.size()), nullptr, 0);
    return c;
}

Seen SeenOf(const struct stat& st)
{
    return {true, quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

qint64 ChangeTimeOf(const struct stat& st)
{
    return qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

QByteArray Sealed(Mode mode, const QString& what, const std::vector<Entry>& entries, QString* why)
{
    std::array<unsigned char, kKeySize> key;
    if (!Key(key, why))
        return {};
    const QByteArray head = QByteArray(kHead) + '\n' + ModeText(mode) + '\n' + QUrl::toPercentEncoding(what) + '\n';
    constexpr qsizetype kMacLine = 4 + 2 * qsizetype(kDigestSize) + 1;
    qsizetype bound = head.size() + 4 + kMacLine;
    for (const Entry& e : entries) {
        bound += 9 + EncodedBound(e.name) + 4 + ContentBound(e.old) + ContentBound(e.fresh) + EncodedBound(e.linkFolder) + EncodedBound(e.linkedName)
                 + EncodedBound(e.linkText);
        for (const Member& m : e.members)
            bound += 7 + EncodedBound(m.path) + ContentBound(m.content);
    }
    QByteArray bytes;
    bytes.resize(bound);
    char* out = PutText(bytes.data(), head.constData());
    for (const Entry& e : entries) {
        *out++ = e.kind;
        *out++ = '\t';
        out = PutEncoded(out, e.name);
        out = PutText(out, e.hasNew ? "\t1" : "\t0");
        out = PutText(out, e.hadOld ? "\t1\t" : "\t0\t");
        out = PutContent(out, e.old);
        *out++ = '\t';
        out = PutContent(out, e.fresh);
        *out++ = '\t';
        out = PutEncoded(out, e.linkFolder);
        *out++ = '\t';
        out = PutEncoded(out, e.linkedName);
        *out++ = '\t';
        out = PutEncoded(out, e.linkText);
        *out++ = '\n';
        // A new folder's members follow it, one a line: what it must hold to be taken away again.
        for (const Member& m : e.members) {
            out = PutText(out, "m\t");
            out = PutEncoded(out, m.path);
            out = PutText(out, m.folder ? "\td\t" : "\tf\t");
            out = PutContent(out, m.content);
            *out++ = '\n';
        }
    }
    out = PutText(out, "end\n");
    const QByteArray mac = Mac(QByteArray::fromRawData(bytes.constData(), out - bytes.constData()), key).toHex();
    out = PutText(out, "mac ");
    out = PutText(out, mac.constData());
    *out++ = '\n';
    bytes.resize(out - bytes.constData());
    return bytes;
}

Read ReadJournal(int stagingFd, Journal& journal)
{
    // Its size is known before it is opened: a larger one is never read.
    struct stat st;
    if (!StatAt(stagingFd, kName, st))
        return errno == ENOENT ? Read::None : Read::Damaged;
    journal.size = st.st_size;
    if (!S_ISREG(st.st_mode))
        return Read::Damaged;
    if (st.st_size > kBound)
        return Read::TooLarge;
    QByteArray bytes;
    if (const Read read = ReadBytes(stagingFd, bytes, st); read != Read::Ok)
        return read;
    if (EarlierHead(bytes))
        return Read::Earlier;
    if (!bytes.startsWith(QByteArray(kHead) + '\n'))
        return Read::Damaged;
    // The seal: the last line, over every byte before it. Only the very line Sealed writes
    // counts (its hex in full, lower case, its line's end and nothing after), compared whole.
    const qsizetype seal = bytes.lastIndexOf("\nmac ");
    std::array<unsigned char, kKeySize> key;
    if (!Key(key, &journal.why))
        return Read::NoKey;
    // Over the bytes read, not a copy of them.
    const QByteArray body = seal < 0 ? bytes : QByteArray::fromRawData(bytes.constData(), seal + 1);
    const QByteArray given = seal < 0 ? QByteArray() : bytes.mid(seal + 5);
    const auto sealedWith = [&](const std::array<unsigned char, kKeySize>& with) {
        const QByteArray expected = Mac(body, with).toHex() + '\n';
        return given.size() == expected.size() && sodium_memcmp(given.constData(), expected.constData(), std::size_t(expected.size())) == 0;
    };
    if (!sealedWith(key)) {
        const std::vector<std::array<unsigned char, kKeySize>> keys = KeysSetAsideAfter(stagingFd, st);
        if (std::none_of(keys.begin(), keys.end(), sealedWith)) {
            // What its reader notes of it; a proven one, carried out, needs none.
            journal.digest = ContentOfBytes(bytes).digest;
            return Read::Unproven;
        }
    }
    return Parse(body, journal) ? Read::Ok : Read::Damaged;
}

bool BeginsAsWritten(int stagingFd)
{
    const Fd file(::openat(stagingFd, kName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st;
    if (!file.ok() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Its first line, no more: the longest head is some twenty bytes.
    char first[32];
    qsizetype got = 0;
    while (got < qsizetype(sizeof first)) {
        const ssize_t n = ::read(file.get(), first + got, sizeof first - std::size_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    const QByteArray bytes = QByteArray::fromRawData(first, got);
    return bytes.startsWith(QByteArray(kHead) + '\n') || EarlierHead(bytes);
}

int WriteJournal(int stagingFd, const QByteArray& bytes)
{
    {
        const Fd file(::openat(stagingFd, kTemp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.ok())
            return errno;
        if (!WriteAllBytes(file.get(), bytes.constData(), bytes.size()) || Sync(file.get()) != 0) {
            const int code = errno;
            ::unlinkat(stagingFd, kTemp, 0);
            return code;
        }
    }
    if (::renameat(stagingFd, kTemp, stagingFd, kName) != 0)
        return errno;
    Sync(stagingFd);
    return 0;
}

void RemoveJournal(int stagingFd)
{
    ::unlinkat(stagingFd, kName, 0);
    Sync(stagingFd);
}

QString DescribeEarlier(int folderFd, int stagingFd, const QByteArray& staging)
{
    // Read again, as bounded as any journal.
    QByteArray bytes;
    struct stat st;
    if (ReadBytes(stagingFd, bytes, st) != Read::Ok)
        return {};

    // Each file it names: its name in the folder, its new file and its kept one in the staging folder.
    struct Named {
        QByteArray name;
        QByteArray fresh;
        QByteArray kept;
    };
    std::vector<Named> named;
    Lines lines(bytes);
    QByteArray line;
    const bool v1 = bytes.startsWith("pryx file set 1\n");
    const QByteArray folder = staging.left(staging.lastIndexOf('/'));
    for (int at = 0, k = 0; lines.Next(line) && named.size() < 10000; ++at) {
        const QList<QByteArray> f = line.split('\t');
        if (v1) {
            if (at < 3 || f.size() != 8)
                continue;
            if (f[0] == "f" && IsPlainName(QByteArray::fromPercentEncoding(f[1])))
                named.push_back({QByteArray::fromPercentEncoding(f[1]), f[2] == "1" ? "new-" + QByteArray::number(k) : QByteArray(),
                                 f[3] == "1" ? "old-" + QByteArray::number(k) : QByteArray()});
            ++k;
        } else if (at > 0 && f.size() == 3) {
            const QByteArray from = QByteArray::fromPercentEncoding(f[1]);
            const QByteArray to = QByteArray::fromPercentEncoding(f[2]);
            const QByteArray name = to.startsWith(folder + '/') ? to.mid(folder.size() + 1) : QByteArray();
            if (IsPlainName(name))
                named.push_back({name, from.startsWith(staging + '/') ? from.mid(staging.size() + 1) : QByteArray(),
                                 f[0] == "1" ? "old/" + QByteArray::number(k) : QByteArray()});
            ++k;
        }
    }
    // A staged file by its path in the staging folder, reached following no link.
    const auto staged = [&](const QByteArray& path) {
        if (path.isEmpty())
            return Content{};
        QList<QByteArray> parts = path.split('/');
        const QByteArray last = parts.takeLast();
        Fd dir = OpenFolderAt(stagingFd, ".");
        for (const QByteArray& part : parts)
            dir = IsPlainName(part) && dir.ok() ? OpenFolderAt(dir.get(), part) : Fd();
        return dir.ok() && IsPlainName(last) ? ContentOf(dir.get(), last) : Content{};
    };
    // Nothing in it records what its files held: a file in place is its old one when it is
    // what the set kept, its new one when the new file no longer waits and the old one is kept
    // apart (or there was none), and its old one put back when an undo took the kept one.
    const bool undo = bytes.startsWith("undo\n") || bytes.startsWith("pryx file set 1\nundo\n");
    FewNames fresh, old, neither, absent;
    for (const Named& n : named) {
        const QString name = QFile::decodeName(n.name);
        const Content now = ContentOf(folderFd, n.name);
        const Content kept = staged(n.kept);
        const bool waits = staged(n.fresh).known;
        struct stat there;
        if (kept.known && now == kept)
            old.Add(name);
        else if (!StatAt(folderFd, n.name, there))
            absent.Add(name);
        else if (!n.fresh.isEmpty() && !waits && (kept.known || n.kept.isEmpty()))
            fresh.Add(name);
        else if (!n.kept.isEmpty() && !kept.known && undo && !waits)
            old.Add(name);
        else
            neither.Add(name);
    }
    return ClaimsText(fresh, old, neither, absent);
}

qint64 EntriesParsed()
{
    return g_parsed;
}

void FewNames::Add(const QString& name)
{
    if (m_names.size() < kNamed)
        m_names << name;
    ++m_count;
}

QString FewNames::Text() const
{
    const QString named = m_names.join(QStringLiteral(", "));
    return m_count > m_names.size() ? QStringLiteral("%1 and %2 more").arg(named).arg(m_count - m_names.size()) : named;
}

bool ReadClaims(int stagingFd, Journal& head, const std::function<bool(std::size_t k, const Entry& entry)>& each)
{
    QByteArray bytes;
    struct stat st;
    if (ReadBytes(stagingFd, bytes, st) != Read::Ok)
        return false;
    // All before its seal, whatever the seal is.
    if (const qsizetype seal = bytes.lastIndexOf("\nmac ", bytes.size() - 2); seal >= 0)
        bytes.truncate(seal + 1);
    std::size_t k = 0;
    ParseEach(bytes, head, [&](Entry&& e) { return each(k++, e); });
    return true;
}

} // namespace safesave::journal

namespace safesave {

void SetKeyFile(const QString& path)
{
    const std::lock_guard<std::mutex> hold(journal::g_keyMutex);
    journal::g_keyFile = path;
    journal::g_key.reset();
    journal::g_keyNote.clear();
}

QString TakeKeyNote()
{
    std::array<unsigned char, journal::kKeySize> key;
    QString why;
    const bool had = journal::Key(key, &why);
    const std::lock_guard<std::mutex> hold(journal::g_keyMutex);
    return had ? std::exchange(journal::g_keyNote, QString()) : why;
}

} // namespace safesave
