#pragma once
#include <string>
#include <string_view>

namespace lumidor {

// The lower-case hexadecimal MD5 digest (32 characters) of the text's UTF-8
// bytes. Keys of stored answers, upload tokens and notification keys use it.
std::string md5(std::string_view text);

}  // namespace lumidor
