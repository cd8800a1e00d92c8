#pragma once
// An answer as a handler makes it: status, headers and body. Every answer closes its
// connection (Connection: close) and carries the time it is sent (Date).
#include "tools/server/AnswerBody.h"

#include <QByteArray>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pryxserver {

// How an answer ended, as the request log keeps it.
enum class AnswerEnd {
    Pending,      // being made or sent
    Taken,        // its client took all of it
    TookNothing,  // cut off: its client took nothing for longer than it may
    OutOfTime,    // cut off: its client had not taken all of it within the answer's time
    Dropped,      // its client left, or the server put it out (for a newcomer, at a stop)
};

// Tells, once, how an answer ended and how many of its bytes (head included) the kernel took
// for the client; an answer dropped without a word is told Dropped.
class EndReport {
public:
    using Tell = std::function<void(AnswerEnd end, qint64 sentBytes)>;

    EndReport() = default;
    explicit EndReport(Tell tell) : m_tell(std::move(tell)) {}
    EndReport(EndReport&& other) noexcept : m_tell(std::exchange(other.m_tell, nullptr)) {}
    EndReport& operator=(EndReport&& other) noexcept
    {
        if (this != &other) {
            Ended(AnswerEnd::Dropped, 0);
            m_tell = std::exchange(other.m_tell, nullptr);
        }
        return *this;
    }
    ~EndReport() { Ended(AnswerEnd::Dropped, 0); }

    void Ended(AnswerEnd end, qint64 sentBytes)
    {
        if (m_tell)
            std::exchange(m_tell, nullptr)(end, sentBytes);
    }

private:
    Tell m_tell;
};

// The time as HTTP dates say it (IMF-fixdate): "Sun, 06 Nov 1994 08:49:37 GMT".
std::string HttpDate(std::chrono::system_clock::time_point time);

struct HttpAnswer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string type;                     // Content-Type, when there is a body
    std::shared_ptr<AnswerBody> body;     // none: an empty body
    std::chrono::milliseconds delay{0};   // nothing is sent before this time has passed
    EndReport ended;                      // told by the connection when the answer ends
    // Told by the connection once all of the answer is with the kernel (its body made whole),
    // before the client has taken it; not told for an answer that never got that far.
    std::function<void()> handedOver;

    void SetHeader(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
    // The bytes are shared, not copied.
    void SetContent(QByteArray bytes, std::string contentType);
    void SetContent(const char* text, std::string contentType) { SetContent(QByteArray(text), std::move(contentType)); }
    void SetBody(std::shared_ptr<AnswerBody> answerBody, std::string contentType);

    // The status line and the headers, up to the empty line; the Date is the time it is made.
    std::string Head() const;
};

} // namespace pryxserver
