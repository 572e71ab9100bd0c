#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/HTTPHeaderFields.h"

namespace platform::net {

// Reads the head of an HTTP answer line by line, as the transport hands its
// lines over (each with or without its CRLF). A status line ("HTTP/1.1 200
// OK") starts a new head: an interim answer or a redirect may come first.
// A line that starts with a blank continues the field before it (obsolete
// folding); a line without ":" is skipped; an empty line ends the head. A
// CR or LF within a value becomes a blank.
class HTTPHeadReader {
 public:
  enum class Line { status, field, end };
  Line read(std::string_view line);

  // 0 until a status line with a code came (and for one whose code has no digits).
  int statusCode() const { return status_; }
  const std::string& httpVersion() const { return version_; }
  const HTTPHeaderFields& headerFields() const { return headers_; }

  // The Content-Length of a head as a number: nullopt when absent, empty or
  // not all digits, UINT64_MAX when it is larger than any number can be.
  static std::optional<std::uint64_t> contentLength(const HTTPHeaderFields& headers);

 private:
  int status_ = 0;
  std::string version_;
  HTTPHeaderFields headers_;
  std::string lastFieldName_;
};

}  // namespace platform::net
