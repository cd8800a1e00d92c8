#include "tools/server/FileSignature.h"

#include <algorithm>

namespace pryxserver {

namespace {

constexpr qint64 kPiece = 1024 * 1024;

} // namespace

FileSignature::FileSignature(ServedFile file, QByteArray secretKey, bool spoiled, std::shared_ptr<std::atomic<qint64>> waitedFor)
    : m_waitedFor(std::move(waitedFor)), m_file(std::move(file)), m_key(std::move(secretKey)), m_spoiled(spoiled)
{
    crypto_sign_init(&m_state);
    m_size = m_file.File() ? m_file.File()->Length() : m_file.Bytes().size();
}

const std::string* FileSignature::Advance()
{
    thread_local std::string buffer;
    std::lock_guard lock(m_mutex);
    if (!m_signature.empty())
        return &m_signature;
    if (m_offset < m_size) {
        const unsigned char* data;
        qint64 n;
        if (m_file.File()) {
            n = m_file.File()->ReadAt(m_offset, std::min(kPiece, m_size - m_offset), buffer);
            data = reinterpret_cast<const unsigned char*>(buffer.data());
        } else {
            n = std::min(kPiece, m_size - m_offset);
            data = reinterpret_cast<const unsigned char*>(m_file.Bytes().constData()) + m_offset;
        }
        crypto_sign_update(&m_state, data, quint64(n));
        // A file that shrank is signed as far as it goes.
        const qint64 before = m_offset;
        m_offset = n > 0 ? m_offset + n : m_size;
        AddSigned(m_offset - before);
        return nullptr;
    }
    if (m_spoiled)
        crypto_sign_update(&m_state, reinterpret_cast<const unsigned char*>("x"), 1);
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_final_create(&m_state, reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(m_key.constData()));
    m_signature = std::move(signature);
    m_made = true;
    // The file (its descriptor, or the bytes) is no longer needed.
    m_file = ServedFile();
    return &m_signature;
}

qint64 FileSignature::Left() const
{
    return m_made ? 0 : std::max<qint64>(0, m_size - m_signed);
}

void FileSignature::AddSigned(qint64 bytes)
{
    std::lock_guard lock(m_waitMutex);
    m_signed += bytes;
    if (m_waiters > 0 && m_waitedFor)
        *m_waitedFor -= bytes;
}

void FileSignature::AddWaiter()
{
    std::lock_guard lock(m_waitMutex);
    if (m_waiters++ == 0 && m_waitedFor)
        *m_waitedFor += Left();
}

void FileSignature::RemoveWaiter()
{
    std::lock_guard lock(m_waitMutex);
    if (--m_waiters == 0 && m_waitedFor)
        *m_waitedFor -= Left();
}

int FileSignature::Waiters() const
{
    std::lock_guard lock(m_waitMutex);
    return m_waiters;
}

SignatureBody::SignatureBody(std::shared_ptr<FileSignature> signature) : m_signature(std::move(signature))
{
    m_signature->AddWaiter();
}

SignatureBody::~SignatureBody()
{
    m_signature->RemoveWaiter();
}

AnswerBody::Piece SignatureBody::Next(qint64, Clock::time_point now)
{
    Piece p;
    const std::string* signature = m_signature->Advance();
    if (!signature) {
        p.later = now;
        return p;
    }
    p.data = signature->data();
    p.size = qint64(signature->size());
    p.end = true;
    return p;
}

std::shared_ptr<FileSignature> FileSignatures::Of(const ServedFile& file, const QByteArray& secretKey, bool spoiled)
{
    const std::string key = file.Identity() + (spoiled ? "|spoiled|" : "|") + secretKey.toStdString();
    std::lock_guard lock(m_mutex);
    if (const auto it = m_kept.find(key); it != m_kept.end()) {
        m_order.splice(m_order.begin(), m_order, it->second.second);
        return it->second.first;
    }
    auto signature = std::make_shared<FileSignature>(file, secretKey, spoiled, m_waitedFor);
    m_order.push_front(key);
    m_kept.emplace(key, std::make_pair(signature, m_order.begin()));
    while (m_kept.size() > kKeptSignatures) {
        m_kept.erase(m_order.back());
        m_order.pop_back();
    }
    return signature;
}

bool FileSignatures::MayWaitFor(const FileSignature& signature) const
{
    const qint64 waited = *m_waitedFor;
    const qint64 left = signature.Left();
    return left <= kSmallBytes || signature.Waiters() > 0 || waited <= 0 || waited + left <= m_bound;
}

} // namespace pryxserver
