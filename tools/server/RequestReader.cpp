#include "tools/server/RequestReader.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>

namespace pryxserver {

namespace {

// A chunk's size line, its extensions included.
constexpr size_t kMaxChunkLine = 1024;
// What a chunked body is read in at a time beyond the chunk's own data. Whatever comes after
// the body's end is dropped (every answer closes its connection).
constexpr size_t kChunkedRead = 16 * 1024;

// The methods of a resource: the answers say which one takes (405 and Allow). Any other is
// one this server does not implement (501); "PRI" starts the HTTP/2 preface, told apart by
// its version (505).
constexpr std::string_view kMethods[] = {"GET", "HEAD", "POST", "PUT", "DELETE", "PATCH"};
constexpr size_t kLongestMethod = 6;

bool IsMethod(std::string_view method)
{
    return std::find(std::begin(kMethods), std::end(kMethods), method) != std::end(kMethods);
}

bool StartsAMethod(std::string_view bytes)
{
    return std::any_of(std::begin(kMethods), std::end(kMethods), [bytes](std::string_view m) { return m.starts_with(bytes); }) ||
           std::string_view("PRI").starts_with(bytes);
}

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

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

bool IsUnreservedOrSubDelim(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-._~!$&'()*+,;=").find(c) != std::string_view::npos;
}

// A name of RFC 3986 (IPv4 addresses among them): unreserved and sub-delims, "%XX" escapes.
bool IsRegName(std::string_view name)
{
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '%') {
            if (i + 2 >= name.size() || HexDigit(name[i + 1]) < 0 || HexDigit(name[i + 2]) < 0)
                return false;
            i += 2;
        } else if (!IsUnreservedOrSubDelim(name[i])) {
            return false;
        }
    }
    return true;
}

// What goes between the brackets: an IPv6 address, or "v1.x" of a later version.
bool IsIpLiteral(std::string_view address)
{
    if (address.starts_with('v') || address.starts_with('V')) {
        const size_t dot = address.find('.');
        const std::string_view version = address.substr(1, dot == std::string_view::npos ? 0 : dot - 1);
        const std::string_view rest = dot == std::string_view::npos ? std::string_view() : address.substr(dot + 1);
        return !version.empty() && !rest.empty() && std::all_of(version.begin(), version.end(), [](char c) { return HexDigit(c) >= 0; }) &&
               std::all_of(rest.begin(), rest.end(), [](char c) { return c == ':' || IsUnreservedOrSubDelim(c); });
    }
    in6_addr parsed{};
    return ::inet_pton(AF_INET6, std::string(address).c_str(), &parsed) == 1;
}

// uri-host [":" port] (RFC 3986): a name, an IPv4 address or one in brackets, and a port that
// is a number a port can be.
bool IsHost(std::string_view host)
{
    std::string_view name = host;
    std::string_view rest;
    if (host.starts_with('[')) {
        const size_t close = host.find(']');
        if (close == std::string_view::npos || !IsIpLiteral(host.substr(1, close - 1)))
            return false;
        name = {};
        rest = host.substr(close + 1);
    } else if (const size_t colon = host.find(':'); colon != std::string_view::npos) {
        name = host.substr(0, colon);
        rest = host.substr(colon);
    }
    if (!IsRegName(name))
        return false;
    if (rest.empty())
        return true;
    const std::string_view port = rest.substr(1);
    return rest.front() == ':' && port.size() <= 5 && std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           (port.empty() || std::stoul(std::string(port)) <= 65535);
}

// Where the path of a target starts: after "http://host" or "https://host" (the scheme in any
// case, a host as the Host header gives it), else at its start. npos for a target of no form
// this server serves (`*`, "host:80", a relative path, an address without a host).
size_t PathStart(std::string_view target)
{
    if (target.starts_with('/'))
        return 0;
    for (const std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        if (target.size() < scheme.size() || !SameName(target.substr(0, scheme.size()), scheme))
            continue;
        const size_t end = std::min(target.find_first_of("/?", scheme.size()), target.size());
        const std::string_view host = target.substr(scheme.size(), end - scheme.size());
        return !host.empty() && IsHost(host) ? end : std::string_view::npos;
    }
    return std::string_view::npos;
}

// A target this server can name a resource by: origin-form or absolute-form, no fragment,
// and no escaped "/" or NUL in its path, which file names would read differently.
bool IsTarget(std::string_view target)
{
    const size_t start = PathStart(target);
    if (start == std::string_view::npos || target.find('#') != std::string_view::npos)
        return false;
    const std::string path = Lower(target.substr(start, target.find('?', start) - start));
    return path.find("%2f") == std::string::npos && path.find("%00") == std::string::npos;
}

// *( BWS ";" BWS name [ BWS "=" BWS ( token / quoted-string ) ] ) after a chunk's size.
bool IsChunkExtensions(std::string_view s)
{
    const auto blanks = [&s] {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
            s.remove_prefix(1);
    };
    const auto token = [&s] {
        const size_t n = std::min(s.size(), size_t(std::find_if_not(s.begin(), s.end(), IsTokenChar) - s.begin()));
        s.remove_prefix(n);
        return n > 0;
    };
    for (;;) {
        if (s.empty())
            return true;
        blanks();
        if (s.empty() || s.front() != ';')
            return false;
        s.remove_prefix(1);
        blanks();
        if (!token())
            return false;
        blanks();
        if (s.empty() || s.front() != '=')
            continue;
        s.remove_prefix(1);
        blanks();
        if (s.starts_with('"')) {
            // qdtext and quoted pairs up to the closing quote.
            size_t i = 1;
            for (; i < s.size() && s[i] != '"'; ++i) {
                if (s[i] == '\\')
                    ++i;
                if (i >= s.size() || IsControl(s[i]))
                    return false;
            }
            if (i >= s.size())
                return false;
            s.remove_prefix(i + 1);
        } else if (!token()) {
            return false;
        }
    }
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
    // The chunk's data and a read's worth of framing after it.
    return (m_chunk == Chunk::Data ? m_chunkLeft : 0) + kChunkedRead;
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
    m_headLooked -= std::min(m_headLooked, skip);
    if (m_skipped > kMaxRequestLine)
        return Refuse(400, "Bad Request");
    if (m_buffer == "\r")
        return State::Incomplete;
    // The method's first bytes are enough; the whole line is judged with the head. A method
    // this server does not implement (or one of any length) is said at once. The bytes are
    // judged one by one, as if each came alone, so that the answer does not depend on how
    // they were split: "get\r\n" is 501 at its "g" however it comes.
    for (size_t i = 0; i < std::min(m_buffer.size(), kLongestMethod + 1); ++i) {
        if (m_buffer[i] == ' ')
            return i == 0 ? Refuse(400, "Bad Request") : State::Incomplete;
        if (!IsTokenChar(m_buffer[i]))
            return Refuse(400, "Bad Request");
        if (!StartsAMethod(std::string_view(m_buffer).substr(0, i + 1)))
            return Refuse(501, "Not Implemented");
    }
    return State::Incomplete;
}

size_t RequestReader::FindLf(size_t from)
{
    const size_t at = m_buffer.find('\n', from);
    m_looked += (at == std::string::npos ? m_buffer.size() : at + 1) - std::min(from, m_buffer.size());
    return at;
}

// Past the empty line that ends the head (CRLF or a bare LF), or npos. It looks on from where
// its last look stopped, so that a head that comes a byte at a time costs no more than one
// that comes whole; on its way it notes the end of the request line.
size_t RequestReader::HeadEnd()
{
    for (size_t lf; (lf = FindLf(m_headLooked)) != std::string::npos; m_headLooked = lf + 1) {
        if (m_lineEnd == std::string::npos)
            m_lineEnd = lf;
        const std::string_view after = std::string_view(m_buffer).substr(lf + 1);
        if (after.starts_with('\n'))
            return lf + 2;
        if (after.starts_with("\r\n"))
            return lf + 3;
        if (after.empty() || after == "\r") {
            // What follows the line feed has yet to come.
            m_headLooked = lf;
            return std::string::npos;
        }
    }
    m_headLooked = m_buffer.size();
    return std::string::npos;
}

RequestReader::State RequestReader::JudgeHead()
{
    const size_t end = HeadEnd();
    const size_t lineEnd = m_lineEnd;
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
    if (!IsMethod(line.substr(0, first)))
        return Refuse(501, "Not Implemented");
    if (!IsTarget(target))
        return Refuse(400, "Bad Request");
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
                // Named in any case. Parameters make another coding than the one named:
                // chunked has none.
                const std::string_view coding = TrimBlanks(value.substr(at, comma - at));
                if (!coding.empty())
                    codings->push_back(IsToken(coding) ? Lower(coding) : std::string(coding));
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
    // A client of HTTP/1.0 knows no 1xx answer: its expectation is ignored.
    m_expectsContinue = m_expectsContinue && !http10 && (m_bodyLength > 0 || m_chunked);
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
            // The size, its extensions, CRLF: a bare LF frames no chunk, since a reader that
            // took it would read the body differently from one that does not.
            const size_t lineEnd = FramingLineEnd();
            if (lineEnd == std::string_view::npos)
                return rest.size() > kMaxChunkLine ? Refuse(400, "Bad Request") : State::Incomplete;
            if (lineEnd > kMaxChunkLine || lineEnd == 0 || rest[lineEnd - 1] != '\r')
                return Refuse(400, "Bad Request");
            const std::string_view line = rest.substr(0, lineEnd - 1);
            size_t digits = 0;
            size_t size = 0;
            for (; digits < line.size() && HexDigit(line[digits]) >= 0; ++digits) {
                size = size * 16 + size_t(HexDigit(line[digits]));
                if (size > m_bodyMax - m_body.size())
                    return Refuse(413, "Payload Too Large");
            }
            // Extensions are allowed and ignored. They and leading zeros make a line longer
            // than its size needs: together they count as head.
            if (digits == 0 || !IsChunkExtensions(line.substr(digits)))
                return Refuse(400, "Bad Request");
            const size_t zeros = std::min(line.find_first_not_of('0'), digits);
            m_fieldBytes += line.size() - std::max<size_t>(1, digits - zeros);
            if (m_headEnd + m_fieldBytes > kMaxHeadBytes)
                return Refuse(413, "Payload Too Large");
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
            if (!rest.starts_with("\r\n"))
                return Refuse(400, "Bad Request");
            used = 2;
            m_chunk = Chunk::Size;
            break;
        case Chunk::Trailer: {
            // Trailer fields are read as headers are (a bare LF ends a line), and dropped;
            // they count as head.
            const size_t lineEnd = FramingLineEnd();
            used = lineEnd == std::string_view::npos ? rest.size() : lineEnd + 1;
            if (m_headEnd + m_fieldBytes + used > kMaxHeadBytes)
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
            m_fieldBytes += used;
            break;
        }
        }
        m_buffer.erase(m_headEnd, used);
        m_framingLooked = 0;
    }
}

// The end of the framing line that starts the undecoded rest, from where the last look
// stopped; npos when it has not come yet.
size_t RequestReader::FramingLineEnd()
{
    const size_t lf = FindLf(m_headEnd + m_framingLooked);
    if (lf == std::string::npos) {
        m_framingLooked = m_buffer.size() - m_headEnd;
        return std::string::npos;
    }
    return lf - m_headEnd;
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
    const size_t start = PathStart(r.target);
    const size_t q = r.target.find('?', start);
    if (start > 0)
        r.origin = Lower(std::string_view(r.target).substr(0, start));
    r.path = PercentDecoded(std::string_view(r.target).substr(start, q - start));
    if (r.path.empty())
        r.path = "/";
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
