#include "tools/server/FileSignature.h"

#include <algorithm>
#include <list>
#include <map>
#include <vector>

namespace pryxserver {

namespace {

constexpr qint64 kPiece = 1024 * 1024;
// How much a signature's size weighs in its rank against the bytes signed before it was asked
// for (see FileSignature.h).
constexpr qint64 kSizeWeight = 16;

qint64 SizeOf(const ServedFile& file)
{
    return file.File() ? file.File()->Length() : file.Bytes().size();
}

} // namespace

// What the FileSignatures and each of their signatures share: the signatures found by name, the
// answers waiting, and the bytes signed so far (the clock of the ranks). Its lock is taken after
// a signature's own, never before.
struct SigningState {
    using Place = std::pair<qint64, quint64>;   // rank, serial

    std::mutex mutex;
    std::atomic<qint64> signedBytes{0};
    quint64 serials = 0;
    qint64 bound = ServerLimits().signingBytes;
    std::map<std::string, std::weak_ptr<FileSignature>> making;
    std::list<std::string> order;   // of those made, the latest asked for first
    std::map<std::string, std::pair<std::shared_ptr<FileSignature>, std::list<std::string>::iterator>> made;
    std::map<Place, const FileSignature*> waited;

    static Place PlaceOf(const FileSignature& s) { return {s.m_rank, s.m_serial}; }

    // The signature of that name, made or being made, else a new one.
    std::shared_ptr<FileSignature> Find(const std::shared_ptr<SigningState>& self, const std::string& name, qint64 size,
                                        const QByteArray& key, bool spoiled)
    {
        std::lock_guard lock(mutex);
        if (const auto it = made.find(name); it != made.end()) {
            order.splice(order.begin(), order, it->second.second);
            return it->second.first;
        }
        std::weak_ptr<FileSignature>& found = making[name];
        if (std::shared_ptr<FileSignature> s = found.lock())
            return s;
        const qint64 rank = signedBytes + std::min(kSizeWeight * size, bound);
        auto s = std::make_shared<FileSignature>(size, key, spoiled, self, name, rank, ++serials);
        found = s;
        return s;
    }

    // Made: kept by name among the latest made, no longer among those being made.
    void Keep(std::shared_ptr<FileSignature> s)
    {
        std::vector<std::shared_ptr<FileSignature>> dropped;
        {
            std::lock_guard lock(mutex);
            if (const auto it = making.find(s->m_name); it != making.end() && it->second.lock() == s)
                making.erase(it);
            const std::string& name = s->m_name;
            if (made.count(name))
                return;
            order.push_front(name);
            made.emplace(name, std::make_pair(s, order.begin()));
            while (made.size() > FileSignatures::kKeptSignatures) {
                const auto last = made.find(order.back());
                dropped.push_back(std::move(last->second.first));
                made.erase(last);
                order.pop_back();
            }
        }
    }

    // Gone before it was made: no longer found by name.
    void Forget(const std::string& name)
    {
        std::lock_guard lock(mutex);
        if (const auto it = making.find(name); it != making.end() && it->second.expired())
            making.erase(it);
    }

    bool Admit(FileSignature& s)
    {
        std::lock_guard lock(mutex);
        const Place place = PlaceOf(s);
        if (s.m_waiters == 0 && !s.Made()) {
            qint64 ahead = 0;
            qint64 all = 0;
            for (const auto& [p, w] : waited) {
                const qint64 left = w->Left();
                all += left;
                if (p < place)
                    ahead += left;
            }
            const qint64 own = s.Left();
            if (all > 0 && (ahead + own > bound || all + own > 2 * bound))
                return false;
        }
        if (s.m_waiters++ == 0)
            waited.emplace(place, &s);
        return true;
    }

    void Leave(FileSignature& s)
    {
        std::lock_guard lock(mutex);
        if (--s.m_waiters == 0)
            waited.erase(PlaceOf(s));
    }
};

FileSignature::FileSignature(qint64 size, QByteArray secretKey, bool spoiled, std::shared_ptr<SigningState> state, std::string name,
                             qint64 rank, quint64 serial)
    : m_state(std::move(state)), m_name(std::move(name)), m_rank(rank), m_serial(serial), m_key(std::move(secretKey)),
      m_spoiled(spoiled), m_size(size)
{
    crypto_sign_init(&m_sign);
}

FileSignature::~FileSignature()
{
    if (const auto state = m_state.lock(); state && !m_made)
        state->Forget(m_name);
}

void FileSignature::ReadFrom(const ServedFile& file)
{
    std::lock_guard lock(m_mutex);
    if (m_hasFile || m_made)
        return;
    m_file = file;
    m_hasFile = true;
}

const std::string* FileSignature::Advance()
{
    thread_local std::string buffer;
    std::lock_guard lock(m_mutex);
    if (m_made)
        return &m_signature;
    // Every answer's signature is given its file before the answer waits (FileSignatures::Of).
    if (!m_hasFile)
        return nullptr;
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
        crypto_sign_update(&m_sign, data, quint64(n));
        // A file that shrank is signed as far as it goes.
        Signed(n > 0 ? n : m_size - m_offset);
        return nullptr;
    }
    Finish();
    return &m_signature;
}

void FileSignature::Feed(qint64 offset, const char* bytes, qint64 size)
{
    // A signing thread at it goes on by itself.
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock() || m_made || offset > m_offset || offset + size <= m_offset)
        return;
    const qint64 skip = m_offset - offset;
    const qint64 n = std::min(size - skip, m_size - m_offset);
    if (n <= 0)
        return;
    crypto_sign_update(&m_sign, reinterpret_cast<const unsigned char*>(bytes) + skip, quint64(n));
    Signed(n);
    if (m_offset >= m_size)
        Finish();
}

void FileSignature::Signed(qint64 bytes)
{
    m_offset += bytes;
    m_signed += bytes;
    if (const auto state = m_state.lock())
        state->signedBytes += bytes;
}

void FileSignature::Finish()
{
    if (m_spoiled)
        crypto_sign_update(&m_sign, reinterpret_cast<const unsigned char*>("x"), 1);
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_final_create(&m_sign, reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(m_key.constData()));
    m_signature = std::move(signature);
    m_made = true;
    // The file (its descriptor, or the bytes) is no longer needed.
    m_file = ServedFile();
    m_hasFile = false;
    if (const auto state = m_state.lock())
        state->Keep(shared_from_this());
}

qint64 FileSignature::Left() const
{
    return m_made ? 0 : std::max<qint64>(0, m_size - m_signed);
}

SignatureBody::SignatureBody(std::shared_ptr<FileSignature> signature) : m_signature(std::move(signature)) {}

SignatureBody::~SignatureBody()
{
    if (const auto state = m_signature->m_state.lock())
        state->Leave(*m_signature);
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

FileSignatures::FileSignatures() : m_state(std::make_shared<SigningState>()) {}

FileSignatures::~FileSignatures() = default;

namespace {

std::string NameOf(const ServedFile& file, const QByteArray& secretKey, bool spoiled)
{
    return file.Identity() + (spoiled ? "|spoiled|" : "|") + secretKey.toStdString();
}

} // namespace

std::shared_ptr<FileSignature> FileSignatures::Of(const ServedFile& file, const QByteArray& secretKey, bool spoiled)
{
    std::shared_ptr<FileSignature> s = m_state->Find(m_state, NameOf(file, secretKey, spoiled), SizeOf(file), secretKey, spoiled);
    s->ReadFrom(file);
    return s;
}

std::shared_ptr<SignatureBody> FileSignatures::Wait(const std::shared_ptr<FileSignature>& signature)
{
    if (!m_state->Admit(*signature))
        return nullptr;
    return std::shared_ptr<SignatureBody>(new SignatureBody(signature));
}

void FileSignatures::SignAsSent(FileBody& body, const ServedFile& file, const QByteArray& secretKey, bool spoiled)
{
    // The signature reads nothing of the body's file: the body holds it, not the other way round.
    std::shared_ptr<FileSignature> s = m_state->Find(m_state, NameOf(file, secretKey, spoiled), SizeOf(file), secretKey, spoiled);
    if (!s->Made())
        body.WatchReads([s](qint64 offset, const char* bytes, qint64 size) { s->Feed(offset, bytes, size); });
}

void FileSignatures::SetBound(qint64 bytes)
{
    std::lock_guard lock(m_state->mutex);
    m_state->bound = bytes;
}

qint64 FileSignatures::SignedBytes() const
{
    return m_state->signedBytes;
}

} // namespace pryxserver
