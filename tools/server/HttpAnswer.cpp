/*
 * Turns an answer's fields into the bytes that go out ahead of its body. The setters only store
 * the body and its type; Head reads them together with the status and the headers when it is
 * called, so whatever is to show in the head must be set before then. The body's own bytes are
 * never touched here, only its length is asked for.
 */
#include "tools/server/HttpAnswer.h"

#include <cstdio>
#include <ctime>

namespace pryxserver {

namespace {

// A status missing from the table still gives a well-formed status line: 418 becomes "HTTP/1.1 418
// Status".
const char* Reason(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Status";
    }
}

} // namespace

std::string HttpDate(std::chrono::system_clock::time_point time)
{
    // Named in English whatever the locale.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t t = std::chrono::system_clock::to_time_t(time);
    // gmtime_r fills this caller's own struct, so threads making dates at once share no buffer.
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    char text[40];
    // tm_year counts from 1900 and tm_mon from 0: 94 and 10 give "Nov 1994". The usual result is
    // 29 characters, which fits the buffer with its terminator.
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday], utc.tm_mday, kMonths[utc.tm_mon],
                  utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

void HttpAnswer::SetContent(QByteArray bytes, std::string contentType)
{
    SetBody(std::make_shared<BytesBody>(std::move(bytes)), std::move(contentType));
}

// Replaces any earlier body and type together; status and headers stay as they were.
void HttpAnswer::SetBody(std::shared_ptr<AnswerBody> answerBody, std::string contentType)
{
    body = std::move(answerBody);
    type = std::move(contentType);
}

std::string HttpAnswer::Head() const
{
    std::string head = "HTTP/1.1 " + std::to_string(status) + ' ' + Reason(status) + "\r\n";
    head += "Date: " + HttpDate(std::chrono::system_clock::now()) + "\r\n";
    for (const auto& [name, value] : headers)
        head += name + ": " + value + "\r\n";
    if (body && !type.empty())
        head += "Content-Type: " + type + "\r\n";
    // No body is announced as length 0, while a negative length means chunked, so exactly one of
    // the two framing headers is written here.
    const qint64 length = body ? body->Length() : 0;
    if (length < 0)
        head += "Transfer-Encoding: chunked\r\n";
    else
        head += "Content-Length: " + std::to_string(length) + "\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}

} // namespace pryxserver
