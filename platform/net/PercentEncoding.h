#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Percent-encoding of text for the places it goes in a URL. Text is taken as
// UTF-8 bytes; every byte that is not kept becomes "%XX" with upper-case hex.
namespace platform::net {

// Keeps ALPHA DIGIT "-" "." "_" "~" and the characters in `alsoKept`.
std::string percentEncode(std::string_view text, std::string_view alsoKept = {});

// Only ALPHA DIGIT "-" "." "_" "~" stay (OAuth parameters, form values).
std::string encodeUnreserved(std::string_view text);
// The platform's query-allowed set: the unreserved characters and
// !$&'()*+,;=:@/? stay, so "&", "=" and "+" pass through unchanged.
std::string encodeQueryAllowed(std::string_view text);
// One path segment: the path-allowed set without "/", i.e. the unreserved
// characters and !$&'()*+,;=:@ stay.
std::string encodePathSegment(std::string_view text);
// A value of an application/x-www-form-urlencoded body or query as the app
// writes it: unreserved characters stay, everything else (space included,
// which becomes %20) is escaped.
std::string encodeFormValue(std::string_view text);

// Undoes "%XX" escapes. nullopt when an escape is malformed or the result is
// not valid UTF-8, as the platform's decoder answers.
std::optional<std::string> percentDecode(std::string_view text);

// A query's name/value pairs in their order.
using QueryItems = std::vector<std::pair<std::string, std::string>>;

// Splits "a=1&b=2" (a leading "?" is allowed) into decoded pairs. A name
// without "=" has an empty value; empty fields are skipped; a field that does
// not decode is kept as written. With `plusIsSpace` a "+" reads as a space,
// as in form bodies.
QueryItems parseQuery(std::string_view query, bool plusIsSpace = false);
// Joins pairs into "a=1&b=2", each name and value encoded with encodeFormValue.
std::string buildQuery(const QueryItems& items);

}  // namespace platform::net
