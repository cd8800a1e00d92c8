// The publisher server's request reader against request heads that HTTP/1.1 servers must read
// alike, fed whole, a byte at a time and cut in two anywhere: the same bytes get the same answer
// however TCP splits them.
#include "tools/server/RequestReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace request_reader_test {

using namespace std::string_literals;
using pryxserver::HttpRequest;
using pryxserver::RequestReader;

namespace {

// What one call of Read came to: the reader's answer (state, status, request) together with two
// measures of its work (taken, looked). The tests compare the answer across different splits of
// the same bytes, and use the measures to check where the reader stopped and how much it searched.
struct Outcome {
    // Stays Incomplete in the result when the bytes run out before the reader has decided. That is
    // an outcome too, which the test of leading empty lines relies on.
    RequestReader::State state = RequestReader::State::Incomplete;
    int status = 0;
    size_t taken = 0;      // bytes the reader took before it had its outcome
    size_t looked = 0;     // what its searches for line ends went through
    HttpRequest request;
};

// Feeds `bytes` in pieces of at most `piece`, each no larger than the reader's room, as the
// connection reads them, until it has its outcome. With `cut`, the first piece ends there.
Outcome Read(const std::string& bytes, size_t piece, size_t cut = 0)
{
    // A fresh reader for each call, so nothing carries over from one case or one split to the
    // next.
    RequestReader reader;
    Outcome o;
    // Two ways out: the input is used up, or the reader has decided. In the second case the bytes
    // after `taken` are not offered to it.
    while (o.taken < bytes.size() && reader.GetState() == RequestReader::State::Incomplete) {
        // With piece 16384, cut 20 and 59 bytes, the pieces are 20 and then 39, room permitting;
        // with cut 0 the first branch is not taken. A cut beyond the reader's room is reached in
        // several steps. Progress needs a piece above zero and some room while the reader is
        // incomplete: with n at 0, `taken` would stand still.
        const size_t n = std::min({o.taken < cut ? cut - o.taken : piece, reader.Room(), bytes.size() - o.taken});
        reader.Add(bytes.data() + o.taken, n);
        // Counts the whole piece, even if the reader decided partway through it. The count
        // therefore marks the exact deciding byte when pieces are one byte long.
        o.taken += n;
    }
    o.state = reader.GetState();
    o.status = reader.Status();
    o.looked = reader.Looked();
    // Taken last, after state, status and count are copied, so those do not depend on what Take
    // leaves in the reader.
    o.request = reader.Take();
    return o;
}

} // namespace

TEST(RequestReader, ReadsOrRefusesEachHeadAsHttp11Says)
{
    // The head is left open, without its closing empty line, so that each case can add its own
    // fields and then end it.
    const std::string post = "POST /formpost HTTP/1.1\r\nHost: h\r\n";
    // Here the head is closed: whatever a case appends to it is chunk framing and body.
    const std::string chunked = post + "Transfer-Encoding: chunked\r\n\r\n";
    // One byte over 8 KiB (8 * 1024 + 1), written 2001 in hexadecimal where it is sent as a chunk.
    // The same bytes are refused as a form and read whole as plain text, so the bound depends on
    // the content type.
    const std::string formOver = std::string(8193, 'f');
    // 40 one-byte chunks, each size line padded to a kilobyte: 40 KB of framing in all.
    const auto padded = [](const std::string& sizeLine) {
        // With "1;x=" and 1000 letters a size line has 1004 bytes, and its chunk 1009 with both
        // line ends and the data byte. Forty of them make 40,360 bytes for a body of 40. Each line
        // alone is far below 8 KiB, so it is their sum that has to be refused.
        std::string chunks;
        for (int i = 0; i < 40; ++i)
            chunks += sizeLine + "\r\nb\r\n";
        return chunks;
    };
    // One row for each request, filled by position, so the order of the fields matters. The rows
    // hold the request alone; the loop below appends the following one.
    const struct {
        const char* what;
        // A string with its own length, not a character pointer: the case with a NUL in a value
        // would otherwise end at that NUL.
        std::string request;
        int status;         // 0: read whole
        // The body after decoding, without chunk sizes, extensions or trailers. It is compared for
        // requests read whole; the refused rows leave it empty.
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
        {"a bare line feed after a chunk's size", chunked + "4\nWiki\r\n0\r\n\r\n", 400, ""},
        {"a bare line feed after a chunk's data", chunked + "3\r\nabc\n0\r\n\r\n", 400, ""},
        {"a trailer line ended by a bare line feed", chunked + "4\r\nWiki\r\n0\r\nX-Sum: 1\n\n", 0, "Wiki"},
        {"a blank after a chunk's size", chunked + "3 \r\nabc\r\n0\r\n\r\n", 400, ""},
        {"blanks around an extension", chunked + "3 ; n = v\r\nabc\r\n0\r\n\r\n", 0, "abc"},
        {"an extension quoting a quote", chunked + "3;n=\"a\\\"b\"\r\nabc\r\n0\r\n\r\n", 0, "abc"},
        {"an extension name that is no token", chunked + "3;@\r\nabc\r\n0\r\n\r\n", 400, ""},
        {"an extension value that is no token", chunked + "3;n=@\r\nabc\r\n0\r\n\r\n", 400, ""},
        {"an extension quoted to the line's end", chunked + "3;n=\"abc\r\nabc\r\n0\r\n\r\n", 400, ""},
        {"extensions over the head bound together", chunked + padded("1;x=" + std::string(1000, 'x')) + "0\r\n\r\n", 413, ""},
        {"leading zeros over the head bound together", chunked + padded(std::string(1000, '0') + "1") + "0\r\n\r\n", 413, ""},
        {"a few leading zeros", chunked + "0003\r\nabc\r\n000\r\n\r\n", 0, "abc"},
        {"chunked with a parameter", post + "Transfer-Encoding: chunked;q=1\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 400, ""},
        {"a chunked body beside a length", post + "Content-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n0\r\n\r\n", 400, ""},
        {"a chunked body in HTTP/1.0", "POST /formpost HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n0\r\n\r\n", 400, ""},
        {"chunked twice", post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400, ""},
        {"chunked not last", post + "Transfer-Encoding: chunked, gzip\r\n\r\n0\r\n\r\n", 400, ""},
        {"another coding before chunked", post + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 501, ""},
        {"a chunk size that is not hexadecimal", chunked + "x\r\nWiki\r\n0\r\n\r\n", 400, ""},
        {"a chunk longer than its size", chunked + "3\r\nWiki\r\n0\r\n\r\n", 400, ""},
        {"a trailer line without a colon", chunked + "0\r\nno colon\r\n\r\n", 400, ""},
        {"a chunked body over the bound", chunked + "40001\r\n" + std::string(0x40001, 'b') + "\r\n0\r\n\r\n", 413, ""},
        // Read whole, its digits would wrap round to 5.
        {"a chunk size past every bound", chunked + "10000000000000005\r\nWiki!\r\n0\r\n\r\n", 413, ""},
        {"chunks over the bound together",
         chunked + "20000\r\n" + std::string(0x20000, 'b') + "\r\n20001\r\n" + std::string(0x20001, 'b') + "\r\n0\r\n\r\n", 413, ""},
        {"a chunked form over 8 KiB",
         post + "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n2001\r\n" + formOver + "\r\n0\r\n\r\n", 413, ""},
        {"a form over 8 KiB, its type in capitals",
         post + "Content-Type: APPLICATION/X-WWW-FORM-URLENCODED; charset=UTF-8\r\nContent-Length: 8193\r\n\r\n" + formOver, 413, ""},
        {"a text of 8193 bytes", post + "Content-Type: text/plain\r\nContent-Length: 8193\r\n\r\n" + formOver, 0, formOver},
        {"a header line over 8 KiB", "GET /a HTTP/1.1\r\nHost: h\r\nX-Long: " + std::string(8200, 'l') + "\r\n\r\n", 431, ""},
        {"a TLS hello", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03"s, 400, ""},
        {"a host and its port", "GET /a HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n\r\n", 0, ""},
        {"an IPv6 address and its port", "GET /a HTTP/1.1\r\nHost: [::1]:8080\r\n\r\n", 0, ""},
        {"an empty host", "GET /a HTTP/1.1\r\nHost:\r\n\r\n", 0, ""},
        {"a port that is no number", "GET /a HTTP/1.1\r\nHost: 127.0.0.1:abc\r\n\r\n", 400, ""},
        {"two ports", "GET /a HTTP/1.1\r\nHost: a:1:2\r\n\r\n", 400, ""},
        {"a port past the last", "GET /a HTTP/1.1\r\nHost: h:65536\r\n\r\n", 400, ""},
        {"an unclosed bracket", "GET /a HTTP/1.1\r\nHost: [::1\r\n\r\n", 400, ""},
        {"a bracket that holds no address", "GET /a HTTP/1.1\r\nHost: [h]\r\n\r\n", 400, ""},
        {"a bad escape in a host", "GET /a HTTP/1.1\r\nHost: %zz\r\n\r\n", 400, ""},
        {"an unknown method", "BREW /a HTTP/1.1\r\nHost: h\r\n\r\n", 501, ""},
        {"a method in lower case", "get /a HTTP/1.1\r\nHost: h\r\n\r\n", 501, ""},
        {"a method in lower case, a line end after it", "get\r\n / HTTP/1.1\r\nHost: h\r\n\r\n", 501, ""},
        {"a method's start, a line end after it", "GE\r\nT / HTTP/1.1\r\nHost: h\r\n\r\n", 400, ""},
        {"a method's start alone", "GE / HTTP/1.1\r\nHost: h\r\n\r\n", 501, ""},
        {"a method of 10,000 letters", std::string(10000, 'G') + " /a HTTP/1.1\r\nHost: h\r\n\r\n", 501, ""},
        {"a method the server does not implement", "OPTIONS * HTTP/1.1\r\nHost: h\r\n\r\n", 501, ""},
        {"a tunnel", "CONNECT h:443 HTTP/1.1\r\nHost: h:443\r\n\r\n", 501, ""},
        {"a method of a resource", "PUT /a HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc", 0, "abc"},
        {"an asterisk", "GET * HTTP/1.1\r\nHost: h\r\n\r\n", 400, ""},
        {"a host and port for a target", "GET h:80 HTTP/1.1\r\nHost: h\r\n\r\n", 400, ""},
        {"a relative path", "GET a/b HTTP/1.1\r\nHost: h\r\n\r\n", 400, ""},
        {"a fragment", "GET /a#b HTTP/1.1\r\nHost: h\r\n\r\n", 400, ""},
        {"an escaped slash in the path", "GET /a%2fb HTTP/1.1\r\nHost: h\r\n\r\n", 400, ""},
        {"an escaped NUL in the path", "GET /a%00 HTTP/1.1\r\nHost: h\r\n\r\n", 400, ""},
        {"an escaped slash in the query", "GET /a?b=%2F HTTP/1.1\r\nHost: h\r\n\r\n", 0, ""},
        {"an address in capitals", "GET HTTP://H/a HTTP/1.1\r\nHost: h\r\n\r\n", 0, ""},
        {"an address without a host", "GET http:///a HTTP/1.1\r\nHost: h\r\n\r\n", 400, ""},
        {"an address with a user", "GET http://u@h/a HTTP/1.1\r\nHost: h\r\n\r\n", 400, ""},
        {"an address with its port", "GET http://h:8080?a HTTP/1.1\r\nHost: h\r\n\r\n", 0, ""},
        {"an address with an escaped slash", "GET http://h/a%2Fb HTTP/1.1\r\nHost: h\r\n\r\n", 400, ""},
    };
    // What a client sends after its request is none of the request.
    const std::string next = "GET /next HTTP/1.1\r\nHost: h\r\n\r\n";
    // Every feed of a case has to give the same answer. A refusal with 400 in one split and 413 in
    // another fails, even though both are refusals.
    for (const auto& c : cases) {
        // Whole, a byte at a time, and (short ones) cut in two at every byte.
        std::vector<std::pair<size_t, size_t>> feeds = {{16384, 0}, {1, 0}};
        // The cuts run on into the next request, so some first pieces hold the full request and
        // part of its successor. The plain request has 28 bytes and the next one 31, which gives
        // cuts 1 to 58. Without the limit of 256 bytes, the body of 0x40001 bytes alone would mean
        // over 262,000 runs, each over as many bytes.
        for (size_t cut = 1; c.request.size() <= 256 && cut < c.request.size() + next.size(); ++cut)
            feeds.emplace_back(16384, cut);
        for (const auto& [piece, cut] : feeds) {
            // The next request is always there, so a reader that ran past the end of the first
            // would find bytes to take for its body or fields.
            const Outcome o = Read(c.request + next, piece, cut);
            // Names the case and the split in a failure. The piece is tested first because the
            // feed of single bytes has cut 0 as well. "Whole" still means at most 16,384 bytes at
            // a time, so the largest bodies arrive in several pieces.
            SCOPED_TRACE(std::string(c.what) + (piece == 1 ? ", a byte at a time" : cut > 0 ? ", cut at " + std::to_string(cut) : ", whole"));
            if (c.status == 0) {
                // The status is printed on failure, to show with which answer a good request was
                // refused.
                EXPECT_EQ(o.state, RequestReader::State::Whole) << o.status;
                // It knows the request's end where it is, whatever of the next one came with it.
                if (piece == 1) {
                    // Holds for single bytes alone: a larger piece may bring bytes of the next
                    // request along, and these count as taken too. The plain request ends at 28
                    // here, but up to 59 bytes are taken when it is fed whole.
                    EXPECT_EQ(o.taken, c.request.size());
                }
                EXPECT_EQ(o.request.body, c.body);
                // Skips the empty lines allowed before a request. For the case that starts with CR
                // LF, LF, CR LF the request line begins at index 5.
                const size_t start = c.request.find_first_not_of("\r\n");
                // The expected line is worked out from the raw bytes, up to the first line feed
                // after its start.
                std::string line = c.request.substr(start, c.request.find('\n', start) - start);
                // Lines ended by CR LF still have their CR here, those ended by a bare line feed
                // have none. The line cannot be empty, since it starts at a byte that is neither.
                if (line.back() == '\r')
                    line.pop_back();
                EXPECT_EQ(o.request.line, line);
            } else {
                EXPECT_EQ(o.state, RequestReader::State::Refused);
                // The exact status counts, as it tells a malformed request (400) from one over a
                // bound (413, 431) or not supported (501, 505).
                EXPECT_EQ(o.status, c.status);
            }
        }
    }
}

TEST(RequestReader, RefusesBytesThatCannotStartARequestAtOnce)
{
    // Each `first` ends with the very byte that settles the answer. "GET" may still become a known
    // method, "GETS" cannot, so its fourth byte decides. After CR LF the third byte decides, as
    // the empty line before it is allowed.
    const struct {
        std::string first;
        int status;
    } cases[] = {
        {"\x16", 400}, {" ", 400}, {"\x80", 400}, {"\r\n\x16", 400},
        // A method this server does not know, however long it would go on.
        {"B", 501}, {"GETS", 501}, {"O", 501}, {"DELETED", 501},
    };
    for (const auto& c : cases) {
        // The long tail without a line end catches a reader that waits for the full line before it
        // judges the method. Single bytes make `taken` exact.
        const Outcome o = Read(c.first + std::string(10000, 'X'), 1);
        EXPECT_EQ(o.state, RequestReader::State::Refused) << c.first;
        EXPECT_EQ(o.status, c.status) << c.first;
        // Neither later nor earlier: refusing "DELETED" before its seventh byte would also turn
        // away DELETE.
        EXPECT_EQ(o.taken, c.first.size()) << c.first;
    }
    // A lone CR may still be followed by its line feed, so empty lines cut off there are neither
    // refused nor finished.
    EXPECT_EQ(Read("\r\n\r", 1).state, RequestReader::State::Incomplete);
}

TEST(RequestReader, LooksAtEachByteAFewTimesAtMostHoweverTheRequestIsSplit)
{
    std::string fields;
    // Each field line has 9 + 90 + 2 = 101 bytes. The loop stops at 323 lines, 32,623 bytes, and
    // with request line, host and closing line the head comes to 32,651, just under 32 KiB. The
    // trailer case cuts at 300 * 101, the end of a line, so its last field stays complete.
    while (fields.size() < 32 * 1024 - 200)
        fields += "X-Field: " + std::string(90, 'v') + "\r\n";
    const std::string chunked = "POST /formpost HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n";
    const struct {
        const char* what;
        std::string request;
        // Requests that are refused are measured as well: input that goes on without an end must
        // not cost more for each byte than a good request.
        RequestReader::State state;
    } cases[] = {
        {"a head of 32 KiB", "GET /a HTTP/1.1\r\nHost: h\r\n" + fields + "\r\n", RequestReader::State::Whole},
        {"a head that never ends", "GET /a HTTP/1.1\r\nHost: h\r\n" + fields + fields, RequestReader::State::Refused},
        {"a request line that never ends", "GET /" + std::string(9000, 'a'), RequestReader::State::Refused},
        {"padded chunk sizes", chunked + std::string(1000, '0') + "3\r\nabc\r\n" + std::string(1000, '0') + "\r\n\r\n",
         RequestReader::State::Whole},
        {"trailers of 30 KiB", chunked + "3\r\nabc\r\n0\r\n" + fields.substr(0, 300 * 101) + "\r\n", RequestReader::State::Whole},
    };
    for (const auto& c : cases) {
        // Single bytes are the hard case, since the reader is called again after each one; the
        // large piece checks that the same bound holds without splitting.
        for (const size_t piece : {size_t(1), size_t(16384)}) {
            SCOPED_TRACE(std::string(c.what) + (piece == 1 ? ", a byte at a time" : ", whole"));
            const Outcome o = Read(c.request, piece);
            EXPECT_EQ(o.state, c.state);
            // A bound in proportion to the input. A search that began again at the line's start
            // with each new byte would go through 1 + 2 + ... + 1000 = 500,500 bytes for a size
            // line of 1000 zeros, where this allows about 3000. It is measured against the bytes
            // taken, not the request's size, so a reader that refuses early gains no slack.
            EXPECT_LE(o.looked, 3 * o.taken);
        }
    }
}

TEST(RequestReader, TellsTheAddressOfATargetFromItsPath)
{
    // A target that is just a path has an empty origin. One with an address gets scheme and host
    // in lower case, with the port kept as written, even 80 for http. Where no path follows the
    // host, the path is "/".
    const struct {
        std::string target;
        std::string origin;
        std::string path;
        std::string query;
    } cases[] = {
        {"/a%20b?q=%2F", "", "/a b", "q=%2F"},
        {"HTTP://Example.COM:80/a%20b?q=1", "http://example.com:80", "/a b", "q=1"},
        {"https://h", "https://h", "/", ""},
        {"https://h?x", "https://h", "/", "x"},
    };
    for (const auto& c : cases) {
        // The Host field stays "h" although one target names another host: the two need not agree
        // for the request to be read.
        const Outcome o = Read("GET " + c.target + " HTTP/1.1\r\nHost: h\r\n\r\n", 16384);
        // Ends the test at the first target that is not read whole, since the parts compared below
        // would mean nothing.
        ASSERT_EQ(o.state, RequestReader::State::Whole) << c.target;
        EXPECT_EQ(o.request.origin, c.origin) << c.target;
        // The path is compared decoded, "%20" having become a blank.
        EXPECT_EQ(o.request.path, c.path) << c.target;
        // The query is compared as sent, without its question mark: "%2F" stays escaped, so
        // whoever splits it into fields has to decode it afterwards.
        EXPECT_EQ(o.request.query, c.query) << c.target;
    }
}

TEST(RequestReader, AsksForTheBodyOnlyWhenOneComes)
{
    // Gives the reader a head without any of its body, the moment at which a client that sent
    // Expect waits for an answer. The head goes in with a single Add, without asking for room as
    // Read does, so it has to be short.
    const auto expects = [](const std::string& head) {
        RequestReader reader;
        reader.Add(head.data(), head.size());
        return reader.ExpectsContinue();
    };
    // Left open like the one in the first test, so each check adds the field that announces a
    // body, or none, and closes the head.
    const std::string post = "POST /formpost HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\n";
    EXPECT_TRUE(expects(post + "Content-Length: 3\r\n\r\n"));
    // A chunked body has no length in the head and might turn out empty, but its framing is still
    // to come, so the client has to be told to go on.
    EXPECT_TRUE(expects(post + "Transfer-Encoding: chunked\r\n\r\n"));
    // The length says that nothing follows, so there is nothing to ask for, in spite of the Expect
    // field.
    EXPECT_FALSE(expects(post + "Content-Length: 0\r\n\r\n"));
    // Without a length or a coding the request has no body, and it is complete with its head.
    EXPECT_FALSE(expects(post + "\r\n"));
    // A client of HTTP/1.0 would take a "100 Continue" for its answer.
    EXPECT_FALSE(expects("POST /formpost HTTP/1.0\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n"));
}

} // namespace request_reader_test
