#pragma once
#include <exception>
#include <string>

namespace platform::base {

// An exception raised for a programming error, as the platform raises them:
// a name that tells the kind ("Invalid color value") and a reason that tells
// the case. what() answers the reason.
class Exception : public std::exception {
 public:
  Exception(std::string name, std::string reason);
  ~Exception() override;

  const std::string& name() const noexcept { return name_; }
  const std::string& reason() const noexcept { return reason_; }
  const char* what() const noexcept override;

 private:
  std::string name_;
  std::string reason_;
};

}  // namespace platform::base
