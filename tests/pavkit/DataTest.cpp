// Base64: the two exported functions and the data helper.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>

#include "pavkit/NSData+Pavkit.h"
#include "platform/security/Digest.h"

namespace {

// Runs Base64 both ways and compares plain strings. The encode and decode helpers call the
// exported functions, copy the returned buffer by value and release it with free, so the tests
// never hold raw memory. The platform's own encoder serves as an independent reference for the
// round trip. The data helper is checked apart, because it breaks its text into lines while the
// exported encoder does not.
std::string encode(std::string_view bytes, bool separateLines, std::size_t* length) {
  char* out = pavkit::NewBase64Encode(bytes.data(), bytes.size(), separateLines, length);
  EXPECT_NE(out, nullptr);
  std::string text = out ? out : "";
  std::free(out);
  return text;
}

std::string decode(const char* text, std::size_t length) {
  // Starts at 12345 so that an empty result proves the function stored 0 and did not leave the
  // variable untouched.
  std::size_t count = 12345;
  void* out = pavkit::NewBase64Decode(text, length, &count);
  EXPECT_NE(out, nullptr);
  // Built with an explicit count, since decoded bytes may contain zeros that would end a C string
  // early.
  std::string bytes(static_cast<const char*>(out), count);
  std::free(out);
  return bytes;
}

TEST(PavkitBase64, EncodeWritesPaddedTextWithoutLineBreaks) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"}, {"Many", "TWFueQ=="},
      {std::string("\0\xff\xfe", 3), "AP/+"},
  };
  for (const auto& [bytes, expected] : cases) {
    for (bool separateLines : {false, true}) {
      std::size_t length = 999;
      EXPECT_EQ(encode(bytes, separateLines, &length), expected);
      EXPECT_EQ(length, expected.size());  // padding counted, zero byte not
    }
  }
  // The flag never breaks lines, however long the text.
  std::string longText = encode(std::string(300, 'x'), true, nullptr);
  // 300 bytes are 100 groups of three, each written as 4 characters, with no padding.
  EXPECT_EQ(longText.size(), 400u);
  EXPECT_EQ(longText.find_first_of("\r\n"), std::string::npos);
}

TEST(PavkitBase64, DecodeSkipsForeignBytesAndEndsGroupsAsTheyStand) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Each character carries 6 bits, and an unfinished group gives the whole bytes it holds: 3
  // characters are 18 bits, two bytes; 2 are 12 bits, one byte; 1 gives none.
  const Case cases[] = {
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TWE", "Ma"},
      {"TQ==", "M"},
      {"TQ", "M"},
      {"T", ""},                 // one leftover character gives nothing
      {"TWFuT", "Man"},
      {"TWFu\n", "Man"},         // skipped bytes after a whole group lose nothing
      {"TWFu====\r\n", "Man"},
      {"TW\nFu eQ==", "Many"},
      {"TW\xff\x80" "Fu", "Man"},   // bytes above 127 are skipped
      {"", ""},
      {"!!!!", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.text.data(), c.text.size()), c.expected) << c.text;
}

TEST(PavkitBase64, DecodeUpToTheZeroByteForAllOnesLength) {
  const char text[] = "TWFu\0TWFu";
  EXPECT_EQ(decode(text, std::numeric_limits<std::size_t>::max()), "Man");
  // With a real length the zero byte in the middle is just another foreign byte: it is skipped and
  // both groups decode.
  EXPECT_EQ(decode(text, sizeof text - 1), "ManMan");
}

TEST(PavkitBase64, RoundTripsEveryByteValue) {
  std::string bytes;
  // 7 shares no factor with 256, so every 256 steps pass through all byte values once. The total
  // of 769 is one more than a multiple of three, which brings padding into the round trip too.
  for (int i = 0; i < 256 * 3 + 1; ++i) bytes += static_cast<char>(i * 7 % 256);
  std::size_t length = 0;
  std::string text = encode(bytes, false, &length);
  EXPECT_EQ(text, platform::security::base64Encode(bytes));
  EXPECT_EQ(decode(text.c_str(), length), bytes);
}

TEST(PavkitBase64, DataEncodingBreaksLinesAfterEvery64Characters) {
  using pavkit::data::base64EncodedString;
  EXPECT_EQ(base64EncodedString(std::string_view("Man")), "TWFu");
  EXPECT_EQ(base64EncodedString(std::vector<std::uint8_t>{'M', 'a'}), "TWE=");

  // 48 bytes / 3 * 4 = 64 characters.
  std::string exactLine = base64EncodedString(std::string(48, 'a'));
  EXPECT_EQ(exactLine.size(), 64u);  // one full line, no break after it
  EXPECT_EQ(exactLine.find('\r'), std::string::npos);

  std::string twoLines = base64EncodedString(std::string(49, 'a'));
  ASSERT_EQ(twoLines.size(), 64u + 2 + 4);
  EXPECT_EQ(twoLines.substr(64, 2), "\r\n");
  EXPECT_EQ(twoLines.substr(66), "YQ==");

  std::string full = base64EncodedString(std::string(96, 'a'));
  // Two full lines of 64 with one break between them and none at the end.
  EXPECT_EQ(full.size(), 128u + 2);
  EXPECT_EQ(full.substr(64, 2), "\r\n");
  EXPECT_NE(full.back(), '\n');

  // The line breaks decode away again.
  std::size_t count = 0;
  void* out = pavkit::NewBase64Decode(full.data(), full.size(), &count);
  EXPECT_EQ(std::string(static_cast<const char*>(out), count), std::string(96, 'a'));
  std::free(out);
}

}  // namespace
