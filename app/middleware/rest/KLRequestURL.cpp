#include "middleware/rest/KLRequestURL.h"

#include "platform/net/PercentEncoding.h"

namespace lumidor {

namespace {

// A value's text as one path segment. "." and ".." are written escaped: as
// they are, the transport would take them as steps within the path (a
// profile id ".." would address the folder above), not as a value.
std::string segmentOf(const std::string& text) {
  if (text == ".") return "%2E";
  if (text == "..") return "%2E%2E";
  return platform::net::encodePathSegment(text);
}

}  // namespace

std::string KLRequestURL::replacingPlaceholder(std::string_view templ, std::string_view placeholder,
                                               const std::string& text) {
  std::string out(templ);
  if (placeholder.empty()) return out;
  const std::string encoded = segmentOf(text);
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
  for (const auto& [placeholder, value] : placeholders) out = replacingPlaceholder(out, placeholder, value);
  return out;
}

std::string KLRequestURL::pathSegment(const platform::base::Any& value) {
  return segmentOf(value.stringValue());
}

std::string KLRequestURL::queryValue(const platform::base::Any& value) {
  return platform::net::encodeFormValue(value.stringValue());
}

}  // namespace lumidor
