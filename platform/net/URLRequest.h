#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "platform/net/HTTPHeaderFields.h"
#include "platform/net/URL.h"

namespace platform::net {

using Data = std::vector<std::uint8_t>;

// A URL load request, as the platform's (mutable) URL requests: a plain value
// that copies with everything in it, the protocol properties included.
class URLRequest {
 public:
  enum class CachePolicy {
    useProtocolCachePolicy,
    reloadIgnoringLocalCacheData,
    returnCacheDataElseLoad,
    returnCacheDataDontLoad,
  };
  static constexpr base::TimeInterval kDefaultTimeoutInterval = 60;

  URLRequest() = default;
  explicit URLRequest(URL url, CachePolicy cachePolicy = CachePolicy::useProtocolCachePolicy,
                      base::TimeInterval timeoutInterval = kDefaultTimeoutInterval);

  const URL& url() const { return url_; }
  void setURL(URL url) { url_ = std::move(url); }

  const std::string& httpMethod() const { return method_; }  // "GET" unless set
  void setHTTPMethod(std::string method) { method_ = std::move(method); }

  const HTTPHeaderFields& allHTTPHeaderFields() const { return headers_; }
  void setAllHTTPHeaderFields(HTTPHeaderFields fields) { headers_ = std::move(fields); }
  std::optional<std::string> valueForHTTPHeaderField(std::string_view name) const { return headers_.get(name); }
  void setValue(std::string_view value, std::string_view field) { headers_.set(field, value); }
  void addValue(std::string_view value, std::string_view field) { headers_.add(field, value); }
  void removeValueForHTTPHeaderField(std::string_view field) { headers_.remove(field); }

  const Data& httpBody() const { return body_; }
  void setHTTPBody(Data body) { body_ = std::move(body); }
  void setHTTPBody(std::string_view body) { body_.assign(body.begin(), body.end()); }

  // Seconds the load may take, and may stay idle (no bytes either way),
  // before it fails with a time-out. Until set here, a session uses its
  // configuration's request time-out instead.
  base::TimeInterval timeoutInterval() const { return timeout_; }
  void setTimeoutInterval(base::TimeInterval seconds) {
    timeout_ = seconds;
    timeoutSet_ = true;
  }
  bool hasExplicitTimeoutInterval() const { return timeoutSet_; }

  CachePolicy cachePolicy() const { return cachePolicy_; }
  void setCachePolicy(CachePolicy policy) { cachePolicy_ = policy; }

  // Values URL protocols attach to a request (see URLProtocol::setProperty).
  const base::Dictionary& properties() const { return properties_; }
  base::Dictionary& properties() { return properties_; }

 private:
  URL url_;
  std::string method_ = "GET";
  HTTPHeaderFields headers_;
  Data body_;
  base::TimeInterval timeout_ = kDefaultTimeoutInterval;
  bool timeoutSet_ = false;
  CachePolicy cachePolicy_ = CachePolicy::useProtocolCachePolicy;
  base::Dictionary properties_;
};

}  // namespace platform::net
