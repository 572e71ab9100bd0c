#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Message digests, HMAC, Base64 and secure random numbers, as the app used
// the platform's crypto library (MD5 cache keys, OAuth's HMAC-SHA1, random
// nonces). Inputs are raw bytes, given as a string or a byte vector.
namespace platform::security {

using Bytes = std::vector<std::uint8_t>;

Bytes md5(std::string_view data);
Bytes md5(const Bytes& data);
Bytes sha1(std::string_view data);
Bytes sha1(const Bytes& data);

// The digest as 32 (MD5) or 40 (SHA-1) lower-case hex digits.
std::string md5Hex(std::string_view data);
std::string md5Hex(const Bytes& data);
std::string sha1Hex(std::string_view data);
std::string sha1Hex(const Bytes& data);

// HMAC with SHA-1: 20 raw bytes.
Bytes hmacSha1(std::string_view key, std::string_view data);

// Two hex digits per byte.
std::string hexString(const Bytes& bytes, bool upperCase = false);
std::string hexString(std::string_view bytes, bool upperCase = false);

// Base64 with the standard alphabet ("+/") and "=" padding.
std::string base64Encode(std::string_view data);
std::string base64Encode(const Bytes& data);
// Decoding accepts input with or without the trailing padding; any other
// character (white space included) or a truncated group answers nullopt.
std::optional<Bytes> base64Decode(std::string_view text);

// Bytes from the system's cryptographic random source.
Bytes secureRandomBytes(std::size_t count);
// A uniformly distributed 32-bit number (the role of arc4random()).
std::uint32_t secureRandomUInt32();
// A uniform number below `upperBound` without modulo bias (arc4random_uniform);
// 0 for a bound of 0.
std::uint32_t secureRandomUniform(std::uint32_t upperBound);

}  // namespace platform::security
