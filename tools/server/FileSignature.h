#pragma once
// The detached signature of a served file, Ed25519ph (multi-part), which the program checks as
// it reads the file. One is made for each file's bytes and kept, whoever asks for it: answers
// for the same file, however many at once, wait for the one signature being made, and later
// ones are answered from the kept signature until the file changes.
#include "tools/server/AnswerBody.h"
#include "tools/server/ServedFile.h"

#include <QByteArray>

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
    // Of the file's bytes (and one byte more when `spoiled`).
    FileSignature(ServedFile file, QByteArray secretKey, bool spoiled);
    FileSignature(const FileSignature&) = delete;
    FileSignature& operator=(const FileSignature&) = delete;

    // Signs the next piece of the file, unless the signature is made; the signature once it is
    // (valid as long as this object), else null. The piece is read into a buffer of the calling
    // thread, so that a signature being made holds none between its pieces.
    const std::string* Advance();

private:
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
    explicit SignatureBody(std::shared_ptr<FileSignature> signature) : m_signature(std::move(signature)) {}
    qint64 Length() const override { return crypto_sign_BYTES; }
    bool ReadsDisk() const override { return true; }
    bool LongWork() const override { return true; }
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

    std::shared_ptr<FileSignature> Of(const ServedFile& file, const QByteArray& secretKey, bool spoiled);

private:
    std::mutex m_mutex;
    std::list<std::string> m_order;   // the latest asked for first
    std::map<std::string, std::pair<std::shared_ptr<FileSignature>, std::list<std::string>::iterator>> m_kept;
};

} // namespace pryxserver
