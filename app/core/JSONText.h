#pragma once

#include <array>
#include <cstddef>

namespace lumidor {

// Where a JSON text's bytes need a closer look: its end, an escape, a
// control character or the start of a multi-byte sequence.
inline constexpr std::array<bool, 256> kJSONTextStops = [] {
  std::array<bool, 256> stops{};
  for (int c = 0; c < 0x20; ++c) stops[c] = true;
  stops['"'] = stops['\\'] = true;
  for (int c = 0x80; c < 0x100; ++c) stops[c] = true;
  return stops;
}();

// The length of the well-formed UTF-8 sequence that starts at `p` (no
// overlong forms, no surrogates, nothing past U+10FFFF), or 0 when the
// bytes there are not one; nothing at or past `end` is read.
inline std::size_t utf8SequenceLength(const char* p, const char* end) {
  const auto byte = [p, end](std::size_t i) { return p + i < end ? static_cast<unsigned char>(p[i]) : 0u; };
  const auto continuation = [&byte](std::size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) {
    const unsigned b = byte(i);
    return b >= lo && b <= hi;
  };
  const unsigned b0 = byte(0);
  if (b0 >= 0xC2 && b0 <= 0xDF) return continuation(1) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    const unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
    return continuation(1, lo, hi) && continuation(2) ? 3 : 0;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    const unsigned lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
    return continuation(1, lo, hi) && continuation(2) && continuation(3) ? 4 : 0;
  }
  return 0;
}

}  // namespace lumidor
