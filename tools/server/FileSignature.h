#pragma once
// The detached signature of a served file, Ed25519ph (multi-part), which the program checks as
// it reads the file. One is made for each file's bytes and kept, whoever asks for it: answers
// for the same file, however many at once, wait for the one signature being made, and later
// ones are answered from the kept signature until the file changes.
#include "tools/server/AnswerBody.h"
#include "tools/server/ServedFile.h"
#include "tools/server/ServerLimits.h"

#include <QByteArray>

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <sodium.h>

namespace pryxserver {

// One signature, made a piece at a time by whichever answer waiting for it asks next.
class FileSignature {
public:
    // Of the file's bytes (and one byte more when `spoiled`). `waitedFor` counts the bytes still
    // to sign of all signatures that answers wait for.
    FileSignature(ServedFile file, QByteArray secretKey, bool spoiled, std::shared_ptr<std::atomic<qint64>> waitedFor = {});
    FileSignature(const FileSignature&) = delete;
    FileSignature& operator=(const FileSignature&) = delete;

    // Signs the next piece of the file, unless the signature is made; the signature once it is
    // (valid as long as this object), else null. The piece is read into a buffer of the calling
    // thread, so that a signature being made holds none between its pieces.
    const std::string* Advance();

    bool Made() const { return m_made; }
    // The bytes signed so far, and those still to sign.
    qint64 Signed() const { return m_signed; }
    qint64 Left() const;
    // An answer waits for it (from its start to its end): its bytes left count as waited for.
    void AddWaiter();
    void RemoveWaiter();
    int Waiters() const;

private:
    // The next `bytes` are signed.
    void AddSigned(qint64 bytes);

    mutable std::mutex m_waitMutex;
    std::shared_ptr<std::atomic<qint64>> m_waitedFor;
    int m_waiters = 0;
    std::atomic<bool> m_made{false};
    std::atomic<qint64> m_signed{0};
    std::mutex m_mutex;
    ServedFile m_file;
    QByteArray m_key;
    bool m_spoiled;
    qint64 m_size = 0;
    qint64 m_offset = 0;
    crypto_sign_state m_state;
    std::string m_signature;
};

// The answer's body: the signature, once made. Its pieces are long work (reading and signing
// a file), done apart from the file reads of other answers.
class SignatureBody : public AnswerBody {
public:
    explicit SignatureBody(std::shared_ptr<FileSignature> signature);
    ~SignatureBody() override;
    SignatureBody(const SignatureBody&) = delete;
    SignatureBody& operator=(const SignatureBody&) = delete;

    qint64 Length() const override { return crypto_sign_BYTES; }
    // A signature already made is sent at once, never queued behind others being made.
    bool ReadsDisk() const override { return !m_signature->Made(); }
    bool LongWork() const override { return true; }
    qint64 WorkLeft() const override { return m_signature->Left(); }
    Piece Next(qint64 max, Clock::time_point now) override;

private:
    std::shared_ptr<FileSignature> m_signature;
};

// The signatures made and being made, by the bytes they sign: a file's device, inode, size
// and times (or the generation of bytes the server holds), with the key. The latest
// kKeptSignatures are kept.
class FileSignatures {
public:
    static constexpr size_t kKeptSignatures = 256;
    // A file this small is always signed when asked for: the signing threads take it before
    // larger ones (the work with the least left goes first), so it costs others little.
    static constexpr qint64 kSmallBytes = 4 * 1024 * 1024;

    std::shared_ptr<FileSignature> Of(const ServedFile& file, const QByteArray& secretKey, bool spoiled);
    // Whether an answer may wait for `signature` now, with what answers wait for already: not
    // when that would make more than the bound to sign (the answer is then a 503 at once, so that
    // none waits long behind a flood of signatures), unless no other is waited for, others
    // wait for it already or its file is small.
    bool MayWaitFor(const FileSignature& signature) const;
    void SetBound(qint64 bytes) { m_bound = bytes; }

private:
    std::shared_ptr<std::atomic<qint64>> m_waitedFor = std::make_shared<std::atomic<qint64>>(0);
    std::atomic<qint64> m_bound{ServerLimits().signingBytes};
    std::mutex m_mutex;
    std::list<std::string> m_order;   // the latest asked for first
    std::map<std::string, std::pair<std::shared_ptr<FileSignature>, std::list<std::string>::iterator>> m_kept;
};

} // namespace pryxserver
