/*
 * Three kinds of answer body hand out their bytes through Next, each advancing its own offset, so
 * pieces are sent in the order they are returned. A Piece points into memory that the body keeps,
 * or into the shared filler, rather than owning its bytes. A paced body over a file reads it
 * through ReadAt, which leaves the file's own offset alone.
 */
#include "tools/server/AnswerBody.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace pryxserver {

namespace {

const std::string& Filler()
{
    static const std::string block(64 * 1024, 'x');
    return block;
}

} // namespace

BytesBody::BytesBody(QByteArray bytes)
    : m_bytes(std::move(bytes))
{
}

AnswerBody::Piece BytesBody::Next(qint64 max, Clock::time_point)
{
    Piece p;
    p.size = std::min(max, m_bytes.size() - m_offset);
    p.data = m_bytes.constData() + m_offset;
    m_offset += p.size;
    // An empty body gives one piece of size 0 with end set.
    p.end = m_offset >= m_bytes.size();
    return p;
}

FileBody::FileBody(int fd, qint64 size)
    : m_fd(fd), m_size(size)
{
}

FileBody::~FileBody()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

AnswerBody::Piece FileBody::Next(qint64 max, Clock::time_point)
{
    Piece p;
    const qint64 want = std::min(max, m_size - m_offset);
    if (want <= 0) {
        p.end = true;
        std::string().swap(m_chunk);
        return p;
    }
    const qint64 got = ReadAt(m_offset, want, m_chunk);
    // Called only from Next, so a file read through ReadAt by a paced body does not reach the
    // watcher.
    if (m_watcher && got > 0)
        m_watcher(m_offset, m_chunk.data(), got);
    m_offset += got;
    p.data = m_chunk.data();
    p.size = got;
    // A file that shrank (or failed) ends the answer short of what was announced.
    p.cut = got < want;
    p.end = p.cut || m_offset >= m_size;
    // Dropping the watcher with the last piece frees whatever its closure holds without waiting
    // for the body to go.
    if (p.end)
        m_watcher = nullptr;
    return p;
}

qint64 FileBody::ReadAt(qint64 offset, qint64 max, std::string& to) const
{
    // The string keeps the size asked for even after a short read, so callers must go by the
    // returned count.
    to.resize(size_t(std::max<qint64>(0, max)));
    qint64 got = 0;
    while (got < max) {
        const ssize_t n = ::pread(m_fd, to.data() + got, size_t(max - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        // End of file and a read error both leave a short count, which callers turn into a cut.
        if (n <= 0)
            break;
        got += n;
    }
    return got;
}

PacedBody::PacedBody(Pace pace)
    : m_pace(std::move(pace))
{
    if (!m_pace.source.isEmpty())
        m_pace.length = m_pace.source.size();
    else if (m_pace.file)
        m_pace.length = m_pace.file->Length();
    // Filler pieces start at the block's beginning, so none may be longer than the block; the
    // least of 1 keeps the offset moving.
    m_pace.piece = std::clamp<qint64>(m_pace.piece, 1, qint64(Filler().size()));
    if (!m_pace.release)
        m_pace.holdAt = -1;
}

AnswerBody::Piece PacedBody::Next(qint64 max, Clock::time_point now)
{
    Piece p;
    if (m_offset >= m_pace.length)
        return Framed(nullptr, 0, true);
    // Returned without Framed, so a chunked answer gets no closing chunk and the client can tell
    // it was cut.
    if (m_pace.stopAt >= 0 && m_offset >= m_pace.stopAt) {
        p.end = p.cut = true;
        return p;
    }
    if (m_pace.holdAt >= 0 && m_offset >= m_pace.holdAt) {
        if (!m_holding) {
            m_holding = true;
            m_holdUntil = now + std::chrono::minutes(1);
        }
        if (!m_pace.release() && now < m_holdUntil) {
            p.later = now + std::chrono::milliseconds(5);
            return p;
        }
        // Cleared once released or timed out, so the hold happens once.
        m_pace.holdAt = -1;
    }
    if (m_pace.interval.count() > 0) {
        if (m_nextAt == Clock::time_point{})
            m_nextAt = now + m_pace.interval;
        if (now < m_nextAt) {
            p.later = m_nextAt;
            return p;
        }
        // Counted from now rather than from the missed time, so a late call is not followed by a
        // burst.
        m_nextAt = now + m_pace.interval;
    }
    // With length 100, piece 40 and stopAt 70, the pieces are 40 and 30 bytes, and the next call
    // reports the cut.
    qint64 n = std::min({m_pace.piece, max, m_pace.length - m_offset});
    if (m_pace.stopAt >= 0)
        n = std::min(n, m_pace.stopAt - m_offset);
    if (m_pace.holdAt > m_offset)
        n = std::min(n, m_pace.holdAt - m_offset);
    const char* data = Filler().data();
    if (!m_pace.source.isEmpty()) {
        data = m_pace.source.constData() + m_offset;
    } else if (m_pace.file) {
        // A file that shrank meanwhile ends the answer short.
        const qint64 got = m_pace.file->ReadAt(m_offset, n, m_read);
        data = m_read.data();
        if (got < n) {
            m_offset += got;
            Piece cut = Framed(data, got, false);
            cut.end = cut.cut = true;
            return cut;
        }
    }
    m_offset += n;
    return Framed(data, n, m_offset >= m_pace.length);
}

AnswerBody::Piece PacedBody::Framed(const char* data, qint64 size, bool end)
{
    Piece p;
    p.end = end;
    if (!m_pace.chunked) {
        p.data = data;
        p.size = size;
        return p;
    }
    m_buffer.clear();
    // A chunk of size 0 would mean the end of the answer, so an empty piece writes no chunk
    // header. 26 bytes are framed as "1a", CRLF, the bytes, CRLF.
    if (size > 0) {
        char head[32];
        std::snprintf(head, sizeof head, "%llx\r\n", static_cast<unsigned long long>(size));
        m_buffer.append(head).append(data, size_t(size)).append("\r\n");
    }
    if (end)
        m_buffer.append("0\r\n\r\n");
    p.data = m_buffer.data();
    p.size = qint64(m_buffer.size());
    return p;
}

} // namespace pryxserver
