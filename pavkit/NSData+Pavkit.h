#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pavkit {

// The bytes in standard Base64 ("+/" alphabet, "=" padding), without any
// line break whatever `separateLines` says (the flag only enlarges the
// buffer). The text ends with a zero byte, belongs to the caller and is
// released with free(); its length without the zero byte goes to
// `outputLength` when given. nullptr when memory runs out.
char* NewBase64Encode(const void* buffer, std::size_t length, bool separateLines, std::size_t* outputLength);

// Decodes standard Base64, skipping every byte outside the alphabet ("=",
// blanks, line breaks, bytes above 127). A last group of two characters
// gives one byte, of three two bytes; a single leftover character gives
// nothing. A length of SIZE_MAX (the unsigned -1) reads up to the
// terminating zero byte. The bytes belong to the caller and are released
// with free(); their count goes to `outputLength` when given. nullptr when
// memory runs out.
void* NewBase64Decode(const char* inputBuffer, std::size_t length, std::size_t* outputLength);

// The kit's helpers on byte buffers (the platform's data class).
namespace data {

// Standard Base64 with "=" padding and a "\r\n" after every 64 characters,
// none after the last line.
std::string base64EncodedString(const std::vector<std::uint8_t>& bytes);
std::string base64EncodedString(std::string_view bytes);

}  // namespace data

}  // namespace pavkit
