#include "platform/net/HTTPHeadReader.h"

namespace platform::net {

namespace {

std::string_view withoutBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// A CR or LF inside a value (a bare CR the transport left in its line) is
// a blank, as in the fields the app sends: a value read here goes back out
// (Last-Modified as If-Modified-Since) and must stay one line.
std::string oneLine(std::string_view value) {
  std::string out(value);
  for (char& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

}  // namespace

HTTPHeadReader::Line HTTPHeadReader::read(std::string_view line) {
  if (line.starts_with("HTTP/")) {
    headers_.clear();
    lastFieldName_.clear();
    status_ = 0;
    const auto space = line.find(' ');
    version_ = std::string(withoutBlanks(line.substr(0, space)));
    if (space != std::string_view::npos) {
      int status = 0;
      for (char c : line.substr(space + 1, 3)) {
        if (c >= '0' && c <= '9') status = status * 10 + (c - '0');
      }
      status_ = status;
    }
    return Line::status;
  }
  const std::string_view body = withoutBlanks(line);
  if (body.empty()) return Line::end;
  if ((line.front() == ' ' || line.front() == '\t') && !lastFieldName_.empty()) {
    headers_.set(lastFieldName_, headers_.get(lastFieldName_).value_or("") + " " + oneLine(body));
    return Line::field;
  }
  const auto colon = body.find(':');
  if (colon == std::string_view::npos) return Line::field;
  std::string name(withoutBlanks(body.substr(0, colon)));
  headers_.add(name, oneLine(withoutBlanks(body.substr(colon + 1))));
  lastFieldName_ = std::move(name);
  return Line::field;
}

std::optional<std::uint64_t> HTTPHeadReader::contentLength(const HTTPHeaderFields& headers) {
  const auto length = headers.get("Content-Length");
  if (!length || length->empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : *length) {
    if (c < '0' || c > '9') return std::nullopt;
    if (value > (UINT64_MAX - 9) / 10) return UINT64_MAX;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

}  // namespace platform::net
