#include "tools/server/RequestReader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>

namespace pryxserver {

namespace {

// A chunk's size line, its extensions included.
constexpr size_t kMaxChunkLine = 1024;

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A character of a method or a header's name.
bool IsTokenChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), IsTokenChar);
}

// Control characters (a bare CR and NUL among them) end no value well; a tab is a blank.
bool IsControl(char c)
{
    return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f;
}

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// A line without its end: LF, or CR LF.
std::string_view WithoutCr(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// Past the empty line that ends the head (CRLF or a bare LF), or npos.
size_t HeadEnd(const std::string& buffer)
{
    const size_t crlf = buffer.find("\n\r\n");
    const size_t lf = buffer.find("\n\n");
    const size_t a = crlf == std::string::npos ? std::string::npos : crlf + 3;
    const size_t b = lf == std::string::npos ? std::string::npos : lf + 2;
    return std::min(a, b);
}

// "Name: value" with the name right before its colon, or nothing: no colon, a blank before
// it or at the start of the line (a folded line), a control character in the value.
std::optional<std::pair<std::string_view, std::string_view>> FieldLine(std::string_view line)
{
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon)))
        return std::nullopt;
    const std::string_view value = line.substr(colon + 1);
    if (std::any_of(value.begin(), value.end(), IsControl))
        return std::nullopt;
    return std::make_pair(line.substr(0, colon), TrimBlanks(value));
}

// A host and its port, or an address in brackets.
bool IsHost(std::string_view host)
{
    return std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-._~!$&'()*+,;=:%[]").find(c) != std::string_view::npos;
    });
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// "%XX" as the byte it names; anything else as it stands ("+" included).
std::string PercentDecoded(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
            out += char(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace

std::string MediaType(std::string_view contentType)
{
    return Lower(TrimBlanks(contentType.substr(0, contentType.find(';'))));
}

std::string HttpRequest::Header(std::string_view name) const
{
    for (const auto& [n, v] : headers)
        if (SameName(n, name))
            return v;
    return {};
}

bool HttpRequest::HasHeader(std::string_view name) const
{
    return std::any_of(headers.begin(), headers.end(), [name](const auto& h) { return SameName(h.first, name); });
}

size_t RequestReader::Room() const
{
    if (m_state != State::Incomplete)
        return 0;
    if (m_headEnd == std::string::npos)
        return kMaxHeadBytes + 1 - std::min(m_buffer.size(), kMaxHeadBytes + 1);
    if (!m_chunked)
        return m_headEnd + m_bodyLength - m_buffer.size();
    // The least that can still end the body ("0", LF, LF at the shortest), so that no byte
    // after the request is taken.
    const std::string_view pending = std::string_view(m_buffer).substr(m_headEnd);
    switch (m_chunk) {
    case Chunk::Size:
        return pending.empty() ? 3 : 2;
    case Chunk::Data:
        return m_chunkLeft + 1 + 3;
    case Chunk::DataEnd:
        return 1 + 3;
    case Chunk::Trailer:
        return pending.empty() || pending == "\r" ? 1 : 2;
    }
    return 1;
}

RequestReader::State RequestReader::Add(const char* bytes, size_t size)
{
    if (m_state != State::Incomplete)
        return m_state;
    m_buffer.append(bytes, std::min(size, Room()));
    return m_state = Judge();
}

RequestReader::State RequestReader::Refuse(int status, const char* reason)
{
    m_status = status;
    m_reason = reason;
    std::string().swap(m_buffer);
    std::string().swap(m_body);
    return State::Refused;
}

RequestReader::State RequestReader::Judge()
{
    if (m_headEnd == std::string::npos) {
        if (const State start = JudgeStart(); start != State::Incomplete)
            return start;
        const State head = JudgeHead();
        if (head != State::Incomplete || m_headEnd == std::string::npos)
            return head;
    }
    if (m_chunked)
        return ReadChunks();
    return m_buffer.size() >= m_headEnd + m_bodyLength ? State::Whole : State::Incomplete;
}

// Drops the empty lines before the request line, and refuses at once what cannot start a
// method: a TLS hello, or any other bytes that are not HTTP.
RequestReader::State RequestReader::JudgeStart()
{
    size_t skip = 0;
    for (;;) {
        if (m_buffer.compare(skip, 1, "\n") == 0)
            skip += 1;
        else if (m_buffer.compare(skip, 2, "\r\n") == 0)
            skip += 2;
        else
            break;
    }
    m_buffer.erase(0, skip);
    m_skipped += skip;
    if (m_skipped > kMaxRequestLine)
        return Refuse(400, "Bad Request");
    if (m_buffer == "\r")
        return State::Incomplete;
    // The method's first bytes are enough; the whole line is judged with the head.
    for (size_t i = 0; i < std::min<size_t>(m_buffer.size(), 16); ++i) {
        if (m_buffer[i] == ' ' && i > 0)
            break;
        if (!IsTokenChar(m_buffer[i]))
            return Refuse(400, "Bad Request");
    }
    return State::Incomplete;
}

RequestReader::State RequestReader::JudgeHead()
{
    const size_t end = HeadEnd(m_buffer);
    const size_t lineEnd = m_buffer.find('\n');
    if ((lineEnd == std::string::npos ? m_buffer.size() : lineEnd) > kMaxRequestLine)
        return Refuse(414, "URI Too Long");
    if (end == std::string::npos && m_buffer.size() <= kMaxHeadBytes)
        return State::Incomplete;
    if (end == std::string::npos || end > kMaxHeadBytes)
        return Refuse(431, "Request Header Fields Too Large");

    // The request line: method SP target SP HTTP/x.y, one blank apart.
    const std::string_view line = WithoutCr(std::string_view(m_buffer).substr(0, lineEnd));
    const size_t first = line.find(' ');
    const size_t last = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (last == std::string_view::npos || !IsToken(line.substr(0, first)))
        return Refuse(400, "Bad Request");
    const std::string_view target = line.substr(first + 1, last - first - 1);
    const std::string_view version = line.substr(last + 1);
    if (target.empty() || std::any_of(target.begin(), target.end(), IsControl) || target.find('\t') != std::string_view::npos ||
        version.size() != 8 || version.substr(0, 5) != "HTTP/" || !std::isdigit(static_cast<unsigned char>(version[5])) ||
        version[6] != '.' || !std::isdigit(static_cast<unsigned char>(version[7])))
        return Refuse(400, "Bad Request");
    // A later minor version is read as 1.1.
    if (version[5] != '1')
        return Refuse(505, "HTTP Version Not Supported");
    const bool http10 = version[7] == '0';

    std::optional<unsigned long long> length;
    std::optional<std::string> type;
    std::optional<std::vector<std::string>> codings;
    int hosts = 0;
    size_t from = lineEnd + 1;
    for (;;) {
        const size_t to = m_buffer.find('\n', from);
        if (to - from > kMaxRequestLine)
            return Refuse(431, "Request Header Fields Too Large");
        const std::string_view header = WithoutCr(std::string_view(m_buffer).substr(from, to - from));
        from = to + 1;
        if (header.empty())
            break;
        const auto field = FieldLine(header);
        if (!field)
            return Refuse(400, "Bad Request");
        const auto [name, value] = *field;
        if (SameName(name, "host")) {
            if (++hosts > 1 || !IsHost(value))
                return Refuse(400, "Bad Request");
        } else if (SameName(name, "transfer-encoding")) {
            // Its lines make one list, in the order applied.
            if (!codings)
                codings.emplace();
            for (size_t at = 0; at <= value.size();) {
                const size_t comma = std::min(value.find(',', at), value.size());
                // Named as media types are: any case, parameters apart.
                if (const std::string coding = MediaType(value.substr(at, comma - at)); !coding.empty())
                    codings->push_back(coding);
                at = comma + 1;
            }
        } else if (SameName(name, "content-type")) {
            // Of several types the first counts.
            if (!type)
                type = std::string(value);
        } else if (SameName(name, "expect")) {
            m_expectsContinue = m_expectsContinue || SameName(value, "100-continue");
        } else if (SameName(name, "content-length")) {
            // One length only: two, even the same, would be read differently by another reader.
            const std::string digits(value);
            char* rest = nullptr;
            errno = 0;
            const unsigned long long n = std::strtoull(digits.c_str(), &rest, 10);
            if (length || digits.empty() || !std::isdigit(static_cast<unsigned char>(digits[0])) || *rest || errno == ERANGE)
                return Refuse(400, "Bad Request");
            length = n;
        }
    }
    if (hosts == 0 && !http10)
        return Refuse(400, "Bad Request");
    if (codings) {
        // The body's end must be known: chunked, last and once, and no length beside it.
        if (http10 || length || codings->empty() || codings->back() != "chunked" ||
            std::count(codings->begin(), codings->end(), "chunked") > 1)
            return Refuse(400, "Bad Request");
        if (codings->size() > 1)
            return Refuse(501, "Not Implemented");
        m_chunked = true;
    }
    m_bodyMax = type && MediaType(*type) == "application/x-www-form-urlencoded" ? kMaxFormBytes : kMaxBodyBytes;
    if (length && *length > m_bodyMax)
        return Refuse(413, "Payload Too Large");
    m_headEnd = end;
    m_bodyLength = size_t(length.value_or(0));
    m_expectsContinue = m_expectsContinue && (m_bodyLength > 0 || m_chunked);
    return State::Incomplete;
}

// Decodes what came of a chunked body, keeping only what is not decoded yet.
RequestReader::State RequestReader::ReadChunks()
{
    for (;;) {
        const std::string_view rest = std::string_view(m_buffer).substr(m_headEnd);
        size_t used = 0;
        switch (m_chunk) {
        case Chunk::Size: {
            const size_t lineEnd = rest.find('\n');
            if (lineEnd == std::string_view::npos)
                return rest.size() > kMaxChunkLine ? Refuse(400, "Bad Request") : State::Incomplete;
            const std::string_view line = WithoutCr(rest.substr(0, lineEnd));
            size_t digits = 0;
            size_t size = 0;
            for (; digits < line.size() && HexDigit(line[digits]) >= 0; ++digits) {
                size = size * 16 + size_t(HexDigit(line[digits]));
                if (size > m_bodyMax - m_body.size())
                    return Refuse(413, "Payload Too Large");
            }
            // Extensions are allowed and ignored.
            const std::string_view extensions = TrimBlanks(line.substr(digits));
            if (digits == 0 || lineEnd > kMaxChunkLine || (!extensions.empty() && extensions.front() != ';') ||
                std::any_of(extensions.begin(), extensions.end(), IsControl))
                return Refuse(400, "Bad Request");
            used = lineEnd + 1;
            m_chunkLeft = size;
            m_chunk = size > 0 ? Chunk::Data : Chunk::Trailer;
            break;
        }
        case Chunk::Data:
            used = std::min(rest.size(), m_chunkLeft);
            if (used == 0)
                return State::Incomplete;
            m_body.append(rest.data(), used);
            m_chunkLeft -= used;
            if (m_chunkLeft == 0)
                m_chunk = Chunk::DataEnd;
            break;
        case Chunk::DataEnd:
            if (rest.empty() || rest == "\r")
                return State::Incomplete;
            used = rest.starts_with("\n") ? 1 : rest.starts_with("\r\n") ? 2 : 0;
            if (used == 0)
                return Refuse(400, "Bad Request");
            m_chunk = Chunk::Size;
            break;
        case Chunk::Trailer: {
            // Trailer fields are read as headers are, and dropped; they count as head.
            const size_t lineEnd = rest.find('\n');
            used = lineEnd == std::string_view::npos ? rest.size() : lineEnd + 1;
            if (m_headEnd + m_trailerBytes + used > kMaxHeadBytes)
                return Refuse(431, "Request Header Fields Too Large");
            if (lineEnd == std::string_view::npos)
                return State::Incomplete;
            const std::string_view line = WithoutCr(rest.substr(0, lineEnd));
            if (line.empty()) {
                m_buffer.resize(m_headEnd);
                return State::Whole;
            }
            if (!FieldLine(line))
                return Refuse(400, "Bad Request");
            m_trailerBytes += used;
            break;
        }
        }
        m_buffer.erase(m_headEnd, used);
    }
}

HttpRequest RequestReader::Take()
{
    HttpRequest r;
    if (m_state != State::Whole)
        return r;
    const std::string_view all(m_buffer);
    const size_t lineEnd = all.find('\n');
    r.line = std::string(WithoutCr(all.substr(0, lineEnd)));
    const size_t first = r.line.find(' ');
    const size_t last = r.line.rfind(' ');
    r.method = r.line.substr(0, first);
    r.target = r.line.substr(first + 1, last - first - 1);
    const size_t q = r.target.find('?');
    r.path = PercentDecoded(std::string_view(r.target).substr(0, q));
    if (q != std::string::npos)
        r.query = r.target.substr(q + 1);
    for (size_t from = lineEnd + 1; from < m_headEnd;) {
        const size_t to = all.find('\n', from);
        const auto field = FieldLine(WithoutCr(all.substr(from, to - from)));
        from = to + 1;
        if (field)
            r.headers.emplace_back(std::string(field->first), std::string(field->second));
    }
    if (m_chunked) {
        r.body = std::move(m_body);
    } else {
        // The body keeps the buffer: no second copy of it.
        m_buffer.erase(0, m_headEnd);
        m_buffer.resize(m_bodyLength);
        r.body = std::move(m_buffer);
    }
    m_buffer = std::string();
    m_body = std::string();
    return r;
}

} // namespace pryxserver
