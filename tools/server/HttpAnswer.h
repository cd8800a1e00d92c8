#pragma once
// An answer as a handler makes it: status, headers and body. Every answer closes its
// connection (Connection: close) and carries the time it is sent (Date).
#include "tools/server/AnswerBody.h"

#include <QByteArray>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pryxserver {

// The time as HTTP dates say it (IMF-fixdate): "Sun, 06 Nov 1994 08:49:37 GMT".
std::string HttpDate(std::chrono::system_clock::time_point time);

struct HttpAnswer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string type;                     // Content-Type, when there is a body
    std::shared_ptr<AnswerBody> body;     // none: an empty body
    std::chrono::milliseconds delay{0};   // nothing is sent before this time has passed

    void SetHeader(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
    // The bytes are shared, not copied.
    void SetContent(QByteArray bytes, std::string contentType);
    void SetContent(const char* text, std::string contentType) { SetContent(QByteArray(text), std::move(contentType)); }
    void SetBody(std::shared_ptr<AnswerBody> answerBody, std::string contentType);

    // The status line and the headers, up to the empty line; the Date is the time it is made.
    std::string Head() const;
};

} // namespace pryxserver
