#pragma once
#include <map>
#include <optional>
#include <string>

#include "platform/base/Environment.h"

namespace platform::testenv {

// Sets environment variables for one test and puts them back after, so a
// test run in the same process as others leaves no trace. Through
// base::environment: a worker may read one of them meanwhile.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (auto& [name, value] : saved_) base::environment::set(name.c_str(), value ? value->c_str() : nullptr);
  }

  // A null value unsets the variable.
  void set(const std::string& name, const char* value) {
    if (!saved_.count(name)) saved_[name] = base::environment::get(name.c_str());
    base::environment::set(name.c_str(), value);
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace platform::testenv
