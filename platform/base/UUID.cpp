/*
 * Makes random identifiers and converts them to and from text. The 16 bytes are the one stored
 * form; parsing and printing both walk them in order.
 */
#include "platform/base/UUID.h"

#include <random>

namespace platform::base {

UUID::UUID() {
  // The system's entropy source, one per thread: no shared state, and a
  // forked process cannot repeat its parent's identifiers.
  thread_local std::random_device device;
  // Four draws of 32 bits fill the 16 bytes, the lowest byte of a draw first.
  for (std::size_t i = 0; i < bytes_.size(); i += 4) {
    std::uint32_t r = device();
    for (std::size_t j = 0; j < 4; ++j) bytes_[i + j] = static_cast<std::uint8_t>(r >> (8 * j));
  }
  // The masks keep the random low bits: 0xAB becomes 0x4B here, and 0xFF becomes 0xBF in the next
  // step.
  bytes_[6] = static_cast<std::uint8_t>((bytes_[6] & 0x0F) | 0x40);  // version 4
  bytes_[8] = static_cast<std::uint8_t>((bytes_[8] & 0x3F) | 0x80);  // RFC 4122 variant
}

std::optional<UUID> UUID::fromString(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  Bytes bytes{};
  std::size_t b = 0;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    // The length check keeps i + 1 in range, and the groups have even lengths, so a pair cannot
    // straddle a dash and exactly 16 bytes are written.
    int hi = hex(text[i]), lo = hex(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[b++] = static_cast<std::uint8_t>(hi << 4 | lo);
    i += 2;
  }
  return UUID(bytes);
}

std::string UUID::UUIDString() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(36);
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += kDigits[bytes_[i] >> 4];
    s += kDigits[bytes_[i] & 0x0F];
  }
  return s;
}

std::string makeUUIDString() { return UUID().UUIDString(); }

}  // namespace platform::base
