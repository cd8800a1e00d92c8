#pragma once
// Reads one HTTP/1.1 request as its bytes come, within the server's bounds: the request line
// (8 KiB, 414 above), the head (32 KiB, 431 above; a header line is bounded as the request
// line is) and the body (256 KiB, a url-encoded form 8 KiB: 413 above, said before the body
// is sent when its length is). A chunked body is decoded within the same bounds; its chunk
// extensions and leading zeros count as head (413 above), a size line is 1 KiB at most.
//
// The head is read strictly, since a reader that guesses differs from the next one that reads
// the same bytes: a malformed request line, header line (no colon, a space before it, a folded
// line, a bare CR), a missing, doubled or malformed Host, a target of another form than a
// path or an http(s) address (or with a fragment, an escaped "/" or NUL in its path), a
// repeated or bad Content-Length, or a length beside a transfer coding are refused (400);
// another major version is 505, a method other than those of a resource or a coding other
// than chunked 501. A bare LF ends the request line and header and trailer lines, but not the
// lines that frame chunks. Empty lines before the request line are skipped. Bytes that cannot
// start a request (a TLS hello, a method this server does not know) are refused as soon as
// they come. The same bytes get the same answer however they are split, and each byte is
// looked at a few times at most, however few come at a time.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pryxserver {

// The media type of a Content-Type value, lower case, without its parameters.
std::string MediaType(std::string_view contentType);

struct HttpRequest {
    std::string line;      // the request line as it came, without its line end
    std::string method;
    std::string target;    // as sent
    std::string origin;    // "http://host" of a target in absolute form (its scheme in lower case), else empty
    std::string path;      // the target's path (after its origin, before "?"), percent-decoded
    std::string query;     // after the first "?", as sent
    std::vector<std::pair<std::string, std::string>> headers;   // in the order sent
    std::string body;      // decoded, when it came in chunks

    // The first header of that name (any case), or empty.
    std::string Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
    // Of the first Content-Type.
    std::string MediaType() const { return pryxserver::MediaType(Header("Content-Type")); }
};

class RequestReader {
public:
    static constexpr size_t kMaxRequestLine = 8192;
    static constexpr size_t kMaxHeadBytes = 32 * 1024;
    static constexpr size_t kMaxBodyBytes = 256 * 1024;
    static constexpr size_t kMaxFormBytes = 8192;

    enum class State { Incomplete, Whole, Refused };

    // How many more bytes the request may take: reading stops at its end.
    size_t Room() const;
    State Add(const char* bytes, size_t size);
    State GetState() const { return m_state; }

    // The refusal, once refused: "413 Payload Too Large".
    int Status() const { return m_status; }
    const char* Reason() const { return m_reason; }

    // True once the head is whole and asks for a "100 Continue" before its body.
    bool ExpectsContinue() const { return m_expectsContinue; }

    // The whole request; the reader keeps nothing of it.
    HttpRequest Take();

    // The bytes its searches for line ends went through so far: each byte is looked at a few
    // times at most, however the request is split.
    size_t Looked() const { return m_looked; }

private:
    enum class Chunk { Size, Data, DataEnd, Trailer };

    State Judge();
    State JudgeStart();
    State JudgeHead();
    State ReadChunks();
    State Refuse(int status, const char* reason);
    size_t FindLf(size_t from);
    size_t HeadEnd();
    size_t FramingLineEnd();

    std::string m_buffer;                   // from the request line on
    size_t m_skipped = 0;                   // empty lines before the request line
    size_t m_headEnd = std::string::npos;   // past the empty line that ends the head
    size_t m_headLooked = 0;                // no end of the head before this
    size_t m_lineEnd = std::string::npos;   // of the request line
    size_t m_framingLooked = 0;             // no end of the framing line before this (after the head)
    size_t m_looked = 0;
    size_t m_bodyLength = 0;
    size_t m_bodyMax = 0;
    bool m_expectsContinue = false;

    // A chunked body: what follows the head in m_buffer is what is not decoded yet.
    bool m_chunked = false;
    Chunk m_chunk = Chunk::Size;
    size_t m_chunkLeft = 0;
    size_t m_fieldBytes = 0;                // chunk extensions, leading zeros and trailer fields
    std::string m_body;

    State m_state = State::Incomplete;
    int m_status = 0;
    const char* m_reason = "";
};

} // namespace pryxserver
