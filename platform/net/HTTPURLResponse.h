#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/HTTPHeaderFields.h"
#include "platform/net/URL.h"

namespace platform::net {

// The head of an answer: the URL it came from (after redirects), the status,
// the header fields as received (original case and order, looked up without
// regard to case) and what they imply. Made by the session from the wire or
// by a URL protocol directly. An answer that is not HTTP carries status 0.
class HTTPURLResponse {
 public:
  HTTPURLResponse(URL url, int statusCode, std::string httpVersion = "HTTP/1.1", HTTPHeaderFields headerFields = {});

  const URL& url() const { return url_; }
  int statusCode() const { return statusCode_; }
  const std::string& httpVersion() const { return httpVersion_; }
  const HTTPHeaderFields& allHeaderFields() const { return headers_; }
  std::optional<std::string> valueForHTTPHeaderField(std::string_view name) const { return headers_.get(name); }

  // From Content-Type: the media type in lower case ("application/json") and
  // its charset parameter, lower case and unquoted; nullopt when absent.
  const std::optional<std::string>& MIMEType() const { return mimeType_; }
  const std::optional<std::string>& textEncodingName() const { return textEncodingName_; }
  // Content-Length, or -1 when it is absent or not a number.
  std::int64_t expectedContentLength() const { return expectedContentLength_; }

 private:
  URL url_;
  int statusCode_;
  std::string httpVersion_;
  HTTPHeaderFields headers_;
  std::optional<std::string> mimeType_, textEncodingName_;
  std::int64_t expectedContentLength_ = -1;
};
using HTTPURLResponsePtr = std::shared_ptr<const HTTPURLResponse>;

}  // namespace platform::net
