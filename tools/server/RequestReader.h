#pragma once
// Reads one HTTP/1.1 request as its bytes come, within the server's bounds: the request line
// (8 KiB, 414 above), the head (32 KiB, 431 above; a header line is bounded as the request
// line is) and the body (256 KiB, a url-encoded form 8 KiB: 413 above, said before the body
// is sent). A chunked body is refused (411), so is a bad or doubled length (400).
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pryxserver {

struct HttpRequest {
    std::string line;      // the request line as it came, without its line end
    std::string method;
    std::string target;    // as sent
    std::string path;      // the target before "?", percent-decoded
    std::string query;     // after the first "?", as sent
    std::vector<std::pair<std::string, std::string>> headers;   // in the order sent
    std::string body;

    // The first header of that name (any case), or empty.
    std::string Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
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

private:
    State Judge();
    State JudgeHead();
    State Refuse(int status, const char* reason);

    std::string m_buffer;
    size_t m_headEnd = std::string::npos;   // past the empty line that ends the head
    size_t m_bodyLength = 0;
    bool m_expectsContinue = false;
    State m_state = State::Incomplete;
    int m_status = 0;
    const char* m_reason = "";
};

} // namespace pryxserver
