#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Any.h"

// Strings tables ("key" = "text"; lines), the platform's format for
// localised texts.
namespace platform::foundation::StringsFile {

// The entries in file order; nullopt when the text is not a strings table.
std::optional<base::Dictionary> parse(std::string_view text);
std::optional<base::Dictionary> read(const std::string& path);
// Quotes a key or text: a double quote or a backslash gets a backslash.
std::string quote(std::string_view text);

}  // namespace platform::foundation::StringsFile
