/*
 * Builds shared constant errors and reads their description and cause back out of the user info by
 * key. The overload of make that takes a description wraps it in a dictionary and hands it to the
 * other one.
 */
#include "platform/base/Error.h"

namespace platform::base {

Error::Error(std::string domain, long code, Dictionary userInfo)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {}

ErrorPtr Error::make(std::string domain, long code, Dictionary userInfo) {
  return std::make_shared<const Error>(std::move(domain), code, std::move(userInfo));
}

ErrorPtr Error::make(std::string domain, long code, std::string description) {
  Dictionary info;
  info.set(kLocalizedDescriptionKey, std::move(description));
  return make(std::move(domain), code, std::move(info));
}

bool Error::hasLocalizedDescription() const { return userInfo_[kLocalizedDescriptionKey].isString(); }

std::string Error::localizedDescription() const {
  // A value that is not a string counts as no description; domain "D" with code 4 then ends in "(D
  // error 4.)".
  if (auto* s = userInfo_[kLocalizedDescriptionKey].getString()) return *s;
  return "The operation couldn\u2019t be completed. (" + domain_ + " error " + std::to_string(code_) + ".)";
}

ErrorPtr Error::underlyingError() const {
  // Errors are held as shared const objects inside user info.
  return userInfo_[kUnderlyingErrorKey].getObject<const Error>();
}

}  // namespace platform::base
