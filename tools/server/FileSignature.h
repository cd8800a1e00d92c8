#pragma once
// The detached signature of a served file, Ed25519ph (multi-part), which the program checks as
// it reads the file. One is made for each file's bytes and kept, whoever asks for it: answers
// for the same file, however many at once, wait for the one signature being made, and later
// ones are answered from the kept signature until the file changes. A file sent whole is signed
// as it is read to be sent, so that its signature is there when the client that took it asks.
//
// Signing is long work with a queue of its own. What bounds a file's wait there:
//   - its rank: the bytes signed (by every signature) when it was first asked for, and sixteen
//     times its size (the bound at most); the least goes first. Files asked for together go
//     smallest first, a small file goes before a flood of large ones asked for a moment earlier,
//     and work asked for later overtakes a signature only while the server has signed less than
//     sixteen times its size (the bound at most) since;
//   - the bound of what answers may wait for (signingBytes, a few seconds of signing): an answer
//     waits only when what goes before its signature, and its own, are within it and all that is
//     waited for within twice it; else it is answered 503 at once.
#include "tools/server/AnswerBody.h"
#include "tools/server/ServedFile.h"
#include "tools/server/ServerLimits.h"

#include <QByteArray>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include <sodium.h>

namespace pryxserver {

struct SigningState;

// One signature, made a piece at a time by whichever answer waiting for it asks next, or as its
// file is sent.
class FileSignature : public std::enable_shared_from_this<FileSignature> {
public:
    // Of `size` bytes (and one byte more when `spoiled`). `state` is the FileSignatures' own:
    // the signature counts its bytes signed there and is kept there once made, as `name`;
    // `rank` and `serial` are its place in the signing queue.
    FileSignature(qint64 size, QByteArray secretKey, bool spoiled, std::shared_ptr<SigningState> state, std::string name, qint64 rank,
                  quint64 serial);
    ~FileSignature();
    FileSignature(const FileSignature&) = delete;
    FileSignature& operator=(const FileSignature&) = delete;

    // Signs the next piece of the file, unless the signature is made; the signature once it is
    // (valid as long as this object), else null. The piece is read into a buffer of the calling
    // thread, so that a signature being made holds none between its pieces.
    const std::string* Advance();
    // The file to read from, when it has none (one signed as its file is sent reads nothing of
    // its own until an answer waits for it).
    void ReadFrom(const ServedFile& file);
    // Bytes of the file at `offset`, read to be sent: signed when they are the next to sign and
    // no signing thread is at it. The signature is made with the last of them.
    void Feed(qint64 offset, const char* bytes, qint64 size);

    bool Made() const { return m_made; }
    // The bytes signed so far, and those still to sign.
    qint64 Signed() const { return m_signed; }
    qint64 Left() const;
    // Its rank in the signing threads' queue, with those asked for earlier first among equal
    // ones: so that files asked for together are made one after another, not all at the end.
    qint64 QueueRank() const { return m_rank << 16 | qint64(m_serial & 0xffff); }

private:
    friend struct SigningState;
    friend class SignatureBody;
    // Under m_mutex: `bytes` more are signed; the signature is made once all are.
    void Signed(qint64 bytes);
    void Finish();

    // Not owned: the state keeps the signatures made, and goes with the FileSignatures.
    const std::weak_ptr<SigningState> m_state;
    const std::string m_name;
    const qint64 m_rank;
    const quint64 m_serial;
    int m_waiters = 0;   // under the state's lock
    std::atomic<bool> m_made{false};
    std::atomic<qint64> m_signed{0};
    std::mutex m_mutex;
    ServedFile m_file;
    bool m_hasFile = false;
    QByteArray m_key;
    bool m_spoiled;
    const qint64 m_size;
    qint64 m_offset = 0;
    crypto_sign_state m_sign;
    std::string m_signature;
};

// The answer's body: the signature, once made. Its pieces are long work (reading and signing
// a file), done apart from the file reads of other answers. Made by FileSignatures::Wait.
class SignatureBody : public AnswerBody {
public:
    ~SignatureBody() override;
    SignatureBody(const SignatureBody&) = delete;
    SignatureBody& operator=(const SignatureBody&) = delete;

    qint64 Length() const override { return crypto_sign_BYTES; }
    // A signature already made is sent at once, never queued behind others being made.
    bool ReadsDisk() const override { return !m_signature->Made(); }
    bool LongWork() const override { return true; }
    qint64 WorkRank() const override { return m_signature->QueueRank(); }
    Piece Next(qint64 max, Clock::time_point now) override;

private:
    friend class FileSignatures;
    explicit SignatureBody(std::shared_ptr<FileSignature> signature);
    std::shared_ptr<FileSignature> m_signature;
};

// The signatures made and being made, by the bytes they sign: a file's device, inode, size
// and times (or the generation of bytes the server holds), with the key. One being made is
// found as long as an answer waits for it or its file is being sent; of those made, the latest
// kKeptSignatures are kept.
class FileSignatures {
public:
    static constexpr size_t kKeptSignatures = 4096;

    FileSignatures();
    ~FileSignatures();
    FileSignatures(const FileSignatures&) = delete;
    FileSignatures& operator=(const FileSignatures&) = delete;

    std::shared_ptr<FileSignature> Of(const ServedFile& file, const QByteArray& secretKey, bool spoiled);
    // The body of an answer that waits for `signature`, or null when it may not wait now (see
    // above): none waits long behind a flood of signatures. An answer may always wait for a
    // signature others wait for already, or when no other is waited for.
    std::shared_ptr<SignatureBody> Wait(const std::shared_ptr<FileSignature>& signature);
    // `body`, a file about to be sent from its start, signs what it reads into the file's
    // signature, unless that is made.
    void SignAsSent(FileBody& body, const ServedFile& file, const QByteArray& secretKey, bool spoiled);
    void SetBound(qint64 bytes);
    // The bytes signed so far, by every signature (read to sign, or signed as they were sent).
    qint64 SignedBytes() const;

private:
    std::shared_ptr<SigningState> m_state;
};

} // namespace pryxserver
