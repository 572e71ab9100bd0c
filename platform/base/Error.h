#pragma once
#include <memory>
#include <string>

#include "platform/base/Any.h"

namespace platform::base {

class Error;
using ErrorPtr = std::shared_ptr<const Error>;

// User-info keys of the platform's error object.
inline constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* kUnderlyingErrorKey = "NSUnderlyingError";
inline constexpr const char* kURLErrorFailingURLStringKey = "NSErrorFailingURLStringKey";
inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";

// An error as the platform reports it: a domain, a code and user info.
class Error {
 public:
  Error(std::string domain, long code, Dictionary userInfo = {});
  static ErrorPtr make(std::string domain, long code, Dictionary userInfo = {});
  static ErrorPtr make(std::string domain, long code, std::string description);

  const std::string& domain() const { return domain_; }
  long code() const { return code_; }
  const Dictionary& userInfo() const { return userInfo_; }
  // The user-info description, or the platform's generic text naming the
  // domain and code when there is none.
  std::string localizedDescription() const;
  bool hasLocalizedDescription() const;
  ErrorPtr underlyingError() const;

 private:
  std::string domain_;
  long code_;
  Dictionary userInfo_;
};

// The out-parameter of blocking operations: may be nullptr.
inline void setError(ErrorPtr* out, ErrorPtr error) {
  if (out) *out = std::move(error);
}

}  // namespace platform::base

namespace platform {
using base::ErrorPtr;
}
