/*
 * Holds a response head and works out the media type, charset and expected length once, at
 * construction. The accessors then return stored results, and header values that cannot be used
 * leave the defaults in place.
 */
#include "platform/net/HTTPURLResponse.h"

#include <cctype>

namespace platform::net {
namespace {

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

HTTPURLResponse::HTTPURLResponse(URL url, int statusCode, std::string httpVersion, HTTPHeaderFields headerFields)
    : url_(std::move(url)),
      statusCode_(statusCode),
      httpVersion_(std::move(httpVersion)),
      headers_(std::move(headerFields)) {
  // Reads headers_, because the parameter has already been moved from.
  if (auto type = headers_.get("Content-Type")) {
    std::string_view t = *type;
    auto semi = t.find(';');
    std::string media = lower(trim(t.substr(0, semi)));
    if (!media.empty()) mimeType_ = media;
    // Each pass cuts off one parameter: `text/html; Charset="UTF-8"` gives "text/html" and then
    // "utf-8". If charset is repeated, the last value that is not empty wins.
    while (semi != std::string_view::npos) {
      t = t.substr(semi + 1);
      semi = t.find(';');
      std::string param = trim(t.substr(0, semi));
      auto eq = param.find('=');
      if (eq == std::string::npos || lower(trim(param.substr(0, eq))) != "charset") continue;
      std::string value = trim(param.substr(eq + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      if (!value.empty()) textEncodingName_ = lower(value);
    }
  }
  if (auto length = headers_.get("Content-Length")) {
    std::string v = trim(*length);
    // At most 18 digits are accepted, which fit in 64 signed bits, so stoll cannot throw.
    if (!v.empty() && v.size() < 19 && v.find_first_not_of("0123456789") == std::string::npos)
      expectedContentLength_ = std::stoll(v);
  }
}

}  // namespace platform::net
