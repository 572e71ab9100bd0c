#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

// Strings tables ("key" = "text"; lines), the platform's format for
// localised texts.
namespace platform::foundation::StringsFile {

// The entries in file order; nullopt when the text is not a strings table.
std::optional<base::Dictionary> parse(std::string_view text);
std::optional<base::Dictionary> read(const std::string& path);
// Quotes a key or text: a double quote or a backslash gets a backslash.
std::string quote(std::string_view text);
// The table as text: for every entry, in the dictionary's order, a line
// break and then `"key" = "text";` (both quoted as above). Values that are
// not texts are written as the platform prints them.
std::string serialize(const base::Dictionary& entries);
// Writes serialize(entries) to `path` in UTF-8, atomically (a reader sees
// the old table or the new one, never a part). The folder must exist.
bool write(const std::string& path, const base::Dictionary& entries, base::ErrorPtr* error = nullptr);

}  // namespace platform::foundation::StringsFile
