/*
 * Builds request URLs by putting values into templates and by encoding single values. Path text is
 * encoded as a path segment, query text as a form value.
 */
#include "middleware/KLRequestURL.h"

#include "platform/net/PercentEncoding.h"

namespace lumidor {

std::string KLRequestURL::replacingPlaceholder(std::string_view templ, std::string_view placeholder,
                                               const std::string& text) {
  std::string out(templ);
  // An empty placeholder matches at every position, so the loop below would never end.
  if (placeholder.empty()) return out;
  const std::string encoded = platform::net::encodePathSegment(text);
  // The search resumes behind the inserted text, so a value that holds the placeholder is not
  // replaced again.
  for (std::size_t at = out.find(placeholder); at != std::string::npos;
       at = out.find(placeholder, at + encoded.size())) {
    out.replace(at, placeholder.size(), encoded);
  }
  return out;
}

std::string KLRequestURL::replacingPlaceholder(std::string_view templ, std::string_view placeholder,
                                               const platform::base::Any& value) {
  return replacingPlaceholder(templ, placeholder, value.stringValue());
}

std::string KLRequestURL::fill(std::string_view templ, const Placeholders& placeholders) {
  std::string out(templ);
  // Each pass also searches the text that earlier passes put in.
  for (const auto& [placeholder, value] : placeholders) out = replacingPlaceholder(out, placeholder, value);
  return out;
}

std::string KLRequestURL::pathSegment(const platform::base::Any& value) {
  return platform::net::encodePathSegment(value.stringValue());
}

std::string KLRequestURL::queryValue(const platform::base::Any& value) {
  return platform::net::encodeFormValue(value.stringValue());
}

}  // namespace lumidor
