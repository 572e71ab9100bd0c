/*
 * Checks how HTTP requests are written as text and how answers are decoded from bytes that arrive
 * in arbitrary pieces. The decoder tests feed wire text to a decoder, which appends the body it
 * finds to a string and keeps the status and its own state. Good answers come from a table and are
 * fed whole, byte by byte and cut in two at each position, with the same result expected. Further
 * tests cover malformed input, early closes and surplus bytes. A decoder serves one answer, so
 * each run makes a new one, and finish() comes last because it stands for the connection closing.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/net/HTTPMessage.h"

namespace platform::net {
namespace {

TEST(HTTPRequestMessageTest, WritesRequestLineFieldsInOrderAndEmptyLine) {
  // The target keeps its percent-encoding, so %2B isn't turned into a plus sign.
  HTTPRequestMessage message("GET", *URL::parse("https://push.example:8443/sub?type=nginxstream&channel=a%2Bb"));
  message.setHeaderField("Authorization", "OAuth realm=\"x\"");
  message.setHeaderField("Connection", "keep-alive");
  message.setHeaderField("Host", "push.example:8443");
  // Field names match whatever their case. The new field keeps the old one's place but brings its
  // own spelling, so "connection" stands before Host.
  message.setHeaderField("connection", "close");  // replaces in place
  EXPECT_EQ(message.serialized(),
            "GET /sub?type=nginxstream&channel=a%2Bb HTTP/1.1\r\n"
            "Authorization: OAuth realm=\"x\"\r\n"
            "connection: close\r\n"
            "Host: push.example:8443\r\n"
            "\r\n");
  // An empty path is written as "/", and no Host field is added unless the caller sets one.
  EXPECT_EQ(HTTPRequestMessage("GET", *URL::parse("http://h:1")).serialized(), "GET / HTTP/1.1\r\n\r\n");
}

// The two flags tell apart how a body ends. A Content-Length body ends by itself (true, true), one
// without a length ends with the connection (false, true), and a chunked one without its last
// chunk is cut off (false, false).
struct DecodeCase {
  const char* name;
  std::string wire;
  int status;
  std::string body;
  bool completeBeforeClose;  // the body's end is known without the connection closing
  bool properEndAtClose;     // a close right after these bytes ends the answer properly
};

// Test names and failures show the case's name.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class HTTPResponseDecoderTest : public ::testing::TestWithParam<DecodeCase> {};

// Feeds the wire in the given pieces and checks what comes out.
void expectDecoded(const DecodeCase& c, const std::vector<std::string>& pieces, const std::string& how) {
  SCOPED_TRACE(how);
  HTTPResponseDecoder decoder;
  std::string body;
  // feed() appends to `body`, so the string gathers the output of the pieces.
  for (const auto& piece : pieces) ASSERT_TRUE(decoder.feed(piece, body)) << decoder.failureReason();
  EXPECT_TRUE(decoder.headReceived());
  EXPECT_EQ(decoder.statusCode(), c.status);
  EXPECT_EQ(body, c.body);
  // Asked before finish(), while the connection counts as open.
  EXPECT_EQ(decoder.isComplete(), c.completeBeforeClose);
  EXPECT_EQ(decoder.finish(), c.properEndAtClose);
}

TEST_P(HTTPResponseDecoderTest, DecodesWhateverTheCuts) {
  const DecodeCase& c = GetParam();
  expectDecoded(c, {c.wire}, "in one piece");
  std::vector<std::string> bytes;
  // Makes a string of one character: a count of 1, then the character.
  for (char ch : c.wire) bytes.emplace_back(1, ch);
  expectDecoded(c, bytes, "byte by byte");
  // Starting at 1 and stopping before the size keeps both pieces non-empty. The cuts also fall
  // inside line ends, chunk sizes and field names.
  for (std::size_t cut = 1; cut < c.wire.size(); ++cut) {
    expectDecoded(c, {c.wire.substr(0, cut), c.wire.substr(cut)}, "cut at " + std::to_string(cut));
  }
}

// Chunk sizes are hexadecimal: 1c is the 28 bytes of the second JSON array, and B the 11 of "hello
// world". A case's name becomes part of the test's name, so it must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Responses, HTTPResponseDecoderTest,
    ::testing::Values(
        DecodeCase{"Chunked",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                   "5\r\n[1,2]\r\n1c\r\n[{\"type\":\"Generic\"},{\"a\":1}]\r\n0\r\n\r\n",
                   200, "[1,2][{\"type\":\"Generic\"},{\"a\":1}]", true, true},
        DecodeCase{"ChunkedWithExtensionsTrailersAndUpperHex",
                   "HTTP/1.1 200 OK\r\ntransfer-encoding: gzip, chunked\r\n\r\n"
                   "B;name=value\r\nhello world\r\n0\r\nX-Trailer: 1\r\n\r\n",
                   200, "hello world", true, true},
        DecodeCase{"ChunkedStillOpen", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", 200,
                   "abc", false, false},
        DecodeCase{"ContentLength", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 4\r\n\r\n{ }x", 401, "{ }x", true, true},
        DecodeCase{"UntilClose", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nstream", 200, "stream", false, true},
        DecodeCase{"InterimAnswerSkipped",
                   "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 200, "ok", true, true},
        DecodeCase{"NoContent", "HTTP/1.1 204 No Content\r\n\r\n", 204, "", true, true}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(HTTPResponseDecoderFaultTest, MalformedAnswersFail) {
  struct Case {
    const char* name;
    std::string wire;
  };
  // Each wire breaks one rule. Eighteen f digits make 72 bits, too many for a 64-bit size; after a
  // chunk of 2 the decoder finds "cd" where the line end belongs; and the last line passes the
  // size limit without ever ending.
  const Case cases[] = {
      {"not HTTP", "SSH-2.0-OpenSSH\r\n"},
      {"status not a number", "HTTP/1.1 2x0 OK\r\n\r\n"},
      {"field without colon", "HTTP/1.1 200 OK\r\nbroken\r\n\r\n"},
      {"chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"},
      {"chunk size too large", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\n"},
      {"chunk without CRLF", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabcd\r\n"},
      {"unknown coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n"},
      {"bad length", "HTTP/1.1 200 OK\r\nContent-Length: 1e3\r\n\r\n"},
      {"head too large", "HTTP/1.1 200 OK\r\n" + std::string(HTTPResponseDecoder::kMaxLineSize + 10, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HTTPResponseDecoder decoder;
    std::string body;
    EXPECT_FALSE(decoder.feed(c.wire, body));
    EXPECT_TRUE(decoder.hasFailed());
    EXPECT_FALSE(decoder.failureReason().empty());
    // Failure is final: later bytes are refused too.
    EXPECT_FALSE(decoder.feed("more", body));
  }
}

TEST(HTTPResponseDecoderFaultTest, EndBeforeTheBodyEndsIsNotAProperEnd) {
  HTTPResponseDecoder chunked;
  std::string body;
  // The chunk announces 5 bytes and 2 have come. They are handed on at once rather than held until
  // the chunk is whole.
  ASSERT_TRUE(chunked.feed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", body));
  EXPECT_EQ(body, "ab");
  EXPECT_FALSE(chunked.finish());

  HTTPResponseDecoder headOnly;
  // An unfinished status line is no error, as more may follow; it is the close that makes it
  // improper.
  ASSERT_TRUE(headOnly.feed("HTTP/1.1 200 O", body));
  EXPECT_FALSE(headOnly.headReceived());
  EXPECT_FALSE(headOnly.finish());
}

TEST(HTTPResponseDecoderFaultTest, BytesAfterACompleteAnswerAreIgnored) {
  HTTPResponseDecoder decoder;
  std::string body;
  // The length of 2 ends the answer after "ok". What follows looks like a second answer, but
  // feed() still succeeds and the status stays 200.
  ASSERT_TRUE(decoder.feed("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokHTTP/1.1 500 Oops\r\n\r\n", body));
  EXPECT_TRUE(decoder.isComplete());
  EXPECT_EQ(body, "ok");
  EXPECT_EQ(decoder.statusCode(), 200);
}

}  // namespace
}  // namespace platform::net
