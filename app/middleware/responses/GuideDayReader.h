#pragma once
#include <cstddef>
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
//
// A large day's list is read in parts side by side, each of at least
// `leastBytesPerPart` bytes; the parts give exactly what one pass gives,
// or are dropped for one pass. The fuzzer asks for small parts, so that
// small inputs reach that road too.
inline constexpr std::size_t kGuideDayLeastBytesPerPart = 512 * 1024;
std::optional<std::vector<std::shared_ptr<KLProgram>>> readGuideDay(
    std::string_view body, std::size_t leastBytesPerPart = kGuideDayLeastBytesPerPart);

}  // namespace lumidor
