#include "tools/server/RequestReader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>

namespace pryxserver {

namespace {

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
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

std::string_view TrimEnd(std::string_view s)
{
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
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
    return m_headEnd + m_bodyLength - m_buffer.size();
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
    return State::Refused;
}

RequestReader::State RequestReader::Judge()
{
    if (m_headEnd == std::string::npos) {
        const State head = JudgeHead();
        if (head != State::Incomplete || m_headEnd == std::string::npos)
            return head;
    }
    return m_buffer.size() >= m_headEnd + m_bodyLength ? State::Whole : State::Incomplete;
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

    // The request line: METHOD SP target SP HTTP/1.x
    const std::string_view line = TrimEnd(std::string_view(m_buffer).substr(0, lineEnd));
    const size_t first = line.find(' ');
    const size_t last = line.rfind(' ');
    if (first == std::string_view::npos || first == 0 || last == first + 1 || line.substr(first + 1, last - first - 1).find(' ') != std::string_view::npos ||
        line.substr(last + 1).substr(0, 7) != "HTTP/1." ||
        !std::all_of(line.begin(), line.begin() + long(first), [](char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }))
        return Refuse(400, "Bad Request");

    std::optional<unsigned long long> length;
    std::optional<std::string> type;
    size_t from = lineEnd + 1;
    while (from < end) {
        const size_t to = m_buffer.find('\n', from);
        if (to - from > kMaxRequestLine)
            return Refuse(431, "Request Header Fields Too Large");
        const std::string_view header = TrimEnd(std::string_view(m_buffer).substr(from, to - from));
        from = to + 1;
        const size_t colon = header.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = header.substr(0, colon);
        std::string_view value = header.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        if (SameName(name, "transfer-encoding"))
            return Refuse(411, "Length Required");
        // Of several types the first counts.
        if (SameName(name, "content-type") && !type)
            type = std::string(value);
        if (SameName(name, "expect") && SameName(value, "100-continue"))
            m_expectsContinue = true;
        if (!SameName(name, "content-length"))
            continue;
        const std::string digits(value);
        char* rest = nullptr;
        errno = 0;
        const unsigned long long n = std::strtoull(digits.c_str(), &rest, 10);
        if (digits.empty() || !std::isdigit(static_cast<unsigned char>(digits[0])) || *rest || errno == ERANGE || (length && *length != n))
            return Refuse(400, "Bad Request");
        length = n;
    }
    const bool form = type && type->rfind("application/x-www-form-urlencoded", 0) == 0;
    if (length && *length > (form ? kMaxFormBytes : kMaxBodyBytes))
        return Refuse(413, "Payload Too Large");
    m_headEnd = end;
    m_bodyLength = size_t(length.value_or(0));
    m_expectsContinue = m_expectsContinue && m_bodyLength > 0;
    return State::Incomplete;
}

HttpRequest RequestReader::Take()
{
    HttpRequest r;
    if (m_state != State::Whole)
        return r;
    const std::string_view all(m_buffer);
    const size_t lineEnd = all.find('\n');
    r.line = std::string(TrimEnd(all.substr(0, lineEnd)));
    const size_t first = r.line.find(' ');
    const size_t last = r.line.rfind(' ');
    r.method = r.line.substr(0, first);
    r.target = r.line.substr(first + 1, last - first - 1);
    const size_t q = r.target.find('?');
    r.path = PercentDecoded(std::string_view(r.target).substr(0, q));
    if (q != std::string::npos)
        r.query = r.target.substr(q + 1);
    size_t from = lineEnd + 1;
    while (from < m_headEnd) {
        const size_t to = all.find('\n', from);
        const std::string_view header = TrimEnd(all.substr(from, to - from));
        from = to + 1;
        const size_t colon = header.find(':');
        if (colon == std::string_view::npos || colon == 0)
            continue;
        std::string_view value = header.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        r.headers.emplace_back(std::string(header.substr(0, colon)), std::string(value));
    }
    // The body keeps the buffer: no second copy of it.
    m_buffer.erase(0, m_headEnd);
    m_buffer.resize(m_bodyLength);
    r.body = std::move(m_buffer);
    m_buffer = std::string();
    return r;
}

} // namespace pryxserver
