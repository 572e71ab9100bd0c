#pragma once
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace lumidor {

class KLProgram;

// The programmes of a whole day's guide answer, read from its bytes in one
// pass into the records, with no parsed document between: a day for a
// thousand channels is megabytes of text and some thirty thousand entries.
// It reads the plain form the middleware sends, a JSON object whose "list"
// is an array of programme objects and whose "errors", if any, is null.
// Anything else, or anything it is unsure of (bytes that are not JSON,
// invalid UTF-8, an entry that is not an object or holds a container where
// a text, number or truth belongs, a key written twice in an entry, a key
// with escapes, deep nesting), gives nothing: the caller then reads the body
// the general way, which decides what such a body is. What it does read is
// what the general reader makes of the same bytes, entry for entry.
std::optional<std::vector<std::shared_ptr<KLProgram>>> readGuideDay(std::string_view body);

}  // namespace lumidor
