#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

// The named character references of HTML 4 (Latin-1, symbols and Greek,
// special characters), and "apos".
namespace pavkit::html {

// The code point of a name ("amp" -> 38); nullopt when HTML 4 has no such name.
std::optional<char32_t> codePointForEntity(std::string_view name);
// The name of a code point (38 -> "amp"); empty when it has none.
std::string_view entityForCodePoint(char32_t codePoint);

}  // namespace pavkit::html
