// The head of an answer, read line by line as the transport hands it over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/HTTPHeadReader.h"

namespace platform::net {
namespace {

TEST(HTTPHeadReader, ReadsTheLastHeadWithFoldedFieldsAndItsLength) {
  HTTPHeadReader reader;
  const std::vector<std::string> lines = {
      "HTTP/1.1 100 Continue\r\n", "\r\n",  // an interim answer first
      "HTTP/1.1 200 OK\r\n", "Content-Type: application/json\r\n", "X-Folded: a\r\n", "\t b\r\n",
      "no colon here\r\n", "Set-Cookie: 1\r\n", "set-cookie: 2\r\n", "Content-Length:  42 \r\n", "\r\n"};
  std::vector<HTTPHeadReader::Line> kinds;
  for (const auto& line : lines) kinds.push_back(reader.read(line));
  EXPECT_EQ(kinds[0], HTTPHeadReader::Line::status);
  EXPECT_EQ(kinds[1], HTTPHeadReader::Line::end);
  EXPECT_EQ(kinds.back(), HTTPHeadReader::Line::end);
  EXPECT_EQ(reader.statusCode(), 200);
  EXPECT_EQ(reader.httpVersion(), "HTTP/1.1");
  const auto& fields = reader.headerFields();
  EXPECT_EQ(fields.get("x-folded"), "a b");
  EXPECT_EQ(fields.get("Set-Cookie"), "1, 2");
  EXPECT_EQ(HTTPHeadReader::contentLength(fields), 42u);
  EXPECT_FALSE(fields.contains("no colon here"));
}

TEST(HTTPHeadReader, AValueStaysOneLine) {
  // A bare CR inside a line (the transport cuts lines at LF only): the value
  // goes back out in a request of the app's own (Last-Modified as
  // If-Modified-Since), where it must not end the line.
  HTTPHeadReader reader;
  reader.read("HTTP/1.1 200 OK\r\n");
  reader.read("Last-Modified: Sun, 13 Dec\rX-Injected: 1\r\n");
  reader.read("ETag: \"a\"\r\n");
  reader.read(" \rb\r\n");
  EXPECT_EQ(reader.headerFields().get("Last-Modified"), "Sun, 13 Dec X-Injected: 1");
  EXPECT_EQ(reader.headerFields().get("ETag"), "\"a\"  b");
  EXPECT_FALSE(reader.headerFields().contains("X-Injected"));
}

TEST(HTTPHeadReader, AContentLengthIsDigitsOnly) {
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
      {"0", 0u}, {"1048576", 1048576u}, {"", std::nullopt}, {"12a", std::nullopt}, {"-1", std::nullopt},
      {"99999999999999999999999", UINT64_MAX}};
  for (const auto& [text, expected] : cases) {
    HTTPHeaderFields fields{{"Content-Length", text}};
    EXPECT_EQ(HTTPHeadReader::contentLength(fields), expected) << text;
  }
  EXPECT_EQ(HTTPHeadReader::contentLength(HTTPHeaderFields{}), std::nullopt);
}

TEST(HTTPHeadReader, AStatusLineWithoutACodeIsNoAnswer) {
  for (const char* line : {"HTTP/1.1\r\n", "HTTP/1.1 abc\r\n", "HTTP/2 x0\r\n"}) {
    HTTPHeadReader reader;
    reader.read(line);
    EXPECT_EQ(reader.statusCode(), 0) << line;
  }
  HTTPHeadReader reader;
  reader.read("HTTP/2 204\r\n");
  EXPECT_EQ(reader.statusCode(), 204);
}

}  // namespace
}  // namespace platform::net
