#include "pavkit/NSData+Pavkit.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace pavkit {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kSkip = 0xFF;
constexpr std::size_t kLineLength = 64;

// Every byte value has an entry, so no input byte can read outside it.
constexpr std::array<std::uint8_t, 256> makeDecodeTable() {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = kSkip;
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}
constexpr auto kDecode = makeDecodeTable();

}  // namespace

char* NewBase64Encode(const void* buffer, std::size_t length, bool separateLines, std::size_t* outputLength) {
  const auto* input = static_cast<const std::uint8_t*>(buffer);
  if (!input) length = 0;
  std::size_t encodedLength = (length / 3 + (length % 3 ? 1 : 0)) * 4;
  std::size_t bufferSize = encodedLength;
  if (separateLines) bufferSize += (encodedLength / kLineLength) * 2;
  bufferSize += 1;
  char* output = static_cast<char*>(std::malloc(bufferSize));
  if (!output) return nullptr;

  std::size_t i = 0, j = 0;
  for (; i + 2 < length; i += 3) {
    output[j++] = kAlphabet[(input[i] & 0xFC) >> 2];
    output[j++] = kAlphabet[((input[i] & 0x03) << 4) | ((input[i + 1] & 0xF0) >> 4)];
    output[j++] = kAlphabet[((input[i + 1] & 0x0F) << 2) | ((input[i + 2] & 0xC0) >> 6)];
    output[j++] = kAlphabet[input[i + 2] & 0x3F];
  }
  if (i + 1 < length) {
    // Two bytes left: three characters and one "=".
    output[j++] = kAlphabet[(input[i] & 0xFC) >> 2];
    output[j++] = kAlphabet[((input[i] & 0x03) << 4) | ((input[i + 1] & 0xF0) >> 4)];
    output[j++] = kAlphabet[(input[i + 1] & 0x0F) << 2];
    output[j++] = '=';
  } else if (i < length) {
    // One byte left: two characters and "==".
    output[j++] = kAlphabet[(input[i] & 0xFC) >> 2];
    output[j++] = kAlphabet[(input[i] & 0x03) << 4];
    output[j++] = '=';
    output[j++] = '=';
  }
  output[j] = '\0';
  if (outputLength) *outputLength = j;
  return output;
}

void* NewBase64Decode(const char* inputBuffer, std::size_t length, std::size_t* outputLength) {
  if (!inputBuffer) {
    length = 0;
  } else if (length == std::numeric_limits<std::size_t>::max()) {
    length = std::strlen(inputBuffer);
  }
  // Three bytes per started group of four input bytes; skipped bytes count
  // too, so this is always enough.
  std::size_t bufferSize = ((length + 3) / 4) * 3;
  // At least one byte, so nullptr only ever means that memory ran out.
  auto* output = static_cast<std::uint8_t*>(std::malloc(bufferSize > 0 ? bufferSize : 1));
  if (!output) return nullptr;

  const auto* input = reinterpret_cast<const unsigned char*>(inputBuffer);
  std::size_t i = 0, j = 0;
  while (i < length) {
    std::uint8_t group[4];
    std::size_t count = 0;
    while (i < length && count < 4) {
      std::uint8_t value = kDecode[input[i++]];
      if (value != kSkip) group[count++] = value;
    }
    if (count >= 2) output[j] = static_cast<std::uint8_t>((group[0] << 2) | (group[1] >> 4));
    if (count >= 3) output[j + 1] = static_cast<std::uint8_t>((group[1] << 4) | (group[2] >> 2));
    if (count >= 4) output[j + 2] = static_cast<std::uint8_t>((group[2] << 6) | group[3]);
    // A group of n characters gives n - 1 bytes; a trailing run of skipped
    // bytes (count 0) or a single leftover character gives none.
    if (count >= 2) j += count - 1;
  }
  if (outputLength) *outputLength = j;
  return output;
}

namespace data {

std::string base64EncodedString(std::string_view bytes) {
  std::size_t length = 0;
  char* encoded = NewBase64Encode(bytes.data(), bytes.size(), false, &length);
  if (!encoded) return {};
  std::string out;
  out.reserve(length + (length / kLineLength) * 2);
  for (std::size_t pos = 0; pos < length; pos += kLineLength) {
    if (pos > 0) out += "\r\n";
    out.append(encoded + pos, std::min(kLineLength, length - pos));
  }
  std::free(encoded);
  return out;
}

std::string base64EncodedString(const std::vector<std::uint8_t>& bytes) {
  return base64EncodedString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace data

}  // namespace pavkit
