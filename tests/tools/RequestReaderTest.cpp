// The publisher server's request reader against request heads that HTTP/1.1 servers must read
// alike, fed whole and a byte at a time.
#include "tools/server/RequestReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace request_reader_test {

using namespace std::string_literals;
using pryxserver::HttpRequest;
using pryxserver::RequestReader;

namespace {

struct Outcome {
    RequestReader::State state = RequestReader::State::Incomplete;
    int status = 0;
    size_t taken = 0;      // bytes the reader took before it had its outcome
    HttpRequest request;
};

// Feeds `bytes` in pieces of at most `piece`, each no larger than the reader's room, as the
// connection reads them, until it has its outcome.
Outcome Read(const std::string& bytes, size_t piece)
{
    RequestReader reader;
    Outcome o;
    while (o.taken < bytes.size() && reader.GetState() == RequestReader::State::Incomplete) {
        const size_t n = std::min({piece, reader.Room(), bytes.size() - o.taken});
        reader.Add(bytes.data() + o.taken, n);
        o.taken += n;
    }
    o.state = reader.GetState();
    o.status = reader.Status();
    o.request = reader.Take();
    return o;
}

} // namespace

TEST(RequestReader, ReadsOrRefusesEachHeadAsHttp11Says)
{
    const std::string post = "POST /formpost HTTP/1.1\r\nHost: h\r\n";
    const std::string chunked = post + "Transfer-Encoding: chunked\r\n\r\n";
    const std::string formOver = std::string(8193, 'f');
    const struct {
        const char* what;
        std::string request;
        int status;         // 0: read whole
        std::string body;
    } cases[] = {
        {"a plain request", "GET /a HTTP/1.1\r\nHost: h\r\n\r\n", 0, ""},
        {"bare line feeds", "GET /a HTTP/1.1\nHost: h\n\n", 0, ""},
        {"empty lines before the request line", "\r\n\n\r\nGET /a HTTP/1.1\r\nHost: h\r\n\r\n", 0, ""},
        {"HTTP/1.0 without a host", "GET /a HTTP/1.0\r\n\r\n", 0, ""},
        {"a later minor version, read as 1.1", "GET /a HTTP/1.9\r\nHost: h\r\n\r\n", 0, ""},
        {"a body of its length", post + "Content-Length: 3\r\n\r\nabc", 0, "abc"},
        {"HTTP/1.1 without a host", "GET /a HTTP/1.1\r\n\r\n", 400, ""},
        {"a later minor version without a host", "GET /a HTTP/1.9\r\n\r\n", 400, ""},
        {"two hosts", "GET /a HTTP/1.1\r\nHost: h\r\nHost: i\r\n\r\n", 400, ""},
        {"a host with a blank in it", "GET /a HTTP/1.1\r\nHost: h i\r\n\r\n", 400, ""},
        {"a blank before the colon of a coding", post + "Transfer-Encoding : chunked\r\n\r\n4\r\nbbbb\r\n0\r\n\r\n", 400, ""},
        {"a blank before the colon of a length", post + "Content-Length : 9\r\n\r\nabcdefghi", 400, ""},
        {"a folded line", "GET /a HTTP/1.1\r\nHost: h\r\nX-A: a\r\n b\r\n\r\n", 400, ""},
        {"a blank line start after the request line", "GET /a HTTP/1.1\r\n Host: h\r\n\r\n", 400, ""},
        {"a line without a colon", "GET /a HTTP/1.1\r\nHost: h\r\nNo colon here\r\n\r\n", 400, ""},
        {"a bare CR in a value", "GET /a HTTP/1.1\r\nHost: h\r\nX-A: a\rb\r\n\r\n", 400, ""},
        {"a NUL in a value", "GET /a HTTP/1.1\r\nHost: h\r\nX-A: a\0b\r\n\r\n"s, 400, ""},
        {"an empty header name", "GET /a HTTP/1.1\r\nHost: h\r\n: a\r\n\r\n", 400, ""},
        {"a version with more after it", "GET /a HTTP/1.1garbage\r\nHost: h\r\n\r\n", 400, ""},
        {"a version of two digits", "GET /a HTTP/1.10\r\nHost: h\r\n\r\n", 400, ""},
        {"a version in lower case", "GET /a http/1.1\r\nHost: h\r\n\r\n", 400, ""},
        {"a blank after the version", "GET /a HTTP/1.1 \r\nHost: h\r\n\r\n", 400, ""},
        {"two blanks before the target", "GET  /a HTTP/1.1\r\nHost: h\r\n\r\n", 400, ""},
        {"a blank in the target", "GET /a b HTTP/1.1\r\nHost: h\r\n\r\n", 400, ""},
        {"no version", "GET /a\r\nHost: h\r\n\r\n", 400, ""},
        {"another major version", "GET /a HTTP/2.0\r\nHost: h\r\n\r\n", 505, ""},
        {"the HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", 505, ""},
        {"two lengths that differ", post + "Content-Length: 3\r\nContent-Length: 5\r\n\r\nabcde", 400, ""},
        {"the same length twice", post + "Content-Length: 3\r\nContent-Length: 3\r\n\r\nabc", 400, ""},
        {"a list of lengths", post + "Content-Length: 3, 3\r\n\r\nabc", 400, ""},
        {"a signed length", post + "Content-Length: +3\r\n\r\nabc", 400, ""},
        {"a chunked body", chunked + "4\r\nWiki\r\n5\r\npedia\r\n0\r\n\r\n", 0, "Wikipedia"},
        {"a chunked body with extensions and trailers",
         post + "Transfer-Encoding: CHUNKED\r\n\r\n4;name=\"v\"\r\nWiki\r\n0\r\nX-Sum: 1\r\n\r\n", 0, "Wiki"},
        {"a chunked body in bare line feeds", chunked + "4\nWiki\n0\n\n", 0, "Wiki"},
        {"a chunked body beside a length", post + "Content-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n0\r\n\r\n", 400, ""},
        {"a chunked body in HTTP/1.0", "POST /formpost HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n0\r\n\r\n", 400, ""},
        {"chunked twice", post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400, ""},
        {"chunked not last", post + "Transfer-Encoding: chunked, gzip\r\n\r\n0\r\n\r\n", 400, ""},
        {"another coding before chunked", post + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 501, ""},
        {"a chunk size that is not hexadecimal", chunked + "x\r\nWiki\r\n0\r\n\r\n", 400, ""},
        {"a chunk longer than its size", chunked + "3\r\nWiki\r\n0\r\n\r\n", 400, ""},
        {"a trailer line without a colon", chunked + "0\r\nno colon\r\n\r\n", 400, ""},
        {"a chunked body over the bound", chunked + "40001\r\n" + std::string(0x40001, 'b') + "\r\n0\r\n\r\n", 413, ""},
        {"chunks over the bound together",
         chunked + "20000\r\n" + std::string(0x20000, 'b') + "\r\n20001\r\n" + std::string(0x20001, 'b') + "\r\n0\r\n\r\n", 413, ""},
        {"a chunked form over 8 KiB",
         post + "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n2001\r\n" + formOver + "\r\n0\r\n\r\n", 413, ""},
        {"a form over 8 KiB, its type in capitals",
         post + "Content-Type: APPLICATION/X-WWW-FORM-URLENCODED; charset=UTF-8\r\nContent-Length: 8193\r\n\r\n" + formOver, 413, ""},
        {"a text of 8193 bytes", post + "Content-Type: text/plain\r\nContent-Length: 8193\r\n\r\n" + formOver, 0, formOver},
        {"a header line over 8 KiB", "GET /a HTTP/1.1\r\nHost: h\r\nX-Long: " + std::string(8200, 'l') + "\r\n\r\n", 431, ""},
        {"a TLS hello", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03"s, 400, ""},
    };
    // What a client sends after its request is none of the request.
    const std::string next = "GET /next HTTP/1.1\r\nHost: h\r\n\r\n";
    for (const auto& c : cases) {
        for (const size_t piece : {size_t(1), size_t(16384)}) {
            const Outcome o = Read(c.request + next, piece);
            SCOPED_TRACE(std::string(c.what) + (piece == 1 ? ", a byte at a time" : ", whole"));
            if (c.status == 0) {
                EXPECT_EQ(o.state, RequestReader::State::Whole) << o.status;
                // It knows the request's end where it is, whatever of the next one came with it.
                if (piece == 1) {
                    EXPECT_EQ(o.taken, c.request.size());
                }
                EXPECT_EQ(o.request.body, c.body);
                const size_t start = c.request.find_first_not_of("\r\n");
                std::string line = c.request.substr(start, c.request.find('\n', start) - start);
                if (line.back() == '\r')
                    line.pop_back();
                EXPECT_EQ(o.request.line, line);
            } else {
                EXPECT_EQ(o.state, RequestReader::State::Refused);
                EXPECT_EQ(o.status, c.status);
            }
        }
    }
}

TEST(RequestReader, RefusesBytesThatCannotStartARequestAtOnce)
{
    for (const std::string& first : {std::string("\x16"), std::string(" "), std::string("\x80"), std::string("\r\n\x16")}) {
        const Outcome o = Read(first, 1);
        EXPECT_EQ(o.state, RequestReader::State::Refused) << int(first.back());
        EXPECT_EQ(o.status, 400);
    }
    EXPECT_EQ(Read("\r\n\r", 1).state, RequestReader::State::Incomplete);
}

TEST(RequestReader, AsksForTheBodyOnlyWhenOneComes)
{
    const auto expects = [](const std::string& head) {
        RequestReader reader;
        reader.Add(head.data(), head.size());
        return reader.ExpectsContinue();
    };
    const std::string post = "POST /formpost HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\n";
    EXPECT_TRUE(expects(post + "Content-Length: 3\r\n\r\n"));
    EXPECT_TRUE(expects(post + "Transfer-Encoding: chunked\r\n\r\n"));
    EXPECT_FALSE(expects(post + "Content-Length: 0\r\n\r\n"));
    EXPECT_FALSE(expects(post + "\r\n"));
}

} // namespace request_reader_test
