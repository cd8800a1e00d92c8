#pragma once
// The body of an answer as it is sent, piece by piece: bytes the server holds (shared, never
// copied), a file read a chunk at a time (on a reader thread, never on the thread that
// sends), or bytes made as they go at their own pace (the fault cases' slow, cut or endless
// answers, which hold no thread while they wait).
#include <QByteArray>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace pryxserver {

using Clock = std::chrono::steady_clock;

class AnswerBody {
public:
    virtual ~AnswerBody() = default;

    struct Piece {
        const char* data = nullptr;  // valid until the next call of Next
        qint64 size = 0;
        Clock::time_point later{};   // nothing now (size 0): ask again then
        bool end = false;            // nothing more after this piece
        bool cut = false;            // with end: the answer stops short of what it announced
    };

    // The bytes announced in Content-Length, or -1: sent chunked.
    virtual qint64 Length() const = 0;
    // True when the body keeps its own pace (no whole-answer deadline holds it).
    virtual bool Paced() const { return false; }
    // True when Next may wait for a disk: it is then called on a reader thread.
    virtual bool ReadsDisk() const { return false; }
    // With ReadsDisk: its pieces are long work (signing a file), run on threads of their own so
    // that the file reads of other answers do not wait behind them.
    virtual bool LongWork() const { return false; }
    // With LongWork: its place among the long work waiting, the least first (each piece of
    // it is queued anew, with the rank it has then).
    virtual qint64 WorkRank() const { return 0; }
    // The next bytes, at most `max`.
    virtual Piece Next(qint64 max, Clock::time_point now) = 0;
};

// Bytes held in memory.
class BytesBody : public AnswerBody {
public:
    explicit BytesBody(QByteArray bytes);
    qint64 Length() const override { return m_bytes.size(); }
    Piece Next(qint64 max, Clock::time_point now) override;

private:
    QByteArray m_bytes;
    qint64 m_offset = 0;
};

// A file opened for the answer, read from a chunk at a time. A file that shrank meanwhile
// ends the answer short.
class FileBody : public AnswerBody {
public:
    FileBody(int fd, qint64 size);   // takes the descriptor
    ~FileBody() override;
    FileBody(const FileBody&) = delete;
    FileBody& operator=(const FileBody&) = delete;

    qint64 Length() const override { return m_size; }
    bool ReadsDisk() const override { return true; }
    Piece Next(qint64 max, Clock::time_point now) override;

    // Up to `max` bytes from `offset` into `to` (on a reader thread); how many were read.
    qint64 ReadAt(qint64 offset, qint64 max, std::string& to) const;
    // `watcher` is given each piece as it is read to be sent, with where it lies in the file.
    void WatchReads(std::function<void(qint64 offset, const char* bytes, qint64 size)> watcher) { m_watcher = std::move(watcher); }

private:
    std::function<void(qint64, const char*, qint64)> m_watcher;
    int m_fd;
    qint64 m_size;
    qint64 m_offset = 0;
    std::string m_chunk;
};

// Bytes made as they go: `piece` bytes every `interval`, from `source`, from `file` (read a
// piece at a time, on a reader thread) or of filler ('x'), `length` in all. `stopAt`: the answer is cut short there. `holdAt`, with `release`: the
// answer stops there until release() says so (asked every 5 ms, a minute at most).
class PacedBody : public AnswerBody {
public:
    struct Pace {
        qint64 length = 0;
        qint64 piece = 64 * 1024;
        std::chrono::milliseconds interval{0};
        QByteArray source;               // empty: the file, or filler
        std::shared_ptr<FileBody> file;
        qint64 stopAt = -1;
        qint64 holdAt = -1;
        std::function<bool()> release;
        bool chunked = false;            // sent chunked, without Content-Length
    };
    explicit PacedBody(Pace pace);

    qint64 Length() const override { return m_pace.chunked ? -1 : m_pace.length; }
    bool Paced() const override { return true; }
    bool ReadsDisk() const override { return m_pace.file != nullptr; }
    Piece Next(qint64 max, Clock::time_point now) override;

private:
    Piece Framed(const char* data, qint64 size, bool end);

    Pace m_pace;
    qint64 m_offset = 0;
    Clock::time_point m_nextAt{};
    Clock::time_point m_holdUntil{};
    bool m_holding = false;
    std::string m_read;
    std::string m_buffer;
};

} // namespace pryxserver
