/*
 * Checks the hashing, HMAC, Base64 and random helpers against fixed answers and simple properties.
 * The cases share no state, so they can run in any order. Raw digests pass through hexString so
 * that they can be compared with hex text.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/security/Digest.h"

using namespace platform::security;

namespace {

std::string hexOf(const Bytes& b) { return hexString(b); }

TEST(DigestTest, MatchesKnownVectors) {
  EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5Hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
  EXPECT_EQ(sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // The raw digest is 16 bytes, half the length of its 32-character hex form.
  EXPECT_EQ(md5(std::string_view("abc")).size(), 16u);
  EXPECT_EQ(hexOf(sha1(Bytes{'a', 'b', 'c'})), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // Bytes past 0x7F and NULs are hashed as they are.
  EXPECT_EQ(md5Hex(std::string("\0\xff", 2)), md5Hex(Bytes{0, 0xff}));
  // The flag picks upper case, and 0x0a keeps its leading zero, so two bytes give four characters.
  EXPECT_EQ(hexString(Bytes{0x0a, 0xbc}, true), "0ABC");
}

TEST(DigestTest, HmacSha1MatchesRFC2202) {
  EXPECT_EQ(hexOf(hmacSha1(std::string(20, '\x0b'), "Hi There")), "b617318655057264e28bc0b6fb378c8ef146be00");
  EXPECT_EQ(hexOf(hmacSha1("Jefe", "what do ya want for nothing?")), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  // A key longer than the block is hashed first.
  EXPECT_EQ(hexOf(hmacSha1(std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First")),
            "aa4ae5e15272d00e95705637ce8a3b55ed402112");
}

TEST(DigestTest, Base64RoundTripsAndRejectsInvalidInput) {
  const std::pair<const char*, const char*> vectors[] = {{"", ""},         {"f", "Zg=="},     {"fo", "Zm8="},
                                                         {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
  for (auto [plain, encoded] : vectors) {
    EXPECT_EQ(base64Encode(std::string_view(plain)), encoded);
    auto decoded = base64Decode(encoded);
    ASSERT_TRUE(decoded) << encoded;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), plain);
  }
  Bytes all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  EXPECT_EQ(base64Decode(base64Encode(all)), all);
  // The bits 11111011 11111111 split into 62, 63 and 60 (the last padded with two zero bits),
  // giving "+", "/" and "8".
  EXPECT_EQ(base64Encode(Bytes{0xfb, 0xff}), "+/8=");
  // Missing padding is tolerated.
  EXPECT_EQ(base64Decode("Zm8"), (Bytes{'f', 'o'}));
  // "Z" and "Zm9vY" leave a lone character, whose 6 bits cannot fill a byte. "Zg=" has part of its
  // padding, which is refused although none at all is accepted.
  for (const char* bad : {"Zm9v!", "Z", "Zm9vY", "Zg=", "Zm=v", " Zg==", "Zg==\n", "Zg===", "-_8="})
    EXPECT_FALSE(base64Decode(bad)) << bad;
}

TEST(DigestTest, RandomBytesVary) {
  EXPECT_EQ(secureRandomBytes(32).size(), 32u);
  EXPECT_TRUE(secureRandomBytes(0).empty());
  std::set<Bytes> seen;
  for (int i = 0; i < 8; ++i) seen.insert(secureRandomBytes(16));
  EXPECT_EQ(seen.size(), 8u);
  std::set<std::uint32_t> numbers;
  for (int i = 0; i < 8; ++i) numbers.insert(secureRandomUInt32());
  // Eight 32-bit draws may rarely repeat, so this asks for two distinct values, not eight.
  EXPECT_GT(numbers.size(), 1u);
  for (int i = 0; i < 100; ++i) EXPECT_LT(secureRandomUniform(3), 3u);
  EXPECT_EQ(secureRandomUniform(0), 0u);
}

}  // namespace
